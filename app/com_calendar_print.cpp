/*
 * Draws the calendar pages and the clock picture on one off-screen 24-bit sheet and sends it to
 * the printer as a single page. PrintCalendar checks the printer and the sheet size first, then
 * opens the document, lays out and draws the pages, and puts the clock over them. A scope guard
 * set up before the first check closes the document and the wait form on each return.
 */
#include "app/com_calendar_print.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "app/com_app_commons.h"
#include "app/com_calendar_pages.h"
#include "app/com_clock_lock.h"
#include "app/com_host_seams.h"
#include "design/com_skins_model.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_platform_ui.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_transformations.h"

namespace app {

int32_t calendar_clock_side(int32_t width, int32_t height) {
  // A 2480 x 3508 sheet gives 35.08 * 10 = 350.8, so a side of 350.
  return int32_t(double(std::max(width, height)) / 100 * 10);
}

void DrawCalendarClock(rnd::cRendererSurface& s, const rCalPrintJob& job, double x, double y, double side) {
  if (job.design == nullptr) return;
  std::lock_guard<rnd::TMutexLock> lock(gClockLock);
  s.ResetState();
  const double scene = job.design->SceneWidth();
  rnd::rAffineMatrix m;
  rnd::affine_identity(m);
  rnd::affine_viewport(m, 5, 0, 0, scene, scene, x, y, x + side, y + side);
  s.SetMatrix(m, true);
  job.design->BeginFrame(&s, job.font, &job.date, &job.time, nullptr, nullptr, true);
  job.design->DrawBack(true, false);
  job.design->DrawTime(true, false);
  job.design->DrawGlass(true, false);
}

namespace {

// Ends the document and releases the wait form on every way out of the print.
struct rPrintClose {
  img::cPrinterDC& printer;
  cWaitForm* wait;
  ~rPrintClose() {
    // The states are compared by order: a return before BeginDoc succeeded leaves no document to
    // end, while a failed page still gets its document ended.
    if (printer.State() >= img::cPrinterDC::stDocument) printer.EndDoc();
    if (wait != nullptr) wait->Release();
  }
};

}  // namespace

bool PrintCalendar(img::cPrinterDC& printer, const rCalPrintJob& job) {
  if (job.wait != nullptr) job.wait->Show("   Printing Current Calendar View ... ");
  rPrintClose close{printer, job.wait};
  if (printer.State() != img::cPrinterDC::stReady || job.commons == nullptr || job.scene == nullptr)
    return false;
  std::string name;
  printer.PrinterName(name);
  int32_t w = printer.PhysicalWidth(), h = printer.PhysicalHeight();
  // Without a printer name the physical page size stands. With one, the sheet takes the size of
  // the printable area, whose own offset is not used.
  if (!name.empty()) {
    const pmk::rRectI* area = printer.PrintableRect();
    w = area->right - area->left;
    h = area->bottom - area->top;
  }
  if (w <= 0 || h <= 0) return false;
  img::cBitmap sheet(w, h, img::kind24BGR);
  if (!sheet.Create(0, 0)) return false;
  if (!printer.BeginDoc(job.title)) return false;
  std::vector<rCalPage> pages;
  CalendarLayout(*job.commons, job.months, w, h, pages);
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
  if (target.Attach(&sheet, true) && surface.Attach(&target)) {
    surface.ClearARGB(0xFFFFFFFFu);
    job.scene->DrawPages(surface, pages, nullptr, job.commons->cal_prev != 0, true);
    const int32_t side = calendar_clock_side(w, h);
    DrawCalendarClock(surface, job, w - side, h - side, side);
    surface.Detach();
  }
  if (!printer.BeginPage()) return false;
  printer.DrawBitmap(&sheet, 0, 0);
  return printer.EndPage();
}

}  // namespace app
