// Serves the chrome's files over the zv scheme. Pure; any thread (reads only compiled-in data).
#pragma once

#include <string_view>

#include "platform/webview.h"

namespace zarvon::app {

inline constexpr std::string_view kChromeScheme = "zv";
inline constexpr std::string_view kChromeStartUrl = "zv://localhost/index.html";

// `address` is "scheme://host[:port]path[?query]" as the engine requested it.
platform::SchemeResponse serve_chrome_asset(std::string_view address);

// The path that `address` names in the table of chrome files (before the lookup).
std::string chrome_asset_path(std::string_view address);

}  // namespace zarvon::app
