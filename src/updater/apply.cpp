#include "updater/apply.h"

#include <string>
#include <vector>

#include "log/log.h"
#include "updater/pending.h"
#include "updater/updates_lock.h"
#include "updater/version.h"
#include "zarvon/build_config.h"

namespace zarvon::updater {
namespace {

constexpr std::string_view kStarted = "Yangilanish o'rnatkichi ishga tushirildi: ";
constexpr std::string_view kNotStarted = "Installer ishga tushmadi: ";
constexpr std::string_view kStalePrefix = "Pending update ";
constexpr std::string_view kStaleMiddle = " eskirgan (joriy: ";
constexpr std::string_view kStaleSuffix = "), tozalanmoqda";

}  // namespace

bool apply_pending_update(platform::OsServices& os) {
    const UpdatesFolder folder = updates_folder(os);
    if (!read_pending_update(folder)) {
        return false;
    }
    // Another instance may be in the middle of a check that replaces these files; its result
    // is applied at a later start. Without any lock at all (a folder we cannot create files
    // in), the files are still only ever verified installers, so going on is safe.
    auto locked = UpdatesLock::try_acquire(*folder);
    if (locked && !*locked) {
        return false;
    }
    // Read again under the lock: the first look only avoided touching an idle folder.
    const auto pending = read_pending_update(folder);
    if (!pending) {
        return false;
    }
    const std::string& version = pending->meta.version;

    if (!is_newer_version(version)) {
        log::updater().info("{}{}{}{}{}", kStalePrefix, version, kStaleMiddle,
                            config::kUpdaterVersion, kStaleSuffix);
        clear_pending_update(folder);
        return false;
    }

    const std::vector<std::string> args(kInstallerArguments.begin(), kInstallerArguments.end());
    if (auto started = os.spawn_detached(pending->installer, args); !started) {
        log::updater().error("{}{}", kNotStarted, started.error());
        clear_pending_update(folder);
        return false;
    }
    log::updater().info("{}{} -> {}", kStarted, config::kUpdaterVersion, version);
    return true;
}

}  // namespace zarvon::updater
