// Network settings of the update check. Values; any thread.
#pragma once

#include <chrono>
#include <string>

#include "zarvon/build_config.h"

namespace zarvon::updater {

struct TransferLimits {
    // Name resolution, TCP and TLS handshake of each connection.
    std::chrono::milliseconds connect;
    // Longest wait for the next byte once the request is sent; the transfer as a whole has
    // no limit, so a slow but live download of a large installer still completes.
    std::chrono::milliseconds read;
};

inline constexpr TransferLimits kManifestLimits{std::chrono::seconds(10), std::chrono::seconds(30)};
inline constexpr TransferLimits kInstallerLimits{std::chrono::seconds(15),
                                                 std::chrono::seconds(600)};

struct UpdaterOptions {
    std::string manifest_url{config::kManifestUrl};
    // PEM file of the certificate authorities to trust instead of the system's store; empty
    // means the system's store.
    std::string ca_file;
    TransferLimits manifest_limits = kManifestLimits;
    TransferLimits installer_limits = kInstallerLimits;
};

}  // namespace zarvon::updater
