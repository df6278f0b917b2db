// Engine presence and selection, the data folders and the admin password. Main thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "platform/platform.h"

namespace zarvon::app {

inline constexpr std::string_view kRuntimeFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr std::string_view kBundledRuntimeFolder = "WebView2";
inline constexpr std::string_view kMissingRuntimeCaption = "Zarvon - System Error";
inline constexpr int kMissingRuntimeExitCode = 1;
inline constexpr std::string_view kSettingsFileName = "settings.json";

// The four paragraphs of the missing-engine message.
std::string missing_runtime_message();

// False when the engine cannot run: the error dialog has been shown and the caller ends the
// process with kMissingRuntimeExitCode.
bool check_webview2_runtime(platform::Platform& platform);

void select_webview2_runtime(platform::OsServices& os);

struct DataFolders {
    std::filesystem::path chrome;
    std::filesystem::path tabs;
};

// The tab webviews' data folder, formed without logging (cache clearing needs it too).
std::filesystem::path tab_data_folder(const platform::OsServices& os);

DataFolders prepare_data_folders(platform::OsServices& os);

std::string load_admin_password(const platform::OsServices& os);

}  // namespace zarvon::app
