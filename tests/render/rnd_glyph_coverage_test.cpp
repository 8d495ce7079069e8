#include "render/rnd_glyph_coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/pmk_renderer_font.h"
#include "tests/support/ras_fake_glyph_service.h"

namespace rnd {
namespace {

using ras::test::fake_glyph;
using ras::test::fake_glyph_service;
using ras::test::outline_builder;

// A glyph of boxes (x0, x1, bottom, top in the service's y-up units) advancing 16.
fake_glyph boxes(std::vector<std::vector<double>> list) {
  fake_glyph g;
  outline_builder b;
  double x0 = 1e9, x1 = -1e9, bottom = 1e9, top = -1e9;
  for (const auto& r : list) {
    b.contour(r[0], r[2]).line({r[1], r[2], r[1], r[3], r[0], r[3]});
    x0 = std::min(x0, r[0]), x1 = std::max(x1, r[1]), bottom = std::min(bottom, r[2]),
    top = std::max(top, r[3]);
  }
  g.metrics.black_box_x = uint32_t(x1 - x0);
  g.metrics.black_box_y = uint32_t(top - bottom);
  g.metrics.origin_x = int32_t(x0);
  g.metrics.origin_y = int32_t(top);
  g.metrics.cell_inc_x = 16;
  g.data = b.bytes();
  return g;
}

// A font over scripted glyphs: "=" two boxes side by side with a gap of three pixels, "I" one 2 x 3
// box, "W" a box too large to keep coverage of, "M" the largest box kept.
struct Glyphs {
  Glyphs() {
    service.glyphs['='] = boxes({{0, 2, 0, 3}, {5, 7, 0, 3}});
    service.glyphs['I'] = boxes({{0, 2, 0, 3}});
    service.glyphs['W'] = boxes({{0, 600, 0, 10}});
    service.glyphs['M'] = boxes({{0, 500, 0, 500}});
    font.SetFont("Boxes", 0, 20);
  }
  const ras::glyph_cache& Glyph(unsigned code) { return *font.GetCache()->glyph(code); }
  // The glyph's rows as (x, y, covers) at the sub-pixel position.
  struct Row {
    int x, y;
    std::vector<int> covers;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> Rows(tGlyphCoverage& coverage, unsigned code, int bin_x, int bin_y,
                        ras::filling_rule_e rule = ras::fill_non_zero) {
    const tGlyphCoverage::rGlyph* g =
        coverage.Get(code, Glyph(code), font.GetCache()->path_adaptor(), bin_x, bin_y, rule);
    std::vector<Row> rows;
    if (g == nullptr) return rows;
    for (uint32_t i = 0; i < g->count; ++i) {
      const tGlyphCoverage::rSpan& s = coverage.Spans()[g->first + i];
      rows.push_back(
          {s.x, s.y, std::vector<int>(coverage.Covers() + s.covers, coverage.Covers() + s.covers + s.len)});
    }
    return rows;
  }
  fake_glyph_service service;
  cFontWinTT font{&service};
};

TEST(GlyphCoverage, RowsAreWholeAndPaddedToFourPixels) {
  // The glyph stands on the baseline, y pointing down: rows -3..-1, each from x 0. The gap stays in the
  // row as cover 0 and the seven pixels are padded to eight. (The engine places the top edge a 64th of a
  // pixel low, so only the rows below it are covered in full.)
  Glyphs f;
  tGlyphCoverage coverage;
  coverage.Follow(1, "boxes", 1.0);
  const auto rows = f.Rows(coverage, '=', 0, 0);
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].x, 0);
    EXPECT_EQ(rows[i].y, i - 3);
    ASSERT_EQ(rows[i].covers.size(), 8u);
    for (int gap : {2, 3, 4, 7}) EXPECT_EQ(rows[i].covers[gap], 0);
  }
  EXPECT_EQ(rows[1].covers, (std::vector<int>{255, 255, 0, 0, 0, 255, 255, 0}));
  EXPECT_EQ(rows[2].covers, rows[1].covers);
}

TEST(GlyphCoverage, SubPixelPositionsShareEdgePixels) {
  // A row of a two-pixel box moved right by a sub-pixel step: the left pixel keeps 1 - step of its cover,
  // the third pixel gets the step. Moved down by half a pixel the glyph spans a fourth row.
  Glyphs f;
  tGlyphCoverage coverage;
  coverage.Follow(1, "boxes", 1.0);
  struct Case {
    int bin_x, bin_y;
    std::vector<int> middle_row;
    int rows;
  } cases[] = {{8, 0, {128, 255, 128, 0}, 3}, {4, 0, {192, 255, 64, 0}, 3}, {0, 8, {255, 255, 0, 0}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bin_x << "," << c.bin_y);
    const auto rows = f.Rows(coverage, 'I', c.bin_x, c.bin_y);
    ASSERT_EQ(int(rows.size()), c.rows);
    EXPECT_EQ(rows[0].y, -3);
    EXPECT_EQ(rows[1].x, 0);
    EXPECT_EQ(rows[1].covers, c.middle_row);
    if (c.bin_y == 8) {
      EXPECT_EQ(rows[3].y, 0);
      EXPECT_EQ(rows[3].covers, (std::vector<int>{128, 128, 0, 0}));
    }
  }
}

TEST(GlyphCoverage, KeptPerFontAndFlattening) {
  Glyphs f;
  tGlyphCoverage coverage;
  auto first_of = [&](unsigned code) {
    return coverage.Get(code, f.Glyph(code), f.font.GetCache()->path_adaptor(), 0, 0, ras::fill_non_zero)
        ->first;
  };
  coverage.Follow(1, "one", 1.0);
  first_of('I');
  const uint32_t eq_in_one = first_of('=');
  // Another font keeps glyphs of its own.
  coverage.Follow(2, "two", 1.0);
  EXPECT_EQ(first_of('='), 0u);
  // Back in the first font (a new stamp, the same signature) the kept rows are found again.
  coverage.Follow(3, "one", 1.0);
  EXPECT_EQ(first_of('='), eq_in_one);
  // Curves flattened otherwise make the font's coverage anew.
  coverage.Follow(3, "one", 2.0);
  EXPECT_EQ(first_of('='), 0u);
}

TEST(GlyphCoverage, TheOldestFontGoesFirst) {
  Glyphs f;
  tGlyphCoverage coverage;
  auto first_of = [&](unsigned code) {
    return coverage.Get(code, f.Glyph(code), f.font.GetCache()->path_adaptor(), 0, 0, ras::fill_non_zero)
        ->first;
  };
  coverage.Follow(0, "font 0", 1.0);
  first_of('I');
  ASSERT_NE(first_of('='), 0u);
  for (int i = 1; i <= int(tGlyphCoverage::kMaxFonts); ++i) {
    coverage.Follow(i, ("font " + std::to_string(i)).c_str(), 1.0);
    first_of('=');
  }
  // "font 0" was dropped for the last one: its coverage is made anew.
  coverage.Follow(100, "font 0", 1.0);
  EXPECT_EQ(first_of('='), 0u);
}

TEST(GlyphCoverage, AFontBeyondItsBudgetStartsAgain) {
  // A 500 x 500 box costs about 250 000 bytes per sub-pixel position: past the budget the font's coverage
  // is dropped and the glyph asked for is made first again.
  Glyphs f;
  tGlyphCoverage coverage;
  coverage.Follow(1, "boxes", 1.0);
  const size_t per_position = 500 * 504;
  const int fits = int(tGlyphCoverage::kMaxBytesPerFont / per_position);
  uint32_t last = 0;
  for (int i = 0; i <= fits + 1; ++i) {
    const tGlyphCoverage::rGlyph* g = coverage.Get('M', f.Glyph('M'), f.font.GetCache()->path_adaptor(),
                                                   i % 16, i / 16, ras::fill_non_zero);
    ASSERT_NE(g, nullptr);
    if (i > 0 && g->first == 0) {
      EXPECT_GE(i, fits);
      return;
    }
    last = g->first;
  }
  FAIL() << "never started again; last rows from " << last;
}

TEST(GlyphCoverage, RefusesWhatItCannotKeep) {
  Glyphs f;
  tGlyphCoverage coverage;
  coverage.Follow(1, "boxes", 1.0);
  EXPECT_FALSE(tGlyphCoverage::Fits(f.Glyph('W')));
  EXPECT_TRUE(f.Rows(coverage, 'W', 0, 0).empty());
  // Sub-pixel positions lie in 0 .. kBins - 1.
  EXPECT_TRUE(f.Rows(coverage, 'I', tGlyphCoverage::kBins, 0).empty());
  EXPECT_TRUE(f.Rows(coverage, 'I', 0, -1).empty());
  // Without a font followed there is nothing to keep coverage in.
  tGlyphCoverage idle;
  EXPECT_TRUE(f.Rows(idle, 'I', 0, 0).empty());
}

}  // namespace
}  // namespace rnd
