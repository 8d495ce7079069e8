// The calendar's month pages: the layout that places a range of months as pages in a grid on a canvas
// (CalendarLayout), and the scene that draws them (cCalScene): title, banner, weekday header, day cells
// with the design's events. The calendar window draws them on screen and reads back the page, day-cell
// and banner rectangles for hover and clicks; printing draws the same pages onto its sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_rect.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_gradient.h"
#include "render/pmk_renderer_hit_test.h"

namespace rnd {
class cRendererSurface;
}  // namespace rnd
namespace img {
class cBitmap;
}  // namespace img
namespace dsn {
class cClockEvents;
}  // namespace dsn

namespace app {

class rAppCommons;

// A page is drawn in world units of 715 x 615 (landscape) mapped into its page box.
inline constexpr double cnCalPageWidth = 715.0;
inline constexpr double cnCalPageHeight = 615.0;
// "Months in row" reads at most 60 columns; stored settings outside 1..60 are brought into it.
inline constexpr int32_t cnCalColumnsMax = 60;

// One page of a layout: its month and, in canvas pixels, the grid cell and the box the page fills.
struct rCalPage {
  int32_t year = 0, month = 0;
  pmk::rRectD cell{};
  pmk::rRectD box{};
};

// One day cell of the drawn page (one-month view): the cell in canvas pixels and, for a day with
// several events, the marker's hit test and geometry in canvas pixels.
struct rCalDayCell {
  int32_t day = 0, year = 0, month = 0;
  pmk::rRectD box{};
  std::unique_ptr<rnd::cHitTest> marker;
  double marker_x = 0, marker_y = 0, marker_radius = 0, marker_arm = 0, marker_pen = 0;
};

// The grid of pages: rows x columns cells, the first lead of them left empty, total = lead + months.
struct rCalGridShape {
  int32_t rows = 0, columns = 0, lead = 0, total = 0;
};

// The first and last month of the shown range, in order (the settings may name them either way).
struct rCalRange {
  int32_t from_year = 0, from_month = 0, to_year = 0, to_month = 0;
};
rCalRange calendar_range(const rAppCommons& commons);
// The months from the range's first to its last, both included.
int32_t calendar_month_count(const rCalRange& range);
int32_t calendar_columns(int32_t cal_cols);
rCalGridShape calendar_grid_shape(const rAppCommons& commons, int32_t months);
// Empties pages and fills them with one page per month for a canvas of width x height pixels.
void CalendarLayout(const rAppCommons& commons, int32_t months, double width, double height,
                    std::vector<rCalPage>& pages);

// The day grid of one month page: the column (1..7) of the first day, the number of days and rows
// (at least 5), the cell height and the height an event text may take.
struct rCalMonthGrid {
  int32_t first_column = 1, days = 0, rows = 5;
  double cell_height = 95, text_height = 45;
};
rCalMonthGrid calendar_month_grid(int32_t year, int32_t month, bool sunday_first);
// 1 Monday .. 7 Sunday.
int32_t calendar_iso_weekday(int32_t year, int32_t month, int32_t day);
int32_t calendar_days_in_month(int32_t year, int32_t month);

// A design's banner picture for a month: the banner, the full banner when the design has one, the
// link the banner carries. Bitmaps belong to the design.
struct rCalBannerImage {
  img::cBitmap* bitmap = nullptr;
  img::cBitmap* full = nullptr;
  std::string link;
};

struct rCalBanner {
  img::cBitmap* banner = nullptr;
  img::cBitmap* full = nullptr;
  img::cBitmap* poster = nullptr;
  std::string link;
  pmk::rRectD rect{};
  bool has_link = false;
  bool drawn = false;
};

// What the scene reads outside itself: the settings, today (the clock's shown date), the design's
// events (nil without a design) and its banners (a lookup answering false for a month without one).
struct rCalSceneSource {
  const rAppCommons* commons = nullptr;
  int32_t today_year = 0, today_month = 0, today_day = 0;
  dsn::cClockEvents* events = nullptr;
  std::function<bool(int32_t month, rCalBannerImage& out)> banner;
};

class cCalScene {
 public:
  explicit cCalScene(rCalSceneSource source);
  ~cCalScene();
  cCalScene(const cCalScene&) = delete;
  cCalScene& operator=(const cCalScene&) = delete;

  rCalSceneSource& Source() { return mSource; }
  // The squared background of the on-screen canvas.
  void DrawBackground(rnd::cRendererSurface& surface, double width, double height);
  // Every page of the list. dayCells, when given, is filled with the drawn cells; showEvents draws
  // today's cell border and the events; noMarkers leaves out the markers of days with several events.
  void DrawPages(rnd::cRendererSurface& surface, const std::vector<rCalPage>& pages,
                 std::vector<rCalDayCell>* dayCells, bool showEvents, bool noMarkers);
  // Month 1..12.
  const rCalBanner& Banner(int32_t month) const { return mBanners[size_t(month - 1) % 12]; }

 private:
  void DrawPage(rnd::cRendererSurface& surface, const rCalPage& page, std::vector<rCalDayCell>* dayCells,
                bool showEvents, bool noMarkers);
  void DrawBanner(rnd::cRendererSurface& surface, int32_t month, bool record);
  void DrawEventText(rnd::cRendererSurface& surface, void* event, double x, double y, double allowed);

  rCalSceneSource mSource;
  rnd::cFontWinTT mFont;
  std::unique_ptr<rnd::cGradientLinearY> mEventGradient;
  rCalBanner mBanners[12];
};

}  // namespace app
