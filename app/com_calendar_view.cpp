/*
 * Keeps the calendar's month range, lays out its pages and turns pointer polls and clicks into
 * range changes, pop-ups and event switches. The range lives in the shared commons; a handler
 * writes it there and calls Changed, which brings the heading, the month count and the pages back
 * in line. Render records the day cells of a one-month view, PollPointer finds what lies under the
 * pointer and stores it in mHot, and the clicks act on mHot. Since mHot points into the page and
 * cell lists, whoever rebuilds a list must drop the pointers into it, under mLock.
 */
#include "app/com_calendar_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/com_app_commons.h"
#include "design/com_events.h"
#include "framework/pmk_convert.h"
#include "render/pmk_renderer.h"

namespace app {

namespace {

// Months counted from year 0, so that adding months is one addition.
int32_t month_index(int32_t year, int32_t month) { return year * 12 + month - 1; }
// The inverse of month_index: December 2024 is 2024 * 12 + 11 = 24299, which divides back into
// year 2024 and remainder 11, month 12.
void from_index(int32_t index, int32_t& year, int32_t& month) {
  year = index / 12;
  month = index % 12 + 1;
}

double first_day(int32_t year, int32_t month) {
  double serial = 0;
  dsn::date_serial(year, month, 1, serial);
  return serial;
}

// All four edges count as inside, so a point on an edge shared by two boxes is in both; the
// callers take the first match.
bool contains(const pmk::rRectD& r, double x, double y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

std::string caption(std::string_view text) {
  std::string out;
  pmk::localize_caption(text, 0, out);
  return out;
}

// The preset lengths of the range combo, index 1..10; index 0 is all events.
constexpr int32_t cnRangeMonths[] = {0, 1, 2, 3, 4, 5, 6, 12, 24, 60, 120};

}  // namespace

cCalView::cCalView(rAppCommons& commons, dsn::cClockEvents* events, cCalViewHost& host)
    : mCommons(commons), mEvents(events), mHost(host), mScene({}) {
  // The heading is ready after construction, but the page list stays empty until the first
  // Relayout brings the control's size.
  int32_t y = 0, m = 0, d = 0;
  mHost.Today(y, m, d);
  rCalSceneSource& source = mScene.Source();
  source.commons = &mCommons;
  source.events = mEvents;
  source.today_year = y;
  source.today_month = m;
  source.today_day = d;
  EventSpan(mOverview[0], mOverview[1], mOverview[2], mOverview[3]);
  mOverviewArmed = true;
  SetRange(y, m, y, m);
  UpdateTitle();
}

std::string cCalView::MonthLabel(int32_t year, int32_t month) const {
  return mCommons.mFormatSettings.long_months[size_t(month - 1) % 12] + " " + std::to_string(year);
}

void cCalView::EventSpan(int32_t& fy, int32_t& fm, int32_t& ty, int32_t& tm) {
  // The span is worked out at the first call and kept for the life of the view. Without events
  // both of its ends are today's month.
  if (!mSpanCached) {
    // The events carry their occurrence's date beside its date-time: the earliest and the latest
    // event give the span's months.
    const dsn::rClockEvent* first = nullptr;
    const dsn::rClockEvent* last = nullptr;
    if (mEvents != nullptr) {
      for (const dsn::rClockEvent& e : *mEvents) {
        if (first == nullptr || e.when < first->when) first = &e;
        if (last == nullptr || e.when > last->when) last = &e;
      }
    }
    int32_t y = 0, m = 0, d = 0;
    mHost.Today(y, m, d);
    mSpan[0] = mSpan[2] = y;
    mSpan[1] = mSpan[3] = m;
    if (first != nullptr) {
      mSpan[0] = first->year;
      mSpan[1] = first->month;
      mSpan[2] = last->year;
      mSpan[3] = last->month;
    }
    mSpanCached = true;
  }
  fy = mSpan[0];
  fm = mSpan[1];
  ty = mSpan[2];
  tm = mSpan[3];
}

void cCalView::SetRange(int32_t fy, int32_t fm, int32_t ty, int32_t tm) {
  mCommons.cal_fryr = fy;
  mCommons.cal_frmo = fm;
  mCommons.cal_toyr = ty;
  mCommons.cal_tomo = tm;
}

void cCalView::UpdateTitle() {
  const rAppCommons& c = mCommons;
  // 30.4375 is the mean month length, 365.25 / 12. January to March 2023 is 59 days, 1.94 months,
  // rounded to 2, plus 1 for the last month: 3. The absolute value gives a range whose To lies
  // before its From the same count.
  const double days = std::fabs(first_day(c.cal_toyr, c.cal_tomo) - first_day(c.cal_fryr, c.cal_frmo));
  mMonthCount = int32_t(std::lround(days / 30.4375)) + 1;
  int32_t fy = 0, fm = 0, ty = 0, tm = 0;
  EventSpan(fy, fm, ty, tm);
  const std::string count = std::to_string(mMonthCount);
  if (mMonthCount < 2) {
    mHeading = caption("Calendar (double click outside days to see more)");
  } else if (c.cal_fryr == fy && c.cal_frmo == fm && c.cal_toyr == ty && c.cal_tomo == tm) {
    mHeading =
        caption("Calendar - All Clock Events - ") + count + caption(" months (click on month to display)");
  } else {
    mHeading = caption("Calendar - Showing ") + count + caption(" months (click on month to display)");
  }
  // An open pop-up belongs to a day of the range being left, so it goes with it.
  if (mHost.PopupOpen()) {
    mHot.day = nullptr;
    mHost.ReleasePopup();
  }
}

int32_t cCalView::RangeIndex() {
  int32_t fy = 0, fm = 0, ty = 0, tm = 0;
  EventSpan(fy, fm, ty, tm);
  const rAppCommons& c = mCommons;
  // The full event span is tested before the lengths, so a span of exactly 12 months answers 0 and
  // not 7. A length without a preset, such as 7 months, ends at -1.
  if (c.cal_fryr == fy && c.cal_frmo == fm && c.cal_toyr == ty && c.cal_tomo == tm) return 0;
  for (int32_t i = 1; i <= 10; ++i) {
    if (cnRangeMonths[i] == mMonthCount) return i;
  }
  return -1;
}

void cCalView::Changed() {
  // The title comes first because it recounts mMonthCount, which the layout uses.
  UpdateTitle();
  Relayout(mWidth, mHeight);
}

void cCalView::FromMonth(int32_t index) {
  // Choosing the month already set changes nothing, so a longer range is not cut down by it.
  // Another month makes the range that single month, whereas the To handlers move just the end.
  if (index < 0 || index > 11 || mCommons.cal_frmo == index + 1) return;
  SetRange(mCommons.cal_fryr, index + 1, mCommons.cal_fryr, index + 1);
  Changed();
}

void cCalView::FromYear(int32_t year) {
  if (year < cnCalYearMin || year > cnCalYearMax || mCommons.cal_fryr == year) return;
  SetRange(year, mCommons.cal_frmo, year, mCommons.cal_frmo);
  Changed();
}

void cCalView::ToMonth(int32_t index) {
  if (index < 0 || index > 11 || mCommons.cal_tomo == index + 1) return;
  mCommons.cal_tomo = index + 1;
  Changed();
}

void cCalView::ToYear(int32_t year) {
  if (year < cnCalYearMin || year > cnCalYearMax || mCommons.cal_toyr == year) return;
  mCommons.cal_toyr = year;
  Changed();
}

void cCalView::Range(int32_t index) {
  int32_t fy = 0, fm = 0, ty = 0, tm = 0;
  if (index >= 1 && index <= 10) {
    fy = mCommons.cal_fryr;
    fm = mCommons.cal_frmo;
    // The last month is included, hence the -1. From November 2024 (24298), three months end at
    // 24300, which is January 2025.
    from_index(month_index(fy, fm) + cnRangeMonths[index] - 1, ty, tm);
  } else {
    EventSpan(fy, fm, ty, tm);
  }
  const rAppCommons& c = mCommons;
  if (c.cal_fryr == fy && c.cal_frmo == fm && c.cal_toyr == ty && c.cal_tomo == tm) return;
  SetRange(fy, fm, ty, tm);
  Changed();
}

void cCalView::ZoomInto(int32_t year, int32_t month) {
  // The way back stays shut until PollPointer has counted enough polls, so a double click right
  // after the zoom does not return at once. The range being left is saved before SetRange
  // overwrites it.
  mOverviewArmed = false;
  mArming = true;
  mArmingTicks = 0;
  mOverview[0] = mCommons.cal_fryr;
  mOverview[1] = mCommons.cal_frmo;
  mOverview[2] = mCommons.cal_toyr;
  mOverview[3] = mCommons.cal_tomo;
  SetRange(year, month, year, month);
  // Click already holds this lock, and Relayout takes it again below, so the mutex has to be
  // recursive.
  std::lock_guard<std::recursive_mutex> lock(mLock);
  mHot.page = nullptr;
  Changed();
}

void cCalView::CurrentMonth() {
  const rAppCommons& c = mCommons;
  // With a single month shown, the range is first widened to the event span, so that ZoomInto
  // saves that span as the overview instead of one month.
  if (c.cal_fryr == c.cal_toyr && c.cal_frmo == c.cal_tomo) {
    int32_t fy = 0, fm = 0, ty = 0, tm = 0;
    EventSpan(fy, fm, ty, tm);
    SetRange(fy, fm, ty, tm);
  }
  int32_t y = 0, m = 0, d = 0;
  mHost.Today(y, m, d);
  ZoomInto(y, m);
}

void cCalView::Step(bool forth) {
  const int32_t a = month_index(mCommons.cal_fryr, mCommons.cal_frmo);
  const int32_t b = month_index(mCommons.cal_toyr, mCommons.cal_tomo);
  // The new block has the same length and touches the old one. March to May 2024 is 24290 to
  // 24292: back starts at 24287 and gives December to February, forth starts at 24293 and gives
  // June to August.
  const int32_t c = forth ? std::max(a, b) + 1 : std::min(a, b) - mMonthCount;
  const int32_t d = c + mMonthCount - 1;
  int32_t cy = 0, cm = 0, dy = 0, dm = 0;
  from_index(c, cy, cm);
  from_index(d, dy, dm);
  // The years stay inside the range the calendar shows; the months are kept.
  SetRange(std::clamp(cy, cnCalYearMin, cnCalYearMax), cm, std::clamp(dy, cnCalYearMin, cnCalYearMax), dm);
  Changed();
}

void cCalView::Back() { Step(false); }
void cCalView::Next() { Step(true); }

void cCalView::ToOverview() {
  if (!mOverviewArmed) return;
  mOverviewArmed = false;
  SetRange(mOverview[0], mOverview[1], mOverview[2], mOverview[3]);
  Changed();
}

void cCalView::Relayout(double width, double height) {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  mWidth = width;
  mHeight = height;
  // The hot pointers lead into the two lists replaced below, so they are cleared first.
  mHot = {};
  mDayCells.clear();
  CalendarLayout(mCommons, mMonthCount, width, height, mPages);
}

void cCalView::Render(rnd::cRendererSurface& surface) {
  surface.ClearBytes(0, 0, 0, 0);
  mScene.DrawBackground(surface, mWidth, mHeight);
  std::lock_guard<std::recursive_mutex> lock(mLock);
  mDayCells.clear();
  mScene.DrawPages(surface, mPages, mMonthCount == 1 ? &mDayCells : nullptr, true, false);
  // The hot day and marker were cells of the list just made anew.
  mHot.day = mHot.marker = nullptr;
}

bool cCalView::PollPointer(double x, double y) {
  const rHot before = mHot;
  {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mHot = {};
    if (mMonthCount == 1) {
      for (int32_t m = 1; m <= 12 && mHot.banner == nullptr; ++m) {
        const rCalBanner& b = mScene.Banner(m);
        if (b.has_link && b.drawn && contains(b.rect, x, y)) mHot.banner = &b;
      }
      // A banner hides the cells beneath it. Within a cell the marker is tested before the box, so
      // a pointer on the marker does not count as one on the day.
      for (const rCalDayCell& cell : mDayCells) {
        if (mHot.banner != nullptr) break;
        if (cell.marker && cell.marker->TestInt(int32_t(x), int32_t(y))) {
          mHot.marker = &cell;
          break;
        }
        if (contains(cell.box, x, y)) {
          mHot.day = &cell;
          break;
        }
      }
    } else {
      for (const rCalPage& page : mPages) {
        if (contains(page.box, x, y)) {
          mHot.page = &page;
          break;
        }
      }
    }
  }
  if (mArming && ++mArmingTicks >= cnCalArmingPolls) {
    mArming = false;
    mOverviewArmed = true;
  }
  return !(before == mHot);
}

void cCalView::NextEvent(const rCalDayCell& cell) {
  if (mEvents == nullptr) return;
  std::vector<dsn::rClockEvent*> day;
  for (dsn::rClockEvent& e : *mEvents) {
    if (e.year == cell.year && e.month == cell.month && e.day == cell.day) day.push_back(&e);
  }
  if (day.size() < 2) return;
  size_t shown = 0;
  for (size_t i = 0; i < day.size(); ++i) {
    if (day[i]->shown != 0) shown = i;
  }
  // Moves on from the last flagged event and wraps round: with the second of three shown, the
  // third is next, then the first. If none is flagged, the second is chosen. Afterwards exactly
  // one event of the day is flagged.
  const size_t next = shown + 1 == day.size() ? 0 : shown + 1;
  for (size_t i = 0; i < day.size(); ++i) day[i]->shown = i == next ? 1 : 0;
}

bool cCalView::Click() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  if (mHot.page != nullptr) {
    // Year and month are passed by value, because the zoom rebuilds the list this page lives in.
    ZoomInto(mHot.page->year, mHot.page->month);
    return true;
  }
  if (mHot.day != nullptr) {
    const rCalDayCell& cell = *mHot.day;
    // Both tests are needed: some paths release the pop-up without clearing mPopupDay, so the
    // stored date alone does not prove that it is open.
    if (mHost.PopupOpen() && IsPopupDay(cell)) {
      mPopupDay[0] = mPopupDay[1] = mPopupDay[2] = 0;
      mHost.ReleasePopup();
    } else {
      mHost.ShowDayPopup(cell);
      mPopupDay[0] = cell.year;
      mPopupDay[1] = cell.month;
      mPopupDay[2] = cell.day;
    }
    return false;
  }
  if (mHot.banner != nullptr) {
    mHost.ShowPosterPopup(*mHot.banner);
    return false;
  }
  if (mHot.marker != nullptr) {
    NextEvent(*mHot.marker);
    return true;
  }
  return false;
}

void cCalView::DoubleClick() {
  if (!PointerHand()) {
    ToOverview();
  } else if (mHot.day != nullptr && mHost.PopupOpen() && IsPopupDay(*mHot.day)) {
    mHost.ReleasePopup();
  }
}

}  // namespace app
