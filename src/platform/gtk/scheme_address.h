// Rebuilding a custom-scheme request's address from what the engine reports. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace zarvon::platform::gtk {

// "scheme://host[:port]path[?query]" from the engine's request URI: user information and
// fragment are dropped; host case, escapes and doubled slashes are kept.
std::string scheme_address_from_uri(std::string_view uri);

}  // namespace zarvon::platform::gtk
