/*
 * Checks how gradient elements become rSVGGradient records and how shapes refer to them. A record
 * keeps each coordinate as written, with bit masks for the given ones and the percentages, and
 * beside them the resolved values, length and angle. A reference copies settings from a gradient
 * that was read earlier, but shares its stop list by pointer, and mOwnsStops tells who made the
 * list. The tests open small documents and look at the gradients in document order; the last one
 * calls the stop reader directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/pmk_svg.h"
#include "render/pmk_svg_parser.h"
#include "tests/render/svg_test_support.h"

using namespace rnd;
using svg_test::gradients;
using svg_test::open_text;
using svg_test::stops;

namespace {

std::string doc(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" + body + "</svg>";
}

// The one gradient of a document, read with Open (which must succeed).
rSVGGradient one_gradient(cImageSVG& svg, const std::string& element) {
  // A shape beside it keeps a picture whose gradient logged an error loadable.
  EXPECT_TRUE(open_text(svg, doc(element + "<rect width='1' height='1'/>"))) << svg_test::last_failure(svg);
  const auto list = gradients(svg);
  EXPECT_EQ(list.size(), 1u);
  // The size check above does not stop the test, so an empty list answers a default record instead
  // of being indexed.
  return list.empty() ? rSVGGradient{} : *list[0];
}

TEST(SvgGradients, LinearWithoutCoordinatesRunsAcrossTheBoxInPercent) {
  cImageSVG svg;
  const rSVGGradient g = one_gradient(svg, "<linearGradient id='a'/>");
  EXPECT_EQ(g.mKind, GR_LINEAR);
  EXPECT_EQ(g.mX1, 0);
  EXPECT_EQ(g.mY1, 0);
  EXPECT_EQ(g.mX2, 100);
  EXPECT_EQ(g.mY2, 0);
  // Defaults count as given, and as percentages too.
  EXPECT_EQ(g.mGiven, cnGradX1 | cnGradY1 | cnGradX2 | cnGradY2);
  EXPECT_EQ(g.mPercent, cnGradX1 | cnGradY1 | cnGradX2 | cnGradY2);
  // Entries 0 to 3 are x1, y1, x2, y2. mX2 keeps the written 100 while the resolved value is the
  // fraction 100 / 100 = 1.
  EXPECT_EQ(g.mResolved[2], 1) << "100% of the box";
  EXPECT_EQ(g.mLength, 1) << "of the resolved vector";
  EXPECT_EQ(g.mAngle, 0);
  EXPECT_EQ(g.mUnits, 2) << "objectBoundingBox";
  EXPECT_EQ(g.mSpread, 1) << "pad";
  EXPECT_STREQ(g.mId, "a");
  EXPECT_EQ(g.mRamp, nullptr);
  EXPECT_TRUE(g.mTransform.is_identity());
}

TEST(SvgGradients, AngleIsTheVectorsDirectionInEveryQuadrant) {
  struct Case {
    const char* coords;
    double length, angle;
  };
  // Angles are in degrees from 0 up to 360, with y pointing down. For (3, -4) the length is sqrt(9
  // + 16) = 5 and the direction -53.13, which becomes 306.87.
  const Case cases[] = {
      {"x1='0' y1='0' x2='10' y2='0'", 10, 0},
      {"x1='0' y1='0' x2='0' y2='100'", 100, 90},   // downwards on the screen
      {"x1='10' y1='10' x2='10' y2='0'", 10, 270},  // upwards: not 90 painted reversed
      {"x1='0' y1='0' x2='-10' y2='0'", 10, 180},
      {"x1='0' y1='0' x2='-10' y2='-10'", 14.142135623730951, 225},
      {"x1='0' y1='0' x2='3' y2='-4'", 5, 306.86989764584405},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    const rSVGGradient g = one_gradient(svg, std::string("<linearGradient ") + c.coords + "/>");
    EXPECT_NEAR(g.mLength, c.length, 1e-12) << c.coords;
    EXPECT_NEAR(g.mAngle, c.angle, 1e-9) << c.coords;
    EXPECT_EQ(g.mPercent, 0) << c.coords;
  }
}

TEST(SvgGradients, CoordinatesKeepNumbersAndPercentFlags) {
  cImageSVG svg;
  // Covers a percentage, a number between blanks and one with px; the flag is what separates 50%
  // from 50.
  const rSVGGradient g = one_gradient(svg, "<linearGradient x2='50%' y2=' 25 ' x1='2px' cx='7'/>");
  EXPECT_EQ(g.mX2, 50);
  EXPECT_EQ(g.mY2, 25);
  EXPECT_EQ(g.mX1, 2);
  EXPECT_EQ(g.mPercent, cnGradX2 | cnGradY1) << "y1 took its default";
  EXPECT_EQ(g.mCX, 0) << "a linear gradient reads no radial coordinate";
  EXPECT_EQ(g.mGiven & cnGradCX, 0);
}

TEST(SvgGradients, RadialDefaultsAreFiftyPercent) {
  cImageSVG svg;
  const rSVGGradient g = one_gradient(svg, "<radialGradient fy='20' x1='3' gradientUnits='userSpaceOnUse' spreadMethod='Reflect'/>");
  EXPECT_EQ(g.mKind, GR_RADIAL);
  EXPECT_EQ(g.mCX, 50);
  EXPECT_EQ(g.mCY, 50);
  EXPECT_EQ(g.mR, 50);
  EXPECT_EQ(g.mFX, 50);
  EXPECT_EQ(g.mFY, 20);
  // fy is missing here because it was written as a plain number; the other four took their 50%
  // defaults.
  EXPECT_EQ(g.mPercent, cnGradCX | cnGradCY | cnGradR | cnGradFX);
  // In user space percentages are of the 100 x 100 view (its normalised diagonal for r).
  EXPECT_EQ(g.mResolved[4], 50);
  // The normalised diagonal is sqrt((100^2 + 100^2) / 2) = 100, and half of it is 50.
  EXPECT_EQ(g.mResolved[6], 50);
  EXPECT_EQ(g.mResolved[8], 20);
  // The x1='3' is ignored on a radial gradient.
  EXPECT_EQ(g.mX1, 0);
  EXPECT_EQ(g.mUnits, 1);
  // The keyword matches although it is written with a capital letter.
  EXPECT_EQ(g.mSpread, 2);
}

TEST(SvgGradients, TransformAndStyleAttributes) {
  cImageSVG svg;
  const rSVGGradient g =
      one_gradient(svg, "<linearGradient style='spreadMethod: repeat; x1:5' gradientTransform='translate(3,4)'/>");
  // Style declarations are read like attributes, so a coordinate may stand there as well.
  EXPECT_EQ(g.mSpread, 3);
  EXPECT_EQ(g.mX1, 5);
  EXPECT_EQ(g.mHasTransform, 1);
  EXPECT_EQ(g.mTransform.tx, 3);
  EXPECT_EQ(g.mTransform.ty, 4);
}

TEST(SvgGradients, StopsReadOffsetColourAndOpacity) {
  struct Case {
    const char* stop;
    const char* expected;
  };
  // Expected texts read offset:r,g,b,a. Offsets are clamped to 0..1, so 150% gives 1 and -3 gives
  // 0. Opacity multiplies the colour's own alpha: 0.5 * 255 = 127.5 rounds to 128, and 0.5 * 0.5 *
  // 255 = 63.75 rounds to 64. currentColor takes the color attribute, or black without one.
  const Case cases[] = {
      {"offset='150%'", "1:0,0,0,255"},
      {"offset='-3'", "0:0,0,0,255"},
      {"offset='2'", "1:0,0,0,255"},
      {"offset='50%'", "0.5:0,0,0,255"},
      {"offset='0.25' stop-color='lime'", "0.25:0,255,0,255"},
      {"style='stop-color:#ff0000;stop-opacity:0.5'", "0:255,0,0,128"},
      {"style='stop-opacity:0.5;stop-color:#ff0000'", "0:255,0,0,128"},  // in either order
      {"stop-color='rgba(255,0,0,0.5)' stop-opacity='50%'", "0:255,0,0,64"},
      {"stop-color='transparent'", "0:0,0,0,0"},
      {"color='#00f' stop-color='currentColor'", "0:0,0,255,255"},
      {"stop-color='currentColor'", "0:0,0,0,255"},
      {"offset='x' stop-color='#fff'", "0:255,255,255,255"},  // an unreadable offset is dropped
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    const rSVGGradient g = one_gradient(svg, std::string("<linearGradient><stop ") + c.stop + "/></linearGradient>");
    EXPECT_EQ(stops(g), c.expected) << c.stop;
    EXPECT_EQ(g.mOwnsStops, 1);
  }
}

TEST(SvgGradients, StopsStayInDocumentOrder) {
  cImageSVG svg;
  const rSVGGradient g = one_gradient(
      svg, "<radialGradient><stop offset='1' stop-color='#0000ff'/><stop offset='0' id='s'/></radialGradient>");
  // The list is not sorted by offset: 1 stays in front of 0.
  EXPECT_EQ(stops(g), "1:0,0,255,255 0:0,0,0,255");
}

TEST(SvgGradients, ReferenceInheritsUnitsSpreadTransformStopsAndSameKindCoordinates) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<linearGradient id='base' x1='7' y2='30%' spreadMethod='repeat' "
                                 "gradientUnits='userSpaceOnUse' gradientTransform='scale(2)'>"
                                 "<stop offset='0.5' stop-color='red'/></linearGradient>"
                                 "<linearGradient id='same' x1='1' xlink:href='#base'/>"
                                 "<radialGradient id='other' xlink:href='#BASE'/>"
                                 "<linearGradient id='across' xlink:href='#other'/>")))
      << svg_test::last_failure(svg);
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 4u);
  // The reference '#BASE' finds 'base', so ids are matched without regard to case.
  const rSVGGradient &base = *g[0], &same = *g[1], &other = *g[2], &across = *g[3];
  EXPECT_EQ(same.mRef, &base);
  EXPECT_STREQ(same.mHref, "base");
  EXPECT_EQ(same.mX1, 1) << "written before the reference: its own value stays";
  EXPECT_EQ(same.mY2, 30);
  // The percent flag travels with the inherited y2, while the plain x1 of the gradient itself has
  // none.
  EXPECT_EQ(same.mPercent & (cnGradY2 | cnGradX1), cnGradY2);
  EXPECT_EQ(same.mSpread, 3);
  EXPECT_EQ(same.mUnits, 1);
  EXPECT_EQ(same.mTransform.sx, 2);
  // The pointers are equal: the list is shared, not copied, so the borrower must not count as its
  // owner.
  EXPECT_EQ(same.mStops, base.mStops);
  EXPECT_EQ(same.mOwnsStops, 0);

  EXPECT_EQ(other.mRef, &base);
  EXPECT_EQ(other.mSpread, 3);
  EXPECT_EQ(other.mStops, base.mStops);
  EXPECT_EQ(other.mCX, 50) << "no coordinate crosses kinds";
  EXPECT_EQ(other.mPercent & cnGradCX, cnGradCX);

  // Through the radial one, the chain reaches a linear gradient again.
  EXPECT_EQ(across.mRef, &other);
  EXPECT_EQ(across.mX1, 7);
  EXPECT_EQ(across.mStops, base.mStops);
}

TEST(SvgGradients, AttributesAfterTheReferenceOverrideWhatItBrought) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<linearGradient id='a' x1='7' spreadMethod='repeat'/>"
                                 "<linearGradient xlink:href='#a' x1='9' spreadMethod='pad'/>")));
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 2u);
  // Attributes take effect in the order written. The reference brings x1 = 7 and spread 3, then
  // the later ones replace them with 9 and 1.
  EXPECT_EQ(g[1]->mX1, 9);
  EXPECT_EQ(g[1]->mSpread, 1);
}

TEST(SvgGradients, ReferenceToALaterGradientFindsNothing) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<linearGradient xlink:href='#b'/><linearGradient id='b' x1='5'/>")));
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 2u);
  // The name is looked up when the attribute is read, and 'b' does not exist yet. The name is
  // still kept, without its #.
  EXPECT_EQ(g[0]->mRef, nullptr);
  EXPECT_STREQ(g[0]->mHref, "b");
  EXPECT_EQ(g[0]->mX1, 0);
}

TEST(SvgGradients, OwnStopsLeaveTheReferencedGradientsListAlone) {
  // Run under AddressSanitizer: each list is freed once, by the gradient that made it.
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<linearGradient id='a'><stop offset='0' stop-color='red'/>"
                                 "<stop offset='1' stop-color='blue'/></linearGradient>"
                                 "<linearGradient id='b' xlink:href='#a'><stop offset='0.5' stop-color='lime'/>"
                                 "</linearGradient>"
                                 "<linearGradient id='c' xlink:href='#b'/>")));
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(stops(*g[0]), "0:255,0,0,255 1:0,0,255,255");
  // The first stop of its own gives b a new list instead of adding to the borrowed one, so it has
  // one stop and not three.
  EXPECT_EQ(stops(*g[1]), "0.5:0,255,0,255");
  EXPECT_NE(g[1]->mStops, g[0]->mStops);
  EXPECT_EQ(g[1]->mOwnsStops, 1);
  EXPECT_EQ(g[2]->mStops, g[1]->mStops) << "the nearest list in the chain";
}

TEST(SvgGradients, SelfReferenceEndsTheChain) {
  cImageSVG svg;
  ASSERT_TRUE(open_text(svg, doc("<linearGradient id='a' xlink:href='#a' x2='40'><stop offset='1'/></linearGradient>"
                                 "<linearGradient id='b' xlink:href='#a'/>")));
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 2u);
  // The gradient is found under its own id, so it points at itself. Following b's reference has to
  // end there rather than go round for ever, and still deliver x2 and the stops.
  EXPECT_EQ(g[0]->mRef, g[0]);
  EXPECT_EQ(g[0]->mX2, 40);
  EXPECT_EQ(g[1]->mRef, g[0]);
  EXPECT_EQ(g[1]->mX2, 40);
  EXPECT_EQ(g[1]->mStops, g[0]->mStops);
}

TEST(SvgGradients, FillAndStrokeReferToGradientsInDefs) {
  cImageSVG svg;
  // The second reference has blanks inside the brackets and another case, and still finds 'sun'.
  ASSERT_TRUE(open_text(svg, doc("<defs><linearGradient id='sky'/><radialGradient id='sun'/></defs>"
                                 "<rect width='10' height='10' fill='url(#sky)' stroke='url( #SUN )'/>")));
  const auto g = gradients(svg);
  ASSERT_EQ(g.size(), 2u);
  ASSERT_EQ(svg.GetAttributes()->Count(), 1u);
  const rSVGAttr* a = svg.GetAttributes()->Record(1);
  EXPECT_EQ(a->mFillGradient, g[0]);
  EXPECT_EQ(a->mStrokeGradient, g[1]);
  // A gradient as stroke switches the stroke on just as a colour does.
  EXPECT_EQ(a->mStrokeFlag, 1);
}

TEST(SvgGradients, FailuresAreLoggedAndAPictureOfNothingButThemFails) {
  struct Case {
    const char* body;
    const char* logged;  // the reader's own record, before the document's
  };
  // None of these bodies holds a shape, so the logged error leaves a picture without records,
  // which fails to open.
  const Case cases[] = {
      {"<linearGradient gradientTransform='skewX()'/>", "299 {cSVGParser.ParseTransform,count=0}"},
      {"<linearGradient><stop stop-color='nocolour'/></linearGradient>",
       "301 {not color_find_by_name(\"nocolour\")}"},
      {"<linearGradient style='x1'/>", "299 {cSVGParser.ParseStyle}"},
      {"<linearGradient><radialGradient/></linearGradient>", "299 {this.mInGrad<>GR_NONE}"},
  };
  for (const Case& c : cases) {
    cImageSVG svg;
    EXPECT_FALSE(open_text(svg, doc(c.body))) << c.body;
    // At least the reader's own entry and the closing one with code 300.
    EXPECT_GE(svg_test::log_count(svg), 2);
    EXPECT_EQ(svg_test::first_failure(svg), c.logged) << c.body;
    EXPECT_EQ(svg_test::last_failure(svg), "300 {at line 1}") << c.body;
  }
}

TEST(SvgGradients, ReaderCalledDirectlyWithoutAGradientFails) {
  svg_test::Reader r;
  const char* attrs[] = {"offset", "1", nullptr};
  // No gradient element was started, so there is nothing to attach the stop to: the call fails and
  // mStop stays null.
  EXPECT_FALSE(r.parser.ParseStop(attrs));
  EXPECT_EQ(svg_test::last_failure(r.svg), "299 {cSVGParser.ParseStop,mGrad=NIL}");
  EXPECT_EQ(r.parser.mStop, nullptr);
}

}  // namespace
