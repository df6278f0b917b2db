// The three rectangles of the window's content. Pure functions; any thread.
#pragma once

#include "platform/geometry.h"
#include "platform/window.h"

namespace zarvon::app {

// Height of the chrome band in logical pixels.
inline constexpr double kBandHeight = 40.0;

// The window's client area and scale factor as read at one moment.
struct WindowMetrics {
    platform::PhysicalSize size;
    double scale = 1.0;
};

WindowMetrics read_metrics(const platform::Window& window);

platform::Rect band_rect(const WindowMetrics& m);
platform::Rect tab_rect(const WindowMetrics& m);
platform::Rect full_rect(const WindowMetrics& m);

}  // namespace zarvon::app
