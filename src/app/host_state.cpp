/*
 * Helpers over the shared HostState. They look up a tab's webview and apply bounds or visibility
 * through wrappers that accept a null view. They also build the initial state with one webview
 * context for the chrome and one for tabs.
 */
#include "app/host_state.h"

#include "app/runtime.h"
#include "browser/navigation.h"
#include "zarvon/build_config.h"

namespace zarvon::app {

// A missing number and an unknown one both give null, which place and set_shown accept, so callers
// chain them without checks.
platform::WebView* tab_webview(HostState& state, std::optional<TabId> tab) {
    if (!tab) {
        return nullptr;
    }
    const auto it = state.tabs.find(*tab);
    return it == state.tabs.end() ? nullptr : it->second.get();
}

void place(platform::WebView* view, const platform::Rect& rect) {
    if (view) {
        (void)view->set_bounds(rect);
    }
}

void set_shown(platform::WebView* view, bool shown) {
    if (view) {
        (void)view->set_visible(shown);
    }
}

HostState make_host_state(platform::Platform& platform, platform::OsServices& os) {
    // The runtime is selected and the folders are prepared before any context is made from them.
    select_webview2_runtime(os);
    const auto folders = prepare_data_folders(os);
    HostState state;
    state.chrome_context = platform.create_context(folders.chrome, std::nullopt);
    // Tab pages get a context and data folder apart from the chrome's, with the platform domain
    // and the navigation policy's kMaxHostLabels as its top-level scope.
    state.tab_context = platform.create_context(
        folders.tabs, platform::TopLevelScope{std::string(config::kPlatformDomain),
                                              browser::navigation::kMaxHostLabels});
    return state;
}

}  // namespace zarvon::app
