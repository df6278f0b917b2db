// The window icon, decoded from the compiled-in PNG image. Main thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/window.h"

namespace zarvon::app {

// Decodes a PNG into 8-bit RGBA (opaque where the image has no alpha); none on any failure.
std::optional<platform::WindowIcon> decode_png_rgba(std::string_view png);

// The window's icon; none (the system's default) when it cannot be made. Never logs.
std::optional<platform::WindowIcon> load_window_icon();

}  // namespace zarvon::app
