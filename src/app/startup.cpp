/*
 * Creates the main window and runs the host event loop in a fixed order. A pending update is
 * applied first and ends the process with 0. The engine check comes next. Then the window, the
 * host state and the chrome webview are created, and each failure is printed to stderr and returns
 * kFatalExitCode. Every loop event, including update-check results posted through a proxy, goes to
 * handle_event with the shared state.
 */
#include "app/startup.h"

#include <cstdio>
#include <future>

#include "app/chrome_webview.h"
#include "app/cli.h"
#include "app/event_handler.h"
#include "app/host_state.h"
#include "app/runtime.h"
#include "app/window_icon.h"
#include "updater/apply.h"
#include "updater/check.h"

namespace zarvon::app {
namespace {

void fatal(const char* what, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
}

}  // namespace

platform::WindowAttributes main_window_attributes(std::optional<platform::WindowIcon> icon) {
    platform::WindowAttributes a;
    a.title = std::string(kWindowTitle);
    a.inner_size = {1280, 800};
    a.min_inner_size = {800, 600};
    a.fullscreen = true;
    a.resizable = true;
    a.icon = std::move(icon);
    return a;
}

int run(platform::Platform& platform, platform::OsServices& os,
        const std::vector<std::string>& args) {
    if (updater::apply_pending_update(os)) {
        return 0;
    }
    // The icon is decoded while the display and the engine are being checked.
    auto icon = std::async(std::launch::async, load_window_icon);
    // On this early return, the future's destructor still waits for the icon task to finish.
    if (!check_webview2_runtime(platform)) {
        return kMissingRuntimeExitCode;
    }
    platform::EventLoop<HostEvent> loop(platform.main_loop());
    // get() blocks until the icon decoding has finished.
    auto window = platform.create_window(main_window_attributes(icon.get()));
    if (!window) {
        fatal("Failed to create window", window.error());
        return kFatalExitCode;
    }
    HostState state = make_host_state(platform, os);
    // The webview gets a proxy so it can post into the loop, which must exist before this call.
    if (auto created = create_chrome_webview(state, platform, **window, loop.create_proxy());
        !created) {
        fatal("Failed to create chrome webview", created.error());
        return kFatalExitCode;
    }
    // Kept until the chrome reports that it is ready.
    state.cli_url = read_cli_url(args);
    // os is captured by reference; it outlives the loop because run's caller owns it. Each check's
    // result comes back into the loop as an Update event.
    HostServices services{platform, os, [&os](HostProxy proxy) {
                              // A post after the loop has ended is dropped: nobody is left.
                              updater::start_update_check(os, [proxy](UpdateStatus status) {
                                  (void)proxy.post(Update{std::move(status)});
                              });
                          }};
    return loop.run([&](HostLoopEvent event, platform::ControlFlow& flow) {
        handle_event(state, services, **window, std::move(event), flow);
    });
}

}  // namespace zarvon::app
