/*
 * Maps zv addresses to the compiled-in chrome files: chrome_asset_path reduces an address to a
 * rooted path and serve_chrome_asset matches it exactly against the table, answering 200 with the
 * file's type and nosniff, or 404.
 */
#include "app/asset_server.h"

#include <array>
#include <string>

#include "app/assets.h"

namespace zarvon::app {
namespace {

struct ChromeFile {
    std::string_view path;
    // Held as a function so the table can be constexpr.
    std::string_view (*content)();
    std::string_view content_type;
};

constexpr std::array kChromeFiles{
    ChromeFile{"/", &assets::index_html, "text/html"},
    ChromeFile{"/index.html", &assets::index_html, "text/html"},
    ChromeFile{"/css/styles.css", &assets::styles_css, "text/css"},
    ChromeFile{"/js/app.js", &assets::app_js, "application/javascript"},
};

constexpr std::string_view kLocalhostPrefix = "zv://localhost";
constexpr std::string_view kSchemePrefix = "zv://";

}  // namespace

std::string chrome_asset_path(std::string_view address) {
    std::string_view rest = "/";
    if (address.starts_with(kLocalhostPrefix)) {
        rest = address.substr(kLocalhostPrefix.size());
    } else if (address.starts_with(kSchemePrefix)) {
        rest = address.substr(kSchemePrefix.size());
    }
    std::string path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Empty and ".." pieces are dropped without removing the piece before, so
        // "/css/../css//styles.css" becomes "/css/css/styles.css".
        if (piece.empty() || piece == "..") {
            continue;
        }
        path += '/';
        path += piece;
    }
    return path.empty() ? std::string("/") : path;
}

platform::SchemeResponse serve_chrome_asset(std::string_view address) {
    const auto path = chrome_asset_path(address);
    for (const auto& file : kChromeFiles) {
        if (file.path == path) {
            return {200,
                    {{"Content-Type", std::string(file.content_type)},
                     {"X-Content-Type-Options", "nosniff"}},
                    std::string(file.content())};
        }
    }
    return {404, {}, "Not Found"};
}

}  // namespace zarvon::app
