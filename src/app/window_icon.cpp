/*
 * Decodes a PNG with libpng's simplified reading interface into a packed 8-bit RGBA buffer for the
 * window icon. Every failure frees the image state and gives none.
 */
#include "app/window_icon.h"

#include <png.h>

#include "app/assets.h"

namespace zarvon::app {

std::optional<platform::WindowIcon> decode_png_rgba(std::string_view png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Larger images are not icons; refusing them keeps the allocation bounded.
    constexpr png_uint_32 kMaxSide = 8192;
    if (image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    platform::WindowIcon icon;
    icon.width = image.width;
    icon.height = image.height;
    const std::size_t expected = std::size_t{image.width} * image.height * 4;
    // A 32×16 icon needs 32·16·4 = 2048 bytes. A zero side gives 0 and is refused. The largest
    // accepted, 8192×8192, needs 268,435,456 bytes.
    if (expected == 0 || PNG_IMAGE_SIZE(image) != expected) {
        png_image_free(&image);
        return std::nullopt;
    }
    icon.rgba.resize(expected);
    // Row stride 0 means rows follow each other with no padding.
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

std::optional<platform::WindowIcon> load_window_icon() {
    return decode_png_rgba(assets::window_icon_png());
}

}  // namespace zarvon::app
