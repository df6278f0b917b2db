/*
 * Reads a whole file into a string through POSIX open and read, and turns any failure into the
 * strerror text for errno.
 */
#include "util/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvon::util {

tl::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return tl::unexpected(std::string(std::strerror(errno)));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return tl::unexpected(std::string(std::strerror(error)));
        }
    }
    ::close(fd);
    return content;
}

}  // namespace zarvon::util
