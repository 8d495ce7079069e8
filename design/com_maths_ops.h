// cMathsOps: a design's arithmetic expression ("scdx/2 - 10", "(hand_len + 4) * 2"), parsed once into
// a flat list of operands and operators and evaluated strictly from left to right, without operator
// precedence. Its names are the scene measures and the named values of a draw list. Animated values
// hold one for every property a design gives as quoted text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dsn {

class cDrawEntries;
class rObjElement;
class rSkinObject;

// Operand kinds and operators.
enum : uint8_t {
  opndNumber = 1,
  opndNamed,
  opndSub,
  opndSceneLeft,
  opndSceneTop,
  opndSceneWidth,
  opndSceneHeight,
  opndFace
};
enum : uint8_t { mopNone, mopAdd, mopSub, mopMul, mopDiv };

// A number as the design writes it: at most four decimals, as many as the value needs ("2.5", "3",
// "0.1235"). Written here rather than by the framework's automatic decimals, which lose the fraction
// of numbers above 2^53 / 10000 and then leave a bare "." behind; a text written so reads back to a
// number that writes the same text.
std::string design_number_text(double value);

class cMathsOps {
 public:
  explicit cMathsOps(rSkinObject* design) : design_(design) {}
  cMathsOps(const cMathsOps&) = delete;
  cMathsOps& operator=(const cMathsOps&) = delete;
  ~cMathsOps();

  // Drops every blank and parses the rest; names other than the measures are looked up in names
  // (nil: no names). Parenthesis nesting deeper than cnMaxDepth does not parse, so that the parse
  // and the evaluation stay within the stack whatever text a design holds.
  bool SetText(std::string_view text, cDrawEntries* names);
  // 0.0 and evaluated off when the text did not parse, a named value is no number, or a step divides
  // by zero or leaves the finite numbers.
  double Evaluate();
  // The kept value, evaluated on first use.
  double Value();
  // The same with the design's value offset added at the evaluation.
  double ValueWithOffset();
  std::string ToText() const;

  bool Evaluated() const { return evaluated_ != 0; }
  bool ParseFailed() const { return parse_failed_ != 0; }
  uint32_t Count() const { return uint32_t(operands_.size()); }

  static constexpr int cnMaxDepth = 32;

 private:
  struct rOperand {
    uint8_t kind;
    uint8_t op;
    std::string name;
    double number = 0;
    // The named value's element, not owned: an expression lives no longer than the draw list it was
    // parsed against (both belong to one design, which frees elements only when it is destroyed).
    const rObjElement* named = nullptr;
    std::unique_ptr<cMathsOps> sub;
  };

  bool Parse(std::string_view text, cDrawEntries* names, int depth);
  bool AddName(std::string_view name, uint8_t op, cDrawEntries* names);
  bool OperandValue(rOperand& operand, double& out);

  rSkinObject* design_;
  std::vector<rOperand> operands_;
  double value_ = 0;
  uint8_t evaluated_ = 0;
  uint8_t parse_failed_ = 0;
};

}  // namespace dsn
