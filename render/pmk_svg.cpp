#include "render/pmk_svg.h"

#include <cstring>
#include <new>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_localization.h"
#include "render/pmk_renderer_gradient.h"

namespace rnd {

using namespace pmk;

int32_t id_cSVG = 0;
int32_t id_cImageSVG = 0;
int32_t id_cSVGAttributes = 0;
int32_t id_cSVGGradients = 0;
int32_t id_cSVGColorStops = 0;
int32_t id_cDouble = 0;
int32_t id_cSVGParser = 0;

void pmk_svg_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  class_id_new(id_cSVG);
  class_id_new(id_cImageSVG);
  class_id_new(id_cSVGAttributes);
  class_id_new(id_cSVGGradients);
  class_id_new(id_cSVGColorStops);
  class_id_new(id_cDouble);
  class_id_new(id_cSVGParser);
}

std::unique_ptr<cExceptionString> svg_error_message(int32_t code) {
  struct Row {
    const char* name;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {"errSVG", "SVG parser failure."},
      {"errSVGCorrupt", "SVG internal structure is corrupted."},
      {"errSVGColor", "Unknown color definition."},
      {"errSVGPath", "SVG Path parsing syntax error."},
  };
  if (code < errSVG || code > errSVGPath) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, svg_error_message);
  const Row& row = kRows[code - errSVG];
  std::string text;
  localize_text(0, row.text, 0, 0, text);
  s->SetTexts(row.name, text);
  return s;
}

void svg_error_raise(int32_t code, std::string_view phase, std::string_view more, std::string_view tail) {
  error_raise_unit(code, svg_error_message, phase, more, tail);
}

namespace {

// Link mode 1: every entry starts with its next pointer, which the records declare as their first
// member.
constexpr uint8_t kLinked = 1;

void text_release(char*& text) {
  if (text != nullptr) mem_free(text);
}

// A copy of a record's string; false when the copy could not be made.
bool text_copy(const char* from, char*& to) {
  to = nullptr;
  return from == nullptr || pchar_duplicate_to(from, to);
}

}  // namespace

// Attribute records ------------------------------------------------------------------------------

cSVGAttributes::cSVGAttributes() : cArray(sizeof(rSVGAttr), 6, kLinked) {}

cSVGAttributes::~cSVGAttributes() { Clear(); }

bool cSVGAttributes::Identify(int32_t id) const { return id == id_cSVGAttributes || cArray::Identify(id); }

cArray* cSVGAttributes::NewInstance() const { return new cSVGAttributes(); }

rSVGAttr* cSVGAttributes::AppendDefault() {
  void* entry = Append();
  if (entry == nullptr) return nullptr;
  void* next = static_cast<rSVGAttr*>(entry)->next;
  auto* r = new (entry) rSVGAttr{};
  r->next = next;
  r->mFillColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
  r->mStrokeColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
  r->mFillFlag = 1;
  r->mMiterLimit = 4.0;
  r->mStrokeWidth = 1.0;
  r->mTransform = ras::trans_affine();
  return r;
}

rSVGAttr* cSVGAttributes::AppendCopy(const rSVGAttr* record) {
  if (record == nullptr) return nullptr;
  // Copied before the append: record may live in this very list, whose growth does not move
  // entries, but a copy keeps that reasoning out of the way.
  rSVGAttr copy = *record;
  void* entry = Append();
  if (entry == nullptr) return nullptr;
  auto* r = static_cast<rSVGAttr*>(entry);
  copy.next = r->next;
  *r = copy;
  return r;
}

rSVGAttr* cSVGAttributes::AppendCopyAt(const rSVGAttr* record, uint32_t path_id) {
  rSVGAttr* r = AppendCopy(record);
  if (r != nullptr) r->mIndex = path_id;
  return r;
}

// Gradients --------------------------------------------------------------------------------------

cSVGGradients::cSVGGradients() : cArray(sizeof(rSVGGradient), 6, kLinked) {}

cSVGGradients::~cSVGGradients() { Clear(); }

bool cSVGGradients::Identify(int32_t id) const { return id == id_cSVGGradients || cArray::Identify(id); }

cArray* cSVGGradients::NewInstance() const { return new cSVGGradients(); }

rSVGGradient* cSVGGradients::AppendGradient() {
  void* entry = Append();
  if (entry == nullptr) return nullptr;
  auto* g = static_cast<rSVGGradient*>(entry);
  g->mTransform = ras::trans_affine();
  return g;
}

rSVGGradient* cSVGGradients::FindById(std::string_view id) const {
  const uint32_t n = Count();
  std::string key;
  for (void* e = mIndexedLast != nullptr ? Next(mIndexedLast) : First(); e != nullptr && mIndexed + 1 < n; e = Next(e)) {
    const auto* g = static_cast<rSVGGradient*>(e);
    string_upper_trim(g->mId != nullptr ? std::string_view(g->mId) : std::string_view(), key);
    mIndex.emplace(key, static_cast<rSVGGradient*>(e));
    mIndexedLast = e;
    ++mIndexed;
  }
  string_upper_trim(id, key);
  if (const auto it = mIndex.find(key); it != mIndex.end()) return it->second;
  auto* last = static_cast<rSVGGradient*>(Last());
  if (last == nullptr || mIndexed >= n) return nullptr;
  std::string other;
  string_upper_trim(last->mId != nullptr ? std::string_view(last->mId) : std::string_view(), other);
  return other == key ? last : nullptr;
}

void cSVGGradients::FreeEntries(void* entry, uint32_t n) {
  mIndex.clear();
  mIndexed = 0;
  mIndexedLast = nullptr;
  for (uint32_t i = 0; i < n && entry != nullptr; ++i) {
    auto* g = static_cast<rSVGGradient*>(entry);
    text_release(g->mId);
    text_release(g->mHref);
    if (g->mOwnsStops != 0) delete g->mStops;
    g->mStops = nullptr;
    delete g->mRamp;
    g->mRamp = nullptr;
    entry = g->next;
  }
}

bool cSVGGradients::CopyEntries(const void*, void*, uint32_t n) { return n == 0; }

// Colour stops -----------------------------------------------------------------------------------

cSVGColorStops::cSVGColorStops() : cArray(sizeof(rSVGColorStop), 5, kLinked) {}

cSVGColorStops::~cSVGColorStops() { Clear(); }

bool cSVGColorStops::Identify(int32_t id) const { return id == id_cSVGColorStops || cArray::Identify(id); }

cArray* cSVGColorStops::NewInstance() const { return new cSVGColorStops(); }

rSVGColorStop* cSVGColorStops::AppendStop() {
  void* entry = Append();
  if (entry == nullptr) return nullptr;
  auto* s = static_cast<rSVGColorStop*>(entry);
  s->mColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
  return s;
}

void cSVGColorStops::FreeEntries(void* entry, uint32_t n) {
  for (uint32_t i = 0; i < n && entry != nullptr; ++i) {
    auto* s = static_cast<rSVGColorStop*>(entry);
    text_release(s->mId);
    entry = s->next;
  }
}

bool cSVGColorStops::CopyEntries(const void* source, void* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (source == nullptr || target == nullptr) return false;
    const auto* from = static_cast<const rSVGColorStop*>(source);
    auto* to = static_cast<rSVGColorStop*>(target);
    text_release(to->mId);
    to->mOffset = from->mOffset;
    to->mColor = from->mColor;
    if (!text_copy(from->mId, to->mId)) return false;
    source = from->next;
    target = to->next;
  }
  return true;
}

// Doubles ----------------------------------------------------------------------------------------

namespace {
struct rDoubleEntry {
  void* next;
  double value;
};
}  // namespace

cDouble::cDouble() : cArray(sizeof(rDoubleEntry), 7, kLinked) {}

bool cDouble::Identify(int32_t id) const { return id == id_cDouble || cArray::Identify(id); }

cArray* cDouble::NewInstance() const { return new cDouble(); }

bool cDouble::Add(double value) {
  void* entry = Append();
  if (entry == nullptr) return false;
  static_cast<rDoubleEntry*>(entry)->value = value;
  return true;
}

double cDouble::Value(uint32_t index) const { return ValueOf(Get(index)); }

double cDouble::ValueOf(const void* entry) { return static_cast<const rDoubleEntry*>(entry)->value; }

rSVGGradient* gradient_find_by_ref(const cSVGGradients* list, std::string_view id) {
  return list != nullptr ? list->FindById(id) : nullptr;
}

// Pictures ---------------------------------------------------------------------------------------

bool cSVG::Identify(int32_t id) const { return id == id_cSVG || cException::Identify(id); }

cImageSVG::cImageSVG() : mAttributes(new cSVGAttributes()) {}

cImageSVG::~cImageSVG() {
  delete mAttributes;
  delete mGradients;
}

bool cImageSVG::Identify(int32_t id) const { return id == id_cImageSVG || cSVG::Identify(id); }

rSVGAttr* cImageSVG::new_attributes(const rSVGAttr* record, uint32_t path_id) {
  if (record == nullptr) return nullptr;
  return mAttributes->AppendCopyAt(record, path_id);
}

rSVGAttr* cImageSVG::top_attributes() const { return mAttributes->LastRecord(); }

rSVGGradient* cImageSVG::new_gradient(uint8_t kind) {
  if (mGradients == nullptr) mGradients = new (std::nothrow) cSVGGradients();
  if (mGradients == nullptr) return nullptr;
  rSVGGradient* g = mGradients->AppendGradient();
  if (g != nullptr) g->mKind = kind;
  return g;
}

}  // namespace rnd
