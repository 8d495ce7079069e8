/*
 * Checks the scripted desktop that tests use in place of a real one, the shortening of tray tips,
 * and the colour schemes with their text format. A test fills the queues of answers, makes the
 * calls a program would make, and then compares what came back and what was recorded. The scheme
 * tests need no desktop: they go from text to scheme, from scheme back to text, and from scheme to
 * CSS.
 */
#include "platform/desktop_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/color_schemes.h"

namespace {

using platform::menu_item;
using platform::message_answer;
using platform::point;
using platform::scripted_desktop_ui;
using platform::tray_event;

// The defaults give an item that can be chosen; the menu test switches off one flag at a time.
menu_item item(int id, std::string caption, bool visible = true, bool enabled = true) {
  menu_item m;
  m.id = id;
  m.caption = std::move(caption);
  m.visible = visible;
  m.enabled = enabled;
  return m;
}
menu_item separator() {
  menu_item m;
  m.separator = true;
  return m;
}
platform::message_request message(std::string title, platform::message_buttons buttons, bool dont_ask_box) {
  platform::message_request r;
  r.title = std::move(title);
  r.buttons = buttons;
  r.dont_ask_box = dont_ask_box;
  return r;
}
platform::open_file_request open_request(std::string title) {
  platform::open_file_request r;
  r.title = std::move(title);
  return r;
}

TEST(DesktopUi, TrayTipsAreCutTo63CharactersNeverInsideOne) {
  struct row {
    std::string tip;
    std::size_t bytes;
  };
  const std::string hundred(100, 'x');
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "\xC3\xA4";  // two bytes each
  // The limit counts characters, not bytes: 70 two-byte letters are cut to 63, which leaves 126
  // bytes.
  const row rows[] = {{"", 0}, {"short", 5}, {std::string(63, 'y'), 63}, {hundred, 63}, {umlauts, 126}};
  for (const row& r : rows) EXPECT_EQ(platform::cut_tray_tip(r.tip).size(), r.bytes) << r.tip;
  // A stray continuation byte at the front counts as one character with its followers.
  EXPECT_EQ(platform::cut_tray_tip("\x80\x80z"), "\x80\x80z");
}

TEST(DesktopUi, ScriptedTrayKeepsItsStateAndDeliversClicks) {
  scripted_desktop_ui ui;
  std::vector<std::string> seen;
  // 16 * 16 pixels of four bytes are 1024 bytes. Announced as size 32 the picture would need 4096,
  // so the first call is refused, and that refusal must not hinder the second.
  const std::vector<std::uint8_t> icon(16 * 16 * 4, 0xFF);
  EXPECT_FALSE(ui.tray_add(icon, 32, "too small a picture", nullptr));
  ASSERT_TRUE(ui.tray_add(icon, 16, std::string(100, 't'), [&](tray_event e, point p) {
    seen.push_back(std::to_string(static_cast<int>(e)) + "@" + std::to_string(p.x) + "," +
                   std::to_string(p.y));
  }));
  EXPECT_EQ(ui.tray_tip().size(), 63u);
  EXPECT_EQ(ui.tray_tip(), std::string(63, 't'));
  ui.tray_user(tray_event::left_click, {5, 6});
  ui.tray_user(tray_event::right_click, {7, 8});
  ui.tray_user(tray_event::mouse_move, {9, 10});
  // The number before the @ is the event's value in the enumeration, so this also pins the order
  // left click, right click, move.
  EXPECT_EQ(seen, (std::vector<std::string>{"0@5,6", "1@7,8", "2@9,10"}));
  ui.tray_remove();
  // After the removal the handler must not be called any more; the count below stays at three.
  ui.tray_user(tray_event::left_click, {0, 0});
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(ui.tray_set_tip("gone"));
}

TEST(DesktopUi, ADesktopWithoutATrayIsNoError) {
  scripted_desktop_ui ui;
  ui.tray_available = false;
  // Large enough for size 16, so the refusal comes from the missing tray and not from the picture.
  const std::vector<std::uint8_t> icon(16 * 16 * 4, 0);
  EXPECT_FALSE(ui.tray_add(icon, 16, "tip", [](tray_event, point) {}));
  EXPECT_FALSE(ui.tray_present());
  ui.tray_remove();  // harmless
}

TEST(DesktopUi, MenuChoicesComeBackOnlyForItemsThatCanBeChosen) {
  scripted_desktop_ui ui;
  std::vector<menu_item> items = {item(1, "Open"), separator(), item(2, "Hidden", false),
                                  item(3, "Off", true, false), item(4, "Quit")};
  // Each call takes one answer from the front. 4 can be chosen; 2 is hidden, 3 is disabled and 99
  // is not in the menu, so these come back as 0, the same as a dismissed menu.
  ui.menu_answers = {4, 2, 3, 99};
  EXPECT_EQ(ui.popup_menu(items, {10, 20}, platform::menu_align::centre), 4);
  EXPECT_EQ(ui.popup_menu(items, {10, 20}, platform::menu_align::left), 0);
  EXPECT_EQ(ui.popup_menu(items, {10, 20}, platform::menu_align::left), 0);
  EXPECT_EQ(ui.popup_menu(items, {10, 20}, platform::menu_align::left), 0);
  EXPECT_EQ(ui.popup_menu(items, {10, 20}, platform::menu_align::left), 0);  // nothing scripted: dismissed
  // The logged count is that of the list handed in, with the separator and the hidden item.
  EXPECT_EQ(ui.log.front(), "menu 5 items at 10,20 centre");
}

TEST(DesktopUi, ScriptedDialogsAnswerInOrderThenCancel) {
  scripted_desktop_ui ui;
  ui.file_answers = {std::string("a.png")};
  ui.colour_answers = {0xFF123456u};
  ui.message_answers = {{message_answer::yes, true}, {message_answer::ok, true}};
  EXPECT_EQ(ui.open_file(open_request("Open")), "a.png");
  // The one scripted answer is used up, and an empty queue counts as cancelling.
  EXPECT_EQ(ui.open_file(open_request("Open")), std::nullopt);
  // The scripted colour carries 0xFF in its top byte; what comes back holds only the lower 24
  // bits.
  EXPECT_EQ(ui.choose_colour(0x0000FF, 0), 0x123456u);
  EXPECT_EQ(ui.choose_colour(0x0000FF, 0), std::nullopt);
  auto r = ui.message_box(message("Q", platform::message_buttons::yes_no, true));
  EXPECT_EQ(r.answer, message_answer::yes);
  EXPECT_TRUE(r.dont_ask);
  // The box was not offered: its answer cannot be checked.
  r = ui.message_box(message("I", platform::message_buttons::ok, false));
  EXPECT_EQ(r.answer, message_answer::ok);
  EXPECT_FALSE(r.dont_ask);
  // Nothing is scripted any more: a box with yes and no then answers no.
  r = ui.message_box(message("Q", platform::message_buttons::yes_no, false));
  EXPECT_EQ(r.answer, message_answer::no);
  ui.info_box("hello", {3, 4});
  ASSERT_EQ(ui.info_boxes.size(), 1u);
  EXPECT_EQ(ui.info_boxes[0].second, (point{3, 4}));
}

TEST(ColorSchemes, BuiltInSchemesAreFoundWithoutCaseAndRoundTrip) {
  const auto& all = platform::builtin_color_schemes();
  // A lower bound, so that further schemes can be added without touching the test; the loop below
  // covers them too.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front().name, "Office 2007 Blue");
  ASSERT_NE(platform::find_color_scheme("office 2007 BLUE"), nullptr);
  EXPECT_EQ(platform::find_color_scheme("Eos"), nullptr);
  for (const auto& s : all) {
    const auto back = platform::parse_color_scheme(platform::write_color_scheme(s));
    EXPECT_EQ(back.error, platform::scheme_error::ok) << s.name;
    EXPECT_EQ(back.scheme, s) << s.name;
  }
}

TEST(ColorSchemes, FileErrorsNameTheLine) {
  using platform::scheme_error;
  struct row {
    std::string text;
    scheme_error error;
    // Counted from 1. It is 0 on success and for errors of the text as a whole, such as a missing
    // name or bad encoding.
    int line;
  };
  // The string with the zero byte gives its length, 9, as the literal would otherwise end after
  // the A. The oversized text is 65537 bytes of #, a comment as far as its content goes, so only
  // its size can be at fault.
  const row rows[] = {
      {"name = A\nbutton = #010203 #0A0B0C\n", scheme_error::ok, 0},
      {"\xEF\xBB\xBF# c\nname=A\r\ntext = #ffffff\n", scheme_error::ok, 0},
      {"button = #010203 #0A0B0C\n", scheme_error::no_name, 0},
      {"name = A\nbutton #010203\n", scheme_error::no_equals, 2},
      {"name = A\ncolour = #010203\n", scheme_error::unknown_key, 2},
      {"name = A\nmenubar = #01020\n", scheme_error::bad_colour, 2},
      {"name = A\nmenubar = #01020G\n", scheme_error::bad_colour, 2},
      {"name = A\nbutton = #010203\n", scheme_error::colour_count, 2},
      {"name = A\nmenubar = #010203 #010203\n", scheme_error::colour_count, 2},
      {"name = A\nname = B\n", scheme_error::duplicate_key, 2},
      {"name = A\nmenubar = white\nmenubar = white\n", scheme_error::duplicate_key, 3},
      {std::string("name = A\0", 9), scheme_error::not_text, 0},
      {"name = \xC3\n", scheme_error::not_text, 0},
      {std::string(64 * 1024 + 1, '#'), scheme_error::too_large, 0},
  };
  for (const row& r : rows) {
    const auto got = platform::parse_color_scheme(r.text);
    // Cut to 40 bytes, or the oversized row would flood the message.
    EXPECT_EQ(got.error, r.error) << r.text.substr(0, 40);
    EXPECT_EQ(got.line, r.line) << r.text.substr(0, 40);
  }
  const auto a = platform::parse_color_scheme("name = A\nbutton = #010203 WHITE\n");
  EXPECT_EQ(a.scheme.button_1, 0x010203u);
  // The word white, in either case, does not store a white colour but leaves the field unset.
  EXPECT_EQ(a.scheme.button_2, platform::unset_colour);
}

TEST(ColorSchemes, CssLeavesUnsetColoursToTheTheme) {
  const auto* office = platform::find_color_scheme("Office 2007 Blue");
  const std::string css = platform::color_scheme_css(*office);
  // The two button colours become the ends of one gradient. The Default scheme below yields no CSS
  // at all, which leaves everything to the theme.
  EXPECT_NE(css.find("linear-gradient(#fcfdfe, #d3daed)"), std::string::npos) << css;
  EXPECT_EQ(platform::color_scheme_css(*platform::find_color_scheme("Default")), "");
}

}  // namespace
