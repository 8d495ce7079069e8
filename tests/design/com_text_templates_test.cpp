#include "design/com_text_templates.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "design/com_skins_model.h"
#include "tests/design/design_model_fixtures.h"

namespace dsn {
namespace {

// 18 December 2026, 12:00 as a serial date-time (days since 30 December 1899).
constexpr double kNow = 46374.5;

double later(int days, int hours, int minutes, int seconds) {
  return kNow + days + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

// A design state and countdown: the event lies at target (both spans alike), the info texts are
// "info<n>" except those given, and the named texts are those given.
struct Scene {
  uint8_t state = 2;
  double target = later(3, 4, 5, 0);
  std::map<int, std::string> info;
  std::map<std::string, std::string> named;

  rTemplateInput input() const {
    rTemplateInput in;
    in.design_state = state;
    countdown_span(in.countdown[0], kNow, target);
    countdown_span(in.countdown[1], kNow, target);
    in.info_text = [this](int32_t n) {
      auto it = info.find(n);
      return it != info.end() ? it->second : "info" + std::to_string(n);
    };
    in.named_text = [this](std::string_view name, std::string& text) {
      auto it = named.find(std::string(name));
      if (it == named.end()) return false;
      text = it->second;
      return true;
    };
    return in;
  }

  std::string expand(const char* text) const {
    const rTemplateInput in = input();
    cStringChunks chunks;
    PrepareTemplate(in, chunks, 0, text);
    return ExpandTemplate(in, chunks);
  }
};

TEST(DesignTextTemplates, CountdownSpanIsPositiveBeforeTheEvent) {
  pmk::rDateTimeSpan span;
  countdown_span(span, kNow, later(3, 4, 5, 0));
  EXPECT_EQ(span.days_after_months, 3);
  EXPECT_EQ(span.hour, 4);
  EXPECT_EQ(span.minute, 5);
  countdown_span(span, later(0, 2, 0, 0), kNow);
  EXPECT_EQ(span.hour, -2) << "two hours after the event the span is negative";
}

TEST(DesignTextTemplates, NumberTagsFormatTheCountdown) {
  const struct {
    double target;
    uint8_t state;
    const char* text;
    const char* expected;
    const char* why;
  } cases[] = {
      {later(3, 4, 5, 0), 2, "#d", "3", "days"},
      {later(3, 4, 5, 0), 2, "#hh", "04", "two letters: two digits"},
      {later(3, 4, 5, 0), 2, "#[mm]", "05", "the bracket form alike"},
      {later(3, 4, 5, 0), 2, "#d:#hh:#mm:#ss", "3:04:05:00", ""},
      {later(3, 4, 5, 0), 2, "#[d,sx=\" days\",s1=\" day\"]", "3 days", "plural suffix"},
      {later(1, 4, 5, 0), 2, "#[d,sx=\" days\",s1=\" day\"]", "1 day", "singular suffix"},
      {later(3, 12, 0, 0), 2, "#[d,total,frac=1]", "3.0", "the days total counts whole days"},
      {later(3, 12, 0, 0), 2, "#[h,total]", "84.00", "two decimals by default"},
      {later(3, 12, 0, 0), 2, "#[h,total,sx=\" h\",s1=\"!\"]", "84.00 h", "a double takes sx"},
      {later(0, 0, 90, 0), 2, "#[h,total,round]", "2", "1.5 hours rounded away from zero"},
      {later(0, 0, 90, 0), 2, "#[h,total,trunc]", "1", "cut"},
      {later(0, 0, 0, 9), 2, "#[s,min=10]", "", "below the minimum: nothing"},
      {later(0, 0, 0, 10), 2, "#[s,min=10]", "10", "at the minimum: shown"},
      {later(0, 0, 0, 9), 2, "#[s,inc=2.7]", "11", "an integer adds the whole part"},
      {later(2, 0, 0, 0), 2, "#[yy,hide,sx=\" left\"]", " left", "hidden number, suffix still shown"},
      {later(2, 0, 0, 0), 2, "#[d,digits=3]", "002", "padding asked for"},
      {later(1500, 0, 0, 0), 2, "#[h,total,round,digest]", "36,000", "thousands grouped"},
      {later(0, 0, 0, 0) - 2 / 24.0, 5, "#h", "2", "after the event the span counts up"},
      {later(0, 0, 0, 0) - 2 / 24.0, 6, "#[h,total,frac=0]", "2", "totals too"},
      {later(0, 0, 0, 0) - 2 / 24.0, 2, "#h", "-2", "before the window closes the sign stays"},
      {later(0, 0, 0, 0) - 2 / 24.0, 2, "#[h,abs]", "2", "abs"},
      {later(10, 0, 0, 0), 2, "#w #wd #ad #ww", "1 3 10 01",
       "weeks, days beyond weeks, one digit for a-tags"},
  };
  for (const auto& c : cases) {
    Scene s;
    s.target = c.target;
    s.state = c.state;
    EXPECT_EQ(s.expand(c.text), c.expected) << c.text << ": " << c.why;
  }
}

TEST(DesignTextTemplates, InfoTagsFollowTheDesignState) {
  const struct {
    uint8_t state;
    const char* text;
    const char* expected;
    const char* why;
  } cases[] = {
      {2, "#msg", "info3", "BEFORE"},
      {3, "#msg", "info4", "HOURS_BEFORE"},
      {4, "#msg", "", "EVENT has no msg"},
      {5, "#msg", "info7", "HOURS_AFTER"},
      {6, "#msg", "info8", "AFTER"},
      {0, "#event #info", "info5 info2", ""},
      {0, "#text", "info1", "the title text"},
      {0, "#locale_datetime_cdown", "info16", ""},
      {4, "#[msg,empty=\"-\"]", "-", "an empty info text with an empty parameter"},
      {4, "#[msg,empty=#blank]", "(nothing)", "the empty parameter as a reference"},
  };
  for (const auto& c : cases) {
    Scene s;
    s.state = c.state;
    s.named["blank"] = "(nothing)";
    EXPECT_EQ(s.expand(c.text), c.expected) << c.text << ": " << c.why;
  }
}

TEST(DesignTextTemplates, NamedTextsExpandOnceEach) {
  const struct {
    std::map<std::string, std::string> named;
    const char* text;
    const char* expected;
    const char* why;
  } cases[] = {
      {{{"greet", "Hello"}}, "#greet, world", "Hello, world", "a named text"},
      {{{"greet", "Hello #who"}, {"who", "you"}}, "#greet!", "Hello you!", "names inside names"},
      {{{"me", "x#me y"}}, "[#me]", "[x y]", "a text that refers to itself is expanded once"},
      {{{"a", "A"}}, "#a#a", "A", "the same name twice shows once"},
      {{{"a", "A#b"}, {"b", "B#a"}}, "#a", "AB", "a ring ends where it started"},
      {{}, "[#nobody]", "[]", "a name that is not there gives nothing"},
      {{{"d", "D"}}, "#d", "0", "tag names win over named texts"},
      {{{"unit", " days"}}, "#[d,sx=#unit]", "3 days", "a suffix by reference"},
      {{{"tpl", "#[d]"}}, "#tpl", "3", "a named template is expanded"},
  };
  for (const auto& c : cases) {
    Scene s;
    s.named = c.named;
    if (std::string(c.text) == "#d") s.target = kNow;
    EXPECT_EQ(s.expand(c.text), c.expected) << c.text << ": " << c.why;
  }
}

TEST(DesignTextTemplates, DeepChainsOfNamesStopAtTheDepthLimit) {
  Scene s;
  for (int i = 0; i < 100; ++i) s.named["n" + std::to_string(i)] = "x#n" + std::to_string(i + 1);
  const std::string out = s.expand("#n0");
  EXPECT_EQ(out, std::string(cnMaxTemplateDepth - 1, 'x'));
}

TEST(DesignTextTemplates, TheCompiledListIsKeptWhileTheTextStays) {
  Scene s;
  const rTemplateInput in = s.input();
  std::unique_ptr<cStringChunks> chunks;
  const uint64_t before = cStringChunks::compile_count();
  EXPECT_EQ(template_output(in, chunks, "#d days"), "3 days");
  EXPECT_EQ(template_output(in, chunks, "#d days"), "3 days");
  EXPECT_EQ(cStringChunks::compile_count() - before, 1u) << "the same text is not compiled again";
  EXPECT_EQ(template_output(in, chunks, "#h hours"), "4 hours");
  EXPECT_EQ(cStringChunks::compile_count() - before, 2u) << "a changed text is";
  EXPECT_EQ(chunks->key, text_crc32("#h hours"));
  EXPECT_EQ(template_output(in, chunks, "no tags"), "no tags");
  EXPECT_EQ(cStringChunks::compile_count() - before, 2u) << "a text without a hash is shown as it is";
}

TEST(DesignTextTemplates, DesignNamedTextsComeFromTheDrawnListThenTheResources) {
  auto design = design_test::empty_design();
  design->settings.alarm_text = "Tea time";
  cDrawEntries& resources = *design->LayerByChar('0');
  cDrawEntries& drawn = *design->LayerByChar('2');
  design_test::add_text(resources, "who", "everyone");
  design_test::add_text(resources, "greeting", "Hello #who");
  design_test::add_text(drawn, "who", "you");
  design_test::add_number(resources, "count", 3);
  pmk::rDateTimeSpan span;
  countdown_span(span, kNow, later(2, 0, 0, 0));
  const struct {
    const cDrawEntries* current;
    const char* text;
    const char* expected;
  } cases[] = {
      {&drawn, "#greeting!", "Hello you!"},
      {nullptr, "#greeting!", "Hello everyone!"},
      {&drawn, "[#count]", "[]"},  // a named number is no text
      {&drawn, "#text: #d", "Tea time: 2"},
  };
  for (const auto& c : cases) {
    const rTemplateInput in = design_template_input(*design, c.current, span, span);
    cStringChunks chunks;
    PrepareTemplate(in, chunks, 0, c.text);
    EXPECT_EQ(ExpandTemplate(in, chunks), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace dsn
