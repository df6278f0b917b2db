// The updater against a local HTTPS server (https_server.py) that plays both a sound and a
// hostile update server. The client is pointed at it only through UpdaterOptions: the
// server's address and a throwaway CA.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "updater/check.h"
#include "updater/manifest.h"
#include "updater/pending.h"
#include "updater/version.h"
#include "zarvon/build_config.h"

// Passed to posix_spawn so the server process inherits this program's environment.
extern char** environ;

namespace zarvon::testing {
// gtest finds this PrintTo through LogRecord's namespace and uses it to show records in failed
// ElementsAre and EXPECT_EQ messages.
void PrintTo(const LogRecord& r, std::ostream* os) {
    *os << "{" << r.level << ", " << r.target << ", \"" << r.text << "\"}";
}
}  // namespace zarvon::testing

namespace zarvon::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogRecord;
using ::testing::StartsWith;

// The empty-installer test expects the digest computed for an empty download to equal this value.
constexpr std::string_view kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// SHA-256 of "installer bytes\n".
constexpr std::string_view kInstallerBody = "installer bytes\n";
constexpr std::string_view kInstallerDigest =
    "8ebefffc1c2d7bc25ac5b5031fb4b7058ad7bbbbdeadd4dafb1e01491683713a";

using testing::read_file;
using testing::write_file;

// Returns the file names sorted, so ElementsAre checks do not depend on directory order. The lock
// file is left out, so IsEmpty means nothing else remains. A missing folder gives an empty list,
// because the error_code overload yields an end iterator instead of throwing.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename() != "update.lock") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One server per test program run; each test gets its own file names where it matters.
class TestServer {
  public:
    // Spawns the HTTPS server script with a pipe on its standard output and waits up to 30 s for
    // its first line, which must read "PORT <n>"; base_ is built from that port.
    void start() {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action makes a copy on
        // standard output that does survive exec, so the child holds only that one.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string dir_arg = dir_.path().string();
        std::vector<std::string> args{ZARVON_PYTHON, ZARVON_HTTPS_SERVER, "--dir",
                                      dir_arg,       "--openssl",         ZARVON_OPENSSL};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(rc, 0) << std::strerror(rc);

        // The parent's write end is already closed, so read returns 0 once the child closes its
        // output or exits, ending the wait before the deadline.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            // Polling in 200 ms steps lets the deadline be checked even while the server prints
            // nothing.
            if (::poll(&p, 1, 200) > 0) {
                char buf[64];
                const ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                line.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(out[0]);
        ASSERT_THAT(line, StartsWith("PORT ")) << "the test server did not start";
        base_ = "https://127.0.0.1:" + line.substr(5, line.find('\n') - 5);
    }

    // Terminates the server and reaps it with waitpid; resetting pid_ makes a second call do
    // nothing.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string url(std::string_view path) const { return base_ + std::string(path); }
    fs::path ca_file() const { return dir_.path() / "ca.pem"; }
    // The tests fetch a file stored here under name at the path /files/name.
    void put(std::string_view name, std::string_view content) const {
        write_file(dir_.path() / "www" / name, content);
    }
    // Paths requested so far, with the user agent each request carried.
    std::vector<std::pair<std::string, std::optional<std::string>>> requests() const {
        // Rereads the server's requests.log from the start on every call. Each line is a JSON
        // object with path and user_agent, and a null user agent becomes nullopt.
        std::vector<std::pair<std::string, std::optional<std::string>>> out;
        std::ifstream in(dir_.path() / "requests.log");
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line);
            std::optional<std::string> ua;
            if (!j["user_agent"].is_null()) {
                ua = j["user_agent"].get<std::string>();
            }
            out.emplace_back(j["path"].get<std::string>(), ua);
        }
        return out;
    }
    // Counts requests whose path equals the argument exactly.
    std::size_t count_requests(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : requests()) {
            n += r.first == path ? 1 : 0;
        }
        return n;
    }

  private:
    // The server's working folder, holding ca.pem, the www files and requests.log.
    zarvon::testing::TempDir dir_;
    pid_t pid_ = -1;
    std::string base_;
};

// Each test suite built on UpdaterHttpsTest starts a server in SetUpTestSuite and stops it in
// TearDownTestSuite. The tests of one suite share that server and its requests.log.
TestServer* server = nullptr;

class UpdaterHttpsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new TestServer;
        server->start();
    }
    static void TearDownTestSuite() {
        server->stop();
        delete server;
        server = nullptr;
    }

    // Points each test's options at the server's manifest and its CA. The updates folder lies
    // inside the test's own temporary folder, so pending updates never carry over between tests.
    void SetUp() override {
        ASSERT_NE(server, nullptr);
        options.manifest_url = server->url("/files/version.json");
        options.ca_file = server->ca_file().string();
        // Short enough for a stalled server to fail the test quickly.
        options.manifest_limits = {2s, 1s};
        // The second limit is the idle-read time that the failure messages report as "no data
        // received for 1 s".
        options.installer_limits = {2s, 1s};
        folder = temp.path() / "zv_browser" / "updates";
    }

    // Builds the manifest JSON and splices in extra members by dropping the closing brace.
    // nlohmann::json sorts keys, so manifest("1", "u", "s", R"("mandatory":true)") gives
    // {"sha256":"s","url":"u","version":"1","mandatory":true}. extra must be valid member text
    // without braces.
    static std::string manifest(std::string_view version, std::string_view url,
                                std::string_view digest, std::string_view extra = "") {
        nlohmann::json j{{"version", version}, {"url", url}, {"sha256", digest}};
        std::string text = j.dump();
        if (!extra.empty()) {
            text.pop_back();
            text += ",";
            text += extra;
            text += "}";
        }
        return text;
    }

    void offer(std::string_view version, std::string_view installer_path,
               std::string_view digest = kInstallerDigest, std::string_view extra = "") {
        // The installer address is absolute and points at the same test server.
        server->put("version.json", manifest(version, server->url(installer_path), digest, extra));
    }

    // Simulates an earlier finished download: an installer whose content is "earlier installer",
    // next to the given metadata.
    void store_pending(std::string_view meta_json) {
        fs::create_directories(*folder);
        write_file(*folder / kInstallerFile, "earlier installer");
        write_file(*folder / kMetaFile, meta_json);
    }

    // A manifest for 26.06.01 with no notes and not mandatory, pointing at a path on the test
    // server.
    VersionManifest to(std::string_view installer_path, std::string_view digest) const {
        return {"26.06.01", server->url(installer_path), std::string(digest), "", false};
    }

    zarvon::testing::TempDir temp;
    UpdatesFolder folder;
    UpdaterOptions options;
};

// ---- The manifest request ----

TEST_F(UpdaterHttpsTest, ManifestIsFetchedWithoutAnyUserAgentOfOurs) {
    server->put("version.json", manifest("26.06.01", "https://x/i.exe", kInstallerDigest,
                                         R"("release_notes":"n","mandatory":true)"));
    auto m = fetch_manifest(options);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, (VersionManifest{"26.06.01", "https://x/i.exe", std::string(kInstallerDigest),
                                   "n", true}));
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().first, "/files/version.json");
    // nullopt means the server logged the request with no user agent at all.
    EXPECT_EQ(requests.back().second, std::nullopt);
}

struct FetchCase {
    const char* name;
    std::string path;
    std::string expected_start;
};

class ManifestFailure : public UpdaterHttpsTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(ManifestFailure, GivesTheMessageOfItsStage) {
    options.manifest_url = server->url(GetParam().path);
    auto m = fetch_manifest(options);
    ASSERT_FALSE(m);
    EXPECT_THAT(m.error(), StartsWith(GetParam().expected_start));
}

// One byte above the limit; the expected messages show the limit itself, 10485760.
const std::string kTooLarge = std::to_string(kMaxManifestBytes + 1);

// The message prefix names the stage. Failures before a response arrives, including refused
// redirects, use one prefix; failures while reading the body use a second; content that is not a
// manifest object uses a third.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestFailure,
    ::testing::Values(
        FetchCase{"NotFound", "/status/404",
                  "Manifest yuklab olishda xato: The requested URL returned error: 404"},
        FetchCase{"ServerError", "/status/503",
                  "Manifest yuklab olishda xato: The requested URL returned error: 503"},
        FetchCase{"ClosedBeforeAnswering", "/close-now",
                  "Manifest yuklab olishda xato: Recv failure: Connection reset by peer"},
        FetchCase{"SilentBeforeAnswering", "/stall-headers/5",
                  "Manifest yuklab olishda xato: no data received for 1 s"},
        FetchCase{"DroppedHalfWay", "/drop/200000/100000",
                  "Manifest o'qilmadi: Recv failure: Connection reset by peer"},
        FetchCase{"StallsInTheBody", "/stall-body/1000/10/5",
                  "Manifest o'qilmadi: no data received for 1 s"},
        FetchCase{"LargerThanTheLimit", "/sized/" + kTooLarge,
                  "Manifest o'qilmadi: body is larger than 10485760 bytes"},
        FetchCase{"UnboundedStream", "/stream/" + std::to_string(64 * 1024 * 1024),
                  "Manifest o'qilmadi: body is larger than 10485760 bytes"},
        FetchCase{"SixRedirects", "/redirect/6/files/version.json",
                  "Manifest yuklab olishda xato: Maximum (5) redirects followed"},
        FetchCase{"RedirectToFile", "/redirect-to?file:///etc/passwd",
                  "Manifest yuklab olishda xato: Protocol \"file\" not supported"},
        FetchCase{"RedirectToPlainHttp", "/redirect-to?http://127.0.0.1:9/version.json",
                  "Manifest yuklab olishda xato: Protocol \"http\" not supported"},
        FetchCase{"NotAnObject", "/sized/10", "Manifest formati noto'g'ri: "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Together with SixRedirects, this pins the redirect limit at exactly five.
TEST_F(UpdaterHttpsTest, FiveRedirectsAreFollowed) {
    server->put("version.json", manifest("26.06.01", "https://x/", "ab"));
    options.manifest_url = server->url("/redirect/5/files/version.json");
    auto m = fetch_manifest(options);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, "26.06.01");
}

TEST_F(UpdaterHttpsTest, ManifestOfExactlyTheLimitIsRead) {
    std::string text = manifest("26.06.01", "https://x/", "ab");
    // Trailing spaces are valid JSON whitespace, so the padded text still parses and is exactly
    // kMaxManifestBytes long.
    text.resize(kMaxManifestBytes, ' ');
    server->put("version.json", text);
    auto m = fetch_manifest(options);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->url, "https://x/");
}

TEST_F(UpdaterHttpsTest, ManifestFromAServerWeDoNotTrustIsRefused) {
    options.ca_file.clear();  // the system's store does not know the test CA
    auto m = fetch_manifest(options);
    ASSERT_FALSE(m);
    EXPECT_THAT(m.error(), StartsWith("Manifest yuklab olishda xato: SSL certificate problem"));
}

TEST_F(UpdaterHttpsTest, MalformedManifestsAreRefused) {
    // Wrong member types, text after the object, and non-JSON content are each refused with the
    // format prefix and a reason.
    const std::pair<std::string, std::string> cases[] = {
        {manifest("1", "u", "s", R"("mandatory":"true")"),
         R"(invalid type: string, expected a boolean for member "mandatory")"},
        {manifest("1", "u", "s", R"("release_notes":null)"),
         R"(invalid type: null, expected a string for member "release_notes")"},
        {manifest("1", "u", "s") + "\n x", "parse error"},
        {"<html>not json</html>", "parse error"},
    };
    for (const auto& [body, reason] : cases) {
        server->put("version.json", body);
        auto m = fetch_manifest(options);
        ASSERT_FALSE(m) << body;
        EXPECT_THAT(m.error(), StartsWith("Manifest formati noto'g'ri: ")) << body;
        EXPECT_THAT(m.error(), HasSubstr(reason)) << body;
    }
}

TEST_F(UpdaterHttpsTest, InvalidUtf8IsReplacedNotRefused) {
    // Only the ill-formed sequence is replaced; the rest of the notes and the manifest are kept.
    server->put("version.json", R"({"version":"26.06.01","url":"u","sha256":"s","release_notes":"a)"
                                "\xC3\x28"
                                R"(b"})");
    auto m = fetch_manifest(options);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->release_notes, "a\xEF\xBF\xBD(b");
}

// ---- The installer download ----

TEST_F(UpdaterHttpsTest, VerifiedInstallerBecomesThePendingUpdate) {
    server->put("ok.exe", kInstallerBody);
    VersionManifest m = to("/files/ok.exe", kInstallerDigest);
    m.release_notes = "Yangi \"tab\"\nИсправлено";
    m.mandatory = true;
    auto r = download_update(folder, m, options);
    ASSERT_TRUE(r) << r.error();
    // A successful download leaves exactly the installer and its metadata, with no download file
    // left beside them.
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
    EXPECT_EQ(read_file(*folder / kInstallerFile), kInstallerBody);
    // The metadata keeps version, notes and mandatory in that order. Quotes and line breaks are
    // escaped and Cyrillic is written as is; url and sha256 are not stored.
    EXPECT_EQ(
        read_file(*folder / kMetaFile),
        R"({"version":"26.06.01","release_notes":"Yangi \"tab\"\nИсправлено","mandatory":true})");
    // The start-up step runs it directly; nobody else may read or change it.
    EXPECT_EQ(fs::status(*folder / kInstallerFile).permissions(), fs::perms::owner_all);
    auto pending = read_pending_update(folder);
    ASSERT_TRUE(pending);
    // read_pending_update reads back the same metadata the download wrote.
    EXPECT_EQ(pending->meta, (PendingMeta{"26.06.01", m.release_notes, true}));
}

TEST_F(UpdaterHttpsTest, EmptyInstallerIsStoredWhenItsDigestIsTheEmptyDigest) {
    server->put("empty.exe", "");
    auto r = download_update(folder, to("/files/empty.exe", kEmptyDigest), options);
    ASSERT_TRUE(r) << r.error();
    // An empty body is accepted as an installer when the expected digest matches it.
    EXPECT_EQ(fs::file_size(*folder / kInstallerFile), 0u);

    // The second call fails on the digest and also removes the installer the first call stored.
    r = download_update(folder, to("/files/empty.exe", kInstallerDigest), options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "SHA256 mos kelmadi: kutilgan " + std::string(kInstallerDigest) +
                             ", hisoblangan " + std::string(kEmptyDigest));
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

TEST_F(UpdaterHttpsTest, UpperCaseDigestDoesNotMatch) {
    server->put("ok.exe", kInstallerBody);
    std::string upper(kInstallerDigest);
    // Digests are compared as exact text, so an upper-case hex form of the right digest fails; the
    // computed digest is reported in lower case.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    auto r = download_update(folder, to("/files/ok.exe", upper), options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "SHA256 mos kelmadi: kutilgan " + upper + ", hisoblangan " +
                             std::string(kInstallerDigest));
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

struct DownloadCase {
    const char* name;
    std::string path;
    std::string expected_start;
};

class DownloadFailure : public UpdaterHttpsTest,
                        public ::testing::WithParamInterface<DownloadCase> {};

// Every failure leaves no installer behind, and the earlier pending update is gone as well.
TEST_P(DownloadFailure, LeavesNothingThatStartUpWouldRun) {
    // A pending update and a leftover download file are planted first, so each case also checks
    // that they are removed.
    store_pending(R"({"version":"26.05.20"})");
    write_file(*folder / kDownloadFile, "stale");
    auto r = download_update(folder, to(GetParam().path, kInstallerDigest), options);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith(GetParam().expected_start));
    // With the folder empty and no pending update readable, the start-up step has nothing to run.
    EXPECT_THAT(files_in(*folder), IsEmpty());
    EXPECT_FALSE(read_pending_update(folder));
}

// Failures before the response and refused redirects use the installer-download prefix. Failures
// mid-body use a separate prefix, and wrong content gets as far as the digest check.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailure,
    ::testing::Values(
        DownloadCase{"NotFound", "/status/404",
                     "Installer yuklab olishda xato: The requested URL returned error: 404"},
        DownloadCase{"ClosedBeforeAnswering", "/close-now", "Installer yuklab olishda xato: "},
        DownloadCase{"SilentBeforeAnswering", "/stall-headers/5",
                     "Installer yuklab olishda xato: no data received for 1 s"},
        DownloadCase{"DroppedHalfWay", "/drop/2000000/1000000",
                     "Yuklab olish uzildi: Recv failure: Connection reset by peer"},
        DownloadCase{"StallsInTheBody", "/stall-body/100000/1000/5",
                     "Yuklab olish uzildi: no data received for 1 s"},
        DownloadCase{"WrongContent", "/sized/100", "SHA256 mos kelmadi: kutilgan "},
        DownloadCase{"RedirectToFile", "/redirect-to?file:///etc/passwd",
                     "Installer yuklab olishda xato: Protocol \"file\" not supported"},
        DownloadCase{"SixRedirects", "/redirect/6/files/ok.exe",
                     "Installer yuklab olishda xato: Maximum (5) redirects followed"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The target file sits in the test's own folder; it must neither be read into the download nor
// overwritten.
TEST_F(UpdaterHttpsTest, RedirectToAFileAddressNeitherReadsNorWritesIt) {
    const auto target = temp.path() / "target";
    write_file(target, "untouched");
    auto r = download_update(folder, to("/redirect-to?file://" + target.string(), "ab"), options);
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(target), "untouched");
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

TEST_F(UpdaterHttpsTest, SlowButLiveDownloadIsNotCutOff) {
    // Six pieces 300 ms apart: each within the 1 s read limit, the whole well beyond it.
    server->put("slow.exe", std::string(6 * 65536, 'z'));
    auto r = download_update(folder,
                             to("/slow/300/slow.exe",
                                "65812c8ffe30292d0da4573d110c529638f2ede37c0051ecd224a257c7331efc"),
                             options);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::file_size(*folder / kInstallerFile), 6u * 65536u);
}

// ---- The whole check ----

class UpdateCheckTest : public UpdaterHttpsTest {
  protected:
    // These assertions stop every check test early if the shipped version no longer fits the
    // cases.
    void SetUp() override {
        UpdaterHttpsTest::SetUp();
        // The cases below are written for the shipped version 26.05.14.001.
        ASSERT_TRUE(is_newer_version("26.06.01"));
        ASSERT_FALSE(is_newer_version("26.05.14"));
        server->put("ok.exe", kInstallerBody);
    }

    // Keeps only records from the updater's logger, so output from other targets cannot break the
    // exact ElementsAre checks.
    std::vector<LogRecord> updater_logs() const {
        std::vector<LogRecord> out;
        for (auto& r : logs.records()) {
            if (r.target == "zarvon::updater") {
                out.push_back(r);
            }
        }
        return out;
    }

    zarvon::testing::LogCapture logs;
    // The shipped version text, used to build the expected log messages.
    const std::string current{config::kUpdaterVersion};
};

TEST_F(UpdateCheckTest, NewerVersionIsDownloadedAndReported) {
    offer("26.06.01", "/files/ok.exe", kInstallerDigest,
          R"("release_notes":"Tuzatishlar","mandatory":true)");
    // Exactly two info records are expected: the found message before the downloaded one.
    EXPECT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", "Tuzatishlar", true}));
    EXPECT_THAT(
        updater_logs(),
        ElementsAre(
            LogRecord{spdlog::level::info, "zarvon::updater",
                      "Yangi versiya topildi: " + current + " -> 26.06.01, yuklab olinmoqda"},
            LogRecord{spdlog::level::info, "zarvon::updater", "Update yuklab olindi: 26.06.01"}));
    EXPECT_TRUE(read_pending_update(folder));
}

TEST_F(UpdateCheckTest, ManifestWithoutOptionalMembersGivesPlainUpdate) {
    // Without release_notes and mandatory, the status carries an empty note and false.
    offer("26.06.01", "/files/ok.exe");
    EXPECT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", "", false}));
}

// A manifest offering only the current version leaves a pending update that is newer than it
// untouched.
TEST_F(UpdateCheckTest, CurrentVersionKeepsANewerPendingUpdate) {
    store_pending(R"({"version":"26.06.01","release_notes":"n"})");
    offer(current, "/files/ok.exe");
    EXPECT_EQ(check_for_updates(folder, options), app::UpdateStatus(app::UpToDate{}));
    EXPECT_THAT(updater_logs(), ElementsAre(LogRecord{spdlog::level::info, "zarvon::updater",
                                                      "Joriy versiya eng yangisi: " + current}));
    EXPECT_THAT(files_in(*folder), ElementsAre("pending_update.exe", "pending_update.json"));
}

TEST_F(UpdateCheckTest, CurrentVersionClearsAnOldOrEqualPendingUpdate) {
    // A pending update equal to the current version and an older one are both removed when the
    // manifest offers nothing newer; store_pending recreates the folder on each pass.
    for (const std::string& stale : {current, std::string("26.05.13")}) {
        store_pending(R"({"version":")" + stale + "\"}");
        offer("26.05.14", "/files/ok.exe");
        EXPECT_EQ(check_for_updates(folder, options), app::UpdateStatus(app::UpToDate{}));
        EXPECT_THAT(files_in(*folder), IsEmpty()) << stale;
    }
}

TEST_F(UpdateCheckTest, IdenticalPendingVersionIsReportedWithoutDownload) {
    store_pending(R"({"version":"26.06.01","release_notes":"stored","mandatory":true})");
    // A download would fail: the installer address answers 500.
    offer("26.06.01", "/status/500", kInstallerDigest, R"("release_notes":"from server")");
    EXPECT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", "stored", true}));
    EXPECT_THAT(updater_logs(), ElementsAre(LogRecord{spdlog::level::info, "zarvon::updater",
                                                      "Update allaqachon tayyor: 26.06.01"}));
    // No request for the installer path shows the stored update was reused; the stored notes win
    // over the manifest's.
    EXPECT_EQ(server->count_requests("/status/500"), 0u);
    EXPECT_EQ(read_file(*folder / kInstallerFile), "earlier installer");
}

TEST_F(UpdateCheckTest, DifferentlyWrittenPendingVersionIsDownloadedAgain) {
    // 26.6.1 equals 26.06.01 as numbers but not as text. The new download shows the pending
    // version is matched by exact text.
    store_pending(R"({"version":"26.6.1"})");
    offer("26.06.01", "/files/ok.exe");
    EXPECT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", "", false}));
    EXPECT_EQ(read_file(*folder / kInstallerFile), kInstallerBody);
    EXPECT_EQ(read_pending_update(folder)->meta.version, "26.06.01");
}

TEST_F(UpdateCheckTest, NotesWithQuotesLineBreaksAndCyrillicSurviveTheStore) {
    const std::string notes = "Yangi \"Bozor\" bo'limi\r\nИсправлены ошибки\n\tO'zbekcha: ʻ";
    offer("26.06.01", "/files/ok.exe", kInstallerDigest,
          "\"release_notes\":" + nlohmann::json(notes).dump());
    ASSERT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", notes, false}));
    EXPECT_EQ(
        read_file(*folder / kMetaFile),
        R"({"version":"26.06.01","release_notes":"Yangi \"Bozor\" bo'limi\r\nИсправлены ошибки\n\tO'zbekcha: ʻ","mandatory":false})");
    // The next check answers from the store, with the same text.
    EXPECT_EQ(check_for_updates(folder, options),
              app::UpdateStatus(app::Available{"26.06.01", notes, false}));
}

TEST_F(UpdateCheckTest, ManifestFailureIsAWarningAndFailed) {
    // A manifest failure gives Failed with the fetch message, plus one warning that wraps the same
    // message.
    options.manifest_url = server->url("/status/404");
    const std::string message =
        "Manifest yuklab olishda xato: The requested URL returned error: 404";
    EXPECT_EQ(check_for_updates(folder, options), app::UpdateStatus(app::Failed{message}));
    EXPECT_THAT(updater_logs(), ElementsAre(LogRecord{spdlog::level::warn, "zarvon::updater",
                                                      "Update tekshirilmadi: " + message}));
}

TEST_F(UpdateCheckTest, InvalidManifestIsFailed) {
    server->put("version.json", manifest("26.06.01", "u", "s", R"("mandatory":"true")"));
    const auto status = check_for_updates(folder, options);
    // The format prefix is enough here; the reason text is covered by
    // MalformedManifestsAreRefused.
    ASSERT_TRUE(std::holds_alternative<app::Failed>(status));
    EXPECT_THAT(std::get<app::Failed>(status).message, StartsWith("Manifest formati noto'g'ri: "));
}

TEST_F(UpdateCheckTest, DownloadFailureIsAnErrorAndFailed) {
    // Sixty-four zeros do not match the served installer, so the digest check fails after a full
    // download.
    offer("26.06.01", "/files/ok.exe", std::string(64, '0'));
    const auto status = check_for_updates(folder, options);
    const std::string message = "SHA256 mos kelmadi: kutilgan " + std::string(64, '0') +
                                ", hisoblangan " + std::string(kInstallerDigest);
    EXPECT_EQ(status, app::UpdateStatus(app::Failed{message}));
    // Download failures are logged at error level, and this one is the last updater record.
    EXPECT_EQ(updater_logs().back(), (LogRecord{spdlog::level::err, "zarvon::updater",
                                                "Yuklab olishda xato: " + message}));
    EXPECT_THAT(files_in(*folder), IsEmpty());
}

TEST_F(UpdateCheckTest, NoLocalDataFolderFailsOnlyWhenThereIsSomethingToDownload) {
    offer("26.05.14", "/files/ok.exe");
    // Without a folder, a check that finds nothing newer still succeeds; only a needed download
    // fails.
    EXPECT_EQ(check_for_updates(std::nullopt, options), app::UpdateStatus(app::UpToDate{}));
    offer("26.06.01", "/files/ok.exe");
    EXPECT_EQ(check_for_updates(std::nullopt, options),
              app::UpdateStatus(app::Failed{"LocalAppData papkasi topilmadi"}));
}

TEST_F(UpdateCheckTest, BackgroundCheckReportsOnceFromItsOwnThread) {
    offer("26.06.01", "/files/ok.exe");
    zarvon::testing::FakeOs os;
    // start_update_check derives the updates folder from os.local. The last expectation relies on
    // this, because it reads the pending update from the fixture's folder under the same temporary
    // path.
    os.local = temp.path();
    std::promise<std::pair<app::UpdateStatus, std::thread::id>> result;
    std::atomic<int> reports{0};
    start_update_check(
        os,
        [&](app::UpdateStatus status) {
            // Only the first report sets the promise, since a second set_value would throw; later
            // reports are just counted.
            if (reports.fetch_add(1) == 0) {
                result.set_value({std::move(status), std::this_thread::get_id()});
            }
        },
        options);
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    // The recorded thread id lets the test confirm the callback ran on a thread other than its
    // own.
    const auto [status, thread] = future.get();
    EXPECT_EQ(status, app::UpdateStatus(app::Available{"26.06.01", "", false}));
    EXPECT_NE(thread, std::this_thread::get_id());
    // Waits briefly so that a second report, if one were made, would be counted before the check
    // below.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.load(), 1);
    EXPECT_TRUE(read_pending_update(folder));
}

TEST_F(UpdateCheckTest, ConcurrentChecksDownloadOnceAndBothReport) {
    // A slow installer keeps the first check inside its download while the second starts.
    const std::string body(8 * 65536, 'q');
    server->put("slow.exe", body);
    const std::string digest = "c66d52cc8a8fccdf9a720a0179f2c66c13f68afa631ba976d879ed6e9298232c";
    // The pieces of the slow installer arrive 100 ms apart, so the first check is still in its
    // download when the second starts.
    offer("26.06.01", "/slow/100/slow.exe", digest);
    auto first = std::async(std::launch::async, [&] { return check_for_updates(folder, options); });
    auto second =
        std::async(std::launch::async, [&] { return check_for_updates(folder, options); });
    const app::UpdateStatus expected = app::Available{"26.06.01", "", false};
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);
    // A single request for the installer shows the two checks downloaded it once, yet both return
    // the same Available status.
    EXPECT_EQ(server->count_requests("/slow/100/slow.exe"), 1u);
    EXPECT_EQ(read_file(*folder / kInstallerFile), body);
}

}  // namespace
}  // namespace zarvon::updater
