#include "app/commands.h"

#include "log/log.h"

namespace zarvon::app {

void handle_chrome_message(HostState& /*state*/, std::string_view text,
                           platform::Window& /*window*/) {
    log::app().debug("Chrome message: {}", text);
}

}  // namespace zarvon::app
