/*
 * Builds each tab's webview and the handlers that connect it to the host. create_tab_webview fills
 * the engine options: hidden, at the tab rectangle read from the window, white background, the
 * user agent from tab_user_agent, the page script and about:blank as the first address. It then
 * installs the handlers from tab_callbacks. Those handlers decide navigation, new-window and
 * permission events on the spot and post everything else to the event loop through the host proxy,
 * tagged with the tab's id.
 */
#include "app/tabs.h"

#include <cstdio>
#include <cstdlib>

#include "app/assets.h"
#include "app/layout.h"
#include "app/protocol.h"
#include "app/startup.h"
#include "app/tab_message.h"
#include "browser/navigation.h"
#include "log/log.h"
#include "util/overloaded.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

#if defined(__x86_64__)
// Stamped into the user agent; builds for other processors report "unknown".
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
#else
constexpr std::string_view kArchitecture = "unknown";
#endif

constexpr std::string_view kFirstAddress = "about:blank";
constexpr std::string_view kHttpsPrefix = "https://";

// Clipboard reading is granted to the platform's own pages only; the engine tells which
// top-level page asks, not which frame.
bool may_read_clipboard(std::string_view page_url) {
    return page_url.starts_with(kHttpsPrefix) && browser::navigation::is_url_allowed(page_url);
}

void enable_optional_settings(platform::WebView& view) {
    // Each setting is asked for separately; a missing one only logs a warning and the tab is still
    // made.
    if (view.set_password_autosave(true) == platform::SettingSupport::NotSupported) {
        log::app().warn("Password autosave yoqilmadi: {}", "the web engine has no such setting");
    }
    if (view.set_general_autofill(true) == platform::SettingSupport::NotSupported) {
        log::app().warn("General autofill yoqilmadi: {}", "the web engine has no such setting");
    }
}

}  // namespace

std::string tab_user_agent(const platform::OsVersion& os) {
    const std::string version(config::kVersion);
    // With version 1.2.3 on a system reporting "Linux" 6.1.0 on x86_64, this gives
    // "ZVBrowser/1.2.3 Zarvon/1.2.3 (Linux 6.1.0; x86_64; Token/" followed by the build's token
    // and ")".
    return "ZVBrowser/" + version + " Zarvon/" + version + " (" + os.system_name + " " +
           std::to_string(os.major) + "." + std::to_string(os.minor) + "." +
           std::to_string(os.patch) + "; " + std::string(kArchitecture) + "; Token/" +
           std::string(config::kAccessToken) + ")";
}

platform::WebViewCallbacks tab_callbacks(HostProxy proxy, TabId tab) {
    platform::WebViewCallbacks c;
    // Posting failures are dropped: the loop has ended and nobody is left to tell.
    c.on_message = [proxy, tab](std::string text) {
        // Page text that does not read as a known message is dropped without a log.
        auto action = read_tab_page_message(text);
        if (!action) {
            return;
        }
        std::visit(util::Overloaded{
                       [&](TabTitleReport& r) {
                           (void)proxy.post(TabTitleChanged{std::move(r.title), tab});
                       },
                       [&](const TabFullscreenReport& r) {
                           (void)proxy.post(FullscreenChanged{r.enabled});
                       },
                       // Carried out in the loop exactly like the chrome's own command.
                       [&](const IpcCommand& command) {
                           (void)proxy.post(ChromeMessage{write_command(command)});
                       },
                   },
                   *action);
    };
    // Runs inside the engine's navigation event, so the decision is returned at once; only an
    // allowed address is posted as the tab's new URL.
    c.on_navigation_starting = [proxy, tab](const platform::NavigationRequest& request) {
        if (!browser::navigation::is_url_allowed(request.url)) {
            log::app().warn("Navigation blocked: {}",
                            browser::navigation::log_excerpt(request.url));
            return platform::NavigationDecision::Cancel;
        }
        (void)proxy.post(TabUrlChanged{request.url, tab});
        return platform::NavigationDecision::Allow;
    };
    // Always returns false, whether or not the address passes the policy; the check only decides
    // whether a warning is logged.
    c.on_new_window = [](std::string_view url) {
        if (!browser::navigation::is_url_allowed(url)) {
            log::app().warn("New window blocked: {}", browser::navigation::log_excerpt(url));
        }
        return false;
    };
    c.on_content_loading = [proxy, tab] { (void)proxy.post(TabLoading{tab, true}); };
    // The completion's flag is ignored, so a failed navigation also ends the tab's loading state.
    c.on_navigation_completed = [proxy, tab](bool) { (void)proxy.post(TabLoading{tab, false}); };
    // Only clipboard reads are decided here; every other permission kind gets the engine's
    // default.
    c.on_permission_request = [](const platform::PermissionRequest& request) {
        if (request.kind != platform::PermissionKind::ClipboardRead) {
            return platform::PermissionDecision::Default;
        }
        return may_read_clipboard(request.page_url) ? platform::PermissionDecision::Allow
                                                    : platform::PermissionDecision::Deny;
    };
    return c;
}

void create_tab_webview(HostState& state, HostServices& services, platform::Window& window,
                        TabId tab) {
    // The handlers hold the proxy by value, so one must exist before any of them can be built.
    if (!state.event_proxy) {
        log::app().error("Event proxy not set, cannot create tab webview");
        return;
    }
    platform::WebViewOptions options;
    options.context = state.tab_context.get();
    options.bounds = tab_rect(read_metrics(window));
    options.visible = false;
    options.background = platform::Color{255, 255, 255, 255};
    options.user_agent = tab_user_agent(services.os.os_version());
    options.dev_tools = false;
    options.autoplay_without_gesture = true;
    options.zoom_control = false;
    options.context_menus = true;
    options.content_loading_script = std::string(assets::page_js());
    options.url = std::string(kFirstAddress);
    options.callbacks = tab_callbacks(*state.event_proxy, tab);

    auto view = services.platform.create_webview(window, std::move(options));
    if (!view) {
        // No clean-up: a half-made tab is not worth keeping the program alive for.
        std::fprintf(stderr, "Failed to create tab webview: %s\n", view.error().c_str());
        // _Exit skips atexit handlers and static destructors; the message still appears because
        // standard error is unbuffered.
        std::_Exit(kFatalExitCode);
    }
    // Settings are applied before the view is stored, so a tab in `state.tabs` always has had them
    // requested.
    enable_optional_settings(**view);
    state.tabs[tab] = std::move(*view);
    log::app().info("Created tab webview: {}", tab);
}

}  // namespace zarvon::app
