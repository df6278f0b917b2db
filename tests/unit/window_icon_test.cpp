/*
 * Checks that the embedded window icon decodes to an opaque 1024 by 1024 RGBA image, that empty,
 * foreign, truncated or corrupted PNG data gives no image, and that the main window's attributes
 * carry whatever icon is passed in.
 */
#include "app/window_icon.h"

#include <gtest/gtest.h>

#include "app/assets.h"
#include "app/startup.h"

namespace zarvon::app {
namespace {

TEST(WindowIcon, EmbeddedImageDecodesToOpaqueRgba) {
    const auto icon = load_window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 1024u);
    EXPECT_EQ(icon->height, 1024u);
    ASSERT_EQ(icon->rgba.size(), 1024u * 1024u * 4u);
    // Starting at 3 and stepping by 4 visits only the alpha byte of each pixel.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) {
        ASSERT_EQ(icon->rgba[i], 255) << "pixel " << i / 4 << " is not opaque";
    }
    // The corner carries the band colour.
    EXPECT_EQ(icon->rgba[0], 0xF5);
    EXPECT_EQ(icon->rgba[1], 0xE6);
    EXPECT_EQ(icon->rgba[2], 0xA3);
}

TEST(WindowIcon, BrokenImagesGiveNoIcon) {
    const std::string png(assets::window_icon_png());
    EXPECT_FALSE(decode_png_rgba(""));
    EXPECT_FALSE(decode_png_rgba("not a png"));
    // Eight bytes are only the PNG signature, with no image data after it.
    EXPECT_FALSE(decode_png_rgba(png.substr(0, 8)));
    EXPECT_FALSE(decode_png_rgba(png.substr(0, png.size() / 2))) << "truncated data";
    std::string corrupt = png;
    // Flipping bits in one middle byte leaves the length intact but damages the content.
    corrupt[png.size() / 2] ^= 0x55;
    EXPECT_FALSE(decode_png_rgba(corrupt));
}

TEST(WindowIcon, WindowAttributes) {
    const auto a = main_window_attributes(platform::WindowIcon{1, 1, {1, 2, 3, 4}});
    EXPECT_EQ(a.title, "Zarvon");
    EXPECT_EQ(a.inner_size, (platform::LogicalSize{1280, 800}));
    EXPECT_EQ(a.min_inner_size, (platform::LogicalSize{800, 600}));
    EXPECT_TRUE(a.fullscreen);
    EXPECT_TRUE(a.resizable);
    ASSERT_TRUE(a.icon);
    EXPECT_EQ(a.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(main_window_attributes(std::nullopt).icon);
}

}  // namespace
}  // namespace zarvon::app
