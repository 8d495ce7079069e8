// The calendar window over platform::form: a heading, the buttons Current Month, Back, Next, To
// Overview and Close, and the calendar control (a composite control whose single layer draws the
// pages of cCalView). The logic is cCalView's; this form only shows it and passes the pointer on.
#pragma once

#include <memory>
#include <string>

#include "app/com_calendar_view.h"
#include "gui/nrv_composite.h"
#include "gui/nrv_heading.h"
#include "gui/nrv_scenes.h"
#include "platform/forms.h"

namespace app {

// The pages as the calendar control's layer.
class TCalLayerScene : public gui::TRenderingSceneDirect {
 public:
  explicit TCalLayerScene(cCalView& view) : mView(view) {}
  void Render(std::int32_t width, std::int32_t height) override;

 private:
  cCalView& mView;
};

class TCalControl : public gui::TNRVCompositeCustomControl {
 public:
  TCalControl(platform::control& drawable, cCalView& view);
  ~TCalControl() override;
  void PollPointer(std::int32_t x, std::int32_t y, bool& handled) override;
  void PaintOverlay(std::int32_t width, std::int32_t height) override;
  int MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                std::uint32_t modifiers) override;
  void Resized(std::int32_t width, std::int32_t height) override;
  // Lays the pages out for the control's size and draws them again.
  void Relayout();

 private:
  cCalView& mView;
  TCalLayerScene mScene;
  rnd::cFontWinTT mFont;
};

class cFormCalendar {
 public:
  cFormCalendar(rAppCommons& commons, dsn::cClockEvents* events, cCalViewHost& host);
  ~cFormCalendar();
  void Show();
  platform::form& Form() { return *mForm; }
  cCalView& View() { return mView; }
  TCalControl* Control() { return mControl.get(); }
  // After a change of the range from outside the controls.
  void Changed();

 private:
  platform::control& Button(const char* caption, int x, int w, std::function<void()> click);

  cCalView mView;
  std::unique_ptr<platform::form> mForm;
  platform::control* mHeadingControl = nullptr;
  platform::control* mCalendarControl = nullptr;
  platform::control* mUp = nullptr;
  std::unique_ptr<gui::TNRVHeading> mHeading;
  std::unique_ptr<TCalControl> mControl;
};

}  // namespace app
