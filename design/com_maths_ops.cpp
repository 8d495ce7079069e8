/*
 * Turns a small arithmetic text into a list of operands and computes its value. SetText drops the
 * blanks and has Parse cut up the rest; each operand keeps the operator that follows it, and a
 * parenthesis becomes a nested cMathsOps. Evaluate walks the list strictly from left to right,
 * without precedence, so 2 + 3 * 4 is 20 and 2 + (3 * 4) is 14. Success shows in evaluated_, as
 * Evaluate also answers 0 for a failure. ToText turns the list back into text.
 */
#include "design/com_maths_ops.h"

#include <cmath>
#include <cstdio>

#include "design/com_draw_entries.h"
#include "design/com_skins_model.h"
#include "framework/pmk_convert.h"

namespace dsn {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Lower-case letters only: a text with SCDX fails to parse, although measure_kind itself ignores
// case.
constexpr bool is_name_start(char c) { return c == '_' || (c >= 'a' && c <= 'z'); }
constexpr bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

uint8_t operator_code(char c) {
  switch (c) {
    case '+':
      return mopAdd;
    case '-':
      return mopSub;
    case '*':
      return mopMul;
    case '/':
      return mopDiv;
    default:
      return mopNone;
  }
}

// The measures a design always has, by name.
uint8_t measure_kind(std::string_view name) {
  std::string key;
  pmk::string_upper(name, key);
  if (key == "SCDX") return opndSceneWidth;
  if (key == "SCDY") return opndSceneHeight;
  if (key == "BLEN") return opndFace;
  if (key == "SCFX") return opndSceneLeft;
  if (key == "SCFY") return opndSceneTop;
  return 0;
}

// What the characters so far have left open. Both start and after_op wait for an operand, but only
// start takes a minus sign as a negation.
enum class State { start, name, number, paren, after_paren, after_op };

}  // namespace

// Fixed point with at most four decimals: 2.5 is printed as 2.5000 and cut to 2.5, and 100 stays
// 100 because the point stops the removal of zeros. A tiny negative such as -0.00001 ends as -0
// and is turned into 0, as are infinities and NaN.
std::string design_number_text(double value) {
  if (!std::isfinite(value)) return "0";
  const int n = std::snprintf(nullptr, 0, "%.4f", value);
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.4f", value);
  out.resize(size_t(n));
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

cMathsOps::~cMathsOps() = default;

bool cMathsOps::SetText(std::string_view text, cDrawEntries* names) {
  std::string bare;
  pmk::string_remove_char(text, ' ', bare);
  operands_.clear();
  evaluated_ = 0;
  value_ = 0;
  const bool ok = Parse(bare, names, 0);
  // Operands read before the error stay in the list; this flag makes Evaluate refuse them.
  parse_failed_ = ok ? 0 : 1;
  return ok;
}

bool cMathsOps::AddName(std::string_view name, uint8_t op, cDrawEntries* names) {
  rOperand o{};
  o.op = op;
  // Measures come first, so an entry called scdx cannot be reached by its name.
  o.kind = measure_kind(name);
  if (o.kind == 0) {
    rDrawEntry* entry = names != nullptr ? names->FindByNameFlat(name) : nullptr;
    if (entry == nullptr) return false;
    o.kind = opndNamed;
    o.name = std::string(name);
    // The element stays the entry's and must live as long as this operand uses it. An entry of
    // another kind passes as a known name but gets no element here, and OperandValue fails for a
    // null one.
    if (entry->kind == kindNamedValue) o.named = entry->element.get();
  }
  operands_.push_back(std::move(o));
  return true;
}

bool cMathsOps::Parse(std::string_view text, cDrawEntries* names, int depth) {
  // Each nested parenthesis is one level of recursion here and later in Evaluate and ToText; this
  // limit bounds all three.
  if (depth > cnMaxDepth) return false;
  State state = State::start;
  std::string token;
  int paren_depth = 0;
  auto add_number = [&](uint8_t op) {
    rOperand o{};
    o.kind = opndNumber;
    o.op = op;
    // Two dots read as 0, as the framework's conversion answers for any unreadable number.
    o.number = pmk::text_to_float(token, 12, 0);
    operands_.push_back(std::move(o));
  };
  for (const char c : text) {
    const uint8_t op = operator_code(c);
    switch (state) {
      case State::start:
      case State::after_op:
        token.clear();
        if (c == '(') {
          paren_depth = 1;
          state = State::paren;
        } else if (is_digit(c)) {
          token = c;
          state = State::number;
        } else if (is_name_start(c)) {
          token = c;
          state = State::name;
        } else if (c == '-' && state == State::start) {
          // A leading minus negates: -x is 0 - x.
          rOperand o{};
          o.kind = opndNumber;
          o.op = mopSub;
          operands_.push_back(std::move(o));
          // Not back to start, so a second minus is refused. So is 3*-2, while 3*(-2) gives -6,
          // because the text inside a parenthesis has a start of its own.
          state = State::after_op;
        } else {
          return false;
        }
        break;
      case State::number:
        if (is_digit(c) || c == '.') {
          token += c;
        } else if (op != mopNone) {
          add_number(op);
          state = State::after_op;
        } else {
          return false;
        }
        break;
      case State::name:
        if (is_name_char(c)) {
          token += c;
        } else if (op != mopNone) {
          if (!AddName(token, op, names)) return false;
          state = State::after_op;
        } else {
          return false;
        }
        break;
      case State::paren:
        // Inner parentheses are counted and kept in the token; only the one matching the first
        // ends it. For (1+(2+3))*4 the token is 1+(2+3), which the nested object parses again.
        if (c == ')' && paren_depth == 1) {
          rOperand o{};
          o.kind = opndSub;
          o.op = mopNone;
          o.sub = std::make_unique<cMathsOps>(design_);
          if (!o.sub->Parse(token, names, depth + 1)) return false;
          operands_.push_back(std::move(o));
          state = State::after_paren;
        } else {
          if (c == '(') ++paren_depth;
          if (c == ')') --paren_depth;
          token += c;
        }
        break;
      case State::after_paren:
        if (op == mopNone) return false;
        // The operand was stored with mopNone, since its operator is known only at this character.
        operands_.back().op = op;
        state = State::after_op;
        break;
    }
  }
  switch (state) {
    case State::number:
      add_number(mopNone);
      return true;
    case State::name:
      return AddName(token, mopNone, names);
    case State::after_paren:
    case State::after_op:
      return true;  // a trailing operator stays and is ignored
    default:
      return false;  // empty, or inside a parenthesis
  }
}

bool cMathsOps::OperandValue(rOperand& operand, double& out) {
  switch (operand.kind) {
    case opndNumber:
      out = operand.number;
      return true;
    case opndNamed:
      return operand.named != nullptr && operand.named->NumberValue(out);
    case opndSub:
      out = operand.sub->Evaluate();
      // Asked after Evaluate, because a 0 alone does not tell a failed parenthesis from one worth
      // 0.
      return operand.sub->Evaluated();
    default:
      break;
  }
  if (design_ == nullptr) return false;
  switch (operand.kind) {
    case opndSceneLeft:
      out = design_->SceneLeft();
      return true;
    case opndSceneTop:
      out = design_->SceneTop();
      return true;
    case opndSceneWidth:
      out = design_->SceneWidth();
      return true;
    case opndSceneHeight:
      out = design_->SceneHeight();
      return true;
    case opndFace:
      out = design_->FaceSize();
      return true;
    default:
      return false;
  }
}

double cMathsOps::Evaluate() {
  evaluated_ = 0;
  value_ = 0;
  if (parse_failed_ != 0 || operands_.empty()) return 0.0;
  double acc = 0;
  uint8_t pending = mopNone;
  bool first = true;
  // pending is the operator stored with the operand before: for 2 + 3 * 4, acc goes from 2 to 5 to
  // 20.
  for (rOperand& operand : operands_) {
    double v = 0;
    if (!OperandValue(operand, v)) return 0.0;
    if (first) {
      acc = v;
      first = false;
    } else {
      switch (pending) {
        case mopAdd:
          acc += v;
          break;
        case mopSub:
          acc -= v;
          break;
        case mopMul:
          acc *= v;
          break;
        case mopDiv:
          if (v == 0) return 0.0;  // a division by zero fails the evaluation instead of giving inf
          acc /= v;
          break;
        default:
          break;
      }
    }
    if (!std::isfinite(acc)) return 0.0;
    pending = operand.op;
  }
  value_ = acc;
  evaluated_ = 1;
  return acc;
}

// A successful result is kept until Evaluate or SetText runs again, so a named value that changes
// meanwhile is not noticed here. A failed evaluation is tried anew on each call.
double cMathsOps::Value() {
  if (evaluated_ == 0) Evaluate();
  return value_;
}

double cMathsOps::ValueWithOffset() {
  if (evaluated_ == 0) {
    const double v = Evaluate();
    value_ = v + (design_ != nullptr ? design_->ValueOffset() : 0.0);
  }
  return value_;
}

std::string cMathsOps::ToText() const {
  std::string out;
  bool first = true;
  for (const rOperand& o : operands_) {
    // Undoes the 0 that Parse puts before a leading minus, so -x comes back as -x; a typed 0-x is
    // written the same way and has the same value.
    if (first && o.kind == opndNumber && o.number == 0 && o.op == mopSub) {
      out += "-";
      first = false;
      continue;
    }
    first = false;
    switch (o.kind) {
      case opndNumber:
        out += design_number_text(o.number);
        break;
      case opndNamed:
        out += o.name;
        break;
      case opndSub:
        out += "(" + o.sub->ToText() + ")";
        break;
      case opndSceneLeft:
        out += "scfx";
        break;
      case opndSceneTop:
        out += "scfy";
        break;
      case opndSceneWidth:
        out += "scdx";
        break;
      case opndSceneHeight:
        out += "scdy";
        break;
      case opndFace:
        out += "blen";
        break;
      default:
        break;
    }
    switch (o.op) {
      case mopAdd:
        out += " + ";
        break;
      case mopSub:
        out += " - ";
        break;
      case mopMul:
        out += " * ";
        break;
      case mopDiv:
        out += " / ";
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace dsn
