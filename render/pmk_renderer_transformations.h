// Matrices and transformation chains of the drawing system: the rAffineMatrix record and its routines
// (how the scenes, the design engine and the application build matrices for the drawing surface), and
// cTransformations, a free-standing copy of a surface's transform stack that maps points both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "framework/pmk_object.h"
#include "raster/ras_trans_affine.h"
#include "raster/ras_trans_perspective.h"
#include "render/rnd_vertex_source.h"

namespace rnd {

// Six doubles sx, shy, shx, sy, tx, ty: x' = x sx + y shx + tx, y' = x shy + y sy + ty.
struct rAffineMatrix {
  double sx = 1.0, shy = 0.0, shx = 0.0, sy = 1.0, tx = 0.0, ty = 0.0;

  ras::trans_affine ToAffine() const { return ras::trans_affine(sx, shy, shx, sy, tx, ty); }
  static rAffineMatrix From(const ras::trans_affine& t) { return {t.sx, t.shy, t.shx, t.sy, t.tx, t.ty}; }
};

// Each routine changes the record in place and returns it.
rAffineMatrix& affine_identity(rAffineMatrix& m);
rAffineMatrix& affine_translate(rAffineMatrix& m, double dx, double dy);
// Degrees, brought into 0..360 first; m is followed by the rotation.
rAffineMatrix& affine_rotate(rAffineMatrix& m, double degrees);
rAffineMatrix& affine_scale(rAffineMatrix& m, double x, double y);
// Radians; m is followed by (1, tan ay, tan ax, 1, 0, 0).
rAffineMatrix& affine_skew(rAffineMatrix& m, double ax, double ay);
// m becomes m followed by n.
rAffineMatrix& affine_multiply(rAffineMatrix& m, const rAffineMatrix& n);
// Mode 0 stretches; 1..9 keep the aspect and align the world at ((mode-1) mod 3, (mode-1) div 3) halves;
// any other mode stretches (the viewport's default).
rAffineMatrix& affine_viewport(rAffineMatrix& m, int32_t mode, double wx1, double wy1, double wx2, double wy2,
                               double dx1, double dy1, double dx2, double dy2);
void affine_transform(const rAffineMatrix& m, double& x, double& y);

// Entry kinds of a transform stack.
enum : uint8_t { tkAffine = 0, tkPerspective = 1 };

// One entry of the stack: its kind and transform. The stage used by ApplyToSource lives with the entry
// so that the vertex source handed out stays valid while the stack does.
struct rTransformEntry {
  uint8_t kind = tkAffine;
  std::variant<ras::trans_affine, ras::trans_perspective> transform;

  void Forward(double& x, double& y) const;
  void Inverse(double& x, double& y) const;
};

// The stack of a transformation chain, applied in list order.
class cTransformationsStack : public pmk::cBase {
 public:
  bool Identify(int32_t id) const override;

  uint32_t Count() const { return uint32_t(mEntries.size()); }
  rTransformEntry& Append(const ras::trans_affine& t) { return Add(tkAffine, t); }
  rTransformEntry& Append(const ras::trans_perspective& t) { return Add(tkPerspective, t); }
  rTransformEntry& Get(uint32_t index) { return *mEntries[index].entry; }
  const rTransformEntry& Get(uint32_t index) const { return *mEntries[index].entry; }
  void Clear() { mEntries.clear(); }
  bool CopyFrom(const cTransformationsStack& other);

 private:
  friend class cTransformations;
  rTransformEntry& Add(uint8_t kind, const std::variant<ras::trans_affine, ras::trans_perspective>& transform);
  struct Slot {
    std::unique_ptr<rTransformEntry> entry;
    std::unique_ptr<tVertexSource> stage;  // the source stage of ApplyToSource
  };
  std::vector<Slot> mEntries;
};

class cTransformations : public pmk::cBase {
 public:
  cTransformations() = default;
  bool Identify(int32_t id) const override;

  cTransformationsStack* GetStack() { return &mStack; }
  ras::trans_affine* GetMatrix() { return &mMatrix; }

  // all != 0 includes perspective entries; affine entries always apply. The base matrix is skipped
  // when it is the identity within 1e-14.
  void Transform(double& x, double& y, uint8_t all) const;
  void InverseTransform(double& x, double& y, uint8_t all) const;
  // The source wrapped in each entry's stage, in list order (the matrix is not applied); the source
  // itself for an empty stack, nil for nil. The stages are reused: one chain at a time.
  tVertexSource* ApplyToSource(tVertexSource* source);

 private:
  cTransformationsStack mStack;
  ras::trans_affine mMatrix;
};

extern int32_t id_cTransformationsStack;
extern int32_t id_cTransformations;

}  // namespace rnd
