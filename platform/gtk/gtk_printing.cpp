// The print service on GtkPrintOperation: a device context keeps the pages it is fed as pictures, and
// the end of the document hands them to one print operation, which scales each to the sheet through
// cairo. Printers are CUPS's (the default one; GTK's print-to-file is no printer of the system's), or,
// made with a file name, one printer that exports every document to that PDF file, so a sheet can be
// printed and looked at without any printer.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk_dialogs.h"
#include "platform/printing.h"

namespace platform {

namespace {

// A4 at 150 dots per inch: the sheet the pages are rendered for.
constexpr int cnDpi = 150;
constexpr int cnA4Width = 1240, cnA4Height = 1754;
constexpr const char* cnPdfDevice = "PDF";

struct gtk_page {
  int width = 0, height = 0;
  std::vector<std::uint32_t> xrgb;  // cairo's RGB24, white to start with
};

class gtk_context final : public print_context {
 public:
  gtk_context(std::string device, std::string pdf_path)
      : device_(std::move(device)), pdf_(std::move(pdf_path)) {}

  print_caps caps() const override {
    return {cnDpi, cnDpi, cnA4Width, cnA4Height, cnA4Width, cnA4Height, 0, 0};
  }
  int start_doc(std::string_view title) override {
    if (in_doc_) return 0;
    in_doc_ = true;
    title_ = std::string(title);
    pages_.clear();
    return 1;
  }
  int start_page() override {
    if (!in_doc_ || in_page_) return 0;
    in_page_ = true;
    gtk_page& p = pages_.emplace_back();
    p.width = cnA4Width;
    p.height = cnA4Height;
    p.xrgb.assign(std::size_t(p.width) * std::size_t(p.height), 0xFFFFFFu);
    return 1;
  }
  int end_page() override {
    if (!in_page_) return 0;
    in_page_ = false;
    return 1;
  }
  int draw_rows(int x, int y, int width, int height, const std::uint8_t* bits, std::int64_t stride,
                int bit_count) override {
    if (!in_page_ || bits == nullptr || (bit_count != 24 && bit_count != 32)) return 0;
    gtk_page& p = pages_.back();
    const int step = bit_count / 8;
    int drawn = 0;
    for (int row = 0; row < height; ++row) {
      const int py = y + row;
      if (py < 0 || py >= p.height) continue;
      const std::uint8_t* in = bits + std::int64_t(row) * stride;
      for (int col = 0; col < width; ++col) {
        const int px = x + col;
        if (px < 0 || px >= p.width) continue;
        const std::uint8_t* b = in + col * step;
        p.xrgb[std::size_t(py) * std::size_t(p.width) + std::size_t(px)] =
            std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
      }
      ++drawn;
    }
    return drawn;
  }
  int end_doc() override {
    if (!in_doc_) return 0;
    if (in_page_) end_page();
    in_doc_ = false;
    return pages_.empty() ? 1 : run() ? 1 : 0;
  }

 private:
  static void draw_page(GtkPrintOperation*, GtkPrintContext* context, gint index, gpointer data) {
    auto* self = static_cast<gtk_context*>(data);
    if (index < 0 || std::size_t(index) >= self->pages_.size()) return;
    gtk_page& p = self->pages_[std::size_t(index)];
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(p.xrgb.data()), CAIRO_FORMAT_RGB24, p.width, p.height, p.width * 4);
    cairo_save(cr);
    cairo_scale(cr, gtk_print_context_get_width(context) / p.width,
                gtk_print_context_get_height(context) / p.height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
  }

  bool run() {
    GtkPrintOperation* op = gtk_print_operation_new();
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size_and_default_margins(setup, a4);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_print_operation_set_default_page_setup(op, setup);
    gtk_print_operation_set_use_full_page(op, TRUE);
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_n_pages(op, gint(pages_.size()));
    gtk_print_operation_set_job_name(op, title_.c_str());
    g_signal_connect(op, "draw-page", G_CALLBACK(draw_page), this);
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT;
    if (!pdf_.empty()) {
      gtk_print_operation_set_export_filename(op, pdf_.c_str());
      action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    } else {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, device_.c_str());
      gtk_print_operation_set_print_settings(op, settings);
      g_object_unref(settings);
    }
    GError* error = nullptr;
    const GtkPrintOperationResult result = gtk_print_operation_run(op, action, nullptr, &error);
    const bool ok = result != GTK_PRINT_OPERATION_RESULT_ERROR && error == nullptr;
    if (error != nullptr) g_error_free(error);
    gtk_paper_size_free(a4);
    g_object_unref(setup);
    g_object_unref(op);
    return ok;
  }

  std::string device_, pdf_, title_;
  std::vector<gtk_page> pages_;
  bool in_doc_ = false, in_page_ = false;
};

// The system's default printer among the real ones (print-to-file and other virtual printers left out).
gboolean find_default(GtkPrinter* printer, gpointer data) {
  if (gtk_printer_is_default(printer) && !gtk_printer_is_virtual(printer)) {
    *static_cast<std::string*>(data) = gtk_printer_get_name(printer);
    return TRUE;
  }
  return FALSE;
}

class gtk_print_service final : public print_service {
 public:
  explicit gtk_print_service(std::string pdf_path) : pdf_(std::move(pdf_path)) {}

  std::string default_printer() override {
    if (!pdf_.empty()) return std::string(cnPdfDevice) + ",gtk,file";
    std::string name;
    gtk_enumerate_printers(find_default, &name, nullptr, TRUE);
    return name.empty() ? std::string() : name + ",gtk,cups";
  }
  std::optional<print_settings> printer_settings(std::string_view device) override {
    if (device.empty()) return std::nullopt;
    print_settings s;
    s.fields = print_settings::has_copies | print_settings::has_orientation | print_settings::has_paper_size |
               print_settings::has_paper_length | print_settings::has_paper_width | print_settings::has_color;
    s.device_name = std::string(device.substr(0, 31));
    return s;
  }
  std::unique_ptr<print_context> create_context(std::string_view, std::string_view device, std::string_view,
                                                const print_settings&) override {
    if (device.empty()) return nullptr;
    return std::make_unique<gtk_context>(std::string(device), device == cnPdfDevice ? pdf_ : std::string());
  }
  // The setup dialog is not offered yet: the printer and its settings stay as they are.
  print_dialog_answer print_dialog(const print_dialog_request&) override { return {}; }

 private:
  std::string pdf_;
};

}  // namespace

std::unique_ptr<print_service> make_gtk_print_service(std::string pdf_path) {
  return std::make_unique<gtk_print_service>(std::move(pdf_path));
}

}  // namespace platform
