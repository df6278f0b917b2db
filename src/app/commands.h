// Carrying out the chrome's commands. Main thread.
#pragma once

#include <string_view>

#include "app/host_state.h"
#include "platform/window.h"

namespace zarvon::app {

// Scripts evaluated in a tab webview.
namespace tab_script {
inline constexpr std::string_view kBack = "window.history.back();";
inline constexpr std::string_view kForward = "window.history.forward();";
inline constexpr std::string_view kReload = "window.location.reload();";
inline constexpr std::string_view kHardReload =
    "window.location.reload(true); if ('caches' in window) { caches.keys().then(names => { "
    "names.forEach(name => caches.delete(name)); }); }";
}  // namespace tab_script

// Parses one chrome message and carries it out; a malformed one is logged and dropped.
void handle_chrome_message(HostState& state, HostServices& services, std::string_view text,
                           platform::Window& window);

}  // namespace zarvon::app
