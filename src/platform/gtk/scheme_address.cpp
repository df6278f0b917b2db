#include "platform/gtk/scheme_address.h"

namespace zarvon::platform::gtk {

// Split by hand rather than with a URI parser: parsers normalise paths and escapes, and the
// asset server must see the path exactly as the engine requested it.
std::string scheme_address_from_uri(std::string_view uri) {
    uri = uri.substr(0, uri.find('#'));
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string(uri);
    }
    const auto authority_start = scheme_end + 3;
    const auto authority_end = uri.find_first_of("/?", authority_start);
    auto authority = uri.substr(authority_start, authority_end == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : authority_end - authority_start);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string out(uri.substr(0, authority_start));
    out += authority;
    if (authority_end != std::string_view::npos) {
        out += uri.substr(authority_end);
    }
    return out;
}

}  // namespace zarvon::platform::gtk
