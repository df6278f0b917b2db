// Carrying out the chrome's commands. Main thread.
#pragma once

#include <string_view>

#include "app/host_state.h"
#include "platform/window.h"

namespace zarvon::app {

void handle_chrome_message(HostState& state, std::string_view text, platform::Window& window);

}  // namespace zarvon::app
