/*
 * Draws a banner whose two logos act as links, and paints menu item pictures through reusable
 * buffers. Render rebuilds both hit tests on each run, so UpdateHover judges a point against what
 * was last painted and sets the hover flags that MouseRelease reads to choose a page. The hosting
 * control passes mouse events on, while Tick polls the pointer and advances the pulse that
 * GlowEffect turns into brightness. The menu half is separate: DrawItemImage asks Find for a
 * picture, draws it in a buffer from PrepareSurface and copies the pixels back.
 */
#include "gui/nrv_banner.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "gui/nrv_commons.h"
#include "platform/shell_open.h"
#include "render/pmk_bitmap_filters.h"
#include "render/pmk_image_load.h"
#include "render/pmk_renderer.h"

namespace gui {

namespace {

constexpr double cnBackgroundLogoWidth = 368;
constexpr double cnMakerLogoWidth = 236;
constexpr double cnMakerLogoTop = 17;
constexpr double cnSdkLogoLeft = 10;
constexpr double cnSdkLogoFullWidth = 564;
// The pulse turns when it leaves this range.
constexpr std::int32_t cnPulseLow = -100;
constexpr std::int32_t cnPulseHigh = 150;
constexpr std::uint8_t cnHermiteFilter = 3;

// A highlighted menu picture is drawn lightened by 190/256 toward white.
void lighten_effect(img::cBitmap* bitmap, bool&, void*) { rnd::bf_lightness(bitmap, 190, 0, {}); }

// Only the name's characters are lowered, so the extension must be given in lower case: "A.SVG"
// matches ".svg", but nothing matches ".SVG".
bool has_extension(const std::string& name, const char* extension) {
  const std::size_t n = std::strlen(extension);
  if (name.size() < n) return false;
  return std::equal(name.end() - std::ptrdiff_t(n), name.end(), extension,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

// ---- TNorvaneBanner

TNorvaneBanner::TNorvaneBanner(const rBannerPictures& pictures)
    : mSdkLogo(rnd::svg_load_file(pictures.sdk_logo.c_str())),
      mBackgroundLogo(rnd::svg_load_file(pictures.background_logo.c_str())),
      mMakerLogo(rnd::svg_load_file(pictures.maker_logo.c_str())),
      mPage(rnd::image_load_file(pictures.page.c_str())) {
  StartTimer(10);
}

TNorvaneBanner::~TNorvaneBanner() = default;

void TNorvaneBanner::SetBorder(bool framed) {
  mFramed = framed;
  Invalidate(true, 0, 0);
}

// Both branches meet at the limit, so the logo does not jump during a resize: at 830 the second
// formula also gives 830 − 30 − 236 = 564. At 600 it gives 334, and below 266 it turns negative,
// which Render rejects with its test for more than 1.
double TNorvaneBanner::SdkLogoWidth(std::int32_t width) {
  // The logo takes what the maker logo and the right margin leave, up to its full width.
  return width >= 30 + 800 ? cnSdkLogoFullWidth : double(width) - 30 - cnMakerLogoWidth;
}

void TNorvaneBanner::GlowEffect(img::cBitmap* bitmap, bool&, void* user_data) {
  const auto* banner = static_cast<const TNorvaneBanner*>(user_data);
  rnd::bf_invert(bitmap, 0, {});
  if (banner->mPressed) {
    rnd::bf_keep_green(bitmap, 0, {}, 1.0);
  } else {
    rnd::bf_keep_red(bitmap, 0, {}, 1.0);
  }
  // The sign picks the filter and the magnitude its strength: −40 darkens by 40, 60 lightens by
  // 60.
  if (banner->mPulse < 0) {
    rnd::bf_darkness(bitmap, -banner->mPulse, 0, {});
  } else {
    rnd::bf_lightness(bitmap, banner->mPulse, 0, {});
  }
  rnd::bf_gaussian_blur(bitmap, 2, 0, {});
}

void TNorvaneBanner::DrawLogo(rnd::cImageSVG* logo, rnd::cHitTest& hit, bool glowing, std::int32_t border,
                              double x, double y, double width) {
  rnd::cRendererSurface& r = Renderer();
  // The glow is the same drawing sent through GlowEffect, laid down first so that the sharp logo
  // covers it. The effect must be off again before the second draw, or the logo itself would be
  // recoloured and blurred.
  if (glowing) {
    r.SetBitmapEffect(GlowEffect, border, this);
    r.DrawSVGBox(logo, nullptr, x, y + 0.5, width, 0);
    r.BitmapEffectOff();
  }
  r.DrawSVGBox(logo, nullptr, x, y, width, 0);
  pmk::rRectD box;
  r.GetSVGBoxBounds(logo, false, x, y, width, 0, box);
  r.PenOff();
  r.FillSolid();
  // Alpha 1 is practically invisible, yet the rectangle is still drawn and recorded, so the whole
  // box reacts to the pointer, gaps in the drawing included.
  r.SetFillColorARGB(0x01FFFFFFu);
  r.Rectangle(&hit, box.left, box.top, box.right, box.bottom);
}

void TNorvaneBanner::Render(std::int32_t width, std::int32_t height) {
  rnd::cRendererSurface& r = Renderer();
  const double w = width;
  const double h = height;
  Clear(0xFFFFFFFFu);
  // Emptied before any drawing: a logo skipped below keeps an empty hit test, which UpdateHover
  // takes as not hovered.
  mSdkHit.Reset();
  mMakerHit.Reset();
  mTransformations.reset(r.GetTransformations());

  if (mPage != nullptr) {
    r.SetOpacityF(0.8);
    r.DrawBitmapXYWH(mPage->Bitmap(0), 0, -78, 582, 620, false, nullptr);
    r.SetOpacityF(1.0);
  }
  r.FillOff();
  if (mFramed) {
    r.ResetPen();
    r.Rectangle(nullptr, 0.5, 0.5, w - 0.5, h - 0.5);
    r.Line(nullptr, 0, h - 0.5, w, h - 0.5);
  }
  if (mBackgroundLogo != nullptr) {
    r.SetOpacityF(0.15);
    r.DrawSVGBox(mBackgroundLogo.get(), nullptr, w - cnBackgroundLogoWidth, -24, cnBackgroundLogoWidth, 0);
    r.SetOpacityF(1.0);
  }
  const double sdk_width = SdkLogoWidth(width);
  if (mSdkLogo != nullptr && sdk_width > 1 && mSdkLogo->ViewWidth() > 0) {
    // The height follows the view's proportions and serves to centre the logo: a 1128 × 100 view
    // drawn 564 wide is 50 high and starts at 9.5 on a 69-pixel banner.
    const double sdk_height = sdk_width * mSdkLogo->ViewHeight() / mSdkLogo->ViewWidth();
    DrawLogo(mSdkLogo.get(), mSdkHit, mOverSdk, 10, cnSdkLogoLeft, (h - sdk_height) / 2, sdk_width);
  }
  if (mMakerLogo != nullptr) {
    DrawLogo(mMakerLogo.get(), mMakerHit, mOverMaker, 15, w - cnMakerLogoWidth - 10, cnMakerLogoTop,
             cnMakerLogoWidth);
  }
}

platform::window_id TNorvaneBanner::HostWindow() const {
  const auto* control = dynamic_cast<const TNorvaneControl*>(mHostControl);
  return control != nullptr ? control->Handle() : 0;
}

void TNorvaneBanner::UpdateHover(std::int32_t x, std::int32_t y) {
  const auto* control = dynamic_cast<const TNorvaneControl*>(mHostControl);
  if (control == nullptr) return;
  platform::window_system& ws = platform::current_window_system();
  // Only the dialog the user works in glows: a banner behind another window stays still.
  if (ws.foreground_window() != control->ParentWindow()) return;
  const bool sdk = !mSdkHit.IsEmpty() && mSdkHit.TestInt(x, y);
  const bool maker = !mMakerHit.IsEmpty() && mMakerHit.TestInt(x, y);
  if (sdk != mOverSdk || maker != mOverMaker) {
    // The pulse restarts only when no logo was hovered before; moving straight from one logo to
    // the other keeps its phase.
    if (!mOverSdk && !mOverMaker) {
      mPulse = 0;
      mStep = 10;
    }
    mOverSdk = sdk;
    mOverMaker = maker;
    Invalidate(true, 0, 0);
  }
  // Tick calls this wherever the pointer is, so without the bounds test the banner would also set
  // the cursor while the pointer is outside it.
  if (x >= 0 && y >= 0 && x < control->Width() && y < control->Height())
    ws.set_cursor(control->Handle(), sdk || maker ? hyperlink_cursor() : platform::cursor_kind::arrow);
}

void TNorvaneBanner::Tick() {
  if (const platform::window_id host = HostWindow(); host != 0) {
    platform::window_system& ws = platform::current_window_system();
    if (const std::optional<platform::point> origin = ws.client_origin(host)) {
      const platform::point p = ws.pointer().position;
      UpdateHover(p.x - origin->x, p.y - origin->y);
    }
  }
  mPulse += mStep;
  // The test follows the step, so the pulse overshoots by one: it climbs to 160, turns, falls to
  // −110 and turns again. The next value, 150 or −100, is back in range, so the direction does not
  // flip twice.
  if (mPulse > cnPulseHigh || mPulse < cnPulseLow) mStep = -mStep;
  if (mOverSdk || mOverMaker) Invalidate(true, 0, 0);
}

void TNorvaneBanner::MousePress(std::int32_t x, std::int32_t y) {
  mPressed = true;
  UpdateHover(x, y);
}

void TNorvaneBanner::MouseRelease() {
  // A release without a press, or after CaptureLost has cancelled it, opens nothing. The page is
  // chosen by the hover flags of the last UpdateHover, not by where the press began.
  if (!mPressed) return;
  mPressed = false;
  // A missing SDK logo leaves its hit test empty: it is never hovered, so its page never opens.
  if (mOverSdk) {
    platform::current_shell_opener().open(cnBannerSdkPage);
  } else if (mOverMaker) {
    platform::current_shell_opener().open(cnBannerMakerPage);
  }
}

// ---- TNorvaneControl

TNorvaneControl::TNorvaneControl(platform::window_id parent, platform::rect bounds)
    : TNRVCustomControl(parent, bounds), mParent(parent) {}

TNorvaneControl::~TNorvaneControl() { SetScene(nullptr); }

void TNorvaneControl::HandleEvent(const platform::window_event& e) {
  TNRVCustomControl::HandleEvent(e);
  auto* banner = dynamic_cast<TNorvaneBanner*>(Scene());
  if (banner == nullptr) return;
  platform::window_system& ws = platform::current_window_system();
  switch (e.kind) {
    case platform::event_kind::mouse_move:
      banner->UpdateHover(e.x, e.y);
      break;
    case platform::event_kind::mouse_down:
    case platform::event_kind::mouse_double:
      // Double clicks are off: the second press of one is a press like the first.
      if (e.kind == platform::event_kind::mouse_double && banner->Pressed()) break;
      banner->MousePress(e.x, e.y);
      ws.capture_mouse(Handle());
      break;
    case platform::event_kind::mouse_up:
      // The click is handled before the capture is given up: a capture_lost event arriving first
      // would clear mPressed, and MouseRelease would then do nothing.
      banner->MouseRelease();
      if (ws.mouse_capture() == Handle()) ws.release_mouse();
      break;
    case platform::event_kind::capture_lost:
      banner->CaptureLost();
      break;
    default:
      break;
  }
}

// ---- cMenuImages

rMenuImage* cMenuImages::Add(std::int32_t command, const std::string& name, std::uint8_t variant) {
  // Nothing is loaded here and duplicates are accepted; of two entries with the same command and
  // variant, Find stops at the first. The list keeps ownership of the entry returned.
  auto entry = std::make_unique<rMenuImage>();
  entry->command = command;
  entry->name = name;
  entry->variant = variant;
  mEntries.push_back(std::move(entry));
  return mEntries.back().get();
}

// With entries for command 7 in variants 0 and 1, Find(7, 1) gives the second and Find(7, 5) falls
// back to the first. The fallback covers a missing variant, not a failed load: an exact match
// whose picture fails gives null.
rMenuImage* cMenuImages::Find(std::int32_t command, std::uint8_t variant) {
  rMenuImage* found = nullptr;
  for (const auto& e : mEntries)
    if (e->command == command && e->variant == variant) {
      found = e.get();
      break;
    }
  if (found == nullptr)
    for (const auto& e : mEntries)
      if (e->command == command) {
        found = e.get();
        break;
      }
  if (found == nullptr) return nullptr;
  if (!found->tried) {
    found->tried = true;
    if (has_extension(found->name, ".svg")) {
      found->svg.reset(rnd::svg_load_file(found->name.c_str()));
    } else {
      found->image.reset(rnd::image_load_file(found->name.c_str()));
    }
  }
  return found->svg != nullptr || found->image != nullptr ? found : nullptr;
}

// ---- cCustomDraw

cCustomDraw::cCustomDraw(cMenuImages* images) : mImages(images) { mFont.SetFont("Arial", 0, 15.0); }

cCustomDraw::~cCustomDraw() = default;

// A reused buffer still holds what was last drawn in it, so the caller has to overwrite it. A
// bitmap whose SetSize fails is not kept, and the next call tries again.
TBitmap* cCustomDraw::GetBuffer(std::int32_t width, std::int32_t height) {
  for (const auto& b : mBuffers)
    if (b->Width() == width && b->Height() == height) return b.get();
  auto b = std::make_unique<TBitmap>(pf32bit);
  if (!b->SetSize(width, height)) return nullptr;
  mBuffers.push_back(std::move(b));
  return mBuffers.back().get();
}

TBitmap* cCustomDraw::PrepareSurface(std::int32_t width, std::int32_t height,
                                     rnd::cRendererSurface*& renderer) {
  renderer = nullptr;
  TBitmap* buffer = GetBuffer(width, height);
  // The surface and renderer are members shared by all sizes, so one prepared buffer can be in use
  // at a time.
  if (buffer == nullptr || !mSurface.Attach(buffer, true) || !mRenderer.Attach(&mSurface)) return nullptr;
  renderer = &mRenderer;
  return buffer;
}

void cCustomDraw::DrawItemImage(std::int32_t command, platform::menu_image& canvas, bool highlighted) {
  constexpr std::int32_t n = platform::menu_image::size;
  rnd::cRendererSurface* r = nullptr;
  TBitmap* buffer = PrepareSurface(n, n, r);
  if (buffer == nullptr) return;
  // The item's own background goes under the picture.
  for (std::int32_t y = 0; y < n; ++y)
    std::memcpy(buffer->ScanLine(y), &canvas.pixels[std::size_t(y) * n * 4], n * 4);
  rMenuImage* entry = mImages != nullptr ? mImages->Find(command, 0) : nullptr;
  if (entry != nullptr) {
    if (highlighted) r->SetBitmapEffect(lighten_effect, 5, nullptr);
    if (entry->image != nullptr) {
      r->SetImageFilter(cnHermiteFilter);
      r->DrawBitmapXYWH(entry->image->Bitmap(0), 0, 0, n, n, false, nullptr);
    } else {
      r->DrawSVGBox(entry->svg.get(), nullptr, 0, 0, n, n);
    }
    r->BitmapEffectOff();
  }
  r->Detach();
  // ScanLine gives the address of one row, while canvas.pixels is a single block in which row y
  // starts at y × n × 4. Without a picture, this puts back the same pixels that were copied in.
  for (std::int32_t y = 0; y < n; ++y)
    std::memcpy(&canvas.pixels[std::size_t(y) * n * 4], buffer->ScanLine(y), n * 4);
}

}  // namespace gui
