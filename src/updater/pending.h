// The pending update kept in the updates folder: a verified installer and its metadata.
// Blocking file and network work; the update check's thread, or the main thread at start-up
// before any check exists. Callers serialise access with UpdatesLock (updates_lock.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "platform/os.h"
#include "updater/manifest.h"
#include "updater/options.h"

namespace zarvon::updater {

// The updates folder, or none when the local application-data folder is unknown.
using UpdatesFolder = std::optional<std::filesystem::path>;

inline constexpr std::string_view kDownloadFile = "download.tmp";
inline constexpr std::string_view kInstallerFile = "pending_update.exe";
inline constexpr std::string_view kMetaFile = "pending_update.json";

struct PendingMeta {
    std::string version;
    std::string release_notes;
    bool mandatory = false;
    friend bool operator==(const PendingMeta&, const PendingMeta&) = default;
};

struct PendingUpdate {
    std::filesystem::path installer;
    PendingMeta meta;
};

// <local data>/zv_browser/updates; not created here. Main thread (reads the environment).
UpdatesFolder updates_folder(const platform::OsServices& os);

// Compact JSON, members in the order version, release_notes, mandatory.
tl::expected<std::string, std::string> serialize_pending_meta(const PendingMeta& meta);
tl::expected<PendingMeta, std::string> parse_pending_meta(std::string_view text);

// Both files present and the metadata readable; never changes the folder.
std::optional<PendingUpdate> read_pending_update(const UpdatesFolder& folder);

// Removes the installer, the metadata and a leftover download, in that order, ignoring
// every failure.
void clear_pending_update(const UpdatesFolder& folder);

// Replaces any pending update with the manifest's installer once its SHA-256 matches; the
// error is the complete failure message. Only a verified file ever gets the installer's
// name, and it is on disk before its metadata is.
tl::expected<void, std::string> download_update(const UpdatesFolder& folder,
                                                const VersionManifest& manifest,
                                                const UpdaterOptions& options);

}  // namespace zarvon::updater
