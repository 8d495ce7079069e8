/*
 * Opens a printer, steps it through documents and pages, clips bitmaps onto a page, and answers
 * screen figures. The default printer's profile entry or the print dialog yields a context and
 * settings; both routes read the device figures, close the old device, adopt the settings, and
 * then store the new context in mContext. mState guards every later call: ready, then document,
 * then page, and back. The screen functions share none of this and borrow a screen handle per
 * query.
 */
#include "images/pmk_platform_ui.h"

#include <algorithm>
#include <vector>

namespace img {

using namespace pmk;

int32_t id_cPrinterDC = 0;

void pmk_platform_ui_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  class_id_new(id_cPrinterDC);
}

// ---- cPrinterDC ----

cPrinterDC::cPrinterDC() {
  // Reset goes first so that a failed open still leaves every figure and setting at a known value.
  Reset();
  OpenDefault();
}

cPrinterDC::~cPrinterDC() { CloseDevice(); }

bool cPrinterDC::Identify(int32_t id) const { return id == id_cPrinterDC || cBase::Identify(id); }

// Drops the context without ending a page or document, so a caller that may have one open calls
// CloseDevice first, as OpenDefault does.
void cPrinterDC::Reset() {
  mContext.reset();
  mState = stNoDevice;
  mPaperWidth = 2100;
  mPaperLength = 2970;
  mHorzRes = mVertRes = mDpiX = mDpiY = mPhysicalWidth = mPhysicalHeight = 0;
  mCopies = 1;
  mLandscape = 0;
  mCollate = 1;
  mPrintableRect = rRectI{};
  mDriver.clear();
  mDevice.clear();
  mPort.clear();
  mFormName.clear();
  mColour = 1;
  mPaperSize = 9;
}

// The profile entry is "device,driver,port"; anything after a third comma is ignored.
void cPrinterDC::ReadDefaultPrinter() {
  mDevice.clear();
  mDriver.clear();
  mPort.clear();
  const std::string entry = platform::current_print_service().default_printer();
  std::string* parts[3] = {&mDevice, &mDriver, &mPort};
  size_t at = 0;
  // With "Office,drv,LPT1:" the commas at 6 and 10 give device "Office", driver "drv" and, as no
  // third comma is found, port "LPT1:" up to the end at 16. The next start, 17, lies past the size
  // and stops the loop; without that test substr would throw when fields are missing. An empty
  // entry leaves all three names empty.
  for (int i = 0; i < 3 && at <= entry.size(); ++i) {
    const size_t comma = std::min(entry.find(',', at), entry.size());
    *parts[i] = entry.substr(at, comma - at);
    at = comma + 1;
  }
}

void cPrinterDC::OpenDefault() {
  platform::print_service& service = platform::current_print_service();
  ReadDefaultPrinter();
  std::optional<platform::print_settings> settings = service.printer_settings(mDevice);
  std::unique_ptr<platform::print_context> context =
      settings ? service.create_context(mDriver, mDevice, mPort, *settings) : nullptr;
  if (context == nullptr) {
    CloseDevice();
    Reset();
    return;
  }
  // The old device is closed before its state is overwritten; assigning mContext first would lose
  // the context whose document still has to be ended.
  CloseDevice();
  ReadDeviceFigures(*context);
  AdoptSettings(*settings);
  mContext = std::move(context);
  mState = stReady;
}

// The states are ordered numbers: an open page is ended before its document, and stPage also
// passes the stDocument test. Results are ignored because the context is released either way.
void cPrinterDC::CloseDevice() {
  if (mContext != nullptr) {
    if (mState == stPage) mContext->end_page();
    if (mState >= stDocument) mContext->end_doc();
  }
  mContext.reset();
  if (mState != stNoDevice) mState = stNoDevice;
}

void cPrinterDC::ReadDeviceFigures(const platform::print_context& context) {
  const platform::print_caps caps = context.caps();
  mDpiX = caps.dpi_x;
  mDpiY = caps.dpi_y;
  mHorzRes = caps.printable_width;
  mVertRes = caps.printable_height;
  mPhysicalWidth = caps.physical_width;
  mPhysicalHeight = caps.physical_height;
  mPrintableRect.top = caps.offset_y;
  mPrintableRect.left = caps.offset_x;
  // Right and bottom are exclusive edges in device units from the sheet's corner: an offset of 100
  // and a width of 4000 give left 100 and right 4100.
  mPrintableRect.right = caps.offset_x + caps.printable_width;
  mPrintableRect.bottom = caps.offset_y + caps.printable_height;
}

// A value counts when its bit in fields is set; otherwise the default applies. Paper size is the
// exception: without its bit the previous value stays. Driver and port are not part of the
// settings, so PrintDialog assigns them itself.
void cPrinterDC::AdoptSettings(const platform::print_settings& s) {
  using ps = platform::print_settings;
  mDevice = s.device_name.substr(0, 32);
  mCopies = (s.fields & ps::has_copies) != 0 ? s.copies : 1;
  // Stays on unless the field is present with a value other than 1; colour below works the same
  // way with 2.
  mCollate = !((s.fields & ps::has_collate) != 0 && s.collate != 1);
  mLandscape = (s.fields & ps::has_orientation) != 0 && s.orientation == 2;
  mPaperWidth = (s.fields & ps::has_paper_width) != 0 ? s.paper_width : 2100;
  mPaperLength = (s.fields & ps::has_paper_length) != 0 ? s.paper_length : 2970;
  mFormName = (s.fields & ps::has_form_name) != 0 ? s.form_name : std::string();
  mColour = !((s.fields & ps::has_color) != 0 && s.color != 2);
  if ((s.fields & ps::has_paper_size) != 0) mPaperSize = s.paper_size;
}

bool cPrinterDC::PrintDialog(bool setup, std::uintptr_t owner) {
  if (mState == stDocument || mState == stPage) return false;
  platform::print_service& service = platform::current_print_service();
  using ps = platform::print_settings;
  // The starting settings: none without a printer name; the printer's own when it opens; otherwise
  // blank ones naming it.
  std::optional<ps> settings;
  if (!mDevice.empty()) {
    settings = service.printer_settings(mDevice);
    if (!settings) {
      settings = ps{};
      settings->device_name = mDevice;
    }
    settings->copies = mCopies;
    settings->collate = mCollate != 0 ? 1 : 0;
    settings->orientation = mLandscape != 0 ? 2 : 1;
    // The bits are added to those the printer reported, so its other fields, such as paper width,
    // still reach the dialog.
    settings->fields |= ps::has_copies | ps::has_collate | ps::has_orientation | ps::has_color | ps::has_paper_size;
    if (!mFormName.empty()) {
      settings->form_name = mFormName;
      settings->fields |= ps::has_form_name;
    }
    settings->color = mColour != 0 ? 2 : 1;
    settings->paper_size = mPaperSize;
  }
  platform::print_dialog_request request;
  // Without starting settings the setup form is not asked for, even when the caller wants it.
  request.setup = setup && settings.has_value();
  request.owner = owner;
  request.settings = settings;
  request.copies = mCopies;
  platform::print_dialog_answer answer = service.print_dialog(request);
  if (!answer.ok) return false;
  if (!answer.settings || answer.context == nullptr) return false;  // the returned context goes with answer
  // Up to here nothing of the current device has changed, so a cancelled or incomplete answer
  // leaves it usable.
  ReadDeviceFigures(*answer.context);
  CloseDevice();
  AdoptSettings(*answer.settings);
  mDriver = answer.driver;
  mPort = answer.port;
  // Must follow AdoptSettings, which overwrites mDevice with the settings' name; the answer's own
  // name fills in when that one is empty.
  if (mDevice.empty()) mDevice = answer.device;
  mContext = std::move(answer.context);
  mState = stReady;
  return true;
}

bool cPrinterDC::BeginDoc(std::string_view title) {
  if (mState != stReady || mContext == nullptr) return false;
  // A refused document leaves the device ready rather than claiming a document that does not exist.
  if (mContext->start_doc(title) <= 0) return false;
  mState = stDocument;
  return true;
}

// An open page has to end before its document; if ending it fails, the document is left open and
// the state unchanged.
bool cPrinterDC::EndDoc() {
  if (mState != stDocument && mState != stPage) return false;
  if (mState == stPage && mContext->end_page() <= 0) return false;
  if (mContext->end_doc() <= 0) return false;
  mState = stReady;
  return true;
}

bool cPrinterDC::BeginPage() {
  if (mState != stDocument) return false;
  if (mContext->start_page() <= 0) return false;
  mState = stPage;
  return true;
}

bool cPrinterDC::EndPage() {
  if (mState != stPage) return false;
  if (mContext->end_page() <= 0) return false;
  mState = stDocument;
  return true;
}

void cPrinterDC::DrawBitmap(cBitmap* bitmap, int32_t x, int32_t y) {
  if (mState != stPage || bitmap == nullptr || bitmap->Data() == nullptr || bitmap->Order() == nullptr) return;
  const uint8_t format = bitmap->PixelGeometry()->pixel_format;
  if (format != px24RGB && format != px24BGR && !pixel_format_has_alpha(format)) return;
  // Held in 64 bits because negating the smallest 32-bit coordinate would overflow. A negative
  // position becomes an offset into the bitmap: x = -10 starts at source column 10 and device
  // column 0.
  int64_t dx = x, dy = y, sx = 0, sy = 0;
  if (dx < 0) {
    sx = -dx;
    dx = 0;
  }
  if (dy < 0) {
    sy = -dy;
    dy = 0;
  }
  if (sx >= bitmap->Width() || sy >= bitmap->Height() || dx > mHorzRes || dy > mVertRes) return;
  // The smaller of what remains of the bitmap and of the area: 100 columns at x = -10 on an area
  // 60 wide give min(90, 60) = 60. A position exactly on the far edge gives 0 and ends at the next
  // test.
  const int64_t w = std::min<int64_t>(bitmap->Width() - sx, mHorzRes - dx);
  const int64_t h = std::min<int64_t>(bitmap->Height() - sy, mVertRes - dy);
  if (w <= 0 || h <= 0) return;
  const int32_t step = bitmap->PixelBytes();
  const uint8_t* first = bitmap->Data() + sy * bitmap->RowBytes() + sx * step;
  const rChannelOrder o = *bitmap->Order();
  if (o.b == 0 && o.g == 1 && o.r == 2) {
    // Stored as B, G, R (and alpha): the device takes the rows as they are.
    mContext->draw_rows(int(dx), int(dy), int(w), int(h), first, bitmap->RowBytes(), step * 8);
    return;
  }
  // Other orders are rewritten as B, G, R through the channel-order table; sending their bytes as
  // they are would print red as blue (and alpha as a colour).
  std::vector<uint8_t> rows(size_t(w) * size_t(h) * 3);
  // Rows are packed without padding, so 5 pixels take 15 bytes and w * 3 is the row distance
  // passed on. For R, G, B storage o.b is 2, which puts the third source byte first.
  for (int64_t row = 0; row < h; ++row) {
    const uint8_t* in = first + row * bitmap->RowBytes();
    uint8_t* out = &rows[size_t(row) * size_t(w) * 3];
    for (int64_t col = 0; col < w; ++col, in += step, out += 3) {
      out[0] = in[o.b];
      out[1] = in[o.g];
      out[2] = in[o.r];
    }
  }
  mContext->draw_rows(int(dx), int(dy), int(w), int(h), rows.data(), w * 3, 24);
}

// ---- screen ----

namespace {

// GetDC of the screen, one figure, and the context released at once.
template <class Figure>
int32_t screen_figure(int32_t without, Figure figure) {
  platform::screen_service& screen = platform::current_screen();
  const platform::screen_handle dc = screen.acquire();
  if (dc == 0) return without;
  // The figure is copied out before the handle goes back.
  const int32_t value = figure(screen.metrics(dc));
  screen.release(dc);
  return value;
}

}  // namespace

int32_t screen_dpi() {
  return screen_figure(96, [](const platform::screen_metrics& m) { return m.dpi_y; });
}

int32_t screen_width() {
  return screen_figure(0, [](const platform::screen_metrics& m) { return m.width; });
}

int32_t screen_height() {
  return screen_figure(0, [](const platform::screen_metrics& m) { return m.height; });
}

platform::screen_handle screen_dc_get() { return platform::current_screen().acquire(); }

void screen_dc_release(platform::screen_handle context) {
  // Zero is ignored, so a caller can hand back whatever screen_dc_get answered without testing it.
  if (context != 0) platform::current_screen().release(context);
}

}  // namespace img
