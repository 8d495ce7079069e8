// The painters of the rich text, and how a box draws a string that may belong to a hyperlink: its area
// marked in the link's hit test, a glow from the effect layer, then the text again on top.
#include "markup/pmk_complex_text_painter.h"

#include <algorithm>
#include <cmath>

#include "framework/pmk_encoding_feed.h"
#include "framework/pmk_numeric.h"
#include "images/pmk_platform_ui.h"
#include "markup/pmk_complex_text.h"
#include "render/pmk_bitmap_filters.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"

namespace mkp {

// ---- cSurfacePainter ----

cSurfacePainter::cSurfacePainter(rnd::cRendererSurface* surface, rnd::cFont* font, bool select_font)
    : mSurface(surface), mFont(font), mSelectFont(select_font) {}

void cSurfacePainter::SetFace(std::string_view face) { mFont->SetFace(face); }
void cSurfacePainter::GetFace(std::string& face) const { mFont->GetFace(face); }
void cSurfacePainter::SetSize(double size) { mFont->SetSize(size); }
double cSurfacePainter::GetSize() const { return mFont->GetSize(); }
void cSurfacePainter::SetSizePt(double points) { mFont->SetSizePt(points); }
double cSurfacePainter::GetSizePt() const { return mFont->GetSizePt(); }
void cSurfacePainter::SetStyle(uint8_t bits) { mFont->SetStyle(bits); }
uint8_t cSurfacePainter::GetStyle() const { return mFont->GetStyle(); }
double cSurfacePainter::GetTextHeight() const { return mFont->GetTextHeight(); }
void cSurfacePainter::TextExtent(const std::string& text, pmk::rRectD& box) { mSurface->TextExtent(text, box); }
void cSurfacePainter::SetTextModeFull(uint8_t flag) { mSurface->SetTextModeFull(flag); }
double cSurfacePainter::ScreenDpi() const { return double(img::screen_dpi()); }

// There is one set of saved values, so Begin and End do not nest: a second Begin before End would
// overwrite the first state. The surface's font is read before SetFont replaces it.
void cSurfacePainter::Begin() {
  mSavedSize = mFont->GetSize();
  mFont->GetFace(mSavedFace);
  mSavedStyle = mFont->GetStyle();
  mSavedFont = mSurface->GetFont();
  mSavedAlignH = mSurface->GetTextAlignH();
  mSavedAlignV = mSurface->GetTextAlignV();
  if (mSelectFont) mSurface->SetFont(mFont);
  mBegun = true;
}

// Does nothing unless a Begin is pending, so a repeated End cannot write old values back. The
// font's setters are called just for values that really changed.
void cSurfacePainter::End() {
  if (!mBegun) return;
  mBegun = false;
  if (!pmk::float_equal(mFont->GetSize(), mSavedSize)) mFont->SetSize(mSavedSize);
  std::string face;
  mFont->GetFace(face);
  if (face != mSavedFace) mFont->SetFace(mSavedFace);
  if (mFont->GetStyle() != mSavedStyle) mFont->SetStyle(mSavedStyle);
  // SetFont ignores nil; a surface that had no font gets none back.
  if (mSurface->GetFont() != mSavedFont) {
    if (mSavedFont != nullptr) {
      mSurface->SetFont(mSavedFont);
    } else {
      mSurface->State().mFont = nullptr;
    }
  }
  mSurface->SetTextAlign(mSavedAlignH, mSavedAlignV);
}

// ---- cFixedPainter ----

namespace {

// Tells whether a character's ink rises the full 10 tenths. Among small letters the listed ones
// do; elsewhere everything above 32 does except the no-break space.
bool tall(int32_t c) {
  if (c >= 'a' && c <= 'z') return c == 'b' || c == 'd' || c == 'f' || c == 'h' || c == 'i' || c == 'k' ||
                                    c == 'l' || c == 't';
  return c > 32 && c != 160;
}
bool descends(int32_t c) { return c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y'; }

}  // namespace

// At size 20 the unit is 2. "Ag b" advances 10 + 10 + 5 + 10 = 35 and is 70 wide; A rises 10 and g
// reaches down 3, so the height is 26. An empty text gives an empty box.
void cFixedPainter::TextExtent(const std::string& text, pmk::rRectD& box) {
  const double unit = mSize / 10.0;
  double advance = 0.0, top = 0.0, bottom = 0.0;
  // The text is read as the surface reads it, character expressions included, so that a code point
  // written as "~($20AC)" measures as one character.
  pmk::rDataFeed feed;
  for (int32_t c = pmk::feed_open_charstring(text, &feed, true); c >= 0; c = pmk::feed_next(&feed)) {
    const bool blank = c == 32 || c == 160;
    advance += blank ? 5.0 : 10.0;
    // Blanks advance but have no ink, so a text made of blanks alone has a width and a height of
    // 0.
    if (blank) continue;
    top = std::max(top, tall(c) ? 10.0 : 7.0);
    if (descends(c)) bottom = 3.0;
  }
  pmk::feed_close(&feed);
  box.left = 0.0;
  box.top = 0.0;
  box.right = advance * unit;
  box.bottom = (top + bottom) * unit;
}

// ---- strings that may be links ----

namespace {

// The glyphs of a hovered link keep one channel of the inverted text, lightened and softened.
void link_glow_effect(img::cBitmap* bitmap, bool& keep, void* user_data) {
  // The user data is the link record that DrawLinkedString passes to SetBitmapEffect. Its state
  // picks the channel: 1 red, 2 green, and blue for any other state or a missing record.
  const auto* link = static_cast<const rHyperLink*>(user_data);
  // The inversion has to come first: black text holds nothing in any channel, and keeping one of
  // them would leave no glow to lighten.
  rnd::bf_invert(bitmap, 0, {});
  const uint8_t state = link != nullptr ? link->state : 0;
  if (state == 1) {
    rnd::bf_keep_red(bitmap, 0, {}, 1.0);
  } else if (state == 2) {
    rnd::bf_keep_green(bitmap, 0, {}, 1.0);
  } else {
    rnd::bf_keep_blue(bitmap, 0, {}, 1.0);
  }
  rnd::bf_lightness(bitmap, 100, 0, {});
  rnd::bf_gaussian_blur(bitmap, 1, 0, {});
}

}  // namespace

rHyperLink::rHyperLink() = default;
rHyperLink::~rHyperLink() = default;

// Makes a new record at each call, or gives null when there is no current href or no list to hold
// it; the bit is then plain text. The list owns the record and the caller keeps a bare pointer,
// which is good as long as the list holds the record. The href is borrowed from its property.
rHyperLink* cLayoutBox::LinkFor(const cPropertyString* href, cHyperLinks* links) {
  if (href == nullptr || links == nullptr) return nullptr;
  auto record = std::make_unique<rHyperLink>();
  record->href = href;
  record->hit_test = std::make_unique<rnd::cHitTest>();
  links->push_back(std::move(record));
  return links->back().get();
}

// Puts the whole box of a string into the link's hit test, so the gaps between glyphs belong to
// the link as well.
void cLayoutBox::MarkLinkArea(cComplexText& document, const pmk::rRectD& box, rnd::cHitTest* hit_test) {
  rnd::cRendererSurface* s = document.Surface();
  if (s == nullptr || hit_test == nullptr) return;
  // The record outlives a single drawing, so the area from the previous Render is dropped before
  // the new one goes in.
  hit_test->Reset();
  // Pen, fill and shadow are changed below just for the rectangle. The saved copies are put back
  // before the string itself is drawn and are freed on return.
  std::unique_ptr<rnd::cPen> pen(s->SavePen());
  std::unique_ptr<rnd::cFill> fill(s->SaveFill());
  std::unique_ptr<rnd::cShadow> shadow(s->SaveShadow());
  s->PenOff();
  s->FillSolid();
  s->SetFillColorRGB(0xFFFFFF, 1);
  s->ShadowOff();
  s->Rectangle(hit_test, box.left, box.top, box.right, box.bottom);
  s->RestoreShadow(shadow.get());
  s->RestoreFill(fill.get(), true);
  s->RestorePen(pen.get(), true);
}

void cLayoutBox::DrawLinkedString(cComplexText& document, const std::string& text, double x, double y,
                                  uint8_t align_y, rHyperLink* link, uint8_t flags, rnd::cHitTest* hit_test) {
  rnd::cRendererSurface* s = document.Surface();
  if (s == nullptr) return;
  // This comes before the measuring as well as the drawing: y is an anchor whose meaning depends
  // on align_y, and the measured box has to lie where the glyphs will.
  s->SetTextAlign(caLeft, align_y);
  if (link != nullptr) {
    // The flags let a caller draw linked and plain strings in separate renderings; rfBoth draws
    // them together.
    if ((flags & (rfLinks | rfBoth)) == 0) return;
    pmk::rRectD box;
    s->MeasureText(text, true, x, y, box);
    MarkLinkArea(document, box, link->hit_test.get());
    s->SetBitmapEffect(link_glow_effect, 10, link);
    // The glow is drawn without the caller's hit test. The second DrawText, with the effect
    // switched off, is the one that registers there, so the string is entered once.
    s->DrawText(text, nullptr, x, y);
    s->BitmapEffectOff();
    s->DrawText(text, hit_test, x, y);
  } else if ((flags & (rfPlain | rfBoth)) != 0) {
    s->DrawText(text, hit_test, x, y);
  }
}

}  // namespace mkp
