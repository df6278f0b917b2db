// The browser host's single state record. Owned by the event loop's handler; main thread only.
#pragma once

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

// Selects the engine runtime, prepares the data folders and makes the two contexts.
HostState make_host_state(platform::Platform& platform, platform::OsServices& os);

}  // namespace zarvon::app
