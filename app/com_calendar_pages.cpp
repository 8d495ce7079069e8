/*
 * Turns a range of months into page rectangles and paints each page on a surface. The settings
 * give the range and the grid shape, CalendarLayout makes the pages from them, and DrawPages maps
 * each page's box to fixed page units, so the drawing code needs no pixel sizes. Rectangles for
 * hover and clicks are converted back to canvas pixels while that mapping is active. The drawing
 * methods share one font object, so each changes it before its text, and DrawEventText must put
 * the day-number font back. Banners, the event gradient and laid-out event texts are made at first
 * need and kept.
 */
#include "app/com_calendar_pages.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/com_app_commons.h"
#include "design/com_events.h"
#include "framework/pmk_convert.h"
#include "images/pmk_bitmaps.h"
#include "markup/pmk_complex_text.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_transformations.h"

namespace app {

namespace {

constexpr double cnPageAspect = 1.162601626;  // 715 / 615
// Text alignments of the surface: horizontal 1 left, 2 right, 3 centre; vertical 3 centre, 4 top.
constexpr uint8_t cnLeft = 1, cnRight = 2, cnCentre = 3, cnTop = 4;
constexpr double cnCellWidth = 95, cnEventWidth = 75;

constexpr uint32_t cnSeasonFills[4] = {0xFF82D1E0u, 0xFFA8E8D1u, 0xFFF7F0ABu, 0xFFE3D9B3u};

bool is_leap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void advance_month(int32_t& year, int32_t& month) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
}

// A point of the page's world through the surface's transformation, into canvas pixels.
void to_canvas(const rnd::cRendererSurface& s, double& x, double& y) { s.TransformPoint(x, y, true); }

// Converts two opposite corners only, so the result fits as long as the transformation does not
// rotate. It must be called while the page's matrix is set.
pmk::rRectD canvas_rect(const rnd::cRendererSurface& s, double left, double top, double right,
                        double bottom) {
  to_canvas(s, left, top);
  to_canvas(s, right, bottom);
  pmk::rRectD r;
  r.top = top;
  r.left = left;
  r.right = right;
  r.bottom = bottom;
  return r;
}

}  // namespace

int32_t calendar_days_in_month(int32_t year, int32_t month) {
  static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 has 0 days; the check also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

int32_t calendar_iso_weekday(int32_t year, int32_t month, int32_t day) {
  // Sakamoto's method gives 0 = Sunday.
  static constexpr int32_t t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 1 January 2024: 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1,
  // Monday. Adding 7 before the second remainder keeps a negative sum from giving a negative
  // weekday.
  const int32_t w = ((year + year / 4 - year / 100 + year / 400 + t[(month + 11) % 12] + day) % 7 + 7) % 7;
  return w == 0 ? 7 : w;
}

rCalRange calendar_range(const rAppCommons& c) {
  // Months outside 1..12 (an edited or never-written settings document: the stored default is -1)
  // are brought into the year, so that no page names a month that has no name.
  rCalRange r{c.cal_fryr, std::clamp(c.cal_frmo, int32_t(1), int32_t(12)), c.cal_toyr,
              std::clamp(c.cal_tomo, int32_t(1), int32_t(12))};
  // Year * 12 + month numbers the months in one running count, so ranges compare and subtract
  // across years.
  if (r.to_year * 12 + r.to_month < r.from_year * 12 + r.from_month) {
    std::swap(r.from_year, r.to_year);
    std::swap(r.from_month, r.to_month);
  }
  return r;
}

int32_t calendar_month_count(const rCalRange& r) {
  // November 2023 to February 2024 is 24290 - 24287 + 1 = 4 months.
  return (r.to_year * 12 + r.to_month) - (r.from_year * 12 + r.from_month) + 1;
}

int32_t calendar_columns(int32_t cal_cols) { return std::clamp(cal_cols, int32_t(1), cnCalColumnsMax); }

rCalGridShape calendar_grid_shape(const rAppCommons& c, int32_t months) {
  rCalGridShape g;
  const int32_t n = std::max(months, int32_t(1));
  if (c.cal_inro != 0) {
    const int32_t cols = calendar_columns(c.cal_cols);
    const rCalRange range = calendar_range(c);
    // With twelve columns and a range over several years, empty leading cells keep each calendar
    // month in its own column. March 2023 to June 2024 is 16 months: lead 2, total 18, two rows,
    // and both Marches stand in column 3.
    g.lead = cols == 12 && c.cal_fryr != c.cal_toyr && n > 12 ? range.from_month - 1 : 0;
    g.total = n + g.lead;
    g.rows = (g.total - 1) / cols + 1;
    g.columns = std::min(cols, g.total);
  } else {
    // Without a fixed column count the grid is kept near a square: 12 months give a root of 3, so
    // 3 columns and 4 rows. As n is at least 1, the root is never 0 and the division below holds.
    const int32_t root = int32_t(std::lround(std::sqrt(double(n))));
    g.rows = (n - 1) / root + 1;
    g.columns = std::min(n, root);
    g.lead = 0;
    g.total = n;
  }
  return g;
}

void CalendarLayout(const rAppCommons& c, int32_t months, double width, double height,
                    std::vector<rCalPage>& pages) {
  pages.clear();
  if (months < 1) return;
  const rCalRange range = calendar_range(c);
  const rCalGridShape g = calendar_grid_shape(c, months);
  const double cw = (width - 20) / g.columns, ch = (height - 20) / g.rows;
  // The page takes the full cell height first and falls back to the cell width if that is too
  // wide, keeping its proportions. One month on 820 x 620 has a cell of 800 x 600: the box is 590
  // high and about 686 wide, which fits in 790, and is then centred.
  double bh = ch - 10, bw = bh * cnPageAspect;
  if (cw - 10 < bw) {
    bw = cw - 10;
    bh = bw / cnPageAspect;
  }
  double x = 10, y = 10;
  int32_t column = 0, year = range.from_year, month = range.from_month;
  pages.reserve(size_t(months));
  for (int32_t i = 1; i <= g.total; ++i) {
    if (++column > g.columns) column = 1;
    // Leading cells move the position but make no page and do not advance the month, so the first
    // page still shows the range's first month.
    if (i > g.lead) {
      rCalPage& p = pages.emplace_back();
      p.year = year;
      p.month = month;
      p.cell = {y, x, x + cw, y + ch};
      p.box.top = y + (ch - bh) / 2;
      p.box.left = x + (cw - bw) / 2;
      p.box.right = p.box.left + bw;
      p.box.bottom = p.box.top + bh;
      advance_month(year, month);
    }
    if (column == g.columns) {
      x = 10;
      y += ch;
    } else {
      x += cw;
    }
  }
}

rCalMonthGrid calendar_month_grid(int32_t year, int32_t month, bool sunday_first) {
  rCalMonthGrid g;
  g.first_column = calendar_iso_weekday(year, month, 1);
  // Moves Sunday from 7 to 1 and each other weekday one column to the right.
  if (sunday_first) g.first_column = g.first_column % 7 + 1;
  g.days = calendar_days_in_month(year, month);
  // Rows needed for the days plus the empty cells before them. With 31 days from column 6 it is 28
  // / 7 + 2 = 6; with 30 days it is 27 / 7 + 2 = 5. Six rows get lower cells, so that 6 * 78 + 5 *
  // 5 = 493 stays within the 495 units that five rows take.
  g.rows = std::max((g.days + g.first_column - 9) / 7 + 2, int32_t(5));
  if (g.rows > 5) {
    g.cell_height = 78;
    g.text_height = 38;
  }
  return g;
}

// ---- cCalScene

cCalScene::cCalScene(rCalSceneSource source) : mSource(std::move(source)) {
  mFont.SetFont("Arial", rnd::fsBold, 14);
}

cCalScene::~cCalScene() = default;

void cCalScene::DrawBackground(rnd::cRendererSurface& s, double width, double height) {
  s.ClearBytes(245, 245, 245, 255);
  s.SetPenColorBytes(120, 120, 80, 180);
  s.SetPenWidth(0.1);
  for (double y = 0; y < height; y += 15) s.Line(nullptr, 0, y, width, y);
  for (double x = 0; x < width; x += 15) s.Line(nullptr, x, 0, x, height);
  s.PenOff();
}

void cCalScene::DrawPages(rnd::cRendererSurface& s, const std::vector<rCalPage>& pages,
                          std::vector<rCalDayCell>* dayCells, bool showEvents, bool noMarkers) {
  s.SetFont(&mFont);
  // After the call, drawn marks just the months of this list. A banner's rect is renewed only when
  // day cells are asked for too.
  for (rCalBanner& b : mBanners) b.drawn = false;
  // Cells already in the list stay and new ones are appended, so a caller that wants only this
  // drawing's cells must empty it first.
  if (dayCells != nullptr) {
    for (rCalDayCell& cell : *dayCells) {
      if (cell.marker) cell.marker->Reset();
    }
  }
  for (const rCalPage& page : pages) {
    DrawPage(s, page, dayCells, showEvents, noMarkers);
    s.ResetMatrix(true);
  }
}

void cCalScene::DrawBanner(rnd::cRendererSurface& s, int32_t month, bool record) {
  rCalBanner& b = mBanners[month - 1];
  // A banner that was found is kept for later draws, while a failed lookup is repeated at the next
  // one. The month indexes the array directly and must be 1..12, which calendar_range ensures for
  // laid-out pages.
  if (b.banner == nullptr && mSource.banner) {
    rCalBannerImage image;
    if (mSource.banner(month, image) && image.bitmap != nullptr && image.bitmap->IsOpened()) {
      b.banner = image.bitmap;
      b.link = image.link;
      b.has_link = !image.link.empty();
      if (image.full != nullptr && image.full->IsOpened()) b.full = image.full;
      // Without a full picture the poster is the banner itself.
      b.poster = b.full != nullptr ? b.full : b.banner;
    }
  }
  if (b.banner == nullptr) return;
  s.SetImageFilter(1);
  s.DrawBitmapPartXYWH(b.banner, 1, 1, b.banner->Width() - 2, b.banner->Height() - 2, 305, 10, 400, 50, false,
                       nullptr);
  b.drawn = true;
  if (record) b.rect = canvas_rect(s, 305, 10, 705, 60);
}

void cCalScene::DrawPage(rnd::cRendererSurface& s, const rCalPage& page, std::vector<rCalDayCell>* dayCells,
                         bool showEvents, bool noMarkers) {
  const rAppCommons& c = *mSource.commons;
  rnd::rAffineMatrix m;
  rnd::affine_identity(m);
  rnd::affine_viewport(m, 5, 0, 0, cnCalPageWidth, cnCalPageHeight, page.box.left, page.box.top,
                       page.box.right, page.box.bottom);
  s.SetMatrix(m, true);
  s.PenOff();

  const bool seasons = c.cal_seas != 0;
  // One fill for each quarter: January to March use index 0, December uses 11 / 3 = 3.
  s.SetFillColorARGB(seasons ? cnSeasonFills[(page.month - 1) / 3] : 0xFF444444u);
  s.Rectangle(nullptr, 0, 0, cnCalPageWidth, cnCalPageHeight);

  if (page.year == mSource.today_year && page.month == mSource.today_month) {
    s.FillOff();
    s.SetPenColorARGB(0xFFFF0000u);
    // Converts 2 canvas pixels to page units, so the frame of the current month is equally thick
    // on small and large pages.
    s.SetPenWidth(s.InverseScaledLength(2));
    s.Rectangle(nullptr, 0, 0, cnCalPageWidth, cnCalPageHeight);
    s.PenOff();
    s.FillSolid();
  }

  mFont.SetFont("Segoe Print", 0, 32);
  s.SetTextColorARGB(seasons ? 0xFF000000u : 0xFFFDAD18u);
  s.SetTextAlign(cnLeft, cnCentre);
  s.DrawText(c.mFormatSettings.long_months[page.month - 1] + " " + std::to_string(page.year), nullptr, 10,
             35);

  DrawBanner(s, page.month, dayCells != nullptr);

  const bool sunday_first = c.cal_ssun != 0;
  mFont.SetFont("Arial", rnd::fsBold, 16);
  s.SetTextColorARGB(0xFFFFFFFFu);
  s.SetTextAlign(cnCentre, cnCentre);
  s.SetFillColorBytes(110, 110, 110, 255);
  for (int32_t i = 0; i < 7; ++i) {
    const double x = 10 + i * 100.0;
    s.RectangleXYWH(nullptr, x, 70, 95, 30);
    // long_days counts from Sunday; the week starts on Sunday or Monday.
    s.DrawText(c.mFormatSettings.long_days[(i + (sunday_first ? 0 : 1)) % 7], nullptr, x + 47.5, 85);
  }

  const rCalMonthGrid g = calendar_month_grid(page.year, page.month, sunday_first);
  mFont.SetFont("Times New Roman", 0, 30);
  s.SetTextColorARGB(0xFF000000u);
  s.SetTextAlign(cnRight, cnTop);
  double x = 10, y = 105;
  // Counts 1 Monday to 7 Sunday whatever the first column is, so the weekend test below works for
  // both week starts. It must advance on grey cells too.
  int32_t weekday = sunday_first ? 7 : 1;
  int32_t d = 0;
  enum { before, inside, after } state = before;
  for (int32_t n = 1; n <= g.rows * 7; ++n) {
    // The state only moves forward: before, inside, after. For 30 days from column 3, cells 1 and
    // 2 are grey, cell 3 is day 1, cell 32 is day 30, and cells 33 to 35 are grey again.
    if (state == before && n == g.first_column) state = inside;
    if (state == inside && d + 1 > g.days) state = after;
    if (state != inside) {
      s.SetFillColorBytes(178, 178, 178, 255);
      s.RectangleXYWH(nullptr, x, y, cnCellWidth, g.cell_height);
    } else {
      ++d;
      if (showEvents && page.year == mSource.today_year && page.month == mSource.today_month &&
          d == mSource.today_day) {
        s.SetFillColorARGB(0xFFFF0000u);
        // Drawn before the cell, which then covers all but a border 5 units wide. That border
        // fills the gap to the neighbouring cells without overlapping them.
        s.RectangleXYWH(nullptr, x - 5, y - 5, 105, g.cell_height + 10);
      }
      dsn::rClockEvent* first = nullptr;
      dsn::rClockEvent* further = nullptr;
      dsn::rClockEvent* shown = nullptr;
      if (showEvents && mSource.events != nullptr) {
        // Relies on events of one day standing next to each other, as the search ends at the first
        // other day after a match. The last event with its shown flag set wins, otherwise the
        // first one; further is set as soon as there is a second.
        for (dsn::rClockEvent& e : *mSource.events) {
          const bool same = e.year == page.year && e.month == page.month && e.day == d;
          if (first == nullptr) {
            if (same) first = &e;
          } else if (same) {
            further = &e;
          } else {
            break;
          }
          if (same && e.shown != 0) shown = &e;
        }
        if (shown == nullptr) shown = first;
      }
      if (shown != nullptr) {
        if (!mEventGradient) {
          mEventGradient = std::make_unique<rnd::cGradientLinearY>(0, 100);
          mEventGradient->SetTieTo(1);
          mEventGradient->SetFitTo(1);
          mEventGradient->AddStopBytes(254, 230, 0, 175, 255);
          mEventGradient->AddStopBytes(249, 139, 1, 14, 255);
        }
        s.SetFillGradient(mEventGradient.get());
      } else {
        s.SetFillColorARGB(0xFFFFFFFFu);
      }
      s.RectangleXYWH(nullptr, x, y, cnCellWidth, g.cell_height);
      s.SetFillColorARGB(0xFFFFFFFFu);

      rCalDayCell* cell = nullptr;
      if (dayCells != nullptr) {
        // The pointer is good for this day only, since the next emplace_back may move the cells.
        // The hit test is allocated separately and stays where it is.
        cell = &dayCells->emplace_back();
        cell->day = d;
        cell->year = page.year;
        cell->month = page.month;
        cell->box = canvas_rect(s, x, y, x + cnCellWidth, y + g.cell_height);
      }
      if (further != nullptr && !noMarkers) {
        const double cx = x + 77, cy = y + g.cell_height - 18;
        rnd::cHitTest* test = nullptr;
        if (cell != nullptr) {
          cell->marker = std::make_unique<rnd::cHitTest>();
          test = cell->marker.get();
        }
        s.SetOpacityF(0.5);
        s.SetFillColorARGB(0xFFFF0000u);
        s.Circle(test, cx, cy, 12);
        s.SetPenColorARGB(0xFFFFFFFFu);
        s.SetPenWidth(3);
        s.SetOpacityF(1);
        s.Line(nullptr, cx - 7.2, cy, cx + 7.2, cy);
        s.Line(nullptr, cx, cy - 7.2, cx, cy + 7.2);
        s.PenOff();
        if (cell != nullptr) {
          cell->marker_x = cx;
          cell->marker_y = cy;
          // Centre and lengths are stored in canvas pixels, because the page's matrix is no longer
          // set when they are read back.
          to_canvas(s, cell->marker_x, cell->marker_y);
          cell->marker_radius = s.ScaledLength(12);
          cell->marker_arm = s.ScaledLength(7.2);
          cell->marker_pen = s.ScaledLength(3);
        }
      }
      s.SetTextColorARGB(weekday >= 6 ? 0xFFFF0000u : 0xFF000000u);
      s.DrawText(std::to_string(d), nullptr, x + 85, y + 10);
      if (shown != nullptr) DrawEventText(s, shown, x, y, g.text_height);
    }
    weekday = weekday % 7 + 1;
    if (n % 7 == 0) {
      x = 10;
      y += g.cell_height + 5;
    } else {
      x += 100;
    }
  }
}

void cCalScene::DrawEventText(rnd::cRendererSurface& s, void* entry, double x, double y, double allowed) {
  auto& event = *static_cast<dsn::rClockEvent*>(entry);
  mFont.SetFont("Times New Roman", 0, 20);
  s.SetTextColorARGB(0xFF000000u);
  // The laid-out text is kept in the event and used again by later draws, so code that changes the
  // name must also empty rich_text for the change to appear.
  if (!event.rich_text) {
    auto text = std::make_shared<mkp::cComplexText>();
    std::string markup;
    pmk::markup_from_bars(event.name, markup);
    // A text that does not parse, format or lay out is left out and tried again at the next draw.
    if (text->SetText(markup + "~)") && text->Format(&s, &mFont, 1, 5, s.GetTextSpacing(), 1) &&
        text->Layout(cnEventWidth))
      event.rich_text = std::move(text);
  }
  if (event.rich_text) {
    const double spacing = s.GetTextSpacing();
    const double w = event.rich_text->Width(), h = event.rich_text->Height() - spacing;
    const double px = x + 5, py = y + 10 + 30 - (spacing + 3);
    s.SetTextAlign(cnLeft, cnTop);
    double scale = 1;
    // Shrinks by the smaller ratio and never enlarges: a text 100 wide and 90 high with 45 allowed
    // has ratios 0.75 and 0.5, so 0.5 is used.
    if (w > cnEventWidth || h > allowed)
      scale = std::min(w > cnEventWidth ? cnEventWidth / w : 1.0, h > allowed ? allowed / h : 1.0);
    if (scale != 1) {
      // Moving the text's corner to the origin and back makes it the fixed point of the scaling;
      // otherwise the text would also shift.
      s.Translate(-px, -py);
      s.Scale(scale, scale);
      s.Translate(px, py);
    }
    event.rich_text->Render(&s, 2, px, py, nullptr);
    if (scale != 1) s.ResetTransformations(true);
  }
  // DrawPage sets this font and alignment once before its day loop, so without these lines the
  // following day numbers would take the event text's size and alignment.
  mFont.SetFont("Times New Roman", 0, 30);
  s.SetTextColorARGB(0xFF000000u);
  s.SetTextAlign(cnRight, cnTop);
}

}  // namespace app
