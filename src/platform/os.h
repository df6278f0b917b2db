// Operating-system services the host needs besides windows and webviews.
// Main thread, except where a method says otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace zarvon::platform {

struct OsVersion {
    std::string system_name;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
};

class OsServices {
  public:
    virtual ~OsServices() = default;

    // The per-user roaming and local application-data folders; none when they cannot be
    // obtained.
    virtual std::optional<std::filesystem::path> roaming_data_folder() const = 0;
    virtual std::optional<std::filesystem::path> local_data_folder() const = 0;
    // The running program's file; none when it cannot be determined.
    virtual std::optional<std::filesystem::path> executable_path() const = 0;

    // Raw bytes of an environment variable; none when unset. Any thread.
    virtual std::optional<std::string> get_env(const std::string& name) const = 0;
    virtual tl::expected<void, std::string> set_env(const std::string& name,
                                                    const std::string& value) = 0;

    // Starts a program that outlives this process (own session, inherited standard handles
    // and working directory). Any thread.
    virtual tl::expected<void, std::string> spawn_detached(
        const std::filesystem::path& program, const std::vector<std::string>& args) = 0;

    virtual OsVersion os_version() const = 0;
};

}  // namespace zarvon::platform
