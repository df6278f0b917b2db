/*
 * Tests clear_cache_folders and the clear_cache command on real temporary folders. A table of
 * cases builds a data folder holding engine caches, neighbouring files, files in place of folders
 * and symlinks leading outside. Each case then checks the return value, the exact log records,
 * which paths remain and that files outside the data folder are untouched. One test makes a file
 * undeletable, to show that one folder's failure stops neither the other folders nor the rest of
 * its own contents. The command tests cover the result sent to the chrome, the silent path without
 * a chrome, and the working-directory fallback when there is no roaming folder.
 */
#include "app/cache.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/chrome_scripts.h"
#include "fake/fake_platform.h"
#include "fake/log_capture.h"

namespace zarvon::testing {
// Readable failure output for the record lists below.
void PrintTo(const LogRecord& r, std::ostream* os) {
    *os << spdlog::level::to_string_view(r.level).data() << " " << r.target << " \"" << r.text
        << "\"";
}
}  // namespace zarvon::testing

namespace zarvon::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeOs;
using testing::FakeWebView;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::LogRecord;
using testing::TempDir;
using testing::write_file;

// Reads the whole file in binary mode, so the byte comparisons below see exactly what was written.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// symlink_status judges a link by itself and not by its target, so a dangling link counts as
// present. The error_code form keeps a missing parent from throwing.
bool exists_here(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// A cache folder as the engine leaves it, with a read-only file in a read-only folder.
void make_cache_tree(const fs::path& folder) {
    write_file(folder / "salt", "s");
    write_file(folder / "Version 17" / "Records" / "A1" / "Resource" / "B2", "record");
    write_file(folder / "Version 17" / "Blobs" / "C3", "blob");
    // Blobs loses its write bit, so nothing in it can be unlinked until that changes. Each case
    // still expects the whole tree to be gone.
    fs::permissions(folder / "Version 17" / "Blobs" / "C3", fs::perms::owner_read);
    fs::permissions(folder / "Version 17" / "Blobs", fs::perms::owner_read | fs::perms::owner_exec);
}

// Folders and files the engine keeps beside its caches, which clearing must leave alone.
void make_neighbours(const fs::path& data) {
    // HSTS sits under cache/ beside the two cache folders, so clearing all of cache/ would fail
    // the kept checks.
    write_file(data / "cache" / "HSTS" / "hsts-storage.sqlite", "hsts");
    write_file(data / "storage" / "salt", "storage");
}

// The logger name must match exactly, because the records are compared field by field.
LogRecord info(std::string text) {
    return {spdlog::level::info, "zarvon::app", std::move(text)};
}
LogRecord error(std::string text) {
    return {spdlog::level::err, "zarvon::app", std::move(text)};
}

// setup receives the data folder and a sibling "outside" folder. cleared is the expected return
// value, and logs must match exactly and in order.
struct Case {
    std::string_view name;
    void (*setup)(const fs::path& data, const fs::path& outside);
    bool cleared;
    std::vector<LogRecord> logs;
    // Relative to the data folder; what must still be there, and what must be gone.
    std::vector<std::string_view> kept;
    std::vector<std::string_view> gone;
};

TEST(ClearCacheFolders, Cases) {
    const std::vector<Case> cases = {
        {"no data folder yet", [](const fs::path&, const fs::path&) {}, false, {}, {}, {}},
        {"no page loaded yet",
         [](const fs::path& data, const fs::path&) { make_neighbours(data); },
         false,
         {},
         {"cache/HSTS/hsts-storage.sqlite", "storage/salt"},
         {}},
        {"only the second folder",
         [](const fs::path& data, const fs::path&) { make_cache_tree(data / "serviceworkers"); },
         true,
         {info("Cleared: serviceworkers")},
         {},
         {"serviceworkers"}},
        {"all three, neighbours untouched",
         [](const fs::path& data, const fs::path&) {
             // The folders are created in a different order from the expected records, so the
             // records follow the function's own folder order, not creation order.
             make_neighbours(data);
             make_cache_tree(data / "cache" / "WebKitCache");
             make_cache_tree(data / "serviceworkers");
             make_cache_tree(data / "cache" / "CacheStorage");
         },
         true,
         {info("Cleared: cache/WebKitCache"), info("Cleared: serviceworkers"),
          info("Cleared: cache/CacheStorage")},
         {"cache/HSTS/hsts-storage.sqlite", "storage/salt"},
         {"cache/WebKitCache", "serviceworkers", "cache/CacheStorage"}},
        {"a file where the first folder should be, the second clearable",
         [](const fs::path& data, const fs::path&) {
             // A regular file at the first path reports "Not a directory" and stays in place. The
             // result is still true because serviceworkers was cleared.
             write_file(data / "cache" / "WebKitCache", "not a folder");
             make_cache_tree(data / "serviceworkers");
         },
         true,
         {error("Failed to clear cache/WebKitCache: Not a directory"),
          info("Cleared: serviceworkers")},
         {"cache/WebKitCache"},
         {"serviceworkers"}},
        {"a file at the only path present",
         [](const fs::path& data, const fs::path&) {
             // A failure alone gives false, so the result means at least one folder was removed,
             // not that no error occurred.
             write_file(data / "serviceworkers", "not a folder");
         },
         false,
         {error("Failed to clear serviceworkers: Not a directory")},
         {"serviceworkers"},
         {}},
        {"links inside lead outside",
         [](const fs::path& data, const fs::path& outside) {
             // The three links point at a folder, a file and nothing. Clearing must remove the
             // links themselves, and the checks after setup confirm that the outside files
             // survive.
             const auto folder = data / "cache" / "CacheStorage";
             make_cache_tree(folder);
             fs::create_directory_symlink(outside, folder / "Version 17" / "Records" / "to-folder");
             fs::create_symlink(outside / "keep.txt", folder / "to-file");
             fs::create_symlink(outside / "nowhere", folder / "dangling");
         },
         true,
         {info("Cleared: cache/CacheStorage")},
         {},
         {"cache/CacheStorage"}},
        {"a link in a folder's place",
         [](const fs::path& data, const fs::path& outside) {
             // The link standing where the folder should be is removed and reported as cleared,
             // while the folder it points to stays.
             fs::create_directories(data);
             fs::create_directory_symlink(outside, data / "serviceworkers");
         },
         true,
         {info("Cleared: serviceworkers")},
         {},
         {"serviceworkers"}},
        {"a link on the way to a folder",
         [](const fs::path& data, const fs::path& outside) {
             // Here cache/ itself is a link to outside. The expected text is the ELOOP message, so
             // both cache folders are refused rather than reached through the link, and the real
             // tree under outside remains.
             make_cache_tree(outside / "WebKitCache");
             fs::create_directories(data);
             fs::create_directory_symlink(outside, data / "cache");
         },
         false,
         {error("Failed to clear cache/WebKitCache: Too many levels of symbolic links"),
          error("Failed to clear cache/CacheStorage: Too many levels of symbolic links")},
         {"cache", "cache/WebKitCache/Version 17/Records/A1/Resource/B2"},
         {}},
    };
    // Each case gets a fresh folder and a fresh capture, so neither files nor records carry over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LogCapture logs;
        const auto data = dir.path() / "webview_data";
        const auto outside = dir.path() / "outside";
        // The outside files exist before setup, so setup can link to them and the end of the loop
        // can check that they survived.
        write_file(outside / "keep.txt", "keep");
        write_file(outside / "sub" / "deep.txt", "deep");
        c.setup(data, outside);

        EXPECT_EQ(clear_cache_folders(data), c.cleared);
        EXPECT_EQ(logs.records(), c.logs);
        for (const auto rel : c.kept) {
            EXPECT_TRUE(exists_here(data / rel)) << rel;
        }
        for (const auto rel : c.gone) {
            EXPECT_FALSE(exists_here(data / rel)) << rel;
        }
        EXPECT_EQ(read(outside / "keep.txt"), "keep");
        EXPECT_EQ(read(outside / "sub" / "deep.txt"), "deep");
    }
}

// Sets the immutable attribute, which keeps even root from deleting the file, and lifts it
// again before the temporary folder goes.
class ImmutableFile {
  public:
    // set_ records whether the flag was really applied. Only then does the destructor lift it,
    // since the temporary folder could not delete an immutable file.
    explicit ImmutableFile(fs::path p) : path_(std::move(p)) { set_ = change(true); }
    ~ImmutableFile() {
        if (set_) {
            change(false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool is_set() const { return set_; }

  private:
    bool change(bool on) const {
        // O_NOFOLLOW makes sure a link is never the thing whose flag gets changed.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        // Read, modify and write keeps the file's other attribute bits as they were. Any failure
        // returns false, and the test then skips.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    fs::path path_;
    bool set_ = false;
};

// Paths relative to the folder, in generic form and in a set, so the comparison ignores iteration
// order. It throws if the folder is missing.
std::set<std::string> tree_below(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(entry.path().lexically_relative(folder).generic_string());
    }
    return names;
}

TEST(ClearCacheFolders, AFileHeldFastFailsOneFolderWhileTheOthersClear) {
    TempDir dir;
    const auto data = dir.path() / "webview_data";
    const auto network = data / "cache" / "WebKitCache";
    make_cache_tree(network);
    // The held file sits deeper than the read-only Blobs folder, so the failure comes only from
    // the immutable flag.
    write_file(network / "Version 17" / "Records" / "held", "in use");
    make_cache_tree(data / "serviceworkers");
    ImmutableFile held(network / "Version 17" / "Records" / "held");
    if (!held.is_set()) {
        GTEST_SKIP() << "this file system or user cannot make a file undeletable";
    }
    LogCapture logs;

    // Still true, because serviceworkers was cleared even though WebKitCache failed.
    EXPECT_TRUE(clear_cache_folders(data));
    EXPECT_THAT(logs.records(),
                ElementsAre(error("Failed to clear cache/WebKitCache: Operation not permitted"),
                            info("Cleared: serviceworkers")));
    // Everything else in the failed folder is gone all the same.
    EXPECT_EQ(tree_below(network), (std::set<std::string>{"Version 17", "Version 17/Records",
                                                          "Version 17/Records/held"}));
    EXPECT_FALSE(exists_here(data / "serviceworkers"));
}

class ClearCacheCommand : public ::testing::Test {
  protected:
    // With roaming set, every data path resolves under dir/zv_browser.
    ClearCacheCommand() {
        os.roaming = dir.path();
        state.chrome = std::make_unique<FakeWebView>("chrome", journal);
    }
    FakeWebView& chrome() { return static_cast<FakeWebView&>(*state.chrome); }
    // The tab webviews' data folder. chrome_data beside it must survive clearing.
    fs::path tabs() const { return dir.path() / "zv_browser" / "webview_data"; }

    TempDir dir;
    FakeOs os;
    HostState state;
    std::shared_ptr<testing::Journal> journal = std::make_shared<testing::Journal>();
};

TEST_F(ClearCacheCommand, TellsTheChromeWhetherAnythingWasDeleted) {
    make_cache_tree(tabs() / "cache" / "WebKitCache");
    write_file(dir.path() / "zv_browser" / "chrome_data" / "cache" / "WebKitCache" / "salt",
               "chrome");

    // The second call finds nothing to delete and reports false. The expectations below check both
    // results, in order.
    clear_cache(state, os);
    clear_cache(state, os);

    EXPECT_THAT(chrome().scripts, ElementsAre(chrome_script::cache_clear_result(true),
                                              chrome_script::cache_clear_result(false)));
    EXPECT_FALSE(exists_here(tabs() / "cache" / "WebKitCache"));
    // The chrome's own cache is outside the cleared folder and must survive.
    EXPECT_TRUE(exists_here(dir.path() / "zv_browser" / "chrome_data" / "cache" / "WebKitCache"));
}

TEST_F(ClearCacheCommand, WithoutAChromeTheFoldersAreClearedSilently) {
    make_cache_tree(tabs() / "serviceworkers");
    // With no chrome, the folders are still cleared and logged, and no result script is sent.
    state.chrome.reset();
    LogCapture logs;

    clear_cache(state, os);

    EXPECT_THAT(logs.records(), ElementsAre(info("Cleared: serviceworkers")));
    EXPECT_FALSE(exists_here(tabs() / "serviceworkers"));
}

TEST_F(ClearCacheCommand, WithoutARoamingFolderTheWorkingDirectoryIsUsed) {
    os.roaming.reset();
    const auto previous = fs::current_path();
    // Changes the process working directory, so the relative paths below resolve inside the
    // temporary folder.
    fs::current_path(dir.path());
    make_cache_tree(fs::path("zv_browser") / "webview_data" / "cache" / "CacheStorage");
    LogCapture logs;

    clear_cache(state, os);

    // Taken before the working directory is restored, because the relative path only resolves from
    // the temporary folder.
    const bool gone =
        !exists_here(fs::path("zv_browser") / "webview_data" / "cache" / "CacheStorage");
    fs::current_path(previous);
    EXPECT_TRUE(gone);
    EXPECT_THAT(logs.records(), ElementsAre(info("Cleared: cache/CacheStorage")));
    EXPECT_THAT(chrome().scripts, ElementsAre(chrome_script::cache_clear_result(true)));
}

}  // namespace
}  // namespace zarvon::app
