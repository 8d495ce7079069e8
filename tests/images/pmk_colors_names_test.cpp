/*
 * Checks the colour name list from three sides: looking names up by family, refusing damaged
 * stored blocks, and creating and freeing the shared list. Lookups go through color_find_by_name,
 * which loads the list when needed and leaves it in gPMKColors, so tests that use that pointer
 * directly do a lookup first. The damage tests work on private lists: shipped_image inflates the
 * built-in block, a test alters some bytes, stored_block packs them again, and open_block reports
 * "ok" or the logged failure.
 */
#include "images/pmk_colors_names.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/pmk_errors.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_startup.h"
#include "framework/pmk_zlib.h"
#include "tests/images/img_test_support.h"

using namespace img;
using img_test::last_failure;

namespace {

// Holds a result in its own strings, so it outlives the rColorFind it came from. After a miss the
// colour is 0 and both strings are empty.
struct Lookup {
  bool found;
  tColor color;
  std::string name, family;
};

Lookup find(std::string_view name, std::string_view family) {
  rColorFind f;
  // The filler makes a field that a successful lookup leaves unset show up as a wrong value
  // instead of a plausible zero.
  std::memset(&f, 0xCD, sizeof f);
  Lookup r{color_find_by_name(&f, name, family), 0, "", ""};
  // After a miss the record may still hold the filler, so its fields are read only on success.
  if (r.found) {
    r.color = f.color;
    r.name = f.entry_name;
    r.family = f.family_name;
  }
  return r;
}

TEST(ColorNames, LooksUpNamesInTheirFamily) {
  struct Case {
    std::string_view name;
    const char* family;
    bool found;
    tColor color;
    const char* why;
  };
  // An empty family searches the families in turn: "gray" stops at vga with 0xFF808080 and does
  // not reach web's 0xFFCCCCCC.
  const Case cases[] = {
      {"RED", "html", true, 0xFFFF0000u, "case does not count"},
      {"Red", "html", true, 0xFFFF0000u, ""},
      {"red", "html", true, 0xFFFF0000u, ""},
      {"red ", "html", false, 0, "the requested name is not trimmed"},
      {"aliceblue", "SVG ", true, 0xFFF0F8FFu, "the family is compared in key form"},
      {"grey", "svg", true, 0xFF808080u, "svg keeps the second spellings"},
      {"grey", "html", false, 0, "html does not"},
      {"LightGrey", "html", true, 0xFFD3D3D3u, "html spells it LightGrey"},
      {"lightgray", "html", false, 0, "and not LightGray"},
      {"Gray", "x11", true, 0xFFBEBEBEu, "x11's own values"},
      {"Green", "x11", true, 0xFF00FF00u, ""},
      {"Maroon", "x11", true, 0xFFB03060u, ""},
      {"Purple", "x11", true, 0xFFA020F0u, ""},
      {"Gray", "html", true, 0xFF808080u, ""},
      {"Green", "html", true, 0xFF008000u, ""},
      {"black", "svg", true, 0xFF000000u, "black is a colour, never rgb_none"},
      {"orange", "vga", true, 0xFFFFA500u, ""},
      {"RedOfEasyOrange", "web", true, 0xFFFF9966u, ""},
      {"gray", "web", true, 0xFFCCCCCCu, ""},
      {"ThreeDDarkShadow", "ui", true, 0xFF404040u, ""},
      {"Background", "ui", true, 0xFF3A6EA5u, ""},
      {"gray", "", true, 0xFF808080u, "every family, vga first"},
      {"snow", "", true, 0xFFFFFAFAu, "not in vga, found in html"},
      {"RedOfEasyOrange", "", true, 0xFFFF9966u, "as far as web"},
      {"nosuchcolour", "", false, 0, ""},
      {"Re", "html", false, 0, "a prefix is not a match"},
      {std::string_view("red\0x", 5), "html", false, 0, "a zero byte does not end the name"},
  };
  for (const Case& c : cases) {
    const Lookup r = find(c.name, c.family);
    EXPECT_EQ(r.found, c.found) << c.name << " in " << c.family << ": " << c.why;
    EXPECT_EQ(r.color, c.color) << c.name << " in " << c.family << ": " << c.why;
  }
  // The colour alone cannot tell which family answered, since gray is 0xFF808080 in html as well
  // as for the empty family.
  EXPECT_EQ(find("snow", "").family, "html");
  EXPECT_EQ(find("gray", "").family, "vga");
  // The result carries the stored spelling, not the caller's.
  EXPECT_EQ(find("GRAY", "x11").name, "Gray");
}

TEST(ColorNames, EnumerationNamesGiveTheFirstEntry) {
  const Lookup by_name = find("enum_by_name", "svg");
  EXPECT_TRUE(by_name.found);
  EXPECT_EQ(by_name.name, "aliceblue");
  EXPECT_EQ(by_name.color, 0xFFF0F8FFu);
  // The enumeration names accept trailing blanks and any case, whereas an ordinary name such as
  // "red " misses. Here the first entry is the lowest colour value, black.
  const Lookup by_color = find("ENUM_BY_COLOR  ", "svg");
  EXPECT_TRUE(by_color.found);
  EXPECT_EQ(by_color.name, "black");
  EXPECT_EQ(by_color.color, 0xFF000000u);
}

TEST(ColorNames, ArgumentErrorsAreLoggedOnTheList) {
  rColorFind f;
  ASSERT_TRUE(color_find_by_name(&f, "red", "vga"));  // loads the list
  ASSERT_NE(gPMKColors, nullptr);
  struct Case {
    std::string name, family, failure;
  };
  // The length limit lies between 99 and 100 characters: 100 is refused as too long, while 99 is
  // searched further down.
  const Case cases[] = {
      {"", "html", "279 {name=\"\"}"},
      {std::string(100, 'a'), "html", "279 {ColorNameTooLong}"},
      {"red", "css", "281 {FamilyNotFound}"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(gPMKColors->Find(&f, c.name, c.family));
    EXPECT_EQ(last_failure(*gPMKColors), c.failure);
  }
  // An ordinary miss must log nothing and a null record must log once, so the two calls together
  // add exactly one record.
  const int logged = img_test::log_count(*gPMKColors);
  EXPECT_FALSE(gPMKColors->Find(&f, std::string(99, 'a'), "html"));  // searched, not found
  EXPECT_FALSE(gPMKColors->Find(nullptr, "red", "html"));
  EXPECT_EQ(last_failure(*gPMKColors), "279 {cf=NIL}");
  EXPECT_EQ(img_test::log_count(*gPMKColors), logged + 1);
  cColorNamesList closed;
  EXPECT_FALSE(closed.Find(&f, "red", "html"));
  EXPECT_EQ(last_failure(closed), "281 {NotOpened}");
}

TEST(ColorNames, FamiliesHoldTheirCountsAndSortedIndexes) {
  rColorFind f;
  ASSERT_TRUE(color_find_by_name(&f, "red", "vga"));
  const cColorNamesList& list = *gPMKColors;
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"vga", 17}, {"html", 140}, {"x11", 140}, {"svg", 147}, {"web", 216}, {"ui", 28}};
  ASSERT_EQ(list.FamilyCount(), expected.size());
  // Families and index positions count from 1, hence expected[i - 1].
  for (uint32_t i = 1; i <= list.FamilyCount(); ++i) {
    const rColorFamily* family = list.Family(i);
    EXPECT_EQ(family->name, expected[i - 1].first);
    EXPECT_EQ(family->count, expected[i - 1].second);
    std::set<tColor> colors;
    // Names must rise strictly, which also rules out duplicates that differ only in case. Colours
    // may repeat, because svg holds grey under two spellings, so their index only has to be
    // non-decreasing.
    for (uint32_t p = 2; p <= family->count; ++p) {
      const uint8_t* a = list.IndexEntry(family->name_index, p - 1);
      const uint8_t* b = list.IndexEntry(family->name_index, p);
      EXPECT_LT(strcasecmp(cColorNamesList::EntryName(a), cColorNamesList::EntryName(b)), 0) << family->name << p;
      EXPECT_LE(cColorNamesList::EntryColor(list.IndexEntry(family->color_index, p - 1)),
                cColorNamesList::EntryColor(list.IndexEntry(family->color_index, p)));
    }
    for (uint32_t p = 1; p <= family->count; ++p) {
      colors.insert(cColorNamesList::EntryColor(list.IndexEntry(family->color_index, p)));
    }
    if (family->name == std::string("web")) {
      // Every combination of 00, 33, 66, 99, CC, FF exactly once.
      EXPECT_EQ(colors.size(), 216u);
      for (tColor c : colors) {
        // The multiples of 0x33 up to 0xFF are the six allowed levels, and 6 × 6 × 6 = 216, so 216
        // distinct colours of this kind cover every combination.
        for (int shift : {0, 8, 16}) EXPECT_EQ(((c >> shift) & 0xFF) % 0x33, 0u) << std::hex << c;
      }
    }
  }
}

// The stored block, rebuilt from a list image so that a test can damage any layer of it.
std::string stored_block(const std::string& image, bool fix_checks = true) {
  std::string body = image;
  // The image starts with an 18-byte header: identifier at 0, size at 6, checksum at 10, family
  // table offset at 14. With fix_checks false the old size and checksum stay, so a test can trip
  // those checks themselves.
  if (fix_checks && body.size() >= 18) {
    const uint32_t size = uint32_t(body.size());
    std::memcpy(&body[6], &size, 4);
    // zlib's crc32 inverts its result at the end; the XOR undoes that, as the stored format
    // expects. The sum starts after the header, so a changed identifier does not affect it.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data() + 18), uInt(body.size() - 18))) ^
                         0xFFFFFFFFu;
    std::memcpy(&body[10], &crc, 4);
  }
  // compressBound gives the worst case; compress2 then puts the real length in n, and the string
  // is cut to it.
  uLongf n = compressBound(uLong(body.size()));
  std::string packed(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                      uLong(body.size()), 9),
            Z_OK);
  packed.resize(n);
  // The outer header is the packed size followed by a checksum of the packed bytes. It is computed
  // after the damage, so damage to the image gets past this layer and reaches the inner checks.
  std::string block(8, '\0');
  const uint32_t packed_size = uint32_t(n);
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(packed.data()), uInt(n))) ^ 0xFFFFFFFFu;
  std::memcpy(&block[0], &packed_size, 4);
  std::memcpy(&block[4], &crc, 4);
  return block + packed;
}

std::string shipped_image() {
  uint32_t packed_size;
  std::memcpy(&packed_size, cnl_block, 4);
  void* data = nullptr;
  int32_t size = 0;
  EXPECT_TRUE(pmk::zlib_decompress(cnl_block + 8, int32_t(packed_size), data, size, cnColorListLimit));
  // The bytes are copied into the string before the decompressor's buffer is released.
  std::string image(static_cast<const char*>(data), size_t(size));
  pmk::mem_free(data);
  return image;
}

// Opens a list from bytes; answers "ok" or the logged failure.
std::string open_block(const std::string& block) {
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(block.data(), int64_t(block.size()));
  EXPECT_TRUE(flow.Open());
  cColorNamesList list;
  if (list.Open(&flow)) {
    rColorFind f;
    // A list that opens must also answer a lookup, unless it holds no families at all.
    EXPECT_TRUE(list.Find(&f, "red", "html") || list.FamilyCount() == 0);
    return "ok";
  }
  EXPECT_FALSE(list.IsOpened());
  return last_failure(list);
}

TEST(ColorNames, ShippedBlockHasTheKnownSizeAndChecks) {
  const std::string image = shipped_image();
  EXPECT_EQ(image.size(), 21362u);
  EXPECT_EQ(image.substr(0, 6), "CNL1.0");
  EXPECT_EQ(open_block(std::string(reinterpret_cast<const char*>(cnl_block), size_t(cnl_block_size))), "ok");
  // Rebuilding the block from its own image gives an equal list.
  EXPECT_EQ(open_block(stored_block(image)), "ok");
}

TEST(ColorNames, OpenRefusesDamagedBlocks) {
  const std::string image = shipped_image();
  const std::string good = stored_block(image);

  // The size field is left alone, so it disagrees with the 21361 bytes that are really there.
  std::string short_image = image.substr(0, image.size() - 1);  // check_sz still says 21362
  EXPECT_EQ(open_block(stored_block(short_image, false)), "281 {mHeader.check_sz<>mAloc(21362<>21361)}");

  std::string bad_packed_crc = good;
  // Byte 4 begins the outer checksum; the packed data itself stays intact.
  bad_packed_crc[4] ^= 1;
  EXPECT_EQ(open_block(bad_packed_crc), "281 {ccrc<>zhdr.check_crc}");

  std::string bad_uid = image;
  bad_uid[3] = '2';
  EXPECT_EQ(open_block(stored_block(bad_uid)), "281 {mHeader.list_uid<>cnCNL_UID}");

  std::string bad_body = image;
  // Byte 5000 lies in the checksummed part and the stored sum is kept, so the inner checksum must
  // catch the change.
  bad_body[5000] ^= 0x20;
  EXPECT_EQ(open_block(stored_block(bad_body, false)), "281 {ccrc<>mHeader.chck_crc}");

  // Five bytes do not even fill the 8-byte outer header; the next case has a whole header but
  // lacks the last packed byte.
  EXPECT_EQ(open_block(good.substr(0, 5)), "287 {sf.Read}");
  EXPECT_EQ(open_block(good.substr(0, good.size() - 1)), "287 {sf.Read}");

  // A stream whose CRC matches but that does not inflate.
  std::string not_zlib = std::string(8, '\0') + "not a zlib stream";
  const uint32_t n = uint32_t(not_zlib.size() - 8);
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(not_zlib.data() + 8), n)) ^ 0xFFFFFFFFu;
  std::memcpy(&not_zlib[0], &n, 4);
  std::memcpy(&not_zlib[4], &crc, 4);
  EXPECT_EQ(open_block(not_zlib), "287 {zlib_decompress}");
}

TEST(ColorNames, OpenRefusesOffsetsOutsideTheImage) {
  const std::string image = shipped_image();
  // Each call patches a fresh copy and recomputes size and checksums, so only the offset checks
  // are left to refuse it.
  auto with32 = [&](size_t at, uint32_t v) {
    std::string s = image;
    std::memcpy(&s[at], &v, 4);
    return stored_block(s);
  };
  // The first slot of the family table holds the offset of the vga record, which has its count at
  // +0, its first entry at +4 and its name index at +8.
  uint32_t vga;
  std::memcpy(&vga, &image[18], 4);
  EXPECT_EQ(open_block(with32(14, 0x40000000)), "281 {family_table}");
  EXPECT_EQ(open_block(with32(18, 0xFFFFFFF0)), "281 {family_record}");
  EXPECT_EQ(open_block(with32(vga, 1000000)), "281 {color_index}");     // count beyond the image
  EXPECT_EQ(open_block(with32(vga + 4, 21355)), "281 {color_entry}");   // first entry at the very end
  EXPECT_EQ(open_block(with32(vga + 8, 21360)), "281 {color_index}");   // name index runs off
  uint32_t name_index;
  std::memcpy(&name_index, &image[vga + 8], 4);
  // Offset 3 is inside the image but points into the header, so a bounds check alone would accept
  // it.
  EXPECT_EQ(open_block(with32(name_index, 3)), "281 {color_index}");    // not an entry's start
}

TEST(ColorNames, OpenTwiceAndWithoutFlowFail) {
  cColorNamesList list;
  EXPECT_FALSE(list.Open(nullptr));
  EXPECT_EQ(last_failure(list), "279 {sf = NIL}");
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(cnl_block, cnl_block_size);
  ASSERT_TRUE(flow.Open());
  ASSERT_TRUE(list.Open(&flow));
  EXPECT_TRUE(list.Identify(id_cColorNamesList));
  EXPECT_FALSE(list.Open(&flow));
  EXPECT_EQ(last_failure(list), "281 {IsOpened}");
  EXPECT_TRUE(list.IsOpened());  // the loaded list stays
}

TEST(ColorNames, DestroyFreesTheListAndTheNextLookupLoadsIt) {
  rColorFind f;
  ASSERT_TRUE(color_find_by_name(&f, "red", "vga"));
  color_names_destroy();
  EXPECT_EQ(gPMKColors, nullptr);
  ASSERT_TRUE(color_find_by_name(&f, "teal", "vga"));
  EXPECT_NE(gPMKColors, nullptr);
  EXPECT_EQ(f.color, 0xFF008080u);
  // The owner must be the newly loaded list, as the one behind the first result has been freed.
  EXPECT_EQ(f.owner, gPMKColors);
}

TEST(ColorNames, FrameworkShutdownHookFreesTheList) {
  rColorFind f;
  ASSERT_TRUE(color_find_by_name(&f, "red", "vga"));
  ASSERT_NE(gPMKColors, nullptr);
  // Goes through the framework's hook instead of color_names_destroy; both must leave the shared
  // pointer null so that a later lookup loads again.
  pmk::color_names_free();  // what the base module calls at shut-down, registered by the colour module
  EXPECT_EQ(gPMKColors, nullptr);
}

}  // namespace
