/*
 * Builds the script text the host evaluates in the chrome page. Text arguments pass through
 * json_string_literal, tab ids through std::to_string and booleans through flag, so every value
 * arrives as a script literal. Each script but open_in_new_tab is guarded by a window lookup that
 * makes it a no-op when that name is undefined in the page.
 */
#include "app/chrome_scripts.h"

#include <array>

namespace zarvon::app {
namespace {

std::string_view flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string json_string_literal(std::string_view text) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    // Two extra bytes for the quotes; escapes may still make the string grow.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                // Taken as unsigned so bytes of 0x80 and above, such as UTF-8 sequences, are not
                // negative and pass through unchanged instead of being escaped.
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0x0f]);
                } else {
                    out.push_back(c);
                }
            }
        }
    }
    out.push_back('"');
    return out;
}

namespace chrome_script {

std::string update_tab_title(TabId tab, std::string_view title) {
    // For tab 3 and title Shop this yields: window.updateTabTitle && window.updateTabTitle(3,
    // "Shop");
    return "window.updateTabTitle && window.updateTabTitle(" + std::to_string(tab) + ", " +
           json_string_literal(title) + ");";
}

std::string update_tab_url(TabId tab, std::string_view url) {
    return "window.updateTabUrl && window.updateTabUrl(" + std::to_string(tab) + ", " +
           json_string_literal(url) + ");";
}

std::string set_tab_loading(TabId tab, bool loading) {
    return "window.setTabLoading && window.setTabLoading(" + std::to_string(tab) + ", " +
           std::string(flag(loading)) + ");";
}

std::string page_loaded(TabId tab) {
    return "window.pageLoaded && window.pageLoaded(" + std::to_string(tab) + ");";
}

std::string show_loading_now(std::string_view title) {
    return "window.showLoadingNow && window.showLoadingNow(" + json_string_literal(title) + ");";
}

std::string cache_clear_result(bool cleared) {
    return "window.cacheClearResult && window.cacheClearResult(" + std::string(flag(cleared)) +
           ");";
}

std::string set_admin_password(std::string_view password) {
    // The guard tests window.AdminManager, then calls it by its bare global name.
    return "window.AdminManager && AdminManager.setPassword(" + json_string_literal(password) +
           ");";
}

std::string open_in_new_tab(std::string_view url, std::string_view title) {
    return "App.openInNewTab(" + json_string_literal(url) + ", " + json_string_literal(title) +
           ");";
}

std::string update_banner_show(std::string_view version, std::string_view notes, bool mandatory) {
    return "window.UpdateBanner && window.UpdateBanner.show(" + json_string_literal(version) +
           ", " + json_string_literal(notes) + ", " + std::string(flag(mandatory)) + ");";
}

}  // namespace chrome_script
}  // namespace zarvon::app
