/*
 * Computes the band, tab and full-window rectangles in logical pixels from the window's physical
 * size and scale factor.
 */
#include "app/layout.h"

namespace zarvon::app {
namespace {

double logical(std::uint32_t physical, double scale) {
    // A scale of zero or below is treated as 1, so there is never a division by zero. Example:
    // 1600 physical pixels at scale 2 are 800 logical.
    return scale > 0 ? static_cast<double>(physical) / scale : static_cast<double>(physical);
}

}  // namespace

WindowMetrics read_metrics(const platform::Window& window) {
    return {window.inner_size(), window.scale_factor()};
}

platform::Rect band_rect(const WindowMetrics& m) {
    return {0, 0, logical(m.size.width, m.scale), kBandHeight};
}

platform::Rect tab_rect(const WindowMetrics& m) {
    // The tab fills the height below the band; at 1600x1200 and scale 2 this is 0, 40, 800, 560.
    return {0, kBandHeight, logical(m.size.width, m.scale),
            logical(m.size.height, m.scale) - kBandHeight};
}

platform::Rect full_rect(const WindowMetrics& m) {
    return {0, 0, logical(m.size.width, m.scale), logical(m.size.height, m.scale)};
}

}  // namespace zarvon::app
