// SVG as editors write it, painted by our reader and painter and by two independent renderers,
// librsvg and resvg, within one tolerance: colour forms, gradient units, elements without outline,
// invalid values, lengths with units, inherited opacity and the stroke switch, rectangle radii,
// smooth curves, arc flags, miter joins and the root's view box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/pmk_renderer.h"
#include "render/pmk_svg.h"
#include "tests/render/renderer_canvas.h"
#include "tests/render/svg_peers.h"
#include "tests/render/svg_test_support.h"

namespace {

using svg_peers::Rendered;

constexpr int kSize = 200;

struct Case {
  const char* name;
  std::string text;  // a whole document of 200 x 200
};

std::string doc(const std::string& body, const std::string& root = "") {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'" + root + ">" + body + "</svg>";
}

// Our picture on white, mapped through its view box when it has one, as the peers map it.
Rendered render_ours(rnd::cImageSVG& svg) {
  render_test::Canvas cv(kSize, kSize);
  cv.surface.ClearBytes(255, 255, 255, 255);
  pmk::rRectD b;
  svg.GetBounds(b);
  ras::trans_affine view;
  const bool mapped = svg.ViewMatrix(view);
  const rnd::rAffineMatrix m = rnd::rAffineMatrix::From(view);
  // At the box's own top-left corner the placement moves nothing: user units (or the view box's
  // mapping) decide where the picture lands, as for the peers.
  cv.surface.DrawSVG(&svg, mapped ? &m : nullptr, b.left, b.top, nullptr);
  Rendered out{kSize, kSize, std::vector<uint8_t>(size_t(kSize) * kSize * 4)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = render_test::pixel(*cv.bmp, x, y);
      const img::rChannelOrder& o = *cv.bmp->Order();
      uint8_t* q = &out.rgba[(size_t(y) * kSize + x) * 4];
      q[0] = p[o.r], q[1] = p[o.g], q[2] = p[o.b], q[3] = 255;
    }
  }
  return out;
}

const std::string kRamp = "<stop offset='0' stop-color='#000080'/><stop offset='1' stop-color='#ffd000'/>";

const Case kCases[] = {
    // 1. Every colour form loads and draws; the 300-byte icon with #fff draws its shape.
    {"icon_short_hex",
     doc("<rect width='200' height='200' fill='#234'/>"
         "<path fill='#fff' d='M40 100 L100 40 L160 100 L100 160 Z M80 100 L100 120 L120 100 L100 80 Z'/>")},
    {"colour_forms",
     doc("<rect x='0' y='0' width='50' height='50' fill='rgb(13.7%,20%,30%)'/>"
         "<rect x='50' y='0' width='50' height='50' fill='rgb(200,20,30)'/>"
         "<rect x='100' y='0' width='50' height='50' fill='rgba(0,128,255,0.5)'/>"
         "<rect x='150' y='0' width='50' height='50' fill='#f80c'/>"
         "<g color='#c08000'><rect x='0' y='50' width='50' height='50' fill='currentColor'/></g>"
         "<rect x='50' y='50' width='50' height='50' fill='transparent' stroke='#000' stroke-width='4'/>"
         "<rect x='100' y='50' width='50' height='50' fill='url(#missing) #00a000'/>"
         "<rect x='150' y='50' width='50' height='50' fill='url(#missing)' stroke='#800' stroke-width='2'/>"
         "<rect x='0' y='100' width='100' height='50' fill='hsl(200, 60%, 40%)'/>"
         "<rect x='100' y='100' width='100' height='50' style='fill:#11223380'/>"
         "<rect x='0' y='150' width='100' height='50' fill='yellowgreen' stroke='currentColor' "
         "stroke-width='6' color='rgb(10 20 200)'/>"
         "<rect x='100' y='150' width='50' height='50' fill='rgb(10,20,30)'/>"
         "<rect x='150' y='150' width='50' height='50' fill='url(#g) red'/>")},
    // 2. Gradient units and percentages.
    {"gradient_units", doc("<defs><linearGradient id='a' x2='1'>" + kRamp +
                           "</linearGradient>"
                           "<linearGradient id='v' x1='0%' y1='0%' x2='0%' y2='100%'>" +
                           kRamp +
                           "</linearGradient>"
                           "<radialGradient id='r'>" +
                           kRamp +
                           "</radialGradient>"
                           "<linearGradient id='u' gradientUnits='userSpaceOnUse' x1='10%' x2='90%'>" +
                           kRamp +
                           "</linearGradient>"
                           "<linearGradient id='t' gradientTransform='rotate(90 .5 .5)'>" +
                           kRamp +
                           "</linearGradient>"
                           "<radialGradient id='f' cx='0.5' cy='0.5' r='0.5' fx='0.3' fy='0.3'>" +
                           kRamp +
                           "</radialGradient></defs>"
                           "<rect x='20' y='5' width='160' height='30' fill='url(#a)'/>"
                           "<rect x='5' y='40' width='60' height='70' fill='url(#v)'/>"
                           "<ellipse cx='130' cy='75' rx='60' ry='30' fill='url(#r)'/>"
                           "<rect x='0' y='115' width='200' height='25' fill='url(#u)'/>"
                           "<rect x='10' y='145' width='90' height='50' fill='url(#t)'/>"
                           "<circle cx='150' cy='170' r='28' fill='url(#f)'/>")},
    {"gradient_opacity",
     doc("<defs><linearGradient id='g'>" + kRamp +
         "</linearGradient></defs>"
         "<rect x='0' y='0' width='200' height='200' fill='#c33'/>"
         "<g fill-opacity='0.5'><rect x='20' y='20' width='160' height='70' fill='url(#g)'/></g>"
         "<rect x='20' y='110' width='160' height='70' fill='none' stroke='url(#g)' stroke-width='20' "
         "stroke-opacity='30%'/>")},
    // 3. An element without outline paints nothing, not its successor's outline.
    {"empty_rect", doc("<rect width=\"0\" height=\"5\" transform=\"translate(40,0)\" fill=\"red\"/>"
                       "<rect width=\"10\" height=\"10\" fill=\"blue\"/>")},
    {"empty_elements",
     doc("<g transform='scale(10)'><rect width='0' height='5' transform='translate(4,0)' fill='red'/>"
         "<rect width='10' height='10' fill='blue'/></g>"
         "<circle cx='150' cy='50' fill='red'/><path d='' fill='red'/>"
         "<circle cx='150' cy='150' r='30' fill='green'/>")},
    // 4. Invalid values drop their element or attribute; path data draws up to its error.
    {"invalid_values",
     doc("<circle cx='50' cy='50' r='-5' fill='red'/><rect x='-10' width='-30' height='10'/>"
         "<circle cx='50' cy='50' r='30' fill='#08f' stroke='nocolour' stroke-width='3'/>"
         "<path d='M10 110 L90 110 L90 190 L10 190 Z M120 110 L180 110 L180 x' fill='#0a0'/>"
         "<path d='M110 120 h60 v60 h-60 z m10 10 L' fill='#a60'/>")},
    // 5. Lengths with units and percentages, opacities as percentages.
    {"units",
     doc("<rect x='5mm' y='1cm' width='0.5in' height='36pt' fill='#c00'/>"
         "<circle cx='10pc' cy='60' r='20px' fill='#0c0' fill-opacity='50%'/>"
         "<rect x='50%' y='50%' width='25%' height='25%' fill='#00c' stroke='#000' stroke-width='2%' "
         "stroke-opacity='40%'/>"
         "<line x1='0' y1='190' x2='100%' y2='190' stroke='#880' stroke-width='1mm'/>")},
    // 6. Inherited opacity, stroke none over a width, fill-rule.
    {"inheritance",
     doc("<g fill-opacity=\".5\"><rect x='10' y='10' width='80' height='80' fill=\"green\"/></g>"
         "<rect x='110' y='10' width='80' height='80' style='fill:#48c;stroke:none;stroke-width:3'/>"
         "<g stroke-width='6'><rect x='120' y='20' width='60' height='60' fill='none'/></g>"
         "<path d='M100 105 L135 195 L45 140 L155 140 L65 195 Z' fill='#c04' fill-rule='evenodd'/>"
         "<g fill-rule='evenodd'><path d='M10 110 h80 v80 h-80 z M30 130 h40 v40 h-40 z' fill='#333'/></g>")},
    // 7. Rectangle radii, smooth curves after other commands, arc flags, miter joins.
    {"shapes",
     doc("<rect x='10' y='10' width='80' height='50' rx='15' fill='#36c'/>"
         "<rect x='110' y='10' width='80' height='50' rx='60' ry='10' fill='#c63'/>"
         "<path d='M10 110 Q30 70 50 110 S90 150 90 110' fill='none' stroke='#000' stroke-width='3'/>"
         "<path d='M110 110 C120 80 140 80 150 110 T190 110' fill='none' stroke='#080' stroke-width='3'/>"
         "<path d='M10 140 L40 140 A20 20 0 0 1 80 140 A20 20 0 2 1 80 180 L10 190' fill='none' "
         "stroke='#a0a' "
         "stroke-width='4'/>"
         "<path d='M100 190 L140 160 L180 190' fill='none' stroke='#555' stroke-width='6'/>")},
    {"miter_limit",
     // A 30-px stroke turning by 28 degrees: past the default limit 4, so a bevel, not a spike.
     doc("<path d='M20 60 L120 60 L31.7 106.9' fill='none' stroke='#246' stroke-width='30'/>"
         "<path d='M20 150 L120 150 L31.7 196.9' fill='none' stroke='#642' stroke-width='10' "
         "stroke-miterlimit='10'/>")},
    // 8. The root's view box and its alignment.
    {"view_box", doc("<circle cx='10' cy='10' r='8' fill='#c80'/><rect x='2' y='2' width='4' height='4'/>",
                     " viewBox='0 0 20 20'")},
    {"view_box_meet",
     doc("<rect width='20' height='10' fill='#5a5'/><circle cx='10' cy='5' r='4' fill='#fff'/>",
         " viewBox='0 0 20 10'")},
};

TEST(SvgPeers, EditorsSvgMatchesLibrsvgAndResvg) {
  std::vector<std::string> texts;
  for (const Case& c : kCases) texts.push_back(c.text);
  std::string why;
  const auto resvg = svg_peers::render_resvg(texts, kSize, kSize, why);
  if (!resvg) std::printf("resvg half skipped: %s\n", why.c_str());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    rnd::cImageSVG svg;
    ASSERT_TRUE(svg_test::open_text(svg, c.text)) << c.name << " " << svg_test::first_failure(svg);
    const Rendered ours = render_ours(svg);
    const Rendered rsvg = svg_peers::render_rsvg(c.text, kSize, kSize);
    std::vector<const Rendered*> row = {&ours, &rsvg};
    if (resvg) row.push_back(&(*resvg)[i]);
    svg_peers::save_side_by_side(row, std::string("svg_peer_") + c.name);
    // Both peers and we compute exact area coverage; what remains is curve flattening, the
    // 256-colour gradient table and 8-bit rounding: under 1.5 levels on average, and fewer than 1
    // pixel in 200 more than 32 levels apart.
    for (size_t k = 1; k < row.size(); ++k) {
      const svg_peers::Difference d = svg_peers::compare(ours, *row[k]);
      const char* peer = k == 1 ? "librsvg" : "resvg";
      std::printf("%s vs %s: mean %.3f mismatched %d\n", c.name, peer, d.mean, d.mismatched);
      EXPECT_LT(d.mean, 1.5) << c.name << " vs " << peer;
      EXPECT_LT(d.mismatched, 200) << c.name << " vs " << peer;
    }
  }
}

}  // namespace
