// UTF-8 helpers. Pure; any thread.
#pragma once

#include <string_view>

namespace zarvon::utf8 {

// True when `s` is well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid(std::string_view s);

}  // namespace zarvon::utf8
