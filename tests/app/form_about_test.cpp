// The About dialogs without a desktop: reading a credit, the design's credits and their blocks on the
// licence page, the reduced dialog, the re-flow on resize and the scrollbar colour.
#include "app/form_about.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "design/com_skins_model.h"
#include "gui/nrv_info.h"
#include "platform/headless_windows.h"
#include "tests/design/design_model_fixtures.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(AboutCredit, ParseCredit) {
  struct Case {
    const char* text;
    bool ok;
    int state;
    const char* title;
    const char* address;
  };
  const Case cases[] = {
      {"[T]  http://x", true, 5, "T", "http://x"},
      {"[T]", true, 3, "T", ""},
      {"[T] https://x", true, 4, "T", ""},  // another scheme: the title without a link
      {"xyz", false, 1, "", ""},
      {"", false, 1, "", ""},
      {"[never closed", false, 2, "never closed", ""},
      {"http://only.example", true, 5, "", "http://only.example"},
      {"[Pic by A. B.]\thttp://a.example/p?x=1", true, 5, "Pic by A. B.", "http://a.example/p?x=1"},
      {"[T] ftp://x", true, 3, "T", ""},  // neither blank nor "h" after the title: the title alone
      {"[T] hxxp://x", true, 4, "T", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::string title = "old", address = "old";
    int state = 0;
    EXPECT_EQ(app::ParseCredit(k.text, title, address, &state), k.ok);
    EXPECT_EQ(state, k.state);
    EXPECT_EQ(title, k.title);
    EXPECT_EQ(address, k.address);
  }
}

TEST(AboutCredit, CreditLines) {
  struct Case {
    const char* credit;
    const char* line;
  };
  const Case cases[] = {
      {"[Sky] http://p.example/sky", "~<href=\"http://p.example/sky\">Sky~>~(p) "},
      {"[Sky]", "Sky~(p) "},
      {"[Sky] https://p.example", "Sky~(p) "},
      {"http://p.example", "~<href=\"http://p.example\">http://p.example~>~(p) "},
      {"nothing", ""},
      // Text from a design stays text: a tilde is written as a character, a quote is doubled.
      {"[a~b] http://x\"y", "~<href=\"http://x\"\"y\">a~($7E)b~>~(p) "},
      // Control characters and bytes that are not UTF-8 are left out, so the page stays readable.
      {"[S\x01k\xF5y\xC3\xA9] http://e\x02\x86.x", "~<href=\"http://e.x\">Sky\xC3\xA9~>~(p) "},
  };
  for (const Case& k : cases) EXPECT_EQ(app::CreditLine(k.credit), k.line) << k.credit;
  EXPECT_EQ(app::CreditLine(std::string("[a\0b]", 5)), "ab~(p) ");
}

std::unique_ptr<dsn::rSkinClock> design_with(const std::vector<std::pair<std::string, std::string>>& values) {
  auto d = design_test::empty_design();
  for (const auto& [name, text] : values) design_test::add_text(*d->layers[0], name, text);
  return d;
}

// Names count by their first 15 characters in any case; the blocks appear only with credits.
TEST(AboutCredit, DesignCreditBlocks) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    size_t images, sounds;
  };
  const Case cases[] = {
      {{{"image_copyright", "[A]"},
        {"IMAGE_COPYRIGHT_2", "[B] http://b.example"},
        {"sound_copyright", "[C]"}},
       2,
       1},
      {{}, 0, 0},
      {{{"image_copyrigh", "[short]"}, {"my_image_copyright", "[prefix]"}, {"Sound_Copyright_x", "[S]"}},
       0,
       1},
  };
  for (const Case& k : cases) {
    const auto d = design_with(k.values);
    design_test::add_number(*d->layers[0], "image_copyright_n", 3);  // a number carries no credit text
    const app::rDesignCredits credits = app::DesignCredits(d.get());
    EXPECT_EQ(credits.images.size(), k.images);
    EXPECT_EQ(credits.sounds.size(), k.sounds);
    const std::string text = app::LicenceText(credits);
    EXPECT_EQ(count_of(text, "Uses following images"), k.images > 0 ? 1u : 0u);
    EXPECT_EQ(count_of(text, "Uses following sounds or music"), k.sounds > 0 ? 1u : 0u);
    // The images block has one line per credit before the sounds block.
    const size_t images = text.find("Uses following images");
    const size_t sounds = text.find("Uses following sounds or music");
    if (k.images == 2) {
      const std::string block = text.substr(images, sounds - images);
      EXPECT_EQ(count_of(block, "~(p) "), 3u) << "the heading and two lines: " << block;
      EXPECT_NE(block.find("A~(p) ~<href=\"http://b.example\">B~>~(p) "), std::string::npos) << block;
    }
    EXPECT_EQ(text.substr(text.size() - 8), "~]~(p2) ");
  }
  EXPECT_TRUE(app::DesignCredits(nullptr).images.empty());
}

// Hue, saturation and alpha kept, lightness 0.2 lower and never below 0 (worked out by hand:
// RGB(211, 218, 237) is h 223.8°, s 0.419, l 0.878; at l 0.678 it is RGB(139, 157, 207)).
TEST(AboutCredit, ScrollbarColour) {
  struct Case {
    uint32_t in, out;
  };
  for (const Case& k : {Case{0xFFD3DAED, 0xFF8B9DCF}, Case{0xFFFFFFFF, 0xFFCCCCCC},
                        Case{0x80000000, 0x80000000}, Case{0xFF202020, 0xFF000000}}) {
    const uint32_t got = app::AboutScrollbarColour(k.in);
    EXPECT_EQ(got >> 24, k.out >> 24);
    for (int shift : {16, 8, 0})
      EXPECT_LE(std::abs(int(got >> shift & 0xFF) - int(k.out >> shift & 0xFF)), 1)
          << std::hex << k.in << " gave " << got;
  }
}

class AboutDialog : public ::testing::Test {
 protected:
  platform::virtual_clock clock_;
  platform::headless_window_system ws_{clock_};
  platform::scoped_window_system use_{ws_};
};

TEST_F(AboutDialog, FullAndReducedPages) {
  const auto d = design_with({{"image_copyright", "[A]"}, {"sound_copyright", "[S]"}});
  app::cFormAbout full(app::eAboutKind::full, 100, 100, d.get());
  full.Show();
  ASSERT_EQ(full.PageCount(), 2);
  EXPECT_EQ(full.Tabs().items(), (std::vector<std::string>{"About", "License"}));
  EXPECT_EQ(full.PageText(0).rfind("~{text <alignx=JUSTIFY;spacing=+5;fs:pt=11.5>} ", 0), 0u);
  app::cFormAbout simple(app::eAboutKind::simple, 100, 100, d.get());
  simple.Show();
  ASSERT_EQ(simple.PageCount(), 1);
  EXPECT_EQ(simple.Tabs().items(), std::vector<std::string>{"License"});
  EXPECT_EQ(simple.PageText(0), full.PageText(1));
  for (app::cFormAbout* f : {&full, &simple})
    for (int p = 0; p < f->PageCount(); ++p) {
      ASSERT_NE(f->InfoControl(p), nullptr);
      EXPECT_TRUE(f->TextScene(p).HasLayout()) << "page " << p << " laid out";
    }
  bool closed = false;
  full.on_closed = [&closed] { closed = true; };
  ASSERT_TRUE(full.Form().user_key(platform::key_code::escape, 0));
  EXPECT_TRUE(closed);
}

// The one-pixel widening 10 ms after the show, and an enlarged window, lay both pages out again.
TEST_F(AboutDialog, EnlargingReflowsBothPages) {
  app::cFormAbout f(app::eAboutKind::full, 100, 100, nullptr);
  f.Show();
  const platform::window_id w = f.Form().view()->window();
  const int32_t first = f.TextScene(0).LayoutWidth();
  ws_.advance_milliseconds(10);
  EXPECT_EQ(f.TextScene(0).LayoutWidth(), first + 1);
  EXPECT_EQ(f.TextScene(1).LayoutWidth(), first + 1);
  const int32_t tall = f.TextScene(0).ContentHeight();
  ASSERT_TRUE(ws_.resize_window(w, app::cFormAbout::cnWidth + 300, app::cFormAbout::cnHeight));
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(f.TextScene(p).LayoutWidth(), first + 300) << p;
    EXPECT_EQ(f.InfoControl(p)->Width(), app::cFormAbout::cnWidth + 300 - 20) << p;
  }
  EXPECT_LT(f.TextScene(0).ContentHeight(), tall) << "wider lines, fewer of them";
  EXPECT_EQ(f.CloseButton().bounds().right, app::cFormAbout::cnWidth + 300 - 10);
}

}  // namespace
