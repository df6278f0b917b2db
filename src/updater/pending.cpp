/*
 * Downloads an installer into the updates folder, verifies it and records it as the pending
 * update, and reads or clears that record later. download_update feeds the HTTPS body through
 * InstallerFile into download.tmp, flushes and syncs it, hashes the file back from disk with
 * OpenSSL's SHA-256, and only on an exact match renames it to the installer name before writing
 * the metadata JSON. The POSIX helpers retry on EINTR, and every open goes through open_file, so
 * each descriptor is close-on-exec and never follows a final symbolic link. read_pending_update
 * accepts the pair only when both files exist and the metadata parses, so an installer left
 * without metadata is ignored.
 */
#include "updater/pending.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "log/log.h"
#include "updater/https_client.h"
#include "updater/json_object_reader.h"
#include "util/utf8.h"

namespace zarvon::updater {
namespace {

// Hashing reads the finished file in blocks of this many bytes, in one heap buffer reused for
// every read.
constexpr std::size_t kDigestBlockSize = 65536;
// Network chunks (one TLS record, at most 16 KiB) are gathered before each write.
constexpr std::size_t kWriteBufferSize = 1024 * 1024;
// Owner only, and executable: the start-up step runs the installer straight from here.
constexpr mode_t kInstallerMode = 0700;
// The metadata is only read, never run, so it is owner read and write only; like kInstallerMode it
// applies only when open creates the file.
constexpr mode_t kMetaMode = 0600;

// Prefixes of the failure messages download_update returns; message() appends the detail to each.
constexpr std::string_view kNoLocalData = "LocalAppData papkasi topilmadi";
constexpr std::string_view kFolderNotCreated = "Updates papkasi yaratilmadi: ";
constexpr std::string_view kRequestFailed = "Installer yuklab olishda xato: ";
constexpr std::string_view kTempNotCreated = "Vaqtinchalik fayl yaratilmadi: ";
constexpr std::string_view kTransferBroken = "Yuklab olish uzildi: ";
constexpr std::string_view kNotOpened = "Fayl ochilmadi (";
constexpr std::string_view kReadFailed = "Fayl o'qishda xato: ";
constexpr std::string_view kDigestMismatch = "SHA256 mos kelmadi: kutilgan ";
constexpr std::string_view kDigestComputed = ", hisoblangan ";
constexpr std::string_view kNotRenamed = "Pending fayl ko'chirilmadi: ";
constexpr std::string_view kMetaNotSerialized = "Meta serialize: ";
constexpr std::string_view kMetaNotWritten = "Meta yozilmadi: ";
constexpr std::string_view kDownloaded = "Update yuklab olindi: ";

// The system's text for an errno value; callers pass errno at once, before another call can change
// it.
std::string errno_text(int error) {
    return std::system_category().message(error);
}

std::string message(std::string_view prefix, std::string_view detail) {
    std::string m(prefix);
    m += detail;
    return m;
}

// The error_code overload does not throw; a file that is already gone, or any other failure, is
// simply dropped.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Move-only owner of a POSIX descriptor, with -1 meaning none; the destructor closes without
// reporting, so paths that must know whether the data made it call close() instead.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports what close reports (a deferred write error, for instance).
    tl::expected<void, std::string> close() {
        // The descriptor is given up before closing, so reset or the destructor never closes it a
        // second time; an EINTR from close is not reported as an error.
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            return tl::unexpected(errno_text(errno));
        }
        return {};
    }
    // Drops the descriptor and ignores what close says; for paths that no longer care, such as
    // discarding a download.
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// Retries while open is interrupted by a signal. O_NOFOLLOW makes a symbolic link at the final
// component fail instead of being followed, and O_CLOEXEC keeps the descriptor out of any program
// started later. mode matters only with O_CREAT, and only for a file that did not exist.
tl::expected<Fd, std::string> open_file(const std::filesystem::path& path, int flags,
                                        mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return tl::unexpected(errno_text(errno));
    }
    // Fd's int constructor is explicit, so the result is built in place from the descriptor.
    return tl::expected<Fd, std::string>(tl::in_place, fd);
}

// write may take fewer bytes than asked; the loop advances past what was taken until all size
// bytes are written. Example: 1 MiB asked, 600 KiB taken, then the remaining 424 KiB go on the
// next pass.
tl::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(errno_text(errno));
        }
        // A zero return with bytes still left would repeat forever, so it ends the write as a
        // failure.
        if (n == 0) {
            return tl::unexpected(std::string("the file accepted no bytes"));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// fdatasync pushes the file's data, and the metadata needed to read it back, to the device.
tl::expected<void, std::string> sync(int fd) {
    int rc = 0;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return tl::unexpected(errno_text(errno));
    }
    return {};
}

// A rename or a new name is durable only once its directory is; some file systems cannot
// sync a directory, which loses nothing we could recover from, so failure is ignored.
void sync_directory(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail on anything but a directory; an open failure skips the sync
    // just as a sync failure is ignored.
    if (auto dir = open_file(folder, O_RDONLY | O_DIRECTORY)) {
        (void)sync(dir->get());
    }
}

// Streams the body into "download.tmp", created only once the server has answered.
class InstallerFile final : public ResponseSink {
  public:
    // The full capacity is reserved up front; on_body only appends when the result fits within
    // kWriteBufferSize, so the buffer never reallocates.
    explicit InstallerFile(std::filesystem::path path) : path_(std::move(path)) {
        buffer_.reserve(kWriteBufferSize);
    }

    // Opening here, not in the constructor, means a request that fails before any answer leaves no
    // file behind. O_TRUNC empties a leftover download of the same name.
    tl::expected<void, std::string> on_response() override {
        auto fd = open_file(path_, O_WRONLY | O_CREAT | O_TRUNC, kInstallerMode);
        if (!fd) {
            return tl::unexpected(fd.error());
        }
        fd_ = std::move(*fd);
        return {};
    }

    tl::expected<void, std::string> on_body(std::string_view chunk) override {
        // A chunk that would overflow the buffer first empties it. Example: 1,040,000 bytes
        // buffered plus a 16,384-byte chunk is 1,056,384, above 1,048,576, so the buffer is
        // flushed and the chunk starts a new one.
        if (buffer_.size() + chunk.size() > kWriteBufferSize) {
            if (auto flushed = flush(); !flushed) {
                return flushed;
            }
        }
        // A chunk at least as large as the whole buffer goes straight to the file; the flush above
        // has already written everything before it, so the order of bytes is kept.
        if (chunk.size() >= kWriteBufferSize) {
            return write_all(fd_.get(), chunk.data(), chunk.size());
        }
        buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
        return {};
    }

    // The data reach the disk before the file can be renamed into place, so a crash never
    // leaves a named installer whose contents were not the verified ones.
    tl::expected<void, std::string> finish() {
        // Flush, sync, close, in that order; an error at any step ends finish with the descriptor
        // still open for discard to drop.
        if (auto flushed = flush(); !flushed) {
            return flushed;
        }
        if (auto synced = sync(fd_.get()); !synced) {
            return synced;
        }
        return fd_.close();
    }

    // Before on_response there is no descriptor and no file, so both steps then do nothing.
    void discard() {
        fd_.reset();
        remove_quietly(path_);
    }

  private:
    // The buffer is emptied even when the write fails, so a later call does not write the same
    // bytes again.
    tl::expected<void, std::string> flush() {
        auto written = write_all(fd_.get(), buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }

    std::filesystem::path path_;
    Fd fd_;
    std::vector<char> buffer_;
};

// Lets unique_ptr free the OpenSSL digest context on every return path.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Hashes from the descriptor's current offset to end of file; download_update passes a freshly
// opened descriptor, so that is the whole file. The result is lower-case hex, two characters per
// byte with the high nibble first, the form the manifest's sha256 is compared against.
tl::expected<std::string, std::string> sha256_hex_of(int fd) {
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return tl::unexpected(std::string("SHA-256 is not available"));
    }
    std::vector<unsigned char> block(kDigestBlockSize);
    while (true) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tl::unexpected(errno_text(errno));
        }
        if (n == 0) {
            break;
        }
        if (EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n)) != 1) {
            return tl::unexpected(std::string("SHA-256 update failed"));
        }
    }
    // EVP_MAX_MD_SIZE fits any digest; length reports the bytes SHA-256 actually wrote, 32, giving
    // 64 hex characters.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        return tl::unexpected(std::string("SHA-256 final failed"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Example: the byte 0xA5 gives kHex[0xA] then kHex[0x5], that is "a5".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

// Any open or read failure gives none rather than a partial text; an empty file gives an empty
// string.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    auto fd = open_file(path, O_RDONLY);
    if (!fd) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> block{};
    while (true) {
        const ssize_t n = ::read(fd->get(), block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return text;
        }
        text.append(block.data(), static_cast<std::size_t>(n));
    }
}

// Written whole, synced and closed; each failure ends the call with that step's error text.
tl::expected<void, std::string> write_meta(const std::filesystem::path& path,
                                           const std::string& json) {
    auto fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC, kMetaMode);
    if (!fd) {
        return tl::unexpected(fd.error());
    }
    if (auto written = write_all(fd->get(), json.data(), json.size()); !written) {
        return written;
    }
    if (auto synced = sync(fd->get()); !synced) {
        return synced;
    }
    return fd->close();
}

}  // namespace

// None when the platform knows no local data folder; nothing is checked on disk.
UpdatesFolder updates_folder(const platform::OsServices& os) {
    auto local = os.local_data_folder();
    if (!local) {
        return std::nullopt;
    }
    return *local / "zv_browser" / "updates";
}

tl::expected<std::string, std::string> serialize_pending_meta(const PendingMeta& meta) {
    // ordered_json keeps members in insertion order, which yields version, release_notes,
    // mandatory.
    nlohmann::ordered_json j;
    j["version"] = meta.version;
    j["release_notes"] = meta.release_notes;
    j["mandatory"] = meta.mandatory;
    try {
        // -1 means no indentation or newlines; false leaves non-ASCII text as UTF-8 rather than
        // escapes; the strict handler throws on an invalid UTF-8 string instead of replacing it.
        return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::type_error& e) {
        // Text that is not UTF-8 cannot be written as JSON.
        return tl::unexpected(std::string(e.what()));
    }
}

tl::expected<PendingMeta, std::string> parse_pending_meta(std::string_view text) {
    PendingMeta meta;
    // Each member points at the field it fills, a string or a bool, so meta is filled in place and
    // returned only once read_json_object succeeds.
    const std::array members{
        JsonMember{"version", true, &meta.version, nullptr},
        JsonMember{"release_notes", false, &meta.release_notes, nullptr},
        JsonMember{"mandatory", false, nullptr, &meta.mandatory},
    };
    if (auto read = read_json_object(text, members); !read) {
        return tl::unexpected(read.error());
    }
    return meta;
}

std::optional<PendingUpdate> read_pending_update(const UpdatesFolder& folder) {
    if (!folder) {
        return std::nullopt;
    }
    const auto installer = *folder / kInstallerFile;
    const auto meta_path = *folder / kMetaFile;
    std::error_code ec;
    // An error from exists reads as false, so a folder that cannot be examined means no pending
    // update.
    if (!std::filesystem::exists(installer, ec) || !std::filesystem::exists(meta_path, ec)) {
        return std::nullopt;
    }
    auto text = read_whole(meta_path);
    // Metadata that is not valid UTF-8 counts as absent before the JSON reader sees it.
    if (!text || !utf8::is_valid(*text)) {
        return std::nullopt;
    }
    auto meta = parse_pending_meta(*text);
    if (!meta) {
        return std::nullopt;
    }
    // Nothing is removed when a check fails; stale files stay until clear_pending_update or the
    // next download_update.
    return PendingUpdate{installer, std::move(*meta)};
}

void clear_pending_update(const UpdatesFolder& folder) {
    if (!folder) {
        return;
    }
    // Installer first; should the process stop in between, a lone metadata file is ignored by
    // read_pending_update just as a lone installer is.
    remove_quietly(*folder / kInstallerFile);
    remove_quietly(*folder / kMetaFile);
    remove_quietly(*folder / kDownloadFile);
}

// Steps run in a fixed order: create the folder, drop any earlier pending update, download to
// download.tmp, sync, verify the on-disk hash, rename, then write the metadata. Each failure
// returns one prefixed message and skips the remaining steps.
tl::expected<void, std::string> download_update(const UpdatesFolder& folder,
                                                const VersionManifest& manifest,
                                                const UpdaterOptions& options) {
    if (!folder) {
        return tl::unexpected(std::string(kNoLocalData));
    }
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) {
        return tl::unexpected(message(kFolderNotCreated, ec.message()));
    }
    // Clearing before the download means a failure at any later step leaves no pending update at
    // all, rather than the previous one beside a half-finished new one.
    clear_pending_update(folder);

    const auto temp = *folder / kDownloadFile;
    InstallerFile file(temp);
    if (auto got = https_get(manifest.url, options.installer_limits, options.ca_file, file); !got) {
        const auto& failure = got.error();
        // Response failures get the temp-file prefix and nothing is discarded; Body failures
        // remove the partial file.
        switch (failure.stage) {
            case FailureStage::Request:
                return tl::unexpected(message(kRequestFailed, failure.text));
            case FailureStage::Response:
                return tl::unexpected(message(kTempNotCreated, failure.text));
            case FailureStage::Body:
                file.discard();
                return tl::unexpected(message(kTransferBroken, failure.text));
        }
    }
    // A failure to flush, sync or close also counts as a broken transfer, and the partial file is
    // removed.
    if (auto finished = file.finish(); !finished) {
        file.discard();
        return tl::unexpected(message(kTransferBroken, finished.error()));
    }

    // The hash is taken from the bytes read back from disk, not as they arrived, so it covers what
    // the rename will name.
    auto reader = open_file(temp, O_RDONLY);
    if (!reader) {
        return tl::unexpected(std::string(kNotOpened) + temp.string() + "): " + reader.error());
    }
    auto digest = sha256_hex_of(reader->get());
    // Closed before the comparison, so the removal or rename below runs with no descriptor left
    // open on the file.
    reader->reset();
    if (!digest) {
        return tl::unexpected(message(kReadFailed, digest.error()));
    }
    // Exact string comparison: a manifest hash written in upper case never matches the lower-case
    // result.
    if (*digest != manifest.sha256) {
        remove_quietly(temp);
        return tl::unexpected(std::string(kDigestMismatch) + manifest.sha256 +
                              std::string(kDigestComputed) + *digest);
    }

    // rename replaces any target in one step, both paths being in the same folder, so the
    // installer name never points at a partly written file.
    if (::rename(temp.c_str(), (*folder / kInstallerFile).c_str()) != 0) {
        return tl::unexpected(message(kNotRenamed, errno_text(errno)));
    }
    // Syncing the directory here puts the installer's new name on disk before the metadata file is
    // created.
    sync_directory(*folder);

    // Only the three members PendingMeta has are kept; the manifest's url and sha256 are not.
    auto json =
        serialize_pending_meta({manifest.version, manifest.release_notes, manifest.mandatory});
    if (!json) {
        return tl::unexpected(message(kMetaNotSerialized, json.error()));
    }
    // A failure here leaves a verified installer without metadata, which read_pending_update
    // treats as no pending update.
    if (auto written = write_meta(*folder / kMetaFile, *json); !written) {
        return tl::unexpected(message(kMetaNotWritten, written.error()));
    }
    sync_directory(*folder);

    log::updater().info("{}{}", kDownloaded, manifest.version);
    return {};
}

}  // namespace zarvon::updater
