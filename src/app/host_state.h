// The browser host's single state record. Owned by the event loop's handler; main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/host_event.h"
#include "platform/event_loop.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace zarvon::app {

using HostProxy = platform::EventLoopProxy<HostEvent>;

struct HostState {
    std::optional<HostProxy> event_proxy;
    std::string active_title;
    std::unique_ptr<platform::WebView> chrome;
    std::unique_ptr<platform::WebViewContext> chrome_context;
    std::unique_ptr<platform::WebViewContext> tab_context;
    std::optional<std::string> cli_url;
    std::optional<TabId> active_tab;
    std::map<TabId, std::unique_ptr<platform::WebView>> tabs;
    bool chrome_expanded = true;
    bool tab_fullscreen = false;
};

// What the handler uses besides the state: the platform layer, the operating system and the
// start of the background update check. Non-owning; they outlive the event loop.
struct HostServices {
    platform::Platform& platform;
    platform::OsServices& os;
    // Starts the update check on a thread of its own; it reports through the proxy. Empty
    // when the program is built without one.
    std::function<void(HostProxy)> start_update_check;
};

// The webview of `tab`; none when there is no such number or no webview for it.
platform::WebView* tab_webview(HostState& state, std::optional<TabId> tab);

// Applying a rectangle or a visibility to a webview, if there is one. Failures of the webview
// layer are dropped: the next layout step tries again.
void place(platform::WebView* view, const platform::Rect& rect);
void set_shown(platform::WebView* view, bool shown);

// Selects the engine runtime, prepares the data folders and makes the two contexts.
HostState make_host_state(platform::Platform& platform, platform::OsServices& os);

}  // namespace zarvon::app
