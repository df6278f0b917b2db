/*
 * Tests the pending-update store in the updates folder and the start-up step that applies it. The
 * store is an installer file and a metadata JSON file, plus a partial download file and a lock
 * file. read_pending_update needs both main files and valid metadata; clear_pending_update removes
 * installer, metadata and partial download; download_update clears an earlier update before its
 * request. apply_pending_update starts the installer with five switches when the stored version is
 * newer than the running one, clears the store when it is not or when the start fails, and gives
 * up while another holder has the lock. Fake-OS tests record spawns; real-process tests use
 * PosixOs with a shell script as installer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "platform/posix_os.h"
#include "updater/apply.h"
#include "updater/pending.h"
#include "updater/updates_lock.h"
#include "updater/version.h"
#include "zarvon/build_config.h"

namespace zarvon::testing {
// Prints a LogRecord as {level, target, "text"} so gmock failure messages show records readably;
// it sits in the record's namespace so argument-dependent lookup finds it.
void PrintTo(const LogRecord& r, std::ostream* os) {
    *os << "{" << r.level << ", " << r.target << ", \"" << r.text << "\"}";
}
}  // namespace zarvon::testing

namespace zarvon::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogRecord;

using testing::read_file;
using testing::write_file;

// Lists file names in the folder, sorted and without the lock file, so tests can compare exact
// contents.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != kLockFile) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PendingStoreTest : public ::testing::Test {
  protected:
    // updates_folder derives the folder from the OS's local data path; SetUp creates it so tests
    // can write files straight into it.
    void SetUp() override {
        os.local = temp.path() / "local";
        folder = updates_folder(os);
        ASSERT_TRUE(folder);
        fs::create_directories(*folder);
    }

    // Writes both store files; the installer defaults to a tiny shell script text.
    void store(std::string_view meta_json, std::string_view installer = "#!/bin/sh\n") {
        write_file(*folder / kInstallerFile, installer);
        write_file(*folder / kMetaFile, meta_json);
    }

    zarvon::testing::TempDir temp;
    zarvon::testing::FakeOs os;
    // Empty when no local data path exists.
    UpdatesFolder folder;
};

TEST_F(PendingStoreTest, FolderFollowsTheLocalDataFolder) {
    EXPECT_EQ(*folder, temp.path() / "local" / "zv_browser" / "updates");
    // Without a local data path no folder is derived.
    os.local.reset();
    EXPECT_FALSE(updates_folder(os));
    EXPECT_FALSE(read_pending_update(std::nullopt));
    clear_pending_update(std::nullopt);  // no folder: nothing to do, nothing to fail
}

// Members are written in the fixed order version, release_notes, mandatory, with no spaces;
// quotes, newline, tab and backslash are escaped while non-ASCII text is kept, and parsing the
// result gives back the same meta.
TEST_F(PendingStoreTest, MetadataIsCompactOrderedAndRoundTrips) {
    const PendingMeta meta{"26.06.01.001", "Yangi \"tab\" qo'shildi\nИсправлено\t\\ ✓", true};
    auto json = serialize_pending_meta(meta);
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(
        *json,
        R"({"version":"26.06.01.001","release_notes":"Yangi \"tab\" qo'shildi\nИсправлено\t\\ ✓","mandatory":true})");
    EXPECT_EQ(parse_pending_meta(*json), meta);

    // Empty notes and a false mandatory are still written out.
    EXPECT_EQ(*serialize_pending_meta({"1", "", false}),
              R"({"version":"1","release_notes":"","mandatory":false})");
    // Text that is not UTF-8 cannot be written.
    EXPECT_FALSE(serialize_pending_meta({"1", "\xFF", false}));
}

// Only version is needed in stored metadata; notes default to empty and mandatory to false, and
// member order and unknown members do not matter.
TEST_F(PendingStoreTest, ReadsWhenBothFilesExistAndMetadataIsValid) {
    store(R"({"version":"26.06.01.001"})");
    auto pending = read_pending_update(folder);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->installer, *folder / kInstallerFile);
    EXPECT_EQ(pending->meta, (PendingMeta{"26.06.01.001", "", false}));

    store(R"({"mandatory":true,"other":[1],"release_notes":"n","version":"2"})");
    EXPECT_EQ(read_pending_update(folder)->meta, (PendingMeta{"2", "n", true}));
}

// Missing version, a duplicate, trailing text, null, a non-boolean mandatory, non-UTF-8 bytes, an
// overlong form and empty text all read as no update, and reading deletes nothing.
TEST_F(PendingStoreTest, BrokenStoresReadAsNothingAndStayUntouched) {
    const char* invalid[] = {
        R"({"release_notes":"x"})",         R"({"version":"1","version":"2"})",
        R"({"version":"1"} trailing)",      R"({"version":null})",
        R"({"version":"1","mandatory":1})", "\xFF",
        "{\"version\":\"\xC0\xAF\"}",       "",
    };
    for (const char* meta : invalid) {
        store(meta);
        EXPECT_FALSE(read_pending_update(folder)) << meta;
        EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
    }
    // A missing file on either side also reads as nothing, and the remaining file is kept.
    fs::remove(*folder / kMetaFile);
    EXPECT_FALSE(read_pending_update(folder));
    store(R"({"version":"1"})");
    fs::remove(*folder / kInstallerFile);
    EXPECT_FALSE(read_pending_update(folder));
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.json"));
}

TEST_F(PendingStoreTest, ClearRemovesTheThreeFilesAndNothingElse) {
    store(R"({"version":"1"})");
    write_file(*folder / kDownloadFile, "partial");
    // Unrelated files such as keep.txt must survive a clear.
    write_file(*folder / "keep.txt", "x");
    clear_pending_update(folder);
    EXPECT_THAT(files_in(*folder), ElementsAre("keep.txt"));
    clear_pending_update(folder);  // already empty: no failure
}

TEST_F(PendingStoreTest, DownloadWithoutLocalDataFolderFails) {
    auto r = download_update(std::nullopt, {"2", "https://127.0.0.1:9/x", "ab", "", false}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "LocalAppData papkasi topilmadi");
}

// A regular file in the path makes folder creation fail, and the system error text is appended to
// the message.
TEST_F(PendingStoreTest, DownloadFailsWhenTheFolderCannotBeCreated) {
    write_file(temp.path() / "file", "not a folder");
    auto r = download_update(temp.path() / "file" / "updates",
                             {"2", "https://127.0.0.1:9/x", "ab", "", false}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Updates papkasi yaratilmadi: Not a directory");
}

// Both the stored update and the old partial download are gone even though the request failed, so
// clearing comes first.
TEST_F(PendingStoreTest, DownloadRemovesTheEarlierUpdateBeforeTheRequest) {
    store(R"({"version":"26.06.01"})");
    write_file(*folder / kDownloadFile, "old partial");
    // Nothing listens on the discard port, so the request fails at once.
    auto r = download_update(folder, {"27", "https://127.0.0.1:9/i.exe", "ab", "", false}, {});
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), ::testing::StartsWith("Installer yuklab olishda xato: "));
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

// Non-https schemes are refused with the same error prefix, even a file address that points at an
// existing local file, and the folder stays empty.
TEST_F(PendingStoreTest, DownloadRefusesAddressesThatAreNotHttps) {
    write_file(temp.path() / "secret", "data");
    for (const std::string& url :
         {"file://" + (temp.path() / "secret").string(), std::string("http://127.0.0.1:9/x"),
          std::string("ftp://127.0.0.1/x"), std::string("not a url")}) {
        auto r = download_update(folder, {"27", url, "ab", "", false}, {});
        ASSERT_FALSE(r) << url;
        EXPECT_THAT(r.error(), ::testing::StartsWith("Installer yuklab olishda xato: ")) << url;
        EXPECT_THAT(files_in(*folder), IsEmpty()) << url;
    }
}

// Start-up: the store as the start-up step finds it.
class ApplyPendingTest : public PendingStoreTest {
  protected:
    zarvon::testing::LogCapture logs;
    // The running updater version the stored one is compared with; it also appears in the log
    // texts.
    const std::string current{config::kUpdaterVersion};
};

TEST_F(ApplyPendingTest, NewerVersionStartsTheInstallerWithTheFiveSwitches) {
    // Asserted first so the store really holds a version newer than config::kUpdaterVersion.
    ASSERT_TRUE(is_newer_version("26.06.01.001"));
    store(R"({"version":"26.06.01.001","release_notes":"r","mandatory":false})");
    EXPECT_TRUE(apply_pending_update(os));
    // One spawn: the installer path followed by the five switches in this order.
    EXPECT_THAT(os.spawned,
                ElementsAre(ElementsAre((*folder / kInstallerFile).string(), "/VERYSILENT",
                                        "/NORESTART", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS",
                                        "/RESTARTAPPLICATIONS")));
    EXPECT_THAT(logs.records(), ElementsAre(LogRecord{spdlog::level::info, "zarvon::updater",
                                                      "Yangilanish o'rnatkichi ishga tushirildi: " +
                                                          current + " -> 26.06.01.001"}));
    // Left for the new version to find and clear.
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
}

TEST_F(ApplyPendingTest, EqualAndOlderVersionsAreCleared) {
    // Both the equal and the older version clear all three files, partial download included,
    // without starting anything; logs are reset each round so each check sees one record.
    for (const std::string& version : {current, std::string("26.05.13")}) {
        ASSERT_FALSE(is_newer_version(version));
        logs.clear();
        store(R"({"version":")" + version + "\"}");
        write_file(*folder / kDownloadFile, "x");
        EXPECT_FALSE(apply_pending_update(os));
        EXPECT_THAT(os.spawned, IsEmpty());
        EXPECT_THAT(logs.records(),
                    ElementsAre(LogRecord{spdlog::level::info, "zarvon::updater",
                                          "Pending update " + version +
                                              " eskirgan (joriy: " + current + "), tozalanmoqda"}));
        EXPECT_THAT(files_in(*folder), IsEmpty());
    }
}

// Missing installer, unreadable metadata and no local data path all return false quietly: no
// spawn, no log, no file removed.
TEST_F(ApplyPendingTest, IncompleteStoreIsLeftAloneSilently) {
    write_file(*folder / kMetaFile, R"({"version":"26.06.01.001"})");
    EXPECT_FALSE(apply_pending_update(os));
    write_file(*folder / kInstallerFile, "x");
    write_file(*folder / kMetaFile, "{");
    EXPECT_FALSE(apply_pending_update(os));
    os.local.reset();
    EXPECT_FALSE(apply_pending_update(os));
    EXPECT_THAT(os.spawned, IsEmpty());
    EXPECT_THAT(logs.records(), IsEmpty());
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
}

// A failed start logs the OS error text at error level and clears the store, so the next start
// does not try it again.
TEST_F(ApplyPendingTest, InstallerThatFailsToStartIsLoggedAndCleared) {
    store(R"({"version":"26.06.01.001"})");
    os.spawn_error = "Exec format error";
    EXPECT_FALSE(apply_pending_update(os));
    EXPECT_THAT(logs.records(),
                ElementsAre(LogRecord{spdlog::level::err, "zarvon::updater",
                                      "Installer ishga tushmadi: Exec format error"}));
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

// With the lock held in this same thread, apply returns false instead of blocking, and leaves the
// store as it is.
TEST_F(ApplyPendingTest, WaitsForNoCheckAndTouchesNothingWhileAnotherHoldsTheFolder) {
    store(R"({"version":"26.06.01.001"})");
    auto held = UpdatesLock::acquire(*folder);
    ASSERT_TRUE(held) << held.error();
    EXPECT_FALSE(apply_pending_update(os));
    EXPECT_THAT(os.spawned, IsEmpty());
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
}

// The real process start: a script stands in for the installer.
class ApplyWithRealProcessTest : public ::testing::Test {
  protected:
    // XDG_DATA_HOME is pointed at temp/data so PosixOs finds its local data path there, matching
    // folder.
    void SetUp() override {
        folder = temp.path() / "data" / "zv_browser" / "updates";
        fs::create_directories(folder);
        ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    }
    // Unset after each test so the variable does not carry into other tests.
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    zarvon::testing::TempDir temp;
    fs::path folder;
    platform::PosixOs os;
    zarvon::testing::LogCapture logs;
};

TEST_F(ApplyWithRealProcessTest, ScriptInstallerRecordsItsArguments) {
    const auto record = temp.path() / "args.txt";
    // The script writes each argument on its own line to a .part file and then renames it, so the
    // polling below never reads a half-written record.
    write_file(folder / kInstallerFile,
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                   (record.string() + ".part") + "\"\nmv \"" + record.string() + ".part\" \"" +
                   record.string() + "\"\n");
    ::chmod((folder / kInstallerFile).c_str(), 0700);
    write_file(folder / kMetaFile, R"({"version":"26.06.01.001"})");

    // The installer runs on its own, so the record is polled for afterwards.
    ASSERT_TRUE(apply_pending_update(os));
    // Up to 500 polls at 10 ms, about five seconds, before reading.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(record),
              "/VERYSILENT\n/NORESTART\n/SUPPRESSMSGBOXES\n/CLOSEAPPLICATIONS\n"
              "/RESTARTAPPLICATIONS\n");
}

// Mode 0600 has no execute bit, so the start fails with the permission error and the store is
// cleared.
TEST_F(ApplyWithRealProcessTest, NonExecutableInstallerIsAnErrorAndClearsTheStore) {
    write_file(folder / kInstallerFile, "#!/bin/sh\nexit 0\n");
    ::chmod((folder / kInstallerFile).c_str(), 0600);
    write_file(folder / kMetaFile, R"({"version":"26.06.01.001"})");

    EXPECT_FALSE(apply_pending_update(os));
    EXPECT_THAT(logs.records(),
                ElementsAre(LogRecord{spdlog::level::err, "zarvon::updater",
                                      "Installer ishga tushmadi: Permission denied"}));
    EXPECT_THAT(files_in(folder), IsEmpty());
}

// The file is executable but not a runnable program, so the start fails with the exec format error
// and the store is cleared.
TEST_F(ApplyWithRealProcessTest, InstallerThatIsNotAProgramIsAnError) {
    write_file(folder / kInstallerFile,
               "\x7f"
               "ELF but not really");
    ::chmod((folder / kInstallerFile).c_str(), 0700);
    write_file(folder / kMetaFile, R"({"version":"26.06.01.001"})");

    EXPECT_FALSE(apply_pending_update(os));
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].text, "Installer ishga tushmadi: Exec format error");
    EXPECT_THAT(files_in(folder), IsEmpty());
}

TEST(UpdatesLock, ExcludesASecondHolderInTheSameProcessUntilReleased) {
    zarvon::testing::TempDir temp;
    const auto folder = temp.path() / "new" / "updates";
    auto first = UpdatesLock::acquire(folder);  // creates the folder
    ASSERT_TRUE(first) << first.error();
    // try_acquire gives an expected of bool: the outer value reports an error, the inner one
    // whether the lock was taken.
    auto busy = UpdatesLock::try_acquire(folder);
    ASSERT_TRUE(busy) << busy.error();
    EXPECT_FALSE(*busy);

    // The second thread's acquire blocks while first holds the lock, so after 200 ms it still has
    // not returned.
    std::atomic<bool> second_holds{false};
    std::thread waiter([&] {
        auto second = UpdatesLock::acquire(folder);
        second_holds = second.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_holds);
    { auto release = std::move(*first); }
    waiter.join();
    EXPECT_TRUE(second_holds);
    // The waiter's lock was destroyed at the end of its lambda, before join returned, so the
    // folder is free again.
    auto free_again = UpdatesLock::try_acquire(folder);
    ASSERT_TRUE(free_again);
    EXPECT_TRUE(*free_again);
}

TEST(UpdatesLock, IsNotInheritedByStartedPrograms) {
    zarvon::testing::TempDir temp;
    auto held = UpdatesLock::acquire(temp.path());
    ASSERT_TRUE(held);
    // A child that outlives the holder must not keep the folder locked.
    platform::PosixOs os;
    // The child sleeps two seconds, longer than the lock is held here, so try_acquire would fail
    // if the child had kept the lock.
    ASSERT_TRUE(os.spawn_detached("/bin/sleep", {"2"}));
    { auto release = std::move(*held); }
    auto again = UpdatesLock::try_acquire(temp.path());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
}

}  // namespace
}  // namespace zarvon::updater
