// The keyword tables of the clock design language: each enumeration the design names by upper-case
// words (roles, event phases, blend modes, system sounds, alignment, the small two- and three-valued
// choices, compass points, digit values), its reader (word to code) and its writer (code to word), and
// the two list forms built on them (role sets, font attributes). The design reader and writer, the
// element parser and the painters speak of roles, phases and the like through these codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "markup/rnmk_token_list.h"

namespace dsn {

// Each table is one X-list of (code name, keyword) in code order from 0; the enum, the reader and the
// writer are made from it. Code 0's word is what the table writes for "nothing" where it has one.
// clang-format off
#define DSN_ROLES(X)                                                                                   \
  X(roleNone, "NONE") X(roleMHIT, "MHIT") X(roleXHIT, "XHIT") X(roleBIMG, "BIMG") X(roleH360, "H360") \
  X(roleN360, "N360") X(roleM360, "M360") X(roleHOUR, "HOUR") X(roleDATE, "DATE")                     \
  X(roleDIGITS, "DIGITS") X(roleTZONE, "TZONE") X(roleAMPM, "AMPM") X(roleAM, "AM") X(rolePM, "PM")   \
  X(roleHHR, "HHR") X(roleHMN, "HMN") X(roleHSC, "HSC") X(roleSPOT, "SPOT") X(roleALARM, "ALARM")     \
  X(roleCOUNTDOWN, "COUNTDOWN") X(roleCONTENT, "CONTENT") X(roleISSHOW, "ISSHOW")                     \
  X(roleISOVER, "ISOVER") X(roleISPUSH, "ISPUSH") X(roleBUTTON_BACK, "BUTTON_BACK")                   \
  X(roleBUTTON_ICON, "BUTTON_ICON") X(roleBUTTON_CLOSE, "BUTTON_CLOSE")                               \
  X(roleBUTTON_ROTATE, "BUTTON_ROTATE") X(roleBUTTON_RESIZE, "BUTTON_RESIZE")                         \
  X(roleBUTTON_PERSP, "BUTTON_PERSP") X(roleBUTTON_STOP, "BUTTON_STOP")                               \
  X(roleBUTTON_INFO, "BUTTON_INFO") X(roleSHAPE, "SHAPE") X(roleTEXTSHAPE, "TEXTSHAPE")               \
  X(roleNUMBERING, "NUMBERING") X(roleSHAPEBOX, "SHAPEBOX") X(roleTEXTBOX, "TEXTBOX")                 \
  X(roleNUMBBOX, "NUMBBOX") X(roleLENS, "LENS") X(roleSAMPLER, "SAMPLER") X(roleDISPLAY, "DISPLAY")   \
  X(roleROUTER, "ROUTER") X(roleROUTING, "ROUTING") X(roleTHUMBBOX, "THUMBBOX")                       \
  X(roleSKIPSECTION, "SKIPSECTION")

#define DSN_PHASES(X)                                                                                  \
  X(phaseNone, "NONE") X(phaseAlarm, "ALARM") X(phaseBefore, "BEFORE")                                \
  X(phaseHoursBefore, "HOURS_BEFORE") X(phaseEvent, "EVENT") X(phaseHoursAfter, "HOURS_AFTER")        \
  X(phaseAfter, "AFTER")

// Handed unchanged to the drawing surface's composition mode: 0 plain alpha, 1..28 its operations.
#define DSN_BLENDS(X)                                                                                  \
  X(blendAlpha, "ALPHA") X(blendClear, "CLEAR") X(blendSrc, "SRC") X(blendDst, "DST")                 \
  X(blendSrcOver, "SRC_OVER") X(blendDstOver, "DST_OVER") X(blendSrcIn, "SRC_IN")                     \
  X(blendDstIn, "DST_IN") X(blendSrcOut, "SRC_OUT") X(blendDstOut, "DST_OUT")                         \
  X(blendSrcAtop, "SRC_ATOP") X(blendDstAtop, "DST_ATOP") X(blendXor, "XOR") X(blendPlus, "PLUS")     \
  X(blendMinus, "MINUS") X(blendMultiply, "MULTIPLY") X(blendScreen, "SCREEN")                        \
  X(blendOverlay, "OVERLAY") X(blendDarken, "DARKEN") X(blendLighten, "LIGHTEN")                      \
  X(blendColorDodge, "COLOR_DODGE") X(blendColorBurn, "COLOR_BURN") X(blendHardLight, "HARD_LIGHT")   \
  X(blendSoftLight, "SOFT_LIGHT") X(blendDifference, "DIFFERENCE") X(blendExclusion, "EXCLUSION")     \
  X(blendContrast, "CONTRAST") X(blendInvert, "INVERT") X(blendInvertRGB, "INVERT_RGB")

#define DSN_SOUNDS(X)                                                                                  \
  X(soundNone, "None") X(soundAsterisk, "Asterisk") X(soundDefault, "Default")                        \
  X(soundExclamation, "Exclamation") X(soundExit, "Exit") X(soundHand, "Hand")                        \
  X(soundQuestion, "Question") X(soundStart, "Start") X(soundWelcome, "Welcome") X(soundCustom, "Custom")

// The codes are the drawing surface's text alignment codes.
#define DSN_ALIGNS(X)                                                                                  \
  X(alignNone, "NONE") X(alignLeft, "LEFT") X(alignRight, "RIGHT") X(alignCenter, "CENTER")           \
  X(alignTop, "TOP") X(alignBottom, "BOTTOM") X(alignJustify, "JUSTIFY") X(alignWidth, "WIDTH")

#define DSN_ANIM_KINDS(X) X(animLinear, "LINEAR") X(animPath, "PATH")
#define DSN_COORDS(X) X(coordX, "X") X(coordY, "Y")
#define DSN_LOOPS(X) X(loopLoop, "LOOP") X(loopBounce, "BOUNCE")
#define DSN_HEADS(X) X(headForth, "FORTH") X(headBack, "BACK")
#define DSN_FILL_RULES(X) X(fillNonZero, "NONZERO") X(fillEvenOdd, "EVENODD")
#define DSN_TEXT_FULLS(X) X(textFlat, "FLAT") X(textFull, "FULL")
#define DSN_TEXT_LETTERS(X) X(textLetter, "LETTER") X(textGroup, "GROUP")
#define DSN_JOINS(X) X(joinMiter, "MITER") X(joinRound, "ROUND") X(joinBevel, "BEVEL")
#define DSN_CAPS(X) X(capButt, "BUTT") X(capSquare, "SQUARE") X(capRound, "ROUND")
#define DSN_SHADOW_EFFECTS(X) X(shadowSolid, "SOLID") X(shadowBlur, "BLUR")
#define DSN_FONT_STYLES(X) X(fontFont, "FONT") X(fontIDigit, "IDIGIT") X(fontNDigit, "NDIGIT")
#define DSN_ORIGINS(X) X(originDefault, "DEFAULT") X(originSpot, "SPOT") X(originCustom, "CUSTOM")
#define DSN_MERGES(X) X(mergeNone, "NONE") X(mergeTextTool, "TEXTTOOL") X(mergeMagnLens, "MAGNLENS")
#define DSN_ARCS(X) X(arcArc, "ARC") X(arcPie, "PIE") X(arcChord, "CHORD")
#define DSN_COMPASS(X)                                                                                 \
  X(compassNW, "NW") X(compassNE, "NE") X(compassSW, "SW") X(compassSE, "SE") X(compassN, "N")        \
  X(compassW, "W") X(compassE, "E") X(compassS, "S")

// Read only: the digit read-outs' value codes. Code 0 has no word of its own.
#define DSN_DIGIT_VALUES(X)                                                                            \
  X(dvNone, "") X(dvCTY, "CTY") X(dvCTN, "CTN") X(dvCTW, "CTW") X(dvCTD, "CTD") X(dvCTH, "CTH")        \
  X(dvCTM, "CTM") X(dvCTS, "CTS") X(dvCDY, "CDY") X(dvCDN, "CDN") X(dvCDW, "CDW") X(dvCDD, "CDD")      \
  X(dvCDA, "CDA") X(dvCDH, "CDH") X(dvCDM, "CDM") X(dvCDS, "CDS") X(dvDYY, "DYY") X(dvDMM, "DMM")      \
  X(dvDDD, "DDD") X(dvTHR, "THR") X(dvTMN, "TMN") X(dvTSC, "TSC")

// Every table once: (name in the conversions' names, X-list, code a reader gives for a word it does not
// know, code whose word a writer gives for a code beyond the table). The asymmetric pairs keep the
// language's rules: most two-valued choices read their first word and take anything else as the second
// (and write the second for any code but 0), while fill rule and shadow effect read their second word
// and take anything else as the first; join and cap write their third word for any code above 1.
#define DSN_KEYWORD_TABLES(T)                       \
  T(Role, DSN_ROLES, 0, 0)                          \
  T(Phase, DSN_PHASES, 0, 0)                        \
  T(Blend, DSN_BLENDS, 0, 0)                        \
  T(Sound, DSN_SOUNDS, 0, 0)                        \
  T(Align, DSN_ALIGNS, 0, 0)                        \
  T(AnimKind, DSN_ANIM_KINDS, 1, 1)                 \
  T(Coord, DSN_COORDS, 1, 1)                        \
  T(Loop, DSN_LOOPS, 1, 1)                          \
  T(Head, DSN_HEADS, 1, 1)                          \
  T(FillRule, DSN_FILL_RULES, 0, 0)                 \
  T(TextFull, DSN_TEXT_FULLS, 1, 1)                 \
  T(TextLetter, DSN_TEXT_LETTERS, 1, 1)             \
  T(Join, DSN_JOINS, 2, 2)                          \
  T(Cap, DSN_CAPS, 2, 2)                            \
  T(ShadowEffect, DSN_SHADOW_EFFECTS, 0, 0)         \
  T(FontStyle, DSN_FONT_STYLES, 0, 0)               \
  T(OriginKind, DSN_ORIGINS, 0, 0)                  \
  T(MergeKind, DSN_MERGES, 0, 0)                    \
  T(ArcKind, DSN_ARCS, 0, 0)                        \
  T(Compass, DSN_COMPASS, 7, 7)                     \
  T(DigitValue, DSN_DIGIT_VALUES, 0, 0)
// clang-format on

#define DSN_KEYWORD_ENUM_ENTRY(name, word) name,
#define DSN_KEYWORD_ENUM(Name, LIST, read_other, write_other) enum : uint8_t { LIST(DSN_KEYWORD_ENUM_ENTRY) };
DSN_KEYWORD_TABLES(DSN_KEYWORD_ENUM)
#undef DSN_KEYWORD_ENUM
#undef DSN_KEYWORD_ENUM_ENTRY

// Not a role: the draw-list search takes it as any role.
inline constexpr uint8_t roleAny = 45;

// A keyword table as the conversions use it.
struct rKeywordTable {
  const std::string_view* words;
  uint8_t count;
  uint8_t read_other;
  uint8_t write_other;
};

// The whole text against each word in code order, letter case counting; a text that matches none
// gives the table's read_other.
uint8_t keyword_read(const rKeywordTable& table, std::string_view text);
// The code's word; a code beyond the table gives the word of write_other.
std::string_view keyword_write(const rKeywordTable& table, uint8_t code);

// RoleToText / TextToRole, PhaseToText / TextToPhase ... one pair per table.
#define DSN_KEYWORD_DECLARE(Name, LIST, read_other, write_other) \
  extern const rKeywordTable kw##Name;                           \
  std::string_view Name##ToText(uint8_t code);                   \
  uint8_t TextTo##Name(std::string_view text);
DSN_KEYWORD_TABLES(DSN_KEYWORD_DECLARE)
#undef DSN_KEYWORD_DECLARE

// Roles 0..47, bit r of byte r / 8 for role r.
struct rRoleSet {
  uint8_t bits[6] = {};
  bool Has(uint8_t role) const { return role < 48 && (bits[role >> 3] >> (role & 7) & 1) != 0; }
  void Add(uint8_t role) {
    if (role < 48) bits[role >> 3] = uint8_t(bits[role >> 3] | 1u << (role & 7));
  }
  void Remove(uint8_t role) {
    if (role < 48) bits[role >> 3] = uint8_t(bits[role >> 3] & ~(1u << (role & 7)));
  }
  bool Empty() const;
};

// A list of role words: each text element sets its role's bit (unknown words give role 0, which is
// removed at the end). False, the set left alone, when the property is no list.
bool ReadRoleSet(const mkp::rRMProperty* property, rRoleSet& set);
// "[SHAPE,ROUTER]": the words of roles 0..45 in code order; roles 0 and 45 are written "NONE" as
// RoleToText does; an empty set gives "[NONE]".
std::string WriteRoleSet(const rRoleSet& set);

// Font attribute bits.
inline constexpr uint8_t cnFontBold = 1;
inline constexpr uint8_t cnFontItalic = 2;

// A list of words, each with trailing blanks removed and upper-cased: "BOLD" sets bit 0, "ITALIC"
// bit 1, others are ignored. The attributes start at 0. False, attributes left alone, for no list.
bool ReadFontAttributes(const mkp::rRMProperty* property, uint8_t& attributes);
// "[none]" for 0, else "[BOLD]", "[ITALIC]" or "[BOLD,ITALIC]".
std::string WriteFontAttributes(uint8_t attributes);

}  // namespace dsn
