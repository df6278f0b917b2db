/*
 * Tests two X11 icon helpers. scale_icon resamples a row-major RGBA WindowIcon to the size given
 * as its second argument by averaging the area each new pixel covers. net_wm_icon packs the icon
 * into longs holding, for each size it carries, a width, a height and then the pixels. Small
 * helpers build icons from pixel lists, read one pixel back, and walk the packed value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gtk/x11_icon.h"

namespace zarvon::platform::gtk {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

WindowIcon icon_of(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
    WindowIcon icon{width, height, {}};
    for (const Pixel& p : pixels) {
        icon.rgba.insert(icon.rgba.end(), p.begin(), p.end());
    }
    return icon;
}

Pixel pixel_at(const WindowIcon& icon, std::uint32_t x, std::uint32_t y) {
    // Four bytes per pixel in row-major order: in a 2-wide icon, pixel (1,1) starts at byte (1*2 +
    // 1)*4 = 12.
    const std::size_t i = (std::size_t{y} * icon.width + x) * 4;
    return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]};
}

constexpr Pixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255},
    kWhite{255, 255, 255, 255}, kClearRed{255, 0, 0, 0};

TEST(ScaleIcon, AveragesTheAreaEachPixelCovers) {
    // Quadrants halve exactly.
    const auto quadrants = scale_icon(icon_of(4, 4,
                                              {kRed, kRed, kBlue, kBlue,        //
                                               kRed, kRed, kBlue, kBlue,        //
                                               kWhite, kWhite, kBlack, kBlack,  //
                                               kWhite, kWhite, kBlack, kBlack}),
                                      2);
    ASSERT_EQ(quadrants.rgba.size(), 16u);
    EXPECT_EQ(pixel_at(quadrants, 0, 0), kRed);
    EXPECT_EQ(pixel_at(quadrants, 1, 0), kBlue);
    EXPECT_EQ(pixel_at(quadrants, 0, 1), kWhite);
    EXPECT_EQ(pixel_at(quadrants, 1, 1), kBlack);

    // Three columns into two: each new pixel covers one and a half old ones.
    const auto thirds = scale_icon(icon_of(3, 1, {kBlack, kWhite, kBlack}), 2);
    // The first new pixel covers all of the left black pixel and half of the white one: 255 * 0.5
    // / 1.5 = 85 per channel. The second pixel mirrors it.
    EXPECT_EQ(pixel_at(thirds, 0, 0), (Pixel{85, 85, 85, 255}));
    EXPECT_EQ(pixel_at(thirds, 1, 0), (Pixel{85, 85, 85, 255}));
}

TEST(ScaleIcon, TransparentPixelsLendNoColour) {
    const auto mixed = scale_icon(icon_of(2, 1, {kClearRed, kBlue}), 1);
    // Colour is weighted by alpha, so the clear red adds nothing and the result is pure blue.
    // Alpha itself is averaged: (0 + 255) / 2 = 127.5, which becomes 128.
    EXPECT_EQ(pixel_at(mixed, 0, 0), (Pixel{0, 0, 255, 128}));
    // The same where a new pixel covers parts of old ones.
    const auto partly = scale_icon(icon_of(3, 1, {kClearRed, kBlue, kBlue}), 2);
    // The first new pixel covers the clear red fully and half of a blue one, so its alpha is 255 *
    // 0.5 / 1.5 = 85 and its colour is blue. The second pixel covers only blue.
    EXPECT_EQ(pixel_at(partly, 0, 0), (Pixel{0, 0, 255, 85}));
    EXPECT_EQ(pixel_at(partly, 1, 0), kBlue);
    const auto clear = scale_icon(icon_of(2, 2, {kClearRed, kClearRed, kClearRed, kClearRed}), 1);
    // With no opaque weight at all, the colour comes out as zero rather than the clear pixels'
    // red.
    EXPECT_EQ(pixel_at(clear, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(ScaleIcon, MalformedIconsGiveNothing) {
    // An empty icon, pixel data shorter than width times height, and a target size of 0 each yield
    // empty pixel data.
    EXPECT_TRUE(scale_icon({}, 16).rgba.empty());
    EXPECT_TRUE(scale_icon(icon_of(2, 2, {kRed, kRed, kRed}), 1).rgba.empty());
    EXPECT_TRUE(scale_icon(icon_of(1, 1, {kRed}), 0).rgba.empty());
}

// Walks the property value: the sizes it holds, and the first pixel of each.
std::vector<std::pair<unsigned long, unsigned long>> images(const std::vector<unsigned long>& v,
                                                            std::vector<unsigned long>* first) {
    std::vector<std::pair<unsigned long, unsigned long>> out;
    // The loop stops at any header that would not fit. The check after each step fails if an
    // image's pixels run past the end.
    for (std::size_t i = 0; i + 2 <= v.size();) {
        out.emplace_back(v[i], v[i + 1]);
        if (first) {
            first->push_back(v[i + 2]);
        }
        i += 2 + v[i] * v[i + 1];
        EXPECT_LE(i, v.size());
    }
    return out;
}

TEST(NetWmIcon, CarriesTheUsualSizesUpToTheIcons) {
    using Sizes = std::vector<std::pair<unsigned long, unsigned long>>;
    WindowIcon filled{300, 300, std::vector<std::uint8_t>(300 * 300 * 4)};
    // Each pixel holds the bytes 0x12 0x34 0x56 0xFF in RGBA order, so the packed long is expected
    // as 0xFF123456, with alpha moved to the top byte.
    for (std::size_t i = 0; i < filled.rgba.size(); i += 4) {
        filled.rgba[i] = 0x12;
        filled.rgba[i + 1] = 0x34;
        filled.rgba[i + 2] = 0x56;
        filled.rgba[i + 3] = 0xFF;
    }
    std::vector<unsigned long> first;
    // A 300x300 icon carries every size in the list that does not exceed it, largest first.
    EXPECT_EQ(images(net_wm_icon(filled), &first),
              (Sizes{{256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {16, 16}}));
    // ARGB in a long, whatever the size.
    EXPECT_EQ(first, std::vector<unsigned long>(6, 0xFF123456ul));

    const WindowIcon twenty{20, 20, std::vector<std::uint8_t>(20 * 20 * 4, 255)};
    // Of the usual sizes, only 16 fits within 20, so that is the single image.
    EXPECT_EQ(images(net_wm_icon(twenty), nullptr), (Sizes{{16, 16}}));
    const WindowIcon tiny{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
    // An icon smaller than every usual size is carried at its own size instead.
    EXPECT_EQ(images(net_wm_icon(tiny), nullptr), (Sizes{{8, 8}}));
    // Empty pixel data produces an empty property.
    EXPECT_TRUE(net_wm_icon(WindowIcon{8, 8, {}}).empty());
}

}  // namespace
}  // namespace zarvon::platform::gtk
