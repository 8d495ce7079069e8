/*
 * Draws small designs frame by frame and checks which entries are run, with which numbers and at
 * which place. A design is built from texts for its resources, back and time layers; BeginFrame
 * then ties it to a target and takes over time and state, and has to come before DrawBack or
 * DrawTime. The first tests put recording elements into groups and read what they noted. The shape
 * tests paint a frame and read single pixels, or look at the built path, the pen state or the
 * written text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "design/com_obj_shapes.h"
#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "raster/ras_basics.h"
#include "render/pmk_renderer_path.h"
#include "tests/design/clock_test_design.h"
#include "tests/design/design_model_fixtures.h"
#include "tests/design/design_test_support.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

namespace {

using namespace dsn;
using design_test::FrameTarget;

constexpr double kFace = 268.70057685;     // 380 / sqrt 2
constexpr double kFaceLeft = 55.64971157;  // (380 - F) / 2

// An element that counts its drawings and keeps the frame's current number at each.
class Counter : public rObjElement {
 public:
  // The cast holds because the tests here draw the counter through an rSkinClock and no other kind
  // of design.
  void HitDraw(rnd::cRendererSurface& /*surface*/, rSkinObject& design, rnd::cHitTest* /*hit*/) override {
    numbers.push_back(static_cast<rSkinClock&>(design).frame.current_number);
  }
  std::vector<int32_t> numbers;
};

// Appends a counter to a group's list and returns a reference to it. The reference is taken before
// the pointer moves into the entry; the object itself stays where it is, so the reference is good
// as long as the entry lives. The tests call this after the text has been read, which keeps the
// counter out of the parser's way.
Counter& add_counter(cDrawEntries& list) {
  rDrawEntry* e = list.AppendEntry();
  e->kind = kindLine;
  auto counter = std::make_unique<Counter>();
  Counter& out = *counter;
  e->element = std::move(counter);
  return out;
}

std::unique_ptr<rSkinClock> design_of(const std::string& resources, const std::string& back,
                                      const std::string& time = "") {
  auto d = design_test::design_of(resources, back, time);
  EXPECT_NE(d, nullptr) << back << time;
  return d;
}

// Despite its name this writes the whole design, without hidden entries, so the callers search the
// text for fragments and do not compare all of it.
std::string written_layer(const rSkinClock& d) {
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  d.Write(flow, "", false);
  return design_test::written(flow);
}

TEST(DesignInterpreter, MarkGroupsDrawOncePerHourOrMinuteOfTheirSet) {
  const struct {
    const char* group;
    std::vector<int32_t> numbers;  // the current number at each drawing, in drawing order
  } cases[] = {
      {"type=H360;name=m", {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"type=H360;name=m;include=[3,6,9,12]", {12, 9, 6, 3}},
      {"type=H360;name=m;exclude=[12]", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    auto d = design_of("", std::string("~[foreach <group;") + c.group + ">]~]");
    FrameTarget t(64);
    const pmk::rTime time{10, 0, 0, 0};
    d->BeginFrame(&t.surface, &t.font, nullptr, &time, nullptr, nullptr, false);
    // The group was read empty, so the counter is its only content and each pass over the group
    // adds one number.
    Counter& counter = add_counter(*d->layers[1]->First()->list);
    d->DrawBack(false, false);
    EXPECT_EQ(counter.numbers, c.numbers) << c.group;
  }
  auto d = design_of(
      "", "~[foreach <group;type=M360;name=m>]~]~[foreach <group;type=M360;name=n;exclude=[5,60]>]~]");
  FrameTarget t(64);
  d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
  Counter& all = add_counter(*d->layers[1]->First()->list);
  Counter& some = add_counter(*d->layers[1]->First()->next->list);
  d->DrawBack(false, false);
  EXPECT_EQ(all.numbers.size(), 60u);
  // Sixty minutes less the two excluded ones, 5 and 60. The minute marks run up to 60, not from 0
  // to 59.
  EXPECT_EQ(some.numbers.size(), 58u);
}

TEST(DesignInterpreter, HoursAfterNoonCountOnWithThe1324View) {
  // From hour 12 on, the view adds 12 to each number: at 11 the first mark is 12, at 12 it is 24.
  // The include list still names the hours from 1 to 12.
  const struct {
    uint8_t view;
    uint16_t hour;
    int32_t first;
  } cases[] = {{0, 15, 12}, {1, 11, 12}, {1, 12, 24}, {1, 23, 24}};
  for (const auto& c : cases) {
    auto d = design_of("", "~[foreach <group;type=H360;name=m;include=[12,1]>]~]");
    d->settings.use_1324_view = c.view;
    FrameTarget t(64);
    const pmk::rTime time{c.hour, 0, 0, 0};
    d->BeginFrame(&t.surface, &t.font, nullptr, &time, nullptr, nullptr, false);
    Counter& counter = add_counter(*d->layers[1]->First()->list);
    d->DrawBack(false, false);
    ASSERT_EQ(counter.numbers.size(), 2u);
    EXPECT_EQ(counter.numbers[0], c.first) << c.hour;
    // The second mark is the one for hour 1: 12 - 11 = 1 in the plain view, 24 - 11 = 13 with the
    // hours counted on.
    EXPECT_EQ(counter.numbers[1], c.first - 11) << c.hour;
  }
}

// An hour object standing in for the object element: keeps each number it is asked to draw and where.
class HourObject : public rObjElement {
 public:
  struct Drawn {
    int32_t number;
    double x, y;
  };
  // Number groups hand the number and its place to the hour object through this method, where the
  // mark groups above reach their content through HitDraw.
  void DrawNumber(rnd::cRendererSurface& /*surface*/, rSkinObject& /*design*/, int32_t number, double x,
                  double y) override {
    drawn.push_back({number, x, y});
  }
  std::vector<Drawn> drawn;
};

TEST(DesignInterpreter, NumberGroupsPlaceTheHoursOnTheirRadius) {
  // The radius 0.4 F = 107.48 about the dial centre (190, 190); the hour object draws in face
  // coordinates, so the centre is at 134.35. Number 3 is at 0 degrees, 12 at 270.
  auto d = design_of("",
                     "~{origin <kind=SPOT>}~[foreach <group;type=N360;name=n;radius=0.4;exclude=[5]>]~]"
                     "~[foreach <group;type=SAMPLER;name=objects>]~]");
  auto hour = std::make_unique<HourObject>();
  HourObject& h = *hour;
  rDrawEntry* e = d->layers[1]->FindByName("objects")->list->AppendEntry();
  e->kind = kindObject;
  e->role = roleHOUR;
  e->element = std::move(hour);
  // The hour entry was appended by hand after the text was read, so the design has to look for its
  // special entries again; the number group draws through the hour_object set here.
  d->ResolveSpecialEntries();
  ASSERT_EQ(d->hour_object, e);
  FrameTarget t(64);
  const pmk::rTime time{14, 0, 0, 0};
  d->settings.use_1324_view = 1;
  d->BeginFrame(&t.surface, &t.font, nullptr, &time, nullptr, nullptr, false);
  d->DrawBack(false, false);
  // Twelve hours less the excluded 5. At 14 o'clock with the 1324 view they are called 13 to 24,
  // so the one left out is 17.
  ASSERT_EQ(h.drawn.size(), 11u);
  const double c = 0.5 * kFace, r = 0.4 * kFace;
  const struct {
    size_t index;
    int32_t number;
    double x, y;
  } cases[] = {{0, 15, c + r, c},
               {2, 18, c, c + r},  // 5 is left out
               {5, 21, c - r, c},
               {8, 24, c, c - r},
               {9, 13, c + r * 0.5, c - r * std::sqrt(3.0) / 2},
               {10, 14, c + r * std::sqrt(3.0) / 2, c - r * 0.5}};
  // Drawing starts at 15 and goes round by 30 degrees a number, y growing downwards. With 17
  // missing, 18 has index 2 and 13 has index 9. Number 13 is at 300 degrees: x = 134.35 + 107.48 x
  // 0.5 = 188.09, y = 134.35 - 93.08 = 41.27.
  for (const auto& k : cases) {
    EXPECT_EQ(h.drawn[k.index].number, k.number) << k.index;
    EXPECT_NEAR(h.drawn[k.index].x, k.x, 1e-9) << k.index;
    EXPECT_NEAR(h.drawn[k.index].y, k.y, 1e-9) << k.index;
  }
  // Afterwards the translation is the one before, the dial centre.
  EXPECT_NEAR(d->frame.tx, 190.0, 1e-9);
  // The group moves the translation for its numbers, so it has to leave the state the origin entry
  // set, or entries after it would be drawn in the wrong place.
  EXPECT_EQ(d->transform_flags, cnTransformMoved);
}

TEST(DesignInterpreter, IfTrueGroupsAskTheNamedNumberBeforeTheirLastUnderscore) {
  const struct {
    const char* resources;
    size_t draws;
  } cases[] = {
      {"~<#iftrue_Show_Clock=0>", 0},
      {"~<#iftrue_Show_Clock=1>", 1},
      {"~<#iftrue_Show_Clock=-2.5>", 1},
      {"", 1},                                   // no such number: drawn
      {"~<#iftrue_Show_Clock:text=\"no\">", 1},  // a text is no number: drawn
      {"~<#iftrue_Show=0>", 1},                  // only the name up to the last "_" counts
  };
  for (const auto& c : cases) {
    // The group's name loses its last underscore and what follows, which leaves iftrue_Show_Clock
    // as the number to ask. A value of 0 holds the group back; 1 and -2.5 let it draw.
    auto d = design_of(c.resources, "", "~[foreach <group;type=SPOT;name=iftrue_Show_Clock_1>]~]");
    FrameTarget t(64);
    d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
    Counter& counter = add_counter(*d->layers[2]->First()->list);
    d->DrawTime(false, false);
    EXPECT_EQ(counter.numbers.size(), c.draws) << c.resources;
  }
  // The number found is kept; new resources are asked again.
  auto d =
      design_of("~<#iftrue_Show_Clock=0>", "", "~[foreach <group;type=SPOT;name=iftrue_Show_Clock_1>]~]");
  FrameTarget t(64);
  d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
  Counter& counter = add_counter(*d->layers[2]->First()->list);
  d->DrawTime(false, false);
  EXPECT_EQ(counter.numbers.size(), 0u);
  // Replaces the resources layer only, so the group and its counter in the time layer stay. The 0
  // found before must be forgotten with the old layer; otherwise the group would stay hidden,
  // although the number no longer exists.
  d->NewLayer('0');
  d->DrawTime(false, false);
  EXPECT_EQ(counter.numbers.size(), 1u) << "the resources went with their number";
}

TEST(DesignInterpreter, AlarmAndCountdownGroupsFollowTheDesignState) {
  const struct {
    uint8_t state;
    const char* group;  // type and name
    const char* event;  // the current event's identifier
    size_t draws;
  } cases[] = {
      {phaseAlarm, "type=ALARM;name=a", "", 1},  // any alarm group rings
      {phaseNone, "type=ALARM;name=a", "", 0},
      {phaseAlarm, "type=ALARM;name=clock_alarm", "", 1},
      {phaseEvent, "type=ALARM;name=clock_alarm", "", 0},  // the clock's alarm is not the event's
      {phaseEvent, "type=ALARM;name=event_alarm", "", 1},
      {phaseBefore, "type=ALARM;name=event_before", "", 0},
      {phaseBefore, "type=COUNTDOWN;name=event_before", "", 1},
      {phaseHoursBefore, "type=COUNTDOWN;name=event_before", "", 0},
      {phaseBefore, "type=COUNTDOWN;name=c", "", 1},
      {phaseBefore, "type=COUNTDOWN;name=event_rest", "", 0},  // rest: only outside the windows
      {phaseNone, "type=COUNTDOWN;name=event_rest", "", 1},
      {phaseAlarm, "type=COUNTDOWN;name=event_all", "", 1},  // not ringing's windows: all draws
      {phaseNone, "type=COUNTDOWN;name=c", "", 0},
      {phaseAfter, "type=COUNTDOWN;name=xmas_after", " xmas ", 1},  // trimmed, case ignored
      {phaseAfter, "type=COUNTDOWN;name=xmas_after", "easter", 0},
  };
  for (const auto& c : cases) {
    auto d = design_of("", "", std::string("~[foreach <group;") + c.group + ">]~]");
    // Has to be set before BeginFrame, which derives the frame's ringing and countdown window
    // flags from it.
    d->design_state = c.state;
    // The part of the group's name before the underscore is compared with this identifier:
    // xmas_after draws for " xmas " once the spaces are trimmed, but not for easter.
    d->own_countdown.identifier = c.event;
    FrameTarget t(64);
    d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
    Counter& counter = add_counter(*d->layers[2]->First()->list);
    d->DrawTime(false, false);
    EXPECT_EQ(counter.numbers.size(), c.draws) << int(c.state) << " " << c.group << " " << c.event;
  }
}

TEST(DesignInterpreter, ClickableContentKeepsOneHitTestAcrossFrames) {
  auto d = design_of("",
                     "~[foreach <group;type=CONTENT;name=link;xref=yes;href=\"x\">]"
                     "~<penoff>~<fillcolor=[0,0,0,255]>~{draw_circle <x=0.5;y=0.5;r=0.1>}~]"
                     "~[foreach <group;type=CONTENT;name=plain>]~]");
  FrameTarget t(380);
  // Two frames are needed to see that the second finds the hit test made in the first and does not
  // add the group to the list again.
  for (int frame = 0; frame < 2; ++frame) {
    t.Restart();
    d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
    d->DrawBack(false, false);
  }
  ASSERT_EQ(d->frame.hit_list.size(), 1u) << "made once, for the clickable group only";
  rnd::cHitTest* hit = d->frame.hit_list[0]->hit_test.get();
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetToleranceX(), 6.0);
  EXPECT_TRUE(hit->Test(190, 190));
  // The circle's radius is 0.1 F = 26.87, so this point is 10 pixels beyond its edge, more than
  // the tolerance of 6.
  EXPECT_FALSE(hit->Test(190 + 0.1 * kFace + 10, 190));
  EXPECT_EQ(d->layers[1]->First()->next->hit_test, nullptr);
  // A layer that goes takes its clickable groups out of the frame's list.
  d->NewLayer('1');
  // The list refers to entries of the layer. If it were not emptied together with the layer, it
  // would go on naming entries that are gone.
  EXPECT_TRUE(d->frame.hit_list.empty());
}

TEST(DesignInterpreter, RolesOutsideTheLayersSetAndHiddenNamesAreSkipped) {
  // The back layer draws none, BIMG, H360, N360, M360, DATE, TZONE and CONTENT at its top; a SPOT group
  // and HHR hands belong to the time layer.
  auto d = design_of("",
                     "~[foreach <group;type=SPOT;name=s>]~[foreach <group;type=SPOT;name=inner>]~]~]"
                     "~[foreach <group;type=HHR;name=h>]~]~[foreach <group;type=DATE;name=hidden_d>]~]",
                     "~[foreach <group;type=SPOT;name=s>]~]");
  FrameTarget t(64);
  d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
  // The back layer's entries in order are the groups s, h and hidden_d, reached below by following
  // next.
  rDrawEntry* spot = d->layers[1]->First();
  Counter& in_spot = add_counter(*spot->list);
  Counter& in_hand = add_counter(*spot->next->list);
  Counter& in_hidden = add_counter(*spot->next->next->list);
  Counter& in_time = add_counter(*d->layers[2]->First()->list);
  d->DrawBack(false, false);
  d->DrawTime(false, false);
  EXPECT_EQ(in_spot.numbers.size(), 0u) << "SPOT is not a back role";
  EXPECT_EQ(in_hand.numbers.size(), 0u) << "HHR is not a back role";
  EXPECT_EQ(in_hidden.numbers.size(), 0u) << "a hidden_ name is never drawn";
  // The same kind of group that the back layer passed over is drawn here, so what may be drawn
  // depends on the layer as well as on the group's type.
  EXPECT_EQ(in_time.numbers.size(), 1u);
}

TEST(DesignInterpreter, OriginsMoveTheCurrentSpot) {
  // A bare number is a fraction of the face, a quoted one a length taken as it is, and both count
  // from the face's corner: 0.25 gives 67.18 + 55.65 = 122.83, "10" gives 65.65. A coordinate not
  // given keeps the spot's value, 190 at the start of a frame.
  const struct {
    const char* origin;
    double x, y;  // the current spot and translation afterwards, scene units
  } cases[] = {
      {"~{origin <kind=CUSTOM;sx=0.25>}", 0.25 * kFace + kFaceLeft, 190.0},  // only sx: the spot's y stays
      {"~{origin <kind=CUSTOM;sy=\"10\">}", 190.0, 10 + kFaceLeft},
      {"~{origin <kind=CUSTOM;sx=0.1;sy=0.2>}", 0.1 * kFace + kFaceLeft, 0.2 * kFace + kFaceLeft},
      {"~{origin <kind=SPOT>}", 190.0, 190.0},
  };
  for (const auto& c : cases) {
    auto d = design_of("", c.origin);
    FrameTarget t(64);
    d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
    d->DrawBack(false, false);
    EXPECT_NEAR(d->frame.spot_x, c.x, 1e-6) << c.origin;
    EXPECT_NEAR(d->frame.spot_y, c.y, 1e-6) << c.origin;
    EXPECT_NEAR(d->frame.tx, c.x, 1e-6) << c.origin;
    EXPECT_NEAR(d->frame.ty, c.y, 1e-6) << c.origin;
  }
  // DEFAULT goes back to the face: the translation is the face's corner.
  auto d = design_of("", "~{origin <kind=SPOT>}~{origin <kind=DEFAULT>}");
  FrameTarget t(64);
  d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
  d->DrawBack(false, false);
  EXPECT_NEAR(d->frame.tx, kFaceLeft, 1e-6);
  // The flag has to go back along with the translation: after SPOT alone both would describe a
  // moved origin.
  EXPECT_EQ(d->transform_flags, cnTransformScene);
}

TEST(DesignInterpreter, FontEntriesSetTheFrameFontEngine) {
  // A frame starts with Arial 20 and no style; a font entry sets its own, its size as written.
  auto d = design_of("", "", "~{font <face=\"DejaVu Sans\";size=31.5;attr=[BOLD,ITALIC]>}");
  FrameTarget t(64);
  d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
  std::string face;
  t.font.GetFace(face);
  EXPECT_EQ(face, "Arial");
  EXPECT_EQ(t.font.GetSize(), 20.0);
  EXPECT_EQ(t.font.GetStyle(), 0);
  // The checks above ran before any drawing, so the start values come from BeginFrame; the font
  // entry takes effect only when its layer is drawn.
  d->DrawTime(false, false);
  t.font.GetFace(face);
  EXPECT_EQ(face, "DejaVu Sans");
  EXPECT_EQ(t.font.GetSize(), 31.5);
  EXPECT_EQ(t.font.GetStyle(), rnd::fsBold | rnd::fsItalic);
  EXPECT_EQ(t.surface.GetFont(), &t.font) << "the painter hands the engine to the surface";
}

TEST(DesignInterpreter, FindEntryDeepSearchesGroupsWhereTheyStand) {
  auto d = design_of("~<#a=1>",
                     "~{draw_circle <name=c1;r=0.1>}~[foreach <group;type=SPOT;name=g>]"
                     "~{draw_circle <name=c2;type=HOUR;r=0.1>}~]~{draw_circle <name=c3;type=HOUR;r=0.1>}");
  // The search enters a group before it goes on to the entry after it. So c2 inside g is found
  // before c3, although c3 stands at the top of the layer.
  rDrawEntry* e = d->FindEntryByKind(kindCircle, roleHOUR);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "c2");
  EXPECT_EQ(d->FindEntryByKind(kindCircle, roleNone)->name, "c1");
  // The named number a stands in the resources layer, so the search covers more than the back
  // layer.
  EXPECT_EQ(d->FindEntryByKind(kindNamedValue, roleNone)->name, "a");
  EXPECT_EQ(d->FindEntryByKind(kindRectangle, roleNone), nullptr);
}

// --- shapes

// Paints the back layer of the design at 380 pixels (one pixel a scene unit) and answers the target.
std::unique_ptr<FrameTarget> paint_back(rSkinClock& d, const char* png = nullptr) {
  auto t = std::make_unique<FrameTarget>(380);
  d.BeginFrame(&t->surface, &t->font, nullptr, nullptr, nullptr, nullptr, false);
  d.DrawBack(false, false);
  // The picture is written only when a name is given; no check reads it back.
  if (png != nullptr) {
    test_support::write_png(test_support::test_output_dir() / png, 380, 380, t->bitmap.Row(0),
                            int(t->bitmap.RowBytes()), test_support::png_layout::rgba32);
  }
  return t;
}

// Coordinates are cut to whole pixels, so 122.83 reads pixel 122. The fourth byte is the alpha
// value, which is 0 where nothing was painted. There is no range check: the point has to lie on
// the target.
uint8_t alpha_at(FrameTarget& t, double x, double y) { return t.Pixel(int32_t(x), int32_t(y))[3]; }

TEST(DesignShapes, CircleWithoutCentreSitsOnTheCurrentOrigin) {
  auto d = design_of("",
                     "~<penoff>~<fillcolor=[0,0,0,255]>~{origin <kind=CUSTOM;sx=0.25;sy=0.25>}"
                     "~{draw_circle <r=0.1>}");
  auto t = paint_back(*d);
  // Centre 0.25 F + face left = 122.83; radius 26.87.
  const double c = 0.25 * kFace + kFaceLeft, r = 0.1 * kFace;
  // The circle names no x and y, so its centre can only come from the origin entry before it.
  EXPECT_EQ(alpha_at(*t, c, c), 255);
  for (double dx : {-1.0, 1.0}) {
    // The points keep 3 pixels away from the edge, because edge pixels are only partly covered and
    // would have neither 255 nor 0.
    EXPECT_EQ(alpha_at(*t, c + dx * (r - 3), c), 255);
    EXPECT_EQ(alpha_at(*t, c + dx * (r + 3), c), 0);
    EXPECT_EQ(alpha_at(*t, c, c + dx * (r + 3)), 0);
  }
}

TEST(DesignShapes, PartialCircleAnglesDefaultToZero) {
  // Angles given bare would be face units too; quoted they are degrees as written.
  const struct {
    const char* circle;
    bool lower_right, upper_left;
  } cases[] = {
      {"~{draw_circle <x=0.5;y=0.5;r=0.3;rh=0.2;ellipse=yes;partial=PIE>}", false, false},
      {"~{draw_circle <x=0.5;y=0.5;r=0.3;rh=0.2;ellipse=yes;partial=PIE;start=\"0\";sweep=\"90\">}", true,
       false},
      {"~{draw_circle <x=0.5;y=0.5;r=0.3;rh=0.2;ellipse=yes>}", true, true},
  };
  for (const auto& c : cases) {
    auto d = design_of("", std::string("~<penoff>~<fillcolor=[0,0,0,255]>") + c.circle);
    auto t = paint_back(*d);
    // The point lies 20 right and 15 below the centre, about 37 degrees round with y growing
    // downwards. That is within a sweep from 0 to 90, while its mirror point at the upper left is
    // not. Without start and sweep the pie has no extent and neither point is painted.
    EXPECT_EQ(alpha_at(*t, 190 + 20, 190 + 15) == 255, c.lower_right) << c.circle;
    EXPECT_EQ(alpha_at(*t, 190 - 20, 190 - 15) == 255, c.upper_left) << c.circle;
  }
}

TEST(DesignShapes, RectangleCornerRadiusRoundsOnlyWhenPositive) {
  const struct {
    const char* rect;
    bool corner_painted;
  } cases[] = {
      {"~{draw_rectangle <x=0.2;y=0.2;dx=0.6;dy=0.4>}", true},
      {"~{draw_rectangle <x=0.2;y=0.2;dx=0.6;dy=0.4;cr=0>}", true},
      {"~{draw_rectangle <x=0.2;y=0.2;dx=0.6;dy=0.4;cr=-0.05>}", true},
      {"~{draw_rectangle <x=0.2;y=0.2;dx=0.6;dy=0.4;cr=0.05>}", false},
      {"~{draw_rectangle <x1=0.2;y1=0.2;x2=0.8;y2=0.6;cr=0.05>}", false},
      {"~{draw_rectangle <x1=0.2;y1=0.2;x2=0.8;y2=0.6>}", true},
      // Four free corners: only the top-left one is round.
      {"~{draw_rectangle <x=0.2;y=0.2;dx=0.6;dy=0.4;indc=yes;xtl=0.05;ytl=0.05>}", false},
  };
  // The six plain cases differ in their corners but cover the same area, so one set of points
  // serves them all.
  for (const auto& c : cases) {
    auto d = design_of("", std::string("~<penoff>~<fillcolor=[0,0,0,255]>") + c.rect);
    auto t = paint_back(*d);
    // The top-left corner at 0.2 F + face left = 109.39; one pixel in lies outside any arc of
    // radius 13.4.
    const double corner = 0.2 * kFace + kFaceLeft;
    // With a radius of 0.05 F = 13.44 the arc's centre is about 12.4 pixels away from this point
    // in x and in y, some 17.6 along the diagonal. That is more than the radius, so a rounded
    // corner leaves the pixel empty.
    EXPECT_EQ(alpha_at(*t, corner + 1, corner + 1) == 255, c.corner_painted) << c.rect;
    // Painted in each case, which shows that an empty corner comes from the rounding and not from
    // a rectangle that was not drawn.
    EXPECT_EQ(alpha_at(*t, 190, corner + 20), 255) << c.rect;
    // The other corners stay square.
    EXPECT_EQ(alpha_at(*t, 0.8 * kFace + kFaceLeft - 2, 0.6 * kFace + kFaceLeft - 2) == 255,
              std::string(c.rect).find("cr=0.05") == std::string::npos)
        << c.rect;
  }
}

TEST(DesignShapes, RectangleTurnsAboutItsCentre) {
  // A bar 0.6 F wide and 0.04 F high about the face centre, turned 90 degrees, stands upright.
  auto d = design_of("",
                     "~<penoff>~<fillcolor=[0,0,0,255]>"
                     "~{draw_rectangle <x=0.2;y=0.48;dx=0.6;dy=0.04;angle=\"90\">}");
  auto t = paint_back(*d, "design_shapes_turned.png");
  // The bar is 0.6 F = 161.2 long, so upright it reaches 80.6 above and below the centre and
  // covers the points 70 away. The point 70 to the side was covered before the turn and must now
  // be empty.
  EXPECT_EQ(alpha_at(*t, 190, 190 - 70), 255);
  EXPECT_EQ(alpha_at(*t, 190, 190 + 70), 255);
  EXPECT_EQ(alpha_at(*t, 190 - 70, 190), 0);
}

TEST(DesignShapes, PenWidthIsTakenAsWrittenAndScalesWithTheClock) {
  // "penwidth=4" is 4 units of the current transform: 4 pixels at one pixel a scene unit, 8 at two.
  const struct {
    int32_t side;
    int32_t covered;
  } cases[] = {{380, 4}, {760, 8}};
  for (const auto& c : cases) {
    auto d =
        design_of("", "~<filloff>~<pencolor=[0,0,0,255]>~<penwidth=4>~{draw_circle <x=0.5;y=0.5;r=0.3>}");
    FrameTarget t(c.side);
    d->BeginFrame(&t.surface, &t.font, nullptr, nullptr, nullptr, nullptr, false);
    d->DrawBack(false, false);
    const int32_t row = c.side / 2;
    int32_t covered = 0;
    // Going right from the centre, the row crosses the ring's stroke once. A pixel counts when at
    // least half covered; the two edges may still shift the sum, hence the tolerance of one.
    for (int32_t x = row; x < c.side; ++x) covered += t.Pixel(x, row)[3] >= 128 ? 1 : 0;
    EXPECT_NEAR(covered, c.covered, 1) << c.side;
  }
}

TEST(DesignShapes, PolygonsFillOnlyWhenClosed) {
  const struct {
    const char* closed;
    bool inside;
  } cases[] = {{"yes", true}, {"no", false}};
  for (const auto& c : cases) {
    // Both cases set a fill colour, so the difference inside comes from closed alone.
    auto d = design_of("", std::string("~<pencolor=[0,0,0,255]>~<penwidth=2>~<fillcolor=[0,0,0,255]>"
                                       "~{draw_polygon <closed=") +
                               c.closed + ";points=[0.1,0.1,0.9,0.1,0.5,0.9]>}");
    auto t = paint_back(*d);
    // Face units: the triangle's inside holds the face centre (0.5, 0.4); its top edge is stroked.
    EXPECT_EQ(alpha_at(*t, 0.5 * kFace + kFaceLeft, 0.4 * kFace + kFaceLeft) == 255, c.inside) << c.closed;
    // The stroke does not depend on closed: the top edge between the first two points is drawn for
    // the open polygon too.
    EXPECT_EQ(alpha_at(*t, 0.5 * kFace + kFaceLeft, 0.1 * kFace + kFaceLeft), 255) << c.closed;
  }
}

TEST(DesignShapes, LinesWithArrowHeadsPutTheStandardHeadsBack) {
  // Heads of 300 % are 18 units long: the first line (215 units) is drawn back by them at both ends,
  // the second (8 units) keeps its length and moves its heads in while it is drawn.
  const struct {
    const char* line;
    double middle;  // face units along the line
    const char* png;
  } cases[] = {{"~{draw_line <x1=0.1;y1=0.5;x2=0.9;y2=0.5>}", 0.5, "design_shapes_line_long.png"},
               {"~{draw_line <x1=0.5;y1=0.5;x2=0.53;y2=0.5>}", 0.515, "design_shapes_line_short.png"}};
  for (const auto& c : cases) {
    auto d =
        design_of("", std::string("~<pencolor=[0,0,0,255]>~<penwidth=3>~{penarrows <usebeg=yes;usefin=yes;"
                                  "begin=300;final=300>}") +
                          c.line);
    auto t = paint_back(*d, c.png);
    EXPECT_EQ(alpha_at(*t, c.middle * kFace + kFaceLeft, 0.5 * kFace + kFaceLeft), 255) << c.line;
    // Read after the drawing is over. Heads still moved in for the short line would show other
    // coordinates than -18 and 0 here, and lines drawn later with the same pen would get them.
    const rnd::rGraphicState& s = t->surface.State();
    for (const rnd::cCustomPath* head : {&s.mArrowBegin, &s.mArrowEnd}) {
      ASSERT_EQ(head->Count(), 5u) << c.line;
      EXPECT_DOUBLE_EQ(head->Entry(1)->p[0], -18.0) << c.line;
      EXPECT_DOUBLE_EQ(head->Entry(3)->p[0], 0.0) << c.line;
    }
  }
  // Without heads the line is stroked as given.
  auto d = design_of("", "~<pencolor=[0,0,0,255]>~<penwidth=3>~{draw_line <x1=0.1;y1=0.5;x2=0.9;y2=0.5>}");
  auto t = paint_back(*d);
  // Two pixels inside the start the line is painted. Three pixels before it nothing may be, as
  // that is further than half the pen width of 1.5, so the line was not made longer.
  EXPECT_EQ(alpha_at(*t, 0.1 * kFace + kFaceLeft + 2, 0.5 * kFace + kFaceLeft), 255);
  EXPECT_EQ(alpha_at(*t, 0.1 * kFace + kFaceLeft - 3, 0.5 * kFace + kFaceLeft), 0);
}

TEST(DesignShapes, RectanglesAreWrittenBackInTheFormRead) {
  // A rectangle can be given by two corners or by a corner and a size. The form read is remembered
  // and written again, and the keys of the other form must not appear.
  const struct {
    const char* rect;
    const char* kept;
    const char* absent;
  } cases[] = {{"~{draw_rectangle <x1=0.1;y1=0.2;x2=0.3;y2=0.4>}", ";x1=0.1;y1=0.2;x2=0.3;y2=0.4", ";dx="},
               {"~{draw_rectangle <x=0.1;y=0.2;dx=0.3;dy=0.4>}", ";x=0.1;y=0.2;dx=0.3;dy=0.4", ";x1="}};
  for (const auto& c : cases) {
    auto d = design_of("", c.rect);
    const std::string text = written_layer(*d);
    EXPECT_NE(text.find(c.kept), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
  }
}

// Expects a draw_path entry named p in the back layer. Neither the lookup nor the cast is checked,
// so a design text without it must not be used here.
rObjPath& path_of(rSkinClock& d) { return static_cast<rObjPath&>(*d.layers[1]->FindByName("p")->element); }

TEST(DesignShapes, InternalPathPaintsNothingButKeepsItsOutline) {
  const char* path =
      "~[draw_path <name=p;internal=yes>]~{moveto <x=0.1;y=0.1>}~{lineto <x=0.9;y=0.1>}"
      "~{lineto <x=0.5;y=0.9>}~{close}~]";
  auto d = design_of("", std::string("~<fillcolor=[0,0,0,255]>") + path);
  auto t = paint_back(*d);
  // The pixel lies inside the triangle, which runs from about 82 to 297 in y; the visible version
  // of the same path paints it below.
  EXPECT_EQ(alpha_at(*t, 190, 120), 0);
  std::vector<rPathPoint> points;
  EXPECT_TRUE(path_of(*d).PathPoints(points));
  ASSERT_FALSE(points.empty());
  // The outline is in face coordinates, without the 55.65 to the face's left edge that the pixel
  // checks add.
  EXPECT_NEAR(points.front().x, 0.1 * kFace, 1e-9);

  std::string visible = path;
  // Replaces just the 12 characters of internal=yes, so both designs share the same path and
  // differ in nothing else.
  visible.replace(visible.find("internal=yes"), 12, "internal=no");
  auto shown = design_of("", "~<fillcolor=[0,0,0,255]>" + visible);
  auto painted = paint_back(*shown, "design_shapes_path.png");
  EXPECT_EQ(alpha_at(*painted, 190, 120), 255);
}

TEST(DesignShapes, PathCommandsGoToThePathAsListed) {
  auto d = design_of("",
                     "~[draw_path <name=p>]~{lineto <x=0.1;y=0.1>}~{quadto <cx=0.5;x=0.9;y=0.1>}"
                     "~{cubicto <cx1=0.1;cy1=0.2;cx2=0.3;cy2=0.4;x=0.5;y=0.6>}~{close}~]");
  rnd::cPath* built = path_of(*d).Build();
  ASSERT_NE(built, nullptr);
  ras::path_storage& s = *built->GetStorage();
  // No move is put before the first line; the quadratic curve's missing cy counts as 0.
  ASSERT_GE(s.total_vertices(), 7u);
  double x = 0, y = 0;
  EXPECT_EQ(s.vertex_at(0, &x, &y), ras::path_cmd_line_to);
  EXPECT_EQ(s.vertex_at(1, &x, &y), ras::path_cmd_curve3);
  // Vertex 1 is the curve's control point: cx = 0.5 is scaled by the face like an ordinary
  // coordinate.
  EXPECT_NEAR(x, 0.5 * kFace, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
  EXPECT_EQ(s.vertex_at(3, &x, &y), ras::path_cmd_curve4);
}

TEST(DesignShapes, BuiltPathKeepsItsShapeAcrossFrames) {
  auto d = design_of("",
                     "~<#w=150>~<penoff>~<fillcolor=[0,0,0,255]>~[draw_path <name=p>]~{moveto <x=0.1;y=0.1>}"
                     "~{lineto <x=\"w\";y=0.1>}~{lineto <x=0.1;y=0.5>}~{close}~]");
  auto first = paint_back(*d);
  rObjPath& p = path_of(*d);
  // The path was already built while painting. Its right edge is the second point at w = 150; the
  // other points are at 0.1 F = 26.87.
  const pmk::rRectD before = p.Build()->GetBounds();
  // The values change and the frame moves on: the path stays as it was first built.
  p.segments[1]->values[0].SetNumber(d.get(), 0.9);
  // A path built anew in this frame would take the number just set for the second point, and its
  // right edge would leave 150.
  FrameTarget t(380);
  const pmk::rTime later{23, 59, 59, 0};
  d->BeginFrame(&t.surface, &t.font, nullptr, &later, nullptr, nullptr, false);
  d->DrawBack(false, false);
  const pmk::rRectD after = p.Build()->GetBounds();
  EXPECT_EQ(before.right, after.right);
  EXPECT_NEAR(before.right, 150, 1e-9) << "the expression is in scene units";
  for (int32_t y = 0; y < 380; ++y)
    EXPECT_EQ(std::memcmp(first->bitmap.Row(y), t.bitmap.Row(y), 380 * 4), 0) << y;
}

TEST(DesignShapes, PathTakesTheNamedMatrix) {
  auto d =
      design_of("",
                "~[matrix <name=m>]~{translate <x=\"10\";y=\"20\">}~{scale <x=\"2\";y=\"3\">}~]"
                "~[draw_path <name=p;transform=m>]~{moveto <x=\"1\";y=\"1\">}~{lineto <x=\"2\";y=\"1\">}~]");
  // The order of the steps shows in the result: scaling before the translation would give 1 x 2 +
  // 10 = 12 and 1 x 3 + 20 = 23.
  rnd::cPath* built = path_of(*d).Build();
  double x = 0, y = 0;
  built->GetStorage()->vertex_at(0, &x, &y);
  // The translation first, then the scale after it: (1 + 10) x 2, (1 + 20) x 3.
  EXPECT_NEAR(x, 22.0, 1e-9);
  EXPECT_NEAR(y, 63.0, 1e-9);
}

TEST(DesignShapes, FontsWithoutAttributesWriteNoAttr) {
  const struct {
    const char* font;
    const char* written;
  } cases[] = {
      {"~{font <face=\"Arial\";size=12>}", "~{font <face=\"Arial\";size=12.00>}"},
      {"~{font <face=\"Arial\";size=12;attr=[BOLD]>}", "~{font <face=\"Arial\";size=12.00;attr=[BOLD]>}"}};
  for (const auto& c : cases) {
    auto d = design_of("", c.font);
    const std::string text = written_layer(*d);
    // The size is written with two decimals. In the first case the expected text closes right
    // after it, so an added attr key would break the match.
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
  }
}

}  // namespace
