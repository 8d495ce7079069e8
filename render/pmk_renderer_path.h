// Vector paths of the drawing system: cPath (the shapes the design engine and the application build and
// the surface's current path), cPathGroup (the paths a surface painted while the group was attached,
// with their union bounds and polygon boolean combinations) and the typed lists of the graphic state:
// clip shapes, dash pattern and arrow-head shapes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_rect.h"
#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_segmentator.h"
#include "raster/ras_path_storage.h"
#include "render/pmk_renderer_transformations.h"

namespace rnd {

class cPath : public pmk::cBase {
 public:
  cPath();
  ~cPath() override;
  bool Identify(int32_t id) const override;

  ras::path_storage* GetStorage() { return &mStorage; }
  const ras::path_storage* GetStorage() const { return &mStorage; }
  // Drops the cached bounds; callers that change the storage directly call it.
  void Changed() { mBounds.reset(); }

  void Clear();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Curve3To(double cx, double cy, double x, double y);
  void Curve4To(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // The x-axis rotation in degrees.
  void ArcTo(bool large_arc, bool sweep, double rx, double ry, double angle, double x, double y);
  void ClosePolygon();
  void Transform(const rAffineMatrix& m);
  // Copies the vertices of another cPath; anything else leaves this path alone.
  void Assign(const pmk::cBase* path);

  // The box of the flattened path, cached until the next change; all zeros for an empty path.
  const pmk::rRectD& GetBounds();
  // Vertices after flattening and splitting into pieces of at most one unit. Ends a walk.
  uint32_t CountPoints();
  // A walk over the same points, mapped through a copy of m when given.
  bool FirstPoint(double& x, double& y, const rAffineMatrix* m);
  bool NextPoint(double& x, double& y);

 private:
  using tCurve = ras::conv_curve<ras::path_storage>;
  using tSplit = ras::conv_segmentator<tCurve>;
  void EndWalk();

  ras::path_storage mStorage;
  std::unique_ptr<pmk::rRectD> mBounds;
  std::unique_ptr<tCurve> mWalkCurve;
  std::unique_ptr<tSplit> mWalkSplit;
  std::unique_ptr<ras::trans_affine> mWalkMatrix;
  bool mWalkStarted = false;
};

// Draw modes recorded with a path.
enum : uint8_t { dmNothing = 0, dmFilled = 1, dmStroked = 2, dmFilledStroked = 3 };

struct rPathGroupEntry {
  uint8_t draw_mode = dmNothing;
  double offset_x = 0.0, offset_y = 0.0;
  ras::path_storage storage;
  ras::conv_curve<ras::path_storage> curve{storage};
  pmk::rRectD bounds;
  uint8_t bounds_valid = 0;
  std::unique_ptr<cTransformations> transformations;
};

class cPathGroup : public pmk::cBase {
 public:
  cPathGroup() = default;
  bool Identify(int32_t id) const override;

  uint32_t Count() const { return uint32_t(mEntries.size()); }
  // 1-based; nil outside 1..Count.
  rPathGroupEntry* Get(uint32_t index);
  // An empty entry at the end; the surface fills it.
  rPathGroupEntry* NewEntry();
  void Clear();

  // Union of the entries' bounds through their snapshots (offsets not applied); zeros when no entry
  // has a point.
  void GetBounds(pmk::rRectD& out);
  // A new path (owned by the caller) with the polygon boolean operation (ras::pclip_bool_op of
  // raster/ras_conv_pclip.h) of two entries' flattened paths; nil when an index names no entry or
  // the clip fails (LastError tells).
  cPath* Combine(uint32_t index_a, uint32_t index_b, uint8_t operation);
  // All entries folded with the operation, each through its snapshot; a single entry is copied
  // flattened as recorded. Nil for an empty group or a failed clip.
  cPath* Merge(uint8_t operation);

  // 0 after a successful Combine or Merge; the code of the last failure otherwise.
  int32_t LastError() const { return mLastError; }

 private:
  std::vector<std::unique_ptr<rPathGroupEntry>> mEntries;
  pmk::rRectD mUnion;
  uint8_t mUnionValid = 0;
  int32_t mLastError = 0;
};

// Clip shape kinds.
enum : uint8_t { csRectangle = 0, csEllipse = 2, csPath = 3 };

struct rClipSegment {
  void* next;
  uint8_t kind;
  cPath* object;  // kind csPath: the entry's own copy, owned by the list
  double v[4];    // rectangle x1, y1, x2, y2; ellipse cx, cy, rx, ry; path offset x, y
};

class cClipSegments : public pmk::cArray {
 public:
  cClipSegments();
  ~cClipSegments() override;
  bool Identify(int32_t id) const override;
  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void* source, void* target, uint32_t n) override;

  rClipSegment* Segment(uint32_t index) const { return static_cast<rClipSegment*>(Get(index)); }
  // Appends a clip shape; a path is copied.
  rClipSegment* AddRect(double x1, double y1, double x2, double y2);
  rClipSegment* AddEllipse(double cx, double cy, double rx, double ry);
  rClipSegment* AddPath(const cPath& path, double offset_x, double offset_y);

 protected:
  cArray* NewInstance() const override { return new cClipSegments; }

 private:
  rClipSegment* Add(uint8_t kind, double a, double b, double c, double d);
};

struct rDashSegment {
  void* next;
  double dash;
  double gap;
};

class cDashSegments : public pmk::cArray {
 public:
  cDashSegments();
  bool Identify(int32_t id) const override;

  rDashSegment* Segment(uint32_t index) const { return static_cast<rDashSegment*>(Get(index)); }
  rDashSegment* AddDash(double dash, double gap);
  void SetStart(double start) { mDashStart = start; }
  double GetStart() const { return mDashStart; }
  // The target is cleared, then gets the start and every pair in order.
  bool CopyTo(cDashSegments& target) const;

 protected:
  cArray* NewInstance() const override { return new cDashSegments; }

 private:
  double mDashStart = 0.0;
};

// Arrow-head shape entry kinds.
enum : uint8_t { cpMoveTo = 0, cpLineTo = 1, cpCurve3 = 2, cpCurve4 = 3, cpClose = 4 };

struct rCustomPathEntry {
  void* next;
  uint8_t kind;
  double p[6];  // p1 x, y; p2 x, y; p3 x, y
};

class cCustomPath : public pmk::cArray {
 public:
  cCustomPath();
  bool Identify(int32_t id) const override;

  rCustomPathEntry* Entry(uint32_t index) const { return static_cast<rCustomPathEntry*>(Get(index)); }
  rCustomPathEntry* Add(uint8_t kind, double x1 = 0, double y1 = 0, double x2 = 0, double y2 = 0, double x3 = 0,
                        double y3 = 0);
  bool CopyTo(cCustomPath& target) const;

 protected:
  cArray* NewInstance() const override { return new cCustomPath; }
};

extern int32_t id_cPath;
extern int32_t id_cPathGroup;
extern int32_t id_cClipSegments;
extern int32_t id_cDashSegments;
extern int32_t id_cCustomPath;

}  // namespace rnd
