/*
 * Drives an info control on a headless window system with a virtual clock and reads back its
 * layout, layers, pixels, cursor and opened addresses. A test first builds the control with its
 * text scene and link scene, then hands it markup; painting fills both the frame buffer and the
 * link hit tests. Tests that look for a link must therefore paint first. Simulated pointer events
 * then change the link states, and a completed click ends in a recording opener instead of a
 * browser.
 */
#include "gui/nrv_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/nrv_commons.h"
#include "markup/pmk_complex_text_boxes.h"
#include "platform/headless_windows.h"
#include "platform/shell_open.h"
#include "render/pmk_renderer_hit_test.h"
#include "tests/gui/gui_test_png.h"
#include "tests/support/test_output.h"

namespace {

using platform::event_kind;
using platform::mouse_button;

// The address holds a quote, a semicolon and a command substitution: it must reach the opener as it
// stands in the document.
const std::string kHostile = "https://example.org/it's;$(touch x)";

class Info : public ::testing::Test {
 protected:
  Info() {
    platform::window_options o;
    o.kind = platform::window_kind::framed;
    o.bounds = {0, 0, 800, 600};
    form_ = ws_.create_window(o, nullptr);
    ws_.show_window(form_, platform::show_mode::activate);
  }
  // The order matters: the text scene takes the control's address, and the link scene takes the
  // addresses of both. The white background and switched-off frame give tests a blank canvas, so
  // that only text can leave pixels that are not 255.
  void make(int width, int height) {
    control_.emplace(form_, platform::rect{0, 0, width, height});
    text_.emplace(&*control_, 15);
    links_.emplace(&*text_, &*control_);
    control_->SetBackgroundColor(0xFFFFFFFFu);
    control_->SetFrame(false, 0);
    control_->SetScenes(&*text_, &*links_);
  }
  // Lays out at the control's width less 50, the same margin the control applies when it is
  // resized: a width of 300 gives a layout width of 250.
  void show(const std::string& body) { control_->ShowText(body, control_->Width() - 50); }
  void paint() {
    ws_.invalidate(control_->Handle());
    ws_.run_pending();
  }
  // A client point inside the i-th link box (found by asking its hit test, filled by the last paint).
  std::optional<platform::point> inside_link(int index) {
    // The scan runs row by row in content coordinates, so the first hit is the leftmost point of
    // the box's topmost row. Adding the layer origin and subtracting the scroll turns it into a
    // client point, and the extra 2 pixels move it off the box's edge.
    mkp::cComplexText& t = text_->Text();
    int i = 0;
    for (mkp::rHyperLink* l = t.FirstLink(); l != nullptr; l = t.NextLink(), ++i) {
      if (i != index) continue;
      for (int y = 0; y < text_->ContentHeight(); ++y)
        for (int x = 0; x < text_->ContentWidth(); ++x)
          if (l->hit_test->TestInt(x, y))
            return platform::point{x + gui::TInfoControl::cnLayerOrigin - control_->ScrollX() + 2,
                                   y + gui::TInfoControl::cnLayerOrigin - control_->ScrollY() + 2};
    }
    // Reached when the index is past the last box, or when the box has no area to hit, as with the
    // blank between two words.
    return std::nullopt;
  }
  // Lists the states in the same order in which inside_link counts, so an index means the same box
  // in both.
  std::vector<int> states() {
    std::vector<int> s;
    mkp::cComplexText& t = text_->Text();
    for (mkp::rHyperLink* l = t.FirstLink(); l != nullptr; l = t.NextLink()) s.push_back(l->state);
    return s;
  }
  // Injected pointer events take screen coordinates, while the tests think in client ones.
  platform::point screen(platform::point client) {
    const platform::point o = ws_.client_origin(control_->Handle()).value();
    return {o.x + client.x, o.y + client.y};
  }
  // The left-button modifier is set for a press and for a move made with the button held. It is
  // left out on release, because by then the button is no longer down.
  void pointer(event_kind kind, platform::point client, mouse_button b = mouse_button::none) {
    ws_.inject_pointer(kind, screen(client), b,
                       kind == event_kind::mouse_up || b != mouse_button::left
                           ? 0u
                           : std::uint32_t{platform::mod_left_button});
  }

  // Members are destroyed in reverse order, so the scenes and the control go before the opener,
  // the window system and the clock they run on.
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
  platform::recording_shell_opener opener_;
  platform::scoped_shell_opener use_opener_{opener_};
  platform::window_id form_ = 0;
  std::optional<gui::TInfoControl> control_;
  std::optional<gui::TInfoScene> text_;
  std::optional<gui::TInfoSceneHRefs> links_;
};

// The layout width is the client width less 50 and stops at zero: 30 would give -20 and becomes 0,
// while 51 gives 1. Both layers must survive even at zero width.
TEST_F(Info, NarrowControlLaysOutAtWidthZero) {
  const struct { int client_width, layout_width; } cases[] = {{30, 0}, {50, 0}, {51, 1}, {300, 250}};
  make(400, 200);
  show("Some words of text to lay out.");
  for (const auto& c : cases) {
    ws_.resize_window(control_->Handle(), c.client_width, 200);
    ws_.run_pending();
    EXPECT_EQ(text_->LayoutWidth(), c.layout_width) << c.client_width;
    ASSERT_EQ(control_->Layers().size(), 2u);
  }
}

TEST_F(Info, HeightOnlyResizeKeepsLayersAndScroll) {
  make(300, 100);
  std::string body;
  for (int i = 0; i < 30; ++i) body += "Line number " + std::to_string(i) + "~)";
  show(body);
  paint();
  ASSERT_GT(control_->ContentHeight(), 100);
  control_->ScrollBy(0, 60);
  const int scroll = control_->ScrollY();
  ASSERT_GT(scroll, 0);
  // The first layer's address serves as its identity: if it is unchanged after a resize, the
  // layers were not rebuilt.
  const gui::rCompositeLayer* first = control_->Layers()[0].get();
  ws_.resize_window(control_->Handle(), 300, 120);
  ws_.run_pending();
  EXPECT_EQ(control_->Layers()[0].get(), first);
  EXPECT_EQ(control_->ScrollY(), scroll);
  // A width change lays out again, keeping the scroll position (clamped to the new content).
  ws_.resize_window(control_->Handle(), 280, 120);
  ws_.run_pending();
  EXPECT_NE(control_->Layers()[0].get(), first);
  EXPECT_EQ(control_->ScrollY(), scroll);
}

TEST_F(Info, LinkBrokenOverTwoLinesLightsOnBoth) {
  make(200, 300);
  show(
      "See ~<href=\"https://example.org/long\">this rather long link that breaks over the lines~> and "
      "~<href=\"https://example.org/b\">b~>.");
  paint();
  // Each word of a link is a box of its own (the blanks between them too, without an area); the long
  // link's words lie on several lines.
  std::vector<int> s = states();
  // Three boxes are the least that can work here: two or more for the long link, so that it can
  // span lines, and one for "b".
  ASSERT_GE(s.size(), 3u);
  const std::size_t last_long = s.size() - 2;  // the last box is "b"
  const auto first_line = inside_link(0);
  const auto last_line = inside_link(int(last_long));
  ASSERT_TRUE(first_line && last_line);
  ASSERT_GT(last_line->y, first_line->y + 10);  // a line below
  // Hovering over either end must light every box of the long link, while the box of the other
  // link stays at 0.
  for (platform::point p : {*first_line, *last_line}) {
    pointer(event_kind::mouse_move, p);
    s = states();
    for (std::size_t i = 0; i <= last_long; ++i) EXPECT_EQ(s[i], 1) << i;
    EXPECT_EQ(s.back(), 0);
    EXPECT_EQ(ws_.window(control_->Handle())->cursor, gui::hyperlink_cursor());
  }
  // A point near the lower right corner of the 200 by 300 control, away from the text; moving
  // there must put all states back to 0.
  pointer(event_kind::mouse_move, {195, 295});
  EXPECT_EQ(states(), std::vector<int>(s.size(), 0));
}

TEST_F(Info, ClickOpensOnlyWhenPressAndReleaseAreOnTheLink) {
  make(400, 200);
  show("Open ~<href=\"" + kHostile + "\">the page~> or not.");
  paint();
  const platform::point on = inside_link(0).value();
  const platform::point off{380, 180};
  const struct {
    const char* what;
    platform::point press, release;
    bool opens;
  } cases[] = {
      {"press and release on the link", on, on, true},
      {"press on the link, release off it", on, off, false},
      {"press off the link, release on it", off, on, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opener_.clear();
    // The pointer moves to the press point first, so the control has seen it there before the
    // button goes down. The second move, with the button held, does the same for the release
    // point.
    pointer(event_kind::mouse_move, c.press);
    pointer(event_kind::mouse_down, c.press, mouse_button::left);
    pointer(event_kind::mouse_move, c.release, mouse_button::left);
    pointer(event_kind::mouse_up, c.release, mouse_button::left);
    // The address is compared as a whole, so any quoting, splitting or expansion on the way to the
    // opener would fail here.
    EXPECT_EQ(opener_.opened(), c.opens ? std::vector<std::string>{kHostile} : std::vector<std::string>{});
    EXPECT_FALSE(control_->Pressed());
    // Zero means that no window holds the mouse; the capture must end with the release, whether or
    // not the link opened.
    EXPECT_EQ(ws_.mouse_capture(), 0u);
  }
}

TEST_F(Info, SyntaxErrorShowsNothingAndRaisesNothing) {
  make(300, 100);
  show("Before.");
  for (const char* bad : {"~<b>open but ~[never~> closed", "~<href=\"unterminated>", "~{text <ff=>"}) {
    SCOPED_TRACE(bad);
    // The failed call must also drop the layout that was shown before, otherwise "Before." would
    // still be painted and the white check below would fail.
    EXPECT_FALSE(control_->ShowText(bad, 250));
    EXPECT_FALSE(text_->HasLayout());
    paint();
    const auto& s = *ws_.window(control_->Handle());
    bool all_white = true;
    for (std::size_t i = 0; i < s.frame.size(); ++i) all_white = all_white && s.frame[i] == 255;
    EXPECT_TRUE(all_white);
  }
}

TEST_F(Info, FrameIsAGreyLineAlongTheEdge) {
  make(120, 60);
  control_->SetFrame(true, 0);
  show("Hi");
  paint();
  const auto& s = *ws_.window(control_->Handle());
  gui_test::write_picture_png(test_support::test_output_dir() / "gui_info_frame.png", s.frame_width,
                              s.frame_height, s.frame.data(), s.frame_width * 4);
  // Reads only the first of a pixel's four bytes, which is enough to tell the grey line from
  // white.
  auto px = [&](int x, int y) {
    return s.frame[(std::size_t(y) * std::size_t(s.frame_width) + std::size_t(x)) * 4];
  };
  // The four corners and one point each on the top and left edges; 119 and 59 are the last column
  // and row of the 120 by 60 control.
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 59}, {119, 59}, {60, 0}, {0, 30}})
    EXPECT_EQ(px(x, y), 0x80) << x << "," << y;
  // One row above the bottom edge is white again, so the line is one pixel thick there.
  EXPECT_EQ(px(60, 58), 255);
}

}  // namespace
