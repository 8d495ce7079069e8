// From tokens to layout entries: the run builders of cTextBits, the word grouping, the measuring of
// runs, spaces and labels, and the token walk that opens and closes runs, follows spans and sections
// and hands tag blocks on.
#include <algorithm>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding.h"
#include "framework/pmk_errors.h"
#include "markup/pmk_complex_text.h"

namespace mkp {

namespace {

// A no-break blank counts as part of a word, so GroupWords keeps it with the text on either side
// and no line can break there.
bool is_word_bit(uint8_t kind) { return is_text_bit(kind) || kind == tbNoBreak; }

// Reads the text position by position, counting from 1. A null or unassociated text gives an empty
// string, which callers pass on to AddText without a check.
std::u32string code_points(pmk::cEncoding* text) {
  std::u32string out;
  if (text == nullptr || !text->IsAssociated()) return out;
  const int32_t length = text->Length();
  out.reserve(size_t(std::max(length, 0)));
  for (int32_t i = 1; i <= length; ++i) {
    const int32_t cp = text->Get(i);
    // A code point that cannot be read is dropped rather than drawn as garbage.
    if (cp >= 0) out.push_back(char32_t(cp));
  }
  return out;
}

// The cast through unsigned char keeps bytes from 128 up as 128 to 255. A plain signed char would
// widen to a huge code point.
std::u32string widen(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char c : text) out.push_back(char32_t(static_cast<unsigned char>(c)));
  return out;
}

// Takes 64 bits so that callers can multiply a count before clamping it. A negative count becomes
// 0.
int32_t clamp_repeat(int64_t n) { return int32_t(std::clamp<int64_t>(n, 0, cnMaxRepeat)); }

// A tilde and every code point of 256 or more become character expressions ("~($7E)", "~($20AC)"):
// the surface's texts are 8-bit, and it reads "~(" as an expression, which text written as such
// must not turn into.
void append_expression(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Eight hex digits hold any 32-bit value. They are produced lowest first, so the loop further
  // down writes them in reverse: 0x20AC is stored as C, A, 0, 2 and comes out as "~($20AC)".
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "~($";
  while (n > 0) out += digits[--n];
  out += ')';
}

// Every tilde is escaped here, whether or not a parenthesis follows, so the result holds no "~("
// other than those that open an expression.
void append_surface_char(std::string& out, char32_t c) {
  if (c >= 256 || c == U'~') {
    append_expression(out, c);
  } else {
    out += char(c);
  }
}

// Gives a text bit its surface form (see rTextBit::ring). A string bit without "~(" is read by the
// surface as it is and stays untouched, which is every Latin text in practice.
void write_surface_form(rTextBit& b) {
  // A wide bit keeps its text, so its ring can be built again at any time. A string bit is
  // rewritten in place and must pass here only once: a second pass would find the "~(" written by
  // the first and escape it again. CloseRun formats each box once.
  std::string out;
  if (b.kind == tbWide) {
    out.reserve(b.text.size() + 8);
    for (const char32_t c : b.text) append_surface_char(out, c);
  } else if (b.ring.find("~(") != std::string::npos) {
    out.reserve(b.ring.size() + 8);
    for (const char c : b.ring) append_surface_char(out, char32_t(static_cast<unsigned char>(c)));
  } else {
    return;
  }
  b.ring = std::move(out);
}

}  // namespace

// ---- run builders ----

uint8_t cTextBits::TextClass(const std::u32string& text) {
  // The widest code point decides for the whole text: below 256 gives 1, below 65536 gives 2,
  // above that 4. An empty text gives 1.
  char32_t widest = 0;
  for (const char32_t c : text) widest = std::max(widest, c);
  if (widest < 256) return 1;
  return widest < 65536 ? 2 : 4;
}

// Text extends the last bit where it can, so neighbouring pieces are measured and drawn as one
// string. Only a blank, line break or property bit, or an empty run, makes it start a new bit.
void cTextBits::AddText(const std::u32string& text) {
  const uint8_t cls = TextClass(text);
  rTextBit* last = bits.empty() ? nullptr : &bits.back();
  if (last != nullptr && last->kind == tbString) {
    if (cls == 1) {
      for (const char32_t c : text) last->ring += char(c);
    } else {
      // The first code point of 256 or more turns the whole bit wide: the bytes gathered so far
      // are widened and put in front, and ring is emptied until Format fills it with the surface
      // form. A wide bit never turns back.
      last->text = widen(last->ring) + text;
      last->ring.clear();
      last->kind = tbWide;
    }
    return;
  }
  if (last != nullptr && last->kind == tbWide) {
    last->text += text;
    return;
  }
  if (last != nullptr && last->kind == tbNoBreak) {
    // A no-break bit becomes the start of the text that follows it. With a count of 2 and the text
    // "ab" the bit turns into a string of two blanks and "ab", and count goes back to 0 because
    // the characters now carry the width.
    const int32_t k = last->count;
    last->count = 0;
    if (cls == 1) {
      last->kind = tbString;
      last->ring.assign(size_t(k), ' ');
      for (const char32_t c : text) last->ring += char(c);
    } else {
      last->kind = tbWide;
      last->text.assign(size_t(k), U' ');
      last->text += text;
    }
    return;
  }
  rTextBit bit;
  if (cls == 1) {
    bit.kind = tbString;
    for (const char32_t c : text) bit.ring += char(c);
  } else {
    bit.kind = tbWide;
    bit.text = text;
  }
  bits.push_back(std::move(bit));
}

void cTextBits::AddString(const std::string& text) { AddText(widen(text)); }

void cTextBits::AddSpaces(int32_t n) {
  if (!bits.empty() && bits.back().kind == tbSpaces) {
    bits.back().count += n;
    return;
  }
  rTextBit bit;
  bit.kind = tbSpaces;
  bit.count = 1;
  bits.push_back(std::move(bit));
}

void cTextBits::AddSeparator() {
  // A line end in the source stands for one blank, and only directly after text. After blanks, a
  // forced break or a property bit it adds nothing, so a CR and an LF in a row give a single
  // blank.
  if (bits.empty() || !is_text_bit(bits.back().kind)) return;
  rTextBit bit;
  bit.kind = tbSpaces;
  bit.count = 1;
  bits.push_back(std::move(bit));
}

// After text the blanks join that text bit as characters. Otherwise they are counted in a bit of
// their own, which a following AddText absorbs.
void cTextBits::AddNoBreakSpaces(int32_t n) {
  rTextBit* last = bits.empty() ? nullptr : &bits.back();
  if (last != nullptr && last->kind == tbString) {
    last->ring.append(size_t(std::max(n, 0)), char(0xA0));
  } else if (last != nullptr && last->kind == tbWide) {
    last->text.append(size_t(std::max(n, 0)), char32_t(0xA0));
  } else if (last != nullptr && last->kind == tbNoBreak) {
    last->count += n;
  } else {
    rTextBit bit;
    bit.kind = tbNoBreak;
    bit.count = n;
    bits.push_back(std::move(bit));
  }
}

void cTextBits::AddLineBreaks(int32_t n) {
  if (!bits.empty() && bits.back().kind == tbLineBreaks) {
    bits.back().count += n;
    return;
  }
  rTextBit bit;
  bit.kind = tbLineBreaks;
  bit.count = n;
  bits.push_back(std::move(bit));
}

// The list is moved out, so the caller's pointer is null afterwards. Spans rely on this: a null
// apply list means that the span has already entered a run.
void cTextBits::AddProperties(tPropertyList& list) {
  rTextBit bit;
  bit.kind = tbProperties;
  bit.props = std::move(list);
  bits.push_back(std::move(bit));
}

// Sets word_end so that the first bit of a word holds the index of its last bit, the other bits of
// the word hold -1, and a bit outside words holds its own index. String, property, string, blanks
// gives 2, -1, -1, 3.
void cTextBits::GroupWords() {
  bool in_word = false;
  int32_t first = -1;
  for (int32_t i = 0; i < int32_t(bits.size()); ++i) {
    rTextBit& b = bits[size_t(i)];
    b.word_end = -1;
    // A property bit does not end a word, so a style change in the middle of one opens no place to
    // break. It keeps -1 even when it stands alone.
    if (b.kind == tbProperties) continue;
    if (!in_word) {
      b.word_end = i;
      if (is_word_bit(b.kind)) {
        first = i;
        in_word = true;
      }
    } else if (is_word_bit(b.kind)) {
      bits[size_t(first)].word_end = i;
    } else {
      b.word_end = i;
      in_word = false;
    }
  }
}

// ---- measuring ----

bool cBoxSpace::Format(cComplexText& document, cHyperLinks* links) {
  // The gap takes up height only: one text height of the current font for each count.
  width = 0.0;
  height = document.Painter().GetTextHeight() * mCount;
  return true;
}

bool cBoxString::Format(cComplexText& document, cHyperLinks* links) {
  pmk::rRectD box;
  document.Painter().TextExtent(mText, box);
  width = box.right - box.left;
  height = box.bottom - box.top;
  link = LinkFor(document.Style().href, links);
  return true;
}

bool cBoxString::Layout(cComplexText& document, cHyperLinks* links, double) {
  // The link is looked up again from the style in force, because links do not outlive a new
  // layout.
  link = LinkFor(document.Style().href, links);
  return true;
}

void cBoxString::Render(cComplexText& document, uint8_t flags, double px, double py, rnd::cHitTest* hit_test) {
  DrawLinkedString(document, mText, px + x, py + y, caTop, link, flags, hit_test);
}

// A failure is logged in the document with its own code; the caller then raises 287 for the box.
bool cBoxComplex::Format(cComplexText& document, cHyperLinks* links) {
  return pmk::guarded(&document, [&] {
    cTextPainter& painter = document.Painter();
    pmk::rRectD space{};
    for (rTextBit& b : mBits.bits) {
      // An empty string bit is passed over and keeps the size it has. A wide bit cannot be empty,
      // as it takes a code point of 256 or more to make one.
      if ((b.kind == tbString && !b.ring.empty()) || b.kind == tbWide) {
        write_surface_form(b);
        pmk::rRectD box;
        painter.TextExtent(b.ring, box);
        b.width = box.right - box.left;
        b.height = box.bottom - box.top;
      } else if (b.kind == tbSpaces || b.kind == tbNoBreak) {
        // The blank is measured with the font in force at this bit, which a property bit may change.
        painter.TextExtent(" ", space);
        b.width = (space.right - space.left) * b.count;
        b.height = space.bottom - space.top;
      } else if (b.kind == tbProperties) {
        // Previewed in its place among the bits, so that the bits after it are measured with the
        // new font. A property that fails is passed over here and does not stop the run.
        properties_preview(document, b.props.get(), false);
      }
    }
  });
}

// ---- the token walk ----

void cComplexText::FlushPendingProperties(cTextBits& run) {
  // Spans are visited from the outermost inwards, so where two set the same property the inner one
  // is replayed last and wins.
  for (auto& span : mSpans)
    if (span->apply) run.AddProperties(span->apply);
}

// Groups the words, moves the bits into a box and appends it before formatting. The raw pointer
// stays valid because only the owning pointer moves. Without an open run this does nothing, so
// callers need not check.
void cComplexText::CloseRun(std::unique_ptr<cTextBits>& run, cHyperLinks* links, cLayoutEntries& entries) {
  if (!run) return;
  run->GroupWords();
  auto box = std::make_unique<cBoxComplex>(std::move(*run));
  run.reset();
  cLayoutBox* raw = box.get();
  rLayoutEntry entry;
  entry.kind = leBox;
  entry.box = std::move(box);
  entries.push_back(std::move(entry));
  if (!raw->Format(*this, links)) pmk::error_raise(pmk::errPMKCall, "{not le.span.Format(Self)}");
}

void cComplexText::PopSpan() {
  // The record is kept, not freed. A span that never reached a run still owns both lists, and
  // their entries point at each other's properties. The caller must make sure that a span is open.
  mClosedSpans.push_back(std::move(mSpans.back()));
  mSpans.pop_back();
}

namespace {

// The count of a named insertable: its first "count" property, else none.
bool insertable_count(const cComplexText& doc, const rRMT_INSERTABLE& ins, int32_t& count) {
  if (ins.data.properties == nullptr) return false;
  for (rRMProperty* p = ins.data.properties->FirstProperty(); p != nullptr; p = p->next) {
    if (p->name == nullptr || p->reference != 0) continue;
    std::string key;
    pmk::string_upper_trim(*p->name, key);
    // The first COUNT decides. If its value cannot be read, there is no count, even when another
    // COUNT follows.
    if (key == "COUNT") return doc.ValueInt(p, count);
  }
  return false;
}

}  // namespace

void cComplexText::FormatTokens(rRMToken*& cursor, const rRMToken* stop, cHyperLinks* links,
                                cLayoutEntries& entries, int32_t depth) {
  // At most one run is open at a time. Text and blanks gather in it until a tag block, a paragraph
  // gap or the end of the walk closes it.
  std::unique_ptr<cTextBits> run;
  // Opening a run and adding to an open one both first move the pending span properties into it.
  const auto ensure_run = [&]() -> cTextBits& {
    if (!run) run = std::make_unique<cTextBits>();
    FlushPendingProperties(*run);
    return *run;
  };
  while (cursor != nullptr) {
    rRMToken* t = cursor;
    switch (t->kind) {
      case RMT_TEXT:
        if (t->payload.text != nullptr) ensure_run().AddText(code_points(t->payload.text));
        break;
      case RMT_SPACES:
        // Blanks in the source count only inside a run, so leading ones vanish. The 0 makes them
        // add nothing to a blank that is already there.
        if (run) ensure_run().AddSpaces(0);
        break;
      case RMT_NBSPACES:
        if (run) {
          ensure_run().AddNoBreakSpaces(clamp_repeat(t->payload.count));
        } else {
          ensure_run().AddNoBreakSpaces(1);
        }
        break;
      case RMT_CONTROL:
        if (run && t->payload.control != nullptr) {
          const uint8_t k = t->payload.control->kind;
          if (k == CTL_CR || k == CTL_LF || k == CTL_CRLF) run->AddSeparator();
        }
        break;
      case RMT_LINE_BREAK:
        if (run) ensure_run().AddLineBreaks(1);
        break;
      case RMT_SPAN: {
        if (t->payload.properties == nullptr || t->partner == nullptr || t->partner->payload.properties != nullptr) break;
        auto record = std::make_unique<rSpanRecord>();
        record->apply = SpanProperties(t->payload.properties->FirstProperty(), record->restore);
        // A span without usable properties leaves no record. Its end then matches nothing on the
        // stack and is skipped.
        if (!record->apply) break;
        record->match.kind = RMT_SPAN;
        record->match.end_token = t->partner;
        record->match.end_id = nullptr;
        // In an open run the properties take their place among the bits at once. Otherwise they
        // stay in the record as pending until ensure_run opens the next run.
        if (run) run->AddProperties(record->apply);
        mSpans.push_back(std::move(record));
        break;
      }
      case RMT_SPAN_END: {
        // Only the innermost open span can be closed. An end that belongs to another one is
        // ignored.
        if (mSpans.empty() || !rnmk_is_block_end(t, &mSpans.back()->match)) break;
        rSpanRecord& top = *mSpans.back();
        properties_preview(*this, top.restore.get(), true);
        // A null apply list shows that the span's properties went into a run, so the restore list
        // must be replayed as well. While apply is still pending nothing was drawn under the span,
        // and both lists are left out.
        if (!top.apply && top.restore) {
          if (run) {
            run->AddProperties(top.restore);
          } else {
            rLayoutEntry entry;
            entry.kind = leProperties;
            entry.props = std::move(top.restore);
            entries.push_back(std::move(entry));
          }
        }
        PopSpan();
        break;
      }
      case RMT_METADATA: {
        rRMBlockMatch m;
        if (!rnmk_match_metadata(t, rnmk_md_set(MD_PROPERTIES), "text", "", &m)) break;
        if (t->payload.metadata->data.properties == nullptr) break;
        // Section properties have no restore list: they hold from this point on, until something
        // else changes them.
        tPropertyList list = SectionProperties(t->payload.metadata->data.properties->FirstProperty());
        if (!list) break;
        if (run) {
          run->AddProperties(list);
        } else {
          rLayoutEntry entry;
          entry.kind = leProperties;
          entry.props = std::move(list);
          entries.push_back(std::move(entry));
        }
        break;
      }
      case RMT_STRUCTURE: {
        rRMBlockMatch m;
        if (t->partner == nullptr || !rnmk_match_structure(t, "tags", "", &m)) break;
        // The run must be closed first so that its box comes before the block in the entries.
        // BuildTagBlock leaves the cursor on the block's end token, and the step at the foot of
        // the loop moves past it.
        CloseRun(run, links, entries);
        BuildTagBlock(cursor, t->partner, links, entries, depth + 1);
        break;
      }
      case RMT_INSERTABLE: {
        const rRMT_INSERTABLE* ins = t->payload.insertable;
        if (ins == nullptr) break;
        if (ins->kind == INS_DATA) {
          if (ins->data.text != nullptr) ensure_run().AddText(code_points(ins->data.text));
        } else if (ins->kind == INS_TILDE) {
          // The tildes go in as plain characters. If a parenthesis follows, write_surface_form
          // keeps the pair from being read as an expression.
          ensure_run().AddString(std::string(size_t(clamp_repeat(ins->data.tildes)), '~'));
        } else if (ins->kind == INS_NAME) {
          std::string name;
          pmk::string_upper_trim(ins->name, name);
          int32_t count = 0;
          const bool counted = insertable_count(*this, *ins, count);
          int32_t k = 0;
          if (name == "NBSP") {
            ensure_run().AddNoBreakSpaces(counted ? clamp_repeat(count) : 1);
          } else if (name == "SP" || name == "SP2" || name == "SP3") {
            k = name == "SP" ? 1 : name[2] - '0';
            ensure_run().AddSpaces(counted ? clamp_repeat(int64_t(clamp_repeat(count)) * k) : k);
          } else if (name == "P" || name == "P2" || name == "P3") {
            // The digit in the name multiplies the count: P3 with a count of 5 asks for 15 lines,
            // and without a count for 3. The count is clamped before and after multiplying, so a
            // huge value cannot overflow.
            k = name == "P" ? 1 : name[1] - '0';
            CloseRun(run, links, entries);
            auto space = std::make_unique<cBoxSpace>(counted ? clamp_repeat(int64_t(clamp_repeat(count)) * k) : k);
            cLayoutBox* raw = space.get();
            rLayoutEntry entry;
            entry.kind = leSpace;
            entry.box = std::move(space);
            entries.push_back(std::move(entry));
            if (!raw->Format(*this, links)) pmk::error_raise(pmk::errPMKCall, "{not le.spac.Format(Self)}");
          }
        }
        break;
      }
      default: break;
    }
    // Tested after the token is handled, so stop itself is included. It also ends the walk when a
    // tag block has moved the cursor onto stop. A null stop means to the end of the chain.
    if (cursor == stop || cursor->next == nullptr) break;
    cursor = cursor->next;
  }
  CloseRun(run, links, entries);
}

}  // namespace mkp
