/*
 * Defines each accessor of assets.h as a view over one embedded file, running from its start
 * symbol to its end symbol.
 */
#include "app/assets.h"

// Symbols emitted by the assembler from the files listed in assets/CMakeLists.txt.
#define ZARVON_ASSET(name)                                                                  \
    extern "C" const char zarvon_asset_##name[];                                            \
    extern "C" const char zarvon_asset_##name##_end[];                                      \
    std::string_view zarvon::assets::name() {                                               \
        return {zarvon_asset_##name,                                                        \
                static_cast<std::size_t>(zarvon_asset_##name##_end - zarvon_asset_##name)}; \
    }

ZARVON_ASSET(index_html)
ZARVON_ASSET(styles_css)
ZARVON_ASSET(app_js)
ZARVON_ASSET(page_js)
ZARVON_ASSET(window_icon_png)
