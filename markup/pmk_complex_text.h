// cComplexText: the rich-text document that dialogs, pop-ups, the About text, the design engine's text
// elements and the clock's calendar show. A Runemark text with fonts, sizes, bold, italic, decorations,
// alignment, spacing, colours, hyperlinks, paragraph spaces and tag blocks; callers run SetText,
// Format, Layout (for a width, as often as needed) and Render (as often as needed), read the sizes
// and walk the hyperlinks to test the mouse against their hit tests.
//
//   cComplexText text;
//   text.SetText("Hello ~<b>world~>~)~<href=\"x\">a link~>");
//   text.Format(&surface, &font, caLeft, caBottom, 0.0, 1);
//   text.Layout(300);
//   text.Render(&surface, 6, 10, 10, nullptr);
//   for (rHyperLink* l = text.FirstLink(); l; l = text.NextLink()) if (l->hit_test->Test(mx, my)) ...
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/pmk_exception.h"
#include "markup/pmk_complex_text_boxes.h"
#include "markup/pmk_complex_text_painter.h"
#include "markup/pmk_complex_text_properties.h"
#include "markup/rnmk_parser.h"

namespace rnd {
class cFont;
class cHitTest;
class cRendererSurface;
}  // namespace rnd

namespace mkp {

// Tag blocks may hold tag blocks this deep; deeper text fails to format (287 "{tags nested too deep}")
// rather than recursing without bound.
inline constexpr int32_t cnMaxTagNesting = 8;
// Repeat counts of nbsp, sp, p and tildes are held to 0..this, so a count cannot ask for gigabytes.
inline constexpr int32_t cnMaxRepeat = 1024;

// The style in force while formatting, laying out and rendering.
struct rTextStyle {
  double line_height = 0.0;
  double spacing = 0.0;
  uint8_t alignx = caLeft, aligny = caBottom;
  uint8_t strike = 0, underline = 0, words_only = 0, flat = 1;
  uint32_t ct = 0xFF000000u, cb = 0, cp = 0xFF000000u, cf = 0xFFFFFFFFu;
  const cPropertyString* href = nullptr;
  // 1 while the text has not set the key, so the surface's own value is in force.
  enum { inStrike, inUnderline, inWordsOnly, inFlat, inText, inBack, inPen, inFill, inCount };
  uint8_t inherit[inCount] = {1, 1, 1, 1, 1, 1, 1, 1};
};

class cComplexText : public pmk::cException {
 public:
  cComplexText();
  ~cComplexText() override;
  cComplexText(const cComplexText&) = delete;
  cComplexText& operator=(const cComplexText&) = delete;

  // Parses the text; a text the parser rejects leaves the previous one (and its formatting) in place.
  bool SetText(const std::string& text);
  // Measures for the surface and font (neither owned, both kept for Layout). mode is stored; every
  // caller passes 1.
  bool Format(rnd::cRendererSurface* surface, rnd::cFont* font, uint8_t alignX, uint8_t alignY, double spacing,
              uint8_t mode);
  // The same through a painter of the caller's (kept, not owned, for Layout).
  bool FormatWith(cTextPainter* painter, uint8_t alignX, uint8_t alignY, double spacing, uint8_t mode);
  // A negative width changes nothing and answers whether a layout is held; 0 breaks at line breaks only.
  bool Layout(double width);
  // With the surface's current font; flags 2 text outside links, 4 link text, 8 both.
  bool Render(rnd::cRendererSurface* surface, uint8_t flags, double x, double y, rnd::cHitTest* hit_test);

  bool HasText() const { return mHasText != 0; }
  bool HasFormat() const { return mHasFormat != 0; }
  bool HasLayout() const { return mHasLayout != 0; }
  double LayoutWidth() const { return mLayoutWidth; }
  double Width() const { return std::max(mMeasuredWidth, mLayoutWidth); }
  double TextWidth() const { return std::max(mMeasuredWidth, 0.0); }
  double TextHeight() const { return std::max(mMeasuredHeight, 0.0); }
  double Height() const { return std::max(mMeasuredHeight, 0.0); }
  uint8_t Mode() const { return mMode; }

  rHyperLink* FirstLink();
  rHyperLink* NextLink();

  const cLayoutEntries& Entries() const { return mEntries; }

  // ---- used by the properties, boxes and the token walk ----
  cTextPainter& Painter() { return *mPainter; }
  rTextStyle& Style() { return mStyle; }
  rnd::cRendererSurface* Surface() const { return mPainter != nullptr ? mPainter->Surface() : nullptr; }

  bool ValueText(const rRMProperty* property, std::string& out) const;
  bool ValueInt(const rRMProperty* property, int32_t& out) const;
  bool ValueReal(const rRMProperty* property, double& out) const;
  bool ValueFlag(const rRMProperty* property, uint8_t& out) const;
  bool ValueColor(const rRMProperty* property, uint32_t& out) const;
  bool ReadFontSize(const rRMProperty* property, double& size, uint8_t& unit);
  tPropertyList SectionProperties(rRMProperty* first);
  tPropertyList SpanProperties(rRMProperty* first, tPropertyList& restore);

  // The token walk from cursor until the stop token has been handled (or the list ends); entries
  // receive the runs, spaces, tag blocks and property lists. depth counts the enclosing tag blocks.
  void FormatTokens(rRMToken*& cursor, const rRMToken* stop, cHyperLinks* links, cLayoutEntries& entries,
                    int32_t depth);
  void BuildTagBlock(rRMToken*& cursor, const rRMToken* stop, cHyperLinks* links, cLayoutEntries& entries,
                     int32_t depth);
  bool ReadTagMeasure(const rRMProperty* property, uint8_t& form, double& value) const;
  bool ReadTagStyle(const rRMProperty* property, cBoxTags& block) const;

 private:
  const rRMProperty* Resolve(const rRMProperty* property) const;
  void ResetStyle();
  void DropLayout();
  void FlushPendingProperties(cTextBits& run);
  void CloseRun(std::unique_ptr<cTextBits>& run, cHyperLinks* links, cLayoutEntries& entries);
  void PopSpan();
  bool FormatBody(uint8_t alignX, uint8_t alignY, double spacing, uint8_t mode);

  std::unique_ptr<cParserRunemark> mParser;
  uint8_t mHasText = 0, mHasFormat = 0, mHasLayout = 0;
  cLayoutEntries mEntries;
  cHyperLinks mLinks;
  double mLayoutWidth = 0.0;
  double mMeasuredWidth = -1.0, mMeasuredHeight = -1.0;
  std::unique_ptr<cSurfacePainter> mOwnPainter;
  cTextPainter* mPainter = nullptr;
  cPropertiesStack mSpans;
  // Spans already closed: kept with their lists until the next Format, since entries of the other
  // list of the same span may still name them as partners.
  cPropertiesStack mClosedSpans;
  cVarDecls mDecls;
  uint8_t mMode = 1;
  double mDefaultSpacing = 0.0;
  uint8_t mDefaultAlignX = caLeft, mDefaultAlignY = caBottom;
  rTextStyle mStyle;
  size_t mLinkCursor = 0;
};

// The target of a link's href.
void hyperlink_target(const cPropertyString* href, std::string& out);

// Keeps document prepared for a text (bars become line breaks and paragraph spaces, the text always
// ends with a line break) while the text's CRC-32 stays crc: a new text frees the old document. Any
// failure leaves no document and answers false; without font or text it builds nothing.
bool complex_text_prepare(const std::string& text, rnd::cRendererSurface* surface, rnd::cFont* font,
                          std::unique_ptr<cComplexText>& document, uint32_t& crc, int32_t width, uint8_t alignX);

}  // namespace mkp
