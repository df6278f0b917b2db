// Installing a pending update at start-up. Main thread, before any window or update check.
#pragma once

#include <array>
#include <string_view>

#include "platform/os.h"

namespace zarvon::updater {

// The installer's switches, in this order: silent, no reboot, no message boxes, close and
// afterwards restart the applications that hold files being replaced.
inline constexpr std::array<std::string_view, 5> kInstallerArguments{
    "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"};

// True when the installer of a newer pending update was started: the caller must then end
// the program with status 0 at once. Otherwise a stale or unstartable pending update has
// been cleared (and logged) and start-up goes on. While another instance's update check
// holds the updates folder, the folder is left alone and this returns false.
bool apply_pending_update(platform::OsServices& os);

}  // namespace zarvon::updater
