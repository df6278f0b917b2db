#include "app/layout.h"

#include <gtest/gtest.h>

namespace zarvon::app {
namespace {

using platform::Rect;

struct Case {
    std::uint32_t width;
    std::uint32_t height;
    double scale;
    Rect band;
    Rect tab;
    Rect full;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.width << 'x' << c.height << " at scale " << c.scale;
}

class LayoutTest : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTest, RectanglesAreLogical) {
    const auto& c = GetParam();
    const WindowMetrics m{{c.width, c.height}, c.scale};
    EXPECT_EQ(band_rect(m), c.band);
    EXPECT_EQ(tab_rect(m), c.tab);
    EXPECT_EQ(full_rect(m), c.full);
    // The band is always 40 logical pixels: 40 * s physical.
    EXPECT_DOUBLE_EQ(band_rect(m).height * c.scale, 40 * c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, LayoutTest,
    ::testing::Values(
        Case{1280, 800, 1.0, {0, 0, 1280, 40}, {0, 40, 1280, 760}, {0, 0, 1280, 800}},
        // At 1.25 the band is 50 physical pixels.
        Case{1600, 1000, 1.25, {0, 0, 1280, 40}, {0, 40, 1280, 760}, {0, 0, 1280, 800}},
        Case{1920, 1080, 1.5, {0, 0, 1280, 40}, {0, 40, 1280, 680}, {0, 0, 1280, 720}},
        Case{1001, 601, 2.0, {0, 0, 500.5, 40}, {0, 40, 500.5, 260.5}, {0, 0, 500.5, 300.5}},
        // A minimised window: width 0 and a negative tab height.
        Case{0, 0, 1.0, {0, 0, 0, 40}, {0, 40, 0, -40}, {0, 0, 0, 0}}));

}  // namespace
}  // namespace zarvon::app
