// The GTK side of the forms, the desktop dialogs, the tray icon and the pop-up menus (library
// platform_gtk). Start the GTK window system first and install it; then:
//   auto forms = platform::make_gtk_form_backend();
//   platform::install_form_backend(forms.get());
//   auto ui = platform::make_gtk_desktop_ui();
//   platform::install_desktop_ui(ui.get());
//   platform::apply_gtk_color_scheme(*platform::find_color_scheme("Office 2007 Blue"));
#pragma once

#include <memory>
#include <string>

#include "platform/color_schemes.h"
#include "platform/desktop_ui.h"
#include "platform/forms.h"
#include "platform/printing.h"

namespace platform {

// Forms as GTK windows of the current window system with GTK's own controls inside.
std::unique_ptr<form_backend> make_gtk_form_backend();
// GtkFileChooserDialog, GtkColorChooserDialog, GtkMessageDialog, a pop-up label, GtkMenu, GtkStatusIcon.
std::unique_ptr<desktop_ui> make_gtk_desktop_ui();
// GtkPrintOperation: the system's default printer (none when only GTK's print-to-file exists); with a
// file name, one printer "PDF" that writes every document to that PDF file instead.
std::unique_ptr<print_service> make_gtk_print_service(std::string pdf_path = {});
// Paints our forms and menus in the scheme (GTK CSS for the whole screen, replacing the last one).
void apply_gtk_color_scheme(const color_scheme& scheme);

}  // namespace platform
