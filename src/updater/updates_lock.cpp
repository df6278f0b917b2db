/*
 * Implements the updates-folder lock with flock on a descriptor each UpdatesLock opens for itself.
 * Both acquirers open or create the lock file, wrap the descriptor in an UpdatesLock at once and
 * only then lock it, so a failed flock closes the descriptor through the destructor. They differ
 * in whether the folder is created and whether flock waits.
 */
#include "updater/updates_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zarvon::updater {
namespace {

std::string errno_text(int error) {
    return std::system_category().message(error);
}

// Mode 0600 applies only when the file is created; O_NOFOLLOW refuses a symbolic link named
// update.lock.
tl::expected<int, std::string> open_lock_file(const std::filesystem::path& folder) {
    const auto path = folder / kLockFile;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return tl::unexpected(errno_text(errno));
    }
    return fd;
}

}  // namespace

tl::expected<UpdatesLock, std::string> UpdatesLock::acquire(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return tl::unexpected(ec.message());
    }
    auto fd = open_lock_file(folder);
    if (!fd) {
        return tl::unexpected(fd.error());
    }
    // Owning the descriptor before flock means every error return below closes it.
    UpdatesLock lock(*fd);
    int rc = 0;
    do {
        // Blocks until no other descriptor holds the lock; a signal restarts the wait.
        rc = ::flock(*fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return tl::unexpected(errno_text(errno));
    }
    return lock;
}

tl::expected<std::optional<UpdatesLock>, std::string> UpdatesLock::try_acquire(
    const std::filesystem::path& folder) {
    // The folder is not created, so a missing folder comes back as an open error, not as a held
    // lock.
    auto fd = open_lock_file(folder);
    if (!fd) {
        return tl::unexpected(fd.error());
    }
    UpdatesLock lock(*fd);
    int rc = 0;
    do {
        rc = ::flock(*fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK means another holder has the lock: an empty result, not an error.
        if (errno == EWOULDBLOCK) {
            return std::optional<UpdatesLock>();
        }
        return tl::unexpected(errno_text(errno));
    }
    return std::optional<UpdatesLock>(std::move(lock));
}

UpdatesLock::UpdatesLock(UpdatesLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UpdatesLock& UpdatesLock::operator=(UpdatesLock&& other) noexcept {
    if (this != &other) {
        // The lock this object holds is released by closing its descriptor before the other's is
        // taken over.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UpdatesLock::~UpdatesLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace zarvon::updater
