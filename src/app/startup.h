// The program's start-up sequence and the event loop's run. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/platform.h"

namespace zarvon::app {

inline constexpr std::string_view kWindowTitle = "Zarvon";
// Exit status of the fatal stops (window or chrome webview not created).
inline constexpr int kFatalExitCode = 2;

// The main window: title, sizes, full-screen, and `icon` (from load_window_icon).
platform::WindowAttributes main_window_attributes(std::optional<platform::WindowIcon> icon);

// Runs the whole program after logging has been set up; returns the exit status.
// `args` are the command-line arguments, the program itself first.
int run(platform::Platform& platform, platform::OsServices& os,
        const std::vector<std::string>& args);

}  // namespace zarvon::app
