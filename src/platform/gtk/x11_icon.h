// The window icon on X11, where GTK 4 offers no call for icons from pixels. Main thread.
#pragma once

#include <gtk/gtk.h>

#include "platform/window.h"

namespace zarvon::platform::gtk {

// Sets _NET_WM_ICON on a realized window; does nothing off X11.
void set_x11_icon(GtkWidget* window, const WindowIcon& icon);

}  // namespace zarvon::platform::gtk
