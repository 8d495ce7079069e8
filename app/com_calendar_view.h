// The calendar window's logic without a window: the shown range (From, To, presets, Back, Next,
// Current Month, To Overview), the heading, the pages laid out for the control's size, what is under
// the pointer (page, day, marker, banner), the clicks (zoom into a month, a day's pop-up on and off, a
// poster, the next event of a busy day) and the hover label of narrow pages. The form over
// platform::form only mirrors it; the tests drive it headless.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/com_calendar_pages.h"

namespace dsn {
class cClockEvents;
}  // namespace dsn

namespace app {

class rAppCommons;

// The years the range may show.
inline constexpr int32_t cnCalYearMin = 1900, cnCalYearMax = 2099;
// Polls (25 ms each) after zooming into a month before the way back to the overview opens.
inline constexpr int32_t cnCalArmingPolls = 10;
// Pages narrower than this show their month's name above them while hovered.
inline constexpr double cnCalLabelWidth = 150;

// What the view reaches outside itself: today (the clock's shown date and time) and the pop-ups.
class cCalViewHost {
 public:
  virtual ~cCalViewHost() = default;
  virtual void Today(int32_t& year, int32_t& month, int32_t& day) const = 0;
  virtual bool PopupOpen() const = 0;
  virtual void ReleasePopup() = 0;
  // The cell and banner rectangles are in the control's pixels.
  virtual void ShowDayPopup(const rCalDayCell& cell) = 0;
  virtual void ShowPosterPopup(const rCalBanner& banner) = 0;
};

// The label above a hovered narrow page: text, position and horizontal alignment (1 left, 2 right,
// 3 centre; always top-aligned).
struct rCalHoverLabel {
  bool shown = false;
  std::string text;
  double x = 0, y = 0;
  uint8_t align = 3;
};

class cCalView {
 public:
  // Opens on today's month; the overview (all events) is armed.
  cCalView(rAppCommons& commons, dsn::cClockEvents* events, cCalViewHost& host);

  // Guards the pages and day cells (and the hot references) against the render.
  std::recursive_mutex& Lock() { return mLock; }
  int32_t MonthCount() const { return mMonthCount; }
  const std::string& Heading() const { return mHeading; }
  cCalScene& Scene() { return mScene; }
  const std::vector<rCalPage>& Pages() const { return mPages; }
  const std::vector<rCalDayCell>& DayCells() const { return mDayCells; }
  bool OverviewEnabled() const { return mOverviewArmed || mArming; }

  // The controls as the window sets them: the preset index (0 all events, 1..6 months, 7 one year,
  // 8 two, 9 five, 10 ten years; -1 none), the months' indices 0..11 and the years.
  int32_t RangeIndex();
  // The handlers of the controls and buttons.
  void FromMonth(int32_t index);
  void FromYear(int32_t year);
  void ToMonth(int32_t index);
  void ToYear(int32_t year);
  void Range(int32_t index);
  void CurrentMonth();
  void Back();
  void Next();
  void ToOverview();

  // The control's size changed: the pages are laid out again.
  void Relayout(double width, double height);
  // The on-screen render: background and pages; in the one-month view the day cells are recorded.
  void Render(rnd::cRendererSurface& surface);
  // The 25 ms poll with the pointer in control pixels; answers whether the hover changed (repaint).
  bool PollPointer(double x, double y);
  // A press of the left button; answers whether the pages must be drawn again.
  bool Click();
  void DoubleClick();
  // The hover label for a control of the width; text_width measures a text in the label's font.
  template <class F>
  rCalHoverLabel HoverLabel(double width, F text_width) const;

  const rCalPage* HotPage() const { return mHot.page; }
  const rCalDayCell* HotDay() const { return mHot.day; }
  const rCalDayCell* HotMarker() const { return mHot.marker; }
  const rCalBanner* HotBanner() const { return mHot.banner; }
  // The day whose pop-up is open (kept as its date: the cells are made anew at every render).
  bool IsPopupDay(const rCalDayCell& cell) const {
    return mPopupDay[0] == cell.year && mPopupDay[1] == cell.month && mPopupDay[2] == cell.day;
  }
  std::string MonthLabel(int32_t year, int32_t month) const;
  bool PointerHand() const {
    return mHot.page != nullptr || mHot.day != nullptr || mHot.marker != nullptr || mHot.banner != nullptr;
  }

 private:
  struct rHot {
    const rCalPage* page = nullptr;
    const rCalDayCell* day = nullptr;
    const rCalDayCell* marker = nullptr;
    const rCalBanner* banner = nullptr;
    bool operator==(const rHot&) const = default;
  };
  void EventSpan(int32_t& fy, int32_t& fm, int32_t& ty, int32_t& tm);
  void SetRange(int32_t fy, int32_t fm, int32_t ty, int32_t tm);
  void UpdateTitle();
  void Changed();
  void ZoomInto(int32_t year, int32_t month);
  void Step(bool forth);
  void NextEvent(const rCalDayCell& cell);

  rAppCommons& mCommons;
  dsn::cClockEvents* mEvents;
  cCalViewHost& mHost;
  cCalScene mScene;
  std::recursive_mutex mLock;
  std::vector<rCalPage> mPages;
  std::vector<rCalDayCell> mDayCells;
  double mWidth = 0, mHeight = 0;
  int32_t mMonthCount = 1;
  std::string mHeading;
  bool mSpanCached = false;
  int32_t mSpan[4] = {};
  bool mOverviewArmed = false;
  bool mArming = false;
  int32_t mArmingTicks = 0;
  int32_t mOverview[4] = {};
  rHot mHot;
  int32_t mPopupDay[3] = {};
};

template <class F>
rCalHoverLabel cCalView::HoverLabel(double width, F text_width) const {
  rCalHoverLabel label;
  const rCalPage* page = mHot.page;
  if (page == nullptr || page->box.right - page->box.left >= cnCalLabelWidth) return label;
  label.shown = true;
  label.text = MonthLabel(page->year, page->month);
  const double half = text_width(label.text) / 2;
  label.x = (page->box.left + page->box.right) / 2;
  if (label.x + half > width - 10) {
    label.align = 2;
    label.x = width - 10;
  }
  if (label.x - half < 10) {
    label.align = 1;
    label.x = 10;
  }
  label.y = page->box.top > 10 ? page->box.top : 10;
  return label;
}

}  // namespace app
