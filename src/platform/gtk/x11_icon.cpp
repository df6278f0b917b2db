#include "platform/gtk/x11_icon.h"

// Xlib's macros (None, Always, ...) stay confined to this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace zarvon::platform::gtk {

void set_x11_icon(GtkWidget* window, const WindowIcon& icon) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const ::Window xid = gdk_x11_surface_get_xid(surface);
    // _NET_WM_ICON: width, height, then ARGB pixels, each in a C long.
    std::vector<unsigned long> data;
    data.reserve(2 + std::size_t{icon.width} * icon.height);
    data.push_back(icon.width);
    data.push_back(icon.height);
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        data.push_back((static_cast<unsigned long>(icon.rgba[i + 3]) << 24) |
                       (static_cast<unsigned long>(icon.rgba[i]) << 16) |
                       (static_cast<unsigned long>(icon.rgba[i + 1]) << 8) |
                       static_cast<unsigned long>(icon.rgba[i + 2]));
    }
    const Atom atom = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
}

}  // namespace zarvon::platform::gtk
