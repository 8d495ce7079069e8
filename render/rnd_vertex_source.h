// A vertex source behind a virtual interface, for the places where the renderer chains stages whose
// types are only known at run time (transformation snapshots, recorded paths). Hot paths keep using
// the rasterizer's templates; this is for the few calls per path.
#pragma once

#include <utility>

#include "raster/ras_vertex_source.h"

namespace rnd {

class tVertexSource {
 public:
  virtual ~tVertexSource() = default;
  virtual void rewind(unsigned path_id) = 0;
  virtual unsigned vertex(double* x, double* y) = 0;
};

// Any rasterizer vertex source (borrowed) seen through tVertexSource.
template <ras::vertex_source VS>
class tVertexSourceRef final : public tVertexSource {
 public:
  explicit tVertexSourceRef(VS& source) : mSource(&source) {}
  void attach(VS& source) { mSource = &source; }
  void rewind(unsigned path_id) override { mSource->rewind(path_id); }
  unsigned vertex(double* x, double* y) override { return mSource->vertex(x, y); }

 private:
  VS* mSource;
};

}  // namespace rnd
