/*
 * Stores vector outlines and the lists built around them, and flattens stored curves into straight
 * segments whenever an outline is measured, walked or clipped. A cPath keeps raw commands in
 * mStorage: each edit goes there and is followed by Changed(), while bounds and the point walk
 * read the storage through curve converters. cPathGroup owns entries with their own storage,
 * caches their united bounds, and clips them into new paths that the caller owns. The array-based
 * lists hold clip, dash and custom path records, and a clip record owns its copy of the path it
 * refers to.
 */
#include "render/pmk_renderer_path.h"

#include <algorithm>
#include <cmath>

#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "raster/ras_bounding_rect.h"
#include "raster/ras_conv_pclip.h"
#include "render/pmk_angles.h"

namespace rnd {

int32_t id_cPath = 0;
int32_t id_cPathGroup = 0;
int32_t id_cClipSegments = 0;
int32_t id_cDashSegments = 0;
int32_t id_cCustomPath = 0;

namespace {

pmk::rRectD rect_of(double x1, double y1, double x2, double y2) {
  pmk::rRectD r;
  r.top = y1;
  r.left = x1;
  r.right = x2;
  r.bottom = y2;
  return r;
}

// Copies every command of a source into a path storage, vertex by vertex.
template <class VS>
void copy_vertices(VS& source, ras::path_storage& target) {
  // Vertices are appended with their commands unchanged; target is not emptied first, so callers
  // pass a fresh storage.
  double x = 0.0, y = 0.0;
  source.rewind(0);
  unsigned cmd;
  while (!ras::is_stop(cmd = source.vertex(&x, &y))) target.add_vertex(x, y, cmd);
}

}  // namespace

// ---- cPath ----

cPath::cPath() = default;
cPath::~cPath() = default;

bool cPath::Identify(int32_t id) const { return id == id_cPath || pmk::cBase::Identify(id); }

void cPath::Clear() {
  mStorage.remove_all();
  Changed();
}

void cPath::MoveTo(double x, double y) {
  mStorage.move_to(x, y);
  Changed();
}

void cPath::LineTo(double x, double y) {
  mStorage.line_to(x, y);
  Changed();
}

// The control point is stored as given. Flattening happens in the readers, so the curve stays
// exact through later edits.
void cPath::Curve3To(double cx, double cy, double x, double y) {
  mStorage.curve3(cx, cy, x, y);
  Changed();
}

void cPath::Curve4To(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  mStorage.curve4(c1x, c1y, c2x, c2y, x, y);
  Changed();
}

// The angle is in degrees and the storage wants radians: a normalized 90 is passed on as about
// 1.5708. The two flags come first here but after the angle in the storage call.
void cPath::ArcTo(bool large_arc, bool sweep, double rx, double ry, double angle, double x, double y) {
  mStorage.arc_to(rx, ry, angle_normalize(angle) * M_PI / 180.0, large_arc, sweep, x, y);
  Changed();
}

void cPath::ClosePolygon() {
  mStorage.close_polygon();
  Changed();
}

// Moves the stored control points in place. An affine map of the control points gives the same
// curve as mapping the curve itself, so nothing has to be flattened.
void cPath::Transform(const rAffineMatrix& m) {
  mStorage.transform_all(m.ToAffine());
  Changed();
}

// An object of another type is ignored, which is what makes the cast below valid. Assigning a path
// to itself is a no-op.
void cPath::Assign(const pmk::cBase* path) {
  if (!pmk::object_identify(path, id_cPath) || path == this) return;
  mStorage.copy_from(static_cast<const cPath*>(path)->mStorage);
  Changed();
}

// Measured once and then served from mBounds. The flattened curve is measured, not the control
// points: a quadratic from (0,0) by (50,100) to (100,0) reaches a y of about 50, not 100. A path
// without vertices caches a default rectangle.
const pmk::rRectD& cPath::GetBounds() {
  if (!mBounds) {
    ras::conv_curve<ras::path_storage> curve(mStorage);
    double x1, y1, x2, y2;
    auto bounds = std::make_unique<pmk::rRectD>();
    if (ras::bounding_rect_single(curve, 0, &x1, &y1, &x2, &y2)) *bounds = rect_of(x1, y1, x2, y2);
    mBounds = std::move(bounds);
  }
  return *mBounds;
}

// The splitter reads from the curve converter, so it is released before it. The matrix goes too,
// so a later walk starts untransformed unless it brings its own.
void cPath::EndWalk() {
  mWalkSplit.reset();
  mWalkCurve.reset();
  mWalkMatrix.reset();
  mWalkStarted = false;
}

// Uses the same converters and scale as NextPoint, so the count matches the points a walk
// delivers. Commands that carry no point, such as a polygon's end, are not counted. A walk in
// progress is abandoned.
uint32_t cPath::CountPoints() {
  EndWalk();
  tCurve curve(mStorage);
  tSplit split(curve);
  split.approximation_scale(1.0);
  split.rewind(0);
  uint32_t n = 0;
  double x, y;
  unsigned cmd;
  while (!ras::is_stop(cmd = split.vertex(&x, &y))) {
    if (ras::is_vertex(cmd)) ++n;
  }
  return n;
}

// The old walk must end before the matrix is set, because EndWalk drops the matrix. The walk keeps
// its own converted copy, so m need not outlive this call.
bool cPath::FirstPoint(double& x, double& y, const rAffineMatrix* m) {
  EndWalk();
  if (m != nullptr) mWalkMatrix = std::make_unique<ras::trans_affine>(m->ToAffine());
  return NextPoint(x, y);
}

// Builds the converters on the first call and continues from them afterwards. When the points run
// out it returns false, leaves x and y untouched and ends the walk, so another call begins again
// at the first point, without the matrix.
bool cPath::NextPoint(double& x, double& y) {
  if (!mWalkStarted) {
    mWalkCurve = std::make_unique<tCurve>(mStorage);
    mWalkSplit = std::make_unique<tSplit>(*mWalkCurve);
    mWalkSplit->approximation_scale(1.0);
    mWalkSplit->rewind(0);
    mWalkStarted = true;
  }
  if (mWalkSplit) {
    double px, py;
    unsigned cmd;
    while (!ras::is_stop(cmd = mWalkSplit->vertex(&px, &py))) {
      if (!ras::is_vertex(cmd)) continue;
      if (mWalkMatrix) mWalkMatrix->transform(&px, &py);
      x = px;
      y = py;
      return true;
    }
  }
  EndWalk();
  return false;
}

// ---- cPathGroup ----

bool cPathGroup::Identify(int32_t id) const { return id == id_cPathGroup || pmk::cBase::Identify(id); }

// Indices run from 1 to the number of entries; 0 or anything larger gives nullptr. The group keeps
// ownership of the entry.
rPathGroupEntry* cPathGroup::Get(uint32_t index) {
  if (index < 1 || index > mEntries.size()) return nullptr;
  return mEntries[index - 1].get();
}

// Entries are held by pointer, so the returned address survives growth of the list and stays good
// until the entry is removed.
rPathGroupEntry* cPathGroup::NewEntry() {
  mEntries.push_back(std::make_unique<rPathGroupEntry>());
  mUnionValid = 0;
  return mEntries.back().get();
}

void cPathGroup::Clear() {
  mEntries.clear();
  mUnion = pmk::rRectD{};
  mUnionValid = 0;
}

namespace {

// The entry's flattened path, through its snapshot when asked and when it has one.
tVertexSource* entry_source(rPathGroupEntry& e, tVertexSourceRef<ras::conv_curve<ras::path_storage>>& ref,
                            bool with_snapshot) {
  // The result reads through ref, or is ref itself, so ref must outlive it.
  if (with_snapshot && e.transformations) return e.transformations->ApplyToSource(&ref);
  return &ref;
}

}  // namespace

// Works on two levels: each entry's box is kept once measured, and the union is rebuilt only while
// mUnionValid is 0. Boxes spanning 10 to 20 and 30 to 40 in x unite to 10 to 40.
void cPathGroup::GetBounds(pmk::rRectD& out) {
  if (!mUnionValid) {
    bool any = false;
    mUnion = pmk::rRectD{};
    for (auto& e : mEntries) {
      if (!e->bounds_valid) {
        tVertexSourceRef<ras::conv_curve<ras::path_storage>> ref(e->curve);
        tVertexSource* src = entry_source(*e, ref, true);
        double x1, y1, x2, y2;
        if (ras::bounding_rect_single(*src, 0, &x1, &y1, &x2, &y2)) {
          e->bounds = rect_of(x1, y1, x2, y2);
          e->bounds_valid = 1;
        } else {
          e->bounds = pmk::rRectD{};
        }
      }
      // An entry without vertices is left out, so its default rectangle cannot stretch the union.
      // It stays unmarked and is measured again at the next rebuild.
      if (!e->bounds_valid) continue;
      // The first measured box replaces the default rectangle; taking minimums against that
      // rectangle could drag the union towards its corner.
      if (!any) {
        mUnion = e->bounds;
        any = true;
      } else {
        mUnion.top = std::min(mUnion.top, e->bounds.top);
        mUnion.left = std::min(mUnion.left, e->bounds.left);
        mUnion.right = std::max(mUnion.right, e->bounds.right);
        mUnion.bottom = std::max(mUnion.bottom, e->bounds.bottom);
      }
    }
    mUnionValid = 1;
  }
  out = mUnion;
}

namespace {

// Runs the clip of a and b into target. A failed clip raises: a partial outline must not pass for
// the combined shape.
void clip_into(tVertexSource& a, tVertexSource& b, uint8_t operation, ras::path_storage& target) {
  ras::conv_pclip<tVertexSource, tVertexSource> clip(a, b, operation);
  clip.rewind(0);
  if (clip.failed()) pmk::error_raise(pmk::errNEnoughMem, "{conv_pclip}");
  // The outline is gathered aside and moved over at the end, so target changes only once the whole
  // result has been read.
  ras::path_storage out;
  double x = 0.0, y = 0.0;
  unsigned cmd;
  while (!ras::is_stop(cmd = clip.vertex(&x, &y))) out.add_vertex(x, y, cmd);
  target = std::move(out);
}

}  // namespace

// Clips the two stored outlines without the entries' transformations, unlike the clipping in
// Merge. A missing index gives nullptr.
cPath* cPathGroup::Combine(uint32_t index_a, uint32_t index_b, uint8_t operation) {
  return pmk::guarded(mLastError, static_cast<cPath*>(nullptr), [&]() -> cPath* {
    rPathGroupEntry* a = Get(index_a);
    rPathGroupEntry* b = Get(index_b);
    if (a == nullptr || b == nullptr) return nullptr;
    ras::conv_curve<ras::path_storage> ca(a->storage), cb(b->storage);
    tVertexSourceRef<ras::conv_curve<ras::path_storage>> ra(ca), rb(cb);
    auto path = std::make_unique<cPath>();
    clip_into(ra, rb, operation, *path->GetStorage());
    // The outline was written straight into the storage, past the editing methods, so the change
    // has to be announced here.
    path->Changed();
    return path.release();
  });
}

// Folds the entries from left to right: with three, the first two are clipped and that result is
// clipped with the third. Entry order therefore matters for operations that are not symmetric. An
// empty group gives nullptr.
cPath* cPathGroup::Merge(uint8_t operation) {
  return pmk::guarded(mLastError, static_cast<cPath*>(nullptr), [&]() -> cPath* {
    if (mEntries.empty()) return nullptr;
    auto path = std::make_unique<cPath>();
    ras::path_storage& result = *path->GetStorage();
    if (mEntries.size() == 1) {
      ras::conv_curve<ras::path_storage> c(mEntries[0]->storage);
      copy_vertices(c, result);
      path->Changed();
      return path.release();
    }
    // Each entry's own curve converter is used once at a time, so the snapshots' stages can be
    // chained onto it in turn.
    tVertexSourceRef<ras::conv_curve<ras::path_storage>> r0(mEntries[0]->curve);
    tVertexSourceRef<ras::conv_curve<ras::path_storage>> r1(mEntries[1]->curve);
    clip_into(*entry_source(*mEntries[0], r0, true), *entry_source(*mEntries[1], r1, true), operation, result);
    for (size_t i = 2; i < mEntries.size(); ++i) {
      // The outline so far is copied out to serve as first operand while result is the target. It
      // is already made of straight segments, so it needs no curve converter.
      ras::path_storage acc;
      acc.copy_from(result);
      tVertexSourceRef<ras::path_storage> ra(acc);
      tVertexSourceRef<ras::conv_curve<ras::path_storage>> rb(mEntries[i]->curve);
      clip_into(ra, *entry_source(*mEntries[i], rb, true), operation, result);
    }
    path->Changed();
    return path.release();
  });
}

// ---- segment lists ----

cClipSegments::cClipSegments() : cArray(sizeof(rClipSegment), 5, 1) {}
// Must happen here: once cArray's own destructor runs, a virtual call no longer reaches this
// class's FreeEntries, and the owned paths would leak.
cClipSegments::~cClipSegments() { Clear(); }

bool cClipSegments::Identify(int32_t id) const { return id == id_cClipSegments || cArray::Identify(id); }

// Clearing the pointer after the delete makes freeing the same entry twice harmless.
void cClipSegments::FreeEntries(void* entry, uint32_t n) {
  for (uint32_t i = 0; i < n && entry != nullptr; ++i, entry = Next(entry)) {
    auto* s = static_cast<rClipSegment*>(entry);
    delete s->object;
    s->object = nullptr;
  }
}

// Makes deep copies, so both lists can free their paths independently. Each target object must be
// null or an owned path, since it is deleted first, and source and target must be different
// entries. On failure the entries already copied remain.
bool cClipSegments::CopyEntries(const void* source, void* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, source = Next(source), target = Next(target)) {
    if (source == nullptr || target == nullptr) return false;
    const auto* from = static_cast<const rClipSegment*>(source);
    auto* to = static_cast<rClipSegment*>(target);
    delete to->object;
    // Nulled before the allocation, so a failed one leaves no dangling pointer behind.
    to->object = nullptr;
    to->kind = from->kind;
    std::copy(from->v, from->v + 4, to->v);
    if (from->object != nullptr) {
      to->object = new (std::nothrow) cPath;
      if (to->object == nullptr) return false;
      to->object->Assign(from->object);
    }
  }
  return true;
}

rClipSegment* cClipSegments::Add(uint8_t kind, double a, double b, double c, double d) {
  auto* s = static_cast<rClipSegment*>(Append());
  if (s == nullptr) return nullptr;
  s->kind = kind;
  s->v[0] = a, s->v[1] = b, s->v[2] = c, s->v[3] = d;
  return s;
}

rClipSegment* cClipSegments::AddRect(double x1, double y1, double x2, double y2) {
  return Add(csRectangle, x1, y1, x2, y2);
}

rClipSegment* cClipSegments::AddEllipse(double cx, double cy, double rx, double ry) {
  return Add(csEllipse, cx, cy, rx, ry);
}

// The copy is made before the entry is appended, so failing to allocate it adds nothing to the
// list. If appending fails, the smart pointer frees the copy; otherwise the entry takes it over.
rClipSegment* cClipSegments::AddPath(const cPath& path, double offset_x, double offset_y) {
  auto copy = std::unique_ptr<cPath>(new (std::nothrow) cPath);
  if (!copy) return nullptr;
  copy->Assign(&path);
  rClipSegment* s = Add(csPath, offset_x, offset_y, 0, 0);
  if (s != nullptr) s->object = copy.release();
  return s;
}

cDashSegments::cDashSegments() : cArray(sizeof(rDashSegment), 5, 1) {}

bool cDashSegments::Identify(int32_t id) const { return id == id_cDashSegments || cArray::Identify(id); }

rDashSegment* cDashSegments::AddDash(double dash, double gap) {
  auto* s = static_cast<rDashSegment*>(Append());
  if (s == nullptr) return nullptr;
  s->dash = dash;
  s->gap = gap;
  return s;
}

// The self check comes first because clearing the target would otherwise erase the source. A
// failed append returns false with the target holding only the segments copied so far.
bool cDashSegments::CopyTo(cDashSegments& target) const {
  if (&target == this) return true;
  target.Clear();
  target.mDashStart = mDashStart;
  for (uint32_t i = 1; i <= Count(); ++i) {
    if (target.AddDash(Segment(i)->dash, Segment(i)->gap) == nullptr) return false;
  }
  return true;
}

cCustomPath::cCustomPath() : cArray(sizeof(rCustomPathEntry), 6, 1) {}

bool cCustomPath::Identify(int32_t id) const { return id == id_cCustomPath || cArray::Identify(id); }

// All six numbers are stored whatever the kind, so CopyTo can duplicate an entry without
// interpreting it.
rCustomPathEntry* cCustomPath::Add(uint8_t kind, double x1, double y1, double x2, double y2, double x3, double y3) {
  auto* e = static_cast<rCustomPathEntry*>(Append());
  if (e == nullptr) return nullptr;
  e->kind = kind;
  const double p[6] = {x1, y1, x2, y2, x3, y3};
  std::copy(p, p + 6, e->p);
  return e;
}

bool cCustomPath::CopyTo(cCustomPath& target) const {
  if (&target == this) return true;
  target.Clear();
  for (uint32_t i = 1; i <= Count(); ++i) {
    const rCustomPathEntry* e = Entry(i);
    if (target.Add(e->kind, e->p[0], e->p[1], e->p[2], e->p[3], e->p[4], e->p[5]) == nullptr) return false;
  }
  return true;
}

}  // namespace rnd
