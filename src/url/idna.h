// IDNA for the host parser (UTS #46 through ICU). Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvon::url {

// UTS #46 ToASCII with the URL Standard's flags: CheckHyphens off, CheckBidi and
// CheckJoiners on, UseSTD3ASCIIRules off, non-transitional processing, VerifyDnsLength off.
// `domain` is UTF-8. None when the conversion records an error.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace zarvon::url
