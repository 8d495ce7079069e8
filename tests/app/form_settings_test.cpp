// The settings dialogs without windows: every option through its key and the call that reaches the
// clock, the design deciding what can be chosen, the alarm preview, the zone and skin lists, the
// colour dialog and the saving on hide.
#include "app/form_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "design/com_skins_model.h"
#include "framework/pmk_platform.h"
#include "gui/bmd_spin_edit.h"
#include "platform/desktop_ui.h"
#include "platform/headless_windows.h"
#include "tests/app/host_fakes.h"
#include "tests/app/settings_fakes.h"
#include "tests/design/design_model_fixtures.h"

namespace {

using F = app::cFormSettings;
using design_test::add_entry;
using design_test::add_group;
using settings_test::FakeSettingsHost;
using settings_test::full_design;

// Runs the dialog against a fake host that records its calls as text in a log, so a test can check
// both the key an option writes and the calls it makes, in order. Keys and design must be set
// before open, because the dialog takes its first state from them.
class SettingsDialog : public ::testing::Test {
 protected:
  // The order of these members matters: the window system refers to the clock, and the scope
  // refers to the window system. Destruction runs in reverse, so each is gone before what it
  // depends on.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::scripted_desktop_ui ui_;
  FakeSettingsHost host_;

  std::unique_ptr<F> open(app::eSettingsKind kind = app::eSettingsKind::full) {
    auto f = std::make_unique<F>(kind, host_, 100, 100, &ui_);
    f->Show();
    // Whatever opening the dialog logged is dropped, so the log a test compares holds only the
    // calls its own actions caused.
    host_.log.clear();
    return f;
  }
  // The page that holds the control shown, so that the user can reach it.
  static void reach(F& f, const platform::control& c) {
    // Tries pages 0 to 2 and stops as soon as the control is visible. A control that is visible
    // already causes no page change.
    for (int page = 0; page < 3 && !c.visible(); ++page) f.ShowPage(page);
  }
};

// Every check box of the settings dialog, clicked once from the default settings: the key it writes and
// the calls that reach the clock (the host reports that the push changed the design).
TEST_F(SettingsDialog, EveryOptionWritesItsKeyAndReachesTheClock) {
  host_.design = full_design();
  struct Row {
    F::eCheck check;
    std::vector<std::string> calls;
  };
  // The usual pair for an option the design holds: the settings are pushed into the design, and
  // the clock is redrawn because the push changed something.
  const std::vector<std::string> push{"push", "redraw"};
  const std::vector<Row> rows = {
      {F::showDate, push},
      {F::showSecHand, push},
      {F::showAMPM, push},
      {F::showFDig1324, push},
      {F::showTimeDig, push},
      {F::showTimeDig24, push},
      {F::showGlass, {"redraw"}},
      {F::showImage, push},
      {F::showAnnAnn, {"push", "countdown forced", "state lock", "redraw"}},
      {F::prevClBtns, {"push"}},
      {F::useInfoBtn, {"push"}},
      {F::useInfoClk, {}},
      {F::useAccK, {}},
      {F::onTaskBar, {"taskbar 1"}},
      {F::inFlip3D, {"flip3d"}},
      {F::inWindow,
       {"tray remove", "get position", "in window 1", "set position 30,40", "applied 1", "taskbar 0",
        "order 1", "flip3d", "repaint", "tray add"}},
      {F::clickThrough, {"redraw"}},
      {F::useClockTr, {"repaint"}},
      {F::useHideTr, {"repaint"}},
      {F::startWWin, {"autostart"}},
      {F::useEmbSnd, push},
      {F::showTZ, push},
      {F::useTZ, {"push", "zone shift lock", "redraw"}},
      {F::useSmoothSH, push},
      {F::useSmoothAl, {"push"}},
  };
  // An option added to the enumeration without a row above fails here instead of going untested.
  ASSERT_EQ(rows.size() + 1, size_t(F::cnCheckCount)) << "every check but the reduced dialog's showCT";
  for (const Row& r : rows) {
    SCOPED_TRACE(app::settings_check_caption(r.check));
    // Each row starts from the default keys, so an earlier click, such as the one on In Window,
    // cannot disable the option tested next.
    host_.commons = app::rAppCommons();
    auto f = open();
    platform::control* c = f->Check(r.check);
    ASSERT_NE(c, nullptr);
    reach(*f, *c);
    const bool before = c->checked();
    EXPECT_EQ(before, host_.commons.*app::settings_check_key(r.check) != 0) << "shown from its key";
    ASSERT_TRUE(c->user_click());
    // The click must turn the key over whichever way it stood, so options that are on by default
    // and those that are off share one check.
    EXPECT_EQ(host_.commons.*app::settings_check_key(r.check) != 0, !before);
    EXPECT_EQ(host_.log, r.calls);
  }
  // A push that changed nothing asks for no redraw, and the anniversary then does nothing more.
  host_.commons = app::rAppCommons();
  host_.push_changes = false;
  auto f = open();
  reach(*f, *f->Check(F::showDate));
  f->Check(F::showDate)->user_click();
  f->Check(F::showAnnAnn)->user_click();
  // Only the two pushes remain: the forced countdown and the state lock listed for showAnnAnn
  // above depend on the push having changed the design.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"push", "push"}));
}

// The other controls: window order boxes, spins, zone list and city, colours, skin, help.
TEST_F(SettingsDialog, TheOtherControlsWriteTheirKeysAndReachTheClock) {
  host_.design = full_design();
  host_.commons.trnclock = 125;
  // Both transparency options are switched on so that their spin edits accept the text typed
  // below.
  host_.commons.usectran = 1;
  host_.commons.hid_onmo = 1;
  auto f = open();
  f->ShowPage(1);
  ASSERT_TRUE(f->Order(F::clposKeepTop)->user_click());
  EXPECT_EQ(host_.commons.clockpos, app::cpKeepTop);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"order 2", "flip3d"}));
  // The order boxes work as one choice: ticking Keep On Top unticks Normal without a click on it.
  EXPECT_FALSE(f->Order(F::clposNormal)->checked());

  // One typed text per row, with the key it should reach. Text above the range is limited before
  // it is stored or passed on: 999 becomes 255 for the transparency and 150 becomes 100 for the
  // CPU usage, and the tick call carries the limited number too.
  struct Spin {
    gui::TBMDSpinEdit& spin;
    int page;
    const char* typed;
    app::tAppInt app::rAppCommons::*key;
    int32_t value;
    std::vector<std::string> calls;
  };
  const std::vector<Spin> spins = {
      {f->ClockTransp(), 1, "200", &app::rAppCommons::trnclock, 200, {"repaint"}},
      {f->ClockTransp(), 1, "999", &app::rAppCommons::trnclock, 255, {"repaint"}},
      {f->HideTransp(), 1, "40", &app::rAppCommons::trn_hide, 40, {"repaint"}},
      {f->CpuUsage(), 2, "40", &app::rAppCommons::int_anim, 40, {"tick 40"}},
      {f->CpuUsage(), 2, "150", &app::rAppCommons::int_anim, 100, {"tick 100"}},
  };
  for (const Spin& s : spins) {
    SCOPED_TRACE(s.typed);
    f->ShowPage(s.page);
    host_.log.clear();
    ASSERT_TRUE(s.spin.Edit().user_set_text(s.typed));
    EXPECT_EQ(host_.commons.*s.key, s.value);
    EXPECT_EQ(host_.log, s.calls);
  }

  f->ShowPage(0);
  host_.log.clear();
  ASSERT_TRUE(f->HelpButton().user_click());
  EXPECT_EQ(host_.log, std::vector<std::string>{"help"});
  host_.log.clear();
  // The list works with an index, but the key stores the skin's name. The skin is switched before
  // the interface colours are refreshed.
  ASSERT_TRUE(f->Skin().user_set_value(1));
  EXPECT_EQ(host_.commons.app_skin, "Office 2007 Black");
  EXPECT_EQ(host_.log, (std::vector<std::string>{"skin Office 2007 Black", "ui colours"}));
}

// Force To Front can be chosen only together with click through. Switching click through off while
// it is chosen must therefore also move the order to Keep On Top, or the clock would keep an order
// the dialog no longer offers.
TEST_F(SettingsDialog, ClickThroughOffMovesForceToFrontToKeepOnTop) {
  host_.commons.clk_thru = 1;
  host_.commons.clockpos = app::cpForceFront;
  auto f = open();
  f->ShowPage(1);
  EXPECT_TRUE(f->Order(F::clposFFront)->checked());
  EXPECT_TRUE(f->Order(F::clposFFront)->enabled());
  ASSERT_TRUE(f->Check(F::clickThrough)->user_click());
  EXPECT_EQ(host_.commons.clk_thru, 0);
  EXPECT_EQ(host_.commons.clockpos, app::cpKeepTop);
  EXPECT_TRUE(f->Order(F::clposKeepTop)->checked());
  EXPECT_FALSE(f->Order(F::clposFFront)->checked());
  EXPECT_FALSE(f->Order(F::clposFFront)->enabled());
  // The order call comes from the forced change and precedes the redraw; with another window
  // order, as in the table of all options, the same click logs the redraw alone.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"order 2", "redraw"}));
}

// Starts with everything that In Window rules out switched on: click through, both transparencies
// and Force To Front. One click has to clear the click through key and change the order, while the
// transparency controls are only disabled.
TEST_F(SettingsDialog, InWindowSwitchesClickThroughOffAndDisablesTransparency) {
  host_.commons.clk_thru = 1;
  host_.commons.usectran = 1;
  host_.commons.hid_onmo = 1;
  host_.commons.clockpos = app::cpForceFront;
  auto f = open();
  f->ShowPage(1);
  EXPECT_TRUE(f->ClockTransp().GetEnabled());
  ASSERT_TRUE(f->Check(F::inWindow)->user_click());
  EXPECT_EQ(host_.commons.clk_thru, 0);
  EXPECT_FALSE(f->Check(F::clickThrough)->checked());
  EXPECT_EQ(host_.commons.clockpos, app::cpKeepTop);
  EXPECT_TRUE(f->Order(F::clposKeepTop)->checked());
  EXPECT_FALSE(f->Order(F::clposFFront)->enabled());
  for (F::eCheck c : {F::clickThrough, F::useClockTr, F::useHideTr})
    EXPECT_FALSE(f->Check(c)->enabled()) << c;
  EXPECT_FALSE(f->ClockTransp().GetEnabled());
  EXPECT_FALSE(f->HideTransp().GetEnabled());
  EXPECT_FALSE(f->HideLabel().enabled());
  // In Window makes a long series of calls, so this looks only for the one that applies the new
  // order.
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "order 2"), host_.log.end());
  // Off again: the group follows its own keys.
  ASSERT_TRUE(f->Check(F::inWindow)->user_click());
  EXPECT_TRUE(f->Check(F::clickThrough)->enabled());
  EXPECT_TRUE(f->ClockTransp().GetEnabled());
  EXPECT_TRUE(f->HideTransp().GetEnabled());
}

// The alarm preview: the focus on one of the five controls starts it within one poll, the focus
// elsewhere ends it within one poll, and hiding always ends it.
TEST_F(SettingsDialog, AlarmPreviewFollowsTheFocus) {
  struct Case {
    const char* entry;  // the design's preview entry; nil: none
    uint8_t state;
    const char* text;
  };
  // The preview takes its text from the key that belongs to the entry: alarm_tx for clock_alarm,
  // cdown_tx for event_alarm. With neither entry the preview still counts as on, but the design
  // keeps state 0 and its own text.
  for (const Case& k : {Case{"clock_alarm", dsn::phaseAlarm, "Wake"},
                        Case{"event_alarm", dsn::phaseEvent, "Party"}, Case{nullptr, 0, "own"}}) {
    SCOPED_TRACE(k.entry ? k.entry : "none");
    host_.design = design_test::empty_design();
    if (k.entry) add_entry(*host_.design->layers[2], dsn::kindGroup, k.entry);
    add_entry(*host_.design->layers[2], dsn::kindTextColor, "alarm_text_color")->color = 0xFF000000;
    add_entry(*host_.design->layers[3], dsn::kindFillColor, "glare");  // "Show Glass" can take the focus
    host_.design->settings.alarm_text = "own";
    host_.commons.alarm_tx = "Wake";
    host_.commons.cdown_tx = "Party";
    auto f = open();
    f->ShowPage(0);
    f->Form().user_focus(f->ColorText()->id());
    // The focus is polled every 100 milliseconds, so nothing may have happened after 99 and the
    // preview must be on one millisecond later.
    ws_.advance_milliseconds(99);
    EXPECT_FALSE(f->PreviewOn());
    ws_.advance_milliseconds(1);
    EXPECT_TRUE(f->PreviewOn());
    EXPECT_EQ(host_.design->design_state, k.state);
    EXPECT_EQ(host_.design->settings.alarm_text, k.text);
    // Show Glass is not one of the five controls, so the next poll ends the preview and puts back
    // the text and state it replaced.
    f->Form().user_focus(f->Check(F::showGlass)->id());
    ws_.advance_milliseconds(100);
    EXPECT_FALSE(f->PreviewOn());
    EXPECT_EQ(host_.design->settings.alarm_text, "own");
    EXPECT_EQ(host_.design->design_state, 0);
    // A start and an end together make just one state lock call.
    EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), "state lock"), 1);
    // The CPU endurance starts it too; hiding the dialog ends it.
    f->ShowPage(2);
    // The focus goes to the edit inside the spin, which is the part that has an id to receive it.
    f->Form().user_focus(f->CpuUsage().Edit().id());
    ws_.advance_milliseconds(100);
    EXPECT_TRUE(f->PreviewOn());
    // No time passes between hiding and the checks: the end must not wait for a poll that a hidden
    // dialog might not get.
    f->Hide();
    EXPECT_FALSE(f->PreviewOn());
    EXPECT_EQ(host_.design->settings.alarm_text, "own");
  }
}

// A design already in an alarm state keeps its text and state. Three polls go by with the focus on
// a preview control, and the empty log shows that the host was not called at all.
TEST_F(SettingsDialog, ARingingDesignIsNotPreviewed) {
  host_.design = full_design();
  host_.design->design_state = dsn::phaseEvent;
  host_.design->settings.alarm_text = "ringing";
  auto f = open();
  f->Form().user_focus(f->ColorText()->id());
  ws_.advance_milliseconds(300);
  EXPECT_FALSE(f->PreviewOn());
  EXPECT_EQ(host_.design->settings.alarm_text, "ringing");
  EXPECT_TRUE(host_.log.empty());
}

// What the design holds decides what can be chosen; the reduced dialog hides instead of disabling.
TEST_F(SettingsDialog, TheDesignDecidesWhatCanBeChosen) {
  // Each row takes something away from a full design and lists the checks that must then be
  // disabled. Those not listed must stay enabled, so a row also catches an option that is disabled
  // without need.
  struct Case {
    const char* name;
    void (*strip)(dsn::rSkinClock&);
    std::vector<F::eCheck> disabled;
  };
  const std::vector<Case> cases = {
      {"full", [](dsn::rSkinClock&) {}, {}},
      {"no second hand",
       [](dsn::rSkinClock& d) {
         d.layers[2]->RemoveEntry(d.layers[2]->FindByKind(dsn::kindGroup, dsn::roleHSC));
       },
       {F::showSecHand, F::useSmoothSH}},
      {"no digits",
       [](dsn::rSkinClock& d) {
         d.layers[2]->RemoveEntry(d.layers[2]->FindByKind(dsn::kindGroup, dsn::roleDIGITS));
       },
       {F::showTimeDig, F::showTimeDig24}},
      {"no glass, image, sound",
       [](dsn::rSkinClock& d) {
         // A new layer takes the place of the old one and is empty, which removes the glass and
         // the image in one go; the sound is an entry of layer 0 and is removed by name.
         d.NewLayer('3');
         d.NewLayer('1');
         d.layers[0]->RemoveEntry(d.layers[0]->FindByNameFlat("alarm_sound"));
       },
       {F::showGlass, F::showImage, F::useEmbSnd}},
      {"no buttons, no alarm",
       [](dsn::rSkinClock& d) {
         // Removing the alarm group from layer 2 leaves the has_alarm_group flag set, which is why
         // the anniversary option stays enabled in this row although the buttons are gone.
         d.NewLayer('4');
         d.layers[2]->RemoveEntry(d.layers[2]->FindByKind(dsn::kindGroup, dsn::roleALARM));
       },
       {F::prevClBtns, F::useSmoothAl, F::useInfoBtn}},
      {"no alarm or countdown group: the anniversary follows the info button",
       [](dsn::rSkinClock& d) {
         // These flags alone disable the info button option. The button object itself is still in
         // layer 4, and that is enough to keep the anniversary option available.
         d.has_alarm_group = 0;
         d.has_countdown_group = 0;
       },
       {F::useInfoBtn}},
      {"neither, nor an info button",
       [](dsn::rSkinClock& d) {
         d.has_alarm_group = 0;
         d.has_countdown_group = 0;
         // With both flags cleared and the button object gone too, nothing is left that could show
         // the anniversary.
         d.layers[4]->RemoveEntry(d.layers[4]->FindObjectByRole(dsn::roleBUTTON_INFO));
       },
       {F::useInfoBtn, F::showAnnAnn}},
      {"hour object outside a face group",
       [](dsn::rSkinClock& d) {
         d.layers[2]->RemoveEntry(d.layers[2]->FindByKind(dsn::kindGroup, dsn::roleH360));
         // The hour object now stands directly in the layer instead of in a face group, and the
         // choice between 13 and 24 hour figures is no longer offered.
         add_entry(*d.layers[2], dsn::kindObject, "hour", dsn::roleHOUR);
       },
       {F::showFDig1324}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The design is built anew for each row, because strip changes it for good.
    host_.design = full_design();
    k.strip(*host_.design);
    auto f = open();
    for (int i = 0; i < F::cnCheckCount; ++i) {
      const auto c = static_cast<F::eCheck>(i);
      // Check returns null for an option this kind of dialog does not have, so the result must be
      // tested before use.
      if (f->Check(c) == nullptr) continue;
      const bool expect_disabled = std::find(k.disabled.begin(), k.disabled.end(), c) != k.disabled.end();
      if (c == F::inFlip3D) continue;
      EXPECT_EQ(f->Check(c)->enabled(), !expect_disabled) << app::settings_check_caption(c);
    }
  }
  // Without a second hand the reduced dialog hides "Use Smooth Second Hand" (still enabled); without
  // "iftrue_Show_Clock" it has no "Show Current Time".
  host_.design = full_design();
  host_.design->layers[2]->RemoveEntry(host_.design->layers[2]->FindByKind(dsn::kindGroup, dsn::roleHSC));
  host_.design->layers[0]->RemoveEntry(host_.design->layers[0]->FindByNameFlat("iftrue_Show_Clock"));
  auto simple = open(app::eSettingsKind::simple);
  // The reduced dialog does not create these controls at all, which differs from the ones it
  // creates and then hides.
  EXPECT_EQ(simple->Check(F::showDate), nullptr);
  EXPECT_EQ(simple->ColorText(), nullptr);
  simple->ShowPage(1);
  EXPECT_FALSE(simple->Check(F::useSmoothSH)->visible());
  // Hidden and disabled are separate states here: the missing second hand affects only whether the
  // box is seen.
  EXPECT_TRUE(simple->Check(F::useSmoothSH)->enabled());
  EXPECT_TRUE(simple->Check(F::useSmoothAl)->visible());
  simple->ShowPage(0);
  EXPECT_FALSE(simple->Check(F::showCT)->visible());
  EXPECT_TRUE(simple->Check(F::prevClBtns)->visible());
  host_.design = full_design();
  auto with = open(app::eSettingsKind::simple);
  with->ShowPage(0);
  EXPECT_TRUE(with->Check(F::showCT)->visible());
  ASSERT_TRUE(with->Check(F::showCT)->user_click());
  // The key still had its default value before the click, so the expected result is the opposite
  // of a fresh default.
  EXPECT_EQ(host_.commons.sh_curtm, !app::rAppCommons().sh_curtm);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"push", "redraw"}));
  with->ShowPage(1);
  EXPECT_TRUE(with->Check(F::useSmoothSH)->visible());
}

// An index of -1 means that no zone has been chosen yet. The dialog then looks for the system's
// zone and takes the first one in the table with the same offset.
TEST_F(SettingsDialog, ZoneListChoosesTheSystemZoneAndFillsTheCity) {
  host_.design = full_design();
  host_.commons.tz_index = -1;
  host_.commons.tz_using = 1;
  host_.zone.state = platform::zone_state::standard;
  // The system counts minutes with the opposite sign from the zone table: -60 here has to match a
  // bias of 60 there.
  host_.zone.bias = -60;  // one hour east
  auto f = open();
  f->ShowPage(2);
  const int chosen = f->ZoneList().value();
  ASSERT_GE(chosen, 0);
  // The list counts from 0 and both the key and the zone table count from 1, hence the added 1
  // here and below.
  EXPECT_EQ(host_.commons.tz_index, chosen + 1);
  EXPECT_EQ(pmk::time_zone(chosen + 1)->bias, 60);
  for (int i = 1; i <= chosen; ++i) EXPECT_NE(pmk::time_zone(i)->bias, 60) << "the first such zone";

  // Picking a zone fills the city; a typed city keeps the zone.
  const int pick = 10;
  ASSERT_TRUE(f->ZoneList().user_set_value(pick));
  EXPECT_EQ(host_.commons.tz_index, pick + 1);
  EXPECT_EQ(host_.commons.tz_label, pmk::time_zone(pick + 1)->city);
  EXPECT_EQ(f->ZoneCity().text(), pmk::time_zone(pick + 1)->city);
  EXPECT_EQ(f->ZoneList().items()[42], "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna")
      << "shown without the table's daylight-saving marker";
  // Compared with the typed city below, picking a zone makes one call more: the zone shift is
  // refreshed only when the zone itself changes, not its label.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"push", "zone shift lock", "redraw"}));
  host_.log.clear();
  ASSERT_TRUE(f->ZoneCity().user_set_text("Home"));
  EXPECT_EQ(host_.commons.tz_label, "Home");
  EXPECT_EQ(host_.commons.tz_index, pick + 1);
  EXPECT_EQ(f->ZoneList().value(), pick);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"push", "redraw"}));

  // A clock without a zone: the five zone controls are hidden; an unknown system zone leaves -1.
  host_.shows_zone = false;
  // Reset to "not chosen", so the last part can show that an unknown system zone leaves the key
  // alone.
  host_.commons.tz_index = -1;
  auto g = open();
  g->ShowPage(2);
  for (const platform::control* c :
       {g->Check(F::useTZ), &g->ZoneList(), g->Check(F::showTZ), &g->CityLabel(), &g->ZoneCity()})
    EXPECT_FALSE(c->visible());
  host_.shows_zone = true;
  host_.zone.state = platform::zone_state::unknown;
  auto h = open();
  EXPECT_EQ(host_.commons.tz_index, -1);
  EXPECT_EQ(h->ZoneList().value(), -1);
}

// A single skin leaves nothing to choose, so the list stays empty just as it does without skins.
// From two skins on it is filled, and a current name that is not among them selects nothing.
TEST_F(SettingsDialog, SkinList) {
  struct Case {
    std::vector<std::string> skins;
    std::string current;
    size_t items;
    int selected;
  };
  for (const Case& k : {Case{{"One"}, "One", 0, -1}, Case{{}, "One", 0, -1}, Case{{"A", "B", "C"}, "B", 3, 1},
                        Case{{"A", "B"}, "Z", 2, -1}}) {
    host_.skins = k.skins;
    host_.commons.app_skin = k.current;
    auto f = open();
    EXPECT_EQ(f->Skin().items().size(), k.items);
    EXPECT_EQ(f->Skin().value(), k.selected);
  }
}

// The colour dialog gives RGB; the new colour keeps the alpha the button had. Cancel changes nothing.
// The reset takes the design's own colours.
TEST_F(SettingsDialog, ColourDialogKeepsTheAlpha) {
  host_.design = full_design();
  host_.commons.color_tx = 0x80AABBCC;
  auto f = open();
  EXPECT_EQ(f->TextColour(), 0x80AABBCCu);
  EXPECT_EQ(f->ShadowColour(), 0x80000000u) << "the design's colour while the key is 0";
  // One answer for each colour button pressed below: the first returns a colour, the second stands
  // for Cancel.
  ui_.colour_answers = {0x112233, std::nullopt};
  ASSERT_TRUE(f->ColorText()->user_click());
  // The log holds the colour as a decimal number. The alpha 0x80 has been taken off, so the dialog
  // is offered 0xAABBCC and not the whole key.
  EXPECT_EQ(ui_.log.back(), "choose_colour " + std::to_string(0xAABBCC)) << "starts at the RGB";
  // The old alpha 0x80 and the chosen 0x112233 are put together again.
  EXPECT_EQ(host_.commons.color_tx, 0x80112233u);
  EXPECT_EQ(f->TextColour(), 0x80112233u);
  EXPECT_EQ(f->ColorText()->colour(), 0x112233u);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"push", "redraw"}));
  host_.log.clear();
  ASSERT_TRUE(f->ColorShadow()->user_click());
  // After Cancel the key must still be 0, because 0 is what makes the design's own shadow colour
  // apply; storing the displayed colour would fix it for later designs as well.
  EXPECT_EQ(host_.commons.color_sh, 0u);
  EXPECT_TRUE(host_.log.empty());
  ASSERT_TRUE(f->ColorReset()->user_click());
  // The reset writes the design's colours into both keys, alpha included, while the buttons show
  // only the RGB part.
  EXPECT_EQ(host_.commons.color_tx, 0xFF102030u);
  EXPECT_EQ(host_.commons.color_sh, 0x80405060u);
  EXPECT_EQ(f->ColorShadow()->colour(), 0x405060u);
}

// Either dialog saves each time it hides, by Close or by Esc, and has the same Help.
TEST_F(SettingsDialog, HidingSaves) {
  for (app::eSettingsKind kind : {app::eSettingsKind::full, app::eSettingsKind::simple}) {
    auto f = open(kind);
    // Both dialogs' Help runs the main window's Help && Support.
    ASSERT_TRUE(f->HelpButton().user_click());
    EXPECT_EQ(host_.log, std::vector<std::string>{"help"});
    host_.log.clear();
    bool closed = false;
    f->on_closed = [&closed] { closed = true; };
    ASSERT_TRUE(f->CloseButton().user_click());
    EXPECT_TRUE(closed);
    // The placement has to be put into the settings before they are saved, or the file would miss
    // the last position.
    EXPECT_EQ(host_.log, (std::vector<std::string>{"save placement", "save"}));
    host_.log.clear();
    f->Show();
    // Showing the dialog again may log calls of its own, and those are not part of what Esc is
    // checked for.
    host_.log.clear();
    ASSERT_TRUE(f->Form().user_key(platform::key_code::escape, 0));
    EXPECT_EQ(host_.log, (std::vector<std::string>{"save placement", "save"}));
    host_.log.clear();
    f.reset();
    // The dialog is hidden already when it is destroyed, so it reports that it is gone and does
    // not save a second time.
    EXPECT_EQ(host_.log, std::vector<std::string>{"gone"});
  }
}

// Over the host's own logic: an option reaches the loaded design, the CPU endurance the clock's tick.
class WindowlessHostSettings final : public app::cHostSettings {
 public:
  using cHostSettings::cHostSettings;
  // The overrides cover what needs a real window, the tray, the system or the saved skins, and do
  // nothing. What is not overridden, such as pushing a setting into the design and changing the
  // tick, runs the base class's own code, which is what the test below is about.
  bool ClockShowsZone() override { return false; }
  void UpdateCountdown(bool) override {}
  void SetWindowOrder(uint8_t) override {}
  void ApplyFlip3DPolicy() override {}
  void SetTaskbarButton(bool) override {}
  void SetInWindowMode(bool) override {}
  platform::point HostPosition() override { return {}; }
  void SetHostPosition(platform::point) override {}
  void SetAppliedWindowOrder(uint8_t) override {}
  void RepaintClock() override {}
  void RefreshZoneShift(bool) override {}
  void SyncAutostart() override {}
  void TrayRemove() override {}
  void TrayAdd() override {}
  void HelpAndSupport() override {}
  std::vector<std::string> SkinNames() override { return {}; }
  void SwitchSkin(const std::string&) override {}
  void RefreshUiColours() override {}
  void SavePlacement() override {}
  void DialogGone() override {}
};

// Joins the dialog to a real host instead of the recording fake, so the results are read from the
// design and the clock view and not from a log.
TEST_F(SettingsDialog, OverTheHostsOwnLogic) {
  host_test::HostRig rig;
  ASSERT_TRUE(rig.Load(full_design()));
  // The bridge works on the rig's host and the dialog on the bridge, so they are declared in this
  // order and destroyed in reverse.
  WindowlessHostSettings bridge(rig.host);
  F f(app::eSettingsKind::full, bridge, 100, 100, &ui_);
  f.Show();
  ASSERT_EQ(rig.host.Design()->settings.use_date, 1);
  // Taken after the dialog is shown, so that only a redraw caused by the click can raise the
  // count.
  const int back = rig.view.back;
  ASSERT_TRUE(f.Check(F::showDate)->user_click());
  EXPECT_EQ(rig.commons.sh_date, 0);
  EXPECT_EQ(rig.host.Design()->settings.use_date, 0) << "pushed into the design";
  EXPECT_GT(rig.view.back, back) << "and the clock redrawn";
  f.ShowPage(2);
  ASSERT_TRUE(f.CpuUsage().Edit().user_set_text("40"));
  // The usage is turned into a tick interval by subtracting it from 125: 40 gives 85, and a higher
  // usage gives a shorter interval.
  EXPECT_EQ(rig.view.interval, 125u - 40u);
}

}  // namespace
