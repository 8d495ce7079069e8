// What the rich text needs of a font and a surface while it measures: face, size, style, the text
// height and glyph boxes, and the text mode that flat/outln switch. cSurfacePainter goes through a
// cRendererSurface and a cFont (and alone can draw); cFixedPainter answers from fixed glyph boxes so
// that layout can be tested and fuzzed without fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/pmk_rect.h"

namespace rnd {
class cFont;
class cRendererSurface;
}  // namespace rnd

namespace mkp {

class cTextPainter {
 public:
  virtual ~cTextPainter() = default;

  virtual void SetFace(std::string_view face) = 0;
  virtual void GetFace(std::string& face) const = 0;
  // Pixels.
  virtual void SetSize(double size) = 0;
  virtual double GetSize() const = 0;
  virtual void SetSizePt(double points) = 0;
  virtual double GetSizePt() const = 0;
  // Style bits: 1 bold, 2 italic.
  virtual void SetStyle(uint8_t bits) = 0;
  virtual uint8_t GetStyle() const = 0;
  virtual double GetTextHeight() const = 0;
  // The ink box of the text at the origin with left and top moved to 0 (a blank measures its advance).
  // The text is read as the surface reads it: 8-bit, with character expressions ("~($20AC)").
  virtual void TextExtent(const std::string& text, pmk::rRectD& box) = 0;
  virtual void SetTextModeFull(uint8_t flag) = 0;
  // Pixels per inch of the screen the text is measured for.
  virtual double ScreenDpi() const = 0;
  // Nil unless the painter draws on a surface.
  virtual rnd::cRendererSurface* Surface() const { return nullptr; }

  // Around each Format, Layout and Render: Begin saves what the document may change (the font's
  // size, face and style, the surface's font and text alignment) and puts the painter's font on the
  // surface; End puts everything back.
  virtual void Begin() {}
  virtual void End() {}
};

class cSurfacePainter final : public cTextPainter {
 public:
  // select_font: Begin makes the font the surface's font (Format and Layout); Render draws with the
  // surface's own font and passes false.
  cSurfacePainter(rnd::cRendererSurface* surface, rnd::cFont* font, bool select_font);

  void SetFace(std::string_view face) override;
  void GetFace(std::string& face) const override;
  void SetSize(double size) override;
  double GetSize() const override;
  void SetSizePt(double points) override;
  double GetSizePt() const override;
  void SetStyle(uint8_t bits) override;
  uint8_t GetStyle() const override;
  double GetTextHeight() const override;
  void TextExtent(const std::string& text, pmk::rRectD& box) override;
  void SetTextModeFull(uint8_t flag) override;
  double ScreenDpi() const override;
  rnd::cRendererSurface* Surface() const override { return mSurface; }
  void Begin() override;
  void End() override;

 private:
  rnd::cRendererSurface* mSurface;
  rnd::cFont* mFont;
  bool mSelectFont;
  bool mBegun = false;
  double mSavedSize = 0.0;
  std::string mSavedFace;
  uint8_t mSavedStyle = 0;
  rnd::cFont* mSavedFont = nullptr;
  uint8_t mSavedAlignH = 0, mSavedAlignV = 0;
};

// Glyph boxes in tenths of the size (size 10 gives whole pixels): every character advances 10, a
// blank or a no-break space 5; ink rises 10 for capitals, digits, "bdfhiklt", punctuation and every
// code point above 160, 7 for the other small letters, and "gjpqy" reach 3 below the baseline. The
// text height is 13. Texts are read as the surface reads them ("~($20AC)" is one character). Points
// are converted at 96 dpi.
class cFixedPainter final : public cTextPainter {
 public:
  void SetFace(std::string_view face) override { mFace = face; }
  void GetFace(std::string& face) const override { face = mFace; }
  void SetSize(double size) override { mSize = size; }
  double GetSize() const override { return mSize; }
  void SetSizePt(double points) override { mSize = points * 96.0 / 72.0; }
  double GetSizePt() const override { return mSize * 72.0 / 96.0; }
  void SetStyle(uint8_t bits) override { mStyle = bits; }
  uint8_t GetStyle() const override { return mStyle; }
  double GetTextHeight() const override { return mSize * 1.3; }
  void TextExtent(const std::string& text, pmk::rRectD& box) override;
  void SetTextModeFull(uint8_t flag) override { mTextModeFull = flag; }
  uint8_t GetTextModeFull() const { return mTextModeFull; }
  double ScreenDpi() const override { return 96.0; }

 private:
  std::string mFace = "Fixed";
  double mSize = 10.0;
  uint8_t mStyle = 0;
  uint8_t mTextModeFull = 0;
};

}  // namespace mkp
