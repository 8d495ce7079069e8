/*
 * Stores what an SVG picture consists of and does the geometry around it: fitting the view box and
 * measuring outlines. The lists share one linked array base, and each adds what a plain byte
 * container cannot know, such as defaults, owned strings and nested lists. Attribute records name
 * their outline by path id and point to gradients they do not own, so the gradient list has to
 * live as long as those records are painted. The class ids are 0 until the startup routine has
 * run, so it comes before any use of Identify.
 */
#include "render/pmk_svg.h"

#include <algorithm>
#include <cmath>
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
  // A repeated call must not take new ids, since objects are recognised by the ones already given
  // out.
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
// The row drops the code, so a row's position stands for it, counted from errSVG: 301 - 299 = 2 is
// the third row, errSVGColor. New codes must therefore follow on without gaps and in ascending
// order.
#define RND_SVG_ROW(code, name, text) {#name, text},
  static constexpr pmk::rErrorText kRows[] = {RND_SVG_ERRORS(RND_SVG_ROW)};
#undef RND_SVG_ROW
  return pmk::error_message_from_table(code, errSVG, kRows, svg_error_message);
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
  // A nil string copies to nil and counts as success; false means only that the duplication
  // failed.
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
  // The link belongs to the list. Value-initialising the record below sets it to nil, so it is
  // carried across.
  void* next = static_cast<rSVGAttr*>(entry)->next;
  // Fields not set below stay zero: no gradients, no stroke, the nonzero fill rule, an empty box.
  auto* r = new (entry) rSVGAttr{};
  r->next = next;
  r->mFillColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
  r->mStrokeColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
  r->mFillFlag = 1;
  r->mLineJoin = ras::miter_join_revert;
  r->mLineCap = ras::butt_cap;
  r->mFillOpacity = 1.0;
  r->mStrokeOpacity = 1.0;
  r->mColor = ras::rgba8::construct_rgba(0, 0, 0, 255);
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
  // The copy brought along the link of the record it came from. Keeping it would tie the new entry
  // to that record's successor instead of its own place in the list.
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

// Cleared here because, once the base destructor runs, virtual calls no longer reach this class's
// FreeEntries and the owned strings, stops and ramps would leak.
cSVGGradients::~cSVGGradients() { Clear(); }

bool cSVGGradients::Identify(int32_t id) const { return id == id_cSVGGradients || cArray::Identify(id); }

cArray* cSVGGradients::NewInstance() const { return new cSVGGradients(); }

rSVGGradient* cSVGGradients::AppendGradient() {
  void* entry = Append();
  if (entry == nullptr) return nullptr;
  auto* g = static_cast<rSVGGradient*>(entry);
  // Zero suits the other fields as a start, but an all-zero matrix would collapse every point onto
  // the origin.
  g->mTransform = ras::trans_affine();
  return g;
}

// Brings the index up to date, then looks up the key, and compares the last record directly. With
// three records the first call indexes two and compares the third; after a fourth is appended, the
// next call picks up at the third and indexes only that one.
rSVGGradient* cSVGGradients::FindById(std::string_view id) const {
  const uint32_t n = Count();
  std::string key;
  // The test is written as mIndexed + 1 < n because n - 1 would wrap around for an empty list.
  for (void* e = mIndexedLast != nullptr ? Next(mIndexedLast) : First(); e != nullptr && mIndexed + 1 < n; e = Next(e)) {
    const auto* g = static_cast<rSVGGradient*>(e);
    string_upper_trim(g->mId != nullptr ? std::string_view(g->mId) : std::string_view(), key);
    // emplace leaves an existing key alone, so the first of several records with the same id wins.
    mIndex.emplace(key, static_cast<rSVGGradient*>(e));
    mIndexedLast = e;
    ++mIndexed;
  }
  string_upper_trim(id, key);
  // Indexed records stand before the last one, so a hit here is also the first match in the list.
  if (const auto it = mIndex.find(key); it != mIndex.end()) return it->second;
  auto* last = static_cast<rSVGGradient*>(Last());
  if (last == nullptr || mIndexed >= n) return nullptr;
  std::string other;
  string_upper_trim(last->mId != nullptr ? std::string_view(last->mId) : std::string_view(), other);
  return other == key ? last : nullptr;
}

void cSVGGradients::FreeEntries(void* entry, uint32_t n) {
  // The index holds raw pointers to records, so it is dropped whole even when only some entries
  // go; the next lookup builds it again from the start.
  mIndex.clear();
  mIndexed = 0;
  mIndexedLast = nullptr;
  for (uint32_t i = 0; i < n && entry != nullptr; ++i) {
    auto* g = static_cast<rSVGGradient*>(entry);
    text_release(g->mId);
    text_release(g->mHref);
    // A list taken over from a referenced gradient belongs to that other record, and deleting it
    // here would free it twice.
    if (g->mOwnsStops != 0) delete g->mStops;
    g->mStops = nullptr;
    delete g->mRamp;
    g->mRamp = nullptr;
    entry = g->next;
  }
}

// Only an empty copy succeeds; any real one is refused.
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
    // Running out of entries on either side before n are done counts as failure.
    if (source == nullptr || target == nullptr) return false;
    const auto* from = static_cast<const rSVGColorStop*>(source);
    auto* to = static_cast<rSVGColorStop*>(target);
    // The target's old string is freed before it is replaced, so its mId must be nil or a block of
    // its own on entry.
    text_release(to->mId);
    to->mOffset = from->mOffset;
    to->mColor = from->mColor;
    // On failure the entries already copied stay as they are and the later ones are not touched.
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

// Entries own nothing outside themselves, so this list needs no FreeEntries and no clearing
// destructor.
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

// The element list exists from the start, so the methods below use it without a nil test; the
// gradient list waits for the first gradient.
cImageSVG::cImageSVG() : mAttributes(new cSVGAttributes()) {}

cImageSVG::~cImageSVG() {
  // Attribute records merely borrow their gradients, which are freed with the gradient list.
  delete mAttributes;
  delete mGradients;
}

bool cImageSVG::Identify(int32_t id) const { return id == id_cImageSVG || cSVG::Identify(id); }

rSVGAttr* cImageSVG::new_attributes(const rSVGAttr* record, uint32_t path_id) {
  if (record == nullptr) return nullptr;
  return mAttributes->AppendCopyAt(record, path_id);
}

rSVGAttr* cImageSVG::top_attributes() const { return mAttributes->LastRecord(); }

double cImageSVG::ViewWidth() const {
  // A given view box wins even over an explicit width. Without one, a width of 0 means unknown and
  // becomes 100.
  if (mView.has_view_box) return mView.box_width;
  return mView.width > 0 ? mView.width : 100.0;
}

double cImageSVG::ViewHeight() const {
  if (mView.has_view_box) return mView.box_height;
  return mView.height > 0 ? mView.height : 100.0;
}

bool cImageSVG::ViewMatrix(ras::trans_affine& matrix) const {
  // Set first so that the early return leaves the identity behind.
  matrix = ras::trans_affine();
  const rSVGView& v = mView;
  // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes, before the
  // divisions below.
  if (!v.has_view_box || !(v.box_width > 0) || !(v.box_height > 0)) return false;
  const double w = v.width > 0 ? v.width : v.box_width, h = v.height > 0 ? v.height : v.box_height;
  double sx = w / v.box_width, sy = h / v.box_height;
  double tx = 0, ty = 0;
  if (v.align != 0) {
    // Meet takes the smaller scale so the whole box shows, slice the larger so it covers the
    // viewport. A 100 x 50 box in 200 x 200 has scales 2 and 4: meet uses 2, slice 4.
    sx = sy = v.slice ? std::max(sx, sy) : std::min(sx, sy);
    // Align 5 gives ax = 1 and ay = 1, the middle on both axes. In the example above, meet leaves
    // (200 - 50 * 2) * 1 / 2 = 50 above the box, while slice starts it at x = -100.
    const int ax = (v.align - 1) % 3, ay = (v.align - 1) / 3;
    tx = (w - v.box_width * sx) * ax / 2;
    ty = (h - v.box_height * sy) * ay / 2;
  }
  // The box origin is subtracted in scaled units, so the corner (box_x, box_y) lands exactly on
  // (tx, ty).
  matrix = ras::trans_affine(sx, 0, 0, sy, tx - v.box_x * sx, ty - v.box_y * sy);
  return true;
}

// Outline boxes -----------------------------------------------------------------------------------

namespace {

// The parameters in (0, 1) where the curve's coordinate with these control values has a turning
// point: the roots of the derivative of the Bernstein polynomial (count answered).
int quadratic_extrema(double p0, double p1, double p2, double t[1]) {
  const double d = p0 - 2 * p1 + p2;
  // Without a second-order term the coordinate runs evenly from end to end, and the end points
  // already bound it.
  if (std::fabs(d) < 1e-300) return 0;
  // For the values 0, 10, 0 this is -10 / -20 = 0.5, the peak in the middle.
  const double r = (p0 - p1) / d;
  if (!(r > 0 && r < 1)) return 0;
  t[0] = r;
  return 1;
}

int cubic_extrema(double p0, double p1, double p2, double p3, double t[2]) {
  // B'(t) / 3 = a t^2 + b t + c
  const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  int n = 0;
  auto take = [&](double r) {
    if (r > 0 && r < 1) t[n++] = r;
  };
  const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c);
  if (!(scale > 0)) return 0;
  // When a is negligible beside the other terms, dividing by it would blow up, so the derivative
  // is solved as the line b t + c.
  if (std::fabs(a) <= 1e-12 * scale) {
    if (std::fabs(b) > 1e-300) take(-c / b);
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  // Giving the root the sign of b avoids subtracting nearly equal numbers; the two solutions are
  // then q / a and c / q. For 0, 10, -10, 0 we get a = 60, b = -60, c = 10 and q about 47.3, hence
  // t about 0.79 and 0.21.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  take(q / a);
  // q vanishes only when both roots are at 0, which is outside the open range anyway.
  if (std::fabs(q) > 1e-300) take(c / q);
  return n;
}

}  // namespace

void svg_outline_box(const ras::path_storage& path, unsigned path_id, const ras::trans_affine& transform,
                     pmk::rRectD& box, bool& first) {
  auto add = [&](double x, double y) {
    // The first point replaces whatever box held. As first belongs to the caller, several outlines
    // can be gathered into one box by successive calls.
    if (first) {
      box.left = box.right = x;
      box.top = box.bottom = y;
      first = false;
      return;
    }
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  };
  const unsigned total = path.total_vertices();
  double cx = 0, cy = 0;  // the current point, transformed
  for (unsigned i = path_id; i < total;) {
    double x = 0, y = 0;
    const unsigned cmd = path.vertex_at(i, &x, &y);
    if (ras::is_stop(cmd)) break;
    // Commands without coordinates are stepped over and leave the current point as it was.
    if (!ras::is_vertex(cmd)) {
      ++i;
      continue;
    }
    const unsigned kind = cmd & ras::path_cmd_mask;
    const bool cubic = kind == ras::path_cmd_curve4, quadratic = kind == ras::path_cmd_curve3;
    const unsigned take = cubic ? 3 : quadratic ? 2 : 1;
    // A curve whose points would run past the end of the store is not read as a curve; its
    // vertices count as plain points.
    if (take == 1 || i + take > total) {
      transform.transform(&x, &y);
      add(x, y);
      cx = x, cy = y;
      ++i;
      continue;
    }
    // A Bezier curve's control points map to those of its image under an affine transform, so its
    // extremes are found in the target space.
    double px[4] = {cx}, py[4] = {cy};
    for (unsigned k = 0; k < take; ++k) {
      path.vertex_at(i + k, &px[k + 1], &py[k + 1]);
      transform.transform(&px[k + 1], &py[k + 1]);
    }
    const unsigned last = take;
    // Only the end point is added: the start is already in the box, and inner control points may
    // lie well outside the curve.
    add(px[last], py[last]);
    double t[2];
    for (int axis = 0; axis < 2; ++axis) {
      const double* p = axis == 0 ? px : py;
      const int n = cubic ? cubic_extrema(p[0], p[1], p[2], p[3], t) : quadratic_extrema(p[0], p[1], p[2], t);
      for (int k = 0; k < n; ++k) {
        const double u = t[k], v = 1 - u;
        auto at = [&](const double* q) {
          return cubic ? v * v * v * q[0] + 3 * v * v * u * q[1] + 3 * v * u * u * q[2] + u * u * u * q[3]
                       : v * v * q[0] + 2 * v * u * q[1] + u * u * q[2];
        };
        // A turning point on one axis is added with both coordinates. It lies on the curve, so it
        // cannot widen the box too far on the other axis.
        add(at(px), at(py));
      }
    }
    cx = px[last], cy = py[last];
    // Each point of a curve is stored as a vertex of its own, so the whole group is skipped at
    // once.
    i += take;
  }
}

rSVGGradient* cImageSVG::new_gradient(uint8_t kind) {
  // nothrow turns a failed allocation into the nil answer tested below instead of an exception. A
  // list created here stays even when the append then fails, and the next call uses it.
  if (mGradients == nullptr) mGradients = new (std::nothrow) cSVGGradients();
  if (mGradients == nullptr) return nullptr;
  rSVGGradient* g = mGradients->AppendGradient();
  if (g != nullptr) g->mKind = kind;
  return g;
}

}  // namespace rnd
