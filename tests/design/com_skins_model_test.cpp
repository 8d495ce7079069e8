/*
 * Exercises the in-memory clock design: its geometry, its layers and the lookups over them, and
 * the texts and states derived from its settings and records. Each test starts from a fresh
 * empty_design(), sets fields or adds entries directly, and then queries the object, so no state
 * passes between tests. Within a test the order matters, because later expectations build on
 * fields changed earlier. Values found by walking the entries, such as group flags and special
 * entries, are refreshed by calling AfterLoad or ResolveSpecialEntries after the entries change.
 */
#include "design/com_skins_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/pmk_errors.h"
#include "tests/design/design_model_fixtures.h"

namespace dsn {
namespace {

using design_test::add_entry;
using design_test::add_group;
using design_test::empty_design;

TEST(DesignGeometry, SceneOf380WorkedByHand) {
  auto d = empty_design();
  // F = 380 / sqrt 2 = 268.7006; left (380 - F) / 2 = 55.6497; c = 0.12 F = 32.2441;
  // r = 0.075 F = 20.1525; ri = 0.4 r = 8.0610; z = 0.24 F = 64.4881;
  // close centre = (F - c, c) = (236.4565, 32.2441) in face coordinates.
  EXPECT_NEAR(d->FaceSize(), 268.70, 0.005);
  EXPECT_NEAR(d->face_left, 55.65, 0.005);
  EXPECT_NEAR(d->controls_offset, 32.24, 0.005);
  EXPECT_NEAR(d->DesignControlsRadius(), 20.15, 0.005);
  EXPECT_NEAR(d->ControlsInnerRadius(), 8.06, 0.005);
  EXPECT_NEAR(d->zone_length, 64.49, 0.005);
  // Face coordinates start at the corner of the face, so the scene's own corner lies at minus
  // face_left on both axes.
  EXPECT_NEAR(d->SceneLeft(), -55.65, 0.005);
  EXPECT_EQ(d->SceneLeft(), d->SceneTop());
  EXPECT_EQ(d->SceneWidth(), 380);
  EXPECT_EQ(d->SceneHeight(), 380);
  EXPECT_EQ(d->ValueOffset(), 0);
  EXPECT_EQ(d->base_spot_x, 190);
  // The inset takes the inner radius off both sides of the face: 268.70 - 16.12 = 252.58.
  EXPECT_NEAR(d->inset_right - d->inset_left, 268.70 - 2 * 8.06, 0.01);
  double x = 0, y = 0;
  // The lookup reports through its return value whether the role has a place; the assertion stops
  // the test before stale coordinates are compared.
  ASSERT_TRUE(d->ControlCentre(roleBUTTON_CLOSE, x, y));
  EXPECT_NEAR(x, 236.46, 0.005);
  EXPECT_NEAR(y, 32.24, 0.005);
  // This centre mirrors the close button across the diagonal: (c, F - c) instead of (F - c, c).
  ASSERT_TRUE(d->ControlCentre(roleBUTTON_PERSP, x, y));
  EXPECT_NEAR(x, 32.24, 0.005);
  EXPECT_NEAR(y, 236.46, 0.005);
  ASSERT_TRUE(d->ControlCentre(roleBUTTON_STOP, x, y));
  EXPECT_NEAR(x, 134.35, 0.005) << "the middle of the face";
  // HOUR is not a control with a fixed place, so the lookup returns false.
  EXPECT_FALSE(d->ControlCentre(roleHOUR, x, y));
  d->ComputeGeometry();
  EXPECT_NEAR(d->controls_offset, 32.24, 0.005) << "a second run does not scale the fractions again";
}

// The custom radius changes only what ControlsRadius returns. DesignControlsRadius keeps the value
// computed from the face, so the two must not be used interchangeably.
TEST(DesignGeometry, CustomControlsRadiusIsTheApplications) {
  auto d = empty_design();
  d->settings.use_cust_crad = 1;
  d->settings.val_cust_crad = 12.5;
  EXPECT_EQ(d->ControlsRadius(), 12.5);
  EXPECT_NEAR(d->DesignControlsRadius(), 20.15, 0.005);
}

// Seconds appear only when they are not zero. In the 12-hour view an hour above 12 loses 12, so 16
// becomes 04 and 23 becomes 11, while 12 stays 12 with PM and midnight stays 00 with AM. The
// no_suffix flag drops AM or PM but keeps the 12-hour number, and the 24-hour view has no suffix.
TEST(DesignModel, FormatTimeIn12And24HourViews) {
  auto d = empty_design();
  const struct {
    bool h24;
    int h, m, s;
    bool no_suffix;
    const char* text;
  } cases[] = {
      {false, 16, 5, 0, false, "04:05 PM"},      {true, 7, 30, 9, false, "07:30:09"},
      {false, 0, 0, 0, false, "00:00 AM"},       {false, 12, 0, 0, false, "12:00 PM"},
      {false, 11, 59, 59, false, "11:59:59 AM"}, {false, 23, 1, 0, true, "11:01"},
      {true, 23, 1, 0, false, "23:01"},
  };
  for (const auto& c : cases) {
    d->settings.use_24_view = c.h24 ? 1 : 0;
    EXPECT_EQ(d->FormatTime(c.h, c.m, c.s, c.no_suffix), c.text);
  }
}

TEST(DesignModel, FormatDateInTheLongEnglishForm) {
  auto d = empty_design();
  EXPECT_EQ(d->FormatDate(2025, 12, 24), "Wednesday, 24 December 2025");
  // From here the locale says that its pattern carries no weekday, so FormatDate appends the full
  // name after a comma. It goes by the flag and not by the pattern: the next pattern contains ddd,
  // and its result names the day twice.
  d->locale.long_date_format = "d mmmm yyyy";
  d->locale.weekday_in_date = false;
  EXPECT_EQ(d->FormatDate(2024, 2, 29), "29 February 2024, Thursday");
  d->locale.long_date_format = "ddd dd.mm.yy (mmm)";
  EXPECT_EQ(d->FormatDate(2000, 1, 2), "Sun 02.01.00 (Jan), Sunday");
  EXPECT_EQ(d->FormatDate(2023, 2, 29), "") << "no such day";
}

TEST(DesignModel, LayerCursorAndLookups) {
  auto d = empty_design();
  // The walk has a cursor. LastLayer puts it on the fifth layer, and the NextLayer that fails
  // there leaves it in place, which is why PrevLayer then gives layer '3' and not '4'. The same
  // holds at the front after FirstLayer.
  EXPECT_EQ(d->LastLayer(), d->LayerByChar('4'));
  EXPECT_EQ(d->NextLayer(), nullptr);
  EXPECT_EQ(d->PrevLayer(), d->LayerByChar('3')) << "the glass layer";
  EXPECT_EQ(d->FirstLayer(), d->LayerByNumber(1));
  EXPECT_EQ(d->PrevLayer(), nullptr);
  EXPECT_EQ(d->NextLayer(), d->LayerByChar('1'));
  EXPECT_EQ(d->LayerByNumber(0), nullptr);
  EXPECT_EQ(d->LayerByNumber(6), nullptr);
  EXPECT_EQ(d->LayerByChar('5'), nullptr);
  // Numbers count from 1 and characters from '0', so number 5 is layer '4'. Number 0 and character
  // '5' both fall outside the five layers.
  EXPECT_EQ(d->LayerByNumber(5), d->LayerByChar('4'));
  EXPECT_EQ(d->LayerCount(), 5);
  EXPECT_EQ(d->LayerByChar('2')->list_char, '2');

  // The outputs start with a marker text so that an output BranchNames failed to fill would show
  // in the joined string.
  std::string name = "kept", title = "kept", hint = "kept";
  d->BranchNames('2', name, title, hint);
  EXPECT_EQ(name + "|" + title + "|" + hint,
            "Hands|Clock Hands Branch| Add to the end of Clock Hands Branch ");
  d->BranchNames('x', name, title, hint);
  EXPECT_EQ(name, "Hands") << "other characters leave the outputs";

  // A replacement is refused when there is no list to put in, or when the character names no
  // layer.
  EXPECT_FALSE(d->ReplaceLayer('1', nullptr));
  EXPECT_FALSE(d->ReplaceLayer('9', std::make_unique<cDrawEntries>(nullptr, 0, '9')));
  auto fresh = std::make_unique<cDrawEntries>(nullptr, 0, '1');
  // The move empties fresh, so the address is noted first; it shows that the design took over this
  // very list and did not build another.
  cDrawEntries* raw = fresh.get();
  EXPECT_TRUE(d->ReplaceLayer('1', std::move(fresh)));
  EXPECT_EQ(d->LayerByChar('1'), raw);
  EXPECT_TRUE(d->NewLayer('1'));
  EXPECT_FALSE(d->NewLayer('5'));

  // The base object has no layers of its own, and its queries must still answer: a count of zero,
  // a null first layer and the 24-hour view.
  rSkinObject base;
  EXPECT_EQ(base.LayerCount(), 0);
  EXPECT_EQ(base.FirstLayer(), nullptr);
  EXPECT_TRUE(base.Use24View());
  EXPECT_EQ(base.TypeName(), "generic");
  EXPECT_EQ(d->TypeName(), "dialora");
  EXPECT_EQ(d->KindName(), "clock");
}

// FindResource looks at the top level of the resource layer and does not enter groups.
// FindEntryByName descends into groups, goes on to other layers and ignores letter case, so
// "SHINE" finds "shine" in the glass layer.
TEST(DesignModel, FindResourceStaysFlatWhileFindEntryByNameSearchesAllLayers) {
  auto d = empty_design();
  cDrawEntries& resources = *d->LayerByChar('0');
  cDrawEntries& g = add_group(resources, "g");
  add_entry(g, kindCircle, "inside");
  rDrawEntry* glass = add_entry(*d->LayerByChar('3'), kindCircle, "shine");
  EXPECT_EQ(d->FindResource("inside"), nullptr);
  EXPECT_EQ(d->FindEntryByName("inside"), g.First());
  EXPECT_EQ(d->FindEntryByName("SHINE"), glass);
}

// Queries 1 to 4 depend on the phase alone: 1 is the alarm, 2 the event, 3 either of them, and 4
// the phases before and after the event. Query 4 is false while something rings and also when
// there is no phase. The title index is 6 during the event and 1 otherwise.
TEST(DesignModel, StateQueriesAndTitleIndex) {
  auto d = empty_design();
  const struct {
    uint8_t state;
    bool alarm, event, rings, window;
    int title;
  } cases[] = {
      {phaseNone, false, false, false, false, 1},  {phaseAlarm, true, false, true, false, 1},
      {phaseBefore, false, false, false, true, 1}, {phaseHoursBefore, false, false, false, true, 1},
      {phaseEvent, false, true, true, false, 6},   {phaseHoursAfter, false, false, false, true, 1},
      {phaseAfter, false, false, false, true, 1},
  };
  for (const auto& c : cases) {
    d->design_state = c.state;
    EXPECT_EQ(d->StateQuery(1), c.alarm) << int(c.state);
    EXPECT_EQ(d->StateQuery(2), c.event) << int(c.state);
    EXPECT_EQ(d->StateQuery(3), c.rings) << int(c.state);
    EXPECT_EQ(d->StateQuery(4), c.window) << int(c.state);
    EXPECT_EQ(d->TitleInfoIndex(), c.title) << int(c.state);
  }
  // Queries 5 to 12 read switches instead of the phase. Only these two need turning on here, as
  // the others are already on in the empty design; numbers outside 1 to 12 give false.
  d->settings.use_1324_view = 1;
  d->ctrl_held = 1;
  for (int n = 5; n <= 12; ++n) EXPECT_TRUE(d->StateQuery(n)) << n;
  EXPECT_FALSE(d->StateQuery(13));
  EXPECT_FALSE(d->StateQuery(0));
  // Query 5 follows the date setting.
  d->settings.use_date = 0;
  EXPECT_FALSE(d->StateQuery(5));
}

// The number picks the text: 1 is the alarm text from the settings, while 3, 5 and 6 come from the
// countdown record. The texts for before and for the event each need their own show flag, so
// "soon" stays hidden although it is filled in.
TEST(DesignModel, InfoTextsOfTheCurrentRecord) {
  auto d = empty_design();
  rEventEntry& r = d->own_countdown;
  r.used = 1;
  r.name = "Xmas";
  r.before_text = "soon";
  r.event_text = "now";
  r.show_event = 1;
  d->settings.alarm_text = "wake";
  EXPECT_EQ(d->InfoText(1), "wake");
  EXPECT_EQ(d->InfoText(3), "") << "show-before is off";
  EXPECT_EQ(d->InfoText(5), "Xmas");
  EXPECT_EQ(d->InfoText(6), "now");
  EXPECT_EQ(d->InfoText(10), "");
  // An unused record gives no name and no next date, even though its fields still hold their old
  // values.
  r.used = 0;
  EXPECT_EQ(d->InfoText(5), "");
  EXPECT_EQ(d->InfoText(16), "");
}

TEST(DesignModel, NextOccurrenceTextMovesAnnualCountdownsOn) {
  auto d = empty_design();
  // The date and time records stand for the present moment, here 25 December 2024, 16:00:40.
  // Setting them by hand keeps the expected texts independent of the real clock.
  d->date_record = pmk::rDate{25, 12, 2024, 0};
  d->time_record = pmk::rTime{16, 0, 40, 0};
  rEventEntry& r = d->own_countdown;
  r.used = 1;
  r.annual = 1;
  // An annual record uses the day, month and time of this date; the year comes from the present
  // moment. 24 December is already past on the 25th, so the next one is in 2025.
  r.date = pmk::rDate{24, 12, 2010, 0};
  r.time = pmk::rTime{18, 30, 0, 0};
  d->settings.use_24_view = 0;
  EXPECT_EQ(d->InfoText(16), "Wednesday, 24 December 2025, 06:30 PM") << "passed this year: next year";
  d->date_record = pmk::rDate{24, 12, 2024, 0};
  EXPECT_EQ(d->InfoText(16), "Tuesday, 24 December 2024, 06:30 PM") << "later today";
  // The date is still the 24th from the step before, so only the time decides. The comparison goes
  // down to seconds: 18:30:01 is past 18:30:00, and the text moves on a year.
  d->time_record = pmk::rTime{18, 30, 1, 0};
  EXPECT_EQ(d->InfoText(16), "Wednesday, 24 December 2025, 06:30 PM") << "a second after it";
  r.annual = 0;
  EXPECT_EQ(d->InfoText(16), "Friday, 24 December 2010, 06:30 PM") << "not annual: its own date";
}

TEST(DesignModel, HoverTextNamesAnEntryByWhatIsHovered) {
  auto d = empty_design();
  cDrawEntries& resources = *d->LayerByChar('0');
  design_test::add_text(resources, "info_clock", "the clock");
  design_test::add_text(resources, "info_close", "close it");
  design_test::add_text(resources, "info_outof", "outside");
  design_test::add_text(resources, "info_info", "about");
  design_test::add_number(resources, "info_stop", 3);
  // This list plays the part of the frame being shown. It has its own "info_close", so the same
  // name exists in two places and the search order becomes visible.
  cDrawEntries current(nullptr, 0, ')');
  design_test::add_text(current, "info_close", "close here");

  EXPECT_EQ(d->InfoText(2), "outside") << "nothing hovered: not over the information button";
  d->face_hovered = 1;
  EXPECT_EQ(d->InfoText(2), "the clock");
  d->face_hovered = 0;
  d->button_hovered[btnClose] = 1;
  EXPECT_EQ(d->InfoText(2), "close it");
  d->frame_list = &current;
  EXPECT_EQ(d->InfoText(2), "close here") << "the frame's list first";
  d->button_hovered[btnClose] = 0;
  // The name "info_stop" is found but belongs to a number entry, so the result is empty and not
  // the "outside" text used when nothing is hovered.
  d->button_hovered[btnStop] = 1;
  EXPECT_EQ(d->InfoText(2), "") << "a named number has no text";
  d->button_hovered[btnStop] = 0;
  d->button_hovered[btnInfo] = 1;
  EXPECT_EQ(d->InfoText(2), "") << "no ALARM or COUNTDOWN group";
  // Either flag is enough to give the information button a text. It is set by hand here; AfterLoad
  // normally derives it from the entries.
  d->has_countdown_group = 1;
  EXPECT_EQ(d->InfoText(2), "about");
  cDrawEntries group(nullptr, roleCONTENT, ')');
  group.info = "linked";
  // A hovered object takes precedence over the button, which is still marked as hovered. While the
  // group's info_flag is off the answer is empty and does not fall back to "about".
  d->object_hovered = 1;
  d->hovered_group = &group;
  EXPECT_EQ(d->InfoText(2), "") << "xnfo off";
  group.info_flag = 1;
  EXPECT_EQ(d->InfoText(2), "linked");
  // This setting silences the hover text altogether, even with a linked group under the pointer.
  d->settings.use_info_text = 0;
  EXPECT_EQ(d->InfoText(2), "");
}

// A minimal element that claims to move during an alarm, so the search for animated objects can be
// tested without a real one.
class AnimatedObject : public rObjElement {
 public:
  bool AnimatesInAlarm() const override { return true; }
};

TEST(DesignModel, AfterLoadFindsGroupsAndRingingAnimation) {
  auto d = empty_design();
  // AfterLoad works its flags out anew on each call, so the test can change the design and call it
  // again; ringing_animation goes from 0 to 1, back to 0 and to 1 again.
  d->AfterLoad();
  EXPECT_EQ(d->ringing_animation, 0) << "nothing to animate";
  EXPECT_EQ(d->has_alarm_group, 0);
  cDrawEntries& back = *d->LayerByChar('1');
  cDrawEntries& outer = add_group(back, "outer");
  add_group(outer, "a", roleALARM);
  d->own_countdown.event_text = "party   ";
  d->AfterLoad();
  EXPECT_EQ(d->has_alarm_group, 1) << "at any depth";
  EXPECT_EQ(d->has_countdown_group, 0);
  EXPECT_EQ(d->ringing_animation, 1) << "the event text, with UseSmoothAlarm";
  d->own_countdown.event_text = "   ";
  d->AfterLoad();
  EXPECT_EQ(d->ringing_animation, 0) << "blank texts do not count";
  // The event text is blank at this point, so the object alone must turn the animation on.
  add_entry(*d->LayerByChar('2'), kindObject, "spin")->element = std::make_unique<AnimatedObject>();
  d->AfterLoad();
  EXPECT_EQ(d->ringing_animation, 1) << "an object that animates";
}

// A later entry with the same role replaces an earlier one, so m2 wins over m1. Entries inside
// groups count too, as the hour object in "marks" shows. The kind matters for buttons: a circle
// with the close role leaves that slot null, whereas MHIT accepts plain shapes.
TEST(DesignModel, SpecialEntriesResolveLastOneWins) {
  auto d = empty_design();
  cDrawEntries& back = *d->LayerByChar('1');
  add_entry(back, kindCircle, "m1", roleMHIT);
  rDrawEntry* m2 = add_entry(back, kindRectangle, "m2", roleMHIT);
  cDrawEntries& g = add_group(back, "marks", roleH360);
  rDrawEntry* hour = add_entry(g, kindObject, "hour", roleHOUR);
  cDrawEntries& controls = *d->LayerByChar('4');
  rDrawEntry* over = add_entry(controls, kindGroup, "over", roleISOVER);
  rDrawEntry* stop = add_entry(controls, kindObject, "stop", roleBUTTON_STOP);
  add_entry(controls, kindCircle, "not an object", roleBUTTON_CLOSE);
  rDrawEntry* thumb = add_entry(g, kindObject, "thumb", roleTHUMBBOX);
  thumb->element = std::make_unique<AnimatedObject>();
  d->ResolveSpecialEntries();
  EXPECT_EQ(d->mhit_entry, m2);
  EXPECT_EQ(d->hour_object, hour);
  EXPECT_EQ(d->isover_group, over);
  EXPECT_EQ(d->isshow_group, nullptr);
  EXPECT_EQ(d->button_objects[btnStop], stop);
  EXPECT_EQ(d->button_objects[btnClose], nullptr);
  // The thumb box is handed out as the element attached to the entry, not as the entry itself.
  EXPECT_EQ(d->ThumbBoxGroup(), thumb->element.get());
}

// Stands in for a picture fetched from the web. It uses its own address as the timer it
// recognises, and it records what it was told and how many images it took.
class WebPicture : public rObjElement {
 public:
  bool NeedsWebImages() const override { return true; }
  void AllowWebImages(bool allow, rSkinObject*) override { allowed = allow; }
  bool DeliverWebImage(img::cBitmap*, const void* timer) override {
    if (timer != this) return false;
    ++taken;
    return true;
  }
  bool allowed = false;
  int taken = 0;
};

TEST(DesignModel, WebPictureInsideAGroupIsFoundAndServedOnTheLoaderThread) {
  auto d = empty_design();
  EXPECT_FALSE(d->NeedsWebImages());
  cDrawEntries& g = add_group(*d->LayerByChar('2'), "hands");
  rDrawEntry* image = add_entry(g, kindImage, "sky");
  auto picture = std::make_unique<WebPicture>();
  // The entry takes ownership of the picture in the next statement, so a plain pointer is kept for
  // looking at it afterwards.
  WebPicture* web = picture.get();
  image->element = std::move(picture);
  EXPECT_TRUE(d->NeedsWebImages());
  d->AllowWebImages(true);
  EXPECT_TRUE(web->allowed);

  // The change callback is reached from the loader thread, hence the atomic counter.
  std::atomic<int> changes{0};
  d->on_change = [&](void* sender) {
    EXPECT_EQ(sender, nullptr);
    ++changes;
  };
  bool taken = false, other = true;
  std::thread loader([&] {
    other = d->DeliverWebImage(nullptr, &changes);  // someone else's timer
    taken = d->DeliverWebImage(nullptr, web);
  });
  // The join must come before the checks: taken, other and the picture's counter are plain
  // variables written by the loader thread.
  loader.join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(taken);
  EXPECT_EQ(web->taken, 1);
  EXPECT_EQ(changes.load(), 1) << "only when an element took it";
}

TEST(DesignModel, ErrorTextJoinsTheLogsMessages) {
  auto d = empty_design();
  EXPECT_EQ(d->ErrorText(0), "") << "no log yet";
  // The guard catches the raised error and enters it in the design's log, so the test carries on
  // and a second message can follow.
  pmk::guarded(d.get(), [] { pmk::error_raise(pmk::errRunTime, "PE12"); });
  pmk::guarded(d.get(), [] { pmk::error_raise(pmk::errRunTime, "PE13"); });
  const std::string all = d->ErrorText(0);
  EXPECT_NE(all.find(','), std::string::npos) << all;
  // Zero asks for messages of any code, and another number filters by code. Both errors were
  // raised with errRunTime, so that filter gives the same text, while code 1 matches nothing.
  EXPECT_EQ(d->ErrorText(pmk::errRunTime), all);
  EXPECT_EQ(d->ErrorText(1), "");
}

TEST(DesignModel, PartLibrariesAndAnimationRestart) {
  auto d = empty_design();
  rPartLibraryInfo info;
  // The walk returns the layer character and fills info on the way. It starts at '1', so the
  // resource layer '0' is not offered, and a return of 0 marks the end.
  EXPECT_EQ(d->FirstPartLibrary(info), '1');
  EXPECT_EQ(info.header, "~{Runemark <format=\"Formbank\";type=\"Clock Background\";version=1.0>}");
  EXPECT_EQ(d->NextPartLibrary(info), '2');
  EXPECT_EQ(d->NextPartLibrary(info), '3');
  EXPECT_EQ(d->NextPartLibrary(info), '4');
  EXPECT_EQ(info.suffix, ".Formbank-ClockControls");
  EXPECT_EQ(d->NextPartLibrary(info), 0);
  EXPECT_EQ(d->PartLibraryInfo(5, info), 0);
  rRoleSet set;
  // The set is filled beforehand to show that EnumFirst clears it even when there is nothing to
  // list.
  set.Add(roleHOUR);
  d->EnumFirst(1, set);
  EXPECT_TRUE(set.Empty());
  EXPECT_EQ(d->enum_index, -1) << "nothing to enumerate ends at once";
  // The angle grows by 0.006 for each unit of time: 70000 × 0.006 = 420. It is kept unwrapped,
  // while the normalised value has the full turn taken off: 420 - 360 = 60.
  d->AdvanceAnimation(70000);
  EXPECT_NEAR(d->animation.angle, 420, 1e-9);
  EXPECT_NEAR(d->animation.normalised, 60, 1e-9);
  d->RestartAnimation();
  EXPECT_EQ(d->animation.state, 1);
  EXPECT_EQ(d->animation.angle, 0);
  EXPECT_EQ(d->animation.elapsed, 0);
}

}  // namespace
}  // namespace dsn
