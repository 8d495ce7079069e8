/*
 * Checks gradient definitions all the way from document text to painted pixels. The text is parsed
 * into an rGradient record, whose fields are compared directly, written out again as text, or
 * turned into a renderer gradient that becomes the fill or pen of a surface. The record owns that
 * renderer gradient and returns the same one after a successful build, so fields have to be set
 * before the first build or apply. The painted tests fill a rectangle on a small bitmap and judge
 * single pixels. The distortion animator is stepped with explicit times instead of a clock, which
 * makes its values repeatable.
 */
#include "design/com_gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "framework/pmk_write_flow.h"
#include "render/pmk_renderer_surface.h"
#include "tests/design/container_fixtures.h"
#include "tests/design/design_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace dsn {
namespace {

using design_test::parse;

// Reads the first structure of the text into a new record with the label.
std::unique_ptr<rGradient> read(const std::string& text, std::string_view label = "") {
  auto g = std::make_unique<rGradient>();
  // The cursor points into the tokens of p, so p has to live until the last look at the cursor.
  // The record is filled by then and can outlive both.
  const auto p = parse(text);
  const mkp::rRMToken* cursor = p.find(mkp::RMT_STRUCTURE);
  EXPECT_TRUE(g->Read(cursor, label)) << text;
  // A successful Read moves the cursor from the opening token to the structure's end, past any
  // colour stops inside. These are EXPECT checks, so after a failed read the caller still gets a
  // record, and its own checks run too.
  EXPECT_TRUE(cursor != nullptr && cursor->kind == mkp::RMT_STRUCTURE_END) << text;
  return g;
}

// The colour stops of a built ramp gradient as (offset, 0xAARRGGBB) in ramp order.
struct Stop {
  double offset;
  uint32_t argb;
  // Offsets are compared without a tolerance, so expected values must be exact in binary, such as
  // 0.25 or 1 - 0.25 = 0.75.
  bool operator==(const Stop&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << "{" << s.offset << ", 0x" << std::hex << s.argb << std::dec << "}";
}
std::vector<Stop> stops_of(rnd::cGradient* g) {
  std::vector<Stop> out;
  auto* ramp = dynamic_cast<rnd::cGradientColorRamp*>(g);
  // A null gradient also ends here, because a dynamic_cast of null gives null. The empty list then
  // shows up as a failed comparison instead of a crash.
  if (ramp == nullptr) return out;
  // NextStop takes no argument: the ramp itself remembers how far the walk has come, so two walks
  // over one ramp cannot be mixed.
  for (const rnd::rColorStop* s = ramp->FirstStop(); s != nullptr; s = ramp->NextStop()) {
    const uint32_t c = s->color;  // bytes R, G, B, A in memory
    // Read as a little-endian number the bytes are 0xAABBGGRR, so red and blue change places while
    // alpha and green stay. Opaque red is FF 00 00 FF in memory, read as 0xFF0000FF, and becomes
    // 0xFFFF0000.
    out.push_back({s->offset, (c >> 24) << 24 | (c & 0xFF) << 16 | (c >> 8 & 0xFF) << 8 | (c >> 16 & 0xFF)});
  }
  return out;
}

TEST(DesignGradient, NamesConvertExactlyWithTheirOwnFallbacks) {
  EXPECT_EQ(gradient_kind_from_name("LINEAR_X"), gkindLinearX);
  EXPECT_EQ(gradient_kind_from_name("linear_x"), gkindNone);
  // 14 still has a name, while 15 below falls back to NONE.
  EXPECT_EQ(gradient_kind_from_name("GOURAUD_RECTANGLES"), 14);
  EXPECT_EQ(gradient_kind_name(15), "NONE");
  EXPECT_EQ(gradient_kind_name(gkindXYSqrt), "XY_SQRT");
  EXPECT_EQ(gradient_pattern_from_name("Reflect"), gpatNone);
  EXPECT_EQ(gradient_pattern_name(3), "NONE");
  // Unknown distortion names become swirl then wave, where unknown kinds and patterns become none.
  // The number 7 takes the same fallback on its way to a name.
  EXPECT_EQ(gradient_distortion_from_name("FOO"), gdistSwirlWave);
  EXPECT_EQ(gradient_distortion_from_name("WAVE"), gdistWave);
  EXPECT_EQ(gradient_distortion_name(7), "SWIRL_WAVE");
}

TEST(DesignGradient, KeysIgnoreCaseButNamesDoNot) {
  const auto g = read("~[gradient <kind=linear_x;DIST=FOO;Patt=REFLECT;C1=none;ALPHA=128;d2=50;fx=3>]~]");
  // A text in the wrong case still counts as a value: linear_x does not keep the new record's
  // LINEAR_X but replaces it with none.
  EXPECT_EQ(g->kind, gkindNone);
  EXPECT_EQ(g->distortion, gdistSwirlWave);
  EXPECT_EQ(g->pattern, gpatReflect);
  // The colour none is stored as 0 with its alpha included, so it is transparent, unlike the
  // opaque black 0xFF000000.
  EXPECT_EQ(g->color1, 0u);
  EXPECT_EQ(g->alpha, 128);
  EXPECT_EQ(g->d2, 50.0);
  EXPECT_EQ(g->fx, 3.0);  // an integer where a number is expected
  EXPECT_EQ(read("~[gradient <KIND=RADIAL>]~]")->kind, gkindRadial);
}

TEST(DesignGradient, MalformedValuesAndDeclarationsLeaveTheNewRecordsValues) {
  // The values are wrong in different ways: a fraction for a whole number, a text for a number, a
  // colour with two channels, a number for a yes or no, and an unknown key. A bad value must not
  // spoil the pairs after it, so the good bmpfn stands last.
  const auto g = read(
      "~[gradient "
      "<#kind=RADIAL;steps=1.5;d1=\"x\";c2=[1,2];fitto=0;tieto=maybe;dxph=On;unknown=1;bmpfn=\"a\"\"b\">]~]");
  EXPECT_EQ(g->kind, gkindLinearX);  // a declaration is no value
  EXPECT_EQ(g->steps, 256);
  EXPECT_EQ(g->d1, 0.0);
  EXPECT_EQ(g->color2, 0xFF000000u);
  EXPECT_EQ(g->fit_to, 1);  // not a text: left alone
  EXPECT_EQ(g->tie_to, 0);  // a text other than true, on, yes
  EXPECT_EQ(g->animate_phase, 1);
  // Inside quotes a doubled quote stands for one quote character, so the seven characters in the
  // text, outer quotes excluded down to a, two quotes and b, give three.
  EXPECT_EQ(g->picture_file, "a\"b");
}

TEST(DesignGradient, NewRecordWritesItsDefaultsInKeyOrder) {
  rGradient g;
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  // The arguments after the flow are the indent, ready-made pairs put in front of the record's
  // own, and the label. The indent is repeated before the closing mark, and an empty label leaves
  // out the @ part.
  g.Write(flow, "  ", "id=4;", "");
  EXPECT_EQ(design_test::written(flow),
            "  ~[gradient <id=4;kind=LINEAR_X;used=no;patt=NONE;fitto=yes;tieto=yes;flips=no;alpha=255;"
            "steps=256;d1=0.00;d2=1000.00;fx=0.00;fy=0.00;c1=[255,255,255,255];c2=[0,0,0,255];ofsx=0.00;"
            "ofsy=0.00;skwx=0.00;skwy=0.00;szdx=0.00;szdy=0.00;rang=0.00;bmpfn=\"\";duse=no;dist=WAVE;"
            "dscx=0.00;dscy=0.00;dsms=10;dspe=1.0000;dipe=0.5000;dsam=100.0000;diam=0.5000;dsph=0.0000;"
            "diph=0.1000;dxpe=no;dxam=no;dxph=yes;stoo=no;maxs=5;refn=0>]\r\n"
            "  ~]\r\n");
}

TEST(DesignGradient, WrittenDefinitionReadsBackWithItsStops) {
  // The numbers fit the decimals that Write prints, such as -7.25 with two and 2.125 with four.
  // More digits would be rounded away and the values would not survive the round trip.
  const auto g = read(
      "~[gradient@Face <kind=RADIAL_FOCUS;patt=REPEAT;flips=yes;alpha=200;d1=-2.5;fy=-7.25;c1=[1,2,3,4];"
      "c2=none;rang=33.5;bmpfn=\"say \"\"hi\"\"\";duse=yes;dist=WAVE_SWIRL;dsms=40;dspe=2.125;refn=9>"
      "]~{color_stop <offs=0.25;color=[10,20,30,40]>}~{color_stop <color=[5,6,7]>}~{color_stop}~]",
      "face ");
  // The label in the text is Face and the one asked for is "face " with a trailing space, so
  // getting here shows that neither case nor that space matters.
  ASSERT_NE(g->stops, nullptr);
  ASSERT_EQ(g->stops->Count(), 3u);
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  g->Write(flow, "", "", "Face");
  const std::string text = design_test::written(flow);
  // Missing parts of a stop are filled in: no offs gives 0, a colour with three channels gets
  // alpha 255, and a stop with no values at all has the colour none. Stops are written two spaces
  // deeper than their gradient.
  EXPECT_NE(text.find("\r\n  ~{color_stop <offs=0.250000;color=[10,20,30,40]>}\r\n"
                      "  ~{color_stop <offs=0.000000;color=[5,6,7,255]>}\r\n"
                      "  ~{color_stop <offs=0.000000;color=none>}\r\n~]\r\n"),
            std::string::npos)
      << text;
  const auto back = read(text, "FACE");
  pmk::cWriteFlow again;
  ASSERT_TRUE(again.CreateNew());
  back->Write(again, "", "", "Face");
  // Comparing the second writing with the first covers every pair that Write puts out, including
  // those not checked one by one below.
  EXPECT_EQ(design_test::written(again), text);
  EXPECT_EQ(back->kind, gkindRadialFocus);
  EXPECT_EQ(back->picture_file, "say \"hi\"");
  EXPECT_EQ(back->distortion, gdistWaveSwirl);
  EXPECT_EQ(back->picture_number, 9);
}

TEST(DesignGradient, ReadMatchesItsLabelOnly) {
  const auto p = parse("~[gradient@fill <kind=XY>]~]");
  rGradient g;
  const mkp::rRMToken* cursor = p.find(mkp::RMT_STRUCTURE);
  EXPECT_FALSE(g.Read(cursor, ""));  // an empty label matches only an unlabelled structure
  // The same cursor is passed on after each mismatch, and the match further down succeeds with it,
  // so a refused Read leaves the cursor on the structure.
  EXPECT_FALSE(g.Read(cursor, "pen"));
  const mkp::rRMToken* none = nullptr;
  EXPECT_FALSE(g.Read(none, ""));
  // The refused reads have not touched the record: it still has the kind of a new one.
  EXPECT_EQ(g.kind, gkindLinearX);
  EXPECT_TRUE(g.Read(cursor, "FILL"));
  EXPECT_EQ(g.kind, gkindXY);
}

TEST(DesignGradient, ReadingTwiceKeepsOnlyTheSecondStops) {
  rGradient g;
  // The first text leaves two stops in the record. If Read added to them instead of starting
  // afresh, the count below would be 3.
  for (const char* text : {"~[gradient]~{color_stop <offs=0.1>}~{color_stop <offs=0.2>}~]",
                           "~[gradient]~{color_stop <offs=0.7>}~]"}) {
    const auto p = parse(text);
    const mkp::rRMToken* cursor = p.find(mkp::RMT_STRUCTURE);
    ASSERT_TRUE(g.Read(cursor, ""));
  }
  ASSERT_NE(g.stops, nullptr);
  ASSERT_EQ(g.stops->Count(), 1u);
  EXPECT_EQ(g.stops->FirstEntry()->offset, 0.7);
}

TEST(DesignGradient, StopsAreClampedAndFlipped) {
  const char* stops =
      "~{color_stop <offs=1.7;color=[0,255,0]>}~{color_stop <offs=-0.2;color=[0,0,255]>}"
      "~{color_stop <offs=0.25;color=[9,9,9]>}~]";
  // Offsets are clamped to 0..1 before sorting: 1.7 becomes 1.0 and shares the end with colour 2,
  // -0.2 becomes 0.0 and shares the start with colour 1.
  const auto plain = read(std::string("~[gradient <c1=[255,0,0];c2=[255,255,255]>]") + stops);
  // Ramp order: by offset, equal offsets in the order they were added (colour 1, the stops, colour 2).
  EXPECT_EQ(
      stops_of(plain->BuildRendererGradient()),
      (std::vector<Stop>{
          {0.0, 0xFFFF0000}, {0.0, 0xFF0000FF}, {0.25, 0xFF090909}, {1.0, 0xFF00FF00}, {1.0, 0xFFFFFFFF}}));
  // Flipping replaces each offset by 1 minus its clamped value, so 0.25 moves to 0.75. It is no
  // plain reversal of the list: green and white now meet at 0, and green still comes first because
  // it was added first.
  const auto flipped = read(std::string("~[gradient <flips=yes;c1=[255,0,0];c2=[255,255,255]>]") + stops);
  EXPECT_EQ(
      stops_of(flipped->BuildRendererGradient()),
      (std::vector<Stop>{
          {0.0, 0xFF00FF00}, {0.0, 0xFFFFFFFF}, {0.75, 0xFF090909}, {1.0, 0xFFFF0000}, {1.0, 0xFF0000FF}}));
}

TEST(DesignGradient, BuildSetsThePlacementOnce) {
  struct Case {
    double size_x;
    double want_sx;
  } const cases[] = {{0.0, 1.0}, {2500.0, 2.0}, {-2500.0, 0.0}, {1250.0, 1.5}};
  // The scale is 1 + size / 2500: 1250 gives 1.5, and -2500 gives 0, which flattens the gradient.
  // The fixed size_y of -1250 gives 0.5 in the same way.
  for (const Case& c : cases) {
    rGradient g;
    g.kind = gkindRadial;  // turns about its origin, so an unturned matrix holds the scale alone
    g.size_x = c.size_x;
    g.size_y = -1250.0;
    g.offset_x = 7.0;
    rnd::cGradient* r = g.BuildRendererGradient();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetMatrix()->sx, c.want_sx) << c.size_x;
    EXPECT_EQ(r->GetMatrix()->sy, 0.5);
    EXPECT_EQ(r->GetMatrix()->tx, 7.0);
    EXPECT_EQ(r->GetD2(), 1000.0);
    EXPECT_EQ(r->GetMaxColors(), 256);
    EXPECT_EQ(r->Kind(), rnd::gkRadial);
    // Kept as built: a later change of the definition does not reach it.
    g.size_x = 9999.0;
    g.color1 = 0xFF123456;
    // The second build returns the first object, so neither the new size nor the new colour 1
    // shows up in it. The front stop is still the white of a new record.
    EXPECT_EQ(g.BuildRendererGradient(), r);
    EXPECT_EQ(r->GetMatrix()->sx, c.want_sx);
    EXPECT_EQ(stops_of(r).front().argb, 0xFFFFFFFFu);
  }
}

TEST(DesignGradient, KindsWithoutARendererLeaveTheSurfaceUntouched) {
  auto bmp = std::make_unique<img::cBitmap>(4, 4, img::kind32RGBA);
  ASSERT_TRUE(bmp->Create(0, 0));
  rnd::cSurfaceBitmap target;
  ASSERT_TRUE(target.Attach(bmp.get()));
  rnd::cRendererSurface surface;
  ASSERT_TRUE(surface.Attach(&target));
  // 15 lies beyond the named kinds, and the bitmap kind is here because the record has neither a
  // picture nor a file name to load one from.
  const uint8_t kinds[] = {gkindNone, gkindContour, gkindGouraudTriangles, gkindGouraudRectangles,
                           15,        gkindBitmap};
  for (uint8_t kind : kinds) {
    rGradient g;
    g.kind = kind;
    // A solid fill and a swirl are set as marks beforehand. A refused apply has to leave both
    // alone, so it must find out that there is no gradient before it changes the surface.
    surface.SetFillColorARGB(0xFF102030);
    surface.EnableSwirl();
    EXPECT_EQ(g.BuildRendererGradient(), nullptr) << int(kind);
    EXPECT_FALSE(g.ApplyAsFill(surface)) << int(kind);
    EXPECT_FALSE(g.ApplyAsPen(surface)) << int(kind);
    EXPECT_TRUE(surface.IsFillSolid());
    EXPECT_TRUE(surface.IsDistortionOn());
  }
}

TEST(DesignGradient, ApplySetsFillOrPenAndTheDistortionInItsOrder) {
  auto bmp = std::make_unique<img::cBitmap>(4, 4, img::kind32RGBA);
  ASSERT_TRUE(bmp->Create(0, 0));
  rnd::cSurfaceBitmap target;
  ASSERT_TRUE(target.Attach(bmp.get()));
  rnd::cRendererSurface surface;
  ASSERT_TRUE(surface.Attach(&target));
  struct Case {
    uint8_t distortion;
    int wave_order, swirl_order;
  } const cases[] = {{gdistWave, 1, 0}, {gdistSwirl, 0, 1}, {gdistWaveSwirl, 1, 2}, {gdistSwirlWave, 2, 1}};
  // In the expected orders 1 runs first, 2 runs second and 0 means that the effect is off.
  for (const Case& c : cases) {
    rGradient g;
    g.distortion_on = 1;
    g.distortion = c.distortion;
    g.distortion_cx = 3.0;
    g.period = 2.5;
    g.amplitude = 0.0;  // the surface makes it 0.01
    g.phase = 4.0;
    surface.EnableWave();  // reset first: nothing of an earlier distortion stays
    surface.EnableSwirl();
    // With the pen off beforehand, the later check for a solid pen shows that the apply itself
    // switched it on.
    surface.PenOff();
    ASSERT_TRUE(g.ApplyAsPen(surface));
    const auto& d = surface.State().mDistortion;
    EXPECT_EQ(d.mWaveOrder, c.wave_order) << int(c.distortion);
    EXPECT_EQ(d.mSwirlOrder, c.swirl_order) << int(c.distortion);
    EXPECT_EQ(d.mDistortionCenterX, 3.0);
    EXPECT_EQ(d.mDistortionPeriod, 2.5);
    EXPECT_EQ(d.mDistortionAmplitude, 0.01);
    EXPECT_EQ(d.mDistortionPhase, 4.0);
    EXPECT_TRUE(surface.IsPenSolid());
    // The surface points at the record's own renderer gradient, so the record has to stay alive
    // while the surface paints with it.
    EXPECT_EQ(surface.State().mPenGradient, g.renderer.get());
    EXPECT_EQ(surface.GetPenDistortion(), 1);
  }
  rGradient off;
  surface.EnableWave();
  surface.FillOff();
  ASSERT_TRUE(off.ApplyAsFill(surface));
  // Unlike a refused apply, a successful one with distortion off clears the wave that was set
  // before.
  EXPECT_FALSE(surface.IsDistortionOn());
  EXPECT_EQ(surface.GetFillGradient(), off.renderer.get());
}

TEST(DesignGradient, AnimatedPhaseRisesPastItsBoundThenFalls) {
  rGradient g;
  g.distortion_on = 1;
  g.step_interval = 10;
  rDistortionAnimator a;
  a.Init();
  // Reset takes over the start values and settings of the record and sets the time of the last
  // step to 0. The phase is animated without being asked for, since a new record has that switched
  // on.
  a.Reset(g);
  a.Step(5.0);  // less than the interval after the reset's time 0
  EXPECT_EQ(a.phase, 0.0);
  a.Step(10.0);
  EXPECT_NEAR(a.phase, 0.1, 1e-12);
  // Only 9 have passed since the step at 10, so the phase stays. The interval counts from the last
  // step, not from the last call.
  a.Step(19.0);
  EXPECT_NEAR(a.phase, 0.1, 1e-12);
  double now = 10.0;
  double previous = a.phase;
  int steps = 1;
  // With 0.1 a step this takes about 5,000 steps. The limit of 10,000 ends the loop if the phase
  // never gets past its bound.
  while (a.phase <= 499.9 && steps < 10000) {
    now += 10.0;
    a.Step(now);
    EXPECT_NEAR(a.phase - previous, 0.1, 1e-9) << steps;
    previous = a.phase;
    ++steps;
  }
  EXPECT_GT(a.phase, 499.9);
  EXPECT_LT(a.phase, 500.0 + 1e-6);
  const double top = a.phase;
  // The step that passes 499.9 keeps its value, near 500, and only turns the direction. The fall
  // starts with the next step and goes on after that, even while the phase is still close to the
  // bound.
  a.Step(now + 10.0);
  EXPECT_NEAR(a.phase, top - 0.1, 1e-9);
  a.Step(now + 20.0);
  EXPECT_NEAR(a.phase, top - 0.2, 1e-9);
  EXPECT_EQ(a.period, 1.0);  // not animated
  EXPECT_EQ(a.amplitude, 100.0);
}

TEST(DesignGradient, AnimatorStepsKeepTheirDirectionWhenTheIncrementChanges) {
  rGradient g;
  g.distortion_on = 1;
  g.animate_amplitude = 1;
  // 999 and steps of 0.5 or 2 are exact in binary, so these checks can ask for equality where the
  // phase needs a tolerance.
  g.amplitude = 999.0;
  g.amplitude_increment = 0.5;
  rDistortionAnimator a;
  a.Init();
  a.Reset(g);
  a.Step(10);
  a.Step(20);  // 999.5, 1000.0: beyond 999.9, turns
  EXPECT_EQ(a.amplitude, 1000.0);
  a.Step(30);
  EXPECT_EQ(a.amplitude, 999.5);
  a.amplitude_increment = 2.0;  // a new size, the falling direction kept
  a.Step(40);
  EXPECT_EQ(a.amplitude, 997.5);
  // At 100 an interval has long passed, so the unchanged amplitude comes from the switch and not
  // from the time.
  a.distortion_on = 0;
  a.Step(100);
  EXPECT_EQ(a.amplitude, 997.5);
}

TEST(DesignGradient, AnimatorAppliesItsValuesOnlyWhenOn) {
  auto bmp = std::make_unique<img::cBitmap>(2, 2, img::kind32RGBA);
  ASSERT_TRUE(bmp->Create(0, 0));
  rnd::cSurfaceBitmap target;
  ASSERT_TRUE(target.Attach(bmp.get()));
  rnd::cRendererSurface surface;
  ASSERT_TRUE(surface.Attach(&target));
  rDistortionAnimator a;
  a.Init();
  a.period = 3.0;
  a.amplitude = 4.0;
  a.phase = 5.0;
  // Distortion is still off after Init, so nothing is handed on and the surface keeps its own
  // period of 1.0.
  a.Apply(surface);
  EXPECT_EQ(surface.State().mDistortion.mDistortionPeriod, 1.0);
  a.distortion_on = 1;
  a.Apply(surface);
  EXPECT_EQ(surface.State().mDistortion.mDistortionPeriod, 3.0);
  EXPECT_EQ(surface.State().mDistortion.mDistortionAmplitude, 4.0);
  EXPECT_EQ(surface.State().mDistortion.mDistortionPhase, 5.0);
}

// ---- painted ----

struct Canvas {
  Canvas(int32_t w, int32_t h) : bmp(std::make_unique<img::cBitmap>(w, h, img::kind32RGBA)) {
    bmp->SetBackgroundColor(0);
    EXPECT_TRUE(bmp->Create(0, 0));
    EXPECT_TRUE(target.Attach(bmp.get()));
    EXPECT_TRUE(surface.Attach(&target));
    // Transparent black everywhere means that an alpha of 0 marks a pixel nothing has painted. The
    // pen is off so that no outline mixes with the fill at the edges.
    surface.ClearARGB(0);
    surface.PenOff();
  }
  // R, G, B, A of a pixel.
  std::array<int, 4> at(int32_t x, int32_t y) const {
    const uint8_t* p = bmp->Row(y) + int64_t(x) * 4;
    // The channel positions come from the bitmap, so the tests do not depend on the order in which
    // it stores them.
    const img::rChannelOrder& o = *bmp->Order();
    return {p[o.r], p[o.g], p[o.b], p[o.a]};
  }
  void Save(const char* name) const {
    // The rows are built anew as R, G, B, A through at(), because the PNG writer expects that
    // order and tight rows of width * 4 bytes.
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < bmp->Height(); ++y) {
      for (int32_t x = 0; x < bmp->Width(); ++x) {
        const auto c = at(x, y);
        rows.insert(rows.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
      }
    }
    test_support::write_png(test_support::test_output_dir() / name, unsigned(bmp->Width()),
                            unsigned(bmp->Height()), rows.data(), bmp->Width() * 4,
                            test_support::png_layout::rgba32);
  }
  // The order matters: target refers to bmp and surface to target, and members are destroyed from
  // the last to the first, so nothing outlives what it points at.
  std::unique_ptr<img::cBitmap> bmp;
  rnd::cSurfaceBitmap target;
  rnd::cRendererSurface surface;
};

// A definition from its document text, painted as the fill of a 100 x 60 rectangle at (10, 10).
std::unique_ptr<Canvas> paint(const std::string& text, const char* file) {
  // The canvas lives on the heap because its surface points at its target, and a moved canvas
  // would leave that pointer behind.
  auto cv = std::make_unique<Canvas>(120, 80);
  auto g = read(text);
  EXPECT_TRUE(g->ApplyAsFill(cv->surface)) << text;
  // The gradient g has to live until this call has painted. The right and bottom edges are not
  // included, so the columns run from 10 to 109 and the rows from 10 to 69.
  cv->surface.Rectangle(nullptr, 10, 10, 110, 70);
  cv->Save(file);
  return cv;
}

TEST(DesignGradientPainted, LinearXRunsFromColourOneToColourTwoAcrossTheBox) {
  const auto cv =
      paint("~[gradient <kind=LINEAR_X;c1=[255,0,0];c2=[0,0,255]>]~]", "design_gradient_linear_x.png");
  // 256 is above any channel value, so the first column passes the falling check.
  int previous_red = 256;
  for (int32_t x = 10; x < 110; ++x) {
    const auto c = cv->at(x, 40);
    // Every colour of the ramp lies between red and blue: the two channels share the 255.
    EXPECT_NEAR(c[0] + c[2], 255, 1) << x;
    EXPECT_EQ(c[1], 0) << x;
    EXPECT_EQ(c[3], 255) << x;
    EXPECT_LE(c[0], previous_red) << x;
    previous_red = c[0];
    // The same colour down the column.
    EXPECT_EQ(cv->at(x, 12), c) << x;
  }
  // Fitted to the box: its first and last columns are (nearly) the two colours, its middle halfway.
  EXPECT_GE(cv->at(10, 40)[0], 250);
  EXPECT_LE(cv->at(109, 40)[0], 5);
  // Column 60 is 50 of 100 columns into the box, so about half of 255 is left.
  EXPECT_NEAR(cv->at(60, 40)[0], 128, 4);
  EXPECT_EQ(cv->at(5, 40)[3], 0);  // nothing outside the rectangle
}

TEST(DesignGradientPainted, RadialIsColourOneAtTheCentreAndSymmetric) {
  const auto cv = paint(
      "~[gradient <kind=RADIAL;c1=[255,255,0];c2=[0,0,128]>]"
      "~{color_stop <offs=0.5;color=[0,255,0]>}~]",
      "design_gradient_radial.png");
  const auto centre = cv->at(60, 40);
  // The nearest pixel lies a little off the centre. From yellow to the green stop the red falls
  // while green stays at 255, so red gets the wider margin.
  EXPECT_GE(centre[0], 240);
  EXPECT_GE(centre[1], 250);
  // Mirror images about the centre (60, 40) of the box: pixel x and 119 - x, y and 79 - y.
  for (int32_t y = 10; y < 70; y += 7) {
    for (int32_t x = 10; x < 110; x += 9) {
      const auto a = cv->at(x, y);
      const auto b = cv->at(119 - x, 79 - y);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 2) << x << "," << y;
    }
  }
}

TEST(DesignGradientPainted, ConicAndDiamondAndDistortedKindsPaintTheWholeBox) {
  const char* cases[][2] = {
      {"~[gradient <kind=CONIC;c1=[255,0,0];c2=[0,0,255]>]~]", "design_gradient_conic.png"},
      {"~[gradient <kind=DIAMOND;patt=REFLECT;d2=300;c1=[255,255,255];c2=[0,90,0]>]~]",
       "design_gradient_diamond.png"},
      {"~[gradient <kind=XY;c1=[255,255,255];c2=[90,0,90];duse=yes;dist=SWIRL;dscx=60;dscy=40;dsam=3>]~]",
       "design_gradient_swirl.png"},
  };
  for (const auto& c : cases) {
    const auto cv = paint(c[0], c[1]);
    // Only coverage is checked: every sampled pixel must be opaque whatever its colour. The
    // samples start at 11 to keep off the box's edge.
    for (int32_t y = 11; y < 70; y += 6) {
      for (int32_t x = 11; x < 110; x += 6) EXPECT_EQ(cv->at(x, y)[3], 255) << c[1] << " " << x << "," << y;
    }
    EXPECT_EQ(cv->at(2, 2)[3], 0) << c[1];
  }
}

// The spread of the red channel along row y inside the box.
int row_spread(const Canvas& cv, int32_t y) {
  // Starting at the opposite ends lets the first pixel set both. A row of one colour gives 0.
  int lo = 255;
  int hi = 0;
  for (int32_t x = 11; x < 109; ++x) {
    lo = std::min(lo, cv.at(x, y)[0]);
    hi = std::max(hi, cv.at(x, y)[0]);
  }
  return hi - lo;
}

TEST(DesignGradientPainted, WaveBendsTheBandsOfAVerticalRamp) {
  const auto plain =
      paint("~[gradient <kind=LINEAR_Y;c1=[255,128,0];c2=[0,64,255]>]~]", "design_gradient_y.png");
  const auto wave =
      paint("~[gradient <kind=LINEAR_Y;c1=[255,128,0];c2=[0,64,255];duse=yes;dist=WAVE;dspe=2;dsam=60>]~]",
            "design_gradient_wave.png");
  for (int32_t y : {20, 40, 60}) {
    EXPECT_EQ(row_spread(*plain, y), 0) << y;  // a ramp down the box is one colour along a row
    // Red falls by 255 over 60 rows, about 4 a row, so a spread above 20 means that the bands move
    // by about five rows.
    EXPECT_GT(row_spread(*wave, y), 20) << y;  // the wave moves the bands up and down along it
  }
}

TEST(DesignGradientPainted, BitmapGradientTakesItsPictureFromTheContainer) {
  // The white picture 1 is there to be passed over: only picture 4 gives the expected colour.
  const std::string bytes = dlpack::Writer()
                                .Image(1, design_test::solid_png(2, 2, 255, 255, 255))
                                .Image(4, design_test::solid_png(2, 2, 30, 160, 90))
                                .Finish();
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  ASSERT_TRUE(flow.Open());
  cXFile container;
  ASSERT_TRUE(container.Open(&flow, cnXFileHeader));
  auto g = read("~[gradient <kind=BITMAP;refn=4>]~]");
  EXPECT_EQ(g->BuildRendererGradient(), nullptr);  // no picture yet, none by file name
  // The record takes ownership of the picture. The failed build above is not remembered, so the
  // apply below builds again and finds it.
  g->picture.reset(container.GetImage(uint32_t(g->picture_number), true));
  ASSERT_NE(g->picture, nullptr);
  Canvas cv(120, 80);
  ASSERT_TRUE(g->ApplyAsFill(cv.surface));
  EXPECT_EQ(g->renderer->Kind(), rnd::gkBitmap);
  cv.surface.Rectangle(nullptr, 10, 10, 110, 70);
  cv.Save("design_gradient_bitmap.png");
  // A picture of one colour samples to that colour wherever the rectangle covers a whole pixel.
  for (int32_t y = 11; y < 69; y += 5) {
    for (int32_t x = 11; x < 109; x += 5)
      EXPECT_EQ(cv.at(x, y), (std::array<int, 4>{30, 160, 90, 255})) << x << "," << y;
  }
}

TEST(DesignGradientPainted, FlattenedOrSkewedGradientsPaintWithoutFault) {
  // The values break ordinary arithmetic: a size of -2500 makes the scale 0, d2=0 leaves a ramp
  // without length, and dspe=0 is a wave without a period. The apply must still succeed, and a
  // corner outside the box must stay unpainted; the colours inside are left open.
  for (const char* text :
       {"~[gradient <kind=RADIAL;szdx=-2500;szdy=-2500>]~]",
        "~[gradient <kind=LINEAR_X;szdx=-2500;skwx=90;skwy=-90;rang=123456789012.5>]~]",
        "~[gradient <kind=RADIAL_FOCUS;d2=0;fx=123456789012.5;duse=yes;dspe=0;dsam=123456789012.5>]~]",
        "~[gradient <kind=DIAMOND;d1=123456789012.5;d2=-123456789012.5;steps=-5;patt=REFLECT>]~]"}) {
    const auto cv = paint(text, "design_gradient_degenerate.png");
    EXPECT_EQ(cv->at(1, 1)[3], 0) << text;
  }
}

TEST(DesignGradientPainted, BitmapGradientLoadsItsPictureByFileName) {
  // Registering takes a bare pointer and a length and outlasts this test, so the bytes are static.
  static const std::string png = design_test::solid_png(3, 3, 200, 10, 20);
  ASSERT_NE(pmk::resource_register("..\\design_gradient_test.png", png.data(), int32_t(png.size())), nullptr);
  auto g = read("~[gradient <kind=BITMAP;bmpfn=\"..\\design_gradient_test.png\">]~]");
  Canvas cv(20, 20);
  // No picture is set by hand here: the build finds it itself, under the same name that was
  // registered.
  ASSERT_TRUE(g->ApplyAsFill(cv.surface));
  cv.surface.Rectangle(nullptr, 0, 0, 20, 20);
  EXPECT_EQ(cv.at(10, 10), (std::array<int, 4>{200, 10, 20, 255}));
}

}  // namespace
}  // namespace dsn
