// The clock control's left button: press, move, release and capture loss (move, resize, rotate,
// 3-D tilt and the design's buttons and clickable objects).
#include <algorithm>
#include <cmath>

#include "app/com_clock_control.h"
#include "design/com_skins_model.h"
#include "framework/pmk_exception.h"
#include "render/pmk_angles.h"

namespace app {

namespace {

// Which corners (bit 0 corner 1 .. bit 3 corner 4) each pressed 3-D code moves.
uint8_t corners_of(uint8_t code) {
  // Each edge code carries the bits of both its ends, so dragging an edge moves two corners: 19
  // gives 2 | 4, corners 2 and 3. Code 21 wraps from corner 4 back to corner 1, and 22 sets all
  // four bits, which shifts the whole quad. Codes outside 14..22 move nothing.
  switch (code) {
    case 14:
      return 1;
    case 15:
      return 2;
    case 16:
      return 4;
    case 17:
      return 8;
    case 18:
      return 1 | 2;
    case 19:
      return 2 | 4;
    case 20:
      return 4 | 8;
    case 21:
      return 8 | 1;
    case 22:
      return 15;
    default:
      return 0;
  }
}

// Relies on the enum keeping the corners, edges and quad contiguous, 14 to 22.
bool is_3d(uint8_t code) { return code >= hcCorner1 && code <= hcQuad; }
// The buttons whose pushed look follows the pointer and whose click is undone outside them.
bool is_click_button(uint8_t code) {
  return code == hcPersp || code == hcClose || code == hcStop || code == hcInfo;
}

// Runs a handler's body under the design's lock; a failure ends the body quietly (logged and
// counted in the design's log).
template <typename Body>
void under_design_lock(dsn::rSkinClock* d, Body&& body) {
  // The unlock sits in a destructor so that it also runs when the body returns early. A return
  // inside a body leaves only that body; the handler goes on after the call.
  d->Lock();
  struct rUnlock {
    dsn::rSkinClock* d;
    ~rUnlock() { d->Unlock(); }
  } unlock{d};
  pmk::guarded_dropped(d, body);
}

bool has_command(const dsn::rDrawEntry* e) {
  return e != nullptr && e->element && !e->element->Command().empty();
}

}  // namespace

rInfoPlace info_popup_place(platform::point p, const std::vector<platform::monitor_info>& monitors) {
  // The monitor holding the point; a point between monitors takes the first one.
  int32_t right = monitors.empty() ? 0 : monitors.front().geometry.right;
  for (const platform::monitor_info& m : monitors) {
    if (m.geometry.contains(p)) {
      right = m.geometry.right;
      break;
    }
  }
  // Widened to 64 bits so that adding 500 cannot overflow. With a right edge of 1920, x = 1419
  // still opens to the right at 1429 in mode 3, while x = 1420 gives 1920 < 1920, false, and opens
  // to the left at 1410 in mode 2.
  const bool room_right = int64_t{p.x} + 500 < right;
  return {p.x + (room_right ? 10 : -10), p.y, room_right ? 3 : 2};
}

// Needs a design for codes 1 to 13. The 3-D codes map onto mFrameTests in the order DrawFrame3D
// fills it: corners 14..17 to entries 1..4, edges 18..21 to 5..8, the inside to 0. hcObject has no
// entry here and yields null.
rnd::cHitTest* cClock::TestOfCode(uint8_t code) {
  if (code >= 1 && code <= 6) return mDesign->ButtonZone(button_of_code(code));
  if (code >= 7 && code <= 12) return mDesign->ButtonLook(button_of_code(code));
  if (code == hcBody) return mDesign->HitTest(dsn::hitMHIT);
  if (code >= hcCorner1 && code <= hcCorner1 + 3) return &mFrameTests[size_t(1 + code - hcCorner1)];
  if (code >= hcEdge12 && code <= hcEdge41) return &mFrameTests[size_t(5 + code - hcEdge12)];
  if (code == hcQuad) return &mFrameTests[0];
  return nullptr;
}

void cClock::MapBack(double& x, double& y) const {
  // Uses the transformations kept by the last controls render; before there are any, the point
  // stays as it is.
  if (mTransforms) mTransforms->InverseTransform(x, y, 0);
}

int cClock::MouseDown(int32_t x, int32_t y, platform::mouse_button button, uint32_t modifiers) {
  int result = TNRVCompositeCustomControl::MouseDown(x, y, button, modifiers);
  if (result != 1 || mDesign == nullptr) return result;
  platform::window_system& ws = platform::current_window_system();
  if (button == platform::mouse_button::right) {
    const platform::point o = ws.client_origin(mHandle).value_or(platform::point{});
    mHost.Windows().ShowContextMenu(x + o.x, y + o.y, false, 0);
    return result;
  }
  if (button != platform::mouse_button::left || mHover == hcNone) return result;
  under_design_lock(mDesign, [&] {
    mRotating = false;
    if (mHover == hcObject) {
      // An object has no pressed test, so MouseMove returns early and nothing is dragged;
      // ReleaseAction tests the object again at the release point.
      mPressedTest = nullptr;
      ws.capture_mouse(mHandle);
      mPressedCode = hcObject;
      result = 0;
      return;
    }
    mPressedTest = TestOfCode(mHover);
    if (mPressedTest == nullptr || !mPressedTest->PressInt(x, y, nullptr)) {
      mPressedTest = nullptr;
      return;
    }
    if (!mHost.Windows().NothingOpen() && mHover == hcBody) ws.force_foreground(mTopLevel);
    ws.capture_mouse(mHandle);
    const uint8_t previous = mPressedCode;
    mPressedCode = mHover;
    if (mPressedCode == hcRotate) {
      // A rotate button with a command of its own is a click button unless ctrl_held is set; in
      // that case mRotating stays false and MouseMove leaves the angle alone.
      if (mDesign->ctrl_held != 0 || !has_command(mDesign->button_objects[dsn::btnRotate])) {
        mPressAngle = mAngle;
        mRotating = true;
        mDesign->ctrl_held = 1;
        mPressX = x;
        mPressY = y;
        // The scene is square, so its width serves both axes. The centre is carried forward into
        // pixels because the rotation compares it with raw mouse positions.
        mCentreX = mDesign->SceneWidth() / 2;
        mCentreY = mDesign->SceneWidth() / 2;
        if (mTransforms) mTransforms->Transform(mCentreX, mCentreY, 0);
      }
    } else if (mPressedCode == hcResize) {
      mPressWidth = Width();
      mPressHeight = Height();
      mPressClientX = x;
    } else if (is_3d(mPressedCode)) {
      mPressX = x;
      mPressY = y;
      // Corner offsets are in design units, so the press point is mapped back too; otherwise a
      // drag would be wrong on a scaled or turned clock.
      MapBack(mPressX, mPressY);
      std::copy(mCorners, mCorners + 8, mCornersAtPress);
    }
    if (mPressedCode != previous) {
      mDesign->ResetPushed();
      const uint8_t b = button_of_code(mPressedCode);
      // Only the drawn buttons have a pushed look, not the zones 1..6. The body and 3-D codes are
      // also 7 or more, so the bound check guards the array index.
      if (mPressedCode >= 7 && b < dsn::cnButtonCount) mDesign->button_pushed[b] = 1;
      InvalidateControls();
    }
    result = 0;
  });
  return result;
}

int cClock::MouseMove(int32_t x, int32_t y, uint32_t modifiers) {
  const int result = TNRVCompositeCustomControl::MouseMove(x, y, modifiers);
  if (result != 1 || mDesign == nullptr || mPressedTest == nullptr) return result;
  platform::window_system& ws = platform::current_window_system();
  under_design_lock(mDesign, [&] {
    mPressedTest->DragInt(x, y, nullptr);
    const uint8_t code = mPressedCode;
    // Pressing a button's zone instead of its drawn button drags the window just as the body does.
    // The offset is added to the window's present position, not to the one at the press.
    if ((code >= 1 && code <= 6) || code == hcBody) {
      const auto r = ws.window_rect(mTopLevel);
      if (r)
        ws.move_window(mTopLevel, {r->left + int32_t(std::lround(mPressedTest->GetOffsetX())),
                                   r->top + int32_t(std::lround(mPressedTest->GetOffsetY()))});
    } else if (code == hcRotate) {
      if (!mRotating) return;
      // Turns by the angle the pointer has swept since the press, so the clock does not jump to
      // the pointer. The sum can leave 0..360, as in 350 + 40 - 10 = 380, hence the normalizing.
      const double angle = rnd::angle_normalize(mPressAngle + clock_angle(x, y, mCentreX, mCentreY) -
                                                clock_angle(mPressX, mPressY, mCentreX, mCentreY));
      if (std::abs(angle - mAngle) >= 1e-14) {
        mAngle = angle;
        // All layers build their matrix from mAngle, so all must be redrawn.
        InvalidateLayers();
      }
    } else if (is_click_button(code)) {
      const uint8_t b = button_of_code(code);
      // Read before the reset, so the controls are redrawn only when the pointer crosses the
      // button's border.
      const uint8_t was = mDesign->button_pushed[b];
      mDesign->ResetPushed();
      if (mPressedTest->TestInt(x, y)) mDesign->button_pushed[b] = 1;
      if (was != mDesign->button_pushed[b]) InvalidateControls();
    } else if (code == hcResize) {
      if (x == mPressClientX) return;
      // The window stays square and never smaller than cnClockMinSide.
      const int32_t side_w = std::max(x + mPressWidth - mPressClientX, cnClockMinSide);
      const int32_t side_h = std::max(x + mPressHeight - mPressClientX, cnClockMinSide);
      if (side_w == Width() && side_h == Height()) return;
      ws.resize_window(mTopLevel, side_w, side_h);
      // The control covers the top level's client area, so window, control and layers must all
      // take the new size together.
      ws.resize_window(mHandle, side_w, side_h);
      Resized(side_w, side_h);
      SetLayerSize(nullptr, side_w, side_h);
    } else if (is_3d(code)) {
      double px = x, py = y;
      MapBack(px, py);
      // Measured from the press and added to mCornersAtPress, so rounding and refused positions do
      // not add up over a drag.
      const double dx = px - mPressX, dy = py - mPressY;
      const uint8_t moved = corners_of(code);
      double candidate[8];
      for (int i = 0; i < 4; ++i) {
        const bool m = (moved >> i & 1) != 0;
        candidate[2 * i] = m ? mCornersAtPress[2 * i] + dx : mCorners[2 * i];
        candidate[2 * i + 1] = m ? mCornersAtPress[2 * i + 1] + dy : mCorners[2 * i + 1];
      }
      // An invalid quad is refused whole and the last valid one stays; the drag resumes once the
      // pointer reaches a valid position.
      if (QuadIsValid(candidate)) CommitCorners(candidate);
    }
  });
  return result;
}

int cClock::MouseUp(int32_t x, int32_t y, platform::mouse_button button, uint32_t modifiers) {
  if (button == platform::mouse_button::left && is_click_button(mPressedCode) && mPressedTest != nullptr &&
      !mPressedTest->TestInt(x, y)) {
    // Released outside the button: nothing happens.
    mPressedCode = hcNone;
  }
  // Copied before the base call and the release of the mouse, because CaptureChanged clears
  // mPressedCode.
  uint8_t code = button == platform::mouse_button::left ? mPressedCode : uint8_t(hcNone);
  const int result = TNRVCompositeCustomControl::MouseUp(x, y, button, modifiers);
  if (result != 1 || mDesign == nullptr || button != platform::mouse_button::left) return result;
  platform::window_system& ws = platform::current_window_system();
  // An action needs the pointer still over what was pressed.
  if (mHover != code) code = hcNone;
  if (ws.mouse_capture() == mHandle) ws.release_mouse();
  if (code != hcNone) ReleaseAction(code, x, y);
  return result;
}

void cClock::ReleaseAction(uint8_t code, int32_t x, int32_t y) {
  platform::window_system& ws = platform::current_window_system();
  cHostWindows& windows = mHost.Windows();
  // The actions run outside the design's lock: they may load designs or open windows.
  std::string command;
  bool toggle_3d = false;
  under_design_lock(mDesign, [&] {
    switch (code) {
      case hcRotate: {
        const dsn::rDrawEntry* e = mDesign->button_objects[dsn::btnRotate];
        // CaptureChanged clears mRotating but not ctrl_held, which MouseDown sets when a rotation
        // starts; testing both keeps the end of a drag from running the command.
        if (!mRotating && mDesign->ctrl_held == 0 && has_command(e) && mHover == hcRotate)
          command = e->element->Command();
        break;
      }
      case hcPersp: {
        const dsn::rDrawEntry* e = mDesign->button_objects[dsn::btnPersp];
        // Without a command, or with ctrl_held set, the button switches the 3-D frame's editing on
        // or off.
        if (mDesign->ctrl_held != 0 || !has_command(e))
          toggle_3d = true;
        else if (mHover == hcPersp)
          command = e->element->Command();
        break;
      }
      case hcObject:
        if (mHoveredObject != nullptr && mHoveredObject->list && mHoveredObject->list->link_flag != 0 &&
            mHoveredObject->hit_test && mHoveredObject->hit_test->TestInt(x, y))
          command = mHoveredObject->list->link;
        break;
      default:
        break;
    }
  });
  if (toggle_3d) {
    m3DEdit = !m3DEdit;
    InvalidateControls();
  }
  if (!command.empty()) RunCommand(command);
  // Uses only the code, not mDesign, since the command just run may have changed the design.
  // Zones, body and 3-D codes have nothing to do on release.
  switch (code) {
    case hcClose:
      mOwner.SetFromTray(false);
      windows.ExitClock();
      break;
    case hcStop:
      mHost.StopAlarm();
      break;
    case hcInfo: {
      if (mOwner.InfoPopupOpen()) {
        mOwner.CloseInfoPopup();
        break;
      }
      // The pop-up needs a screen position, while x and y are relative to the control.
      const rInfoPlace place = info_popup_place(ws.pointer().position, ws.monitors());
      mOwner.SetFromTray(false);
      windows.ShowInfoPopup(place.x, place.y, place.mode);
      break;
    }
    default:
      break;
  }
}

// Ends a press however the capture was lost. The angle, size and corners reached so far are kept,
// not rolled back.
int cClock::CaptureChanged() {
  const int result = TNRVCompositeCustomControl::CaptureChanged();
  if (result != 1 || mDesign == nullptr) return result;
  under_design_lock(mDesign, [&] {
    if (mPressedCode == hcBody && mPressedTest != nullptr) mPressedTest->Release(1);
    mPressedTest = nullptr;
    const bool was = mPressedCode != hcNone;
    mPressedCode = hcNone;
    mRotating = false;
    if (was) {
      mDesign->ResetPushed();
      InvalidateControls();
    }
  });
  return result;
}

}  // namespace app
