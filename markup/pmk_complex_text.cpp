// The rich-text document: SetText, Format, Layout and Render with their preconditions and the
// save-and-restore of the font and surface around each, the hyperlink cursor and the pop-up's
// prepared-document cache.
#include "markup/pmk_complex_text.h"

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_memory.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_hit_test.h"

namespace mkp {

namespace {

// Begin on construction, End on leaving the scope, also when an error leaves it.
class tPainterScope {
 public:
  explicit tPainterScope(cTextPainter* painter) : mPainter(painter) {
    if (mPainter != nullptr) mPainter->Begin();
  }
  ~tPainterScope() {
    if (mPainter != nullptr) mPainter->End();
  }
  // A copy would call End a second time for a single Begin.
  tPainterScope(const tPainterScope&) = delete;
  tPainterScope& operator=(const tPainterScope&) = delete;

 private:
  cTextPainter* mPainter;
};

}  // namespace

cComplexText::cComplexText() = default;

cComplexText::~cComplexText() = default;

// Entries point into mLinks, so both go together. The measured sizes return to -1, which TextWidth
// and TextHeight report as 0, and with mHasFormat at 0 Layout raises until the next Format.
void cComplexText::DropLayout() {
  mEntries.clear();
  mLinks.clear();
  mLinkCursor = 0;
  mLayoutWidth = 0.0;
  mMeasuredWidth = mMeasuredHeight = -1.0;
  mHasFormat = mHasLayout = 0;
}

bool cComplexText::SetText(const std::string& text) {
  return pmk::guarded(this, [&] {
    pmk::cEncoding encoding;
    if (encoding.AttachCharString(text, 0) < 0) pmk::error_raise(pmk::errPMKCall, "{not enc.AttachCharString(str)}");
    // The new parser is built aside and moved into mParser only once it has opened, so an error up
    // to that point leaves the held text, spans and flags untouched.
    auto parser = std::make_unique<cParserRunemark>();
    if (!parser->OpenEncoding(&encoding)) {
      pmk::error_raise(pmk::errPMKCall, "{not cParserRunemark.OpenEncoding(enc)}");
    }
    DropLayout();
    mSpans.clear();
    mClosedSpans.clear();
    mDecls.Clear();
    mParser = std::move(parser);
    mHasText = 1;
  });
}

// Formatting, layout and rendering each start from this same style and then apply the property
// entries in turn. It reads the line height from mPainter, which must be set by then.
void cComplexText::ResetStyle() {
  mStyle = rTextStyle();
  mStyle.line_height = mPainter->GetTextHeight();
  mStyle.spacing = mDefaultSpacing;
  mStyle.alignx = mDefaultAlignX;
  mStyle.aligny = mDefaultAlignY;
}

bool cComplexText::Format(rnd::cRendererSurface* surface, rnd::cFont* font, uint8_t alignX, uint8_t alignY,
                          double spacing, uint8_t mode) {
  return pmk::guarded(this, [&] {
    // Dropped before the checks, so a call that fails on a precondition still loses the earlier
    // formatting, while the parsed text stays.
    DropLayout();
    if (mHasText == 0) pmk::error_raise_check(pmk::errPreCondition, "{not mHasText}");
    if (surface == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{nrv = NIL}");
    if (font == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{fonts = NIL}");
    mOwnPainter = std::make_unique<cSurfacePainter>(surface, font, true);
    mPainter = mOwnPainter.get();
    FormatBody(alignX, alignY, spacing, mode);
  });
}

bool cComplexText::FormatWith(cTextPainter* painter, uint8_t alignX, uint8_t alignY, double spacing, uint8_t mode) {
  return pmk::guarded(this, [&] {
    DropLayout();
    if (mHasText == 0) pmk::error_raise_check(pmk::errPreCondition, "{not mHasText}");
    if (painter == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{fonts = NIL}");
    // Frees the painter an earlier Format made; mPainter is pointed at the caller's painter
    // straight after.
    mOwnPainter.reset();
    mPainter = painter;
    FormatBody(alignX, alignY, spacing, mode);
  });
}

// Runs inside the caller's guarded block and reports failure by raising, never by its result. The
// parsed tokens are walked again from the first, so one SetText serves many Format calls.
bool cComplexText::FormatBody(uint8_t alignX, uint8_t alignY, double spacing, uint8_t mode) {
  tPainterScope scope(mPainter);
  mSpans.clear();
  mClosedSpans.clear();
  mDecls.Clear();
  mMode = mode;
  mDefaultSpacing = spacing;
  mDefaultAlignX = alignX;
  mDefaultAlignY = alignY;
  ResetStyle();
  rRMToken* cursor = mParser->FirstToken();
  FormatTokens(cursor, nullptr, &mLinks, mEntries, 0);
  // Set last, so an error in the token walk leaves the document unformatted.
  mHasFormat = 1;
  return true;
}

bool cComplexText::Layout(double width) {
  if (width < 0.0) return mHasLayout != 0;
  pmk::guarded(this, [&] {
    // Cleared first, since the result is read from this flag: a layout that raises answers false,
    // and Render then refuses to run on half-placed boxes.
    mHasLayout = 0;
    mMeasuredWidth = mMeasuredHeight = -1.0;
    mLayoutWidth = 0.0;
    if (mHasFormat == 0) pmk::error_raise_check(pmk::errPreCondition, "{not mHasFormat}");
    tPainterScope scope(mPainter);
    ResetStyle();
    mLinks.clear();
    mLinkCursor = 0;
    double widest = 0.0, height = 0.0;
    layout_entries(*this, mEntries, &mLinks, width, "{not box.span.Layout(Self,width)}", widest, height);
    // With Layout(300) and a widest box of 120, Width gives 300 and TextWidth 120; a box of 340
    // that could not be broken makes both 340.
    mMeasuredWidth = widest;
    mMeasuredHeight = height;
    mLayoutWidth = width;
    mHasLayout = 1;
  });
  return mHasLayout != 0;
}

bool cComplexText::Render(rnd::cRendererSurface* surface, uint8_t flags, double x, double y,
                          rnd::cHitTest* hit_test) {
  return pmk::guarded(this, [&] {
    if (mHasLayout == 0) pmk::error_raise_check(pmk::errPreCondition, "{not mHasLayout}");
    if (surface == nullptr || !surface->DocRendering()) {
      pmk::error_raise_check(pmk::errPreCondition, "{not nrv.DocRendering}");
    }
    // Render draws with the surface's own font; a surface without one cannot measure or draw.
    rnd::cFont* font = surface->GetFont();
    if (font == nullptr) pmk::error_raise_check(pmk::errPreCondition, "{fonts = NIL}");
    cSurfacePainter painter(surface, font, false);
    cTextPainter* kept = mPainter;
    // Puts Format's painter back even when drawing raises; otherwise a later Layout would measure
    // through a local painter that is gone. The scope below is destroyed first, so End runs before
    // the swap back.
    struct tRestore {
      cTextPainter*& slot;
      cTextPainter* value;
      ~tRestore() { slot = value; }
    } restore{mPainter, kept};
    mPainter = &painter;
    tPainterScope scope(mPainter);
    // Must follow the swap, so that the line height comes from the surface being drawn on.
    ResetStyle();
    render_entries(*this, mEntries, flags, x, y, hit_test);
  });
}

rHyperLink* cComplexText::FirstLink() {
  mLinkCursor = 0;
  if (mHasLayout == 0 || mLinks.empty()) return nullptr;
  return mLinks.front().get();
}

// Call FirstLink first: after a Layout the cursor is 0, so NextLink alone would skip the first
// link. With two links it gives index 1, then parks the cursor at 2 and keeps answering null. The
// records live until the next Layout, Format or SetText.
rHyperLink* cComplexText::NextLink() {
  if (mHasLayout == 0 || mLinkCursor + 1 >= mLinks.size()) {
    mLinkCursor = mLinks.size();
    return nullptr;
  }
  return mLinks[++mLinkCursor].get();
}

void hyperlink_target(const cPropertyString* href, std::string& out) {
  // A null href empties out rather than leaving its old content.
  out = href != nullptr ? href->Text() : std::string();
}

// The checksum covers the text alone, so a call with another width, font or alignment gets the
// held document unchanged; reset document to have it rebuilt.
bool complex_text_prepare(const std::string& text, rnd::cRendererSurface* surface, rnd::cFont* font,
                          std::unique_ptr<cComplexText>& document, uint32_t& crc, int32_t width, uint8_t alignX) {
  const uint32_t sum = text.empty() ? 0u : ~pmk::crc32_update(0xFFFFFFFFu, text.data(), int64_t(text.size()));
  if (sum != crc) {
    crc = sum;
    document.reset();
  }
  if (document) return true;
  // Answers true with document still null, so callers must test document as well as the result.
  if (font == nullptr || text.empty()) return true;
  auto made = std::make_unique<cComplexText>();
  std::string markup;
  pmk::markup_from_bars(text, markup);
  markup += "~)";
  const double spacing = surface != nullptr ? surface->GetTextSpacing() : 0.0;
  // Stops at the first step that fails. A null surface fails in Format, and a negative width fails
  // in Layout because no layout is held yet. As document stays null, the next call with the same
  // text tries again.
  if (!made->SetText(markup) || !made->Format(surface, font, alignX, caBottom, spacing, 1) ||
      !made->Layout(double(width))) {
    return false;
  }
  document = std::move(made);
  return true;
}

}  // namespace mkp
