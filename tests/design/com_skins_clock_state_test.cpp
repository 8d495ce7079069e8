/*
 * Checks how an rClockState record becomes a ClockState text block, is read back from one and is
 * copied. The tests start from a record that Init() has set up and either write it through a new
 * flow or parse a text and let Read take the values from its first structure. Keys that cannot be
 * used leave the record's old values in place, which is why several checks look for values set
 * beforehand.
 */
#include "design/com_skins_clock_state.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pmk_write_flow.h"
#include "tests/design/design_test_support.h"

namespace dsn {
namespace {

using design_test::parse;

rClockState fresh() {
  rClockState s;
  s.Init();
  return s;
}

// Reads the first structure of the text; the cursor must end on the structure's end.
rClockState read(const std::string& text, rClockState s = fresh()) {
  const auto p = parse(text);
  const mkp::rRMToken* cursor = p.find(mkp::RMT_STRUCTURE);
  EXPECT_TRUE(s.Read(cursor)) << text;
  EXPECT_TRUE(cursor != nullptr && cursor->kind == mkp::RMT_STRUCTURE_END) << text;
  return s;
}

TEST(DesignClockState, FreshRecordWritesNineLines) {
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  fresh().Write(flow, "");
  EXPECT_EQ(design_test::written(flow),
            "~[ClockState]\r\n"
            "  ~<x=-1>\r\n"
            "  ~<y=-1>\r\n"
            "  ~<dx=-1>\r\n"
            "  ~<dy=-1>\r\n"
            "  ~<angle=0.0000>\r\n"
            "  ~<arr3d=[0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000]>\r\n"
            "  ~<use3d=no>\r\n"
            "~]\r\n");
}

TEST(DesignClockState, WrittenBlockReadsBackTheSameRecord) {
  rClockState s = fresh();
  s.x = 120;
  s.y = -7;
  s.dx = 400;
  s.dy = 380;
  s.angle = -12.25;
  // Corner 3 becomes (4.5, -6.75). These values fit into the four decimals the writer gives, so
  // the exact comparisons after reading hold.
  for (int i = 0; i < 4; ++i) s.corners[i] = {i * 1.5, -i * 2.25};
  s.use3d = 1;
  pmk::cWriteFlow flow;
  ASSERT_TRUE(flow.CreateNew());
  s.Write(flow, "    ");
  const std::string text = design_test::written(flow);
  // The indent goes before the block and its keys get two spaces more: four spaces before ~[ give
  // six before ~<x.
  EXPECT_NE(text.find("    ~[ClockState]\r\n      ~<x=120>\r\n"), std::string::npos) << text;
  const rClockState back = read(text);
  EXPECT_EQ(back.x, 120);
  EXPECT_EQ(back.y, -7);
  EXPECT_EQ(back.dx, 400);
  EXPECT_EQ(back.dy, 380);
  EXPECT_EQ(back.angle, -12.25);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.corners[i].x, i * 1.5);
    EXPECT_EQ(back.corners[i].y, -i * 2.25);
  }
  EXPECT_EQ(back.use3d, 1);
}

TEST(DesignClockState, CornerListFillsHalfItsLengthInCornersAtMostFour) {
  struct Case {
    const char* list;
    int corners_set;  // corners that took values 1, 2, 3 ... in order
  } const cases[] = {
      {"[1,2,3,4,5]", 2},                   // 5 / 2 = 2 corners
      {"[1,2,3,4,5,6,7,8,9,10,11,12]", 4},  // the first eight numbers
      {"[1]", 0},                           // fewer than two elements
      {"[1,x,2,3,4]", 2},                   // x is skipped and does not count
  };
  for (const Case& c : cases) {
    rClockState start = fresh();
    // No list holds -9, so a corner still at -9 was not touched.
    for (auto& corner : start.corners) corner = {-9.0, -9.0};
    const rClockState s = read(std::string("~[ClockState]~<arr3d=") + c.list + ">~]", start);
    for (int i = 0; i < 4; ++i) {
      const bool set = i < c.corners_set;
      // Corner i takes the numbers 2i + 1 and 2i + 2, so corner 1 holds 3 and 4, also in the list
      // where x is skipped.
      EXPECT_EQ(s.corners[i].x, set ? 2 * i + 1 : -9.0) << c.list << " corner " << i;
      EXPECT_EQ(s.corners[i].y, set ? 2 * i + 2 : -9.0) << c.list << " corner " << i;
    }
  }
}

TEST(DesignClockState, IntegersOnlyForPositionAndSize) {
  // Angle reaches angle, so keys match in either case. The unknown key other and the @any after
  // the name do not make the read fail.
  rClockState s = read("~[ClockState@any]~<x=10.5>~<y=10>~<DX=\"12\">~<Angle=3>~<use3d=ON>~<other=1>~]");
  EXPECT_EQ(s.x, -1);  // a fraction is not read
  EXPECT_EQ(s.y, 10);
  EXPECT_EQ(s.dx, -1);      // nor a text
  EXPECT_EQ(s.angle, 3.0);  // an integer where a number is expected
  EXPECT_EQ(s.use3d, 1);
}

TEST(DesignClockState, ReadRefusesAnotherStructure) {
  const auto p = parse("~[Clock]~<x=5>~]");
  const mkp::rRMToken* cursor = p.find(mkp::RMT_STRUCTURE);
  rClockState s = fresh();
  EXPECT_FALSE(s.Read(cursor));
  // A refused structure leaves the cursor where it stood, so the same token can still be offered
  // to another reader.
  EXPECT_EQ(cursor, p.find(mkp::RMT_STRUCTURE));
  cursor = nullptr;
  EXPECT_FALSE(s.Read(cursor));
}

TEST(DesignClockState, AssignCopiesEverythingAndNilChangesNothing) {
  rClockState a = fresh();
  a.x = 3;
  a.corners[3] = {1.0, 2.0};
  a.use3d = 1;
  rClockState b = fresh();
  b.Assign(&a);
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(b.corners[3].y, 2.0);
  EXPECT_EQ(b.use3d, 1);
  b.Assign(nullptr);
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(b.corners[3].x, 1.0);
}

}  // namespace
}  // namespace dsn
