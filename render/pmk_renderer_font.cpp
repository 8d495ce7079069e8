/*
 * Turns a face, size and style into an engine font with line metrics. The setters of cFontWinTT
 * compare the request with the stored state and call Create() when something differs or mChanged
 * is set. Create() takes over the new state once the engine has accepted the font, then measures
 * it through UpdateMetrics(). The sign of a size picks the y direction and lives on in mFlipped,
 * while mSize stays absolute.
 */
#include "render/pmk_renderer_font.h"

#include <algorithm>
#include <cmath>

namespace rnd {

int32_t id_cFont = 0;
int32_t id_cFontWinTT = 0;

// ---- cFont ----

bool cFont::Identify(int32_t id) const { return id == id_cFont || pmk::cBase::Identify(id); }

void cFont::SetFont(std::string_view, uint8_t, double) {}
void cFont::SetSize(double) {}
void cFont::SetStyle(uint8_t) {}
void cFont::SetHinting(bool) {}

void cFont::SetMetrics(double ascent, double descent, double line_gap) {
  mAscent = ascent;
  mDescent = descent;
  mLineGap = line_gap;
  mTextHeight = ascent + descent;
  mLineHeight = mTextHeight + line_gap;
}

void cFont::UpdateMetrics() {
  tGlyphCache* cache = GetCache();
  if (cache == nullptr) {
    SetMetrics(0.0, 0.0, 0.0);
    return;
  }
  // Glyph bounds are relative to the origin on the baseline; with the y axis pointing down (not
  // flipped) the top of a glyph is its negative y1, with y up it is y2.
  const bool up = IsFlipped();
  const ras::glyph_cache* h = cache->glyph('H');
  const double ascent = h == nullptr ? 0.0 : std::abs(double(up ? h->bounds.y2 : h->bounds.y1));
  double descent = 0.0;
  for (char c : std::string_view("Qgjpqy")) {
    const ras::glyph_cache* g = cache->glyph(uint8_t(c));
    if (g != nullptr) descent = std::max(descent, std::abs(double(up ? g->bounds.y1 : g->bounds.y2)));
  }
  // With size 16, an H of 11 and a descent of 3 the gap is 2; glyphs taller than the size give 0,
  // not a negative gap.
  SetMetrics(ascent, descent, std::max(0.0, GetSize() - ascent - descent));
}

// ---- cFontWinTT ----

cFontWinTT::cFontWinTT(platform::glyph_service* service) : mEngine(service) {}

bool cFontWinTT::Identify(int32_t id) const { return id == id_cFontWinTT || cFont::Identify(id); }

bool cFontWinTT::Create(std::string_view face, double size, uint8_t style) {
  // The copy supplies the terminating zero that a string_view does not promise, and keeps the name
  // apart from mFace, which SetSize() and SetStyle() pass in.
  const std::string name(face);
  // The engine's flag is the inverse of mFlipped; this is the value to put back if the font is
  // refused.
  const bool was_flipped_y = !IsFlipped();
  mEngine.flip_y(size >= 0.0);
  if (!mEngine.create_font_ex(name.c_str(), ras::glyph_ren_outline, size, 0.0, (style & fsBold) ? 700 : 400,
                              (style & fsItalic) != 0, mCharSet, 0)) {
    mEngine.flip_y(was_flipped_y);
    return false;
  }
  mFace = name;
  mSize = std::abs(size);
  mStyle = style;
  mFlipped = size < 0.0 ? 1 : 0;
  // UpdateMetrics() may read glyphs through the cache and uses mSize and mFlipped, so it runs
  // last.
  mCache.reset_last_glyph();
  UpdateMetrics();
  return true;
}

tGlyphCoverage* cFontWinTT::GetCoverage(double approximation_scale) {
  mCoverage.Follow(mEngine.change_stamp(), mEngine.font_signature(), approximation_scale);
  return &mCoverage;
}

void cFontWinTT::SetFont(std::string_view face, uint8_t style, double size) {
  if (face.empty()) {
    // SetSize() clears mChanged; restoring it lets SetStyle() still see the mark.
    const uint8_t changed = mChanged;
    SetSize(size);
    mChanged = changed;
    SetStyle(style);
  } else {
    // Compared with the signed size, so that a flipped font asked again at its size is not made anew.
    const double working = size == 0.0 ? GetDefaultSize() : size;
    if (face != mFace || working != SignedSize() || style != mStyle || mChanged != 0) Create(face, working, style);
  }
  mChanged = 0;
}

void cFontWinTT::SetFace(std::string_view face) {
  if (!face.empty() && (face != mFace || mChanged != 0)) {
    const double size = mSize == 0.0 ? GetDefaultSize() : SignedSize();
    Create(face, size, mStyle);
  }
  mChanged = 0;
}

void cFontWinTT::SetSize(double size) {
  if (size != SignedSize() || mChanged != 0) {
    if (!mFace.empty()) {
      Create(mFace, size == 0.0 ? GetDefaultSize() : size, mStyle);
    } else {
      // Without a face there is no font to make; SetFace() later picks this size up through
      // SignedSize().
      mSize = std::abs(size);
      mFlipped = size < 0.0 ? 1 : 0;
    }
  }
  mChanged = 0;
}

void cFontWinTT::SetStyle(uint8_t bits) {
  if (mFace.empty() || (bits == mStyle && mChanged == 0)) {
    mStyle = bits;
  } else {
    Create(mFace, SignedSize(), bits);
  }
  mChanged = 0;
}

void cFontWinTT::UpdateMetrics() {
  platform::text_metrics m;
  if (!mEngine.text_metrics(m)) {
    cFont::UpdateMetrics();
    return;
  }
  SetMetrics(m.ascent, m.descent, m.external_leading);
}

}  // namespace rnd
