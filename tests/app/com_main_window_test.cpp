// The main window without GTK: the program's embedded design loaded through the container loader, the
// headless window system on a 1920 x 1080 monitor, the scripted desktop (tray and menus) and a
// recording dialog opener; the settings are kept in memory by the load and save hooks.
#include "app/com_main_window.h"
#include "app/com_host_adapters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/com_program.h"
#include "assets/app_embedded_files.h"
#include "framework/pmk_resources.h"
#include "framework/pmk_startup.h"
#include "platform/autostart.h"
#include "platform/headless_windows.h"
#include "tests/app/host_fakes.h"
#include "tests/app/main_window_rig.h"

namespace {

using app::cMainWindow;
using app::eDialog;

// Takes the place of the real dialogs: it notes which one was asked for and where, then makes and
// shows a headless window and returns its id. The window has to be a live one, because the main
// window's handling of a dialog that is already open is tested against it.
class Dialogs final : public app::cDialogOpener {
 public:
  std::vector<std::pair<eDialog, platform::point>> opened;
  platform::window_id Open(eDialog d, bool, platform::point at, platform::point size) override {
    opened.emplace_back(d, at);
    platform::window_system& ws = platform::current_window_system();
    const platform::window_id w = ws.create_window(
        platform::window_options{
            platform::window_kind::framed, 0, {at.x, at.y, at.x + size.x, at.y + size.y}, "d"},
        [](const platform::window_event&) {});
    ws.show_window(w, platform::show_mode::activate);
    return w;
  }
};

using MainRig = app_test::MainRig<Dialogs>;

// Callers pass an item number less one, because the mi numbers start at 1 and the list at 0.
bool shown(const std::vector<platform::menu_item>& items, size_t index) { return items[index].visible; }

// An item shows only when it has something to undo, measured here against a 309 x 309 clock
// without rotation or tilt. A difference of 1e-15 counts as none, while one pixel in one direction
// is enough. Reset all needs two kinds of change: size alone does not bring it, size with a
// rotation of 12 does. P1 shows in each case where one of the others does.
TEST(ClockMenu, ResetItemsFollowSizeRotationAndTilt) {
  // Index of each item in the menu.
  constexpr size_t P1 = app::miP1 - 1, restore = app::mibuiltinPos - 1, r3d = app::mireset3D - 1,
                   rangle = app::miresetAngle - 1, rsize = app::miresetPos - 1, rall = app::miresetAll - 1;
  dsn::rClockState own;
  own.Init();
  own.corners[1] = {4, -3};
  struct Case {
    const char* what;
    int32_t w, h;
    double angle;
    double corner0;
    const dsn::rClockState* placement;
    bool p1, restore, r3d, rangle, rsize, rall;
  } cases[] = {
      {"untouched", 309, 309, 0, 0, nullptr, false, false, false, false, false, false},
      {"within 1e-14", 309, 309, 1e-15, 1e-15, nullptr, false, false, false, false, false, false},
      {"size alone", 400, 400, 0, 0, nullptr, true, false, false, false, true, false},
      {"width alone", 309, 310, 0, 0, nullptr, true, false, false, false, true, false},
      {"size and rotation", 400, 400, 12, 0, nullptr, true, false, false, true, true, true},
      {"tilt and rotation", 309, 309, 12, 5, nullptr, true, false, true, true, false, true},
      {"design's own tilt kept", 309, 309, 0, 0, &own, true, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::rMenuFacts f;
    f.client_width = c.w, f.client_height = c.h, f.angle = c.angle, f.corners[0] = c.corner0;
    f.design_placement = c.placement;
    // The facts hold the corners as a flat list of x and y, so corner 1 of the design's placement,
    // (4, -3), goes to indexes 2 and 3. The tilt then equals the design's own: there is no 3D
    // change to reset, but the restore item appears.
    if (c.placement == &own) f.corners[2] = 4, f.corners[3] = -3;
    const auto items = app::clock_menu_items(f);
    EXPECT_EQ(shown(items, P1), c.p1);
    EXPECT_EQ(shown(items, restore), c.restore);
    EXPECT_EQ(shown(items, r3d), c.r3d);
    EXPECT_EQ(shown(items, rangle), c.rangle);
    EXPECT_EQ(shown(items, rsize), c.rsize);
    EXPECT_EQ(shown(items, rall), c.rall);
  }
}

TEST(ClockMenu, AlarmSoundAndShowItems) {
  app::rMenuFacts f;
  auto items = app::clock_menu_items(f);
  EXPECT_FALSE(shown(items, app::miStopAlarm1 - 1));
  EXPECT_FALSE(shown(items, app::miStopSound1 - 1));
  EXPECT_FALSE(shown(items, app::miSetCountdown1 - 1));
  EXPECT_TRUE(shown(items, app::miSetAlarm1 - 1));
  EXPECT_EQ(items[app::miShowClock1 - 1].caption, "Hide Clock");
  EXPECT_EQ(items[app::miHelp1 - 1].caption, "Help & Support");
  f.ringing = f.sound_playing = f.allow_custom_cdown = true;
  f.allow_custom_alarm = f.clock_visible = false;
  items = app::clock_menu_items(f);
  EXPECT_TRUE(shown(items, app::miStopAlarm1 - 1));
  EXPECT_TRUE(shown(items, app::miStopSound1 - 1));
  EXPECT_TRUE(shown(items, app::miSetCountdown1 - 1));
  EXPECT_FALSE(shown(items, app::miSetAlarm1 - 1));
  EXPECT_EQ(items[app::miShowClock1 - 1].caption, "Show Clock");
  EXPECT_EQ(items.size(), size_t(app::miCount - 1));
}

// The markup is turned into plain text: ~) becomes a line break and the other marks vanish. The
// whole tip is cut at 63 characters. The title and version take 12 and the line break 2, so 49 of
// the 80 letters of the long name remain.
TEST(TrayTip, TitleVersionAndDesignName) {
  const std::string long_name(80, 'x');
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"", "Dialora 2.20"},
      {"Harbour Clock", "Dialora 2.20\r\nHarbour Clock"},
      {"Two~)Lines", "Dialora 2.20\r\nTwo\r\nLines"},
      {"~bBold~i and~", "Dialora 2.20\r\nBold and"},
      {long_name.c_str(), ("Dialora 2.20\r\n" + long_name).substr(0, 63)},
  };
  for (const Case& c : cases) EXPECT_EQ(app::tray_tip_text("Dialora", c.name), c.want) << c.name;
}

// A dialog normally stands 15 to the right of the clock: 409 + 15 = 424. With the clock's right
// edge at 2009 there is no room on a 1920 wide monitor, so settings, 480 wide, goes left without a
// gap to 1700 - 480 = 1220. A low clock gets its dialog 40 above the monitor's bottom at 1080, not
// above the work area's at 1040. From a bottom tray the dialog is centred on the cursor and ends
// 10 above the taskbar.
TEST(DialogPlace, BesideTheClockByTheTrayAndKeptOnTheMonitor) {
  app::rPlaceFacts f;
  f.monitors = {platform::monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
  struct Case {
    const char* what;
    eDialog dialog;
    platform::rect clock;
    bool from_tray;
    uint8_t edge;
    platform::point want;
  } cases[] = {
      {"settings at the right edge go left",
       eDialog::settings,
       {1700, 100, 2009, 409},
       false,
       3,
       {1220, 100}},
      {"settings beside", eDialog::settings, {100, 100, 409, 409}, false, 3, {424, 100}},
      {"countdown", eDialog::set_countdown, {100, 100, 409, 409}, false, 3, {100 + 309 - 37 + 15, 100 - 40}},
      {"exit a fifth down", eDialog::exit_confirm, {100, 100, 409, 409}, false, 3, {424, 161}},
      {"low clock kept 40 above the bottom",
       eDialog::about,
       {100, 900, 409, 1209},
       false,
       3,
       {424, 1080 - 530 - 40}},
      {"from a bottom tray", eDialog::about, {100, 100, 409, 409}, true, 3, {1500 - 275, 1040 - 530 - 10}},
      {"from a right tray", eDialog::settings, {100, 100, 409, 409}, true, 0, {1880 - 480 - 10, 300 - 205}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.clock = c.clock;
    f.from_tray = c.from_tray;
    f.taskbar_edge = c.edge;
    // Edge 3 is a taskbar at the bottom and 0 one at the right, and the cursor is put inside it.
    // The monitor's work area stays the same in both, so the right-hand case passes only if the
    // position comes from the taskbar itself: 1880 - 480 - 10 = 1390, where the monitor's edge
    // would give 1430.
    f.taskbar = c.edge == 3 ? platform::rect{0, 1040, 1920, 1080} : platform::rect{1880, 0, 1920, 1080};
    f.cursor = c.edge == 3 ? platform::point{1500, 1060} : platform::point{1900, 300};
    const platform::point p = app::dialog_position(c.dialog, f);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
  }
}

TEST(WebPages, AddressesDecipherWithTheToken) {
  EXPECT_EQ(app::web_page_address(app::eWebPage::help), "https://dialora.example.org/help");
  EXPECT_EQ(app::web_page_address(app::eWebPage::more_clocks), "https://dialora.example.org/clocks");
  EXPECT_EQ(app::web_page_address(app::eWebPage::build_your_own),
            "https://dialora.example.org/build-your-own");
}

// A scheme file is offered under the name inside it, Harbour Night, not under its list entry
// Harbour, and only a file that could be read is marked as loaded. An unknown skin name is also
// replaced in the settings, not just in the result. The second call shows that the name is matched
// without regard to case.
TEST(Schemes, EosRemovedUnknownSkinFallsBackAndFilesAreOffered) {
  app::rAppCommons c;
  c.app_skin = "No Such Skin";
  c.skin_files.entries.push_back({"Harbour", "/skins/harbour.scheme", 0});
  c.skin_files.entries.push_back({"Gone", "/skins/gone.scheme", 0});
  const auto read = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/skins/harbour.scheme")
      return std::string("name = Harbour Night\nbutton = #FCFDFE #D3DAED\n");
    return std::nullopt;
  };
  const app::rSchemeChoice r = app::choose_color_scheme(c, read);
  for (const auto& s : r.offered) EXPECT_NE(s.name, "Eos");
  EXPECT_EQ(r.offered.back().name, "Harbour Night");
  EXPECT_EQ(c.skin_files.entries[0].loaded, 1);
  EXPECT_EQ(c.skin_files.entries[1].loaded, 0);
  EXPECT_EQ(c.app_skin, "Office 2007 Blue");
  EXPECT_EQ(r.chosen.name, "Office 2007 Blue");
  c.app_skin = "harbour night";
  c.skin_files.entries[0].loaded = 0;
  EXPECT_EQ(app::choose_color_scheme(c, read).chosen.name, "Harbour Night");
}

TEST(InstanceLock, SecondOfTheSameNameIsRefusedAnotherNameRuns) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("dialora-lock-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // All three are alive at once in one process, so the lock must refuse a second holder even
    // there. POSIX record locks belong to the process and would let the second one in.
    app::cInstanceLock first("Dialora_clock", dir);
    app::cInstanceLock second("Dialora_clock", dir);
    app::cInstanceLock other("Dialora_other", dir);
    EXPECT_TRUE(first.First());
    EXPECT_FALSE(second.First());
    EXPECT_TRUE(other.First());
    EXPECT_EQ(first.Path(), dir + "/Dialora_clock.lock");
  }
  // Let go with its holder: a later start runs again.
  EXPECT_TRUE(app::cInstanceLock("Dialora_clock", dir).First());
  // A folder that cannot hold the lock is no reason to stay away.
  EXPECT_TRUE(app::cInstanceLock("Dialora_clock", dir + "/missing").First());
  std::filesystem::remove_all(dir);
}

TEST(MainWindow, StartsWithTheEmbeddedDesignTrayAndPlacement) {
  MainRig rig;
  EXPECT_NE(pmk::resource_find("..\\EC.DL"), nullptr);
  rig.Start();
  ASSERT_NE(rig.window->Host().Design(), nullptr);
  EXPECT_EQ(rig.loads, 1);
  EXPECT_TRUE(rig.window->TrayAdded());
  EXPECT_EQ(rig.ui.tray_tip_text.rfind("Dialora 2.20", 0), 0u);
  const platform::rect r = rig.window->ClockRect();
  EXPECT_EQ(r.right - r.left, 309);
  EXPECT_EQ(r.bottom - r.top, 309);
  EXPECT_TRUE(rig.ws.window(rig.window->Window())->visible);
}

TEST(MainWindow, TrayRightClickShowsTheMenuCentredAndRunsTheChoice) {
  MainRig rig;
  rig.Start();
  // The answer has to be queued before the click, because the scripted menu takes its choice from
  // this list while the click is being handled.
  rig.ui.menu_answers.push_back(app::miShowClock1);
  rig.ui.tray_user(platform::tray_event::right_click, {1500, 1060});
  ASSERT_EQ(rig.ui.last_menu.size(), size_t(app::miCount - 1));
  EXPECT_FALSE(rig.ui.last_menu[app::miresetPos - 1].visible);
  EXPECT_FALSE(rig.ui.last_menu[app::miP1 - 1].visible);
  EXPECT_TRUE(rig.window->FromTray());
  // "Help & Support" shows its own picture (the embedded menu_help2.png); "Exit" has none of ours.
  ASSERT_TRUE(rig.ui.last_menu[app::miHelp1 - 1].paint_image);
  platform::menu_image picture;
  rig.ui.last_menu[app::miHelp1 - 1].paint_image(picture);
  int painted = 0;
  // Starts at byte 3 and steps by 4, so it counts the pixels whose alpha is not zero.
  for (size_t i = 3; i < picture.pixels.size(); i += 4) painted += picture.pixels[i] != 0;
  EXPECT_GT(painted, 40);
  EXPECT_FALSE(rig.ui.last_menu[app::miExit1 - 1].paint_image);
  EXPECT_NE(rig.ui.log.back().find("centre"), std::string::npos) << rig.ui.log.back();
  // Hide Clock was chosen: hidden, and the item reads Show Clock next time; choosing it shows again.
  EXPECT_EQ(rig.commons.is_visib, 0);
  EXPECT_FALSE(rig.ws.window(rig.window->Window())->visible);
  rig.ui.menu_answers.push_back(app::miShowClock1);
  rig.window->ShowContextMenu(300, 300, false, 0);
  EXPECT_EQ(rig.ui.last_menu[app::miShowClock1 - 1].caption, "Show Clock");
  EXPECT_TRUE(rig.ws.window(rig.window->Window())->visible);
  EXPECT_FALSE(rig.window->FromTray());
}

TEST(MainWindow, ResetItemsRestoreSizeAndRotation) {
  MainRig rig;
  rig.Start();
  // Size and rotation are both changed, since either one alone would not make the Reset all item
  // visible. The checks afterwards cover the window and the control separately, as both hold a
  // size.
  rig.window->SetClientSize(400, 400);
  rig.window->Control()->mAngle = 30;
  rig.ui.menu_answers.push_back(app::miresetAll);
  rig.window->ShowContextMenu(10, 10, false, 0);
  EXPECT_TRUE(rig.ui.last_menu[app::miresetAll - 1].visible);
  const platform::rect r = rig.window->ClockRect();
  EXPECT_EQ(r.right - r.left, 309);
  EXPECT_EQ(rig.window->Control()->mAngle, 0);
  EXPECT_EQ(rig.window->Control()->Width(), 309);
}

TEST(MainWindow, TrayLeftClickOpensAndClosesTheInformationPopup) {
  MainRig rig;
  rig.Start();
  rig.ui.tray_user(platform::tray_event::left_click, {1500, 1060});
  EXPECT_TRUE(rig.window->InfoPopupOpen());
  EXPECT_TRUE(rig.window->FromTray());
  rig.ui.tray_user(platform::tray_event::left_click, {1500, 1060});
  EXPECT_FALSE(rig.window->InfoPopupOpen());
  ASSERT_EQ(rig.window->calls.size(), 1u);
}

// The second request must find the window that Dialogs::Open returned for the first and not call
// the opener again, so one entry in the list is the proof.
TEST(MainWindow, SecondSettingsRaisesTheOpenOne) {
  MainRig rig;
  rig.Start();
  rig.window->RunMenuItem(app::miSettings1);
  rig.window->RunMenuItem(app::miSettings1);
  ASSERT_EQ(rig.dialogs.opened.size(), 1u);
  EXPECT_EQ(rig.dialogs.opened[0].first, eDialog::settings);
  EXPECT_FALSE(rig.window->NothingOpen());
}

// Runs Exit twice on one window. The first time the question is answered with No while its box is
// ticked: the clock stays open, yet dont_asq is already 1. The second Exit therefore asks nothing,
// closes the window and writes the settings, which are parsed back into a fresh object to check
// what was really stored.
TEST(MainWindow, ExitAsksUnlessDontAskAndSavesOnClose) {
  MainRig rig;
  rig.Start();
  rig.ws.move_window(rig.window->Window(), {1700, 200});
  int closed = 0;
  rig.window->on_closed = [&] { ++closed; };
  // No: the clock stays; the ticked box is kept for next time.
  rig.tick_dont_ask = true;
  rig.window->RunMenuItem(app::miExit1);
  ASSERT_EQ(rig.asked.size(), 1u);
  const gui::rMessageDialogRequest& q = rig.asked[0];
  EXPECT_EQ(q.kind, 3);
  EXPECT_EQ(q.heading, "Exit Clock ?");
  EXPECT_EQ(q.body, "Do You want to Exit Dialora ?");
  EXPECT_EQ(q.width, 380);
  EXPECT_EQ(q.height, 200);
  EXPECT_EQ(q.default_button, gui::mrNo);
  EXPECT_EQ(q.buttons, gui::mbYes | gui::mbNo);
  EXPECT_EQ(q.placement_mode, 6);
  // The moved clock reaches from 1700 to 2009, so the question goes to its left by its own width
  // of 380, to 1320. Its top is a fifth of the clock's height down: 309 / 5 is 61 in whole
  // numbers, giving 261.
  EXPECT_EQ(q.left, 1700 - 380);
  EXPECT_EQ(q.top, 200 + 309 / 5);
  EXPECT_NE(q.dont_show, nullptr);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(rig.commons.dont_asq, 1);
  // With dont_asq on it closes at once and saves the placement with the settings.
  rig.window->Control()->mAngle = 15;
  rig.window->RunMenuItem(app::miExit1);
  EXPECT_EQ(rig.asked.size(), 1u);
  EXPECT_EQ(closed, 1);
  app::rAppCommons back;
  ASSERT_TRUE(app::ReadAppCommonsText(back, rig.stored));
  EXPECT_EQ(back.clock_state.x, 1700);
  EXPECT_EQ(back.clock_state.y, 200);
  EXPECT_EQ(back.clock_state.dx, 309);
  EXPECT_NEAR(back.clock_state.angle, 15, 1e-4);
  EXPECT_EQ(back.dont_asq, 1);
  EXPECT_FALSE(rig.ui.tray_shown);
}

// The stored text is the only thing handed from the first run to the second. It is copied out
// before the inner scope ends, because the rig that owns it goes there, and it is put into the new
// rig before Start, which reads the settings.
TEST(MainWindow, SavedPlacementComesBackAtTheNextStart) {
  std::string stored;
  {
    MainRig rig;
    rig.Start();
    rig.ws.move_window(rig.window->Window(), {50, 60});
    rig.window->SetClientSize(350, 350);
    rig.window->CloseNow();
    stored = rig.stored;
  }
  MainRig rig;
  rig.stored = stored;
  rig.Start();
  const platform::rect r = rig.window->ClockRect();
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 350);
}

}  // namespace

namespace {

TEST(MainWindow, ClockIsPresentedOnATransparentSquare) {
  MainRig rig;
  rig.Start();
  rig.ws.advance_milliseconds(300);
  const auto& w = *rig.ws.window(rig.window->Window());
  ASSERT_EQ(w.frame_width, 309);
  // Frames are stored row by row with four bytes a pixel, alpha last, so [3] on the result gives
  // the opacity.
  const auto pixel = [&](int x, int y) {
    return w.frame.data() + (size_t(y) * size_t(w.frame_width) + size_t(x)) * 4;
  };
  // A corner beyond the round face is clear; the face's centre is opaque.
  EXPECT_EQ(pixel(3, 3)[3], 0);
  EXPECT_EQ(pixel(154, 200)[3], 255);
}

}  // namespace

namespace {

// A quiet clock with hands that jump each second sends one frame a second to the desktop.
TEST(MainWindow, IdleClockPresentsAboutOnceASecond) {
  MainRig rig;
  rig.Start();
  // Lets the frames of the start-up pass before counting. The ten seconds after that should bring
  // about ten frames, and 12 leaves room for the edges of the interval.
  rig.ws.advance_milliseconds(1000);
  const int before = rig.ws.window(rig.window->Window())->frames;
  rig.ws.advance_milliseconds(10000);
  const int frames = rig.ws.window(rig.window->Window())->frames - before;
  EXPECT_LE(frames, 12);
}

}  // namespace

namespace {

// The sound is asked for without an extension and comes back with its file name. A WAV file has
// RIFF at byte 0 and WAVE at byte 8, after the four bytes of the size, and more than the usual 44
// bytes of header means that there are samples too.
TEST(EmbeddedDesignSound, ChimesComeOutOfTheContainerUnknownNamesDoNot) {
  MainRig rig;
  rig.Start();
  dsn::rSkinClock& design = *rig.window->Host().Design();
  app::rDesignSound sound;
  ASSERT_TRUE(app::read_embedded_sound(design, "alarm_sound", sound));
  EXPECT_EQ(sound.file_name, "alarm_sound.wav");
  ASSERT_GT(sound.data.size(), 44u);
  EXPECT_EQ(sound.data.substr(0, 4), "RIFF");
  EXPECT_EQ(sound.data.substr(8, 4), "WAVE");
  // A second read takes the block the design kept.
  app::rDesignSound again;
  ASSERT_TRUE(app::read_embedded_sound(design, "alarm_sound", again));
  EXPECT_EQ(again.data, sound.data);
  EXPECT_TRUE(app::read_embedded_sound(design, "event_sound", sound));
  EXPECT_FALSE(app::read_embedded_sound(design, "no_such_sound", sound));
}

}  // namespace
