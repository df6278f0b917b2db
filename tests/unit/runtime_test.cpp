#include "app/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fake/fake_platform.h"
#include "fake/log_capture.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeOs;
using ::testing::IsEmpty;
using testing::LogCapture;
using testing::LogRecord;
using testing::TempDir;
using testing::write_file;

const std::string kVariable(kRuntimeFolderVariable);

class RuntimeSelectionTest : public ::testing::Test {
  protected:
    RuntimeSelectionTest() { os.executable = dir.path() / "bin" / "zarvon"; }
    TempDir dir;
    FakeOs os;
    LogCapture logs;
};

TEST_F(RuntimeSelectionTest, NoBundledFolderUsesTheSystemRuntime) {
    select_webview2_runtime(os);
    EXPECT_FALSE(os.env.contains(kVariable));
    EXPECT_THAT(logs.records(), ElementsAre(LogRecord{spdlog::level::info, "zarvon::app",
                                                      "Using system WebView2 Runtime"}));
}

TEST_F(RuntimeSelectionTest, BundledFolderOrFileIsUsed) {
    for (const bool as_file : {false, true}) {
        TempDir d;
        os.executable = d.path() / "zarvon";
        os.env.clear();
        logs.clear();
        const auto bundled = d.path() / "WebView2";
        if (as_file) {
            write_file(bundled, "not a folder");
        } else {
            fs::create_directory(bundled);
        }
        select_webview2_runtime(os);
        EXPECT_EQ(os.env[kVariable], bundled.string());
        EXPECT_THAT(logs.records(),
                    ElementsAre(LogRecord{spdlog::level::info, "zarvon::app",
                                          "Using bundled WebView2 Runtime: " + bundled.string()}));
    }
}

TEST_F(RuntimeSelectionTest, AVariableAlreadySetIsLeftAlone) {
    fs::create_directories(dir.path() / "bin" / "WebView2");
    os.env[kVariable] = "/opt/engine";
    select_webview2_runtime(os);
    EXPECT_EQ(os.env[kVariable], "/opt/engine");
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST_F(RuntimeSelectionTest, AVariableThatIsNotUnicodeIsReplaced) {
    fs::create_directories(dir.path() / "bin" / "WebView2");
    os.env[kVariable] = "/opt/\xff";
    select_webview2_runtime(os);
    EXPECT_EQ(os.env[kVariable], (dir.path() / "bin" / "WebView2").string());
}

TEST_F(RuntimeSelectionTest, UnknownExecutableOrFailedSetFallsBackToTheSystem) {
    os.executable.reset();
    select_webview2_runtime(os);
    fs::create_directories(dir.path() / "bin" / "WebView2");
    os.executable = dir.path() / "bin" / "zarvon";
    os.set_env_error = "no room";
    select_webview2_runtime(os);
    EXPECT_FALSE(os.env.contains(kVariable));
    EXPECT_THAT(
        logs.records(),
        ElementsAre(
            LogRecord{spdlog::level::info, "zarvon::app", "Using system WebView2 Runtime"},
            LogRecord{spdlog::level::err, "zarvon::app",
                      "Failed to set " + kVariable + ": no room"},
            LogRecord{spdlog::level::info, "zarvon::app", "Using system WebView2 Runtime"}));
}

TEST(DataFolders, CreatedBelowTheRoamingFolder) {
    TempDir dir;
    FakeOs os;
    os.roaming = dir.path() / "config";
    LogCapture logs;
    const auto folders = prepare_data_folders(os);
    EXPECT_EQ(folders.chrome, dir.path() / "config" / "zv_browser" / "chrome_data");
    EXPECT_EQ(folders.tabs, dir.path() / "config" / "zv_browser" / "webview_data");
    EXPECT_TRUE(fs::is_directory(folders.chrome));
    EXPECT_TRUE(fs::is_directory(folders.tabs));
    EXPECT_EQ(tab_data_folder(os), folders.tabs);
    EXPECT_THAT(logs.records(), IsEmpty());
    // Existing folders are no error.
    prepare_data_folders(os);
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST(DataFolders, CurrentDirectoryFallback) {
    TempDir dir;
    const auto previous = fs::current_path();
    fs::current_path(dir.path());
    FakeOs os;
    LogCapture logs;
    const auto folders = prepare_data_folders(os);
    const auto tab_folder = tab_data_folder(os);
    fs::current_path(previous);
    EXPECT_EQ(folders.chrome, fs::path(".") / "zv_browser" / "chrome_data");
    EXPECT_EQ(tab_folder, fs::path(".") / "zv_browser" / "webview_data");
    EXPECT_TRUE(fs::is_directory(dir.path() / "zv_browser" / "chrome_data"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "zv_browser" / "webview_data"));
    // The warning comes from the preparation only, not from forming the tab folder's path.
    EXPECT_THAT(logs.records(),
                ElementsAre(LogRecord{spdlog::level::warn, "zarvon::app",
                                      "Data directory not found, using current directory"}));
}

TEST(DataFolders, CreationFailuresAreLoggedAndThePathsStillReturned) {
    TempDir dir;
    FakeOs os;
    os.roaming = dir.path();
    // A file where the chrome's folder should go; the tab folder can still be made.
    write_file(dir.path() / "zv_browser" / "chrome_data", "file");
    LogCapture logs;
    const auto folders = prepare_data_folders(os);
    EXPECT_EQ(folders.chrome, dir.path() / "zv_browser" / "chrome_data");
    EXPECT_TRUE(fs::is_directory(folders.tabs));
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_THAT(records[0].text, ::testing::StartsWith("Failed to create chrome data directory: "));

    // Both fail when the data folder itself is a file.
    TempDir other;
    os.roaming = other.path();
    write_file(other.path() / "zv_browser", "file");
    logs.clear();
    prepare_data_folders(os);
    const auto both = logs.records();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_THAT(both[0].text, ::testing::StartsWith("Failed to create chrome data directory: "));
    EXPECT_THAT(both[1].text, ::testing::StartsWith("Failed to create data directory: "));
}

class AdminPasswordTest : public ::testing::Test {
  protected:
    AdminPasswordTest() {
        os.executable = dir.path() / "bin" / "zarvon";
        os.roaming = dir.path() / "config";
    }
    fs::path beside() const { return dir.path() / "bin" / "settings.json"; }
    fs::path in_data() const { return dir.path() / "config" / "zv_browser" / "settings.json"; }

    TempDir dir;
    FakeOs os;
};

TEST_F(AdminPasswordTest, CandidatesInOrderAndSilentPassOver) {
    struct Case {
        const char* name;
        std::optional<std::string> beside;
        std::optional<std::string> in_data;
        std::string expected;
    };
    const std::string fallback(config::kDefaultAdminPassword);
    const std::string good_data = R"({"zarvon": {"admin_password": "from-data"}})";
    const std::vector<Case> cases{
        {"no files", std::nullopt, std::nullopt, fallback},
        {"beside wins", R"({"zarvon": {"admin_password": "beside"}})", good_data, "beside"},
        {"data folder", std::nullopt, good_data, "from-data"},
        {"empty string is a password", R"({"zarvon": {"admin_password": ""}})", good_data, ""},
        {"member missing", R"({"zarvon": {"other": 1}})", good_data, "from-data"},
        {"top level member", R"({"admin_password": "x"})", good_data, "from-data"},
        {"number", R"({"zarvon": {"admin_password": 12345}})", good_data, "from-data"},
        {"null", R"({"zarvon": {"admin_password": null}})", std::nullopt, fallback},
        {"zarvon not an object", R"({"zarvon": "admin_password"})", good_data, "from-data"},
        {"array", R"([{"zarvon": {"admin_password": "x"}}])", good_data, "from-data"},
        {"byte-order mark", "\xEF\xBB\xBF{\"zarvon\": {\"admin_password\": \"bom\"}}", good_data,
         "from-data"},
        {"not JSON", "{zarvon: }", good_data, "from-data"},
        {"trailing text", R"({"zarvon": {"admin_password": "x"}} x)", good_data, "from-data"},
        {"not UTF-8", "{\"zarvon\": {\"admin_password\": \"\xff\"}}", good_data, "from-data"},
        {"empty file", "", good_data, "from-data"},
        {"other members ignored", R"({"a": [1], "zarvon": {"x": null, "admin_password": "p"}})",
         std::nullopt, "p"},
        {"unicode", R"({"zarvon": {"admin_password": "parol\u0027 ё"}})", std::nullopt, "parol' ё"},
    };
    LogCapture logs;
    for (const auto& c : cases) {
        fs::remove(beside());
        fs::remove(in_data());
        if (c.beside) {
            write_file(beside(), *c.beside);
        }
        if (c.in_data) {
            write_file(in_data(), *c.in_data);
        }
        EXPECT_EQ(load_admin_password(os), c.expected) << c.name;
    }
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST_F(AdminPasswordTest, UnreadableCandidatesAndMissingFolders) {
    // A folder where the file should be cannot be read as a file.
    fs::create_directories(beside());
    write_file(in_data(), R"({"zarvon": {"admin_password": "second"}})");
    EXPECT_EQ(load_admin_password(os), "second");

    // No roaming folder: no current-directory fallback here.
    os.roaming.reset();
    EXPECT_EQ(load_admin_password(os), config::kDefaultAdminPassword);

    // No executable path: only the data folder is asked.
    os.roaming = dir.path() / "config";
    os.executable.reset();
    EXPECT_EQ(load_admin_password(os), "second");
}

TEST(RuntimeCheck, MissingEngineShowsTheDialog) {
    testing::FakePlatform platform;
    EXPECT_TRUE(check_webview2_runtime(platform));
    EXPECT_THAT(platform.dialogs, IsEmpty());

    platform.engine_error = "cannot open a display";
    EXPECT_FALSE(check_webview2_runtime(platform));
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(platform.dialogs[0].first, "Zarvon - System Error");
    const auto& text = platform.dialogs[0].second;
    EXPECT_EQ(text, missing_runtime_message());
    // Four paragraphs separated by one empty line each.
    std::vector<std::string> paragraphs;
    for (std::size_t start = 0;;) {
        const auto end = text.find("\n\n", start);
        paragraphs.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(paragraphs[2], "Yuklab olish: " + std::string(config::kEngineDownloadUrl));
    EXPECT_EQ(paragraphs[3], "Yoki: " + std::string(config::kEngineInfoPage));
    EXPECT_EQ(paragraphs[3].find("://"), std::string::npos);
}

}  // namespace
}  // namespace zarvon::app
