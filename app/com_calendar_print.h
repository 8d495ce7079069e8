// Calendar printing: the shown range on one sheet, the month pages laid out for the printer's page as
// on screen (without the screen's grid and markers), and the clock picture, at the shown time, in the
// square of a tenth of the sheet's longer side at its bottom-right corner.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_datetime.h"

namespace img {
class cPrinterDC;
}  // namespace img
namespace rnd {
class cRendererSurface;
class cFontWinTT;
}  // namespace rnd
namespace dsn {
class rSkinClock;
}  // namespace dsn

namespace app {

class rAppCommons;
class cCalScene;
class cWaitForm;

// The side of the clock's square on a W x H sheet: a tenth of the longer side, truncated.
int32_t calendar_clock_side(int32_t width, int32_t height);

struct rCalPrintJob {
  const rAppCommons* commons = nullptr;
  int32_t months = 1;                 // the calendar window's month count
  cCalScene* scene = nullptr;         // the calendar window's page scene
  dsn::rSkinClock* design = nullptr;  // nil: no clock picture
  rnd::cFontWinTT* font = nullptr;    // the font engine of the clock picture
  pmk::rDate date{};                  // the clock's shown date and time
  pmk::rTime time{};
  std::string title;  // the document's name
  cWaitForm* wait = nullptr;
};

// Prints the sheet; false (and nothing printed) when there is no printer or a step failed. The
// document is always ended and the wait form released.
bool PrintCalendar(img::cPrinterDC& printer, const rCalPrintJob& job);

// The clock picture: the design's back, time and glass layers mapped into the square
// (x, y)-(x + side, y + side) of the surface, under the clock lock.
void DrawCalendarClock(rnd::cRendererSurface& surface, const rCalPrintJob& job, double x, double y,
                       double side);

}  // namespace app
