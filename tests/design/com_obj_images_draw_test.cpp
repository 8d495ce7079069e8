// The picture elements drawn by the interpreter: images cropped, clipped and framed, the clock image
// and its replacement, SVG drawings in their boxes; lines with arrow heads drawn by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "design/com_draw_entries.h"
#include "design/com_load_skin.h"
#include "design/com_obj_images.h"
#include "design/com_obj_shapes.h"
#include "design/com_skins_model.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "images/pmk_bitmaps.h"
#include "platform/clock.h"
#include "platform/headless_windows.h"
#include "render/pmk_renderer_path.h"
#include "render/pmk_svg.h"
#include "tests/design/clock_test_design.h"
#include "tests/design/container_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

using namespace dsn;
using design_test::FrameTarget;

// Face units on the 380-pixel target: F = 380 / sqrt 2 scene units (one pixel each), the face's
// top-left corner at (380 - F) / 2.
constexpr double kFace = 268.70057685;
constexpr double kFaceLeft = 55.64971157;
double px(double face_units) { return face_units * kFace + kFaceLeft; }

struct rgba {
  uint8_t r, g, b, a;
};

// A picture of w x h pixels whose column x has the colour colour_of(x); opaque.
template <typename ColourOf>
img::cBitmap* columns_picture(int32_t w, int32_t h, ColourOf colour_of) {
  auto* b = new img::cBitmap(w, h, img::kind32RGBA);
  EXPECT_TRUE(b->Create(w, h));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = b->Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const rgba c = colour_of(x);
      row[4 * x] = c.r;
      row[4 * x + 1] = c.g;
      row[4 * x + 2] = c.b;
      row[4 * x + 3] = c.a;
    }
  }
  return b;
}

img::cBitmap* solid_picture(int32_t w, int32_t h, rgba c) {
  return columns_picture(w, h, [c](int32_t) { return c; });
}

constexpr rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kNone{0, 0, 0, 0};

std::unique_ptr<rSkinClock> design_of(const std::string& resources, const std::string& back,
                                      const std::string& header = "") {
  auto d = design_test::design_of(resources, header + back);
  EXPECT_NE(d, nullptr) << back;
  return d;
}

rObjImage& image_named(rSkinClock& d, const std::string& name, bool resource = false) {
  rDrawEntry* e = resource ? d.FindResource(name) : d.FindEntryByName(name);
  EXPECT_TRUE(e != nullptr && e->kind == kindImage && e->element) << name;
  return static_cast<rObjImage&>(*e->element);
}

std::unique_ptr<FrameTarget> paint_back(rSkinClock& d, const char* png = nullptr) {
  auto t = std::make_unique<FrameTarget>(380);
  d.BeginFrame(&t->surface, &t->font, nullptr, nullptr, nullptr, nullptr, false);
  d.DrawBack(false, false);
  if (png != nullptr) {
    test_support::write_png(test_support::test_output_dir() / png, 380, 380, t->bitmap.Row(0),
                            int(t->bitmap.RowBytes()), test_support::png_layout::rgba32);
  }
  return t;
}

bool is(FrameTarget& t, double x, double y, rgba c) {
  const uint8_t* p = t.Pixel(int32_t(x), int32_t(y));
  return p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a;
}

std::string pixel_text(FrameTarget& t, double x, double y) {
  const uint8_t* p = t.Pixel(int32_t(x), int32_t(y));
  return "pixel (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ") " + std::to_string(p[0]) +
         " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

uint8_t alpha_at(FrameTarget& t, double x, double y) { return t.Pixel(int32_t(x), int32_t(y))[3]; }

TEST(DesignImageDrawing, CropCutsTheSourceBeforeItIsStretched) {
  // A 100 x 4 picture: columns 0..9 red, 10..89 green, 90..99 blue, stretched over a box 0.6 F wide
  // (161 pixels: 16 per ten columns). Cropping 10 on the left and right leaves the 80 green columns.
  const struct {
    const char* crop;
    rgba left, right, middle;  // 3 pixels inside the box's ends, its middle
    const char* png;
  } cases[] = {{"", kRed, kBlue, kGreen, "design_image_uncropped.png"},
               {";cx1=10;cx2=10", kGreen, kGreen, kGreen, "design_image_cropped.png"},
               // Crops that leave no column, even summed past the integers, draw no picture.
               {";cx1=60;cx2=40", kNone, kNone, kNone, nullptr},
               {";cx1=2147483647;cx2=2147483647;cy1=2147483647", kNone, kNone, kNone, nullptr}};
  for (const auto& c : cases) {
    auto d =
        design_of("", std::string("~{draw_image <name=pic;x=0.1;y=0.1;width=0.6;height=0.2") + c.crop + ">}");
    image_named(*d, "pic").picture.reset(columns_picture(100, 4, [](int32_t x) {
      return x < 10 ? kRed : x < 90 ? kGreen : kBlue;
    }));
    auto t = paint_back(*d, c.png);
    const double y = px(0.2), left = px(0.1), right = px(0.7);
    EXPECT_TRUE(is(*t, left + 3, y, c.left)) << c.crop;
    EXPECT_TRUE(is(*t, right - 3, y, c.right)) << c.crop;
    EXPECT_TRUE(is(*t, (left + right) / 2, y, c.middle)) << c.crop;
    EXPECT_EQ(alpha_at(*t, left - 3, y), 0) << c.crop;
    EXPECT_EQ(alpha_at(*t, right + 3, y), 0) << c.crop;
    EXPECT_EQ(alpha_at(*t, (left + right) / 2, px(0.3) + 3), 0) << c.crop;
  }
}

TEST(DesignImageDrawing, ClipPathFillsTheBoxAndLeavesTheFillRuleEvenOdd) {
  // The clip is a square with a square hole wound the same way, given in path units 0..10: fitted to
  // the box 0.1..0.7 F, its hole covers the middle third, which the even-odd rule leaves empty.
  const std::string path =
      "~[draw_path <name=frame;internal=yes>]~{moveto <x=10;y=10>}~{lineto <x=20;y=10>}~{lineto <x=20;y=20>}"
      "~{lineto <x=10;y=20>}~{close}~{moveto <x=13;y=13>}~{lineto <x=17;y=13>}~{lineto <x=17;y=17>}"
      "~{lineto <x=13;y=17>}~{close}~]";
  const struct {
    const char* extra;
    rgba edge;  // just outside the path's left edge, inside a 4-pixel frame
    const char* png;
  } cases[] = {{"", rgba{0, 0, 0, 0}, "design_image_clipped.png"},
               {";cx1=5", rgba{0, 0, 0, 0}, "design_image_clipped_cropped.png"},
               {";border=yes", rgba{0, 0, 0, 255}, "design_image_clipped_border.png"}};
  for (const auto& c : cases) {
    auto d = design_of("", "~<pencolor=[0,0,0,255]>~<penwidth=4>~<fillcolor=[0,0,255,255]>" + path +
                               "~{draw_image <name=pic;x=0.1;y=0.1;width=0.6;height=0.6;clip=frame" +
                               c.extra + ">}~{draw_rectangle <x=0.8;y=0.8;dx=0.1;dy=0.1>}");
    image_named(*d, "pic").picture.reset(solid_picture(10, 10, kGreen));
    auto t = paint_back(*d, c.png);
    const double a = px(0.1), b = px(0.7), mid = (a + b) / 2;
    EXPECT_TRUE(is(*t, a - 1, a + 20, c.edge)) << c.extra << pixel_text(*t, a - 1, a + 20);
    EXPECT_TRUE(is(*t, a + 15, a + 15, kGreen)) << c.extra;
    EXPECT_EQ(alpha_at(*t, mid, mid), 0) << "the hole is outside under even-odd" << c.extra;
    EXPECT_EQ(alpha_at(*t, a - 3, mid), 0) << c.extra;
    EXPECT_TRUE(t->surface.IsFillRuleEvenOdd()) << c.extra;
    // The frame drew with the pen alone and gave the fill back: the square after it is filled blue.
    EXPECT_TRUE(is(*t, px(0.85), px(0.85), kBlue)) << c.extra;
  }
}

TEST(DesignImageDrawing, ClockImageShowsTheEventsReplacementOneLevelDeep) {
  // The clock image is green; the resources hold the red picture of the event "party" and a blue
  // clock image of their own that the identifier "clock" names, whose own replacement would be itself.
  const struct {
    const char* use;
    const char* identifier;
    rgba seen;  // alpha 0: nothing drawn
  } cases[] = {{"no", "", rgba{0, 0, 0, 0}},
               {"yes", "", kGreen},
               {"yes", "party", kRed},
               {"yes", "nobody", kGreen},
               {"yes", "clock", kBlue}};
  for (const auto& c : cases) {
    auto d = design_of(
        "~{draw_image <name=party_image;x=0.1;y=0.1;width=0.3;height=0.3>}"
        "~{draw_image <name=clock_image;x=0.5;y=0.5;width=0.3;height=0.3>}",
        "~{draw_image <name=Clock_Image;x=0.1;y=0.1;width=0.3;height=0.3>}", "");
    d->settings.use_clock_image = c.use[0] == 'y' ? 1 : 0;
    rDrawEntry* own = d->layers[1]->FindByNameFlat("clock_image");
    ASSERT_TRUE(own != nullptr && own->element);
    static_cast<rObjImage&>(*own->element).picture.reset(solid_picture(2, 2, kGreen));
    image_named(*d, "party_image", true).picture.reset(solid_picture(2, 2, kRed));
    image_named(*d, "clock_image", true).picture.reset(solid_picture(2, 2, kBlue));
    d->own_countdown.identifier = c.identifier;
    auto t = paint_back(*d);
    const double at = c.seen.a != 0 && c.seen.b == 255 ? px(0.65) : px(0.25);
    EXPECT_TRUE(is(*t, at, at, c.seen)) << c.use << " " << c.identifier;
  }
  // The resources' clock image drawn by itself under "clock" would lead back to itself: it is skipped.
  auto d = design_of("~{draw_image <name=clock_image;x=0.1;y=0.1;width=0.3;height=0.3>}", "");
  d->settings.use_clock_image = 1;
  rObjImage& self = image_named(*d, "clock_image", true);
  self.picture.reset(solid_picture(2, 2, kBlue));
  d->own_countdown.identifier = "clock";
  FrameTarget t(380);
  self.Draw(t.surface, *d);
  EXPECT_EQ(alpha_at(t, 100, 100), 0);
}

TEST(DesignImageDrawing, WebImageWithoutDownloadGetsNoTimerAndDrawsNothing) {
  const struct {
    const char* download;
    bool needs;
  } cases[] = {{"no", false}, {"yes", true}};
  for (const auto& c : cases) {
    // Port 9 of the loopback discards; no test here waits for an answer.
    auto d = design_of("", std::string("~{draw_image <name=cam;x=0.1;y=0.1;width=0.3;height=0.3;webimg=yes;"
                                       "link=\"http://127.0.0.1:9/cam.png\";dowimg=") +
                               c.download + ">}");
    rObjImage& cam = image_named(*d, "cam");
    EXPECT_EQ(cam.NeedsWebImages(), c.needs) << c.download;
    EXPECT_EQ(d->NeedsWebImages(), c.needs) << c.download;
    if (c.needs) continue;
    cam.AllowWebImages(true, d.get());
    EXPECT_EQ(cam.web_timer, nullptr);
    auto t = paint_back(*d);
    EXPECT_EQ(alpha_at(*t, px(0.25), px(0.25)), 0);
  }
}

const std::string kTallDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><rect width=\"10\" height=\"20\" "
    "fill=\"#ff0000\"/></svg>";

std::unique_ptr<rnd::cImageSVG> drawing(const std::string& text) {
  auto flow = pmk::cMemoryFlow::CreateFrom(text.data(), int64_t(text.size()));
  auto svg = std::make_unique<rnd::cImageSVG>();
  const bool ok = flow.Open() && svg->Open(&flow, nullptr);
  flow.Close();
  return ok ? std::move(svg) : nullptr;
}

TEST(DesignSvgDrawing, AZeroSideFollowsTheOtherSidesScale) {
  // The 10 x 20 drawing at height 0.4 F (107.5 pixels) is 53.7 pixels wide when its width is 0 and
  // fills the whole square when both sides are given.
  const struct {
    const char* width;
    bool right_half;  // the pixel at 3/4 of the square's width is painted
    const char* png;
  } cases[] = {{"0", false, "design_svg_aspect.png"}, {"0.4", true, "design_svg_stretched.png"}};
  for (const auto& c : cases) {
    auto d =
        design_of("", std::string("~{draw_svg <name=logo;x=0.1;y=0.1;height=0.4;width=") + c.width + ">}");
    rDrawEntry* e = d->FindEntryByName("logo");
    ASSERT_TRUE(e != nullptr && e->element);
    auto& svg = static_cast<rObjSVG&>(*e->element);
    svg.picture = drawing(kTallDrawing);
    ASSERT_NE(svg.picture, nullptr);
    auto t = paint_back(*d, c.png);
    const double left = px(0.1), top = px(0.1), side = 0.4 * kFace;
    EXPECT_TRUE(is(*t, left + side / 4, top + side / 2, kRed)) << c.width;
    EXPECT_TRUE(is(*t, left + side / 2 - 3, top + side - 3, kRed)) << c.width;
    EXPECT_EQ(alpha_at(*t, left + side / 2 + 3, top + side / 2) == 255, c.right_half) << c.width;
    EXPECT_EQ(alpha_at(*t, left + side * 3 / 4, top + side / 2) == 255, c.right_half) << c.width;
    EXPECT_EQ(alpha_at(*t, left + side / 4, top + side + 3), 0) << c.width;
  }
}

TEST(DesignSvgDrawing, UseTransformWithoutAMatrixDrawsIntoTheBox) {
  auto d = design_of("", "~{draw_svg <name=logo;x=0.1;y=0.1;width=0.4;height=0.4;usetransf=yes>}");
  auto& svg = static_cast<rObjSVG&>(*d->FindEntryByName("logo")->element);
  svg.picture = drawing(kTallDrawing);
  ASSERT_NE(svg.picture, nullptr);
  auto t = paint_back(*d);
  EXPECT_TRUE(is(*t, px(0.45), px(0.45), kRed));
}

TEST(DesignSvgDrawing, TheNamedMatrixReplacesTheBoxAndTheAngleTurnsIt) {
  // The 10 x 20 drawing at the box's corner (x, y): through the matrix scaled by 4 it is 40 x 80; in
  // its box of width 0 and height 0.1 F (26.9) it is 13.4 x 26.9; turned 180 degrees about the box's
  // centre (x + 0 / 2, y + 13.4) it lies left of x.
  const struct {
    const char* extra;
    bool far_corner;  // (30, 60) from the corner: only the scaled drawing reaches it
    bool right;       // (6, 13): the drawing as it stands
    bool left;        // (-6, 13): the turned drawing
  } cases[] = {{";transform=m;usetransf=yes", true, true, false},
               {";transform=m;usetransf=no", false, true, false},
               {";angle=\"180\"", false, false, true}};
  for (const auto& c : cases) {
    auto d = design_of("", std::string("~[matrix <name=m>]~{scale <x=\"4\";y=\"4\">}~]"
                                       "~{draw_svg <name=logo;x=0.1;y=0.1;width=0;height=0.1") +
                               c.extra + ">}");
    auto& svg = static_cast<rObjSVG&>(*d->FindEntryByName("logo")->element);
    svg.picture = drawing(kTallDrawing);
    ASSERT_NE(svg.picture, nullptr);
    auto t = paint_back(*d);
    const double x = px(0.1), y = px(0.1);
    EXPECT_EQ(alpha_at(*t, x + 30, y + 60) == 255, c.far_corner) << c.extra;
    EXPECT_EQ(alpha_at(*t, x + 6, y + 13) == 255, c.right) << c.extra;
    EXPECT_EQ(alpha_at(*t, x - 6, y + 13) == 255, c.left) << c.extra;
  }
}

TEST(DesignSvgDrawing, AResourceLendsItsDrawing) {
  // The element naming the resources' SVG entry draws that entry's drawing, as a digit position
  // draws its glyph; without the drawing there is nothing to draw.
  for (const bool loaded : {true, false}) {
    auto d = design_of("~[draw_svg <name=glyph;x=0;y=0;width=0;height=0>]~]",
                       "~[draw_svg <name=logo;x=0.1;y=0.1;width=0;height=0.1;resource=glyph>]~]");
    auto& logo = static_cast<rObjSVG&>(*d->FindEntryByName("logo")->element);
    ASSERT_EQ(logo.resource_flag, 1);
    if (loaded) static_cast<rObjSVG&>(*d->FindResource("glyph")->element).picture = drawing(kTallDrawing);
    auto t = paint_back(*d);
    EXPECT_EQ(is(*t, px(0.1) + 6, px(0.1) + 13, kRed), loaded);
    EXPECT_EQ(alpha_at(*t, px(0.1) + 6, px(0.1) + 13) == 0, !loaded);
  }
}

TEST(DesignSvgDrawing, ADigitReadOutPaintsItsGlyphsInItsPositions) {
  // At 7:00 the hour group "07" shows the red 0 glyph in its first position and the blue 7 in its
  // second; the positions, hidden by their names, draw nothing of their own.
  const std::string blue_drawing =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\"><rect width=\"10\" height=\"20\" "
      "fill=\"#0000ff\"/></svg>";
  auto d = design_of(
      "~<#hours:text=\"#hh[value=THR, digits=2]\">"
      "~[draw_svg <name=clock_digit0;x=0;y=0;width=0;height=0>]~]"
      "~[draw_svg <name=clock_digit7;x=0;y=0;width=0;height=0>]~]",
      "~{draw_svg <name=hidden_hh_d1;x=0.1;y=0.1;width=0.1;height=0.2>}"
      "~{draw_svg <name=hidden_hh_d2;x=0.3;y=0.1;width=0.1;height=0.2>}"
      "~{svg_digits <name=clock;mask=\"#hours\">}");
  static_cast<rObjSVG&>(*d->FindResource("clock_digit0")->element).picture = drawing(kTallDrawing);
  static_cast<rObjSVG&>(*d->FindResource("clock_digit7")->element).picture = drawing(blue_drawing);
  auto t = std::make_unique<FrameTarget>(380);
  const pmk::rTime seven{7, 0, 0, 0};
  d->BeginFrame(&t->surface, &t->font, nullptr, &seven, nullptr, nullptr, false);
  d->DrawBack(false, false);
  test_support::write_png(test_support::test_output_dir() / "design_svg_digits.png", 380, 380,
                          t->bitmap.Row(0), int(t->bitmap.RowBytes()), test_support::png_layout::rgba32);
  EXPECT_TRUE(is(*t, px(0.15), px(0.2), kRed)) << pixel_text(*t, px(0.15), px(0.2));
  EXPECT_TRUE(is(*t, px(0.35), px(0.2), kBlue)) << pixel_text(*t, px(0.35), px(0.2));
  EXPECT_EQ(alpha_at(*t, px(0.25), px(0.2)), 0);
}

TEST(DesignImageDrawing, TheAngleTurnsThePictureAboutTheBoxCentre) {
  // A box 0.6 x 0.2 F about (0.4, 0.2) F turned 90 degrees stands 0.2 wide and 0.6 high.
  const struct {
    const char* angle;
    bool upright;
  } cases[] = {{"", false}, {";angle=\"90\"", true}};
  for (const auto& c : cases) {
    auto d = design_of(
        "", std::string("~{draw_image <name=pic;x=0.1;y=0.1;width=0.6;height=0.2") + c.angle + ">}");
    image_named(*d, "pic").picture.reset(solid_picture(3, 1, kGreen));
    auto t = paint_back(*d);
    EXPECT_EQ(is(*t, px(0.4), px(0.45), kGreen), c.upright) << c.angle;
    EXPECT_EQ(is(*t, px(0.15), px(0.2), kGreen), !c.upright) << c.angle;
    EXPECT_TRUE(is(*t, px(0.4), px(0.2), kGreen)) << c.angle;
  }
}

TEST(DesignLineDrawing, ABeginHeadShortensALongLineBySixSizes) {
  // Pen 2 wide with butt caps, the begin head on at size 1 with a shape that paints nothing, so that
  // only the stroke shows: a line of 10 pixels from x 100 is stroked from 106; one of 4 keeps its
  // length, and its head goes back to the standard shape after it.
  const struct {
    double x2;
    double painted_from, painted_to;  // pixel centres fully painted on the axis
    double partial;                   // a pixel the edge of the head crosses
  } cases[] = {{110, 106.5, 109.5, 0},
               // The stroke to 104 and the moved head, a dart from its tip at P1 to its notch 6
               // units on, on the axis.
               {104, 100.5, 105.5, 106.5}};
  for (const auto& c : cases) {
    auto d = design_of("", "");
    rObjLine line;
    // Scene units as drawn (the surface maps one to a pixel).
    const auto set = [](rAValue& v, double scene) {
      v.kind = avNumber;
      v.scaled = scene;
    };
    set(line.x1, 100);
    set(line.y1, 50);
    set(line.x2, c.x2);
    set(line.y2, 50);
    FrameTarget t(380);
    rnd::cRendererSurface& s = t.surface;
    s.SetPenColorARGB(0xFF000000);
    s.SetPenWidth(2);
    s.SetPenCap(0);
    s.ResetPenArrows();
    s.SetPenArrowScale(1.0);
    s.SetPenArrowBeginSize(1);
    // A small square far off the line stands for the head.
    s.AddPenArrowBeginSegment(rnd::cpMoveTo, 40, 40, 0, 0, 0, 0);
    s.AddPenArrowBeginSegment(rnd::cpLineTo, 42, 40, 0, 0, 0, 0);
    s.AddPenArrowBeginSegment(rnd::cpLineTo, 42, 42, 0, 0, 0, 0);
    s.AddPenArrowBeginSegment(rnd::cpClose, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(s.IsPenArrowBeginOn());
    ASSERT_FALSE(s.IsPenArrowEndOn());
    line.Draw(s, *d);
    test_support::write_png(
        test_support::test_output_dir() / ("design_line_" + std::to_string(int(c.x2)) + ".png"), 380, 380,
        t.bitmap.Row(0), int(t.bitmap.RowBytes()), test_support::png_layout::rgba32);
    const double long_line = c.x2 - 100 >= 6;
    for (double x = 95.5; x < 115; x += 1) {
      if (x == c.partial) continue;
      const bool inside = x >= c.painted_from && x <= c.painted_to;
      EXPECT_EQ(alpha_at(t, x, 50), inside ? 255 : 0) << "x2 " << c.x2 << " at " << x;
    }
    if (long_line) {
      EXPECT_EQ(s.State().mArrowBegin.Count(), 4u) << "a long line leaves the head as it was";
    } else {
      // The moved head's wings reach 8 units along and 3 across: (7.5, 2.5) from P1 lies in one.
      EXPECT_GT(alpha_at(t, 107.5, 52.5), 0);
      ASSERT_EQ(s.State().mArrowBegin.Count(), 5u);
      EXPECT_DOUBLE_EQ(s.State().mArrowBegin.Entry(1)->p[0], -6.0);
      EXPECT_DOUBLE_EQ(s.State().mArrowBegin.Entry(3)->p[0], 0.0);
    }
  }
}

TEST(DesignPolygonDrawing, PointsAreTakenAtTheFirstDrawOnly) {
  // A filled triangle whose lowest point then moves up to the top edge: later frames keep the first
  // shape; a polygon whose points are taken again (evaluated dropped) shows the move.
  auto d = design_of("",
                     "~<penoff>~<fillcolor=[0,0,0,255]>"
                     "~{draw_polygon <name=tri;closed=yes;points=[0.1,0.1,0.9,0.1,0.5,0.9]>}");
  auto& polygon = static_cast<rObjPolygon&>(*d->FindEntryByName("tri")->element);
  const double inside_x = px(0.5), inside_y = px(0.6);
  EXPECT_EQ(alpha_at(*paint_back(*d), inside_x, inside_y), 255);
  polygon.points[2]->y.scaled = px(0.1);
  EXPECT_EQ(alpha_at(*paint_back(*d), inside_x, inside_y), 255) << "the first shape is kept";
  polygon.evaluated.clear();
  EXPECT_EQ(alpha_at(*paint_back(*d), inside_x, inside_y), 0) << "taken again, the triangle is flat";
}

TEST(DesignPackedDrawing, APackedDesignWithEveryKindOfBlockLoadsAndPaints) {
  // A container with a 4 x 3 picture, a compressed SVG drawing, a sound and a web picture that a
  // server inside the test hands out: loaded by the loader job, the web picture permitted and awaited,
  // then the back layer painted. Each picture fills its own quarter of the face.
  platform::virtual_clock clock;
  platform::headless_window_system windows{clock};
  platform::scoped_window_system use{windows};
  test_support::http_test_server server;
  test_support::http_reply reply;
  reply.body = design_test::solid_png(5, 4, 30, 160, 60);
  server.set("/cam.png", reply);

  const std::string document =
      "~\\dialora@clock\\\r\n~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n"
      "~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n~{initialize}\r\n"
      "~[resources <group>]\r\n~{embedded <name=alarm_sound;filename=\"ring.wav\";link=\"uid:3\">}\r\n~]\r\n"
      "~[back <group>]\r\n"
      "~{draw_image <name=face;x=0.05;y=0.05;width=0.4;height=0.4;link=\"img:1\">}\r\n"
      "~{draw_svg <name=logo;x=0.55;y=0.05;width=0;height=0.4;link=\"svg:2\">}\r\n"
      "~{draw_image <name=cam;x=0.05;y=0.55;width=0.4;height=0.4;webimg=yes;link=\"" +
      server.url("/cam.png") + "\">}\r\n~]\r\n~\\\\";
  dlpack::Writer w;
  w.Image(1, design_test::solid_png(4, 3, 0, 128, 255));
  w.Data(2, dlpack::deflate_bytes(kTallDrawing));
  w.Data(3, std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  w.Document(document);
  const std::string bytes = w.Finish();
  auto flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  ASSERT_TRUE(flow.Open());
  cLoadSkin job("", cnXFileHeader, &flow);
  ASSERT_TRUE(job.Start(false));
  std::unique_ptr<rSkinClock> d = job.DetachClock();
  ASSERT_NE(d, nullptr);
  const void* sound = nullptr;
  int32_t sound_size = 0;
  ASSERT_TRUE(d->FindResource("alarm_sound")->element->Data(1, sound, sound_size));
  EXPECT_EQ(sound_size, 16);

  std::atomic<int> changes{0};
  d->on_change = [&](void*) { ++changes; };
  d->AllowWebImages(true);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (changes == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(changes, 1);

  d->Lock();
  auto t = paint_back(*d, "design_packed.png");
  d->Unlock();
  const struct {
    double x, y;  // face units, inside a quarter
    rgba colour;
  } points[] = {
      {0.1, 0.1, rgba{0, 128, 255, 255}},
      {0.4, 0.4, rgba{0, 128, 255, 255}},  // the packed picture
      {0.6, 0.1, kRed},
      {0.7, 0.4, kRed},               // the drawing's left half
      {0.9, 0.25, rgba{0, 0, 0, 0}},  // right of it: 10 x 20 kept
      {0.1, 0.6, rgba{30, 160, 60, 255}},
      {0.4, 0.9, rgba{30, 160, 60, 255}},  // the web picture
      {0.6, 0.6, rgba{0, 0, 0, 0}},        // the empty quarter
  };
  for (const auto& p : points)
    EXPECT_TRUE(is(*t, px(p.x), px(p.y), p.colour))
        << p.x << ", " << p.y << ": " << pixel_text(*t, px(p.x), px(p.y));
  d.reset();
  EXPECT_TRUE(server.wait_idle(std::chrono::milliseconds(2000)));
}

}  // namespace
