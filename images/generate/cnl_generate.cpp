// Build tool: lays the colour families out as a "CNL1.0" list image, compresses it with zlib and
// writes it as a C++ array, so that the program carries the stored block the colour module loads.
// Usage: cnl_generate <output.cpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "images/generate/cnl_families.h"

namespace {

using img::cnl::rFamily;

// Stores v little-endian over four bytes that must already exist, since nothing here grows the
// vector: 0x00FF8040 becomes 40 80 FF 00, whatever the byte order of the build machine.
void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void append32(std::vector<uint8_t>& image, uint32_t v) {
  image.resize(image.size() + 4);
  put32(image, image.size() - 4, v);
}
void append_text(std::vector<uint8_t>& image, const std::string& s) {
  image.insert(image.end(), s.begin(), s.end());
  image.push_back(0);
}

// Serves both checks: the one inside the list image and the one in front of the compressed block.
// Zero bytes give 0xFFFFFFFF.
uint32_t crc_register(const uint8_t* data, size_t n) {
  // The stored checks are the register without its final inversion.
  return uint32_t(crc32(0, data, uInt(n))) ^ 0xFFFFFFFFu;
}

// The lookup order: letters compared as upper case byte by byte, a prefix sorting first.
bool name_less(const std::string& a, const std::string& b) {
  // The casts matter: toupper on a negative char is undefined, so bytes above 127 must be widened
  // as unsigned.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
  });
}

// Builds the image front to back, reserving fields whose values are not known yet and patching
// them later. Positions are kept as indexes from the image's start, not pointers, because each
// append may reallocate the vector. Nothing is padded, so fields after a name can fall on
// unaligned offsets.
std::vector<uint8_t> list_image(const std::vector<rFamily>& families) {
  std::vector<uint8_t> image;
  append_text(image, "CNL1.0");
  image.pop_back();  // the identifier has no terminator
  append32(image, 0);  // check_sz, set below
  append32(image, 0);  // chck_crc, set below
  append32(image, uint32_t(families.size()));
  // The table starts at 18 (6 identifier bytes and three 4-byte fields). With six families it
  // takes 24 bytes, so the first family record lands at 42.
  const size_t table = image.size();
  image.resize(image.size() + 4 * families.size());

  for (size_t f = 0; f < families.size(); ++f) {
    const rFamily& family = families[f];
    const size_t record = image.size();
    put32(image, table + 4 * f, uint32_t(record));
    // The record's four fields are the colour count and the offsets of the first entry, the name
    // index and the colour index. The family name follows directly: for a record at 42 it starts
    // at 58, and a three-letter name puts the first entry at 62.
    image.resize(image.size() + 16);
    append_text(image, family.name);
    put32(image, record, uint32_t(family.colors.size()));
    put32(image, record + 4, uint32_t(image.size()));

    std::vector<uint32_t> offsets;
    for (const auto& c : family.colors) {
      // Entries vary in length with their names, so both indexes store these offsets rather than
      // entry numbers.
      offsets.push_back(uint32_t(image.size()));
      append32(image, 0);
      append32(image, c.color);
      append32(image, 0);
      append_text(image, c.name);
    }
    std::vector<size_t> by_name(offsets.size()), by_color(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) by_name[i] = by_color[i] = i;
    std::stable_sort(by_name.begin(), by_name.end(),
                     [&](size_t a, size_t b) { return name_less(family.colors[a].name, family.colors[b].name); });
    // Stability keeps colours of equal value in stored entry order, so the output is the same on
    // each build.
    std::stable_sort(by_color.begin(), by_color.end(),
                     [&](size_t a, size_t b) { return family.colors[a].color < family.colors[b].color; });
    put32(image, record + 8, uint32_t(image.size()));
    for (size_t i : by_name) append32(image, offsets[i]);
    put32(image, record + 12, uint32_t(image.size()));
    for (size_t i : by_color) append32(image, offsets[i]);
  }
  put32(image, 6, uint32_t(image.size()));
  // Must come after the table and records are final. The sum starts at 18, leaving out the header
  // and so the field it is written to.
  put32(image, 10, crc_register(image.data() + 18, image.size() - 18));
  return image;
}

// The families are fixed by what designs and markup name: a wrong count is a table mistake.
bool families_hold(const std::vector<rFamily>& families) {
  const size_t expected[] = {17, 140, 140, 147, 216, 28};
  // Checked first, because the code below indexes families 0 to 5 directly.
  if (families.size() != 6) return false;
  for (size_t f = 0; f < 6; ++f) {
    if (families[f].colors.size() != expected[f]) {
      std::fprintf(stderr, "cnl_generate: family %s has %zu colours, not %zu\n", families[f].name.c_str(),
                   families[f].colors.size(), expected[f]);
      return false;
    }
  }
  std::set<uint32_t> web;
  for (const auto& c : families[4].colors) web.insert(c.color);
  if (web.size() != 216) {
    std::fprintf(stderr, "cnl_generate: the web family repeats a colour\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cnl_generate <output.cpp>\n");
    return 2;
  }
  const std::vector<rFamily> families = img::cnl::families();
  if (!families_hold(families)) return 1;
  const std::vector<uint8_t> image = list_image(families);

  // Goes in as the buffer's capacity, the worst case for this input, and comes back from compress2
  // as the length really used.
  uLongf packed_size = compressBound(uLong(image.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, image.data(), uLong(image.size()), Z_BEST_COMPRESSION) != Z_OK) {
    std::fprintf(stderr, "cnl_generate: compress2 failed\n");
    return 1;
  }
  packed.resize(packed_size);

  std::vector<uint8_t> block(8);
  put32(block, 0, uint32_t(packed.size()));
  // Covers the compressed bytes, while the check at offset 10 of the image covers the unpacked
  // ones.
  put32(block, 4, crc_register(packed.data(), packed.size()));
  block.insert(block.end(), packed.begin(), packed.end());

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made by cnl_generate from images/generate/cnl_families.cpp at build time; not edited by hand.\n"
      << "// The stored colour-name block: compressed size, CRC register, zlib stream of a "
      << image.size() << "-byte list image.\n"
      << "#include \"images/pmk_colors_names.h\"\n\nnamespace img {\n\n"
      << "extern const uint8_t cnl_block[] = {";
  for (size_t i = 0; i < block.size(); ++i) {
    // Without the cast a uint8_t would be streamed as a character, not a number.
    out << (i % 20 == 0 ? "\n   " : "") << ' ' << unsigned(block[i]) << ',';
  }
  out << "\n};\nextern const int32_t cnl_block_size = " << block.size() << ";\n\n}  // namespace img\n";
  return out.good() ? 0 : 1;
}
