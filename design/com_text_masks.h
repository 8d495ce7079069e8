// cStrMask: the small templates of the object element, compiled once into a list of instructions and
// rendered every frame: date masks ("XFCAPDAY, D. XFCAPMON YYYY"), time masks ("HH:MM:SS") and
// numbering templates ("#[number,align=2]h") of numbered boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dsn {

// Instruction codes with the keyword each is written as. Date and time masks share 7 and 8 ("M",
// "MM"): the month in a date, the minute in a time. Codes 25..29 are options inside a numbering bracket.
#define DSN_MASK_OPS(X)                                                                                      \
  X(mopLiteral, 0, "")                                                                                       \
  X(mopHour, 1, "H") X(mopHour2, 2, "HH") X(mopSecond, 3, "S") X(mopSecond2, 4, "SS") X(mopYear2, 5, "YY")   \
      X(mopYear, 6, "YYYY") X(mopMonth, 7, "M") X(mopMonth2, 8, "MM") X(mopDay, 9, "D") X(mopDay2, 10, "DD") \
          X(mopSBigDay, 11, "XSBIGDAY") X(mopSCapDay, 12, "XSCAPDAY") X(mopSLowDay, 13, "XSLOWDAY")          \
              X(mopFBigDay, 14, "XFBIGDAY") X(mopFCapDay, 15, "XFCAPDAY") X(mopFLowDay, 16, "XFLOWDAY")      \
                  X(mopSBigMon, 17, "XSBIGMON") X(mopSCapMon, 18, "XSCAPMON") X(mopSLowMon, 19, "XSLOWMON")  \
                      X(mopFBigMon, 20, "XFBIGMON") X(mopFCapMon, 21, "XFCAPMON")                            \
                          X(mopFLowMon, 22, "XFLOWMON") X(mopLetter, 23, "letter")                           \
                              X(mopNumber, 24, "number") X(mopLow, 25, "low") X(mopBig, 26, "big")           \
                                  X(mopAlign, 27, "align") X(mopTest, 28, "test") X(mopX1Ofs, 29, "x1ofs")

enum : uint8_t {
#define DSN_MASK_OP_ENUM(name, code, keyword) name = code,
  DSN_MASK_OPS(DSN_MASK_OP_ENUM)
#undef DSN_MASK_OP_ENUM
};
// In a time mask the codes of "M" and "MM" stand for the minute.
enum : uint8_t { mopMinute = mopMonth, mopMinute2 = mopMonth2 };

// The keyword of an instruction code; "" outside the list.
std::string_view mask_op_keyword(uint8_t op);

class cStrMask;

struct rMaskInstruction {
  uint8_t op = mopLiteral;
  std::string text;                   // the literal, or the keyword as written
  std::unique_ptr<cStrMask> options;  // numbering only: the options of a "letter" or "number"
  int32_t integer = 0;                // "align", "test"
  double number = 0;                  // "x1ofs"
};

class cStrMask {
 public:
  // Empty the list and compile. Every text compiles (runs that are no keyword stay literal), so the
  // answer is always true; it stays a Boolean for the properties that refuse a mask.
  bool CompileDateMask(std::string_view mask);
  bool CompileTimeMask(std::string_view mask);
  void CompileNumbering(std::string_view text);

  // weekday 1 is Sunday; names outside 1..7 (weekday) or 1..12 (month) give no text.
  std::string RenderDateMask(int32_t day, int32_t month, int32_t year, int32_t weekday) const;
  // digits_only keeps only '0'..'9' and ':' of the literals; without seconds "S" and "SS" add nothing.
  std::string RenderTimeMask(int32_t hour, int32_t minute, int32_t second, bool with_seconds,
                             bool digits_only) const;
  // n is the running number, -1 when there is none (the "test" option stands in, else 1). x_offset is
  // set to 0, or to the "x1ofs" option for the number 1.
  std::string RenderNumbering(int32_t n, double& x_offset) const;

  const std::vector<rMaskInstruction>& Instructions() const { return list_; }
  // The first instruction with the op; nil when none.
  const rMaskInstruction* Find(uint8_t op) const;

  // Widths of "align" above this are cut to it: a template cannot ask for an unbounded text.
  static constexpr int32_t cnMaxAlign = 64;

 private:
  void AppendLiteral(std::string text);
  void CompileRuns(std::string_view mask, bool date);

  std::vector<rMaskInstruction> list_;
};

}  // namespace dsn
