// The GTK side of the forms, the desktop dialogs, the tray icon and the pop-up menus (library
// platform_gtk). Start the GTK window system first and install it; then:
//   auto forms = platform::make_gtk_form_backend();
//   platform::install_form_backend(forms.get());
//   auto ui = platform::make_gtk_desktop_ui();
//   platform::install_desktop_ui(ui.get());
//   platform::apply_gtk_color_scheme(*platform::find_color_scheme("Office 2007 Blue"));
#pragma once

#include <memory>

#include "platform/color_schemes.h"
#include "platform/desktop_ui.h"
#include "platform/forms.h"

namespace platform {

// Forms as GTK windows of the current window system with GTK's own controls inside.
std::unique_ptr<form_backend> make_gtk_form_backend();
// GtkFileChooserDialog, GtkColorChooserDialog, GtkMessageDialog, a pop-up label, GtkMenu, GtkStatusIcon.
std::unique_ptr<desktop_ui> make_gtk_desktop_ui();
// Paints our forms and menus in the scheme (GTK CSS for the whole screen, replacing the last one).
void apply_gtk_color_scheme(const color_scheme& scheme);

}  // namespace platform
