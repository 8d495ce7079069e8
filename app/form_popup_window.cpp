/*
 * Shows a speech bubble of styled text entries in a layered window that does not take the focus.
 * PinPopupShow measures the entries, popup_layout chooses the place and the pointer's side,
 * build_shapes turns the result into paths, and TFormPinPopup opens the window with one control
 * and one layer. TPinPopupView::Render draws the paths and fills the hit tests, from which the
 * control finds the hot and pressed elements; a change of these renders again. Layout, rendering
 * and pointer input share the entries and shapes under the styles' lock.
 */
#include "app/form_popup_window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"
#include "gui/nrv_commons.h"
#include "gui/win_interfaces.h"
#include "markup/pmk_complex_text_properties.h"
#include "raster/ras_conv_pclip.h"
#include "render/pmk_renderer_gradient.h"

namespace app {

namespace {

constexpr double cnMargin = 20.0;      // around the bubble in the window
constexpr std::int32_t cnEdge = 10;    // kept free at the monitor's edges
constexpr double cnBorder = 8.0;       // the frame's width around the entries
constexpr std::uint8_t cnScreen = 16;  // composition "screen"

// Makes style names comparable: "Title  " and "title" give the same key, while leading spaces
// still count. The cast to unsigned char is needed because tolower is undefined for negative char
// values.
std::string folded(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::int32_t ceil_px(double v) { return static_cast<std::int32_t>(std::ceil(v)); }

// Stacks the items from the content's top-left and places the triangle for the side.
void stack_for_side(const std::vector<rPopupItem>& items, rPopupLayout& out, rPopupPointer p) {
  const double L = p.length;
  double A = cnMargin, C = cnMargin;
  // A pointer at the top or left needs its room before the content, so the content starts further
  // in. For the sides 0 and 2 the room is added to the height or width below instead.
  if (out.side == 1) C = L + cnMargin;
  if (out.side == 3) A = L + cnMargin;
  out.bands.clear();
  double y = C, widest = 0;
  for (const rPopupItem& it : items) {
    rPopupBand b;
    b.left = A;
    b.top = y;
    b.right = A + it.left + it.width + it.right;
    b.bottom = y + it.top + it.height + it.bottom;
    b.origin_x = A + it.left;
    b.origin_y = y + it.top;
    // The next band begins where this one ends, so bands touch and any gap between texts comes
    // from the items' own margins.
    y = b.bottom;
    widest = std::max(widest, b.right - A);
    out.bands.push_back(b);
  }
  // The widest band is known only after the first pass. Now all bands get the same right edge, and
  // extra keeps what each gained, for aligning its text: bands 100 and 140 wide get 40 and 0.
  for (rPopupBand& b : out.bands) {
    b.extra = A + widest - b.right;
    b.right = A + widest;
  }
  const double right = A + widest, bottom = y;
  out.content_left = A;
  out.content_top = C;
  out.content_right = right;
  out.content_bottom = bottom;
  // Rounds up so that no part of a pixel is cut off. Content ending at 160.4 with a pointer 15
  // long on side 2 gives 161 + 20 + 15 = 196.
  out.width = ceil_px(right) + static_cast<std::int32_t>(cnMargin) + (out.side == 2 ? ceil_px(L) : 0);
  out.height = ceil_px(bottom) + static_cast<std::int32_t>(cnMargin) + (out.side == 0 ? ceil_px(L) : 0);
  const double cx = A + widest / 2, cy = C + (bottom - C) / 2, P = p.half_width;
  double* t = out.triangle;
  // The first two points are the triangle's base on the content's edge, centred, and the last one
  // is the tip, L outside it. Even indexes hold x and odd ones y, which popup_layout relies on
  // when it slides the triangle.
  switch (out.side) {
    case 0:
      t[0] = cx - P, t[1] = bottom, t[2] = cx + P, t[3] = bottom, t[4] = cx, t[5] = bottom + L;
      break;
    case 1:
      t[0] = cx - P, t[1] = C, t[2] = cx + P, t[3] = C, t[4] = cx, t[5] = C - L;
      break;
    case 2:
      t[0] = right, t[1] = cy - P, t[2] = right, t[3] = cy + P, t[4] = right + L, t[5] = cy;
      break;
    default:
      t[0] = A, t[1] = cy - P, t[2] = A, t[3] = cy + P, t[4] = A - L, t[5] = cy;
      break;
  }
}

// Puts the window where the triangle's tip meets (x, y), apart from rounding. The tip lies
// cnMargin inside the window's edge, so a window 200 high with its pointer at the bottom gets its
// top at y - 180. Along the other axis the window is centred on the anchor.
void place_for_side(rPopupLayout& out, std::int32_t x, std::int32_t y) {
  const std::int32_t m = static_cast<std::int32_t>(cnMargin);
  switch (out.side) {
    case 0:
      out.left = x - out.width / 2, out.top = y - (out.height - m);
      break;
    case 1:
      out.left = x - out.width / 2, out.top = y - m;
      break;
    case 2:
      out.left = x - (out.width - m), out.top = y - out.height / 2;
      break;
    default:
      out.left = x - m, out.top = y - out.height / 2;
      break;
  }
}

}  // namespace

rPopupLayout popup_layout(const std::vector<rPopupItem>& items, std::uint8_t side, std::int32_t x,
                          std::int32_t y, std::int32_t offset, platform::rect monitor,
                          rPopupPointer pointer) {
  rPopupLayout out;
  // The side names the bubble's edge that carries the pointer: 0 bottom, 1 top, 2 right, 3 left.
  // Larger values count as 3.
  out.side = side > 3 ? 3 : side;
  bool first = true;
  // Runs once or twice: a flip clears first, and a pass without a flip returns at its end. The
  // left and top limits are applied after the right and bottom ones, so a window too large for the
  // monitor keeps its left and top edges in view.
  for (;;) {
    stack_for_side(items, out, pointer);
    place_for_side(out, x, y);
    const std::int32_t placed_left = out.left, placed_top = out.top;
    // One flip at most: the retry starts again with the other side and the offset.
    auto flip = [&](std::uint8_t to, bool along_x) {
      out.side = to;
      (along_x ? x : y) += offset;
      first = false;
    };
    // A bubble to the right of its anchor (side 3) can gain room by changing over to the left, so
    // it flips; in the other cases it is pushed back inside. With the monitor ending at 1920 the
    // limit is 1910. The three checks below work the same way for their edges.
    if (out.left + out.width > monitor.right - cnEdge) {
      if (first && out.side == 3) {
        flip(2, true);
        continue;
      }
      out.left = monitor.right - cnEdge - out.width;
    }
    if (out.left < monitor.left + cnEdge) {
      if (first && out.side == 2) {
        flip(3, true);
        continue;
      }
      out.left = monitor.left + cnEdge;
    }
    if (out.top + out.height > monitor.bottom - cnEdge) {
      if (first && out.side == 1) {
        flip(0, false);
        continue;
      }
      out.top = monitor.bottom - cnEdge - out.height;
    }
    if (out.top < monitor.top + cnEdge) {
      if (first && out.side == 0) {
        flip(1, false);
        continue;
      }
      out.top = monitor.top + cnEdge;
    }
    // The pointer slides against the clamp so that its tip stays on the anchor where it can.
    const bool horizontal = out.side <= 1;
    const double extent =
        horizontal ? out.content_right - out.content_left : out.content_bottom - out.content_top;
    // Keeps the triangle's base on the straight part of the edge, clear of the rounded corners. An
    // extent of 200 with half width 10 and radius 15 allows 100 - 10 - 15 = 75 each way. Content
    // too short for that gives 0, which also keeps the bounds of the clamp in order.
    const double limit = std::max(0.0, std::floor(extent / 2 - pointer.half_width - pointer.radius));
    const double moved = horizontal ? out.left - placed_left : out.top - placed_top;
    // The triangle moves against the window: a window pushed 30 to the left has its triangle slid
    // 30 to the right.
    const double slide = std::clamp(-moved, -limit, limit);
    for (int i = horizontal ? 0 : 1; i < 6; i += 2) out.triangle[i] += slide;
    return out;
  }
}

// ---- lists

cPopupStyles::cPopupStyles() = default;

void cPopupStyles::AddStyle(std::string name, std::uint32_t normal_top, std::uint32_t normal_bottom,
                            std::uint32_t text, bool gloss) {
  // The four hover and pressed colours are stored as 0.
  AddStyleGradient(std::move(name), normal_top, normal_bottom, 0, 0, 0, 0, text, gloss);
}

void cPopupStyles::AddStyleGradient(std::string name, std::uint32_t normal_top, std::uint32_t normal_bottom,
                                    std::uint32_t hover_top, std::uint32_t hover_bottom,
                                    std::uint32_t pressed_top, std::uint32_t pressed_bottom,
                                    std::uint32_t text, bool gloss) {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  mStyles.push_back({std::move(name), normal_top, normal_bottom, hover_top, hover_bottom, pressed_top,
                     pressed_bottom, text, gloss});
}

// Takes no lock itself; PinPopupShow calls it with the styles' lock held. If a name was added
// twice the first one is found, and an unknown name gives null.
const rPopupStyle* cPopupStyles::FindStyle(std::string_view name) const {
  const std::string key = folded(name);
  for (const rPopupStyle& s : mStyles)
    if (folded(s.name) == key) return &s;
  return nullptr;
}

rPopupEntry& cPopupEntries::AddText(std::string style, std::string text, std::string language,
                                    std::string country, std::string base, std::uint8_t alignment) {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  // Each entry is an object of its own on the heap, so the returned reference stays valid while
  // the list grows.
  auto e = std::make_unique<rPopupEntry>();
  e->style_name = std::move(style);
  e->text = std::move(text);
  e->language = std::move(language);
  e->country = std::move(country);
  e->base = std::move(base);
  e->alignment = alignment;
  mItems.push_back(std::move(e));
  return *mItems.back();
}

rPopupEntry& cPopupEntries::AddTextAction(std::string style, std::string text, std::function<void()> click,
                                          std::string language, std::string country, std::string base,
                                          std::uint8_t alignment, double extra) {
  rPopupEntry& e = AddText(std::move(style), std::move(text), std::move(language), std::move(country),
                           std::move(base), alignment);
  // Clicking closes the pop-up unless the caller clears close_after_click through the returned
  // reference. The margins leave 17 above and 20 below the text, plus extra on both.
  e.click = std::move(click);
  e.close_after_click = true;
  e.margin_top = extra + 17;
  e.margin_bottom = extra + 20;
  return e;
}

// ---- shapes

namespace {

// Records two shapes through a path group and combines them with the polygon operation.
template <class A, class B>
bool combine_shapes(rnd::cRendererSurface& r, A&& first, B&& second, std::uint8_t op, rnd::cPath& out) {
  // Each callback must draw exactly one shape, because Combine takes shapes 1 and 2 from the
  // group. If attaching or combining fails, out keeps what it held.
  rnd::cPathGroup group;
  if (!r.AttachPathGroup(&group, true, false)) return false;
  r.PenOff();
  r.FillSolid();
  first();
  second();
  r.DetachPathGroup();
  std::unique_ptr<rnd::cPath> made(group.Combine(1, 2, op));
  if (made == nullptr) return false;
  out.Assign(made.get());
  return true;
}

void build_shapes(rnd::cRendererSurface& r, cPopupStyles& styles, cPopupEntries& entries,
                  const rPopupLayout& lay) {
  const double A = lay.content_left, C = lay.content_top, right = lay.content_right,
               bottom = lay.content_bottom, R = styles.corner_radius;
  const double* t = lay.triangle;
  // The bubble's outline is the rounded rectangle joined with the pointer's triangle.
  combine_shapes(
      r, [&] { r.RoundRectRadius(nullptr, A, C, right, bottom, R); }, [&] { r.Polygon(t, 3, nullptr); },
      ras::pclip_op_or, styles.outline);
  // The first and last visible entries are found beforehand because the frame covers part of their
  // bands.
  rPopupEntry* first = nullptr;
  rPopupEntry* last = nullptr;
  for (auto& e : entries.Items())
    if (e->visible) {
      if (first == nullptr) first = e.get();
      last = e.get();
    }
  double g = 0;
  // Cleared first, since it is built again only with a caption and would otherwise keep the shape
  // of an earlier pop-up.
  styles.caption_gloss.Clear();
  if (styles.caption && first != nullptr) {
    const double band = first->band_bottom - first->band_top;
    // With a caption the frame also covers the first band: a band 50 high gives g = 42, so the
    // opening cut out below starts 8 + 42 = 50 under the content's top, where the second band
    // begins.
    g = band - cnBorder;
    combine_shapes(
        r, [&] { r.PaintPath(&styles.outline, nullptr); },
        [&] { r.RoundRectCorners(nullptr, A, C, right, C + band / 2, R, R, R, R, 0, 0, 0, 0); },
        ras::pclip_op_and, styles.caption_gloss);
  }
  // The frame is the outline less its inner opening, so the pointer belongs to the frame.
  combine_shapes(
      r, [&] { r.PaintPath(&styles.outline, nullptr); },
      [&] { r.Rectangle(nullptr, A + cnBorder, C + cnBorder + g, right - cnBorder, bottom - cnBorder); },
      ras::pclip_op_a_minus_b, styles.frame);
  for (auto& e : entries.Items()) {
    if (!e->visible) continue;
    // The gloss covers the upper half of a band. The frame takes 8 pixels from the first and last,
    // so a height of 50 gives 21 there and 25 for a band between.
    const double half = (e.get() == first || e.get() == last) ? (e->band_bottom - e->band_top - cnBorder) / 2
                                                              : (e->band_bottom - e->band_top) / 2;
    // The frame is cut away from the band. Render also fills the entry's hit test from this path,
    // so the frame does not react as part of an entry.
    combine_shapes(
        r,
        [&] {
          r.Rectangle(nullptr, e->band_left + cnBorder, e->band_top, e->band_right - cnBorder,
                      e->band_bottom);
        },
        [&] { r.PaintPath(&styles.frame, nullptr); }, ras::pclip_op_a_minus_b, e->band_path);
    combine_shapes(
        r,
        [&] {
          r.Rectangle(nullptr, e->band_left + cnBorder, e->band_top, e->band_right - cnBorder,
                      e->band_top + half);
        },
        [&] { r.PaintPath(&styles.frame, nullptr); }, ras::pclip_op_a_minus_b, e->gloss_path);
  }
}

}  // namespace

// The window keeps the pointers to entries and styles, so both must outlive it. *reference is null
// from the start and gets the window only after its constructor has returned, so it stays null
// when nothing is shown.
void PinPopupShow(std::int32_t x, std::int32_t y, std::uint8_t side, cPopupEntries* entries,
                  cPopupStyles* styles, TFormPinPopup** reference, std::int32_t offset) {
  if (reference != nullptr) *reference = nullptr;
  if (entries == nullptr || styles == nullptr) return;
  // A pop-up that cannot be laid out or opened is simply not shown; the cause is logged and counted.
  pmk::guarded_dropped(nullptr, [&] {
    std::lock_guard<rnd::TMutexLock> hold(styles->Lock());
    std::lock_guard<rnd::TMutexLock> hold_entries(entries->Lock());
    rnd::cRendererSurface* r = nullptr;
    // A surface of 5 by 5 is enough, because it serves to measure text and to combine paths and
    // nothing of its pixels is shown.
    if (styles->CustomDraw().PrepareSurface(5, 5, r) == nullptr || r == nullptr) return;
    r->SetTextSpacing(styles->text_spacing);
    std::vector<rPopupItem> items;
    std::vector<rPopupEntry*> shown;
    for (auto& e : entries->Items()) {
      e->style = styles->FindStyle(e->style_name);
      // The entry may have been shown before, so its old state is cleared. One with an unknown
      // style or a text that cannot be prepared stays invisible and gets no band.
      e->visible = false;
      e->hit_test.reset();
      if (e->style == nullptr) continue;
      const std::uint8_t align = e->alignment == 2   ? mkp::caRight
                                 : e->alignment == 3 ? mkp::caCenter
                                                     : mkp::caLeft;
      if (!mkp::complex_text_prepare(e->text, r, &styles->Font(), e->layout, e->layout_crc, 0, align))
        continue;
      e->visible = true;
      e->width = e->layout->Width();
      // One line spacing is taken off the height here, and Render moves the text up by the same
      // amount.
      e->height = e->layout->Height() - styles->text_spacing;
      // Just entries that can be clicked get a hit test; without one, PollPointer passes over the
      // entry and it cannot become hot.
      if (e->click && e->style->Reacts()) e->hit_test = std::make_unique<rnd::cHitTest>();
      items.push_back(
          {e->width, e->height, e->margin_top, e->margin_left, e->margin_right, e->margin_bottom});
      // Grows in step with items, so that band i of the layout belongs to shown[i].
      shown.push_back(e.get());
    }
    platform::point anchor{x, y};
    const platform::rect monitor = [&] {
      platform::point p = anchor;
      platform::rect m = gui::monitor_rect_at_point(p);
      return m;
    }();
    const rPopupLayout lay =
        popup_layout(items, side, x, y, offset, monitor,
                     {styles->pointer_half_width, styles->pointer_length, styles->corner_radius});
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const rPopupBand& b = lay.bands[i];
      rPopupEntry& e = *shown[i];
      e.band_left = b.left, e.band_top = b.top, e.band_right = b.right, e.band_bottom = b.bottom;
      e.origin_x = b.origin_x, e.origin_y = b.origin_y, e.extra = b.extra;
    }
    // Needs the band positions stored in the loop above, and the surface still attached.
    build_shapes(*r, *styles, *entries, lay);
    r->Detach();
    // Render takes the close button's place from these values.
    styles->content_top = lay.content_top;
    styles->content_left = lay.content_left;
    styles->content_right = lay.content_right;
    styles->content_bottom = lay.content_bottom;
    // Nobody holds the window by a smart pointer: it deletes itself after Close, and its
    // destructor clears the reference.
    auto* form = new TFormPinPopup(lay, styles, entries, reference);
    if (reference != nullptr) *reference = form;
  });
}

// ---- the window

TFormPinPopup::TFormPinPopup(const rPopupLayout& layout, cPopupStyles* styles, cPopupEntries* entries,
                             TFormPinPopup** reference)
    : mLayout(layout), mStyles(styles), mEntries(entries), mReference(reference) {
  platform::window_system& ws = platform::current_window_system();
  platform::window_options o;
  o.kind = platform::window_kind::layered;
  o.bounds = {layout.left, layout.top, layout.left + layout.width, layout.top + layout.height};
  o.accepts_focus = false;
  mHandle = ws.create_window(o, [this](const platform::window_event& e) { OnEvent(e); });
  // The destructor does not run when a constructor throws, but at this point there is no window to
  // destroy yet.
  if (mHandle == 0) pmk::error_raise(pmk::errWinAPICall, "{create_window}");
  ws.set_stacking(mHandle, platform::stacking::keep_above);
  ws.set_taskbar_hints(mHandle, true, true);
  ws.set_click_through(mHandle, false);
  // The view is created before the layer that points at it.
  mView = std::make_unique<TPinPopupView>(this);
  mControl =
      std::make_unique<TPinPopupControl>(this, mHandle, platform::rect{0, 0, layout.width, layout.height});
  mControl->SetScrollbars(0);
  mControl->SetBackgroundColor(0);
  mControl->ClearLayers(true);
  mControl->AddLayer(0, 0, layout.width, layout.height, mView.get());
  // Shown without being activated, so the window the user is working in stays active.
  ws.show_window(mHandle, platform::show_mode::no_activate);
  mControl->Repaint();
}

// Clearing the shared flag first turns a deletion still waiting in the queue into nothing. The
// control goes before the view its layer points at, and both go before the window they live in.
// The reference is cleared only if it still names this window, as a newer pop-up may have taken
// its place.
TFormPinPopup::~TFormPinPopup() {
  *mAlive = false;
  mControl.reset();
  mView.reset();
  if (mHandle != 0) platform::current_window_system().destroy_window(mHandle);
  if (mReference != nullptr && *mReference == this) *mReference = nullptr;
}

// Hides the window at once but deletes it later. MouseUp of the control calls this and is still
// running, so deleting here would destroy the control under it. The lambda holds its own share of
// the flag, which it can read even after the window is gone.
void TFormPinPopup::Close() {
  if (mClosing) return;
  mClosing = true;
  platform::window_system& ws = platform::current_window_system();
  ws.hide_window(mHandle);
  ws.post([this, alive = mAlive] {
    if (*alive) delete this;
  });
}

void TFormPinPopup::OnEvent(const platform::window_event& e) {
  // Enter and Esc are the window's own: they do not close it.
  if (e.kind == platform::event_kind::key_down &&
      (e.key == platform::key_code::enter || e.key == platform::key_code::escape))
    e.handled = true;
}

// ---- the control

TPinPopupControl::TPinPopupControl(TFormPinPopup* form, platform::window_id parent, platform::rect bounds)
    : TNRVCompositeCustomControl(parent, bounds), mForm(form) {}

// Hover and press are drawn in the scene itself, so a repaint alone would show the old picture;
// the layers have to render again.
void TPinPopupControl::Changed() {
  for (auto& layer : mLayers)
    if (layer->scene != nullptr) layer->scene->Invalidate(true, 0, 0);
  Repaint();
}

// Null for the bubble, for nothing and for an entry without a hit test, so callers must check. A
// pressed entry is found through mHotEntry, which therefore must not change during a press.
rnd::cHitTest* TPinPopupControl::TestOf(std::uint8_t element) {
  if (element == heClose) return &mCloseTest;
  if (element == heEntry && mHotEntry != nullptr) return mHotEntry->hit_test.get();
  return nullptr;
}

void TPinPopupControl::PollPointer(std::int32_t x, std::int32_t y, bool& handled) {
  std::lock_guard<rnd::TMutexLock> hold(mForm->Styles().Lock());
  platform::window_system& ws = platform::current_window_system();
  // While an element is pressed the hot one is frozen, so that the release is judged against the
  // entry where the press began. The hand cursor stays even when the pointer leaves that entry.
  if (mPressedElement != heNone) {
    ws.set_cursor(mHandle,
                  mPressedElement == heEntry ? platform::cursor_kind::hand : platform::cursor_kind::arrow);
    return;
  }
  std::uint8_t hot = heNone;
  rPopupEntry* entry = nullptr;
  // The close button overlaps the bubble's edge, so it is tested before the entries. A hit test is
  // empty until it has been rendered.
  if (!mCloseTest.IsEmpty() && mCloseTest.TestInt(x, y)) {
    hot = heClose;
  } else {
    for (auto& e : mForm->Entries().Items()) {
      if (e->visible && e->hit_test != nullptr && !e->hit_test->IsEmpty() && e->hit_test->TestInt(x, y)) {
        hot = heEntry;
        entry = e.get();
        break;
      }
    }
    // Being anywhere on the bubble counts as hot too, because that is what brings up the close
    // button.
    if (hot == heNone && !mOutlineTest.IsEmpty() && mOutlineTest.TestInt(x, y)) hot = heBubble;
  }
  ws.set_cursor(mHandle, hot == heEntry ? platform::cursor_kind::hand : platform::cursor_kind::arrow);
  // A timer polls this again and again, so rendering is limited to real changes.
  if (hot != mHotElement || entry != mHotEntry) {
    mHotElement = hot;
    mHotEntry = entry;
    Changed();
  }
  handled = true;
}

int TPinPopupControl::MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                                std::uint32_t modifiers) {
  int result = TNRVCompositeCustomControl::MouseDown(x, y, button, modifiers);
  if (result != 1 || button != platform::mouse_button::left) return result;
  std::lock_guard<rnd::TMutexLock> hold(mForm->Styles().Lock());
  if (mHotElement == heClose || mHotElement == heEntry) {
    rnd::cHitTest* test = TestOf(mHotElement);
    // Tests the press position itself, because the hot element comes from the last poll and the
    // pointer may have moved since.
    if (test != nullptr && test->PressInt(x, y, nullptr)) {
      // With the mouse captured, a release outside the window still arrives here and ends the
      // press.
      platform::current_window_system().capture_mouse(mHandle);
      const bool changed = mPressedElement != mHotElement;
      mPressedElement = mHotElement;
      mPressedInside = true;
      if (changed) Changed();
      result = 0;
    }
  }
  return result;
}

int TPinPopupControl::MouseMove(std::int32_t x, std::int32_t y, std::uint32_t modifiers) {
  const int result = TNRVCompositeCustomControl::MouseMove(x, y, modifiers);
  if (result != 1) return result;
  std::lock_guard<rnd::TMutexLock> hold(mForm->Styles().Lock());
  if (mPressedElement == heClose || mPressedElement == heEntry) {
    rnd::cHitTest* test = TestOf(mPressedElement);
    // Dragging off the pressed element shows it as not pressed, and dragging back shows it pressed
    // again; the press itself lasts until the release or the loss of the capture.
    const bool inside = test != nullptr && test->TestInt(x, y);
    if (inside != mPressedInside) {
      mPressedInside = inside;
      Changed();
    }
  }
  return result;
}

int TPinPopupControl::MouseUp(std::int32_t x, std::int32_t y, platform::mouse_button button,
                              std::uint32_t modifiers) {
  if (mPressedElement == heNone || button != platform::mouse_button::left)
    return TNRVCompositeCustomControl::MouseUp(x, y, button, modifiers);
  // A unique_lock, because the lock is given up by hand before Close.
  std::unique_lock<rnd::TMutexLock> hold(mForm->Styles().Lock());
  const std::uint8_t pressed = mPressedElement;
  rnd::cHitTest* test = TestOf(pressed);
  // Only a release on a fully covered pixel of the pressed element counts: its soft edge does not.
  bool counted = false;
  if (test != nullptr) {
    const std::uint8_t threshold = test->GetThreshold();
    test->SetThreshold(255);
    counted = test->TestInt(x, y) && mHotElement == pressed;
    // The old threshold goes back at once, since hovering uses the same hit test.
    test->SetThreshold(threshold);
  }
  // Taken before CaptureChanged clears the pressed element, which the steps below still need.
  rPopupEntry* entry = pressed == heEntry ? mHotEntry : nullptr;
  const bool closes = counted && (pressed == heClose || (entry != nullptr && entry->close_after_click));
  // Set before the mouse is released: CaptureChanged reads it and does not render a window that is
  // about to close.
  mClosing = closes;
  platform::window_system& ws = platform::current_window_system();
  if (ws.mouse_capture() == mHandle) ws.release_mouse();
  // If releasing the mouse has already led to CaptureChanged, the pressed element is heNone and
  // the call is not repeated.
  if (mPressedElement != heNone) CaptureChanged();
  // Runs after the press has been reset and before the window closes, with the styles' lock still
  // held.
  if (counted && entry != nullptr && entry->click) entry->click();
  hold.unlock();
  if (closes) mForm->Close();
  return 1;
}

int TPinPopupControl::CaptureChanged() {
  const int result = TNRVCompositeCustomControl::CaptureChanged();
  // Must come before the pressed element is cleared, because TestOf looks the hit test up by it.
  // Losing the capture in any other way ends a press here too, without a click.
  if (rnd::cHitTest* test = TestOf(mPressedElement)) test->Release(0);
  mPressedElement = heNone;
  mPressedInside = false;
  if (!mClosing) Changed();
  return result;
}

void TPinPopupControl::Paint() {
  if (mBackBuffer.Width() != mWidth || mBackBuffer.Height() != mHeight) {
    mBackBuffer.SetSize(mWidth, mHeight);
    // A buffer of a new size holds no picture yet, so the layers have to be blended into it again.
    mDirty = true;
  }
  // The pop-up has no scrollbars, so the base never starts the poll: hover needs it.
  platform::window_system& ws = platform::current_window_system();
  if (mPollTimer == 0) mPollTimer = ws.start_timer(cnPollInterval, [this] { OnPollTimer(); });
  if (mDirty) {
    mDirty = false;
    // Starts from full transparency, so what no layer covers lets the desktop show through.
    gui::bitmap_fill_color(&mBackBuffer, 0);
    for (auto& layer : mLayers)
      if (layer->scene != nullptr)
        if (const gui::TBitmap* b = layer->scene->GetBitmap())
          gui::bitmap_blend_over(&mBackBuffer, 0, 0, b, layer->x, layer->y);
  }
  ws.set_click_through(mTopLevel, false);
  if (mBackBuffer.Empty()) return;
  // The distance between two lines, which also suits a bitmap stored bottom-up, where it is
  // negative. With a single line there is no second one to measure, so the row's size is used.
  const std::ptrdiff_t stride =
      mBackBuffer.Height() > 1 ? mBackBuffer.ScanLine(1) - mBackBuffer.ScanLine(0) : mBackBuffer.RowBytes();
  const gui::rMemoryDC dc{mBackBuffer.ScanLine(0), mBackBuffer.Width(), mBackBuffer.Height(), stride};
  const gui::rWinSize size{mBackBuffer.Width(), mBackBuffer.Height()};
  const gui::rWinPoint source{0, 0};
  // A constant alpha of 255 leaves the transparency to the alpha of each pixel.
  const gui::rBlendFunction blend{gui::AC_SRC_OVER, 0, 255, gui::AC_SRC_ALPHA};
  gui::update_layered_window(mTopLevel, nullptr, nullptr, &size, &dc, &source, 0, &blend, gui::ULW_ALPHA);
  // The control lies over the whole window and the desktop paints it last, clearing what it covers:
  // it shows the same picture.
  gui::present_bitmap(mHandle, mBackBuffer);
}

// ---- the scene

void TPinPopupView::Render(std::int32_t width, std::int32_t height) {
  cPopupStyles& styles = mForm->Styles();
  std::lock_guard<rnd::TMutexLock> hold(styles.Lock());
  TPinPopupControl& control = mForm->Control();
  rnd::cRendererSurface& r = mRenderer;
  r.ClearARGB(0);
  r.SetFont(&styles.Font());
  r.SetTextSpacing(styles.text_spacing);
  // Emptied on each render and filled again only if the button is drawn at the end, so a hidden
  // close button cannot be hit.
  control.CloseTest().Reset();
  // Filled once, because the outline does not change while the window is open.
  if (control.OutlineTest().IsEmpty()) {
    r.PenOff();
    r.FillSolid();
    // The hit test is recorded while painting, so something must be painted; an alpha of 1 in 255
    // is practically invisible.
    r.SetFillColorARGB(0x01FFFFFFu);
    r.PaintPath(&styles.outline, &control.OutlineTest());
  }
  rPopupEntry* first = nullptr;
  rPopupEntry* last = nullptr;
  for (auto& e : mForm->Entries().Items())
    if (e->visible) {
      if (first == nullptr) first = e.get();
      last = e.get();
    }
  rnd::cGradientLinearY gloss;
  gloss.AddStopARGB(0xF0FFFFFFu, 0.0);
  gloss.AddStopARGB(0xDCFFFFFFu, 0.4);
  gloss.AddStopARGB(0xC8696969u, 1.0);
  gloss.SetFitTo(1);
  gloss.SetTieTo(1);
  for (auto& e : mForm->Entries().Items()) {
    // The caption is left for later, because the frame covers its band.
    if (!e->visible || (styles.caption && e.get() == first)) continue;
    const rPopupStyle& s = *e->style;
    const bool hot = control.HotEntry() == e.get();
    // A pressed entry that the pointer has left is still hot, so it falls back to the hover
    // colours.
    const bool pressed = hot && control.Pressed() == TPinPopupControl::heEntry && control.PressedInside();
    std::uint32_t top = s.normal_top, bottom = s.normal_bottom;
    if (pressed)
      top = s.pressed_top, bottom = s.pressed_bottom;
    else if (hot)
      top = s.hover_top, bottom = s.hover_bottom;
    r.PenOff();
    r.FillSolid();
    r.SetFillColorARGB(0x01FFFFFFu);
    if (e->hit_test != nullptr) {
      // Emptied before it is filled, so the areas of earlier renders do not add up.
      e->hit_test->Reset();
      r.PaintPath(&e->band_path, e->hit_test.get());
    }
    rnd::cGradientLinearY pair;
    pair.AddStopARGB(top, 0);
    pair.AddStopARGB(bottom, 1);
    pair.SetFitTo(1);
    pair.SetTieTo(1);
    if (top == bottom)
      r.SetFillColorARGB(top);
    else
      r.SetFillGradient(&pair);
    r.PaintPath(&e->band_path, nullptr);
    if (!pressed && s.gloss) {
      r.SetFillGradient(&gloss);
      r.SetComposition(cnScreen);
      r.SetOpacityF(0.6);
      r.PaintPath(&e->gloss_path, nullptr);
      // Composition and opacity stay set on the surface, so they are put back before the text and
      // the next entry are drawn.
      r.SetComposition(0);
      r.SetOpacityF(1.0);
    }
    r.FillSolid();
    // Shares out the width the band gained in the layout: with 40 to spare, text aligned right
    // moves by 40, centred text by 20, and other text not at all.
    double dx = e->alignment == 2 ? e->extra : e->alignment == 3 ? e->extra / 2 : 0;
    // The frame covers 8 pixels of the first and last bands, so their text moves by half of that
    // towards the middle of the part still visible. A single entry counts as the first.
    double dy = e.get() == first ? 4 : e.get() == last ? -4 : 0;
    r.SetTextColorARGB(s.text);
    e->layout->Render(&r, 8, e->origin_x + dx, e->origin_y + dy - styles.text_spacing, nullptr);
  }
  // The frame over the entries: separators, shadow, gradient, caption gloss and the caption.
  r.SetPixelSnap(0.5, 0.5);
  r.PenSolid();
  r.SetPenWidth(1);
  r.SetPenColorARGB(styles.frame_bottom);
  for (auto& e : mForm->Entries().Items()) {
    // No separator under the last entry or the caption, where the frame's own edge lies.
    if (!e->visible || e.get() == last || (styles.caption && e.get() == first)) continue;
    r.Line(nullptr, e->band_left + cnBorder, e->band_bottom, e->band_right - cnBorder, e->band_bottom);
  }
  r.PixelSnapOff();
  r.PenOff();
  rnd::cGradientLinearY frame;
  frame.AddStopARGB(styles.frame_top, 0);
  frame.AddStopARGB(styles.frame_bottom, 1);
  frame.SetFitTo(1);
  frame.SetTieTo(1);
  if (styles.frame_angle != 0) frame.Rotate(styles.frame_angle);
  if (styles.frame_shadow != 0) {
    r.SetShadowColorARGB(styles.frame_shadow);
    r.SetShadowBlur(2.5);
    r.SetShadowZoom(0.5);
    r.SetShadowTrack(3);
    r.SetShadowFromFill(0);
    r.ShadowOn();
  }
  r.SetFillGradient(&frame);
  // Painted after the entries, so that the frame's shadow falls on them.
  r.PaintPath(&styles.frame, nullptr);
  r.ShadowOff();
  if (styles.caption && first != nullptr) {
    r.SetFillGradient(&gloss);
    r.SetComposition(cnScreen);
    r.SetOpacityF(0.6);
    r.PaintPath(&styles.caption_gloss, nullptr);
    r.SetComposition(0);
    r.SetOpacityF(1.0);
    r.FillSolid();
    r.SetTextColorARGB(first->style->text);
    // The caption stands out of the band on a soft dark-blue shadow.
    r.SetShadowColorARGB(0xC8000032u);
    r.SetShadowBlur(5);
    r.SetShadowZoom(1);
    const double dx = first->alignment == 2 ? first->extra : first->alignment == 3 ? first->extra / 2 : 0;
    // Drawn after the frame and its gloss, which would otherwise hide the caption. It moves down
    // by 4, like the first entry without a caption.
    first->layout->Render(&r, 8, first->origin_x + dx, first->origin_y + 4 - styles.text_spacing, nullptr);
    r.ShadowOff();
  }
  // The close button, while the pointer is over the bubble.
  if (control.Hot() != TPinPopupControl::heNone) {
    // The centre lies on the content's top edge, so the circle of radius 12 reaches halfway out
    // into the window's margin of 20.
    const double cx = styles.content_right - 18, cy = styles.content_top;
    r.PenSolid();
    r.SetPenWidth(1);
    r.SetPenColorARGB(0xFF000000u);
    r.FillSolid();
    const bool over = control.Hot() == TPinPopupControl::heClose;
    const bool down = control.Pressed() == TPinPopupControl::heClose && control.PressedInside();
    rnd::cGradientLinearX red;
    red.AddStopARGB(0xFFFA1919u, 0);
    red.AddStopARGB(0xFFDCDCDCu, 1);
    red.SetFitTo(1);
    red.SetTieTo(1);
    red.Rotate(45);
    // Red while pressed with the pointer inside, solid white under the pointer, and otherwise
    // white at about 30 percent (0x4C is 76 of 255).
    if (down)
      r.SetFillGradient(&red);
    else
      r.SetFillColorARGB(over ? 0xFFFFFFFFu : 0x4CFFFFFFu);
    // Drawing the circle also fills the hit test that was emptied at the start.
    r.Circle(&control.CloseTest(), cx, cy, 12);
    r.SetPenWidth(1.5);
    r.Line(nullptr, cx - 5, cy - 5, cx + 5, cy + 5);
    r.Line(nullptr, cx + 5, cy - 5, cx - 5, cy + 5);
    r.FillSolid();
  }
  (void)width;
  (void)height;
}

}  // namespace app
