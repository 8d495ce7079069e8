// Text of the drawing surface: every character's outline from the current font's glyph cache, placed at
// the pen and painted through the draw core like any shape, so text takes fills, pens, shadows, clipping,
// recording and hit testing. Plain text (the text colour, nothing recorded or tested, no layer, only
// moved by the pipeline), by far the most common, is blended instead from the font's glyph coverage,
// rasterized once per glyph and sixteenth of a pixel. The same walk measures texts, bends them along one
// path or between two, and draws the background box, underlines and strike-outs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "raster/ras_conv_curve.h"
#include "raster/ras_conv_segmentator.h"
#include "raster/ras_conv_transform.h"
#include "raster/ras_pixfmt_rgba.h"
#include "raster/ras_trans_double_path.h"
#include "raster/ras_trans_single_path.h"
#include "render/pmk_renderer_pipeline.h"

namespace rnd {

namespace {

// Decoration weights in percent of their reference length: they place the lines.
constexpr double kUnderlineWeight = 30.0;
constexpr double kStrikeoutWeight = 50.0;
constexpr int32_t kSpace = 32;

bool near_zero(double v) { return std::abs(v) < 1e-14; }

// An 8-bit text opened for decoding; character expressions are evaluated, so codes may lie above 255.
class tTextFeed {
 public:
  explicit tTextFeed(const std::string& text) : mFirst(pmk::feed_open_charstring(text, &mFeed, true)) {}
  explicit tTextFeed(const char* text) : mFirst(pmk::feed_open_pchar(text, &mFeed, true)) {}
  ~tTextFeed() { pmk::feed_close(&mFeed); }
  tTextFeed(const tTextFeed&) = delete;
  tTextFeed& operator=(const tTextFeed&) = delete;
  // -2 is an empty text, which decodes to nothing; any other negative first answer cannot be decoded.
  bool Decodable() const { return mFirst >= 0 || mFirst == -2; }
  pmk::rDataFeed& Feed() { return mFeed; }

 private:
  pmk::rDataFeed mFeed;
  int32_t mFirst;
};

// Calls visit(code, glyph) for every character that has a glyph, from the start, while visit answers true.
template <class Visit>
void walk_glyphs(tGlyphCache& cache, pmk::rDataFeed& feed, Visit&& visit) {
  for (int32_t c = pmk::feed_restart(&feed); c >= 0; c = pmk::feed_next(&feed)) {
    const ras::glyph_cache* g = cache.glyph(uint32_t(c));
    if (g == nullptr) continue;
    if (!visit(c, *g)) return;
  }
}

void zero_box(pmk::rRectD& box) { box.left = box.top = box.right = box.bottom = 0.0; }

// Whether blending colour c at cover 0 leaves every pixel of the format as it was (true of plain alpha
// blending, not of the premultiplied blend nor of every compositing operation), tried on a scratch row of
// assorted pixels with the target's own routines.
bool zero_cover_keeps_pixels(const ras::pixfmt& drawn, const ras::rgba8& c) {
  // A clip layer draws through the target's routines wherever a pixel gets drawn at all.
  const ras::pixfmt& target = tMaskedPixfmt::Unmasked(drawn);
  constexpr int kPixels = 8, kBytes = kPixels * 8;
  if (target.pix_width() <= 0 || target.pix_width() > 8) return false;
  uint8_t row[kBytes], before[kBytes];
  for (int i = 0; i < kBytes; ++i) row[i] = uint8_t(i * 37 + 11);
  std::memcpy(before, row, sizeof(row));
  ras::rendering_buffer rows;
  rows.attach(row, kPixels, 1, kPixels * target.pix_width());
  ras::pixfmt probe;
  probe.set_up(rows, target.routines(), target.order(), target.pix_width(), target.blender(), target.spans());
  probe.set_comp_op(target.comp_op());
  probe.set_apply(target.apply());
  const uint8_t zero[kPixels] = {};
  probe.blend_solid_hspan(0, 0, kPixels, c, zero);
  return std::memcmp(row, before, sizeof(row)) == 0;
}

// Blends glyph coverage in one colour onto a base renderer, through its composition and held to the
// clip box, with the rasterizer's gamma (and with it the global opacity) applied to every cover.
struct rGlyphBlender {
  tRenBase* base = nullptr;
  ras::rgba8 colour;
  ras::rect_i clip{1, 1, 0, 0};  // inclusive pixels
  ras::filling_rule_e rule = ras::fill_non_zero;
  bool plain_gamma = true;
  bool whole_rows = false;  // cover 0 is a no-op: rows go in one piece, else only their covered runs
  bool drew = false;        // whether any pixel was blended
  uint8_t gamma[256];
  uint8_t mapped[256];
  // The target's own coverage blender when it is the surface's usual plain B, G, R, A format: its
  // constants are made once for the text, not once for every row of every glyph.
  std::optional<ras::pixfmt_bgra32_t> bgra;
  std::optional<ras::solid_cover_blender<false>> bgra_blend;

  void Prepare(const ras::rgba8& c, const ras::rasterizer_scanline_aa& ras, const pmk::rRectI& box) {
    colour = c;
    bgra.reset();
    bgra_blend.reset();
    const ras::pixfmt& pf = base->ren();
    if (&pf.routines() == &ras::pixfmt_routines_of<ras::pixfmt_bgra32_t>::table && pf.rbuf() != nullptr) {
      bgra.emplace(ras::pixfmt_bgra32_t::bind(pf));
      bgra_blend.emplace(ras::pixfmt_bgra32_t::solid_blender(c));
    }
    for (unsigned i = 0; i < 256; ++i) {
      gamma[i] = uint8_t(ras.apply_gamma(i));
      if (gamma[i] != i) plain_gamma = false;
    }
    whole_rows = gamma[0] == 0 && zero_cover_keeps_pixels(base->ren(), c);
    // The rasterizer's clip box ends before its right and bottom edges; the base renderer's box holds
    // to the target.
    const ras::rect_i& own = base->clip_box();
    clip = ras::rect_i(std::max(box.left, own.x1), std::max(box.top, own.y1), std::min(box.right - 1, own.x2),
                       std::min(box.bottom - 1, own.y2));
  }

  // len covers from x on row y, mapped through the gamma table unless it is the identity.
  void Blend(int x, int y, int len, const uint8_t* c) {
    drew = true;
    if (plain_gamma) {
      if (bgra_blend) {
        bgra_blend->cells(bgra->pix_ptr(x, y), unsigned(len), c);
      } else {
        base->ren().blend_solid_hspan(x, y, len, colour, c);
      }
      return;
    }
    for (int done = 0; done < len; done += int(sizeof(mapped))) {
      const int part = std::min(len - done, int(sizeof(mapped)));
      for (int k = 0; k < part; ++k) mapped[k] = gamma[c[done + k]];
      base->ren().blend_solid_hspan(x + done, y, part, colour, mapped);
    }
  }

  // The glyph with its origin at device (gx, gy); false when it has no usable coverage (the caller then
  // draws its outline).
  bool Draw(tGlyphCoverage& coverage, tGlyphCache& cache, uint32_t code, const ras::glyph_cache& g, double gx,
            double gy) {
    // Beyond a million pixels the whole-pixel arithmetic below is left to the outline road.
    constexpr double kFar = 1.0e6;
    // Nothing to paint (a blank, or the colour transparent), as the draw core would paint nothing.
    if (g.data_size == 0 || colour.a == 0) return true;
    if (!(std::abs(gx) < kFar && std::abs(gy) < kFar) || !tGlyphCoverage::Fits(g)) return false;
    constexpr int n = tGlyphCoverage::kBins;
    int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    int bx = int((gx - ix) * n + 0.5), by = int((gy - iy) * n + 0.5);
    if (bx == n) bx = 0, ++ix;
    if (by == n) by = 0, ++iy;
    // A glyph wholly outside the clip box is not worth its coverage.
    if (ix + g.bounds.x2 + 1 < clip.x1 || ix + g.bounds.x1 - 1 > clip.x2 || iy + g.bounds.y2 + 1 < clip.y1 ||
        iy + g.bounds.y1 - 1 > clip.y2) {
      return true;
    }
    const tGlyphCoverage::rGlyph* cg = coverage.Get(code, g, cache.path_adaptor(), bx, by, rule);
    if (cg == nullptr) return false;
    const tGlyphCoverage::rSpan* span = coverage.Spans() + cg->first;
    const uint8_t* covers = coverage.Covers();
    for (uint32_t i = 0; i < cg->count; ++i, ++span) {
      const int y = iy + span->y;
      if (y < clip.y1 || y > clip.y2) continue;
      int x = ix + span->x, len = int(span->len);
      const uint8_t* c = covers + span->covers;
      if (x < clip.x1) {
        const int cut = clip.x1 - x;
        if (cut >= len) continue;
        x += cut, c += cut, len -= cut;
      }
      if (x + len - 1 > clip.x2) len = clip.x2 - x + 1;
      if (len <= 0) continue;
      if (whole_rows) {
        Blend(x, y, len, c);
        continue;
      }
      for (int k = 0; k < len;) {
        if (c[k] == 0) {
          ++k;
          continue;
        }
        int e = k + 1;
        while (e < len && c[e] != 0) ++e;
        Blend(x + k, y, e - k, c + k);
        k = e;
      }
    }
    return true;
  }
};

}  // namespace

// How the text's outlines reach user space: as they are, through the text matrix, or bent along one
// path or between two.
class tTextMapping {
 public:
  enum eKind { kDirect, kMatrix, kSinglePath, kDoublePath };

  eKind kind = kDirect;
  ras::trans_affine matrix;
  ras::trans_single_path single;
  ras::trans_double_path twin;
  double curve_scale = 1.0;  // flattening of curved outlines before they are bent

  bool IsPath() const { return kind == kSinglePath || kind == kDoublePath; }
  double PathLength() const { return kind == kSinglePath ? single.total_length() : twin.total_length1(); }

  // Appends the source's vertices to out, each sub-path kept.
  template <class Source>
  void Append(Source& source, ras::path_storage& out) const {
    switch (kind) {
      case kDirect:
        out.add_path(source, 0, false);
        break;
      case kMatrix: {
        ras::conv_transform<Source> t(source, matrix);
        out.add_path(t, 0, false);
        break;
      }
      case kSinglePath:
        Bend(source, single, out);
        break;
      case kDoublePath:
        Bend(source, twin, out);
        break;
    }
  }

 private:
  // Flattened and cut into short pieces, so that the bend follows the path between the outline's points.
  template <class Source, class Trans>
  void Bend(Source& source, const Trans& trans, ras::path_storage& out) const {
    ras::conv_curve<Source> curve(source);
    curve.approximation_scale(curve_scale);
    ras::conv_segmentator<ras::conv_curve<Source>> pieces(curve);
    pieces.approximation_scale(3.0);
    ras::conv_transform<ras::conv_segmentator<ras::conv_curve<Source>>, Trans> t(pieces, trans);
    out.add_path(t, 0, false);
  }
};

// Horizontal line pieces x1..x2 at y; a decoration's geometry before it is mapped.
struct rLinePiece {
  double x1, x2, y;
};

void build_lines(const std::vector<rLinePiece>& pieces, const tTextMapping& map, cPath& out) {
  out.Clear();
  for (const rLinePiece& p : pieces) {
    ras::path_storage line;
    line.move_to(p.x1, p.y);
    line.line_to(p.x2, p.y);
    map.Append(line, *out.GetStorage());
  }
  out.Changed();
}

// ---- measuring ----

double cRendererSurface::TextAdvance(pmk::rDataFeed& feed) {
  cFont* font = mState.mFont;
  tGlyphCache* cache = font != nullptr ? font->GetCache() : nullptr;
  if (cache == nullptr) return 0.0;
  double advance = 0.0;
  walk_glyphs(*cache, feed, [&](int32_t, const ras::glyph_cache& g) {
    advance += g.advance_x;
    return true;
  });
  return advance;
}

void cRendererSurface::TextBounds(pmk::rDataFeed& feed, pmk::rRectD& box) {
  zero_box(box);
  cFont* font = mState.mFont;
  tGlyphCache* cache = font != nullptr ? font->GetCache() : nullptr;
  if (cache == nullptr) return;
  bool first = true;
  double px = 0.0, py = 0.0;
  walk_glyphs(*cache, feed, [&](int32_t, const ras::glyph_cache& g) {
    if (first) {
      box.left = g.bounds.x1, box.top = g.bounds.y1, box.right = g.bounds.x2, box.bottom = g.bounds.y2;
      // A blank has no ink: its advance is its width.
      if (near_zero(box.right - box.left)) box.right = box.left + g.advance_x;
      first = false;
    } else {
      box.right = std::max(box.right, px + g.bounds.x2);
      box.top = std::min(box.top, py + g.bounds.y1);
      box.bottom = std::max(box.bottom, py + g.bounds.y2);
    }
    px += g.advance_x;
    py += g.advance_y;
    return true;
  });
}

void cRendererSurface::TextAlignment(const pmk::rRectD& box, double& dx, double& dy) const {
  const cFont& font = *mState.mFont;
  const double top = font.IsFlipped() ? box.bottom : -box.top;
  // Right and centre place the glyph box itself, its left bearing included: the box ends at x, or its
  // middle lies on x. Taking only the width would shift the text by the first glyph's bearing ("12"
  // centred on a dial's axis would sit 4 pixels right of it at 40 pixels).
  dx = mState.mTextAlignH == 2 ? -box.right : mState.mTextAlignH == 3 ? -(box.left + box.right) / 2.0 : 0.0;
  double dy0 = 0.0;
  if (mState.mTextAlignV == 3) dy0 = font.GetDescent() - font.GetTextHeight() / 2.0;
  if (mState.mTextAlignV == 4) dy0 = -top;
  dy = font.IsFlipped() ? dy0 : -dy0;
}

bool cRendererSurface::TextMatrix(double x, double y, ras::trans_affine& m) const {
  if (near_zero(mState.mTextAngle) && near_zero(mState.mTextScaleX - 1.0) && near_zero(mState.mTextScaleY - 1.0)) {
    return false;
  }
  m = ras::trans_affine_translation(-x, -y);
  m *= ras::trans_affine_scaling(mState.mTextScaleX, mState.mTextScaleY);
  m *= ras::trans_affine_rotation(mState.mTextAngle * std::numbers::pi / 180.0);
  m *= ras::trans_affine_translation(x, y);
  return true;
}

void cRendererSurface::TextMetrics(pmk::rDataFeed& feed, bool untransformed, double x, double y,
                                   pmk::rRectD& box) {
  TextBounds(feed, box);
  if (mState.mFont == nullptr || mState.mFont->GetCache() == nullptr) return;
  double dx, dy;
  TextAlignment(box, dx, dy);
  box.left += x + dx, box.right += x + dx;
  box.top += y + dy, box.bottom += y + dy;
  ras::trans_affine m;
  if (untransformed || !TextMatrix(x, y, m)) return;
  double cx[4] = {box.left, box.right, box.right, box.left};
  double cy[4] = {box.top, box.top, box.bottom, box.bottom};
  for (int i = 0; i < 4; ++i) m.transform(&cx[i], &cy[i]);
  box.left = *std::min_element(cx, cx + 4), box.right = *std::max_element(cx, cx + 4);
  box.top = *std::min_element(cy, cy + 4), box.bottom = *std::max_element(cy, cy + 4);
}

double cRendererSurface::TextWidth(const std::string& text) {
  tTextFeed feed(text);
  return feed.Decodable() ? TextAdvance(feed.Feed()) : 0.0;
}

namespace {

void to_extent(pmk::rRectD& box) {
  box.right += std::abs(box.left);
  box.bottom += std::abs(box.top);
  box.left = box.top = 0.0;
}

}  // namespace

void cRendererSurface::TextExtent(const std::string& text, pmk::rRectD& box) {
  zero_box(box);
  tTextFeed feed(text);
  if (!feed.Decodable()) return;
  TextBounds(feed.Feed(), box);
  to_extent(box);
}

void cRendererSurface::TextExtentPChar(const char* text, pmk::rRectD& box) {
  zero_box(box);
  if (text == nullptr) return;
  tTextFeed feed(text);
  if (!feed.Decodable()) return;
  TextBounds(feed.Feed(), box);
  to_extent(box);
}

void cRendererSurface::MeasureText(const std::string& text, bool untransformed, double x, double y,
                                   pmk::rRectD& box) {
  zero_box(box);
  tTextFeed feed(text);
  if (feed.Decodable()) TextMetrics(feed.Feed(), untransformed, x, y, box);
}

// ---- drawing ----

bool cRendererSurface::GlyphBlendable(double& tx, double& ty) {
  const rGraphicState& s = mState;
  if (!mAttached || !mPipe->mTargetBase.bound || mGroup != nullptr || mPipe->mEffectBitmap != nullptr ||
      s.mEffectOn != 0 || s.mPixelSnap != 0 || mNonAffine) {
    return false;
  }
  // Every glyph of the outline road is made the current path at its own place, which drops the offset
  // of a path placed by its corner before.
  mPipe->mOffsetMatrix.reset();
  mPipe->mPipeTransform.refresh();
  return mPipe->mPipeTransform.translation(tx, ty);
}

void cRendererSurface::DrawText(const std::string& text, pmk::cBase* test, double x, double y) {
  tTextFeed feed(text);
  if (feed.Decodable()) DrawTextCore(feed.Feed(), CheckHitTest(test), x, y, nullptr, nullptr, false, 0.0, false, true);
}

void cRendererSurface::DrawTextPChar(const char* text, pmk::cBase* test, double x, double y) {
  if (text == nullptr) return;
  tTextFeed feed(text);
  if (feed.Decodable()) DrawTextCore(feed.Feed(), CheckHitTest(test), x, y, nullptr, nullptr, false, 0.0, false, true);
}

void cRendererSurface::DrawTextOnPath(pmk::cBase* path, const std::string& text, bool use_base_length,
                                      double base_length, bool stop_at_end, bool preserve_x_scale,
                                      pmk::cBase* test) {
  if (path == nullptr || !path->Identify(id_cPath)) return;
  tTextFeed feed(text);
  if (!feed.Decodable()) return;
  DrawTextCore(feed.Feed(), CheckHitTest(test), 0.0, 0.0, static_cast<cPath*>(path)->GetStorage(), nullptr,
               use_base_length, base_length, stop_at_end, preserve_x_scale);
}

void cRendererSurface::DrawTextBetweenPaths(pmk::cBase* path1, pmk::cBase* path2, const std::string& text,
                                            bool use_base_length, double base_length, bool stop_at_end,
                                            bool preserve_x_scale, pmk::cBase* test) {
  if (path1 == nullptr || !path1->Identify(id_cPath) || path2 == nullptr || !path2->Identify(id_cPath)) return;
  tTextFeed feed(text);
  if (!feed.Decodable()) return;
  DrawTextCore(feed.Feed(), CheckHitTest(test), 0.0, 0.0, static_cast<cPath*>(path1)->GetStorage(),
               static_cast<cPath*>(path2)->GetStorage(), use_base_length, base_length, stop_at_end,
               preserve_x_scale);
}

// One text drawn by DrawTextCore: the glyphs, their mapping, where the run starts and how far it goes,
// its decorations and the coverage road when it applies.
struct rTextCall {
  pmk::rDataFeed* feed;
  tGlyphCache* cache;
  cFont* font;
  tTextMapping map;
  double x = 0.0, y = 0.0;    // the alignment point (0, 0 on a path)
  double dx = 0.0, dy = 0.0;  // the alignment offsets
  bool stops = false;         // on a path with stop_at_end: glyphs starting beyond its end are left out
  double path_length = 0.0;
  double run = 0.0;  // the length of the background box and of whole-run decorations
  cPath underline, strikeout;
  tGlyphCoverage* coverage = nullptr;   // plain glyphs are blended from it
  double shift_x = 0.0, shift_y = 0.0;  // the pipeline's translation on the coverage road
};

bool cRendererSurface::TextMappingFor(rTextCall& call, ras::path_storage* path_a, ras::path_storage* path_b,
                                      bool use_base_length, double base_length, bool preserve_x_scale) {
  tTextMapping& map = call.map;
  if (path_a == nullptr) {
    if (TextMatrix(call.x, call.y, map.matrix)) map.kind = tTextMapping::kMatrix;
    return true;
  }
  ras::conv_curve<ras::path_storage> curve_a(*path_a);
  if (path_b != nullptr) {
    ras::conv_curve<ras::path_storage> curve_b(*path_b);
    map.kind = tTextMapping::kDoublePath;
    map.twin.preserve_x_scale(preserve_x_scale);
    if (use_base_length) map.twin.base_length(base_length);
    map.twin.base_height(-call.font->GetAscent());
    map.twin.add_paths(curve_a, curve_b);
    map.curve_scale = 5.0;
    // Paths too short to measure would leave the text unbent at the origin: nothing is drawn.
    if (!map.twin.is_ready()) return false;
  } else {
    map.kind = tTextMapping::kSinglePath;
    map.single.preserve_x_scale(preserve_x_scale);
    if (use_base_length) map.single.base_length(base_length);
    map.single.add_path(curve_a);
    map.curve_scale = 2.0;
    if (!map.single.is_ready()) return false;
  }
  call.x = call.y = 0.0;
  return true;
}

void cRendererSurface::MeasureTextRun(rTextCall& call, bool stop_at_end) {
  pmk::rRectD box;
  TextBounds(*call.feed, box);
  const double w = box.right - box.left;
  TextAlignment(box, call.dx, call.dy);
  // On a path with stop_at_end the run ends with the last glyph that starts before the path's end.
  call.stops = call.map.IsPath() && stop_at_end;
  call.path_length = call.map.IsPath() ? call.map.PathLength() : 0.0;
  double h = w;
  if (call.stops) {
    double pen = call.dx;
    walk_glyphs(*call.cache, *call.feed, [&](int32_t, const ras::glyph_cache& g) {
      if (call.path_length < pen) return false;
      pen += g.advance_x;
      return true;
    });
    h = pen - call.dx;
  }
  call.run = near_zero(h) ? w : h;
}

void cRendererSurface::PaintTextBackground(rTextCall& call) {
  const rGraphicState& s = mState;
  if (s.mTextBackOn == 0 || s.mTextBackColor.a == 0 || (mGroup != nullptr && mGroupRecordOnly)) return;
  double top = call.font->GetAscent(), bottom = call.font->GetLineGap() + call.font->GetDescent();
  if (call.font->IsFlipped()) std::swap(top, bottom);
  const double left = call.x + call.dx, right = left + call.run, base = call.y + call.dy;
  ras::path_storage rect;
  rect.move_to(left, base - top);
  rect.line_to(right, base - top);
  rect.line_to(right, base + bottom);
  rect.line_to(left, base + bottom);
  rect.close_polygon();
  mDefaultPath.Clear();
  call.map.Append(rect, *mDefaultPath.GetStorage());
  mDefaultPath.Changed();
  mCurrentPath = &mDefaultPath;
  SetCurrentPath(mDefaultPath.GetStorage(), 0.0, 0.0);
  if (s.mPixelSnap != 0) {
    mPipe->mSnapLink.attach(mPipe->mPathRef.get(), &mPipe->mSnap);
    mPipe->mDrawLink.attach(&mPipe->mSnapLink);
  }
  RenderSolid(FillSource(), true, s.mTextBackColor, 0);
}

void cRendererSurface::BuildTextDecorations(rTextCall& call) {
  const rGraphicState& s = mState;
  // Whole-run lines, or one per word, at each offset below the baseline.
  auto pieces_at = [&](const std::vector<double>& offsets, bool words_only) {
    std::vector<rLinePiece> pieces;
    auto add = [&](double from, double to) {
      for (double o : offsets) pieces.push_back({call.x + from, call.x + to, call.y + call.dy + o});
    };
    if (!words_only) {
      add(call.dx, call.dx + call.run);
      return pieces;
    }
    double pen = call.dx, start = 0.0;
    bool in_word = false;
    walk_glyphs(*call.cache, *call.feed, [&](int32_t code, const ras::glyph_cache& g) {
      if (call.stops && call.path_length < pen) return false;
      if (code == kSpace) {
        if (in_word) add(start, pen);
        in_word = false;
      } else if (!in_word) {
        start = pen;
        in_word = true;
      }
      pen += g.advance_x;
      return true;
    });
    if (in_word) add(start, pen);
    return pieces;
  };
  const double descent = call.font->GetDescent(), height = call.font->GetTextHeight();
  const double sign = call.font->IsFlipped() ? -1.0 : 1.0;
  if (s.mUnderline != 0) {
    const double k = 100.0 / kUnderlineWeight;
    std::vector<double> offsets;
    if (s.mUnderline == 2) {
      const double g = sign * descent / 2.0;
      offsets = {g - g / k, g + g / k};
    } else {
      offsets = {sign * descent / k};
    }
    build_lines(pieces_at(offsets, s.mUnderlineWordsOnly != 0), call.map, call.underline);
  }
  if (s.mStrikeout != 0) {
    const double k = 100.0 / kStrikeoutWeight;
    std::vector<double> offsets;
    if (s.mStrikeout == 2) {
      const double g = -sign * (height / 2.0 - descent);
      offsets = {g - g / k, g + g / k};
    } else {
      offsets = {-sign * (height / k - descent)};
    }
    build_lines(pieces_at(offsets, s.mStrikeoutWordsOnly != 0), call.map, call.strikeout);
  }
}

void cRendererSurface::StrokeTextDecoration(cPath& line, cHitTest* hit, bool paint, bool shadow) {
  if (line.GetStorage()->total_vertices() == 0) return;
  mCurrentPath = &line;
  SetCurrentPath(line.GetStorage(), 0.0, 0.0);
  RenderPath(2, hit, paint, shadow, nullptr);
}

void cRendererSurface::TextPass(rTextCall& call, cHitTest* hit, bool paint, bool shadow) {
  const rGraphicState& s = mState;
  StrokeTextDecoration(call.underline, hit, paint, shadow);
  rGlyphBlender blender;
  const bool blend =
      call.coverage != nullptr && hit == nullptr && paint && !(shadow && s.mShadowKind != skNone);
  bool layer = false;
  if (blend) {
    ChooseTarget(FillSource(), blender.base, layer);
    blender.Prepare(s.mTextColor, mPipe->mRasMain, mClipBox);
    blender.rule = mPipe->mRasMain.filling_rule();
  }
  tGlyphCache& cache = *call.cache;
  double px = call.x + call.dx, py = call.y + call.dy;
  walk_glyphs(cache, *call.feed, [&](int32_t code, const ras::glyph_cache& g) {
    if (call.stops && call.path_length < px) return false;
    if (g.data_type == ras::glyph_data_outline &&
        !(blend &&
          blender.Draw(*call.coverage, cache, uint32_t(code), g, px + call.shift_x, py + call.shift_y))) {
      cache.init_embedded_adaptors(&g, px, py, 1.0);
      mDefaultPath.Clear();
      call.map.Append(cache.path_adaptor(), *mDefaultPath.GetStorage());
      mDefaultPath.Changed();
      mCurrentPath = &mDefaultPath;
      SetCurrentPath(mDefaultPath.GetStorage(), 0.0, 0.0);
      if (s.mTextModeFull != 0) {
        RenderPath(3, hit, paint, shadow, nullptr);
      } else {
        RenderPath(1, hit, paint, shadow, &s.mTextColor);
      }
    }
    px += g.advance_x;
    py += g.advance_y;
    return true;
  });
  if (layer && blender.drew) mPipe->mLayerPending = true;
  StrokeTextDecoration(call.strikeout, hit, paint, shadow);
}

void cRendererSurface::DrawTextCore(pmk::rDataFeed& feed, cHitTest* test, double x, double y,
                                    ras::path_storage* path_a, ras::path_storage* path_b,
                                    bool use_base_length, double base_length, bool stop_at_end,
                                    bool preserve_x_scale) {
  cFont* font = mState.mFont;
  tGlyphCache* cache = font != nullptr ? font->GetCache() : nullptr;
  if (cache == nullptr || pmk::feed_restart(&feed) < 0) return;
  // Text is drawn unhinted, whoever else hinted the font since it was set.
  SetFont(font);
  const rGraphicState& s = mState;
  auto call = std::make_unique<rTextCall>();
  call->feed = &feed;
  call->cache = cache;
  call->font = font;
  call->x = x, call->y = y;
  if (!TextMappingFor(*call, path_a, path_b, use_base_length, base_length, preserve_x_scale)) return;
  MeasureTextRun(*call, stop_at_end);
  // The background box, painted once under everything.
  PaintTextBackground(*call);
  BuildTextDecorations(*call);
  // Plain glyphs are blended from the font's coverage where the outline road would only rasterize them
  // in the text colour onto the target: no hit test, no recording, no layer, no shadow in the pass, the
  // pipeline a translation. Everything else takes the outline road.
  if (call->map.kind == tTextMapping::kDirect && s.mTextModeFull == 0 &&
      GlyphBlendable(call->shift_x, call->shift_y)) {
    call->coverage = font->GetCoverage(mPipe->mCurve.get_approximation_scale());
  }
  // With a shadow, every shadow goes first and every glyph after, so no shadow covers a neighbour.
  if (s.mShadowKind != skNone) {
    // An attached path group records each glyph and line once, with the pass that paints it.
    cPathGroup* group = mGroup;
    mGroup = nullptr;
    if (group == nullptr || !mGroupRecordOnly) TextPass(*call, nullptr, false, true);
    mGroup = group;
    TextPass(*call, test, true, false);
  } else {
    TextPass(*call, test, true, true);
  }
  // The decoration paths go with this call: the default path is current again.
  mCurrentPath = &mDefaultPath;
  SetCurrentPath(mDefaultPath.GetStorage(), 0.0, 0.0);
}

}  // namespace rnd
