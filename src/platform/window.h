// The top-level window. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace zarvon::platform {

// 8-bit RGBA pixels, row by row, width * height * 4 bytes.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowAttributes {
    std::string title;
    LogicalSize inner_size;
    LogicalSize min_inner_size;
    bool fullscreen = false;
    bool resizable = true;
    std::optional<WindowIcon> icon;
};

class Window {
  public:
    virtual ~Window() = default;

    // The client area in physical pixels.
    virtual PhysicalSize inner_size() const = 0;
    // Physical pixels per logical pixel.
    virtual double scale_factor() const = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual bool is_fullscreen() const = 0;
};

}  // namespace zarvon::platform
