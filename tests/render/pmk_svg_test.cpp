/*
 * Checks the SVG picture object and the record lists behind it: drawing attributes, gradients,
 * colour stops and plain numbers. No SVG text is parsed. The tests append records by hand, write
 * their fields directly, then check lookup, copying and release. Ids are duplicated strings held
 * by the records, and gradients may point at each other or at one shared stop list, so much of
 * what is checked is who frees what.
 */
#include "render/pmk_svg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/pmk_convert.h"
#include "render/pmk_renderer_gradient.h"
#include "tests/render/svg_test_support.h"

using namespace rnd;

namespace {

TEST(SvgPicture, NewPictureIsNotOpenedAndHasNoRecordsOrBounds) {
  cImageSVG svg;
  EXPECT_FALSE(svg.IsOpened());
  EXPECT_EQ(svg.GetAttributes()->Count(), 0u);
  EXPECT_EQ(svg.top_attributes(), nullptr);
  EXPECT_EQ(svg.Gradients(), nullptr);
  EXPECT_EQ(svg.GetPath()->total_vertices(), 0u);
  pmk::rRectD b;
  // Starting from 7 shows that GetBounds writes all four sides even when there is nothing to
  // measure.
  b.top = b.left = b.right = b.bottom = 7;
  svg.GetBounds(b);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 0);
  EXPECT_EQ(b.bottom, 0);
  EXPECT_TRUE(svg.Identify(id_cImageSVG));
  EXPECT_TRUE(svg.Identify(id_cSVG));
  EXPECT_TRUE(svg.Identify(pmk::id_cException));
  EXPECT_FALSE(svg.Identify(id_cSVGAttributes));
}

TEST(SvgPicture, ModuleMessagesNameTheFourCodes) {
  struct Case {
    int32_t code;
    const char* name;
    const char* text;
  };
  // A code outside the module's own four must still get its name and text from the same call,
  // which the 203 row checks.
  const Case cases[] = {
      {errSVG, "errSVG", "SVG parser failure."},
      {errSVGCorrupt, "errSVGCorrupt", "SVG internal structure is corrupted."},
      {errSVGColor, "errSVGColor", "Unknown color definition."},
      {errSVGPath, "errSVGPath", "SVG Path parsing syntax error."},
      {203, "errNEnoughMem", "Not enough free memory in the system."},  // the common table
  };
  for (const Case& c : cases) {
    auto s = svg_error_message(c.code);
    EXPECT_EQ(s->Name(), c.name) << c.code;
    EXPECT_EQ(s->Text(), c.text) << c.code;
  }
}

TEST(SvgPicture, DefaultRecordFillsBlackAndDoesNotStroke) {
  cSVGAttributes list;
  const rSVGAttr* a = list.AppendDefault();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mIndex, 0u);
  EXPECT_EQ(a->mFillColor, ras::rgba8::construct_rgba(0, 0, 0, 255));
  EXPECT_EQ(a->mStrokeColor, ras::rgba8::construct_rgba(0, 0, 0, 255));
  EXPECT_EQ(a->mFillGradient, nullptr);
  EXPECT_EQ(a->mStrokeGradient, nullptr);
  EXPECT_EQ(a->mFillFlag, 1);
  // The flag alone keeps the stroke off: its colour is already opaque black and its width 1.
  EXPECT_EQ(a->mStrokeFlag, 0);
  EXPECT_EQ(a->mEvenOdd, 0);
  EXPECT_EQ(a->mLineJoin, ras::miter_join_revert) << "SVG's miter: a bevel past the limit";
  EXPECT_EQ(a->mLineCap, ras::butt_cap);
  EXPECT_EQ(a->mMiterLimit, 4.0);
  EXPECT_EQ(a->mStrokeWidth, 1.0);
  EXPECT_TRUE(a->mTransform.is_identity());
  EXPECT_EQ(a->mFillOpacity, 1.0);
  EXPECT_EQ(a->mStrokeOpacity, 1.0);
  EXPECT_EQ(a->mColor, ras::rgba8::construct_rgba(0, 0, 0, 255));
  EXPECT_EQ(a->mFillCurrent, 0);
}

TEST(SvgPicture, CopiesKeepTheirOwnLinksAndTakeThePathId) {
  cSVGAttributes list;
  rSVGAttr* a = list.AppendDefault();
  a->mStrokeWidth = 3;
  a->mTransform = ras::trans_affine_translation(5, 6);
  // The fields come from the source record, but the index comes from the argument: 42 replaces the
  // source's 0.
  rSVGAttr* b = list.AppendCopyAt(a, 42);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mIndex, 42u);
  EXPECT_EQ(b->mStrokeWidth, 3);
  EXPECT_EQ(b->mTransform.tx, 5);
  EXPECT_EQ(b->mTransform.ty, 6);
  EXPECT_EQ(a->next, b) << "the original stays linked to its successor";
  // The copy must end the list. A link to itself or to an older record would make a walk over the
  // list endless.
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(list.AppendCopy(nullptr), nullptr);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(SvgPicture, NewAttributesWithoutARecordAppendsNothing) {
  cImageSVG svg;
  EXPECT_EQ(svg.new_attributes(nullptr, 3), nullptr);
  EXPECT_EQ(svg.GetAttributes()->Count(), 0u);
  // The source record lives in a separate list, so the picture has to append a record of its own
  // and give it index 3.
  cSVGAttributes defaults;
  const rSVGAttr* a = svg.new_attributes(defaults.AppendDefault(), 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mIndex, 3u);
  EXPECT_EQ(svg.top_attributes(), a);
}

// ASSERT_TRUE returns from this helper only, so after a failed duplication the calling test is
// marked failed but goes on.
void set_id(rSVGGradient* g, const char* id) { ASSERT_TRUE(pmk::pchar_duplicate_to(id, g->mId)); }

TEST(SvgPicture, GradientLookupComparesKeyFormAndTakesTheFirst) {
  cSVGGradients list;
  rSVGGradient* a = list.AppendGradient();
  rSVGGradient* b = list.AppendGradient();
  rSVGGradient* c = list.AppendGradient();
  set_id(a, "Sky");
  // Case and trailing blanks do not count, so this id equals "Sky" and the lookups below must pass
  // over b.
  set_id(b, "SKY ");
  set_id(c, "ground");
  EXPECT_TRUE(b->mTransform.is_identity());
  EXPECT_EQ(gradient_find_by_ref(&list, "sky"), a);
  EXPECT_EQ(gradient_find_by_ref(&list, "SKY  "), a);
  EXPECT_EQ(gradient_find_by_ref(&list, "Ground"), c);
  EXPECT_EQ(gradient_find_by_ref(&list, " ground"), nullptr) << "leading blanks count";
  EXPECT_EQ(gradient_find_by_ref(&list, "sea"), nullptr);
  EXPECT_EQ(gradient_find_by_ref(nullptr, "sky"), nullptr);

  // Records joining after a lookup are found too, and the first of an id stays the answer.
  rSVGGradient* d = list.AppendGradient();
  set_id(d, "sea");
  set_id(list.AppendGradient(), "Sea");
  EXPECT_EQ(gradient_find_by_ref(&list, "SEA"), d);
  EXPECT_EQ(gradient_find_by_ref(&list, "ground"), c);
  // The pointers a to d must not be used after this call.
  list.Clear();
  EXPECT_EQ(gradient_find_by_ref(&list, "sky"), nullptr) << "dropped records are no longer found";
  // Lookup has to work again after Clear, so nothing remembered from the earlier searches may hide
  // a new record.
  set_id(list.AppendGradient(), "new");
  EXPECT_NE(gradient_find_by_ref(&list, "NEW"), nullptr);
}

TEST(SvgPicture, SharedStopListIsFreedOnceByItsOwner) {
  // Run under AddressSanitizer: a second free or a leak of the list or of a stop's id fails here.
  auto* list = new cSVGGradients();
  rSVGGradient* owner = list->AppendGradient();
  rSVGGradient* sharer = list->AppendGradient();
  owner->mStops = new cSVGColorStops();
  // Only this record is marked as owner. The sharer gets the same list pointer below without the
  // mark, so releasing it must leave the stops alone.
  owner->mOwnsStops = 1;
  rSVGColorStop* stop = owner->mStops->AppendStop();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->mColor, ras::rgba8::construct_rgba(0, 0, 0, 255));
  EXPECT_EQ(stop->mOffset, 0);
  ASSERT_TRUE(pmk::pchar_duplicate_to("s1", stop->mId));
  sharer->mStops = owner->mStops;
  set_id(owner, "a");
  ASSERT_TRUE(pmk::pchar_duplicate_to("a", sharer->mHref));
  // The owner comes first in the list and may be gone when the sharer is released, so that release
  // must not read through mRef.
  sharer->mRef = owner;
  delete list;
}

TEST(SvgPicture, ColourRampIsFreedWithItsGradient) {
  // Run under AddressSanitizer: the ramp a painter left in the record must not leak.
  cImageSVG svg;
  rSVGGradient* g = svg.new_gradient(GR_RADIAL);
  ASSERT_NE(g, nullptr);
  auto* ramp = new cGradientLinearX();
  ramp->AddStopBytes(255, 0, 0.5, 0, 255);
  // From here the ramp belongs to the record: the test never deletes it, and it has to go when svg
  // leaves scope.
  g->mRamp = ramp;
  // Asking for the colour table means the ramp is released with its table already in use.
  EXPECT_NE(g->mRamp->GetColorLUT(), nullptr);
}

TEST(SvgPicture, GradientListsRefuseToCloneWhatTheyShare) {
  cSVGGradients list;
  set_id(list.AppendGradient(), "a");
  // Copied records would still hold mStops and mRef pointers into the original list, so the answer
  // is null and callers must expect it.
  EXPECT_EQ(list.Clone(), nullptr);
}

TEST(SvgPicture, StopListsCloneWithTheirIds) {
  cSVGColorStops stops;
  rSVGColorStop* s = stops.AppendStop();
  s->mOffset = 0.25;
  ASSERT_TRUE(pmk::pchar_duplicate_to("mid", s->mId));
  pmk::cArray* copy = stops.Clone();
  ASSERT_NE(copy, nullptr);
  const auto* c = static_cast<rSVGColorStop*>(copy->First());
  EXPECT_EQ(c->mOffset, 0.25);
  ASSERT_NE(c->mId, nullptr);
  // The text must be equal but the pointer different, since both lists free their ids: a shared
  // one would be freed twice.
  EXPECT_NE(c->mId, s->mId);
  EXPECT_STREQ(c->mId, "mid");
  // The clone belongs to the caller.
  delete copy;
}

TEST(SvgPicture, DoubleListKeepsNumbersInOrder) {
  cDouble d;
  for (double v : {1.5, -2.0, 1e300}) ASSERT_TRUE(d.Add(v));
  ASSERT_EQ(d.Count(), 3u);
  // Value counts from 1, so with three numbers the last is Value(3).
  EXPECT_EQ(d.Value(1), 1.5);
  EXPECT_EQ(d.Value(2), -2.0);
  EXPECT_EQ(d.Value(3), 1e300);
}

}  // namespace
