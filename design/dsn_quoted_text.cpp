/*
 * Scans the text byte by byte, closing the open quoted piece at a control character and opening
 * one at the next other character.
 */
#include "design/dsn_quoted_text.h"

namespace dsn {

std::string quoted_text(std::string_view text) {
  std::string out;
  bool open = false;  // inside a quoted piece
  for (char ch : text) {
    // Where char is signed, bytes above 127 would otherwise be negative and pass as control codes.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 32) {
      if (open) out += '"';
      if (!out.empty()) out += '+';
      out += '%' + std::to_string(u);
      open = false;
      continue;
    }
    if (!open) {
      if (!out.empty()) out += '+';
      out += '"';
      open = true;
    }
    out += ch;
    if (ch == '"') out += '"';
  }
  if (out.empty()) return "\"\"";
  if (open) out += '"';
  return out;
}

}  // namespace dsn
