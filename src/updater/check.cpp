/*
 * Runs one update check and reports its single result. check_for_updates holds the updates-folder
 * lock for the whole check, fetches the manifest and compares its version with the running build.
 * It then either tidies the pending store, answers from an update already stored, or downloads a
 * new one. start_update_check runs the same check on a detached thread and hands the result to a
 * caller-supplied callback.
 */
#include "updater/check.h"

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "log/log.h"
#include "updater/manifest.h"
#include "updater/updates_lock.h"
#include "updater/version.h"
#include "zarvon/build_config.h"

namespace zarvon::updater {
namespace {

constexpr std::string_view kCheckFailed = "Update tekshirilmadi: ";
constexpr std::string_view kUpToDate = "Joriy versiya eng yangisi: ";
constexpr std::string_view kAlreadyReady = "Update allaqachon tayyor: ";
constexpr std::string_view kFound = "Yangi versiya topildi: ";
constexpr std::string_view kDownloading = ", yuklab olinmoqda";
constexpr std::string_view kDownloadFailed = "Yuklab olishda xato: ";
constexpr std::string_view kNotLocked = "Update qulfi olinmadi: ";
constexpr std::string_view kNoThread = "Update oqimi ishga tushmadi: ";

// Logs at warn level and wraps the text as Failed; used for the lock, manifest and thread
// failures, while a download failure is logged at error level instead.
app::UpdateStatus check_failed(std::string message) {
    log::updater().warn("{}{}", kCheckFailed, message);
    return app::Failed{std::move(message)};
}

}  // namespace

app::UpdateStatus check_for_updates(const UpdatesFolder& folder, const UpdaterOptions& options) {
    // The lock lives in an optional so it is released when the function returns on any path; with
    // no resolvable folder the check runs unlocked.
    std::optional<UpdatesLock> lock;
    if (folder) {
        auto locked = UpdatesLock::acquire(*folder);
        if (!locked) {
            return check_failed(std::string(kNotLocked) + locked.error());
        }
        lock.emplace(std::move(*locked));
    }

    auto manifest = fetch_manifest(options);
    if (!manifest) {
        return check_failed(std::move(manifest.error()));
    }

    // Up to date: the manifest offers nothing newer than the running build.
    if (!is_newer_version(manifest->version)) {
        log::updater().info("{}{}", kUpToDate, config::kUpdaterVersion);
        // A pending update newer than this program (say, offered before the server rolled
        // back) is kept: it is still an upgrade.
        if (auto pending = read_pending_update(folder);
            pending && !is_newer_version(pending->meta.version)) {
            clear_pending_update(folder);
        }
        return app::UpToDate{};
    }

    // A stored update with exactly the manifest's version answers the check without downloading
    // again, e.g. after a second check waited on the lock for the first.
    if (auto pending = read_pending_update(folder);
        pending && pending->meta.version == manifest->version) {
        log::updater().info("{}{}", kAlreadyReady, pending->meta.version);
        return app::Available{pending->meta.version, pending->meta.release_notes,
                              pending->meta.mandatory};
    }

    log::updater().info("{}{} -> {}{}", kFound, config::kUpdaterVersion, manifest->version,
                        kDownloading);
    if (auto downloaded = download_update(folder, *manifest, options); !downloaded) {
        log::updater().error("{}{}", kDownloadFailed, downloaded.error());
        return app::Failed{std::move(downloaded.error())};
    }
    return app::Available{manifest->version, manifest->release_notes, manifest->mandatory};
}

void start_update_check(const platform::OsServices& os,
                        std::function<void(app::UpdateStatus)> report, UpdaterOptions options) {
    UpdatesFolder folder = updates_folder(os);
    try {
        // The lambda captures the folder and options by move and `report` by copy; `os` is not
        // captured, because it is only borrowed for the updates_folder call above.
        std::thread([folder = std::move(folder), options = std::move(options), report]() {
            report(check_for_updates(folder, options));
        }).detach();
    } catch (const std::system_error& e) {
        // The std::thread constructor throws system_error when no thread can start; `report` then
        // runs on the calling thread.
        report(check_failed(std::string(kNoThread) + e.what()));
    }
}

}  // namespace zarvon::updater
