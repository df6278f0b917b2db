/*
 * Implements the operating-system services on POSIX: XDG data folders with a HOME fallback,
 * environment access through the C library, the executable from /proc/self/exe, detached start
 * with posix_spawn in a new session, and the version from uname's release string. xdg_folder and
 * parse_kernel_release are free functions; xdg_folder reads the environment only through the
 * OsServices it is given.
 */
#include "platform/posix_os.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

// Passed to posix_spawn, so the child sees the environment as set_env left it.
extern char** environ;

namespace zarvon::platform {

// The XDG variable wins only when set, non-empty and absolute; otherwise HOME plus the relative
// folder, e.g. HOME=/home/u gives /home/u/.config. With neither, none.
std::optional<std::filesystem::path> xdg_folder(const OsServices& os, const std::string& variable,
                                                std::string_view home_relative) {
    if (auto value = os.get_env(variable); value && !value->empty()) {
        std::filesystem::path p(*value);
        if (p.is_absolute()) {
            return p;
        }
    }
    if (auto home = os.get_env("HOME"); home && !home->empty()) {
        std::filesystem::path p(*home);
        if (p.is_absolute()) {
            return p / home_relative;
        }
    }
    return std::nullopt;
}

// Reads up to three dot-separated numbers: "6.8.0-45-generic" gives 6.8.0, "5.15" gives 5.15.0,
// and a part that is not a number stays 0.
OsVersion parse_kernel_release(std::string_view system_name, std::string_view release) {
    OsVersion v;
    v.system_name = std::string(system_name);
    unsigned* parts[] = {&v.major, &v.minor, &v.patch};
    for (unsigned* part : parts) {
        const char* begin = release.data();
        const char* end = begin + release.size();
        auto [ptr, ec] = std::from_chars(begin, end, *part);
        if (ec != std::errc{}) {
            *part = 0;
        }
        // Skip to the character after the next dot; anything else ends the numbers.
        if (ptr == end || *ptr != '.') {
            break;
        }
        // Drops the digits just read and the dot after them.
        release.remove_prefix(static_cast<std::size_t>(ptr - begin) + 1);
    }
    return v;
}

std::optional<std::filesystem::path> PosixOs::roaming_data_folder() const {
    return xdg_folder(*this, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> PosixOs::local_data_folder() const {
    return xdg_folder(*this, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> PosixOs::executable_path() const {
    std::error_code ec;
    // The error-code overload does not throw; without /proc the result is none.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) {
        return std::nullopt;
    }
    return p;
}

std::optional<std::string> PosixOs::get_env(const std::string& name) const {
    // Copied at once, since a later setenv may replace the string getenv points to.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

tl::expected<void, std::string> PosixOs::set_env(const std::string& name,
                                                 const std::string& value) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
        return tl::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

tl::expected<void, std::string> PosixOs::spawn_detached(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args) {
    // Owns the argument strings so argv can point into them; argv[0] is the program itself.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own, so that the child outlives us and our terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // No PATH search, so `program` must be a path; the result code is the error number itself
    // rather than errno, and no file actions means open descriptors are inherited.
    const int rc = posix_spawn(&pid, storage.front().c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return tl::unexpected(std::string(std::strerror(rc)));
    }
    return {};
}

OsVersion PosixOs::os_version() const {
    struct utsname u {};
    if (::uname(&u) != 0) {
        // A failing uname yields version 0.0.0.
        return parse_kernel_release("Linux", "");
    }
    return parse_kernel_release("Linux", u.release);
}

}  // namespace zarvon::platform
