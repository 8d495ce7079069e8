/*
 * Runs the message dialog and the wait window on a headless window system and checks what a user
 * would meet: button places, focus, results, sizes, colours, captions and links. A message dialog
 * holds its caller until it ends, so the tests hand their checks to run, which installs them as
 * the shown hook; they act on the open dialog, and its result comes back from run. The fixture
 * supplies one monitor, a virtual clock and an opener that records addresses, and has the heading
 * pictures registered before a dialog asks for them.
 */
#include "gui/gui_dialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/pmk_resources.h"
#include "platform/headless_windows.h"
#include "platform/shell_open.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_output.h"

namespace {

using Rgb = std::array<int, 3>;

// Small pictures of our own under the dialogs' picture names, one colour each, so a test can tell from
// the heading's pixels which one it shows. The registry keeps the bytes' address: they live for the run.
const std::map<std::string, Rgb>& dialog_pictures() {
  // Both loops below walk this sorted map in the same order, which is what ties all[i] to the i-th
  // name.
  static const std::map<std::string, Rgb> colours = {
      {"..\\dlg_warning.png", {255, 255, 0}},   {"..\\dlg_error.png", {255, 0, 0}},
      {"..\\dlg_information.png", {0, 0, 255}}, {"..\\dlg_confirmation.png", {0, 255, 0}},
      {"..\\dlg_custom.png", {255, 0, 255}},    {"..\\own.png", {0, 255, 255}},
  };
  static std::vector<std::string> bytes = [] {
    std::vector<std::string> all;
    test_support::temp_folder folder;
    for (const auto& [name, c] : colours) {
      // The writer takes blue first, so c[2] goes to byte 0. With alpha 255 premultiplied and
      // straight values are equal, and the colour comes through exactly.
      std::vector<std::uint8_t> px(16 * 16 * 4);
      for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = std::uint8_t(c[2]), px[i + 1] = std::uint8_t(c[1]), px[i + 2] = std::uint8_t(c[0]),
        px[i + 3] = 255;
      const std::string file = folder.at("p.png");
      gui_test::write_picture_png(file, 16, 16, px.data(), 64);
      std::ifstream in(file, std::ios::binary);
      all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Registration waits until the vector has stopped growing, because growth may move the strings
    // whose addresses are handed over. Returning the vector leaves its elements in place.
    std::size_t i = 0;
    for (const auto& entry : colours) {
      pmk::resource_register(entry.first, all[i].data(), int32_t(all[i].size()));
      ++i;
    }
    return all;
  }();
  (void)bytes;
  return colours;
}

class Dialogs : public ::testing::Test {
 protected:
  Dialogs() {
    dialog_pictures();
    ws_.set_monitors({platform::monitor_info{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
  }
  // The hook's lambda refers to this fixture, so it must not outlast the test.
  ~Dialogs() override { gui::set_dialog_shown_hook(nullptr); }

  // Runs the dialog; the hook sees it shown and must end it.
  std::int32_t run(const gui::rMessageDialogRequest& r, std::function<void(gui::TFormDlg&)> while_shown) {
    // The lambda refers to run's own parameter, so each dialog gets a fresh hook. Pending work
    // runs first, so that the checks find the dialog painted.
    gui::set_dialog_shown_hook([&](gui::TFormDlg& d) {
      ws_.run_pending();
      while_shown(d);
    });
    return gui::message_dialog_open(r);
  }
  static gui::rMessageDialogRequest request(std::uint16_t buttons, std::int32_t default_button = 0) {
    gui::rMessageDialogRequest r;
    r.heading = "Question";
    r.body = "Do you want ~<b>this~>?";
    r.buttons = buttons;
    r.default_button = default_button;
    return r;
  }
  // Colour at (x, y) of the window's last frame, which must contain the point. Pixels are four
  // bytes with blue first, hence the reversed order to match Rgb.
  Rgb pixel(platform::window_id w, int x, int y) {
    const auto& s = *ws_.window(w);
    const std::uint8_t* p =
        s.frame.data() + (std::size_t(y) * std::size_t(s.frame_width) + std::size_t(x)) * 4;
    return {p[2], p[1], p[0]};
  }

  // Members are built in this order and torn down in reverse: the clock outlives the window
  // system, and the system and the opener outlive the scoped objects that install them.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::recording_shell_opener opener_;
  platform::scoped_shell_opener use_opener_{opener_};
};

TEST_F(Dialogs, ButtonsLaidOutFromTheRightAndTheDefaultFocused) {
  // At a width of 450 the rightmost button ends at 360 + 75 = 435, 15 short of the edge, and each
  // further one lies 82 to the left: its width and a gap of 7. From the right the order is Cancel,
  // OK, No, Yes. Hidden buttons take no room, so with Yes and No alone, No stands at 360.
  const struct {
    std::uint16_t buttons;
    std::int32_t default_button;
    std::map<std::int32_t, int> lefts;  // modal result: left edge; absent buttons hidden
    std::int32_t focus;
  } cases[] = {
      {gui::mbYes | gui::mbNo, gui::mrNo, {{gui::mrNo, 360}, {gui::mrYes, 278}}, gui::mrNo},
      {gui::mbYes | gui::mbNo, gui::mrYes, {{gui::mrNo, 360}, {gui::mrYes, 278}}, gui::mrYes},
      {gui::mbYes | gui::mbNo | gui::mbOK | gui::mbCancel,
       0,
       {{gui::mrCancel, 360}, {gui::mrOk, 278}, {gui::mrNo, 196}, {gui::mrYes, 114}},
       gui::mrCancel},
      {gui::mbOK, gui::mrYes, {{gui::mrOk, 360}}, gui::mrOk},  // a default not shown: the rightmost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons);
    gui::rMessageDialogRequest r = request(c.buttons, c.default_button);
    r.width = 450;
    run(r, [&](gui::TFormDlg& d) {
      for (std::int32_t result : {gui::mrYes, gui::mrNo, gui::mrOk, gui::mrCancel}) {
        platform::control* b = d.Button(result);
        const auto it = c.lefts.find(result);
        EXPECT_EQ(b->visible(), it != c.lefts.end()) << result;
        if (it != c.lefts.end()) {
          EXPECT_EQ(b->bounds().left, it->second) << result;
          EXPECT_EQ(b->bounds().width(), 75);
        }
      }
      // FocusTarget names the button by its modal result, and the form's real focus must agree
      // with it.
      EXPECT_EQ(d.FocusTarget(), c.focus);
      EXPECT_EQ(d.Form()->focused(), d.Button(c.focus)->id());
      d.Close(gui::mrCancel);
    });
  }
}

TEST_F(Dialogs, EachButtonEscAndClosingGiveTheirResults) {
  // The wanted results are bare numbers, so the table pins the values of the mr constants as well
  // as the wiring.
  const struct {
    const char* what;
    std::function<void(gui::TFormDlg&, platform::headless_window_system&)> act;
    std::int32_t want;
  } cases[] = {
      {"Yes", [](gui::TFormDlg& d, auto&) { d.Button(gui::mrYes)->user_click(); }, 6},
      {"No", [](gui::TFormDlg& d, auto&) { d.Button(gui::mrNo)->user_click(); }, 7},
      {"OK", [](gui::TFormDlg& d, auto&) { d.Button(gui::mrOk)->user_click(); }, 1},
      {"Cancel", [](gui::TFormDlg& d, auto&) { d.Button(gui::mrCancel)->user_click(); }, 2},
      {"Esc",
       [](gui::TFormDlg&, auto& ws) {
         ws.inject_key(platform::event_kind::key_down, platform::key_code::escape);
       },
       2},
      {"window closed", [](gui::TFormDlg& d, auto& ws) { ws.request_close(d.Form()->view()->window()); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All four buttons are shown, so Esc and closing must pick Cancel from among other answers.
    EXPECT_EQ(run(request(gui::mbYes | gui::mbNo | gui::mbOK | gui::mbCancel),
                  [&](gui::TFormDlg& d) { c.act(d, ws_); }),
              c.want);
  }
}

TEST_F(Dialogs, WithoutButtonsTheHeadingHasTheFocusAndEscGivesCancel) {
  EXPECT_EQ(run(request(0),
                [&](gui::TFormDlg& d) {
                  for (std::int32_t result : {gui::mrYes, gui::mrNo, gui::mrOk, gui::mrCancel})
                    EXPECT_FALSE(d.Button(result)->visible());
                  // 0 means that no button has the focus; the next check finds it on the heading,
                  // and Esc is sent in that state.
                  EXPECT_EQ(d.FocusTarget(), 0);
                  EXPECT_EQ(ws_.window(d.Form()->view()->window())->focused_control, d.Heading()->Handle());
                  ws_.inject_key(platform::event_kind::key_down, platform::key_code::escape);
                }),
            2);
}

TEST_F(Dialogs, ClientSizeDefaultsAndPlacement) {
  // Centred on 1920 × 1080: (1920 − 450) / 2 = 735 and (1080 − 200) / 2 = 440. In mode 6 the
  // wished corner (1600, 900) would push 500 × 400 off the monitor, so it moves back to end at
  // 1910 and 1045, 10 and 35 short of the edges. In mode 4 the dialog ends 20 inside the
  // reference's right and bottom edges, 900 and 700, which gives 880 and 680.
  const struct {
    const char* what;
    std::int32_t width, height;
    std::uint8_t mode;
    std::int32_t left, top;
    bool reference;
    platform::rect want;
  } cases[] = {
      {"0 x 0 gives 450 x 200, centred", 0, 0, 1, 0, 0, false, {735, 440, 1185, 640}},
      {"mode 6 kept on the monitor", 500, 400, 6, 1600, 900, false, {1410, 645, 1910, 1045}},
      {"mode 4 inside the reference's corner", 200, 100, 4, 0, 0, true, {680, 580, 880, 680}},
  };
  platform::window_options o;
  o.kind = platform::window_kind::framed;
  o.bounds = {100, 100, 900, 700};
  const platform::window_id reference = ws_.create_window(o, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gui::rMessageDialogRequest r = request(gui::mbOK);
    r.width = c.width, r.height = c.height, r.placement_mode = c.mode, r.left = c.left, r.top = c.top;
    r.placement_form = c.reference ? reference : 0;
    run(r, [&](gui::TFormDlg& d) {
      EXPECT_EQ(d.Form()->options().width, c.want.width());
      EXPECT_EQ(d.Form()->options().height, c.want.height());
      EXPECT_EQ(d.Form()->options().position, (platform::point{c.want.left, c.want.top}));
      d.Close(gui::mrOk);
    });
  }
}

TEST_F(Dialogs, KindChoosesThemeAndPicture) {
  // The last row pairs kind 2 with a picture of its own: the picture changes while the theme still
  // follows the kind.
  const struct {
    std::uint8_t kind;
    const char* picture;  // nullptr: the kind's own
    gui::TColorTheme theme;
    const char* shown;
  } cases[] = {
      {0, nullptr, gui::CT_YELLOW, "..\\dlg_warning.png"},
      {1, nullptr, gui::CT_RED, "..\\dlg_error.png"},
      {2, nullptr, gui::CT_BLUE, "..\\dlg_information.png"},
      {3, nullptr, gui::CT_GREEN, "..\\dlg_confirmation.png"},
      {7, nullptr, gui::CT_BLUEGRAY, "..\\dlg_custom.png"},
      {2, "..\\own.png", gui::CT_BLUE, "..\\own.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    gui::rMessageDialogRequest r = request(gui::mbOK);
    r.kind = c.kind;
    if (c.picture != nullptr) r.picture = c.picture;
    run(r, [&](gui::TFormDlg& d) {
      EXPECT_EQ(d.Heading()->ColorHeading(), c.theme);
      EXPECT_EQ(d.Heading()->CaptionText(), "Question");
      ASSERT_TRUE(d.Heading()->HasPicture());
      // The picture lies at x 5.. and y 5.. of the heading; its middle shows the file's one colour.
      EXPECT_EQ(pixel(d.Heading()->Handle(), 20, 20), dialog_pictures().at(c.shown));
      d.Close(gui::mrOk);
    });
  }
}

TEST_F(Dialogs, DontShowBoxStartsFromTheFlagAndWritesAtOnce) {
  // The dialog writes through this address while it is open, so the flag has to outlive the run.
  bool dont_show = true;
  gui::rMessageDialogRequest r = request(gui::mbYes | gui::mbNo);
  r.dont_show = &dont_show;
  EXPECT_EQ(run(r,
                [&](gui::TFormDlg& d) {
                  ASSERT_TRUE(d.CheckBox()->visible());
                  EXPECT_TRUE(d.CheckBox()->checked());
                  // Three clicks on a box that starts checked give false, true, false. The odd
                  // count leaves the flag unlike its start, so the check after the dialog shows
                  // that closing kept the last state.
                  d.CheckBox()->user_click();
                  EXPECT_FALSE(dont_show);  // before the dialog closes
                  d.CheckBox()->user_click();
                  EXPECT_TRUE(dont_show);
                  d.CheckBox()->user_click();
                  d.Button(gui::mrYes)->user_click();
                }),
            6);
  EXPECT_FALSE(dont_show);
  // Without an address the box is hidden.
  run(request(gui::mbOK), [&](gui::TFormDlg& d) {
    EXPECT_FALSE(d.CheckBox()->visible());
    d.Close(gui::mrOk);
  });
}

TEST_F(Dialogs, CaptionsPassTheTranslationHook) {
  // The former translator is kept and put back at the end, since the setting outlives a dialog.
  // The brackets also show that a caption is translated just once: twice would double them.
  platform::caption_translator before = platform::set_caption_translator(
      [](std::string_view s) { return std::string("[") + std::string(s) + "]"; });
  // The first run sets no window_caption, so this title becomes the caption; the second run sets
  // one, which takes its place.
  gui::set_dialog_program_title("Dialora");
  gui::rMessageDialogRequest r = request(gui::mbYes | gui::mbNo | gui::mbOK | gui::mbCancel);
  bool flag = false;
  r.dont_show = &flag;
  run(r, [&](gui::TFormDlg& d) {
    EXPECT_EQ(d.Button(gui::mrYes)->caption(), "[Yes]");
    EXPECT_EQ(d.Button(gui::mrCancel)->caption(), "[Cancel]");
    EXPECT_EQ(d.CheckBox()->caption(), "[Don't show this dialog next time]");
    EXPECT_EQ(d.Form()->caption(), "[Dialora]");
    d.Close(gui::mrOk);
  });
  r.window_caption = "Exit";
  run(r, [&](gui::TFormDlg& d) {
    EXPECT_EQ(d.Form()->caption(), "[Exit]");
    d.Close(gui::mrOk);
  });
  platform::set_caption_translator(before);
}

TEST_F(Dialogs, BodyThatDoesNotParseLeavesItEmptyButTheButtonsWork) {
  gui::rMessageDialogRequest r = request(gui::mbOK);
  r.body = "~<b>open ~[never~> closed";
  EXPECT_EQ(run(r,
                [&](gui::TFormDlg& d) {
                  // A refused body leaves the scene without a layout, but the caller gets no
                  // error: OK still returns 1.
                  EXPECT_FALSE(d.InfoScene().HasLayout());
                  d.Button(gui::mrOk)->user_click();
                }),
            1);
}

TEST_F(Dialogs, BodyLinkOpensThroughTheDesktop) {
  gui::rMessageDialogRequest r = request(gui::mbOK);
  // The address holds a quote, a semicolon and a $( ) group, which a command shell would act on.
  // It must reach the opener unchanged and as one entry.
  r.body = "Read ~<href=\"https://example.org/a'b;$(x)\">more~>.";
  run(r, [&](gui::TFormDlg& d) {
    ws_.run_pending();
    gui::TInfoControl& info = *d.Info();
    mkp::cComplexText& t = d.InfoScene().Text();
    mkp::rHyperLink* link = t.FirstLink();
    ASSERT_NE(link, nullptr);
    platform::point at{};
    bool found = false;
    // The hit test uses the text's own coordinates, which start 12 pixels in from the control's
    // corner both ways, hence the + 12 for the mouse. Scanning for the first pixel inside the link
    // keeps font metrics out of the test.
    for (int y = 0; y < 60 && !found; ++y)
      for (int x = 0; x < 300 && !found; ++x)
        if (link->hit_test->TestInt(x, y)) at = {x + 12, y + 12}, found = true;
    ASSERT_TRUE(found);
    info.MouseDown(at.x, at.y, platform::mouse_button::left, 0);
    info.MouseUp(at.x, at.y, platform::mouse_button::left, 0);
    d.Close(gui::mrOk);
  });
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{"https://example.org/a'b;$(x)"});
}

// A plain TEST, so the fixture's scoped window system is not in force. The −1 differs from the
// four button results.
TEST(DialogsWithoutWindows, CannotBeCreatedGivesMinusOne) {
  // No window system installed: the dialog has no window to show.
  EXPECT_EQ(gui::message_dialog_open(0, 2, "t", nullptr, "b", gui::mbOK, 0, 0, 0, 1, 0, 0, 0, nullptr,
                                     nullptr, nullptr, nullptr, 0),
            -1);
}

TEST_F(Dialogs, WaitFormCentredOnItsOwnerOrTheScreen) {
  platform::window_options o;
  o.kind = platform::window_kind::framed;
  o.bounds = {100, 100, 900, 700};
  const platform::window_id owner = ws_.create_window(o, nullptr);
  // The window is 400 × 42. The owner's centre (500, 400) gives 500 − 200 = 300 and 400 − 21 =
  // 379; with owner 0 the monitor's centre (960, 540) gives 760 and 519.
  const struct {
    platform::window_id owner;
    platform::point want;
  } cases[] = {{owner, {300, 379}}, {0, {760, 519}}};
  for (const auto& c : cases) {
    auto wait = gui::wait_window_show("Loading the design ...", c.owner);
    EXPECT_EQ(wait->Form().options().position, c.want);
    EXPECT_EQ(wait->Form().options().style, platform::form_style::popup);
    ASSERT_NE(wait->Heading(), nullptr);
    EXPECT_EQ(wait->Heading()->CaptionText(), "Loading the design ...");
    // The size is read from the painted frame, so the pending paint has to run first.
    ws_.run_pending();
    const auto& s = *ws_.window(wait->Heading()->Handle());
    EXPECT_EQ(s.frame_width, 400);
    EXPECT_EQ(s.frame_height, 42);
    EXPECT_TRUE(ws_.is_visible(wait->Form().view()->window()));
    wait->Hide();
    EXPECT_FALSE(ws_.is_visible(wait->Form().view()->window()));
  }
}

}  // namespace
