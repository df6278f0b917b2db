// The update manifest: what the update server offers. fetch_manifest blocks on the network
// and is meant for the update check's thread; the rest is pure. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "updater/options.h"

namespace zarvon::updater {

struct VersionManifest {
    std::string version;
    // Where the installer is fetched from; only ever spoken to over https.
    std::string url;
    // Lower-case hex SHA-256 of the installer, compared character for character.
    std::string sha256;
    std::string release_notes;
    bool mandatory = false;
    friend bool operator==(const VersionManifest&, const VersionManifest&) = default;
};

inline constexpr std::size_t kMaxManifestBytes = 10 * 1024 * 1024;

inline constexpr std::string_view kManifestRequestFailed = "Manifest yuklab olishda xato: ";
inline constexpr std::string_view kManifestUnreadable = "Manifest o'qilmadi: ";
inline constexpr std::string_view kManifestInvalid = "Manifest formati noto'g'ri: ";

// Every ill-formed UTF-8 sequence (each maximal subpart) becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// The strict reader; the error is the JSON reader's text, without a prefix.
tl::expected<VersionManifest, std::string> parse_manifest(std::string_view text);

// GET options.manifest_url and read it; the error is the complete failure message.
tl::expected<VersionManifest, std::string> fetch_manifest(const UpdaterOptions& options);

}  // namespace zarvon::updater
