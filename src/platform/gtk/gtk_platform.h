// The GTK 4 + WebKitGTK 6.0 implementation of the platform layer. Main thread only.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zarvon::platform::gtk {

std::unique_ptr<Platform> make_platform();

}  // namespace zarvon::platform::gtk
