/*
 * Builds affine matrices in place and maps points both ways through chains of affine and
 * perspective transforms. Each matrix routine adds its step after whatever the record already
 * does, so calls read in the order a point meets them. A transformation chain runs its stack
 * entries in list order and its base matrix last; the inverse retraces that path backwards. For
 * vertex sources, each entry has a stage that pulls from the stage before it and maps what comes
 * through.
 */
#include "render/pmk_renderer_transformations.h"

#include <cmath>

#include "raster/ras_trans_viewport.h"
#include "render/pmk_angles.h"

namespace rnd {

int32_t id_cTransformationsStack = 0;
int32_t id_cTransformations = 0;

rAffineMatrix& affine_identity(rAffineMatrix& m) {
  m = rAffineMatrix{};
  return m;
}

rAffineMatrix& affine_translate(rAffineMatrix& m, double dx, double dy) {
  m.tx += dx;
  m.ty += dy;
  return m;
}

rAffineMatrix& affine_rotate(rAffineMatrix& m, double degrees) {
  const double a = angle_normalize(degrees) * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // Every new term mixes both old rows, so they are read from a copy. Turning the identity by 90
  // degrees gives sx 0 and shy 1, which sends (1, 0) to (0, 1).
  const rAffineMatrix o = m;
  m.sx = o.sx * c - o.shy * s;
  m.shx = o.shx * c - o.sy * s;
  m.tx = o.tx * c - o.ty * s;
  m.shy = o.sx * s + o.shy * c;
  m.sy = o.shx * s + o.sy * c;
  m.ty = o.tx * s + o.ty * c;
  return m;
}

rAffineMatrix& affine_scale(rAffineMatrix& m, double x, double y) {
  m.sx *= x;
  m.shx *= x;
  // The scale acts after m, so it stretches the offset too: a shift of 10 followed by a scale of 2
  // ends as a shift of 20.
  m.tx *= x;
  m.shy *= y;
  m.sy *= y;
  m.ty *= y;
  return m;
}

rAffineMatrix& affine_skew(rAffineMatrix& m, double ax, double ay) {
  return affine_multiply(m, rAffineMatrix{1.0, std::tan(ay), std::tan(ax), 1.0, 0.0, 0.0});
}

rAffineMatrix& affine_multiply(rAffineMatrix& m, const rAffineMatrix& n) {
  ras::trans_affine t = m.ToAffine();
  // The product is built apart from m, so n may be m itself.
  t.multiply(n.ToAffine());
  m = rAffineMatrix::From(t);
  return m;
}

rAffineMatrix& affine_viewport(rAffineMatrix& m, int32_t mode, double wx1, double wy1, double wx2, double wy2,
                               double dx1, double dy1, double dx2, double dy2) {
  ras::trans_viewport vp;
  if (mode >= 1 && mode <= 9) {
    // The integer division comes before the halving: mode 6 gives 5 % 3 = 2 and 5 / 3 = 1, hence
    // alignment 1.0 across and 0.5 down.
    vp.preserve_aspect_ratio(ras::aspect_ratio_meet, ((mode - 1) % 3) * 0.5, ((mode - 1) / 3) * 0.5);
  } else {
    // Mode 0 and unknown modes leave the constructed viewport, which stretches.
    vp.preserve_aspect_ratio(ras::aspect_ratio_stretch, 0.5, 0.5);
  }
  vp.world_viewport(wx1, wy1, wx2, wy2);
  vp.device_viewport(dx1, dy1, dx2, dy2);
  return affine_multiply(m, rAffineMatrix::From(vp.to_affine()));
}

void affine_transform(const rAffineMatrix& m, double& x, double& y) {
  // y still needs the old x after x has been overwritten.
  const double t = x;
  x = t * m.sx + y * m.shx + m.tx;
  y = t * m.shy + y * m.sy + m.ty;
}

void rTransformEntry::Forward(double& x, double& y) const {
  std::visit([&](const auto& t) { t.transform(&x, &y); }, transform);
}

void rTransformEntry::Inverse(double& x, double& y) const {
  std::visit([&](const auto& t) { t.inverse_transform(&x, &y); }, transform);
}

namespace {

// An entry's source stage: the previous source mapped through the entry's transform.
class tTransformStage final : public tVertexSource {
 public:
  explicit tTransformStage(const rTransformEntry* entry) : mEntry(entry) {}
  void attach(tVertexSource* source) { mSource = source; }
  void rewind(unsigned path_id) override { mSource->rewind(path_id); }
  unsigned vertex(double* x, double* y) override {
    const unsigned cmd = mSource->vertex(x, y);
    // Commands without coordinates, such as stop or the end of a polygon, pass through untouched.
    if (ras::is_vertex(cmd)) mEntry->Forward(*x, *y);
    return cmd;
  }

 private:
  const rTransformEntry* mEntry;
  tVertexSource* mSource = nullptr;
};

}  // namespace

bool cTransformationsStack::Identify(int32_t id) const {
  return id == id_cTransformationsStack || pmk::cBase::Identify(id);
}

rTransformEntry& cTransformationsStack::Add(uint8_t kind,
                                            const std::variant<ras::trans_affine, ras::trans_perspective>& transform) {
  // The entry gets its own heap block because the stage keeps a pointer to it, which must survive
  // the vector's growth.
  Slot slot{std::make_unique<rTransformEntry>(), nullptr};
  slot.entry->kind = kind;
  slot.entry->transform = transform;
  slot.stage = std::make_unique<tTransformStage>(slot.entry.get());
  mEntries.push_back(std::move(slot));
  return *mEntries.back().entry;
}

bool cTransformationsStack::CopyFrom(const cTransformationsStack& other) {
  // Clearing first would empty the source when a stack is copied onto itself.
  if (&other == this) return true;
  Clear();
  for (const Slot& s : other.mEntries) {
    // The overload of Append follows the held type and so sets the matching kind; each copy gets a
    // stage of its own.
    std::visit([&](const auto& t) { Append(t); }, s.entry->transform);
  }
  return true;
}

bool cTransformations::Identify(int32_t id) const {
  return id == id_cTransformations || pmk::cBase::Identify(id);
}

void cTransformations::Transform(double& x, double& y, uint8_t all) const {
  for (const auto& s : mStack.mEntries) {
    if (s.entry->kind == tkAffine || all != 0) s.entry->Forward(x, y);
  }
  if (!mMatrix.is_identity(1e-14)) mMatrix.transform(&x, &y);
}

void cTransformations::InverseTransform(double& x, double& y, uint8_t all) const {
  // Forward runs A, B, matrix, so the way back undoes the matrix first, then B, then A.
  if (!mMatrix.is_identity(1e-14)) mMatrix.inverse_transform(&x, &y);
  for (auto it = mStack.mEntries.rbegin(); it != mStack.mEntries.rend(); ++it) {
    if (it->entry->kind == tkAffine || all != 0) it->entry->Inverse(x, y);
  }
}

tVertexSource* cTransformations::ApplyToSource(tVertexSource* source) {
  if (source == nullptr) return nullptr;
  tVertexSource* out = source;
  for (auto& s : mStack.mEntries) {
    auto* stage = static_cast<tTransformStage*>(s.stage.get());
    // With entries A and B the links become source, A, B, and B is returned. Each call links the
    // stages afresh, which redirects a chain handed out before.
    stage->attach(out);
    out = stage;
  }
  return out;
}

}  // namespace rnd
