/*
 * Builds the X11 _NET_WM_ICON property from an RGBA window icon and sets it on a window.
 * net_wm_icon walks a fixed list of sizes from large to small, shrinks each from the previous
 * result with scale_icon, and packs width, height and ARGB pixels into one array of longs that
 * set_x11_icon writes onto the window's X surface. scale_icon averages by area in premultiplied
 * alpha: exact integer sums when the source divides evenly by the target size, otherwise a
 * weighted pass along rows and then columns.
 */
#include "platform/gtk/x11_icon.h"

// Xlib's macros (None, Always, ...) stay confined to this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zarvon::platform::gtk {
namespace {

// Largest first is required: net_wm_icon scales each entry from the one before it, so every step
// must shrink.
constexpr std::array<std::uint32_t, 6> kIconSizes{256, 128, 64, 48, 32, 16};

// The size_t widening keeps width * height * 4 from overflowing 32 bits; a zero side or a short or
// long pixel buffer is rejected.
bool well_formed(const WindowIcon& icon) {
    return icon.width != 0 && icon.height != 0 &&
           icon.rgba.size() == std::size_t{icon.width} * icon.height * 4;
}

// One source cell feeding a destination cell, with its share of that cell.
struct Tap {
    std::uint32_t source;
    double weight;
};

// For each of `to` cells, the `from` cells it covers and by how much; the weights of a cell
// add up to 1.
std::vector<std::vector<Tap>> taps(std::uint32_t from, std::uint32_t to) {
    std::vector<std::vector<Tap>> out(to);
    // Example from 3 to 2: step is 1.5, so cell 0 covers [0, 1.5) and takes source 0 at weight 2/3
    // and source 1 at 1/3, and cell 1 takes source 1 at 1/3 and source 2 at 2/3.
    const double step = static_cast<double>(from) / to;
    for (std::uint32_t t = 0; t < to; ++t) {
        const double lo = t * step;
        const double hi = (t + 1) * step;
        // Capping at `from` keeps a rounding error in hi from reaching past the last source cell.
        const auto last = std::min(from, static_cast<std::uint32_t>(std::ceil(hi)));
        for (auto s = static_cast<std::uint32_t>(lo); s < last; ++s) {
            const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
            // Drops cells the range only touches at an edge, so every kept weight is positive.
            if (cover > 0) {
                out[t].push_back({s, cover / step});
            }
        }
    }
    return out;
}

// Whole blocks of source pixels per new pixel: exact integer sums, the common case of a
// large square icon.
WindowIcon scale_by_blocks(const WindowIcon& icon, std::uint32_t size) {
    // Callers guarantee both sides are multiples of size, so bw by bh blocks tile the source
    // exactly; 256x256 to 64 gives 4x4 blocks of 16 cells.
    const std::uint32_t bw = icon.width / size;
    const std::uint32_t bh = icon.height / size;
    const std::uint64_t cells = std::uint64_t{bw} * bh;
    WindowIcon out{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    // Sums for one row of destination pixels, cleared before each new row.
    std::vector<std::array<std::uint64_t, 4>> sums(size);
    for (std::uint32_t ty = 0; ty < size; ++ty) {
        std::fill(sums.begin(), sums.end(), std::array<std::uint64_t, 4>{});
        for (std::uint32_t y = ty * bh; y < (ty + 1) * bh; ++y) {
            // p runs on across all tx without resetting, since size blocks of bw pixels make up
            // exactly one source line.
            const std::uint8_t* p = icon.rgba.data() + std::size_t{y} * icon.width * 4;
            for (std::uint32_t tx = 0; tx < size; ++tx) {
                auto& sum = sums[tx];
                for (std::uint32_t i = 0; i < bw; ++i, p += 4) {
                    // Colour is weighted by alpha, so transparent pixels add no colour to the
                    // average.
                    sum[0] += std::uint64_t{p[0]} * p[3];
                    sum[1] += std::uint64_t{p[1]} * p[3];
                    sum[2] += std::uint64_t{p[2]} * p[3];
                    sum[3] += p[3];
                }
            }
        }
        for (std::uint32_t tx = 0; tx < size; ++tx) {
            const auto& sum = sums[tx];
            std::uint8_t* q = out.rgba.data() + (std::size_t{ty} * size + tx) * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                // Dividing by the alpha sum undoes the premultiplication, with half added for
                // rounding; a wholly transparent block gets black. Opaque red beside a transparent
                // pixel stays 255.
                q[c] = sum[3] ? static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]) : 0;
            }
            // Alpha is the plain mean over the block; the opaque and transparent pair gives (255 +
            // 1) / 2 = 128.
            q[3] = static_cast<std::uint8_t>((sum[3] + cells / 2) / cells);
        }
    }
    return out;
}

}  // namespace

WindowIcon scale_icon(const WindowIcon& icon, std::uint32_t size) {
    // A zero size would divide by zero in both paths below.
    if (size == 0 || !well_formed(icon)) {
        return {};
    }
    if (icon.width % size == 0 && icon.height % size == 0) {
        return scale_by_blocks(icon, size);
    }
    // The two directions are filtered separately, so each destination pixel is a weighted sum of
    // source cells in both axes.
    const auto across = taps(icon.width, size);
    const auto down = taps(icon.height, size);
    // Rows first: size x height premultiplied pixels.
    std::vector<std::array<double, 4>> rows(std::size_t{size} * icon.height);
    for (std::uint32_t y = 0; y < icon.height; ++y) {
        const std::uint8_t* line = icon.rgba.data() + std::size_t{y} * icon.width * 4;
        for (std::uint32_t x = 0; x < size; ++x) {
            auto& sum = rows[std::size_t{y} * size + x];
            for (const Tap& tap : across[x]) {
                const std::uint8_t* p = line + std::size_t{tap.source} * 4;
                // Alpha normalised to 0..1 and scaled by the tap weight; sum[3] thus accumulates
                // coverage.
                const double a = p[3] / 255.0 * tap.weight;
                sum[0] += p[0] * a;
                sum[1] += p[1] * a;
                sum[2] += p[2] * a;
                sum[3] += a;
            }
        }
    }
    WindowIcon out{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            std::array<double, 4> sum{};
            for (const Tap& tap : down[y]) {
                const auto& r = rows[std::size_t{tap.source} * size + x];
                for (std::size_t c = 0; c < 4; ++c) {
                    sum[c] += r[c] * tap.weight;
                }
            }
            std::uint8_t* p = out.rgba.data() + (std::size_t{y} * size + x) * 4;
            // Only the stored alpha is clamped against floating drift; colours divide by the
            // unclamped sum and are clamped themselves.
            const double alpha = std::clamp(sum[3], 0.0, 1.0);
            for (std::size_t c = 0; c < 3; ++c) {
                p[c] = alpha > 0 ? static_cast<std::uint8_t>(
                                       std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L))
                                 : 0;
            }
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return out;
}

std::vector<unsigned long> net_wm_icon(const WindowIcon& icon) {
    std::vector<unsigned long> data;
    const auto append = [&data](const WindowIcon& image) {
        data.push_back(image.width);
        data.push_back(image.height);
        // The bound skips a trailing partial pixel instead of reading past the buffer.
        for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
            // ARGB in the low 32 bits of each long, which is what format 32 means even where long
            // has 64 bits.
            data.push_back((static_cast<unsigned long>(image.rgba[i + 3]) << 24) |
                           (static_cast<unsigned long>(image.rgba[i]) << 16) |
                           (static_cast<unsigned long>(image.rgba[i + 1]) << 8) |
                           static_cast<unsigned long>(image.rgba[i + 2]));
        }
    };
    // Each size is made from the one before it: one pass over the full image only.
    const std::uint32_t largest = std::max(icon.width, icon.height);
    // Empty until the first size is made, so that size comes from the full image.
    WindowIcon previous;
    for (const std::uint32_t size : kIconSizes) {
        // Sizes above the icon's larger side are skipped; nothing is enlarged.
        if (size <= largest) {
            WindowIcon scaled = scale_icon(previous.rgba.empty() ? icon : previous, size);
            if (scaled.rgba.empty()) {
                // A malformed icon fails at the first size, which ends the loop.
                break;
            }
            append(scaled);
            previous = std::move(scaled);
        }
    }
    // A small icon goes as it is.
    if (data.empty() && well_formed(icon)) {
        // Reached when the larger side is under 16: the icon is appended at its own size.
        append(icon);
    }
    return data;
}

void set_x11_icon(GtkWidget* window, const std::vector<unsigned long>& data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // The surface is null until the window is realized.
    if (data.empty() || surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const ::Window xid = gdk_x11_surface_get_xid(surface);
    const Atom atom = XInternAtom(display, "_NET_WM_ICON", False);
    // With format 32 Xlib reads the buffer as longs and the count is in elements, not bytes.
    XChangeProperty(display, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
}

}  // namespace zarvon::platform::gtk
