// Clearing the tab webviews' caches on disk. Main thread (it blocks the event loop while it
// deletes, which the chrome covers by disabling its button until the answer arrives).
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "app/host_state.h"
#include "platform/os.h"

namespace zarvon::app {

// The engine's cache folders, relative to the tab data folder, in the order they are cleared:
// the network cache, the service-worker registrations with their scripts, and the Cache API
// store that service workers fill. The engine keeps no compiled-script cache on disk. The
// first and last sit in the profile's cache folder, which the backend places at "cache" below
// the data folder; the others are the engine's own names.
inline constexpr std::array<std::string_view, 3> kCacheFolders = {
    "cache/WebKitCache",
    "serviceworkers",
    "cache/CacheStorage",
};

// Deletes every folder of kCacheFolders that exists below `data_folder`, logging each outcome.
// Links are removed and never followed, also where they lead out of the folder; a link on the
// way to a cache folder is an error, as is anything but a folder or a link at its place.
// True once any folder has been deleted completely.
bool clear_cache_folders(const std::filesystem::path& data_folder);

// The clear_cache command: clears the tab data folder's caches and tells the chrome whether
// anything was deleted.
void clear_cache(HostState& state, const platform::OsServices& os);

}  // namespace zarvon::app
