// The chrome webview: creation and script calls. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "app/host_state.h"

namespace zarvon::app {

// Creates the chrome webview over the whole window and stores it and the proxy in `state`.
tl::expected<void, std::string> create_chrome_webview(HostState& state,
                                                      platform::Platform& platform,
                                                      platform::Window& window, HostProxy proxy);

// Evaluates `script` in the chrome page without waiting; a refusal is logged.
void eval_in_chrome(HostState& state, const std::string& script);

}  // namespace zarvon::app
