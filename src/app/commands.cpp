#include "app/commands.h"

#include <variant>

#include "app/protocol.h"
#include "log/log.h"

namespace zarvon::app {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void handle_chrome_message(HostState& state, std::string_view text, platform::Window& window) {
    auto command = parse_command(text);
    if (!command) {
        log::app().error("IPC parse error: {}", command.error());
        return;
    }
    // Dispatch point: one handler per command. Those without a body do nothing yet.
    std::visit(Overloaded{
                   [&](const ipc::Navigate&) {},
                   [&](const ipc::SwitchTab&) {},
                   [&](const ipc::CloseTab&) {},
                   [&](const ipc::SetAppMode&) {},
                   [&](const ipc::GoBack&) {},
                   [&](const ipc::GoForward&) {},
                   [&](const ipc::GoHome&) {},
                   [&](const ipc::ShowSettings&) {},
                   [&](const ipc::Refresh&) {},
                   [&](const ipc::HardRefresh&) {},
                   [&](const ipc::ClearCache&) {},
                   [&](const ipc::MenuOpen&) {},
                   [&](const ipc::MenuClose&) {},
                   [&](const ipc::ChromeReady&) {},
                   [&](const ipc::ExitApp&) {},
                   [&](const ipc::RestartForUpdate&) {},
               },
               *command);
    (void)state;
    (void)window;
}

}  // namespace zarvon::app
