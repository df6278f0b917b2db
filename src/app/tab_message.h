// The messages that a tab page posts to the host, read into what the host must do.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/protocol.h"

namespace zarvon::app {

// The page reports its title; the host passes it on for the sending tab.
struct TabTitleReport {
    std::string title;
    friend bool operator==(const TabTitleReport&, const TabTitleReport&) = default;
};

// The page entered or left full screen.
struct TabFullscreenReport {
    bool enabled = false;
    friend bool operator==(const TabFullscreenReport&, const TabFullscreenReport&) = default;
};

// A chrome command that the page asks for (go_back, refresh or hard_refresh); the host
// carries it out in the event loop exactly as if the chrome had sent it, on the active tab.
using TabPageAction = std::variant<TabTitleReport, TabFullscreenReport, IpcCommand>;

// Reads one tab page message. Unlike chrome commands, pages are not held to a strict form:
// a member given twice counts with its later value, and text that is not a JSON object with
// a string "command", or names a command the host does not take from pages, gives nothing.
// Never throws; input of any size and nesting is read without recursion.
std::optional<TabPageAction> read_tab_page_message(std::string_view text);

}  // namespace zarvon::app
