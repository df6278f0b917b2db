// Sizes and rectangles shared by the host and the platform layer. Plain values; any thread.
#pragma once

#include <cstdint>

namespace zarvon::platform {

// A window's client area in physical pixels.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A size in logical pixels (physical pixels divided by the scale factor).
struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// A rectangle in logical pixels, origin at the top left of the client area. Sizes may be
// zero or negative (a minimised window); the platform layer copes with whatever it gets.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace zarvon::platform
