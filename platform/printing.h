// The print service under the printer device context (img::cPrinterDC): the default printer, a
// printer's current settings, device contexts that run documents and pages and take page pictures as
// rows of B, G, R bytes, and the print dialog. The GTK print backend comes with the application; until
// one is installed the process has no printers. Tests install headless_printing, which keeps every
// printed page as a picture.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A printer's settings; `fields` says which members are set (a printer reports only what it knows).
struct print_settings {
  enum : std::uint32_t {
    has_copies = 0x01,
    has_collate = 0x02,
    has_orientation = 0x04,
    has_paper_size = 0x08,
    has_paper_length = 0x10,
    has_paper_width = 0x20,
    has_form_name = 0x40,
    has_color = 0x80,
  };
  std::uint32_t fields = 0;
  std::string device_name;          // at most 31 characters are kept
  std::int32_t copies = 1;
  std::int32_t collate = 1;         // 1 collated, 0 not
  std::int32_t orientation = 1;     // 1 portrait, 2 landscape
  std::int32_t paper_size = 9;      // a paper code; 9 is A4
  std::int32_t paper_length = 2970;  // tenths of a millimetre
  std::int32_t paper_width = 2100;
  std::string form_name;
  std::int32_t color = 2;           // 1 monochrome, 2 colour

  friend bool operator==(const print_settings&, const print_settings&) = default;
};

// What a device context reports, in device pixels and pixels per inch.
struct print_caps {
  std::int32_t dpi_x = 0;
  std::int32_t dpi_y = 0;
  std::int32_t printable_width = 0;   // the printable area
  std::int32_t printable_height = 0;
  std::int32_t physical_width = 0;    // the whole sheet
  std::int32_t physical_height = 0;
  std::int32_t offset_x = 0;          // of the printable area on the sheet
  std::int32_t offset_y = 0;
};

// One device context on a printer. Document and page calls answer > 0 on success, as the printing
// interfaces of the platform the callers were written for do.
class print_context {
 public:
  virtual ~print_context() = default;
  virtual print_caps caps() const = 0;
  virtual int start_doc(std::string_view title) = 0;
  virtual int end_doc() = 0;
  virtual int start_page() = 0;
  virtual int end_page() = 0;
  // Puts width × height pixels on the open page with their top-left corner at (x, y) of the printable
  // area; pixel (0, 0) is at bits, rows are stride bytes apart, top row first, each pixel B, G, R
  // (and an unused fourth byte when bit_count is 32). Answers the rows drawn (0 outside a page).
  virtual int draw_rows(int x, int y, int width, int height, const std::uint8_t* bits, std::int64_t stride,
                        int bit_count) = 0;
};

struct print_dialog_request {
  bool setup = false;                       // the print-setup form of the dialog
  std::uintptr_t owner = 0;                 // the owner window; 0: none
  std::optional<print_settings> settings;   // starting settings (with the printer's name), if any
  std::int32_t copies = 1;
};

struct print_dialog_answer {
  bool ok = false;
  std::string driver, device, port;          // the chosen printer
  std::unique_ptr<print_context> context;   // its device context (nil when it could not be made)
  std::optional<print_settings> settings;   // the settings chosen; empty when the dialog gave none
};

class print_service {
 public:
  virtual ~print_service() = default;
  // The default printer as "device,driver,port"; empty when there is none.
  virtual std::string default_printer() = 0;
  // The printer's current settings; empty when it cannot be opened or reports none.
  virtual std::optional<print_settings> printer_settings(std::string_view device) = 0;
  // A device context on the printer with the settings; nil on failure.
  virtual std::unique_ptr<print_context> create_context(std::string_view driver, std::string_view device,
                                                        std::string_view port, const print_settings& settings) = 0;
  virtual print_dialog_answer print_dialog(const print_dialog_request& request) = 0;
};

// The service every caller asks: no printers, unless another was installed.
print_service& current_print_service();
// Installs s (nullptr: the default again) and returns the one it replaces (nullptr for the default).
// The caller keeps s alive while it is installed.
print_service* install_print_service(print_service* s);

class scoped_print_service {
 public:
  explicit scoped_print_service(print_service& s) : previous_(install_print_service(&s)) {}
  ~scoped_print_service() { install_print_service(previous_); }
  scoped_print_service(const scoped_print_service&) = delete;
  scoped_print_service& operator=(const scoped_print_service&) = delete;

 private:
  print_service* previous_;
};

// Printers that exist only in memory: each printed page is kept as a picture of the printable area,
// white to start with, 3 bytes per pixel B, G, R, so tests look at what was printed. Tests add
// printers, script the dialog's answers and make single calls fail.
class headless_printing final : public print_service {
 public:
  struct printer {
    std::string device, driver, port;
    print_caps caps;
    print_settings settings;  // what printer_settings reports (fields 0: it reports none)
    bool can_open = true;     // false: printer_settings fails as if the printer could not be opened
  };
  struct page {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;  // width × height × 3, top row first
    // B, G, R of one pixel packed as 0xRRGGBB.
    std::uint32_t rgb_at(int x, int y) const;
  };
  struct document {
    std::string title;
    std::string device;
    std::vector<page> pages;
    bool ended = false;
  };
  struct dialog_script {
    bool ok = false;
    std::string device;          // the printer picked (must have been added)
    bool no_settings = false;    // the dialog gives no settings back
    std::optional<print_settings> settings;  // what it gives back; empty: the request's, or the printer's
  };
  // Calls to make fail (answer 0); each stays set until cleared.
  struct failures {
    bool create_context = false;
    bool start_doc = false;
    bool end_doc = false;
    bool start_page = false;
    bool end_page = false;
  };

  void add_printer(printer p);
  // The default printer's profile entry, as default_printer answers it ("" for none).
  void set_default(std::string profile_entry);
  void script_dialog(dialog_script answer);
  failures& fail() { return failures_; }

  std::vector<document> documents() const;
  std::vector<print_dialog_request> dialog_requests() const;
  int open_contexts() const;

  std::string default_printer() override;
  std::optional<print_settings> printer_settings(std::string_view device) override;
  std::unique_ptr<print_context> create_context(std::string_view driver, std::string_view device,
                                                std::string_view port, const print_settings& settings) override;
  print_dialog_answer print_dialog(const print_dialog_request& request) override;

 private:
  class context;
  const printer* find(std::string_view device) const;

  mutable std::mutex mutex_;
  std::vector<printer> printers_;
  std::string default_;
  std::deque<dialog_script> script_;
  std::vector<print_dialog_request> requests_;
  std::vector<document> documents_;
  failures failures_;
  int open_contexts_ = 0;
};

}  // namespace platform
