/*
 * Lays out a marked-up text, shows it as two layers of equal size, and turns mouse input into link
 * states and opened addresses. ShowText feeds the text scene, whose content size then sets the
 * size of both layers. The link scene holds no text of its own: it draws from the text scene's
 * text and font, under that scene's lock. HitLink and ClearLinkStates write the link states, and
 * the mouse methods redraw only the link layer when one changed. SetScenes has to come before
 * ShowText, which otherwise fails.
 */
#include "gui/nrv_info.h"

#include <cmath>
#include <mutex>
#include <string>

#include "gui/nrv_commons.h"
#include "markup/pmk_complex_text_boxes.h"
#include "markup/pmk_complex_text_properties.h"
#include "platform/shell_open.h"
#include "render/pmk_renderer_hit_test.h"

namespace gui {

namespace {

// The four style values the dialogs format with: left aligned, bottom of the line, 5 pixels of
// paragraph spacing, mode 1.
constexpr std::uint8_t cnAlignX = mkp::caLeft;
constexpr std::uint8_t cnAlignY = mkp::caBottom;
constexpr double cnSpacing = 5.0;
constexpr std::uint8_t cnMode = 1;

// Rounds up so that a size in whole pixels cuts nothing off: 120.2 gives 121. Zero and negative
// values give 0.
std::int32_t round_up(double v) { return v > 0 ? static_cast<std::int32_t>(std::ceil(v)) : 0; }

std::string target_of(const mkp::rHyperLink& link) {
  std::string target;
  mkp::hyperlink_target(link.href, target);
  return target;
}

}  // namespace

// ---- TInfoScene

TInfoScene::TInfoScene(TInfoControl* host, double font_size) : mHost(host) {
  mFont.SetFont("Arial", 0, font_size);
}

TInfoScene::~TInfoScene() = default;

bool TInfoScene::SetText(const std::string& text, std::int32_t width) {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  // A text that does not parse would leave the previous one standing: the scene shows nothing instead.
  if (!mText.SetText(text)) {
    mText.SetText(std::string());
    return false;
  }
  if (!mText.Format(&mRenderer, &mFont, cnAlignX, cnAlignY, cnSpacing, cnMode)) return false;
  // The lock is already held here, so Layout is told not to take it.
  return Layout(width, false);
}

// Needs a text that SetText has formatted. Pass take_lock as true unless the caller already holds
// the lock; a negative width counts as 0.
bool TInfoScene::Layout(std::int32_t width, bool take_lock) {
  std::unique_lock<rnd::TMutexLock> hold(mLock, std::defer_lock);
  if (take_lock) hold.lock();
  if (!mText.HasFormat()) return false;
  return mText.Layout(std::max(width, 0));
}

std::int32_t TInfoScene::LayoutWidth() const { return mText.HasLayout() ? round_up(mText.LayoutWidth()) : 0; }
std::int32_t TInfoScene::ContentWidth() const { return mText.HasLayout() ? round_up(mText.Width()) : 0; }
std::int32_t TInfoScene::ContentHeight() const { return mText.HasLayout() ? round_up(mText.Height()) : 0; }

void TInfoScene::Render(std::int32_t, std::int32_t) {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  // Cleared before the layout check, because the bitmap is reused between renders: without a
  // layout the scene comes out transparent instead of keeping the old text.
  mRenderer.ClearARGB(0);
  if (!mText.HasLayout()) return;
  mRenderer.SetFont(&mFont);
  mText.Render(&mRenderer, mkp::rfPlain, mHost != nullptr ? mHost->TextOffset() : 0, 0, nullptr);
}

void TInfoSceneHRefs::Render(std::int32_t, std::int32_t) {
  // The text scene's lock, since both scenes draw from the same text object and its layout must
  // not change during the render.
  std::lock_guard<rnd::TMutexLock> hold(mTextScene->Lock());
  mRenderer.ClearARGB(0);
  if (!mTextScene->Text().HasLayout()) return;
  mRenderer.SetFont(&mTextScene->Font());
  mTextScene->Text().Render(&mRenderer, mkp::rfLinks, mHost != nullptr ? mHost->TextOffset() : 0, 0, nullptr);
}

// ---- TInfoControl

TInfoControl::TInfoControl(platform::window_id parent, platform::rect bounds)
    : TNRVCompositeCustomControl(parent, bounds) {
  mScrollbarColor = 0xFFCC9900u;
}

TInfoControl::TInfoControl(platform::control& drawable) : TNRVCompositeCustomControl(drawable) {
  mScrollbarColor = 0xFFCC9900u;
}

TInfoControl::~TInfoControl() { ClearLayers(true); }

void TInfoControl::SetScenes(TInfoScene* text, TInfoSceneHRefs* links) {
  mTextScene = text;
  mLinkScene = links;
}

void TInfoControl::SetFrame(bool frame, std::int32_t text_offset) {
  mFrame = frame;
  mTextOffset = text_offset;
  Repaint();
}

void TInfoControl::AddTextLayers() {
  if (mTextScene == nullptr) return;
  // Without a layout the content size is 0 by 0, so the layers come out 10 wide and 0 high.
  const std::int32_t w = mTextScene->ContentWidth() + 10;
  const std::int32_t h = mTextScene->ContentHeight();
  AddLayer(cnLayerOrigin, cnLayerOrigin, w, h, mTextScene);
  if (mLinkScene != nullptr) AddLayer(cnLayerOrigin, cnLayerOrigin, w, h, mLinkScene);
}

bool TInfoControl::ShowText(const std::string& text, std::int32_t text_width) {
  ClearLayers(true);
  if (mTextScene == nullptr) return false;
  const bool ok = mTextScene->SetText(text, std::max(text_width, 0));
  // Done even when SetText failed. The layers have to be added after it, as their size comes from
  // the new layout.
  AddTextLayers();
  Repaint();
  return ok;
}

void TInfoControl::Resized(std::int32_t width, std::int32_t height) {
  TNRVCompositeCustomControl::Resized(width, height);
  if (mTextScene == nullptr) return;
  // A control 400 wide gives a text width of 350; one 30 wide gives -20, which becomes 0.
  std::int32_t w = width - cnWidthReserve;
  if (w < 1) w = 0;
  // An unchanged text width keeps the present layout and layers, so a change of height alone costs
  // no new layout.
  if (w == mTextScene->LayoutWidth()) return;
  mTextScene->Layout(w, true);
  ClearLayers(false);
  AddTextLayers();
  Repaint();
}

mkp::rHyperLink* TInfoControl::HitLink(std::uint8_t state, bool& changed, std::int32_t x, std::int32_t y) {
  changed = false;
  if (mTextScene == nullptr) return nullptr;
  std::lock_guard<rnd::TMutexLock> hold(mTextScene->Lock());
  mkp::cComplexText& text = mTextScene->Text();
  // From client point to text coordinates: x = 110 with a horizontal scroll of 40 gives 110 - 10 +
  // 40 = 140.
  const double tx = x - cnLayerOrigin + mScrollX;
  const double ty = y - cnLayerOrigin + mScrollY;
  mkp::rHyperLink* hit = nullptr;
  for (mkp::rHyperLink* l = text.FirstLink(); l != nullptr; l = text.NextLink()) {
    if (l->hit_test != nullptr && l->hit_test->Test(tx, ty)) {
      hit = l;
      break;
    }
  }
  if (hit == nullptr) {
    // ClearLinkStates takes the same lock while it is held here, which relies on the lock being
    // re-entrant within a thread.
    changed = ClearLinkStates();
    return nullptr;
  }
  // The boxes of one link broken over lines share its target and light up together.
  const std::string target = target_of(*hit);
  for (mkp::rHyperLink* l = text.FirstLink(); l != nullptr; l = text.NextLink()) {
    // Boxes of other targets drop to 0 in the same pass, so moving from one link straight to
    // another puts out the first and lights the second.
    const std::uint8_t want = (l == hit || target_of(*l) == target) ? state : 0;
    if (l->state != want) {
      l->state = want;
      changed = true;
    }
  }
  return hit;
}

bool TInfoControl::ClearLinkStates() {
  if (mTextScene == nullptr) return false;
  std::lock_guard<rnd::TMutexLock> hold(mTextScene->Lock());
  bool changed = false;
  mkp::cComplexText& text = mTextScene->Text();
  for (mkp::rHyperLink* l = text.FirstLink(); l != nullptr; l = text.NextLink()) {
    if (l->state != 0) {
      l->state = 0;
      changed = true;
    }
  }
  return changed;
}

void TInfoControl::RedrawLinks() {
  if (mLinkScene != nullptr) mLinkScene->Invalidate(true, 0, 0);
}

void TInfoControl::ApplyCursor(bool over_link) {
  platform::current_window_system().set_cursor(mHandle,
                                               over_link ? hyperlink_cursor() : platform::cursor_kind::arrow);
}

void TInfoControl::PollPointer(std::int32_t x, std::int32_t y, bool& handled) {
  TNRVCompositeCustomControl::PollPointer(x, y, handled);
  if (handled) return;
  bool changed = false;
  bool over = false;
  // While a control element is hot, the pointer does not count as being over the text, and lit
  // links go out.
  if (HotElement() != seNone) {
    changed = ClearLinkStates();
  } else {
    over = HitLink(mPressed != 0 ? 2 : 1, changed, x, y) != nullptr;
  }
  // The cursor is set here only along with a state change, whereas MouseMove sets it each time.
  if (changed) {
    ApplyCursor(over);
    RedrawLinks();
  }
}

int TInfoControl::MouseMove(std::int32_t x, std::int32_t y, std::uint32_t modifiers) {
  const int result = TNRVCompositeCustomControl::MouseMove(x, y, modifiers);
  if (result != 1) return result;
  bool changed = false;
  const bool over = HitLink(mPressed != 0 ? 2 : 1, changed, x, y) != nullptr;
  ApplyCursor(over);
  if (changed) RedrawLinks();
  return result;
}

int TInfoControl::MouseDown(std::int32_t x, std::int32_t y, platform::mouse_button button,
                            std::uint32_t modifiers) {
  const int result = TNRVCompositeCustomControl::MouseDown(x, y, button, modifiers);
  if (result != 1 || button != platform::mouse_button::left) return result;
  bool changed = false;
  if (HitLink(2, changed, x, y) != nullptr) {
    ApplyCursor(true);
    // With the capture, the release reaches this control even when the pointer has left it.
    platform::current_window_system().capture_mouse(mHandle);
    mPressed = 1;
  } else {
    ApplyCursor(false);
  }
  // Pressing a hovered link takes it from 1 to 2 and redraws; a drag scroll starts only if the
  // press altered no link state.
  if (changed) {
    RedrawLinks();
  } else {
    StartDragScroll(x, y);
  }
  return result;
}

int TInfoControl::MouseUp(std::int32_t x, std::int32_t y, platform::mouse_button button,
                          std::uint32_t modifiers) {
  // A release whose press did not begin on a link belongs to the base control.
  if (mPressed == 0 || button != platform::mouse_button::left)
    return TNRVCompositeCustomControl::MouseUp(x, y, button, modifiers);
  bool changed = false;
  // The link under the pointer at the release counts, not the pressed one; a release beside the
  // links opens nothing.
  const mkp::rHyperLink* hit = HitLink(1, changed, x, y);
  std::string target;
  // Copied at once, because the box belongs to the text and other calls run before the address is
  // opened.
  if (hit != nullptr) target = target_of(*hit);
  ApplyCursor(hit != nullptr);
  mPressed = 0;
  platform::window_system& ws = platform::current_window_system();
  if (ws.mouse_capture() == mHandle) ws.release_mouse();
  if (changed) RedrawLinks();
  // The address comes from the document: it goes to the desktop's handler as one argument. A handler
  // that cannot start leaves nothing to do here; the desktop has no answer to show the user either.
  if (hit != nullptr && !target.empty()) (void)platform::current_shell_opener().open(target);
  return 1;
}

int TInfoControl::CaptureChanged() {
  const int result = TNRVCompositeCustomControl::CaptureChanged();
  // Losing the capture abandons the press: with mPressed at 0, a later release opens no link.
  const bool changed = ClearLinkStates();
  mPressed = 0;
  if (changed) RedrawLinks();
  return result;
}

void TInfoControl::PaintOverlay(std::int32_t width, std::int32_t height) {
  TNRVCompositeCustomControl::PaintOverlay(width, height);
  if (!mFrame) return;
  rnd::cRendererSurface& r = mOverlay;
  r.SetPixelSnap(0.5, 0.5);
  r.SetPenWidth(1);
  r.PenSolid();
  r.FillOff();
  r.SetPenColorARGB(0xFF808080u);
  // The far corner lies one pixel inside the size: a width of 200 puts the right edge at 199, the
  // last column.
  r.Rectangle(nullptr, 0, 0, width - 1, height - 1);
  r.PixelSnapOff();
}

}  // namespace gui
