#include "app/host_state.h"

#include "app/runtime.h"

namespace zarvon::app {

HostState make_host_state(platform::Platform& platform, platform::OsServices& os) {
    select_webview2_runtime(os);
    const auto folders = prepare_data_folders(os);
    HostState state;
    state.chrome_context = platform.create_context(folders.chrome);
    state.tab_context = platform.create_context(folders.tabs);
    return state;
}

}  // namespace zarvon::app
