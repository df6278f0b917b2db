/*
 * Builds the app's paths and settings from what OsServices reports about the executable's folder
 * and the roaming data folder. One base data folder holds a chrome subfolder and a tab subfolder,
 * and these are created on demand. The admin password is read from a settings file, trying the
 * executable's folder before the roaming folder and falling back to the configured default. The
 * engine is picked by setting an environment variable to a bundled folder unless one is already
 * set. No state is shared: each function asks OsServices afresh.
 */
#include "app/runtime.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "util/file.h"
#include "util/utf8.h"
#include "zarvon/build_config.h"

namespace zarvon::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFolderName = "zv_browser";
constexpr std::string_view kChromeDataName = "chrome_data";
constexpr std::string_view kTabDataName = "webview_data";

// Gives nullopt both when the OS cannot report the executable's path and when that path has no
// parent, so callers skip candidates relative to the executable.
std::optional<fs::path> executable_folder(const platform::OsServices& os) {
    auto exe = os.executable_path();
    if (!exe || !exe->has_parent_path()) {
        return std::nullopt;
    }
    return exe->parent_path();
}

// Every failure gives nullopt, so the caller moves on to the next candidate instead of stopping.
// For example, {"zarvon":{"admin_password":5}} fails the string check.
std::optional<std::string> password_from(const fs::path& file) {
    auto text = util::read_file(file);
    if (!text || !utf8::is_valid(*text)) {
        return std::nullopt;
    }
    // A byte-order mark is not JSON text, but the parser would skip it.
    if (text->starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // With exceptions off, a parse error yields a discarded value rather than throwing.
    auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto zarvon = json.find("zarvon");
    if (zarvon == json.end() || !zarvon->is_object()) {
        return std::nullopt;
    }
    const auto password = zarvon->find("admin_password");
    if (password == zarvon->end() || !password->is_string()) {
        return std::nullopt;
    }
    return password->get<std::string>();
}

// The fallback is relative to the current directory. The tab and prepared folders share this one
// base whether or not warn is set.
fs::path data_folder(const platform::OsServices& os, bool warn) {
    if (auto roaming = os.roaming_data_folder()) {
        return *roaming / kDataFolderName;
    }
    if (warn) {
        log::app().warn("Data directory not found, using current directory");
    }
    return fs::path(".") / kDataFolderName;
}

}  // namespace

std::string missing_runtime_message() {
    return "WebKitGTK 6.0 topilmadi!\n\n"
           "Ilova ishlashi uchun WebKitGTK 6.0 veb-dvigatelini o'rnatishingiz kerak.\n\n"
           "Yuklab olish: " +
           std::string(config::kEngineDownloadUrl) +
           "\n\nYoki: " + std::string(config::kEngineInfoPage);
}

bool check_webview2_runtime(platform::Platform& platform) {
    if (platform.check_engine()) {
        return true;
    }
    platform.show_error_dialog(kMissingRuntimeCaption, missing_runtime_message());
    return false;
}

void select_webview2_runtime(platform::OsServices& os) {
    const std::string variable(kRuntimeFolderVariable);
    // A variable already set to valid UTF-8 wins over the bundled folder. An unset or non-UTF-8
    // value is replaced.
    if (auto value = os.get_env(variable); value && utf8::is_valid(*value)) {
        return;
    }
    const auto folder = executable_folder(os);
    if (folder) {
        const auto candidate = *folder / kBundledRuntimeFolder;
        std::error_code ec;
        const auto text = candidate.string();
        // symlink_status makes a dangling link count as present. Any error leaves ec set and
        // exists false. The text must be valid UTF-8 before it goes into the environment.
        if (fs::exists(fs::symlink_status(candidate, ec)) && utf8::is_valid(text)) {
            if (auto set = os.set_env(variable, text); !set) {
                log::app().error("Failed to set {}: {}", variable, set.error());
            } else {
                log::app().info("Using bundled WebView2 Runtime: {}", text);
                return;
            }
        }
    }
    // Reached when there is no executable folder, no bundled folder, or set_env failed.
    log::app().info("Using system WebView2 Runtime");
}

fs::path tab_data_folder(const platform::OsServices& os) {
    return data_folder(os, false) / kTabDataName;
}

// Each folder is tried separately and a failure is only logged, so the paths are returned even if
// they could not be created.
DataFolders prepare_data_folders(platform::OsServices& os) {
    const auto base = data_folder(os, true);
    DataFolders folders{base / kChromeDataName, base / kTabDataName};
    std::error_code ec;
    fs::create_directories(folders.chrome, ec);
    if (ec) {
        log::app().error("Failed to create chrome data directory: {}", ec.message());
    }
    ec.clear();
    fs::create_directories(folders.tabs, ec);
    if (ec) {
        log::app().error("Failed to create data directory: {}", ec.message());
    }
    return folders;
}

// Candidate order sets precedence. The first file that yields a string ends the search, even an
// empty string. Files lacking the key fall through.
std::string load_admin_password(const platform::OsServices& os) {
    std::vector<fs::path> candidates;
    if (auto folder = executable_folder(os)) {
        candidates.push_back(*folder / kSettingsFileName);
    }
    if (auto roaming = os.roaming_data_folder()) {
        candidates.push_back(*roaming / kDataFolderName / kSettingsFileName);
    }
    for (const auto& candidate : candidates) {
        if (auto password = password_from(candidate)) {
            return *password;
        }
    }
    return std::string(config::kDefaultAdminPassword);
}

}  // namespace zarvon::app
