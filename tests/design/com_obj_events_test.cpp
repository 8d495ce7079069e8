/*
 * Checks event and embedded-data elements by reading design text into a layer, inspecting the
 * elements and writing the list back. Events turn time and date texts into a record, keep defaults
 * where a property is absent or of the wrong type, and must survive a second read and write
 * unchanged. Embedded elements first learn only a uid from their link; the bytes come later,
 * either from an opened container or from an image list that hands its block over.
 */
#include "design/com_obj_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "design/com_draw_entries.h"
#include "design/com_xfile.h"
#include "framework/pmk_datetime.h"
#include "framework/pmk_object.h"
#include "tests/design/container_fixtures.h"
#include "tests/design/layer_fixtures.h"

namespace {

using namespace dsn;
using design_test::layer_body;
using design_test::read_layer;
using design_test::write_layer;

TEST(DesignEventElements, EventTagFillsItsRecord) {
  // A -1 in day, month or year stands for today's value, which the record keeps when no usable
  // date is given. A date text without a year is different: "1.2" gives day 1, month 2 and year 0,
  // not the current year. Likewise "7:5" leaves the seconds at 0, while a missing time stays at
  // 12:00:00.
  const struct {
    const char* properties;
    int hour, minute, second;
    int day, month, year;
    int32_t group;
  } cases[] = {
      {"CDownTime=\"7:5\";CDownDate=\"1.2\"", 7, 5, 0, 1, 2, 0, 0},
      {"CDownTime=\"23:59:58\";CDownDate=\"24.12.2026\";GroupID=7", 23, 59, 58, 24, 12, 2026, 7},
      {"GroupID=\"7\";groupid=2.5", 12, 0, 0, -1, -1, -1, 0},       // neither a text nor a real is an integer
      {"CDownTime=1230;CDownDate=[1,2]", 12, 0, 0, -1, -1, -1, 0},  // no texts: the defaults stay
  };
  pmk::rDate today{};
  pmk::date_today(today);
  for (const auto& c : cases) {
    auto l = read_layer(std::string("~{event <name=party;") + c.properties + ">}");
    ASSERT_TRUE(l->ok) << l->error;
    const auto& e = l->element<rObjEvent>(0);
    EXPECT_EQ(l->at(0)->kind, kindEvent);
    EXPECT_EQ(l->at(0)->name, "party");
    // The element points back to the entry that holds it.
    EXPECT_EQ(e.owner, l->at(0));
    EXPECT_EQ(e.record.time.hour, c.hour) << c.properties;
    EXPECT_EQ(e.record.time.minute, c.minute) << c.properties;
    EXPECT_EQ(e.record.time.second, c.second) << c.properties;
    EXPECT_EQ(e.record.date.day, c.day < 0 ? today.day : c.day) << c.properties;
    EXPECT_EQ(e.record.date.month, c.month < 0 ? today.month : c.month) << c.properties;
    EXPECT_EQ(e.record.date.year, c.year < 0 ? today.year : c.year) << c.properties;
    EXPECT_EQ(e.group_id, c.group) << c.properties;
    // No row sets these two, so both must show their default of 1.
    EXPECT_EQ(e.record.hours_before, 1);
    EXPECT_EQ(e.record.duration_minutes, 1);
  }
}

TEST(DesignEventElements, EventWritesEveryPropertyOnOneLine) {
  // The input mixes spellings on purpose: RangeID=r has no quotes, CDownCAnn uses on, and the time
  // and date lack leading zeros. The doubled quotes inside CDownName stand for single ones.
  auto l = read_layer(
      "~{event <name=x;TargetID=\"t\";RangeID=r;GroupID=3;CDownUsed=yes;CDownCAnn=on;CDownTime=\"8:30\";"
      "CDownDate=\"2.3.2027\";CDownName=\"Say \"\"hi\"\"\";CDownBefore=b;CDownHrBefore=hb;CDownEvent=e;"
      "CDownHrAfter=ha;CDownAfter=a;UseCDBefore=yes;UseCBHrBefore=yes;UseCDEvent=yes;UseCDEventDur=yes;"
      "UseCDHrAfter=yes;UseCDAfter=yes;CDownHoursBf=2;CDownHoursAf=3;CDownDuraHrs=4;CDownDuraMns=5;"
      "CDownDuraScs=6;UseLink=yes;LinkURL=\"https://example.org/\">}");
  ASSERT_TRUE(l->ok) << l->error;
  const std::string text = write_layer(*l->list());
  // Writing normalises the values: on becomes yes, bare texts gain quotes, 8:30 becomes 08:30:00
  // and 2.3.2027 becomes 02.03.2027. The quotes in CDownName are doubled again so that the text
  // can be read back.
  EXPECT_NE(
      text.find("  ~{event <entry;name=\"x\"  ;TargetID=\"t\"  ;RangeID=\"r\"  ;GroupID=3  ;CDownUsed=yes"
                "  ;CDownCAnn=yes  ;CDownTime=\"08:30:00\"  ;CDownDate=\"02.03.2027\"  ;CDownName=\"Say "
                "\"\"hi\"\"\"  ;CDownBefore=\"b\"  ;CDownHrBefore=\"hb\"  ;CDownEvent=\"e\"  ;CDownHrAfter="
                "\"ha\"  ;CDownAfter=\"a\"  ;UseCDBefore=yes  ;UseCBHrBefore=yes  ;UseCDEvent=yes  "
                ";UseCDEventDur=yes  ;UseCDHrAfter=yes  ;UseCDAfter=yes  ;CDownHoursBf=2  ;CDownHoursAf=3  "
                ";CDownDuraHrs=4  ;CDownDuraMns=5  ;CDownDuraScs=6  ;UseLink=yes  "
                ";LinkURL=\"https://example.org/\">}\r\n"),
      std::string::npos)
      << text;
  // The normalised form must be stable: reading it and writing it once more gives the same text,
  // so saving repeatedly changes nothing.
  auto again = read_layer(layer_body(text));
  ASSERT_TRUE(again->ok) << again->error;
  EXPECT_EQ(write_layer(*again->list()), text);
}

TEST(DesignEventElements, EmbeddedDataComesByItsUid) {
  const std::string sound = "RIFF....WAVE";
  // The container holds one data block, number 4, so a link to uid 9 finds nothing in it.
  design_test::OpenedContainer c(
      dlpack::Writer().Document("~\\dialora@clock\\~\\\\").Data(4, sound).Finish());
  ASSERT_TRUE(c.ok);
  // The four elements cover a link to a present block, an image link, a link to an absent block
  // and no link at all. Their order matters, as the checks below pick them by index.
  auto l = read_layer(
      "~{embedded <name=ring;filename=\"ring.wav\";link=\"uid:4\">}~{embedded <filename=x;link=\"img:4\">}"
      "~{embedded <link=\"uid:9\">}~{embedded <name=plain;filename=\"plain.wav\">}");
  ASSERT_TRUE(l->ok) << l->error;
  auto& ring = l->element<rObjEmbedded>(0);
  EXPECT_EQ(ring.uid, 4);
  EXPECT_EQ(l->at(0)->container_link, 4);
  EXPECT_EQ(ring.file_name, "ring.wav");
  // Reading the layer stores only the uid; the bytes arrive with LoadData.
  EXPECT_EQ(ring.DataCount(), 0);
  EXPECT_TRUE(ring.LoadData(nullptr)) << "no container: nothing to do";
  ASSERT_TRUE(ring.LoadData(&c.x));
  const void* data = nullptr;
  int32_t size = 0;
  // Blocks are counted from 1, and size receives the length in bytes, here 12.
  ASSERT_TRUE(ring.Data(1, data, size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), sound);
  auto& other = l->element<rObjEmbedded>(1);
  EXPECT_EQ(other.uid, 0) << "an image link is no data link";
  EXPECT_TRUE(other.LoadData(&c.x));
  EXPECT_EQ(other.DataCount(), 0);
  // A uid of 0 means there is nothing to load and counts as success, whereas a uid whose block is
  // absent makes the load fail.
  EXPECT_FALSE(l->element<rObjEmbedded>(2).LoadData(&c.x)) << "a missing block fails the load";
  auto& plain = l->element<rObjEmbedded>(3);
  EXPECT_EQ(plain.uid, 0) << "no link";
  EXPECT_TRUE(plain.LoadData(&c.x)) << "nothing to load";
  EXPECT_EQ(plain.DataCount(), 0);
  EXPECT_FALSE(plain.Data(1, data, size));

  cImageList list;
  auto* e = static_cast<rImageListEntry*>(list.Append());
  // The number matches the uid of the third element, which could not load its data from the
  // container.
  e->number = 9;
  e->picture = nullptr;
  void* block = nullptr;
  // The block is allocated on its own because ownership passes from the list entry to the element
  // that takes it.
  ASSERT_TRUE(pmk::mem_alloc(block, 3));
  std::memcpy(block, "abc", 3);
  e->data = block;
  e->size = 3;
  auto& taker = l->element<rObjEmbedded>(2);
  // TakeData looks for the entry whose number equals the element's uid, here 9, and clears the
  // entry's data pointer so that the block has a single owner.
  ASSERT_TRUE(taker.TakeData(&list));
  EXPECT_EQ(e->data, nullptr) << "the list gives the block up";
  ASSERT_TRUE(taker.Data(1, data, size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "abc");
  EXPECT_FALSE(ring.TakeData(&list)) << "no entry 4 in the list";

  // The link is written from the uid: ring keeps uid:4, while the second element, whose img:4 link
  // left its uid at 0, is written without a link.
  const std::string text = write_layer(*l->list());
  EXPECT_NE(text.find("  ~{embedded <entry;name=\"ring\";filename=\"ring.wav\";link=\"uid:4\">}\r\n"
                      "  ~{embedded <entry;filename=\"x\">}\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
