// Why a URL could not be parsed. Pure; any thread.
#pragma once

#include <string_view>

namespace zarvon::url {

enum class ParseError {
    MissingSchemeNonRelativeUrl,  // no scheme, and no base it could be resolved against
    HostMissing,                  // a special URL or credentials without a host
    InvalidIpv6,
    InvalidIpv4,
    InvalidDomain,  // IDNA failed, or a forbidden code point remained
    InvalidOpaqueHost,
    PortOutOfRange,
    PortInvalid,
};

// A short English description, e.g. for diagnostics.
std::string_view describe(ParseError error);

}  // namespace zarvon::url
