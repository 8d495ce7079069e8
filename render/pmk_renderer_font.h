// Fonts of the drawing surface: cFont gives the text core and the rich-text layout the metrics and the
// glyph cache of a face at a size; cFontWinTT, the one concrete font, takes its glyphs from the
// rasterizer's TrueType glyph engine over the platform glyph service. Callers create, set and free
// fonts and lend them to surfaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/pmk_object.h"
#include "platform/glyph_service.h"
#include "raster/ras_font_cache_manager.h"
#include "raster/ras_font_win32_tt.h"
#include "render/rnd_glyph_coverage.h"

namespace rnd {

using tGlyphEngine = ras::font_engine_win32_tt_int32;
using tGlyphCache = ras::font_cache_manager<tGlyphEngine>;

// Style bits.
enum : uint8_t { fsBold = 0x01, fsItalic = 0x02 };

class cFont : public pmk::cBase {
 public:
  cFont() = default;
  bool Identify(int32_t id) const override;

  // The setters do nothing in the abstract font.
  virtual void SetFont(std::string_view face, uint8_t style, double size);
  virtual void SetFace(std::string_view face) = 0;
  virtual void GetFace(std::string& face) const = 0;
  virtual void SetSize(double size);
  virtual double GetSize() const = 0;
  virtual void SetStyle(uint8_t bits);
  virtual uint8_t GetStyle() const = 0;
  virtual void SetHinting(bool hinting);
  virtual bool GetHinting() const { return false; }
  virtual tGlyphCache* GetCache() { return nullptr; }
  // The anti-aliased coverage of the current font's glyphs for curves flattened at the scale; nil when
  // the font keeps none (its text then always goes through the outlines).
  virtual tGlyphCoverage* GetCoverage(double /*approximation_scale*/) { return nullptr; }
  // Measures the glyphs of the cache: ascent from "H", descent from the deepest of "Qgjpqy", the line gap
  // what the size leaves over; all 0 without a cache.
  virtual void UpdateMetrics();

  // Dots per inch used by the point sizes.
  void SetResolution(int32_t x, int32_t y) {
    mResolutionX = x;
    mResolutionY = y;
  }
  int32_t GetResolutionX() const { return mResolutionX; }
  int32_t GetResolutionY() const { return mResolutionY; }
  void SetSizePt(double points) { SetSize(mResolutionY * points / 72.0); }
  double GetSizePt() const { return mResolutionY == 0 ? 0.0 : GetSize() * 72.0 / mResolutionY; }
  // 12 points at the vertical resolution (16 at 96 dpi); 16 without a resolution.
  double GetDefaultSize() const { return mResolutionY == 0 ? 16.0 : mResolutionY * 12.0 / 72.0; }

  bool IsFlipped() const { return mFlipped != 0; }
  double GetLineHeight() const { return mLineHeight; }
  double GetTextHeight() const { return mTextHeight; }
  double GetAscent() const { return mAscent; }
  double GetDescent() const { return mDescent; }
  double GetLineGap() const { return mLineGap; }
  uint8_t GetCharSet() const { return mCharSet; }
  // The next face, size or style call makes the font anew even when nothing differs (the surface
  // sets it after pushing its hinting into the font).
  void MarkChanged() { mChanged = 1; }

 protected:
  void SetMetrics(double ascent, double descent, double line_gap);

  uint8_t mFlipped = 0;
  int32_t mResolutionX = 96;
  int32_t mResolutionY = 96;
  double mLineHeight = 0.0;
  double mTextHeight = 0.0;
  double mAscent = 0.0;
  double mDescent = 0.0;
  double mLineGap = 0.0;
  uint8_t mCharSet = 1;
  uint8_t mChanged = 0;
};

// Sizes are pixels; a negative size makes glyphs for a y axis pointing up (the font is then flipped),
// a non-negative one for y pointing down, as the surface draws. The service is borrowed and must
// outlive the font.
class cFontWinTT : public cFont {
 public:
  explicit cFontWinTT(platform::glyph_service* service = &platform::system_glyph_service());
  bool Identify(int32_t id) const override;

  void SetFont(std::string_view face, uint8_t style, double size) override;
  void SetFace(std::string_view face) override;
  void GetFace(std::string& face) const override { face = mFace; }
  void SetSize(double size) override;
  double GetSize() const override { return mSize; }
  void SetStyle(uint8_t bits) override;
  uint8_t GetStyle() const override { return mStyle; }
  // The engine's flag: off asks the service for unhinted outlines from the next font made.
  void SetHinting(bool hinting) override { mEngine.hinting(hinting); }
  bool GetHinting() const override { return mEngine.get_hinting(); }
  tGlyphCache* GetCache() override { return &mCache; }
  tGlyphCoverage* GetCoverage(double approximation_scale) override;
  // Ascent, descent and external leading as the glyph service reports them for the face at the size;
  // the glyph measurement when it reports nothing.
  void UpdateMetrics() override;

  tGlyphEngine& GetEngine() { return mEngine; }

 private:
  // Makes the font (the size's sign chooses the y direction); on success face, size, style and flip are
  // taken and the metrics updated. A refused font leaves everything as it was.
  bool Create(std::string_view face, double size, uint8_t style);
  double SignedSize() const { return IsFlipped() ? -mSize : mSize; }

  tGlyphEngine mEngine;
  tGlyphCache mCache{mEngine};
  tGlyphCoverage mCoverage;
  std::string mFace;
  double mSize = 0.0;
  uint8_t mStyle = 0;
};

extern int32_t id_cFont;
extern int32_t id_cFontWinTT;

}  // namespace rnd
