// Keeps update checks, in this process and in other instances sharing the updates folder,
// from working on the folder at the same time. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace zarvon::updater {

inline constexpr std::string_view kLockFile = "update.lock";

// An exclusive advisory lock (flock) on "update.lock" in the updates folder, released when
// the object goes or the process ends. Each lock opens its own descriptor, so two threads of
// one process exclude each other just as two processes do. The descriptor is close-on-exec:
// an installer started while the lock is held does not keep it.
class UpdatesLock {
  public:
    // Creates the folder if needed and waits until the lock is free.
    static tl::expected<UpdatesLock, std::string> acquire(const std::filesystem::path& folder);
    // Does not create the folder and does not wait: none when another holder has it.
    static tl::expected<std::optional<UpdatesLock>, std::string> try_acquire(
        const std::filesystem::path& folder);

    UpdatesLock(UpdatesLock&& other) noexcept;
    UpdatesLock& operator=(UpdatesLock&& other) noexcept;
    UpdatesLock(const UpdatesLock&) = delete;
    UpdatesLock& operator=(const UpdatesLock&) = delete;
    ~UpdatesLock();

  private:
    explicit UpdatesLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace zarvon::updater
