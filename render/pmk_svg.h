// The SVG picture model: one path store with the outlines of all drawable elements, one attribute
// record per element (fill, stroke, line settings, transform) and the gradient definitions those
// records point to. The SVG reader fills a picture; the drawing surface and the image loader read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/pmk_array.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_rect.h"
#include "raster/ras_color_rgba.h"
#include "raster/ras_path_storage.h"
#include "raster/ras_stroke_math.h"
#include "raster/ras_trans_affine.h"

namespace rnd {

// The module's codes, read with svg_error_message: code, constant name, message text.
#define RND_SVG_ERRORS(X)                                       \
  X(299, errSVG, "SVG parser failure.")                         \
  X(300, errSVGCorrupt, "SVG internal structure is corrupted.") \
  X(301, errSVGColor, "Unknown color definition.")              \
  X(302, errSVGPath, "SVG Path parsing syntax error.")

#define RND_SVG_CONSTANT(code, name, text) inline constexpr int32_t name = code;
RND_SVG_ERRORS(RND_SVG_CONSTANT)
#undef RND_SVG_CONSTANT

// Names 299..302 (texts through the translation hook); every other code as error_message_base.
std::unique_ptr<pmk::cExceptionString> svg_error_message(int32_t code);
// Raises one of the module's codes with its phase text (the texts are joined).
[[noreturn]] void svg_error_raise(int32_t code, std::string_view phase, std::string_view more = {},
                                  std::string_view tail = {});

extern int32_t id_cSVG;
extern int32_t id_cImageSVG;
extern int32_t id_cSVGAttributes;
extern int32_t id_cSVGGradients;
extern int32_t id_cSVGColorStops;
extern int32_t id_cDouble;
extern int32_t id_cSVGParser;

// Takes the module's class identifiers; runs once.
void pmk_svg_startup();

// Gradient kinds (rSVGGradient.mKind, and the reader's mInGrad).
inline constexpr uint8_t GR_NONE = 0;
inline constexpr uint8_t GR_LINEAR = 1;
inline constexpr uint8_t GR_RADIAL = 2;

// Bits of rSVGGradient.mGiven and mPercent: which coordinates are known / are percentages.
inline constexpr uint16_t cnGradX1 = 0x001, cnGradY1 = 0x002, cnGradX2 = 0x004, cnGradY2 = 0x008;
inline constexpr uint16_t cnGradCX = 0x010, cnGradCY = 0x020, cnGradR = 0x040, cnGradFX = 0x080,
                          cnGradFY = 0x100;

class cSVGColorStops;
class cGradientColorRamp;
struct rSVGGradient;

// The attribute record of one drawable element. Lives in a cSVGAttributes entry: plain bytes, no
// destructor (every member is trivially destructible), so the list can copy and drop it freely.
struct rSVGAttr {
  void* next;              // list link
  uint32_t mIndex;         // path id of the element's outline in the picture's path store
  ras::rgba8 mFillColor;   // opaque black by default
  ras::rgba8 mStrokeColor;
  rSVGGradient* mFillGradient;    // when set, painters use it instead of mFillColor
  rSVGGradient* mStrokeGradient;  // when set, painters use it instead of mStrokeColor
  uint8_t mFillFlag;       // 1 by default
  uint8_t mStrokeFlag;     // 0 by default
  uint8_t mEvenOdd;        // fill-rule evenodd
  ras::line_join_e mLineJoin;  // SVG's miter is the rasterizer's miter_join_revert: a bevel past the limit
  ras::line_cap_e mLineCap;
  double mMiterLimit;      // 4
  double mStrokeWidth;     // 1, in the element's user units
  // The element's complete transform: its own transform acts first, then those of its groups,
  // the outermost last.
  ras::trans_affine mTransform;
  // fill-opacity and stroke-opacity (1 by default). They are inherited apart from the colours, so
  // that a child's own colour keeps its group's opacity; the picture's records carry them multiplied
  // into mFillColor and mStrokeColor already, and a painter multiplies a gradient's colours by them.
  double mFillOpacity;
  double mStrokeOpacity;
  ras::rgba8 mColor;     // the color property, which currentColor names; opaque black by default
  uint8_t mFillCurrent;  // the fill is currentColor, resolved when the element ends
  uint8_t mStrokeCurrent;
  // The outline's box in the element's own user space (before mTransform): the box that
  // objectBoundingBox gradients span. All 0 for an element without vertices.
  pmk::rRectD mBox;
};

// One gradient definition. Strings are blocks of mem_alloc owned by the record.
struct rSVGGradient {
  void* next;
  uint8_t mKind;            // GR_LINEAR or GR_RADIAL
  char* mId;                // the id attribute as written (nil when none)
  cGradientColorRamp* mRamp;  // the painter's colour ramp, made on first use; owned
  uint8_t mUnits;           // 0 not given, 1 userSpaceOnUse, 2 objectBoundingBox
  uint8_t mSpread;          // 0 not given, 1 pad, 2 reflect, 3 repeat
  ras::trans_affine mTransform;
  uint8_t mHasTransform;
  cSVGColorStops* mStops;   // may be the list of a referenced gradient
  uint8_t mOwnsStops;       // 1 when this record made mStops and frees it
  char* mHref;              // the referenced id without its leading "#"
  rSVGGradient* mRef;
  uint16_t mGiven;
  uint16_t mPercent;
  double mX1, mY1, mX2, mY2;
  double mLength;           // of the vector (x1, y1)-(x2, y2)
  double mAngle;            // its direction in degrees, 0..360
  double mCX, mCY, mR, mFX, mFY;
  // The nine coordinates (x1, y1, x2, y2, cx, cy, r, fx, fy) as the painter takes them, the
  // percentages resolved: fractions of the element's box when mUnits is 2 (objectBoundingBox), user
  // units otherwise (percentages of the picture's view box). mLength and mAngle are those of the
  // resolved vector. Set when the gradient element ends.
  double mResolved[9];
};

// One colour stop of a gradient.
struct rSVGColorStop {
  void* next;
  char* mId;
  double mOffset;           // 0..1
  ras::rgba8 mColor;        // opaque black by default
};

// The picture's element list, and the reader's attribute stack (top = last entry).
class cSVGAttributes : public pmk::cArray {
 public:
  cSVGAttributes();
  ~cSVGAttributes() override;
  bool Identify(int32_t id) const override;

  rSVGAttr* Record(uint32_t index) const { return static_cast<rSVGAttr*>(Get(index)); }
  rSVGAttr* LastRecord() const { return static_cast<rSVGAttr*>(Last()); }

  // New record with every default; nil when the append fails.
  rSVGAttr* AppendDefault();
  // New record with all fields of the given one (its link aside); nil when the append fails.
  rSVGAttr* AppendCopy(const rSVGAttr* record);
  // The same with mIndex set to the path id.
  rSVGAttr* AppendCopyAt(const rSVGAttr* record, uint32_t path_id);

 protected:
  pmk::cArray* NewInstance() const override;
};

class cSVGGradients : public pmk::cArray {
 public:
  cSVGGradients();
  ~cSVGGradients() override;
  bool Identify(int32_t id) const override;

  rSVGGradient* Record(uint32_t index) const { return static_cast<rSVGGradient*>(Get(index)); }
  // New zero-filled record whose transform is the identity; nil when the append fails.
  rSVGGradient* AppendGradient();

  // The first record whose id equals id in key form, or nil (see gradient_find_by_ref).
  rSVGGradient* FindById(std::string_view id) const;

  // Releases the ids, owned stop lists and ramps.
  void FreeEntries(void* entry, uint32_t n) override;
  // Records own strings and share stop lists by reference, so a byte copy would free them twice.
  bool CopyEntries(const void* source, void* target, uint32_t n) override;

 protected:
  pmk::cArray* NewInstance() const override;

 private:
  // Ids of every record but the last, in key form, each to its first record. References are
  // looked up once per attribute, so a scan of the list would cost the square of a document's
  // gradients. The last record is left out because its id may still change while it is read;
  // records only ever join at the end, and dropping any clears the index.
  mutable std::unordered_map<std::string, rSVGGradient*> mIndex;
  mutable uint32_t mIndexed = 0;
  mutable void* mIndexedLast = nullptr;
};

class cSVGColorStops : public pmk::cArray {
 public:
  cSVGColorStops();
  ~cSVGColorStops() override;
  bool Identify(int32_t id) const override;

  rSVGColorStop* Record(uint32_t index) const { return static_cast<rSVGColorStop*>(Get(index)); }
  // New stop: offset 0, opaque black; nil when the append fails.
  rSVGColorStop* AppendStop();

  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;

 protected:
  pmk::cArray* NewInstance() const override;
};

// A list of doubles: the numbers of the current path command or point list.
class cDouble : public pmk::cArray {
 public:
  cDouble();
  bool Identify(int32_t id) const override;

  // Appends a number; false when memory is short (LastError says why).
  bool Add(double value);
  double Value(uint32_t index) const;  // 1-based, index within 1..Count
  // The number of an entry met walking First / Next.
  static double ValueOf(const void* entry);

 protected:
  pmk::cArray* NewInstance() const override;
};

// The first gradient whose id equals id in key form (trailing blanks off, letters upper-cased), or
// nil; nil list gives nil.
rSVGGradient* gradient_find_by_ref(const cSVGGradients* list, std::string_view id);

// The root element's viewport: its width and height in user units (0 when not given or given as a
// percentage) and its viewBox with the preserveAspectRatio that fits the box into them.
struct rSVGView {
  double width = 0, height = 0;
  bool has_view_box = false;
  double box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  // preserveAspectRatio: align 0 none, else 1 + 3 * y + x with x, y 0 min, 1 mid, 2 max; slice or meet.
  uint8_t align = 5;  // xMidYMid
  bool slice = false;
};

// Widens box by the outline that starts at path_id (up to the next stop), each point taken through
// transform; first says that box holds nothing yet and turns false with the first point. Curves
// count by their extremes, found from their control points without flattening them.
void svg_outline_box(const ras::path_storage& path, unsigned path_id, const ras::trans_affine& transform,
                     pmk::rRectD& box, bool& first);

// The progress routine of a reader: (object, percent) -> false stops the reading.
using tSVGProgress = bool (*)(pmk::cBase* object, double percent);

// An SVG picture, abstract: the loaded flag and the operations a painter needs.
class cSVG : public pmk::cException {
 public:
  cSVG() = default;
  bool Identify(int32_t id) const override;

  virtual bool Open(pmk::cFlow* flow, tSVGProgress progress) = 0;
  virtual bool IsOpened() const = 0;
  virtual ras::path_storage* GetPath() = 0;
  virtual cSVGAttributes* GetAttributes() = 0;
  virtual void GetBounds(pmk::rRectD& bounds) const = 0;

 protected:
  uint8_t mLoaded = 0;
};

class cSVGParser;

// A picture: empty and not loaded when created; Open fills it once, after which painters only
// read it.
class cImageSVG : public cSVG {
 public:
  cImageSVG();
  ~cImageSVG() override;
  bool Identify(int32_t id) const override;

  // Reads the document from the flow's position to its end (XML through expat, the whole document
  // handed over at once after reading it in blocks of 64 KiB), then computes the bounds. True on a
  // picture already loaded, without reading. Invalid attribute values, elements and path data are
  // logged and left out (see the README); Open fails only for malformed XML, a root that is no svg
  // element, or a document whose errors left nothing to draw. On failure the error is in the
  // exception log and the picture stays unloaded with what was read so far.
  bool Open(pmk::cFlow* flow, tSVGProgress progress) override;
  bool IsOpened() const override { return mLoaded != 0; }
  ras::path_storage* GetPath() override { return &mPath; }
  cSVGAttributes* GetAttributes() override { return mAttributes; }
  void GetBounds(pmk::rRectD& bounds) const override { bounds = mBounds; }

  // A copy of record in the element list with mIndex = path_id; nil for a nil record (nothing
  // appended) or when the append fails.
  rSVGAttr* new_attributes(const rSVGAttr* record, uint32_t path_id);
  // The last record of the element list, nil when it is empty.
  rSVGAttr* top_attributes() const;
  // A new gradient record of that kind at the end of the gradient list, which the first one
  // creates; nil when memory is short.
  rSVGGradient* new_gradient(uint8_t kind);

  const std::string& Title() const { return mTitle; }
  cSVGGradients* Gradients() const { return mGradients; }
  // The root element's width, height and viewBox.
  const rSVGView& View() const { return mView; }
  // The size that percentages of lengths are taken of: the viewBox, else width and height, each 100
  // when unknown.
  double ViewWidth() const;
  double ViewHeight() const;
  // The matrix that maps the view box onto (0, 0)-(width, height) as preserveAspectRatio asks (width
  // and height default to the box's own size); false, and the identity, without a usable viewBox.
  // Painting keeps user units: a caller that wants the document's frame passes this matrix to
  // DrawSVG at (0, 0) after moving by the picture's bounds.
  bool ViewMatrix(ras::trans_affine& matrix) const;

 private:
  friend class cSVGParser;

  std::string mTitle;
  rSVGView mView;
  cSVGAttributes* mAttributes;
  cSVGGradients* mGradients = nullptr;  // nil until the first gradient is read
  ras::path_storage mPath;
  pmk::rRectD mBounds;
};

}  // namespace rnd
