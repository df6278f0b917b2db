// Files compiled into the program. Read-only data; any thread.
#pragma once

#include <string_view>

namespace zarvon::assets {

std::string_view index_html();
std::string_view styles_css();
std::string_view app_js();
// The script run in every tab page.
std::string_view page_js();
// The window icon, a PNG image.
std::string_view window_icon_png();

}  // namespace zarvon::assets
