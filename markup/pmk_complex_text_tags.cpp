// Tag blocks ~[tags <...>] ... ~]: rows of a tag (own markup or a generated number or letter) and a text
// that wraps in the width the tag column and the pitch leave over.
#include <algorithm>
#include <cctype>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "markup/pmk_complex_text.h"

namespace mkp {

namespace {

std::string key_of(std::string_view text) {
  std::string key;
  pmk::string_upper_trim(text, key);
  return key;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Numbers of the tag style are held well inside 32 bits so that counting never overflows.
constexpr int64_t kMaxTagNumber = 1000000000;

// Only the two ends of a range are kept. The tokens between them stay linked through next, and
// FormatTokens walks them from first to last.
void join(rRMToken*& first, rRMToken*& last, rRMToken* t) {
  if (first == nullptr) first = t;
  last = t;
}

}  // namespace

// Reads a width or pitch given as the text AUTO, as a whole percentage, or as a number with an
// optional unit. When it returns false, form and value are untouched, so the block keeps its
// defaults.
bool cComplexText::ReadTagMeasure(const rRMProperty* property, uint8_t& form, double& value) const {
  std::string text;
  if (ValueText(property, text)) {
    if (key_of(text) == "AUTO") {
      form = tmAuto;
      value = -1.0;
      return true;
    }
    size_t i = 0;
    while (i < text.size() && !is_digit(text[i])) ++i;
    std::string digits;
    while (i < text.size() && is_digit(text[i])) digits += text[i++];
    // The percent sign must follow the digits directly and end the text: "25%" gives 25, while
    // "12.5%" is refused because a point follows the 12. The length is compared first, so text[i]
    // is never read past the end.
    if (digits.empty() || i + 1 != text.size() || text[i] != '%') return false;
    form = tmPercent;
    value = pmk::text_to_float(digits, 12, 0);
    return true;
  }
  double number = 0.0;
  if (!ValueReal(property, number)) return false;
  // A number without a type, or with a unit other than the three below, counts as pixels.
  form = tmPixels;
  if (property->type != nullptr) {
    const std::string unit = key_of(property->type->name);
    if (unit == "PT") form = tmPoints;
    if (unit == "MM") form = tmMillimetres;
    if (unit == "CH") form = tmSpaces;
  }
  value = number;
  return true;
}

// Splits a pattern such as "({1+2})" into the prefix "(", start 1, step 2 and the suffix ")",
// which labels the rows (1), (3), (5). The block is written only after the whole pattern has been
// read, so a malformed one changes nothing.
bool cComplexText::ReadTagStyle(const rRMProperty* property, cBoxTags& block) const {
  std::string text;
  if (!ValueText(property, text)) return false;
  if (key_of(text) == "AUTO") {
    block.tstyle = tsAuto;
    return true;
  }
  const size_t open = text.find('{');
  // At least one character must follow the brace, which makes the reads of text[i] below valid.
  if (open == std::string::npos || open + 1 >= text.size()) return false;
  size_t i = open + 1;
  uint8_t style = 0;
  int64_t start = 0;
  if (is_digit(text[i])) {
    style = tsDecimal;
    while (i < text.size() && is_digit(text[i])) start = std::min(start * 10 + (text[i++] - '0'), kMaxTagNumber);
  } else if (is_letter(text[i])) {
    style = tsLetters;
    // A letter starts at its character code, so "{a}" counts from 97 upwards: a, b, c. Only one
    // letter is taken; "{AB}" fails at the closing brace test.
    start = static_cast<unsigned char>(text[i++]);
  } else {
    return false;
  }
  int64_t step = 1;
  if (i >= text.size()) return false;
  if (text[i] == '+' || text[i] == '-') {
    const int64_t sign = text[i++] == '-' ? -1 : 1;
    int64_t size = 0;
    bool any = false;
    while (i < text.size() && is_digit(text[i])) {
      // Capped after every digit, so the next multiplication stays far inside 64 bits and the
      // casts to int32_t below lose nothing.
      size = std::min(size * 10 + (text[i++] - '0'), kMaxTagNumber);
      any = true;
    }
    // A sign without digits means a step of 1, so "{5-}" counts 5, 4, 3. An explicit 0 is kept and
    // repeats the same number in every row.
    step = sign * (any ? size : 1);
  }
  if (i >= text.size() || text[i] != '}') return false;
  block.tstyle = style;
  block.start = int32_t(start);
  block.step = int32_t(step);
  block.prefix = text.substr(0, open);
  block.suffix = text.substr(i + 1);
  return true;
}

void cComplexText::BuildTagBlock(rRMToken*& cursor, const rRMToken* stop, cHyperLinks* links,
                                 cLayoutEntries& entries, int32_t depth) {
  // Blocks and token walks call each other, with depth growing by one for each nested block. The
  // limit stops deeply nested markup from using up the stack.
  if (depth > cnMaxTagNesting) pmk::error_raise(pmk::errPMKCall, "{tags nested too deep}");
  rRMToken* begin = cursor;
  rRMBlockMatch block;
  if (!rnmk_match_structure(begin, "tags", "", &block)) return;
  auto box = std::make_unique<cBoxTags>();
  if (begin->payload.structure->properties != nullptr) {
    for (rRMProperty* p = begin->payload.structure->properties->FirstProperty(); p != nullptr; p = p->next) {
      // Properties without a name and references are skipped. When a key is repeated, the last
      // value that can be read wins.
      if (p->name == nullptr || p->reference != 0) continue;
      const std::string key = key_of(*p->name);
      if (key == "TALIGN") {
        std::string word;
        if (!ValueText(p, word)) continue;
        word = key_of(word);
        if (word == "LEFT") box->talign = caLeft;
        if (word == "CENTER") box->talign = caCenter;
        if (word == "RIGHT") box->talign = caRight;
      } else if (key == "TWIDTH") {
        ReadTagMeasure(p, box->twidth_form, box->twidth);
      } else if (key == "TPITCH") {
        ReadTagMeasure(p, box->tpitch_form, box->tpitch);
      } else if (key == "TSTYLE") {
        ReadTagStyle(p, *box);
      }
    }
  }

  // kRows waits for the first row mark, kTag collects the row's own tag, and kText collects its
  // text up to the next mark. The first pass only records token ranges; formatting starts once all
  // rows are known.
  enum { kRows, kTag, kText } state = kRows;
  std::vector<rRMBlockMatch> inner;
  bool joined = false;
  rRMToken* t = begin->next;
  const auto new_row = [&] {
    box->rows.emplace_back();
    inner.clear();
    // Only the automatic style has a tag in the markup. With generated labels the text begins
    // right after the mark.
    state = box->tstyle == tsAuto ? kTag : kText;
  };
  // Keeps a stack of the structures opened inside the current row, so that marks and closes within
  // a nested block are not taken for this block's own. Returns true when the token opened or
  // closed such a structure.
  const auto structure = [&](rRMToken* token) {
    if (token->kind == RMT_STRUCTURE && token->partner != nullptr) {
      rRMBlockMatch m;
      m.kind = RMT_STRUCTURE;
      m.end_token = token->partner;
      m.end_id = token->payload.structure != nullptr ? token->payload.structure->partner : nullptr;
      inner.push_back(m);
      return true;
    }
    if (token->kind == RMT_STRUCTURE_END && !inner.empty() && rnmk_is_block_end(token, &inner.back())) {
      inner.pop_back();
      return true;
    }
    return false;
  };
  for (; t != nullptr && !rnmk_is_block_end(t, &block); t = t->next) {
    rRMBlockMatch mark;
    const bool row_mark = rnmk_match_metadata(t, rnmk_md_set(MD_PLAIN), "tag", "", &mark);
    if (state == kRows) {
      // Everything before the first row mark is dropped.
      if (row_mark) new_row();
      continue;
    }
    rTagRow& row = box->rows.back();
    if (state == kTag) {
      if (!structure(t) && t->kind == RMT_CLOSE) {
        // A close token ends the tag only at the block's own level; inside a nested structure it
        // leaves the state alone.
        if (inner.empty()) state = kText;
        continue;
      }
      join(row.tag_first, row.tag_last, t);
      joined = true;
      continue;
    }
    if (!structure(t) && row_mark && inner.empty()) {
      // Starting a row may move the stored rows, so the reference row must not be used after this
      // call.
      new_row();
      continue;
    }
    join(row.text_first, row.text_last, t);
    joined = true;
  }
  // The caller goes on from the cursor, so it is left on the block's end token. If the end was not
  // found, stop takes its place, or the begin token when there is no stop either.
  cursor = t != nullptr ? t : const_cast<rRMToken*>(stop);
  if (cursor == nullptr) cursor = begin;
  // When no token fell into a row, the block leaves no entry at all, not even generated labels.
  if (!joined) return;

  int64_t counter = box->start;
  for (rTagRow& row : box->rows) {
    if (box->tstyle == tsAuto) {
      row.labels = std::make_unique<cLayoutEntries>();
      if (row.tag_first != nullptr) {
        rRMToken* c = row.tag_first;
        // A row's tag is formatted before its text, in document order, so a style change made in
        // the tag is in force when the text is measured.
        FormatTokens(c, row.tag_last, links, *row.labels, depth);
      }
    } else {
      std::string number;
      if (box->tstyle == tsDecimal) {
        pmk::int_to_text(0, 0, number, counter);
      } else {
        // Letters run on past "Z" into the characters that follow it; outside the printable range a
        // tilde stands in.
        number = counter >= 32 && counter < 127 ? std::string(1, char(counter)) : std::string("~");
      }
      row.label_box = std::make_unique<cBoxString>(box->prefix + number + box->suffix);
      // Measured with the style in force at this row, after the texts of the rows above have been
      // formatted.
      if (!row.label_box->Format(*this, links)) pmk::error_raise(pmk::errPMKCall, "{not row.tags.Format(Self)}");
      // Added in 64 bits and then clamped: a counter that reaches 1000000000 stays there in the
      // following rows.
      counter = std::clamp<int64_t>(counter + box->step, -kMaxTagNumber, kMaxTagNumber);
    }
    row.texts = std::make_unique<cLayoutEntries>();
    if (row.text_first != nullptr) {
      rRMToken* c = row.text_first;
      FormatTokens(c, row.text_last, links, *row.texts, depth);
    }
  }
  rLayoutEntry entry;
  entry.kind = leBox;
  entry.box = std::move(box);
  entries.push_back(std::move(entry));
}

// ---- layout ----

void layout_entries(cComplexText& document, cLayoutEntries& entries, cHyperLinks* links, double width,
                    const char* phase, double& out_width, double& out_height) {
  // Stacks the entries downwards from 0. Boxes add to both width and height, gaps only to the
  // height, and property lists take no room but are previewed in order so that the boxes after
  // them are laid out in the right style.
  double y = 0.0, widest = 0.0;
  for (rLayoutEntry& e : entries) {
    if (e.kind == leBox) {
      if (!e.box->Layout(document, links, width)) pmk::error_raise(pmk::errPMKCall, phase);
      e.box->x = 0.0;
      e.box->y = y;
      widest = std::max(widest, e.box->width);
      y += e.box->height;
    } else if (e.kind == leSpace) {
      e.box->x = 0.0;
      e.box->y = y;
      y += e.box->height;
    } else {
      properties_preview(document, e.props.get(), false);
    }
  }
  out_width = widest;
  out_height = y;
}

void render_entries(cComplexText& document, cLayoutEntries& entries, uint8_t flags, double x, double y,
                    rnd::cHitTest* hit_test) {
  // Gaps draw nothing, since their height is already in the y of the boxes below them. Property
  // lists are applied between the boxes, so the order of the entries must not change.
  for (rLayoutEntry& e : entries) {
    if (e.kind == leBox) {
      e.box->Render(document, flags, x, y, hit_test);
    } else if (e.kind == leProperties) {
      properties_apply(document, e.props.get());
    }
  }
}

void clear_entries_layout(cComplexText& document, cLayoutEntries& entries) {
  for (rLayoutEntry& e : entries) {
    if (e.kind == leProperties) {
      // Properties are previewed even though nothing is placed. Otherwise the rows and boxes that
      // follow would start from the wrong style.
      properties_preview(document, e.props.get(), false);
    } else if (e.box) {
      e.box->ClearLayout(document);
    }
  }
}

void cBoxTags::LayoutLabels(cComplexText& document, cHyperLinks* links, double w, const char* phase_label,
                            const char* phase_entries) {
  // A row has either a generated label box or formatted tag entries. Both end up in label_width
  // and label_height, which the rest of the layout uses without asking which it was.
  for (rTagRow& row : rows) {
    if (row.label_box) {
      if (!row.label_box->Layout(document, links, w)) pmk::error_raise(pmk::errPMKCall, phase_label);
      row.label_width = row.label_box->width;
      row.label_height = row.label_box->height;
    } else if (row.labels) {
      layout_entries(document, *row.labels, links, w, phase_entries, row.label_width, row.label_height);
    }
  }
}

// A failure is logged in the document with its own code; the caller then raises 287 for the box.
bool cBoxTags::Layout(cComplexText& document, cHyperLinks* links, double w) {
  return pmk::guarded(&document, [&] {
    pmk::rRectD box;
    document.Painter().TextExtent(" ", box);
    // The width of a blank in the font in force when the layout reaches the block. It is the unit
    // for measures in CH and for the default pitch.
    const double sp = box.right - box.left;
    const double dpi = document.Painter().ScreenDpi();
    const auto widest_tag = [&] {
      double widest = 0.0;
      for (const rTagRow& row : rows) widest = std::max(widest, row.label_width);
      return widest;
    };
    double tags = 0.0;
    // A percentage needs a known width. With w at 0 or below it is treated like AUTO.
    const bool sized = twidth_form != tmAuto && !(twidth_form == tmPercent && w <= 0.0);
    switch (twidth_form) {
      case tmPercent:
        // With w at 400 and 25 percent the column is 100 wide. Points and millimetres below go
        // through the screen resolution: at 96 dpi, 72 points or 25.4 mm make 96.
        tags = w / 100.0 * twidth;
        break;
      case tmPixels:
        tags = twidth;
        break;
      case tmPoints:
        tags = dpi * twidth / 72.0;
        break;
      case tmMillimetres:
        tags = dpi * (twidth / 25.4);
        break;
      case tmSpaces:
        tags = twidth * sp;
        break;
      default:
        break;
    }
    if (!sized) {
      // The labels are laid out with a width of 0, and the widest of them then sets the column.
      LayoutLabels(document, links, 0.0, "{not row.tags.Layout(base,0)}", "{not box.span.Layout(base,0)}");
      tags = widest_tag();
    }
    if (tags < 0.0) tags = 0.0;
    if (tags > 0.0 && sized) {
      LayoutLabels(document, links, tags, "{not row.tags.Layout(base,mWTags)}", "{not box.span.Layout(base,mWTags)}");
      // The given width is a minimum: a label that comes out wider widens the column for all rows,
      // so the texts never start on top of it.
      tags = std::max(tags, widest_tag());
    }
    mWTags = tags;
    switch (tpitch_form) {
      case tmPercent:
        // Without a known width a percentage falls back to two blanks, the same as the default
        // pitch.
        pitch = w > 0.0 ? w / 100.0 * tpitch : 2.0 * sp;
        break;
      case tmPixels:
        pitch = tpitch;
        break;
      case tmPoints:
        pitch = dpi * tpitch / 72.0;
        break;
      case tmMillimetres:
        pitch = dpi * (tpitch / 25.4);
        break;
      case tmSpaces:
        pitch = sp * tpitch;
        break;
      default:
        pitch = 2.0 * sp;
        break;
    }
    if (pitch < 0.0) pitch = 0.0;
    // What is left for the texts: 400 less a pitch of 20 and a column of 100 gives 280. It is held
    // at 0 when tag and pitch use up the width, which the loop below takes as no room.
    mWText = std::max(w - pitch - mWTags, 0.0);

    double y = 0.0, widest = 0.0;
    for (rTagRow& row : rows) {
      if (row.texts) {
        if (mWText > 0.0) {
          layout_entries(document, *row.texts, links, mWText, "{not box.span.Layout(base,mWText)}", row.text_width,
                         row.text_height);
        } else {
          // No room for the texts: what an earlier, wider layout placed is dropped with the links it
          // made, which the document freed before this layout.
          clear_entries_layout(document, *row.texts);
          row.text_width = row.text_height = 0.0;
        }
      }
      row.row_width = mWTags + pitch + row.text_width;
      // In a column of 100, a label of 30 starts at 70 when aligned right, at 35 when centred and
      // at 0 otherwise.
      if (talign == caRight)
        row.label_x = mWTags - row.label_width;
      else if (talign == caCenter)
        row.label_x = (mWTags - row.label_width) / 2.0;
      else
        row.label_x = 0.0;
      row.label_y = y;
      row.text_x = mWTags + pitch;
      row.text_y = y;
      // Tag and text share the top of the row, and the taller one sets its height, so the next row
      // clears both.
      row.row_height = std::max(row.label_height, row.text_height);
      y += row.row_height;
      widest = std::max(widest, row.row_width);
    }
    width = widest;
    height = y;
  });
}

void cBoxTags::ClearLayout(cComplexText& document) {
  // The pointer is only forgotten here, not freed; the box does not own the link.
  link = nullptr;
  // Labels are cleared before texts, the same order as in formatting, so the property lists in
  // both are previewed in document order.
  for (rTagRow& row : rows) {
    if (row.label_box) row.label_box->ClearLayout(document);
    if (row.labels) clear_entries_layout(document, *row.labels);
    if (row.texts) clear_entries_layout(document, *row.texts);
    row.text_width = row.text_height = 0.0;
  }
}

void cBoxTags::Render(cComplexText& document, uint8_t flags, double px, double py, rnd::cHitTest* hit_test) {
  for (rTagRow& row : rows) {
    // The row offsets come from the last Layout, relative to the block, so Layout must have run
    // before. The label is drawn before the text, which lets property lists in the tag take effect
    // on the text as they did when it was measured.
    const double lx = px + x + row.label_x, ly = py + y + row.label_y;
    if (row.label_box) {
      row.label_box->Render(document, flags, lx, ly, hit_test);
    } else if (row.labels) {
      render_entries(document, *row.labels, flags, lx, ly, hit_test);
    }
    if (row.texts) render_entries(document, *row.texts, flags, px + x + row.text_x, py + y + row.text_y, hit_test);
  }
}

}  // namespace mkp
