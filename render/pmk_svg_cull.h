// Between an SVG picture's path store and the curve flattener: flattening spends points only where a
// curve can reach the target. A curve whose control box misses the cull box is handed on as its chord
// (the curve lies in the hull of its control points, so the area between curve and chord stays
// outside the box); a curve far larger than the box is split in halves until its pieces either miss
// the box or come near its size; and one path's curves share a point budget, past which they too
// become chords. An arc of radius 1e15 through the target thus costs a few dozen small pieces instead
// of a million points.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/ras_basics.h"
#include "raster/ras_path_storage.h"

namespace rnd {

class tSVGCurveCull {
 public:
  // The points one path's curves may take when flattened, by the estimate below.
  static constexpr double kPathPoints = double(1u << 20);

  explicit tSVGCurveCull(ras::path_storage& path) : mPath(&path) {}

  // The box (user units) outside which nothing is seen, and how many target pixels one user unit
  // spans; without a box every curve is handed on whole (the budget still holds).
  void cull_box(double x1, double y1, double x2, double y2, double scale) {
    mCull = true;
    mX1 = x1, mY1 = y1, mX2 = x2, mY2 = y2;
    mScale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  }
  void no_cull_box(double scale) {
    mCull = false;
    mScale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  }

  void rewind(unsigned path_id) {
    mPath->rewind(path_id);
    mHead = mTail = 0;
    mBudget = kPathPoints;
    mX = mY = 0;
  }

  unsigned vertex(double* x, double* y) {
    if (mHead < mTail) return pop(x, y);
    unsigned cmd = mPath->vertex(x, y);
    const unsigned kind = cmd & ras::path_cmd_mask;
    if (kind != ras::path_cmd_curve3 && kind != ras::path_cmd_curve4) {
      if (ras::is_vertex(cmd)) mX = *x, mY = *y;
      return cmd;
    }
    const int n = kind == ras::path_cmd_curve4 ? 4 : 3;
    double px[4] = {mX, *x}, py[4] = {mY, *y};
    for (int i = 2; i < n; ++i) {
      if ((mPath->vertex(&px[i], &py[i]) & ras::path_cmd_mask) != kind) {
        // A curve cut short in the store: what it has is handed on as lines.
        mHead = mTail = 0;
        for (int k = 1; k <= i; ++k) push(ras::path_cmd_line_to, px[k], py[k]);
        mX = px[i], mY = py[i];
        return pop(x, y);
      }
    }
    mHead = mTail = 0;
    piece(px, py, n, 0);
    mX = px[n - 1], mY = py[n - 1];
    return pop(x, y);
  }

 private:
  // Halvings of one curve at most: 2^60 shrinks any finite curve below a pixel of any box. A curve
  // of degree 3 or less crosses the box's sides a bounded number of times, so each level leaves only a
  // few pieces that still meet it, and the queue stays small.
  static constexpr int kMaxDepth = 60;

  void push(unsigned cmd, double x, double y) {
    if (mTail >= mQueue.size()) mQueue.resize(mQueue.size() * 2 + 16);
    mQueue[mTail++] = {cmd, x, y};
  }
  unsigned pop(double* x, double* y) {
    const rEntry& e = mQueue[mHead++];
    *x = e.x;
    *y = e.y;
    return e.cmd;
  }

  void piece(const double* px, const double* py, int n, int depth) {
    double x1 = px[0], x2 = px[0], y1 = py[0], y2 = py[0];
    for (int i = 1; i < n; ++i) {
      x1 = std::min(x1, px[i]), x2 = std::max(x2, px[i]);
      y1 = std::min(y1, py[i]), y2 = std::max(y2, py[i]);
    }
    const bool finite = std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2);
    const bool misses = mCull && (x2 < mX1 || x1 > mX2 || y2 < mY1 || y1 > mY2);
    if (!finite || misses) {
      push(ras::path_cmd_line_to, px[n - 1], py[n - 1]);
      return;
    }
    const double size = std::max(x2 - x1, y2 - y1);
    const double room = 4 * std::max(mX2 - mX1, mY2 - mY1);
    if (mCull && size > room && depth < kMaxDepth) {
      // de Casteljau halves.
      double lx[4], ly[4], rx[4], ry[4];
      double wx[4] = {px[0], px[1], px[2], n == 4 ? px[3] : 0},
             wy[4] = {py[0], py[1], py[2], n == 4 ? py[3] : 0};
      for (int level = 0; level < n; ++level) {
        lx[level] = wx[0], ly[level] = wy[0];
        rx[n - 1 - level] = wx[n - 1 - level], ry[n - 1 - level] = wy[n - 1 - level];
        for (int i = 0; i + 1 < n - level; ++i) {
          wx[i] = (wx[i] + wx[i + 1]) / 2;
          wy[i] = (wy[i] + wy[i + 1]) / 2;
        }
      }
      piece(lx, ly, n, depth + 1);
      piece(rx, ry, n, depth + 1);
      return;
    }
    // The flattener gives a curve about the square root of its length in target pixels in points.
    double length = 0;
    for (int i = 1; i < n; ++i) length += std::hypot(px[i] - px[i - 1], py[i] - py[i - 1]);
    const double cost = 2 + 2 * std::sqrt(length * mScale);
    if (!(cost <= mBudget)) {
      push(ras::path_cmd_line_to, px[n - 1], py[n - 1]);
      return;
    }
    mBudget -= cost;
    const unsigned cmd = n == 4 ? ras::path_cmd_curve4 : ras::path_cmd_curve3;
    for (int i = 1; i < n; ++i) push(cmd, px[i], py[i]);
  }

  struct rEntry {
    unsigned cmd;
    double x, y;
  };

  ras::path_storage* mPath;
  bool mCull = false;
  double mX1 = 0, mY1 = 0, mX2 = 0, mY2 = 0;
  double mScale = 1;
  double mBudget = kPathPoints;
  double mX = 0, mY = 0;  // the current point: where the next curve starts
  std::vector<rEntry> mQueue;
  std::size_t mHead = 0, mTail = 0;
};

}  // namespace rnd
