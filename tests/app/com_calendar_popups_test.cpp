// The calendar's day and poster pop-ups as lists: the caption, the distance or "Today", the first
// design event's picture of the day, the events' names in the style of the distance, the tips.
#include "app/com_calendar_popups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/com_app_commons.h"
#include "design/com_events.h"
#include "images/pmk_bitmaps.h"

namespace {

// Checks the pop-ups entry by entry, as plain data with nothing drawn. Before each test the
// fixture refills an event list and a name-to-bitmap map. The day test passes these, with a day
// cell and a fixed current time, to the day builder and walks the returned entries in order:
// caption, time, optional picture, event names, tip. The poster test needs only a banner and uses
// none of the fixture's events.
class CalendarPopups : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: on the 22nd the first event has a picture but is no design event, and the
    // second is a design event without a picture. Only a search that passes over both reaches
    // "Concert".
    Add(2026, 12, 22, "Own countdown", false);
    Add(2026, 12, 22, "Solstice walk", true);
    Add(2026, 12, 22, "Concert", true);
    Add(2026, 12, 18, "Party", true);
    Add(2026, 12, 15, "Dentist", true);
    pictures["Concert"] = &concert;
    pictures["Own countdown"] = &own;  // not a design event: never its picture
  }
  void Add(int y, int m, int d, const char* name, bool element) {
    dsn::rClockEvent& e = events.Append();
    e.year = y;
    e.month = m;
    e.day = d;
    e.name = name;
    e.from_element = element ? 1 : 0;
  }
  app::rCalDayCell Cell(int y, int m, int d) {
    app::rCalDayCell c;
    c.year = y;
    c.month = m;
    c.day = d;
    return c;
  }
  // The lookup captures the fixture and reads the map when called, so it must not outlive the
  // test. A name missing from the map gives null, meaning no picture.
  app::tCalEventPicture Picture() {
    return [this](const dsn::rClockEvent& e) -> img::cBitmap* {
      auto it = pictures.find(e.name);
      return it == pictures.end() ? nullptr : it->second;
    };
  }
  app::rAppCommons commons;
  dsn::cClockEvents events;
  // The tests compare these bitmaps by address only, so their pixels don't matter.
  img::cBitmap concert{4, 4, img::kind32RGBA}, own{4, 4, img::kind32RGBA};
  std::map<std::string, img::cBitmap*> pictures;
  // Distances run to or from midnight of the cell's day. From 18:55 on the 18th to the start of
  // the 22nd is 3 days 5 hours 5 minutes; from the start of the 15th it is 3 days 18 hours 55
  // minutes.
  const app::rCalNow now{2026, 12, 18, 18, 55, 0};
};

TEST_F(CalendarPopups, DayEntries) {
  struct Case {
    int day;
    const char* caption;
    const char* time_style;
    const char* time;
    const char* names_style;
    int names;
    bool picture;
  };
  // Today has its own time style, "now", yet its names take the past style. The 20th has no events
  // and still gets caption, time and tip.
  const Case cases[] = {
      {22, "~<b>Tuesday, December 22, 2026~>", "countdown-ahead",
       "~<b>in 3 days ~)5 hours 5 minutes~>~)countdown to midnight", "cd-ahead", 3, true},
      {18, "~<b>Friday, December 18, 2026~>", "now", "Today", "cd-past", 1, false},
      {15, "~<b>Tuesday, December 15, 2026~>", "countdown-past",
       "~<b>past 3 days ~)18 hours 55 minutes~>~)countup from midnight", "cd-past", 1, false},
      {20, "~<b>Sunday, December 20, 2026~>", "countdown-ahead",
       "~<b>in 1 day ~)5 hours 5 minutes~>~)countdown to midnight", "cd-ahead", 0, false},
  };
  for (const Case& k : cases) {
    const app::rCalPopup p = app::calendar_day_popup(commons, Cell(2026, 12, k.day), now, &events, Picture());
    EXPECT_TRUE(p.caption);
    EXPECT_EQ(p.font, "Verdana");
    EXPECT_EQ(p.font_size, 14);
    EXPECT_EQ(p.spacing, 6.0);
    ASSERT_EQ(p.styles.size(), 8u);
    // For the 22nd this is 2 + 1 + 3 + 1 = 7. A wrong count stops the test here, before the
    // indexing below could run past the end.
    ASSERT_EQ(p.entries.size(), size_t(2 + (k.picture ? 1 : 0) + k.names + 1)) << k.day;
    EXPECT_EQ(p.entries[0].style, "caption");
    EXPECT_EQ(p.entries[0].text, k.caption);
    EXPECT_EQ(p.entries[1].style, k.time_style);
    EXPECT_EQ(p.entries[1].text, k.time);
    size_t at = 2;
    if (k.picture) {
      const app::rCalPopupEntry& image = p.entries[at++];
      EXPECT_TRUE(image.image);
      EXPECT_EQ(image.bitmap, &concert);  // the second design event's: the first has none
      EXPECT_EQ(image.style, "countdown-ahead");
      EXPECT_EQ(std::vector<int>(image.margins, image.margins + 4), (std::vector<int>{0, 8, 8, 0}));
    }
    // All three events of the 22nd are listed, including the one whose picture is never used.
    for (int i = 0; i < k.names; ++i) {
      EXPECT_EQ(p.entries[at].style, k.names_style);
      EXPECT_EQ(std::vector<int>(p.entries[at].margins, p.entries[at].margins + 4),
                (std::vector<int>{17, 30, 30, 20}));
      ++at;
    }
    const app::rCalPopupEntry& tip = p.entries.back();
    EXPECT_EQ(tip.style, "tip");
    EXPECT_EQ(tip.text, "~<fs:pt=\"-1.8\">Click Day again to Hide~>");
    EXPECT_EQ(std::vector<int>(tip.margins, tip.margins + 4), (std::vector<int>{10, 15, 15, 14}));
  }
  EXPECT_EQ(app::event_image_name(7), "event_image_group_7");
}

TEST_F(CalendarPopups, PosterEntries) {
  app::rCalBanner banner;
  banner.poster = &concert;
  const app::rCalPopup p = app::calendar_poster_popup(banner);
  EXPECT_FALSE(p.caption);
  ASSERT_EQ(p.entries.size(), 2u);
  EXPECT_TRUE(p.entries[0].image);
  EXPECT_TRUE(p.entries[0].clickable);
  EXPECT_EQ(p.entries[0].style, "img");
  EXPECT_EQ(std::vector<int>(p.entries[0].margins, p.entries[0].margins + 4), (std::vector<int>{4, 8, 8, 3}));
  EXPECT_EQ(p.entries[1].text, "~<fs:pt=\"-1.8\">Click on the Poster to find out More ...~>");
  ASSERT_EQ(p.styles.size(), 2u);
  EXPECT_EQ(p.styles[0].text, 0xFF008000u);
  EXPECT_EQ(p.styles[0].hover_bottom, 0xFFF98B0Eu);
  // A banner without a poster: the tip alone.
  EXPECT_EQ(app::calendar_poster_popup(app::rCalBanner{}).entries.size(), 1u);
}

}  // namespace
