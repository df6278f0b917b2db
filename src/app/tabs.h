// Tab webviews: how they are built and what their handlers post. Main thread.
#pragma once

#include <string>

#include "app/host_state.h"
#include "platform/os.h"
#include "platform/webview.h"

namespace zarvon::app {

// The user agent of every tab request; it carries the platform's access token.
std::string tab_user_agent(const platform::OsVersion& os);

// The handlers of the webview of `tab`: they decide navigations and new windows on the spot
// and post everything else as host events through `proxy`.
platform::WebViewCallbacks tab_callbacks(HostProxy proxy, TabId tab);

// Builds the hidden webview of `tab` at the tab rectangle showing "about:blank" and puts it
// into `state.tabs`. Without an event proxy it logs and makes nothing. When the engine cannot
// make the webview the program ends at once with a failure status.
void create_tab_webview(HostState& state, HostServices& services, platform::Window& window,
                        TabId tab);

}  // namespace zarvon::app
