// The commands that the chrome page posts to the host, their strict reader and their
// writer. Pure functions; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <variant>

#include "app/host_event.h"

namespace zarvon::app {

struct NavigatePayload {
    TabId tab_id = 0;
    std::string url;
    std::string title;
    friend bool operator==(const NavigatePayload&, const NavigatePayload&) = default;
};

struct SwitchTabPayload {
    TabId tab_id = 0;
    friend bool operator==(const SwitchTabPayload&, const SwitchTabPayload&) = default;
};

struct CloseTabPayload {
    TabId tab_id = 0;
    friend bool operator==(const CloseTabPayload&, const CloseTabPayload&) = default;
};

struct AppModePayload {
    std::string mode;
    friend bool operator==(const AppModePayload&, const AppModePayload&) = default;
};

// One struct per command; `kName` is the command's name on the wire.
namespace ipc {

struct Navigate {
    static constexpr std::string_view kName = "navigate";
    NavigatePayload payload;
    friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct SwitchTab {
    static constexpr std::string_view kName = "switch_tab";
    SwitchTabPayload payload;
    friend bool operator==(const SwitchTab&, const SwitchTab&) = default;
};
struct CloseTab {
    static constexpr std::string_view kName = "close_tab";
    CloseTabPayload payload;
    friend bool operator==(const CloseTab&, const CloseTab&) = default;
};
struct SetAppMode {
    static constexpr std::string_view kName = "set_app_mode";
    AppModePayload payload;
    friend bool operator==(const SetAppMode&, const SetAppMode&) = default;
};
struct GoBack {
    static constexpr std::string_view kName = "go_back";
    friend bool operator==(const GoBack&, const GoBack&) = default;
};
struct GoForward {
    static constexpr std::string_view kName = "go_forward";
    friend bool operator==(const GoForward&, const GoForward&) = default;
};
struct GoHome {
    static constexpr std::string_view kName = "go_home";
    friend bool operator==(const GoHome&, const GoHome&) = default;
};
struct ShowSettings {
    static constexpr std::string_view kName = "show_settings";
    friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
};
struct Refresh {
    static constexpr std::string_view kName = "refresh";
    friend bool operator==(const Refresh&, const Refresh&) = default;
};
struct HardRefresh {
    static constexpr std::string_view kName = "hard_refresh";
    friend bool operator==(const HardRefresh&, const HardRefresh&) = default;
};
struct ClearCache {
    static constexpr std::string_view kName = "clear_cache";
    friend bool operator==(const ClearCache&, const ClearCache&) = default;
};
struct MenuOpen {
    static constexpr std::string_view kName = "menu_open";
    friend bool operator==(const MenuOpen&, const MenuOpen&) = default;
};
struct MenuClose {
    static constexpr std::string_view kName = "menu_close";
    friend bool operator==(const MenuClose&, const MenuClose&) = default;
};
struct ChromeReady {
    static constexpr std::string_view kName = "chrome_ready";
    friend bool operator==(const ChromeReady&, const ChromeReady&) = default;
};
struct ExitApp {
    static constexpr std::string_view kName = "exit_app";
    friend bool operator==(const ExitApp&, const ExitApp&) = default;
};
struct RestartForUpdate {
    static constexpr std::string_view kName = "restart_for_update";
    friend bool operator==(const RestartForUpdate&, const RestartForUpdate&) = default;
};

}  // namespace ipc

using IpcCommand =
    std::variant<ipc::Navigate, ipc::SwitchTab, ipc::CloseTab, ipc::SetAppMode, ipc::GoBack,
                 ipc::GoForward, ipc::GoHome, ipc::ShowSettings, ipc::Refresh, ipc::HardRefresh,
                 ipc::ClearCache, ipc::MenuOpen, ipc::MenuClose, ipc::ChromeReady, ipc::ExitApp,
                 ipc::RestartForUpdate>;

// The sixteen command names, in the order of `IpcCommand`'s alternatives.
std::span<const std::string_view> command_names();

std::string_view command_name(const IpcCommand& command);

// Reads one chrome message. Only a JSON object (or the array form [name, payload]) naming one
// of the sixteen commands, with a well-formed payload where the command has one, is accepted;
// any other text gives a reason that names the fault and the line and column where reading
// stopped. Never throws; input of any size and nesting is read without recursion.
tl::expected<IpcCommand, std::string> parse_command(std::string_view text);

// The message exactly as the chrome page writes it: {"command":name} or
// {"command":name,"payload":{...}} with the payload's fields in declared order. Texts in the
// payload must be valid UTF-8 (every parsed command's are) for the result to read back.
std::string write_command(const IpcCommand& command);

}  // namespace zarvon::app
