/*
 * A template is compiled in one pass over its characters by a small state machine, which yields
 * literal and tag chunks in text order. Literal text gathers in a buffer that is flushed when a
 * "#" begins a possible tag, and bare tags are appended as soon as their name ends. Bracketed tags
 * are built aside with their parameters, whose values are sorted into reference, quoted, number or
 * raw form. Tag names are looked up in the kind table, and a name not found there becomes a
 * reference to a named text.
 */
#include "design/com_text_chunks.h"

#include <atomic>
#include <charconv>

#include "framework/pmk_convert.h"
#include "framework/pmk_memory.h"

namespace dsn {

namespace {

// Shared by all lists in the process; atomic so that compilations on different threads are all
// counted.
std::atomic<uint64_t> g_compile_count{0};

// ASCII only: a byte of a multi-byte UTF-8 character is neither letter nor digit, so it ends a
// bare tag name.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (pmk::char_upper(uint8_t(a[i])) != pmk::char_upper(uint8_t(b[i]))) return false;
  return true;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "-" or a digit, then digits, at most one "." followed by digits.
bool is_number(std::string_view s) {
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  const size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  // Refuses "-" and ".5", which have no digit before the point; the check after the point refuses
  // "5.".
  if (i == start) return false;
  if (i < s.size() && s[i] == '.') {
    const size_t fraction = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == fraction) return false;
  }
  return i == s.size();
}

void read_value(std::string_view raw, rChunkParam& p) {
  const std::string_view v = trim_right(raw);
  // The forms are tried in order. "#12" is a reference named "12", since digits count as name
  // characters, while a lone "#" or "#a b" falls through to raw.
  if (v.size() > 1 && v[0] == '#') {
    bool name = true;
    for (char c : v.substr(1)) name = name && is_name_char(c);
    if (name) {
      p.kind = cpkReference;
      p.text = std::string(v.substr(1));
      return;
    }
  }
  if (!v.empty() && v[0] == '"') {
    p.kind = cpkQuoted;
    // Two quotes stand for one; the first single quote closes the text and what follows is ignored.
    for (size_t i = 1; i < v.size(); ++i) {
      if (v[i] != '"') {
        p.text += v[i];
      } else if (i + 1 < v.size() && v[i + 1] == '"') {
        p.text += '"';
        ++i;
      } else {
        break;
      }
    }
    return;
  }
  if (is_number(v)) {
    p.kind = cpkNumber;
    p.text = std::string(v);
    // The text has already passed is_number, so the whole of it is converted; from_chars ignores
    // the locale, so the decimal sign is always a point.
    std::from_chars(v.data(), v.data() + v.size(), p.number);
    return;
  }
  p.kind = cpkRaw;
  // Raw keeps the untrimmed text, trailing blanks included, unlike the other forms.
  p.text = std::string(raw);
}

}  // namespace

uint8_t chunk_kind_of_name(std::string_view name) {
  struct Row {
    uint8_t kind;
    std::string_view names;
  };
  static constexpr Row kRows[] = {
#define DSN_CHUNK_KIND_ROW(name, code, names) {code, names},
      DSN_CHUNK_KINDS(DSN_CHUNK_KIND_ROW)
#undef DSN_CHUNK_KIND_ROW
  };
  // Each row's names are split at "|", so "YY" fails on "y", then matches "yy" and gives chkYears.
  // The literal and named rows have no names and can never match, which also sends an empty name
  // to chkNamed.
  for (const Row& row : kRows) {
    std::string_view rest = row.names;
    while (!rest.empty()) {
      const size_t bar = rest.find('|');
      const std::string_view one = rest.substr(0, bar);
      if (same_without_case(one, name)) return row.kind;
      rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
  }
  return chkNamed;
}

rChunkParam* cChunkParams::Find(std::string_view name) {
  for (rChunkParam& p : items)
    if (same_without_case(p.name, name)) return &p;
  return nullptr;
}

const rChunkParam* cChunkParams::Find(std::string_view name) const {
  // The cast only reuses the search above, which changes nothing. The pointer returned points into
  // items and is invalid once that vector grows.
  return const_cast<cChunkParams*>(this)->Find(name);
}

uint64_t cStringChunks::compile_count() { return g_compile_count.load(); }

uint32_t text_crc32(std::string_view text) {
  // An empty text gives 0, the same as the key of a list never compiled; both have no chunks.
  return pmk::crc32_update(0xFFFFFFFFu, text.data(), int64_t(text.size())) ^ 0xFFFFFFFFu;
}

void cStringChunks::Flush(std::string& literal) {
  if (literal.empty()) return;
  rStringChunk& c = chunks.emplace_back();
  c.kind = chkLiteral;
  c.name = std::move(literal);
  // A moved-from string has no guaranteed content, so it is cleared before the next literal is
  // gathered.
  literal.clear();
}

void cStringChunks::AddTag(std::string_view name) {
  rStringChunk& c = chunks.emplace_back();
  c.kind = chunk_kind_of_name(name);
  c.name = std::string(name);
}

void cStringChunks::Compile(std::string_view text, uint32_t new_key) {
  ++g_compile_count;
  // Clearing also destroys the nested templates, so names have to be resolved again after a
  // compile.
  chunks.clear();
  key = new_key;
  enum { sLiteral, sHash, sName, sHead, sHeadName, sParamName, sParamValue } state = sLiteral;
  std::string literal, name, value;
  // A bracketed tag joins the list only at its "]": an unfinished one is dropped whole.
  rStringChunk pending;
  bool has_value = false;
  auto add_param = [&] {
    // A parameter without a name is dropped along with its value. One without "=" is kept, with
    // raw kind and empty text.
    if (!name.empty()) {
      if (!pending.params) pending.params = std::make_unique<cChunkParams>();
      rChunkParam& p = pending.params->items.emplace_back();
      p.name = name;
      if (has_value) read_value(value, p);
    }
    name.clear();
    value.clear();
    has_value = false;
  };
  for (char c : text) {
    switch (state) {
      case sLiteral:
        if (c == '#') {
          // Flushing here keeps chunks in text order and leaves literal empty in every state but
          // sLiteral. "#hh:#mm" thus gives hours, ":", minutes.
          Flush(literal);
          state = sHash;
        } else {
          literal += c;
        }
        break;
      case sHash:
        // "##" stands for one "#", and "# " leaves just the blank. As the flush came first, "a##b"
        // becomes two literals, "a" and "#b". In the last branch "#5" stays as written.
        if (c == ' ' || c == '#') {
          literal += c;
          state = sLiteral;
        } else if (is_letter(c) || c == '_') {
          name = c;
          state = sName;
        } else if (c == '[') {
          state = sHead;
        } else {
          literal += '#';
          literal += c;
          state = sLiteral;
        }
        break;
      case sName:
        if (is_name_char(c)) {
          name += c;
          break;
        }
        AddTag(name);
        name.clear();
        // The character that ended the name is not lost: it either starts the next tag or opens
        // the following literal.
        if (c == '#') {
          state = sHash;
        } else {
          literal += c;
          state = sLiteral;
        }
        break;
      case sHead:
        // "#[]" adds nothing; other characters before the name are skipped.
        if (c == ']') {
          state = sLiteral;
        } else if (is_name_char(c)) {
          name = c;
          state = sHeadName;
        }
        break;
      case sHeadName:
        if (c == ',' || c == ']') {
          const std::string_view tag = trim_right(name);
          pending = rStringChunk{};
          pending.kind = chunk_kind_of_name(tag);
          pending.name = std::string(tag);
          name.clear();
          state = sParamName;
          if (c == ']') {
            chunks.push_back(std::move(pending));
            state = sLiteral;
          }
        } else {
          name += c;
        }
        break;
      case sParamName:
        if (c == ',' || c == ']') {
          add_param();
          if (c == ']') {
            chunks.push_back(std::move(pending));
            state = sLiteral;
          }
        } else if (c == '=') {
          has_value = true;
          state = sParamValue;
        } else if (is_letter(c) || c == '_' || (is_digit(c) && !name.empty())) {
          // Blanks and leading digits are ignored, so ", sx" names the parameter "sx".
          name += c;
        }
        break;
      case sParamValue:
        if (c == ',' || c == ']') {
          add_param();
          state = sParamName;
          if (c == ']') {
            chunks.push_back(std::move(pending));
            state = sLiteral;
          }
        } else if (c != ' ' || !value.empty()) {
          value += c;
        }
        break;
    }
  }
  // A bare tag may end with the text, so it is added here. Literal is empty in that state, so the
  // order of these two calls cannot swap chunks.
  if (state == sName) AddTag(name);
  Flush(literal);
}

}  // namespace dsn
