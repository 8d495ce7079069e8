// The rich text's style vocabulary: the property objects that a text section ~{text <...>} and a span
// ~<...> become, and the lists that hold them. A property is made once while the document is
// formatted and replayed in document order while formatting and laying out (Preview: fonts and the
// current style) and while rendering (Apply: the surface; Capture reads back what was in force).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "markup/rnmk_reading.h"
#include "markup/rnmk_token_list.h"

namespace mkp {

class cComplexText;

// Property ids, one per key.
#define MKP_TEXT_PROPERTY_KEYS(X) \
  X(1, lpAlignX, "ALIGNX")        \
  X(2, lpAlignY, "ALIGNY")        \
  X(3, lpSpacing, "SPACING")      \
  X(4, lpFace, "FF")              \
  X(5, lpSize, "FS")              \
  X(6, lpBold, "B")               \
  X(7, lpItalic, "I")             \
  X(8, lpStrike, "S")             \
  X(9, lpUnderline, "U")          \
  X(10, lpWordsOnly, "JW")        \
  X(11, lpFlat, "FLAT")           \
  X(12, lpOutline, "OUTLN")       \
  X(13, lpTextColor, "CT")        \
  X(14, lpBackColor, "CB")        \
  X(15, lpPenColor, "CP")         \
  X(16, lpFillColor, "CF")        \
  X(17, lpHref, "HREF")
#define MKP_TEXT_PROPERTY_ID(id, name, key) inline constexpr uint8_t name = id;
MKP_TEXT_PROPERTY_KEYS(MKP_TEXT_PROPERTY_ID)
#undef MKP_TEXT_PROPERTY_ID

// The id of a key in key form (trailing blanks off, upper case); 0 for any other key.
uint8_t text_property_id(const std::string& key);

// Alignment codes.
enum : uint8_t { caLeft = 1, caRight = 2, caCenter = 3, caTop = 4, caBottom = 5, caJustify = 6, caWidth = 7 };
// Units of a font size.
enum : uint8_t { unPixels = 0, unPoints = 1 };

class cLayoutProperty {
 public:
  explicit cLayoutProperty(uint8_t id) : mId(id) {}
  virtual ~cLayoutProperty() = default;
  uint8_t Id() const { return mId; }
  virtual bool Preview(cComplexText& document) { return true; }
  virtual void Capture(cComplexText& document) {}
  virtual void Apply(cComplexText& document, bool captured) {}

 private:
  uint8_t mId;
};

class cPropertyString final : public cLayoutProperty {
 public:
  cPropertyString(uint8_t id, std::string text) : cLayoutProperty(id), mText(std::move(text)) {}
  const std::string& Text() const { return mText; }
  bool Preview(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override;

 private:
  std::string mText;
};

class cPropertyValue final : public cLayoutProperty {
 public:
  cPropertyValue(uint8_t id, double value) : cLayoutProperty(id), mValue(value) {}
  bool Preview(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override { Preview(document); }

 private:
  double mValue;
};

class cPropertyStatus final : public cLayoutProperty {
 public:
  cPropertyStatus(uint8_t id, uint8_t on) : cLayoutProperty(id), mOn(on) {}
  uint8_t On() const { return mOn; }
  bool Preview(cComplexText& document) override;
  void Capture(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override;

 private:
  uint8_t mOn;
};

class cPropertyUnitValue final : public cLayoutProperty {
 public:
  cPropertyUnitValue(uint8_t id, double size, uint8_t unit) : cLayoutProperty(id), mSize(size), mUnit(unit) {}
  bool Preview(cComplexText& document) override;
  void Capture(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override { Preview(document); }

 private:
  double mSize;
  uint8_t mUnit;
};

class cPropertyAlign final : public cLayoutProperty {
 public:
  cPropertyAlign(uint8_t id, uint8_t code) : cLayoutProperty(id), mCode(code) {}
  bool Preview(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override { Preview(document); }

 private:
  uint8_t mCode;
};

class cPropertyColor final : public cLayoutProperty {
 public:
  cPropertyColor(uint8_t id, uint32_t colour) : cLayoutProperty(id), mColour(colour) {}
  uint32_t Colour() const { return mColour; }
  bool Preview(cComplexText& document) override;
  void Capture(cComplexText& document) override;
  void Apply(cComplexText& document, bool captured) override;

 private:
  uint32_t mColour;
};

// One entry of a property list; partner is the property of the matching entry in the other list of
// the same span (not owned: both lists stay alive until the next Format or SetText).
struct rPropertyEntry {
  std::unique_ptr<cLayoutProperty> prop;
  cLayoutProperty* partner = nullptr;
  uint8_t capture = 0;
};
using cPropertyEntries = std::vector<rPropertyEntry>;
using tPropertyList = std::unique_ptr<cPropertyEntries>;

// Replays a list while rendering: an entry with the capture flag first lets its partner read the
// state in force, then applies itself.
void properties_apply(cComplexText& document, const cPropertyEntries* list);
// Previews every property of a list; false from one raises 287 when raise is set.
void properties_preview(cComplexText& document, const cPropertyEntries* list, bool raise);

// An open span: its apply list until it moves into a run (none then: not pending), its restore list
// and the match record of its end.
struct rSpanRecord {
  tPropertyList apply;
  tPropertyList restore;
  rRMBlockMatch match;
};
using cPropertiesStack = std::vector<std::unique_ptr<rSpanRecord>>;

// Variable declarations of the sections: name in key form and the declaring property (not owned).
struct rVarDecl {
  std::string name;
  const rRMProperty* property;
};
class cVarDecls {
 public:
  const rVarDecl* Find(const std::string& name) const;
  void Declare(const std::string& name, const rRMProperty* property);
  size_t Count() const { return mDecls.size(); }
  void Clear() { mDecls.clear(); }

 private:
  std::vector<rVarDecl> mDecls;
};

}  // namespace mkp
