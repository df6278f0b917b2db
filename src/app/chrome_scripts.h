// The scripts the host evaluates in the chrome page, and the encoding of their text
// arguments. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "app/host_event.h"

namespace zarvon::app {

// Quotes `text` as a JSON string literal (which is also a valid script string literal).
// Bytes are copied as they are except '"', '\\' and the control characters U+0000-U+001F.
std::string json_string_literal(std::string_view text);

namespace chrome_script {

// The one call whose refusal is dropped silently by the host.
inline constexpr std::string_view kShowHomeUi = "window.showHomeUI && window.showHomeUI();";
// Title of the tab that opens the start address from the command line.
inline constexpr std::string_view kStartTabTitle = "Zarvon";

std::string update_tab_title(TabId tab, std::string_view title);
std::string update_tab_url(TabId tab, std::string_view url);
std::string set_tab_loading(TabId tab, bool loading);
std::string page_loaded(TabId tab);
std::string show_loading_now(std::string_view title);
std::string cache_clear_result(bool cleared);
std::string set_admin_password(std::string_view password);
std::string open_in_new_tab(std::string_view url, std::string_view title);
std::string update_banner_show(std::string_view version, std::string_view notes, bool mandatory);

}  // namespace chrome_script
}  // namespace zarvon::app
