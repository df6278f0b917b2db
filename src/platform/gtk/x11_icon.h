// The window icon on X11, where GTK 4 offers no call for icons from pixels. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace zarvon::platform::gtk {

// `icon` shrunk to size x size by area averaging (in premultiplied alpha); a non-square icon
// is stretched. An empty or malformed icon gives an empty one.
WindowIcon scale_icon(const WindowIcon& icon, std::uint32_t size);

// The _NET_WM_ICON value: for each of the usual sizes no larger than the icon, width, height
// and ARGB pixels, each in a C long. Window managers pick among them; one full-size image of
// a large icon would cost a transfer of megabytes at every start.
std::vector<unsigned long> net_wm_icon(const WindowIcon& icon);

// Sets _NET_WM_ICON (from net_wm_icon) on a realized window; does nothing off X11 or when
// there is no image.
void set_x11_icon(GtkWidget* window, const std::vector<unsigned long>& data);

}  // namespace zarvon::platform::gtk
