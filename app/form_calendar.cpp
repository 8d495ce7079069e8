/*
 * Shows a calendar view in a resizable window and lets the pointer and a row of buttons drive it.
 * A button or a click changes the view, and TCalControl::Relayout then lays the pages out for the
 * control's size and renders them again into its one layer. Hovering takes a shorter path:
 * PollPointer asks for a repaint, and PaintOverlay draws the highlight over the pages. Show
 * creates the heading and the calendar control once their drawable windows exist, so Changed has
 * to work without them.
 */
#include "app/form_calendar.h"

#include <algorithm>

#include "app/com_app_commons.h"

namespace app {

namespace {

platform::control_options at(std::string caption, platform::rect bounds) {
  platform::control_options o;
  o.caption = std::move(caption);
  o.bounds = bounds;
  return o;
}

constexpr int cnFormWidth = 594, cnFormHeight = 632;
constexpr int cnHeadingHeight = 32, cnBarHeight = 34;
constexpr uint32_t cnHotFrame = 0xFF008000u;

}  // namespace

void TCalLayerScene::Render(std::int32_t, std::int32_t) { mView.Render(Renderer()); }

TCalControl::TCalControl(platform::control& drawable, cCalView& view)
    : TNRVCompositeCustomControl(drawable), mView(view), mScene(view) {
  // The font of the label over a hovered page; PaintOverlay selects it before the label is
  // measured.
  mFont.SetFont("Arial", rnd::fsBold, 20);
  SetBackgroundColor(0x00FFFFFFu);
  SetScrollbarColor(0xFFCC9900u);
  Relayout();
}

// The layer points at mScene, a member that is destroyed before the base class, so the layers are
// cleared while the scene still exists.
TCalControl::~TCalControl() { ClearLayers(false); }

// Without the clear, each call would add another layer. The view is laid out before the scene is
// invalidated, so that rendering uses the new positions.
void TCalControl::Relayout() {
  ClearLayers(false);
  mView.Relayout(Width(), Height());
  AddLayer(0, 0, Width(), Height(), &mScene);
  mScene.Invalidate(true, 0, 0);
  Repaint();
}

// Relayout reads Width() and Height() and not these arguments, so the base class has to take the
// new size first.
void TCalControl::Resized(std::int32_t width, std::int32_t height) {
  TNRVCompositeCustomControl::Resized(width, height);
  Relayout();
}

// Repaints when the view reports a change and leaves the scene valid, because the highlight is
// drawn in the overlay and not in the pages.
void TCalControl::PollPointer(std::int32_t x, std::int32_t y, bool& handled) {
  if (mView.PollPointer(x, y)) Repaint();
  handled = true;
}

int TCalControl::MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                           std::uint32_t modifiers) {
  if (TNRVCompositeCustomControl::MouseDown(x, y, button, modifiers) != 1) return 0;
  // Polls at the press position first, so that Click acts on what lies there and not on an earlier
  // hover.
  mView.PollPointer(x, y);
  if (mView.Click()) {
    Relayout();
  }
  return 1;
}

void TCalControl::PaintOverlay(std::int32_t width, std::int32_t height) {
  TNRVCompositeCustomControl::PaintOverlay(width, height);
  rnd::cRendererSurface& s = mOverlay;
  // The hot queries below return pointers, so the view's lock is held for as long as their targets
  // are read.
  std::lock_guard<std::recursive_mutex> lock(mView.Lock());
  const auto frame = [&](const pmk::rRectD& r) {
    s.FillOff();
    s.SetPenColorARGB(cnHotFrame);
    s.SetPenWidth(2);
    s.Rectangle(nullptr, r.left, r.top, r.right, r.bottom);
    s.FillSolid();
  };
  // One highlight at most: a hot marker wins over a banner, then a day, then a whole page.
  if (const rCalDayCell* m = mView.HotMarker()) {
    s.SetPenColorARGB(0xFFFFFFFFu);
    s.SetPenWidth(1.5);
    s.SetFillColorARGB(0xFFFF0000u);
    s.Circle(nullptr, m->marker_x, m->marker_y, m->marker_radius);
    s.SetPenWidth(m->marker_pen);
    s.SetOpacityF(1);
    s.Line(nullptr, m->marker_x - m->marker_arm, m->marker_y, m->marker_x + m->marker_arm, m->marker_y);
    s.Line(nullptr, m->marker_x, m->marker_y - m->marker_arm, m->marker_x, m->marker_y + m->marker_arm);
  } else if (const rCalBanner* b = mView.HotBanner()) {
    frame(b->rect);
  } else if (const rCalDayCell* d = mView.HotDay()) {
    frame(d->box);
  } else if (const rCalPage* p = mView.HotPage()) {
    frame(p->box);
    s.SetFont(&mFont);
    // The label's width depends on the selected font, so the view measures through this callback,
    // after SetFont.
    const rCalHoverLabel label =
        mView.HoverLabel(width, [&](const std::string& t) { return s.TextWidth(t); });
    if (label.shown) {
      s.SetTextColorARGB(0xFFFFFFFFu);
      s.SetTextAlign(label.align, 4);
      s.SetShadowZoom(1.0);
      s.SetShadowEffect(1);
      s.SetShadowBlur(5);
      s.SetShadowColorBytes(0, 0, 50, 200);
      s.DrawText(label.text, nullptr, label.x, label.y);
      s.ResetShadow();
    }
  }
  s.PenOff();
  s.SetPixelSnap(0.5, 0.5);
  s.SetPenWidth(1);
  s.FillOff();
  s.SetPenColorARGB(0xFF808080u);
  // The last pixel column of a control 594 wide is 593, hence the width - 1; the same holds for
  // the height.
  s.Rectangle(nullptr, 0, 0, width - 1, height - 1);
  s.PixelSnapOff();
  s.PenOff();
  s.FillSolid();
}

// ---- cFormCalendar

cFormCalendar::cFormCalendar(rAppCommons& commons, dsn::cClockEvents* events, cCalViewHost& host)
    : mView(commons, events, host) {
  platform::form_options o;
  o.caption = "Calendar";
  o.style = platform::form_style::resizable;
  o.width = cnFormWidth;
  o.height = cnFormHeight;
  o.min_width = 401;
  o.min_height = 400;
  mForm = std::make_unique<platform::form>(o);
  mHeadingControl =
      &mForm->add(platform::control_kind::drawable, at("", {0, 0, cnFormWidth, cnHeadingHeight}));
  const int y = cnHeadingHeight + 4;
  Button("Current Month", 6, 120, [this] { mView.CurrentMonth(); });
  Button("Back", 132, 70, [this] { mView.Back(); });
  Button("Next", 208, 70, [this] { mView.Next(); });
  mUp = &Button("To Overview", 284, 110, [this] { mView.ToOverview(); });
  Button("Close", cnFormWidth - 86, 80, [this] { mForm->close(platform::modal_result::cancel); });
  // The calendar starts at 36 + 34 = 70, below the buttons, which end at 64. The resize handler
  // repeats this sum, so the two must change together.
  const int top = y + cnBarHeight;
  mCalendarControl =
      &mForm->add(platform::control_kind::drawable, at("", {0, top, cnFormWidth, cnFormHeight}));
  mForm->on_resize([this](platform::form&, std::int32_t w, std::int32_t h) {
    mHeadingControl->set_bounds({0, 0, w, cnHeadingHeight});
    mCalendarControl->set_bounds(
        {0, cnHeadingHeight + 4 + cnBarHeight, w, h - (cnHeadingHeight + 4 + cnBarHeight)});
  });
}

// The heading and the calendar control are built on controls added to mForm, so they go before it.
// The calendar control also refers to mView, which is declared first and so destroyed last.
cFormCalendar::~cFormCalendar() {
  mControl.reset();
  mHeading.reset();
}

platform::control& cFormCalendar::Button(const char* caption, int x, int w, std::function<void()> click) {
  platform::control& c = mForm->add(platform::control_kind::button,
                                    at(caption, {x, cnHeadingHeight + 4, x + w, cnHeadingHeight + 32}));
  // Changed runs after the click action, so the actions need not refresh the heading or the pages
  // themselves.
  c.on_click([this, click = std::move(click)](platform::control&) {
    click();
    Changed();
  });
  return c;
}

// May be called again: what exists is kept, and a part whose drawable window was still missing is
// created by a later call.
void cFormCalendar::Show() {
  mForm->show(true);
  if (mHeading == nullptr && mHeadingControl->drawable_window() != 0) {
    mHeading = std::make_unique<gui::TNRVHeading>(*mHeadingControl);
    mHeading->SetFontFace("Verdana");
    mHeading->SetFontSize(11);
    mHeading->SetFontStyle(gui::TEXT_BOLD);
  }
  if (mControl == nullptr && mCalendarControl->drawable_window() != 0)
    mControl = std::make_unique<TCalControl>(*mCalendarControl, mView);
  Changed();
}

void cFormCalendar::Changed() {
  if (mHeading) mHeading->SetCaptionText(mView.Heading());
  mUp->set_enabled(mView.OverviewEnabled());
  if (mControl) mControl->Relayout();
}

}  // namespace app
