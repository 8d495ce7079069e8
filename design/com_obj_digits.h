// "svg_digits": numbers of the clock (the hour, the parts of a countdown, ...) shown as rows of digit
// drawings. The mask names groups ("#hours #minutes"); each name leads to a named text of the resources
// layer that describes its group ("#hh[value=THR, digits=2]"), and each digit position is an SVG entry
// of the read-out's list named "hidden_" + group + "_d" + position. This module reads the tag, builds
// the groups and writes the tag back; drawing comes with the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/com_skins_element.h"
#include "markup/rnmk_token_list.h"

namespace dsn {

class rObjSVG;

struct rDigitGroup {
  static constexpr int32_t cnMaxDigits = 15;
  rObjSVG* slots[cnMaxDigits] = {};  // positions 1..15, not owned
  uint8_t used = 0;                  // a value code was given
  uint8_t value = 0;                 // dvNone .. dvTSC
  std::string name;
  int32_t digits = 0;
  uint8_t truncate = 0;
  uint8_t absolute = 0;
};

class rObjDigits : public rObjElement {
 public:
  bool Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // The groups of the mask, their descriptions and their digit positions, from what stands before the
  // read-out: the named texts of the resources layer and the SVG entries of its own list.
  void BuildGroups(rSkinClock& design);
  // Reads one description into the group; what was read before an unexpected character is kept.
  static void ReadDescription(std::string_view text, rDigitGroup& group);
  // Draws each used group: its number as text (com_digit_groups), each character through the
  // read-out's glyph picture ("<read-out>_digit<suffix>" of the resources layer, cached once found) in
  // the SVG element of its position, which is pointed at the glyph and drawn with the same surface,
  // design and hit test. Missing positions or pictures are passed over.
  void HitDraw(rnd::cRendererSurface& surface, rSkinObject& design, rnd::cHitTest* hit) override;

  // Glyph indexes of the cache: the digits, any other character, "." and ":".
  enum : uint8_t { glyphOther = 10, glyphDot = 11, glyphColon = 12, cnGlyphs = 13 };

  std::string mask;
  std::vector<rDigitGroup> groups;
  const rDrawEntry* glyphs[cnGlyphs] = {};  // resources entries, found while drawing
  rDrawEntry* owner = nullptr;
  cDrawEntries* list = nullptr;
};

}  // namespace dsn
