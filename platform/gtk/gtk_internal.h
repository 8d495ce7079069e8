// What the GTK backend's parts share among themselves and nobody above: the widgets behind the window
// system's windows, so that the forms put GTK's own controls into a window the window system made
// (beside its drawable controls). Untyped here so that this header needs no GTK header either.
#pragma once

#include "platform/window_system.h"

namespace platform {

// The GtkFixed holding a top level's controls (nullptr for a control, an unknown window or another
// kind of window system).
void* gtk_window_container(const window_system& ws, window_id window);
// The GtkWidget of a window or control.
void* gtk_window_widget(const window_system& ws, window_id window);

}  // namespace platform
