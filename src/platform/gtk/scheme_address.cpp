#include "platform/gtk/scheme_address.h"

#include <glib.h>

namespace zarvon::platform::gtk {

std::string scheme_address_from_uri(std::string_view uri) {
    const std::string text(uri);
    GUri* parsed = g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                               nullptr);
    if (parsed == nullptr) {
        return text.substr(0, text.find('#'));
    }
    std::string out = g_uri_get_scheme(parsed);
    out += "://";
    if (const char* host = g_uri_get_host(parsed)) {
        out += host;
    }
    if (const int port = g_uri_get_port(parsed); port >= 0) {
        out += ':';
        out += std::to_string(port);
    }
    out += g_uri_get_path(parsed);
    if (const char* query = g_uri_get_query(parsed)) {
        out += '?';
        out += query;
    }
    g_uri_unref(parsed);
    return out;
}

}  // namespace zarvon::platform::gtk
