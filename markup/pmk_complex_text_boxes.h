// The layout entries of a rich-text document: text runs (cBoxComplex over cTextBits), paragraph
// spaces, tag blocks and property lists, with the hyperlink records that Layout makes. Built by the
// document's token walk, measured once by Format, broken into lines by Layout for each width and
// drawn by Render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pmk_rect.h"
#include "markup/pmk_complex_text_properties.h"

namespace rnd {
class cHitTest;
}  // namespace rnd

namespace mkp {

class cComplexText;
class cLayoutBox;

// One hyperlink area; the caller may set state (1 keeps red, 2 green, else blue in the glow).
struct rHyperLink {
  uint8_t state = 0;
  const cPropertyString* href = nullptr;  // not owned
  std::unique_ptr<rnd::cHitTest> hit_test;
  rHyperLink();
  ~rHyperLink();
};
using cHyperLinks = std::vector<std::unique_ptr<rHyperLink>>;

// Render flags.
enum : uint8_t { rfPlain = 2, rfLinks = 4, rfBoth = 8 };

// Layout entry kinds.
enum : uint8_t { leBox = 0, leSpace = 1, leProperties = 2 };
struct rLayoutEntry {
  uint8_t kind = leBox;
  std::unique_ptr<cLayoutBox> box;  // leBox, leSpace (a cBoxSpace)
  tPropertyList props;              // leProperties
};
using cLayoutEntries = std::vector<rLayoutEntry>;

class cLayoutBox {
 public:
  virtual ~cLayoutBox() = default;
  virtual bool Format(cComplexText& document, cHyperLinks* links) { return true; }
  virtual bool Layout(cComplexText& document, cHyperLinks* links, double width) { return true; }
  virtual void Render(cComplexText& document, uint8_t flags, double x, double y, rnd::cHitTest* hit_test) {}
  // Forgets what the last Layout placed and linked, so nothing of it is drawn or points into a freed
  // hyperlink list; the properties inside are still previewed, so the style after the box is the
  // same as if it had been laid out.
  virtual void ClearLayout(cComplexText& document) { link = nullptr; }

  // None without a current href or list; else a new record for the href.
  static rHyperLink* LinkFor(const cPropertyString* href, cHyperLinks* links);
  // The box rasterised into the hit test, with the surface's pen, fill and shadow kept.
  static void MarkLinkArea(cComplexText& document, const pmk::rRectD& box, rnd::cHitTest* hit_test);
  // A string at (x, y) with horizontal alignment LEFT and the vertical alignment given; a linked
  // string (flags 4 or 8) marks its area and glows, an unlinked one (flags 2 or 8) is drawn plainly.
  static void DrawLinkedString(cComplexText& document, const std::string& text, double x, double y, uint8_t align_y,
                               rHyperLink* link, uint8_t flags, rnd::cHitTest* hit_test);

  double x = 0.0, y = 0.0;
  double width = -1.0, height = -1.0;
  rHyperLink* link = nullptr;
};

class cBoxSpace final : public cLayoutBox {
 public:
  explicit cBoxSpace(int32_t count) : mCount(count) {}
  bool Format(cComplexText& document, cHyperLinks* links) override;

 private:
  int32_t mCount;
};

class cBoxString final : public cLayoutBox {
 public:
  explicit cBoxString(std::string text) : mText(std::move(text)) {}
  const std::string& Text() const { return mText; }
  bool Format(cComplexText& document, cHyperLinks* links) override;
  bool Layout(cComplexText& document, cHyperLinks* links, double width) override;
  void Render(cComplexText& document, uint8_t flags, double x, double y, rnd::cHitTest* hit_test) override;

 private:
  std::string mText;
};

// Text bit kinds.
enum : uint8_t { tbString = 1, tbWide = 2, tbSpaces = 4, tbNoBreak = 5, tbLineBreaks = 6, tbProperties = 7 };
// String and wide bits hold text; the two differ only in how their characters are kept, and are
// measured, broken and drawn alike.
constexpr bool is_text_bit(uint8_t kind) { return kind == tbString || kind == tbWide; }

struct rTextBit {
  int32_t word_end = -1;  // index of the last bit of the word this bit starts; itself alone; -1 inside
  uint8_t kind = 0;
  uint8_t visible = 0, line_end = 0;
  double x = 0.0, y = 0.0;
  double width = 0.0, height = 0.0;
  double line_height = 0.0;
  double spacing = 0.0;
  uint8_t alignx = 0, aligny = 0;
  rHyperLink* link = nullptr;
  // tbString: the code points (all below 256), one byte each. From Format on, the ring of either
  // text bit is what the surface measures and draws: the characters written as the surface's 8-bit
  // texts read them, where "~(" opens a character expression. Format writes it for a wide bit, and
  // rewrites a string bit's ring only when it holds "~(" (its tildes then become expressions too).
  std::string ring;
  std::u32string text;  // tbWide: the code points, one of them 256 or more
  int32_t count = 0;    // tbSpaces, tbNoBreak, tbLineBreaks
  tPropertyList props;  // tbProperties
};

// One text run's bits and the builders of the token walk. Code points go in unchanged: the mapper
// from the framework's default encoding is the identity on this platform.
class cTextBits {
 public:
  // 1 when every code point is below 256, 2 below 65536, else 4; empty is 1.
  static uint8_t TextClass(const std::u32string& text);
  void AddText(const std::u32string& text);
  void AddString(const std::string& text);
  // A new space bit counts 1 whatever n is; n adds only to a space bit before it.
  void AddSpaces(int32_t n);
  void AddSeparator();
  void AddNoBreakSpaces(int32_t n);
  void AddLineBreaks(int32_t n);
  void AddProperties(tPropertyList& list);
  // Word grouping (CloseRun step 1).
  void GroupWords();

  std::vector<rTextBit> bits;
};

class cBoxComplex final : public cLayoutBox {
 public:
  explicit cBoxComplex(cTextBits&& bits) : mBits(std::move(bits)) {}
  const cTextBits& Bits() const { return mBits; }
  bool Format(cComplexText& document, cHyperLinks* links) override;
  bool Layout(cComplexText& document, cHyperLinks* links, double width) override;
  void Render(cComplexText& document, uint8_t flags, double x, double y, rnd::cHitTest* hit_test) override;
  void ClearLayout(cComplexText& document) override;

 private:
  int32_t WordEnd(int32_t i) const;
  double WordWidth(int32_t i) const;
  int32_t SkipWord(cComplexText& document, cHyperLinks* links, int32_t first);
  void Stamp(cComplexText& document, int32_t i);
  void EndLine(int32_t last, double& line_width);
  void PlaceLine(int32_t first, int32_t last, double line_width, double line_height, double spacing,
                 double& line_top);

  cTextBits mBits;
  double mWidth = 0.0;
  double mWidest = 0.0;
  int32_t mLastLineFirst = -1;
};

// Forms of the tag-column width and pitch.
enum : uint8_t { tmAuto = 0, tmPercent = 1, tmPixels = 2, tmPoints = 3, tmMillimetres = 4, tmSpaces = 5 };
// Tag styles.
enum : uint8_t { tsAuto = 6, tsDecimal = 7, tsLetters = 8 };

struct rTagRow {
  std::unique_ptr<cBoxString> label_box;    // numbered styles
  std::unique_ptr<cLayoutEntries> labels;   // own tags
  std::unique_ptr<cLayoutEntries> texts;
  rRMToken *tag_first = nullptr, *tag_last = nullptr;
  rRMToken *text_first = nullptr, *text_last = nullptr;
  double label_x = 0.0, label_y = 0.0, text_x = 0.0, text_y = 0.0;
  double label_width = 0.0, label_height = 0.0, text_width = 0.0, text_height = 0.0;
  double row_width = 0.0, row_height = 0.0;
};

class cBoxTags final : public cLayoutBox {
 public:
  bool Layout(cComplexText& document, cHyperLinks* links, double width) override;
  void Render(cComplexText& document, uint8_t flags, double x, double y, rnd::cHitTest* hit_test) override;
  void ClearLayout(cComplexText& document) override;

  std::vector<rTagRow> rows;
  uint8_t talign = caRight;
  uint8_t twidth_form = tmAuto;
  double twidth = -1.0;
  uint8_t tpitch_form = tmAuto;
  double tpitch = -1.0;
  uint8_t tstyle = tsAuto;
  int32_t start = 1, step = 1;
  std::string prefix, suffix;
  double mWTags = 0.0, pitch = 0.0, mWText = 0.0;

 private:
  void LayoutLabels(cComplexText& document, cHyperLinks* links, double width, const char* phase_label,
                    const char* phase_entries);
};

// Lays a list out like the document does: boxes at x 0 one under the other, space boxes placed,
// property lists previewed. Gives the widest box and the total height; a failed box raises 287 with
// the phase text.
void layout_entries(cComplexText& document, cLayoutEntries& entries, cHyperLinks* links, double width,
                    const char* phase, double& out_width, double& out_height);
void render_entries(cComplexText& document, cLayoutEntries& entries, uint8_t flags, double x, double y,
                    rnd::cHitTest* hit_test);
void clear_entries_layout(cComplexText& document, cLayoutEntries& entries);

}  // namespace mkp
