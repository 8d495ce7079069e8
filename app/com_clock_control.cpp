/*
 * Runs the clock's window: its ticks, hover, commands, ringing, place among other windows and the
 * hand-over of the finished picture to the screen. PollPointer is the centre: on each poll it
 * reads the keys, finds the hover target, compares the shown date and time with those last
 * painted, and invalidates only the layers that differ. Paint settles click-through and opacity
 * before the base class paints, and PresentBackBuffer skips a picture that is already on screen.
 * The design is shared state; a change of design must go through SetDesign, which drops the
 * pointers into the old one. cStackingOwner turns the wishes for top, bottom or normal into one
 * window layer.
 */
#include "app/com_clock_control.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "app/com_clock_layers.h"
#include "app/com_clock_lock.h"
#include "design/com_events.h"
#include "design/com_skins_model.h"
#include "gui/win_interfaces.h"
#include "platform/clock.h"
#include "platform/shell_open.h"
#include "render/pmk_angles.h"
#include "render/pmk_renderer.h"

namespace app {

namespace {

// The design's button of each hover code 1..6 (and 7..12).
constexpr uint8_t kCodeButton[6] = {dsn::btnRotate, dsn::btnPersp, dsn::btnResize,
                                    dsn::btnClose,  dsn::btnStop,  dsn::btnInfo};

// Holds the design's own lock for a scope.
struct rDesignHold {
  dsn::rSkinClock* d;
  explicit rDesignHold(dsn::rSkinClock* design) : d(design) {
    // A null design is allowed and takes no lock, so callers can hold it without a test of their
    // own.
    if (d != nullptr) d->Lock();
  }
  ~rDesignHold() {
    if (d != nullptr) d->Unlock();
  }
  // A copy would unlock the same design a second time.
  rDesignHold(const rDesignHold&) = delete;
  rDesignHold& operator=(const rDesignHold&) = delete;
};

bool ringing(const dsn::rSkinClock* d) {
  return d != nullptr && (d->design_state == dsn::phaseAlarm || d->design_state == dsn::phaseEvent);
}

int64_t counter_ms() {
  const platform::clock& c = platform::current_clock();
  // Whole seconds first: a nanosecond counter times 1000 overflows after some 106 days of uptime.
  const int64_t n = c.counter(), f = c.counter_frequency();
  // The remainder supplies the part below a second: at 10,000,000 counts per second, 25,000,000
  // counts give 2000 + 500 = 2500 ms.
  return n / f * 1000 + n % f * 1000 / f;
}

std::string trimmed_upper(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  std::string out(s);
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // letters beyond ASCII.
  for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

uint8_t button_of_code(uint8_t code) {
  // A button's look and its zone lead to the same button, so codes 2 and 8 both give btnPersp.
  // Other codes give cnButtonCount, which callers must test before indexing.
  if (code >= 1 && code <= 6) return kCodeButton[code - 1];
  if (code >= 7 && code <= 12) return kCodeButton[code - 7];
  return dsn::cnButtonCount;
}

double clock_angle(double px, double py, double cx, double cy) {
  // Screen y grows downwards, so the angle runs clockwise, and the added 90 puts its zero at the
  // top. A point right of the centre gives 0 + 90 = 90; one straight above gives -90, then 270,
  // then 360 before normalising.
  double a = std::atan2(py - cy, px - cx) * 180.0 / M_PI;
  if (a < 0) a += 360;
  return rnd::angle_normalize(a + 90);
}

rnd::rAffineMatrix clock_layer_matrix(double scene, int32_t width, int32_t height, double angle) {
  rnd::rAffineMatrix m;
  rnd::affine_identity(m);
  rnd::affine_viewport(m, 5, 0, 0, scene, scene, 0, 0, width, height);
  // The rotation turns about the origin, so the layer's centre is moved there and back again. An
  // angle of practically zero leaves the plain viewport mapping untouched.
  if (std::abs(angle) >= 1e-14) {
    rnd::affine_translate(m, -width / 2.0, -height / 2.0);
    rnd::affine_rotate(m, angle);
    rnd::affine_translate(m, width / 2.0, height / 2.0);
  }
  return m;
}

bool quad_is_valid(const double k[8], double L, double T, double R, double B) {
  // The offsets are x, y pairs added to the rectangle's corners in the order top left, bottom
  // left, bottom right, top right.
  const double p[8] = {L + k[0], T + k[1], L + k[2], B + k[3], R + k[4], B + k[5], R + k[6], T + k[7]};
  // Sides P4-P1, P1-P2, P2-P3, P3-P4.
  for (int i = 0; i < 4; ++i) {
    const int a = (i + 3) % 4, b = i;
    // Offsets of +6 on both left corners of a 60-unit square leave a top side of 54, which is
    // refused.
    if (std::hypot(p[2 * b] - p[2 * a], p[2 * b + 1] - p[2 * a + 1]) < 55) return false;
  }
  // Each corner in turn moved 13 units inwards.
  static constexpr double kIn[4][2] = {{13, 13}, {13, -13}, {-13, -13}, {-13, 13}};
  auto orientation = [](const double* q, int i, int j, int k) {
    const double c = (q[2 * j] - q[2 * i]) * (q[2 * k + 1] - q[2 * i + 1]) -
                     (q[2 * j + 1] - q[2 * i + 1]) * (q[2 * k] - q[2 * i]);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
  };
  // Each triple tells on which side of a diagonal its last corner lies; in a convex shape all four
  // signs agree. The nudge demands a margin on top of that. In a 100-unit square with P1 at (40,
  // 40) the sides are long enough, but the nudge to (53, 53) crosses the P2-P4 diagonal, so the
  // shape is refused.
  for (int moved = 0; moved < 4; ++moved) {
    double q[8];
    std::copy(p, p + 8, q);
    q[2 * moved] += kIn[moved][0];
    q[2 * moved + 1] += kIn[moved][1];
    // The triples (P1, P3, P2), (P2, P4, P3), (P3, P1, P4), (P4, P2, P1).
    const int o1 = orientation(q, 0, 2, 1), o2 = orientation(q, 1, 3, 2), o3 = orientation(q, 2, 0, 3),
              o4 = orientation(q, 3, 1, 0);
    if (o1 != o2 || o2 != o3 || o3 != o4) return false;
  }
  return true;
}

// ---- cStackingOwner ----

void cStackingOwner::SetWindowOrder(uint8_t order) {
  // A KeepOnTop request survives a new order, since mOnTop is not touched here. Clearing mLowered
  // lets the next PushToBottom act again.
  mOrder = order;
  mLowered = false;
  Apply();
}

void cStackingOwner::KeepOnTop(bool on) {
  mOnTop = on;
  if (on) mLowered = false;
  Apply();
}

void cStackingOwner::PushToBottom() {
  // Lowering happens once. Repeated calls do nothing until a new order or KeepOnTop(true) clears
  // the mark, so a window the user raised afterwards is not pushed down at every poll.
  if (mLowered) return;
  mLowered = true;
  mOnTop = false;
  Apply();
  platform::current_window_system().restack_window(mWindow, platform::restack::lower);
}

void cStackingOwner::Apply() {
  // An on-top request beats the order, even for a clock pinned to the desktop.
  const platform::stacking layer = mOnTop || mOrder == woKeepTop ? platform::stacking::keep_above
                                   : mOrder == woPinDesk         ? platform::stacking::keep_below
                                                                 : platform::stacking::normal;
  // The window system is asked only when the layer really changes.
  if (mApplied == int(layer)) return;
  mApplied = int(layer);
  platform::current_window_system().set_stacking(mWindow, layer);
}

// ---- cClock ----

cClock::cClock(cHost& host, cClockOwner& owner, platform::window_id top_level, int32_t width, int32_t height)
    : gui::TNRVCompositeCustomControl(top_level, platform::rect{0, 0, width, height}),
      mHost(host),
      mOwner(owner),
      mTick(host) {
  SetScrollbars(0);
  SetBackgroundColor(0);
  mFont.SetFont("Arial", 0, 16);
  mBack = std::make_unique<cClockLayer>(*this, eClockLayer::back);
  mHands = std::make_unique<cClockLayer>(*this, eClockLayer::hands);
  mControls = std::make_unique<cClockLayer>(*this, eClockLayer::controls);
  for (rnd::cHitTest& t : mFrameTests) t.SetFillArea(1);
  ForgetShownState();
  mTick.zone_shift = 0;
  mTick.RefreshZoneShift(false, read_tick(platform::current_clock()));
  AddLayer(0, 0, width, height, mBack.get());
  AddLayer(0, 0, width, height, mHands.get());
  AddLayer(0, 0, width, height, mControls.get());
  mDesign = host.Design();
  host.SetClockView(this);
}

cClock::~cClock() {
  // Another clock may have registered with the host in the meantime; its entry must stay.
  if (mHost.ClockView() == this) mHost.SetClockView(nullptr);
  // The layers are owned by members, which are destroyed before the base class, so they are taken
  // out of its list while they still exist.
  ClearLayers(true);
}

void cClock::SetDesign(dsn::rSkinClock* design) {
  mDesign = design;
  // Both pointers may lead into the design being replaced and must not outlive the change.
  mHoveredObject = nullptr;
  mPressedTest = nullptr;
  mTick.ForgetTickTime();
  ForgetShownState();
}

void cClock::InvalidateBack() { mBack->Invalidate(true, 0, 0); }
void cClock::InvalidateHands() { mHands->Invalidate(true, 0, 0); }
void cClock::InvalidateControls() { mControls->Invalidate(true, 0, 0); }

void cClock::ForgetShownState() {
  // No real time or date has these values, so the next poll finds a difference and redraws both
  // the back and the hands.
  mPaintedTime = pmk::rTime{99, 99, 99, 9999};
  mPaintedDate = pmk::rDate{99, 99, 9999, 99};
  mTick.ForgetTickTime();
}

void cClock::RefreshZoneShift(bool lock) {
  mTick.RefreshZoneShift(lock, read_tick(platform::current_clock()));
}

bool cClock::RingingOrAccess() const { return ringing(mDesign) || mAccessMode; }

bool cClock::QuadIsValid(const double corners[8]) const {
  if (mDesign == nullptr) return false;
  return quad_is_valid(corners, mDesign->inset_left, mDesign->inset_top, mDesign->inset_right,
                       mDesign->inset_bottom);
}

void cClock::CommitCorners(const double candidate[8]) {
  // Nothing is checked here: the caller must have passed the candidate through QuadIsValid.
  std::copy(candidate, candidate + 8, mCorners);
  mUse3D = true;
  InvalidateLayers();
}

bool cClock::GrowQuad(bool grow) {
  if (!m3DEdit || mDesign == nullptr) return false;
  static constexpr double kOut[8] = {-2, -2, -2, 2, 2, 2, 2, -2};
  double candidate[8];
  // Growing moves each corner 2 units outwards in x and y, so the width and the height each gain
  // 4; shrinking is the reverse. The work is done on a copy, so a refused step leaves the shown
  // corners as they were.
  for (int i = 0; i < 8; ++i) candidate[i] = mCorners[i] + (grow ? kOut[i] : -kOut[i]);
  if (!QuadIsValid(candidate)) return false;
  CommitCorners(candidate);
  return true;
}

// ---- the tick ----

void cClock::PollTick(bool&) {
  mTick.Poll(read_tick(platform::current_clock()));
  // The desktop keeper: a pinned clock stays in sight while the user shows the desktop.
  const rAppCommons& c = mHost.Commons();
  if (c.clockpos != woPinDesk) {
    mKeeperState = 1;
  } else if (gui::windows_version_class() != 4) {
    const bool shown = gui::find_desktop_worker_window() != 0;
    // State 1 is the normal case; state 2 means the clock is held on top while the desktop is
    // shown. Setting mStacked to 1 keeps Stack in step with this direct raise: once the state is
    // back at 1, KeepStacking asks for 2, and Stack first drops the on-top request, then lowers
    // the window.
    if (mKeeperState == 1 && shown) {
      mOwner.KeepOnTop(true);
      mStacked = 1;
      mKeeperState = 2;
    } else if (mKeeperState == 2 && !shown) {
      mKeeperState = 1;
    }
  }
}

void cClock::RunCommand(std::string_view text) {
  if (mDesign == nullptr) return;
  mOwner.SetFromTray(false);
  // Case and trailing blanks do not matter, but leading blanks are kept and prevent a match.
  const std::string word = trimmed_upper(text);
  rAppCommons& c = mHost.Commons();
  if (word == "CALENDAR") {
    mHost.Windows().OpenCalendar();
    return;
  }
  if (word == "CSWITCH") {
    // One command has three meanings: with two or more event groups it shows the next one, with
    // fewer it switches the annual countdown, and in a design without a countdown entry it turns
    // 3D editing on or off.
    if (mDesign->event_groups.Count() < 2) {
      if (mDesign->FindEntryByKind(dsn::kindGroup, dsn::roleCOUNTDOWN) != nullptr) {
        c.use_cann = c.use_cann != 0 ? 0 : 1;
        if (mHost.PushOptionsToDesign()) mHost.UpdateDesignState(true);
        // Compared after the options were pushed, so the date and calendar refresh run only if the
        // design's countdown still holds the other value.
        if (mDesign->own_countdown.annual != c.use_cann) {
          mDesign->own_countdown.annual = c.use_cann;
          mHost.DateChanged();
          mHost.Windows().RefreshCalendar();
        }
        mDesign->UpdateCountdown(true);
        mHost.RedrawClock();
      } else {
        m3DEdit = !m3DEdit;
        InvalidateControls();
      }
    } else {
      mHost.NextEventGroup(true);
    }
    return;
  }
  if (word == "SETALARM") {
    mHost.Windows().OpenSetAlarm();
    return;
  }
  if (word == "SETCDOWN") {
    mHost.Windows().OpenSetCountdown();
    return;
  }
  if (text.size() >= 5 && trimmed_upper(text.substr(0, 5)) == "HREF=") {
    // What the shell answers is not the clock's concern.
    (void)platform::current_shell_opener().open(text.substr(text.find('=') + 1));
  }
}

void cClock::HitTestPointer(int32_t x, int32_t y) {
  // The caller must have a design. The first hit wins, so the order below is the priority: frame
  // corners, frame edges, button looks, button zones, the quad, linked objects and last the body.
  mHover = hcNone;
  mHoveredObject = nullptr;
  const rAppCommons& c = mHost.Commons();
  // A clock that lets the mouse through has no hover, except while StateQuery(3) holds.
  if (c.clk_thru != 0 && !mDesign->StateQuery(3)) return;
  rDesignHold hold(mDesign);
  auto hits = [&](const rnd::cHitTest* t) { return t != nullptr && t->TestInt(x, y); };
  for (uint8_t i = 0; i < 4 && mHover == 0; ++i)
    if (hits(&mFrameTests[1 + i])) mHover = uint8_t(hcCorner1 + i);
  for (uint8_t i = 0; i < 4 && mHover == 0; ++i)
    if (hits(&mFrameTests[5 + i])) mHover = uint8_t(hcEdge12 + i);
  for (uint8_t i = 0; i < 6 && mHover == 0; ++i)
    if (hits(mDesign->hit_tests[dsn::hitLookFirst + kCodeButton[i]].get())) mHover = uint8_t(hcRotate + i);
  for (uint8_t i = 0; i < 6 && mHover == 0; ++i)
    if (hits(mDesign->hit_tests[dsn::hitZoneFirst + kCodeButton[i]].get()))
      mHover = uint8_t(hcRotateZone + i);
  if (mHover == 0 && hits(&mFrameTests[0])) mHover = hcQuad;
  if (mHover == 0) {
    for (dsn::rDrawEntry* e : mDesign->frame.hit_list) {
      // Entries without a link or a hit test are passed over and do not block those behind them.
      if (e == nullptr || !e->list || e->list->link_flag == 0 || !e->hit_test) continue;
      if (hits(e->hit_test.get())) {
        mHover = hcObject;
        mHoveredObject = e;
        break;
      }
    }
  }
  if (mHover == 0 && hits(mDesign->hit_tests[dsn::hitMHIT].get())) mHover = hcBody;
}

void cClock::SetDesignHover() {
  // The old marks are wiped first, so at most one button, the face or one object is left marked.
  mDesign->ResetHover();
  mDesign->ResetPushed();
  const uint8_t b = button_of_code(mHover);
  if (b < dsn::cnButtonCount) {
    mDesign->button_hovered[b] = 1;
  } else if (mHover == hcBody) {
    if (mDesign->settings.use_bt_view != 0) mDesign->face_hovered = 1;
  } else if (mHover == hcObject && mHoveredObject != nullptr) {
    mDesign->object_hovered = 1;
    mDesign->hovered_group = mHoveredObject->list.get();
  }
}

void cClock::Stack(int want) {
  // 1 is on top, 2 at the bottom and 0 neither. Comparing with the last wish lets KeepStacking
  // call this at every poll without repeating window requests.
  if (want == mStacked) return;
  if (want == 1) {
    mOwner.KeepOnTop(true);
  } else {
    // The on-top request has to be withdrawn when leaving 1, or it would go on overriding the
    // window's order.
    if (mStacked == 1) mOwner.KeepOnTop(false);
    if (want == 2) mOwner.PushToBottom();
  }
  mStacked = want;
}

void cClock::RingingClock() {
  dsn::rSkinClock& d = *mDesign;
  const rAppCommons& c = mHost.Commons();
  if (ringing(&d)) {
    const pmk::rDate date = ShownDate();
    const pmk::rTime time = ShownTime();
    double serial = 0;
    // The milliseconds are left out of the serial and added as a fraction of a day on the next
    // line. A date that cannot be converted leaves the animation as it was.
    if (!dsn::date_time_serial(date, pmk::rTime{time.hour, time.minute, time.second, 0}, serial)) return;
    mRingNow = serial + time.millisecond / 86400000.0;
    double step = 1;
    // State 1 means at rest, so this is the first poll of a ringing: angle and elapsed time start
    // from zero, and the clock goes to the top unless the access keys already hold it there.
    if (d.animation.state == 1) {
      d.animation.angle = 0;
      d.animation.elapsed = 0;
      d.animation.state = 2;
      mRingStart = mRingNow;
      if (!mAccessMode && mOwner.WindowOrder() != woKeepTop) mOwner.SetWindowOrder(woKeepTop);
    } else {
      // Whole milliseconds; rounded, as day fractions of a date near 46,000 carry errors of about a
      // microsecond either way.
      step = double(std::llround((mRingNow - mRingPrev) * 86400000.0));
      d.animation.elapsed = (mRingNow - mRingStart) * 86400000.0;
    }
    // 0.006 per millisecond is 6 degrees a second, one turn a minute; a poll 25 ms after the last
    // adds 0.15. The first poll counts as a step of 1 ms.
    d.animation.angle += step * 0.006;
    d.animation.normalised = rnd::angle_normalize(d.animation.angle);
    mRingPrev = mRingNow;
  } else {
    d.animation.state = 1;
    // Gives back the configured order after ringing. During access mode this waits, as the keys
    // keep the clock on top.
    if (!mAccessMode && mOwner.WindowOrder() != c.clockpos) mOwner.SetWindowOrder(c.clockpos);
  }
}

void cClock::PollPointer(int32_t x, int32_t y, bool& handled) {
  (void)handled;
  const rAppCommons& c = mHost.Commons();
  platform::window_system& ws = platform::current_window_system();
  if (mDesign != nullptr) {
    // 1. The access keys.
    const uint32_t held = mPolledModifiers;
    const bool was_access = mAccessMode;
    const uint32_t all = platform::mod_shift | platform::mod_ctrl | platform::mod_alt;
    mAccessMode = c.use_acck != 0 && (held & all) == all;
    // Ctrl is itself one of the three access keys, so it does not count as Ctrl in access mode. A
    // running rotation counts as Ctrl held even after the key is let go.
    const uint8_t ctrl = mAccessMode ? 0 : mRotating ? 1 : (held & platform::mod_ctrl) != 0 ? 1 : 0;
    const bool ctrl_changed = mDesign->ctrl_held != ctrl;
    mDesign->ctrl_held = ctrl;
    const bool access_changed = was_access != mAccessMode;
    if (access_changed) {
      if (mAccessMode && mOwner.WindowOrder() != woKeepTop) mOwner.SetWindowOrder(woKeepTop);
      if (!mAccessMode && mOwner.WindowOrder() != c.clockpos) mOwner.SetWindowOrder(c.clockpos);
      // The window takes the mouse again, or lets it through again.
      Repaint();
    }
    // 2.-4. Hover.
    if (mPressedCode == hcNone) {
      // This runs only without a press, so a drag keeps the target it started on even if the
      // pointer passes over others.
      const uint8_t old_hover = mHover;
      dsn::rDrawEntry* const old_object = mHoveredObject;
      HitTestPointer(x, y);
      if (old_hover != mHover || ctrl_changed || old_object != mHoveredObject) {
        SetDesignHover();
        InvalidateHands();
        InvalidateControls();
      }
      if (old_object != mHoveredObject) {
        ws.set_cursor(mHandle, mHoveredObject == nullptr ? platform::cursor_kind::arrow
                               : ws.cursor_available(platform::cursor_kind::link)
                                   ? platform::cursor_kind::link
                                   : platform::cursor_kind::hand);
      }
    }
    // 5. What must be drawn again.
    const pmk::rDate date = ShownDate();
    const pmk::rTime time = ShownTime();
    const bool back = date.day != mPaintedDate.day || date.month != mPaintedDate.month ||
                      date.year != mPaintedDate.year || access_changed;
    bool hands = false;
    if (ringing(mDesign) && mDesign->settings.use_smooth_alarm != 0 && mDesign->ringing_animation != 0) {
      hands = true;
    } else if (mDesign->settings.use_smooth_hands != 0) {
      // Milliseconds alone are not enough: two polls exactly one second apart have the same
      // millisecond value.
      hands = time.millisecond != mPaintedTime.millisecond || time.second != mPaintedTime.second;
    } else {
      hands = time.second != mPaintedTime.second || time.minute != mPaintedTime.minute ||
              time.hour != mPaintedTime.hour;
    }
    hands = hands || access_changed;
    // 6. The ringing animation's clock.
    RingingClock();
    // 7. Two or more event groups take turns every 10 s, unless the design rings.
    if (mHost.CurrentGroup() != nullptr) {
      // A changed restart count means that the ten seconds must begin anew.
      if (mHost.GroupRotationRestarts() != mGroupRestarts) {
        mGroupRestarts = mHost.GroupRotationRestarts();
        mGroupTimer = 1;
      }
      // 1 asks for a start at this poll, 2 means running. Started at 5000 ms, the turn comes at
      // the first poll after 15000 ms; if StateQuery(3) holds then, it waits until that ends.
      if (mGroupTimer == 1) {
        mGroupStartMs = counter_ms();
        mGroupTimer = 2;
      } else if (counter_ms() - mGroupStartMs > 10000 && !mDesign->StateQuery(3)) {
        mHost.NextEventGroup(false);
        // Read again after the switch, so that a count moved by this very call is not taken for a
        // restart at the next poll.
        mGroupRestarts = mHost.GroupRotationRestarts();
        mGroupTimer = 1;
        hands = true;
      }
    }
    // 8.
    if (back) {
      // Noted when the layer is invalidated, so the following polls do not invalidate it again for
      // the same date.
      mPaintedDate = date;
      InvalidateBack();
    }
    if (hands) {
      mPaintedTime = time;
      InvalidateHands();
    }
    // 9. Stacking.
    KeepStacking();
    // 10. Hidden while the pointer is over the clock.
    if (c.hid_onmo != 0) {
      // 13 marks the clock as hidden, the value Paint looks for. 3D editing keeps it visible, as
      // its handles need the pointer over them. Painting happens only when the state flips, not at
      // every poll.
      const uint8_t state = m3DEdit ? 0 : (mHover >= 1 && mHover <= 13) || mHover == hcObject ? 13 : 0;
      if (state != mAlphaState) {
        mAlphaState = state;
        Paint();
      }
    }
  }
  // 11. A finished sound is let go.
  if (mHost.Sound().Exists() && mHost.Sound().State() >= asFinished) mHost.StopSound();
}

bool cClock::PointerWantedAway() const {
  // The access keys act wherever the pointer is; a press follows the pointer out of the clock.
  return mHost.Commons().use_acck != 0 || mPressedCode != hcNone || mRotating || mAccessMode;
}

void cClock::KeepStacking() {
  // While another window is open, the stacking stays as it is.
  if (!mHost.Windows().NothingOpen()) return;
  // Ringing and the access keys come first. In keeper state 2 none of the later branches fits a
  // pinned clock, so the raise made by PollTick stands until the desktop is covered again.
  const rAppCommons& c = mHost.Commons();
  if (ringing(mDesign) || mAccessMode) {
    Stack(1);
  } else if (c.clockpos == woPinDesk && gui::windows_version_class() != 4 && mKeeperState == 1) {
    Stack(2);
  } else if (c.clockpos == woForceFront && c.clk_thru != 0) {
    Stack(1);
  } else if (mKeeperState == 1) {
    Stack(0);
  }
}

// ---- painting ----

void cClock::PaintOverlay(int32_t width, int32_t height) {
  rnd::cRendererSurface& s = mOverlay;
  // The hovered link is tinted even when the glass is switched off, so this comes before that
  // return.
  if (mHoveredObject != nullptr && mHoveredObject->hit_test && mHoveredObject->list) {
    pmk::guarded_dropped(
        &s, [&] { s.FillHitMask(mHoveredObject->hit_test.get(), mHoveredObject->list->link_color, true); });
  }
  if (mHost.Commons().sh_glass == 0) return;
  s.SetFont(&mFont);
  std::lock_guard<rnd::TMutexLock> hold(gClockLock);
  if (mDesign == nullptr) return;
  s.SetMatrix(clock_layer_matrix(mDesign->SceneWidth(), width, height, mAngle), true);
  const uint8_t use_3d = mUse3D ? 1 : 0;
  mDesign->BeginFrame(&s, &mFont, nullptr, nullptr, mCorners, &use_3d, true);
  mDesign->DrawGlass(true, false);
  // The overlay surface is a member and is used again, so the clock's matrix and 3D mapping must
  // not stay on it.
  s.ResetMatrix(true);
  s.ResetTransformations(true);
}

void cClock::Paint() {
  platform::window_system& ws = platform::current_window_system();
  const rAppCommons& c = mHost.Commons();
  // The poll timer starts with the first paint (the desktop's first background erase).
  if (mPollTimer == 0) mPollTimer = ws.start_timer(tick_interval_ms(c.int_anim), [this] { OnPollTimer(); });
  const bool ring_or_access = RingingOrAccess();
  // In a framed window the picture is always opaque, and click-through is not touched.
  if (mDesign != nullptr && c.isin_win != 0) {
    mConstantAlpha = 255;
    TNRVCompositeCustomControl::Paint();
    return;
  }
  // Click-through is the window's empty input shape; a ringing clock (or the access keys) takes the
  // mouse so that its stop button works.
  const int through = c.clk_thru != 0 && !ring_or_access ? 1 : 0;
  if (through != mClickThrough) {
    ws.set_click_through(mTopLevel, through != 0);
    mClickThrough = through;
  }
  // Invisible beats all else. Next comes hiding under the pointer, which a ringing clock or the
  // access keys override with full opacity, and last the user's transparency, of which the low
  // byte counts.
  if (c.is_visib == 0) {
    mConstantAlpha = 0;
  } else if (c.hid_onmo != 0 && mAlphaState == 13) {
    mConstantAlpha = ring_or_access ? 255 : uint8_t(c.trn_hide & 0xFF);
  } else {
    mConstantAlpha = c.usectran != 0 ? uint8_t(c.trnclock & 0xFF) : 255;
  }
  TNRVCompositeCustomControl::Paint();
}

void cClock::PresentBackBuffer() {
  const rAppCommons& c = mHost.Commons();
  const uint8_t way = mDesign != nullptr && c.isin_win != 0 ? 2 : 1;
  // All three must match: a new opacity needs another update even if the composed pixels are the
  // same.
  if (way == mShownWay && mCompositions == mShownComposition && mConstantAlpha == mShownAlpha) return;
  if (way == 2) {
    if (!gui::present_bitmap(mTopLevel, mBackBuffer)) return;
    // Noted only after success, so after a failure the values still differ and the next paint
    // tries again.
    mShownWay = way;
    mShownComposition = mCompositions;
    mShownAlpha = mConstantAlpha;
    return;
  }
  const platform::pixel_view v = mBackBuffer.View();
  gui::rMemoryDC dc{v.pixels, v.width, v.height, v.stride};
  gui::rWinSize size{v.width, v.height};
  gui::rWinPoint origin{0, 0};
  // The constant alpha is multiplied with the alpha of each pixel, so at 128 an opaque pixel shows
  // at about half strength and a clear one stays clear.
  gui::rBlendFunction blend{gui::AC_SRC_OVER, 0, mConstantAlpha, gui::AC_SRC_ALPHA};
  // A failed update is left to the next paint.
  if (!gui::update_layered_window(mTopLevel, nullptr, nullptr, &size, &dc, &origin, 0, &blend,
                                  gui::ULW_ALPHA))
    return;
  mShownWay = way;
  mShownComposition = mCompositions;
  mShownAlpha = mConstantAlpha;
}

}  // namespace app
