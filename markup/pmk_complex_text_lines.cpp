// Line breaking of one text run: pass 1 decides where lines end, hides the bits that end up at a
// line's edge and makes the hyperlink records; pass 2 places each line with its alignment, spacing
// and justification and anchors every bit vertically in its line.
#include <algorithm>

#include "framework/pmk_numeric.h"
#include "markup/pmk_complex_text.h"

namespace mkp {

// Gives the index of the last bit of the word that starts at i. A negative word_end marks a bit
// that stands alone and is its own end, so callers can step on with WordEnd(i) + 1 in both cases.
int32_t cBoxComplex::WordEnd(int32_t i) const {
  const int32_t end = mBits.bits[size_t(i)].word_end;
  return end >= 0 ? end : i;
}

// Property bits inside the word are skipped: they take no room on the line, and their width must
// not count in the wrap test.
double cBoxComplex::WordWidth(int32_t i) const {
  double w = 0.0;
  for (int32_t j = i, end = WordEnd(i); j <= end; ++j) {
    const rTextBit& b = mBits.bits[size_t(j)];
    if (is_text_bit(b.kind) || b.kind == tbSpaces || b.kind == tbNoBreak) w += b.width;
  }
  return w;
}

// Copies the current style onto a whole word at once, because Layout jumps over the rest of the
// word afterwards. Alignment and spacing are thus those in force at the word's first bit. It runs
// before the bit is examined, since it sets visible to 1 and the code after it hides what must not
// show.
void cBoxComplex::Stamp(cComplexText& document, int32_t i) {
  const rTextStyle& st = document.Style();
  const int32_t end = mBits.bits[size_t(i)].word_end >= i ? mBits.bits[size_t(i)].word_end : i;
  for (int32_t j = i; j <= end; ++j) {
    rTextBit& b = mBits.bits[size_t(j)];
    b.visible = 1;
    b.line_end = 0;
    b.alignx = st.alignx;
    b.aligny = st.aligny;
    b.spacing = st.spacing;
    b.line_height = b.height;
  }
}

// Handles the rest of a word whose first bit the caller has already linked, and returns the index
// after the word. Properties within the word are previewed on the way, so an href that starts or
// ends in mid-word changes the links of the bits behind it, and the next word is stamped with the
// right style.
int32_t cBoxComplex::SkipWord(cComplexText& document, cHyperLinks* links, int32_t first) {
  const int32_t end = WordEnd(first);
  for (int32_t j = first + 1; j <= end; ++j) {
    rTextBit& b = mBits.bits[size_t(j)];
    if (is_text_bit(b.kind) || b.kind == tbSpaces || b.kind == tbNoBreak) {
      b.link = LinkFor(document.Style().href, links);
    } else if (b.kind == tbProperties) {
      b.visible = 0;
      properties_preview(document, b.props.get(), false);
    }
  }
  return end + 1;
}

// Closes a line in pass 1. A space at the end is hidden and taken off the width before mWidest is
// updated: words of 40 followed by a space of 5 count as 40.
void cBoxComplex::EndLine(int32_t last, double& line_width) {
  if (last < 0) return;
  rTextBit& b = mBits.bits[size_t(last)];
  if (b.kind == tbSpaces) {
    b.visible = 0;
    line_width -= b.width;
  }
  b.line_end = 1;
  mWidest = std::max(mWidest, line_width);
}

// The properties are still previewed although nothing is shown, so that the style and font after
// this box are the same as if it had been laid out.
void cBoxComplex::ClearLayout(cComplexText& document) {
  link = nullptr;
  for (rTextBit& b : mBits.bits) {
    b.visible = 0;
    b.link = nullptr;
    if (b.kind == tbProperties) properties_preview(document, b.props.get(), false);
  }
}

bool cBoxComplex::Layout(cComplexText& document, cHyperLinks* links, double w) {
  auto& bits = mBits.bits;
  const int32_t n = int32_t(bits.size());
  // A width of zero means no wrapping: then line breaks alone end a line.
  const bool no_wrap = pmk::float_equal(w, 0.0);
  mWidth = w;
  mWidest = 0.0;
  mLastLineFirst = -1;
  // Records of an earlier layout live in a list that the document has freed since.
  for (rTextBit& b : bits) b.link = nullptr;

  // Pass 1.
  bool open = false;
  double line_width = 0.0;
  int32_t last = -1;
  // Opens a line without comparing the word with w. A word wider than w therefore gets a line of
  // its own and sticks out, rather than being pushed on forever.
  const auto open_line = [&](int32_t i) {
    mLastLineFirst = i;
    line_width = WordWidth(i);
    last = WordEnd(i);
    open = true;
    return SkipWord(document, links, i);
  };
  for (int32_t i = 0; i < n;) {
    Stamp(document, i);
    rTextBit& b = bits[size_t(i)];
    if (!open) {
      switch (b.kind) {
        case tbString:
        case tbWide:
          b.link = LinkFor(document.Style().href, links);
          i = open_line(i);
          continue;
        case tbSpaces:
        case tbNoBreak:
        case tbLineBreaks: b.visible = 0; break;
        case tbProperties:
          b.visible = 0;
          properties_preview(document, b.props.get(), false);
          break;
        default: break;
      }
      ++i;
      continue;
    }
    switch (b.kind) {
      case tbString:
      case tbWide:
      case tbSpaces:
        // One record per bit: a string that opens the next line keeps the record made here.
        b.link = LinkFor(document.Style().href, links);
        // With w = 100, a line of 80 and a word of 30 give 110, so the line ends before the word.
        // A space that does not fit is hidden and closes the line, and the next text bit opens a
        // new one.
        if (!no_wrap && line_width + WordWidth(i) > w) {
          EndLine(last, line_width);
          if (is_text_bit(b.kind)) {
            i = open_line(i);
            continue;
          }
          b.visible = 0;
          open = false;
          break;
        }
        line_width += WordWidth(i);
        last = WordEnd(i);
        i = SkipWord(document, links, i);
        continue;
      case tbNoBreak: b.visible = 0; break;
      case tbLineBreaks:
        EndLine(last, line_width);
        b.visible = 0;
        open = false;
        break;
      case tbProperties:
        b.visible = 0;
        properties_preview(document, b.props.get(), false);
        break;
      default: break;
    }
    ++i;
  }
  if (open) EndLine(last, line_width);

  // Pass 2.
  open = false;
  double line_top = 0.0, line_height = 0.0, spacing = 0.0;
  int32_t first = -1;
  line_width = 0.0;
  last = -1;
  const auto open_line2 = [&](int32_t i) {
    first = i;
    line_height = bits[size_t(i)].line_height;
    spacing = bits[size_t(i)].spacing;
    line_width = WordWidth(i);
    last = WordEnd(i);
    open = true;
    return last + 1;
  };
  // Pass 2 repeats the wrap test of pass 1 on the same widths and so breaks at the same bits. A
  // change to the condition in one pass must be made in the other, or bits hidden at a line's edge
  // would no longer be at an edge.
  for (int32_t i = 0; i < n;) {
    const rTextBit& b = bits[size_t(i)];
    if (!open) {
      if (is_text_bit(b.kind)) {
        i = open_line2(i);
        continue;
      }
      // A break met while no line is open stands for an empty line and adds its own height.
      if (b.kind == tbLineBreaks) line_top += b.line_height;
      ++i;
      continue;
    }
    if (is_text_bit(b.kind) || b.kind == tbSpaces) {
      if (!no_wrap && line_width + WordWidth(i) > w) {
        PlaceLine(first, last, line_width, line_height, spacing, line_top);
        if (is_text_bit(b.kind)) {
          i = open_line2(i);
          continue;
        }
        open = false;
        ++i;
        continue;
      }
      line_height = std::max(line_height, b.line_height);
      line_width += WordWidth(i);
      last = WordEnd(i);
      i = last + 1;
      continue;
    }
    if (b.kind == tbLineBreaks) {
      PlaceLine(first, last, line_width, line_height, spacing, line_top);
      open = false;
    }
    ++i;
  }
  if (open) PlaceLine(first, last, line_width, line_height, spacing, line_top);
  width = mWidest;
  height = line_top;
  return true;
}

void cBoxComplex::PlaceLine(int32_t first, int32_t last, double line_width, double line_height, double spacing,
                            double& line_top) {
  auto& bits = mBits.bits;
  if (bits[size_t(last)].kind == tbSpaces) line_width -= bits[size_t(last)].width;
  // A line may be wider than mWidth, and without wrapping mWidth is 0, so lines are aligned within
  // the widest one in that case.
  const double available = std::max(mWidth, mWidest);
  double offset = 0.0, gap = 0.0;
  uint8_t align = bits[size_t(first)].alignx;
  if (align == caJustify) {
    const bool before_break = size_t(last) + 1 < bits.size() && bits[size_t(last) + 1].kind == tbLineBreaks;
    // Justified text keeps its last line and a line directly before a break flush left; caWidth
    // stretches those too.
    align = first == mLastLineFirst || before_break ? caLeft : caWidth;
  }
  switch (align) {
    case caRight: offset = available - line_width; break;
    case caCenter: offset = (available - line_width) / 2.0; break;
    case caWidth: {
      int32_t words = 0;
      for (int32_t j = first; j <= last; ++j) {
        if (bits[size_t(j)].visible == 0) continue;
        ++words;
        j = WordEnd(j);
      }
      // With 20 to spare and five counted groups, each of the four gaps gets 5. A single group has
      // no gap, which also avoids dividing by zero.
      gap = words > 1 ? (available - line_width) / (words - 1) : 0.0;
      if (gap < 0.0) gap = 0.0;
      break;
    }
    default: break;
  }
  const double height = line_height + spacing;
  double added = 0.0;
  int32_t word_end = -1;
  for (int32_t j = first; j <= last; ++j) {
    rTextBit& b = bits[size_t(j)];
    if (b.visible == 0) continue;
    b.x = offset + added;
    offset += b.width;
    if (b.word_end >= 0) word_end = b.word_end;
    // The gap goes in after the bit that ends a word, so the bits of one word stay together.
    if (j == word_end) added += gap;
    // The anchor matches the alignment that Render hands on with the string: for a line top of 20
    // and a height of 16 it is 20, 28 or 36 for top, centre and bottom.
    b.y = b.aligny == caCenter ? line_top + height / 2.0 : b.aligny == caBottom ? line_top + height : line_top;
  }
  line_top += height;
}

void cBoxComplex::Render(cComplexText& document, uint8_t flags, double px, double py, rnd::cHitTest* hit_test) {
  for (const rTextBit& b : mBits.bits) {
    if (is_text_bit(b.kind) && b.visible != 0) {
      DrawLinkedString(document, b.ring, px + x + b.x, py + y + b.y, b.aligny, b.link, flags, hit_test);
    } else if (b.kind == tbProperties) {
      properties_apply(document, b.props.get());
    }
  }
}

}  // namespace mkp
