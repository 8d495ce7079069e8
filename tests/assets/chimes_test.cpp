// The two chimes the build synthesises for the design container: a well-formed 16-bit mono PCM WAV of
// the expected length, loud but never clipped, starting and ending in silence so neither the start
// nor a loop's seam clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/assets/assets_test_support.h"

namespace {

uint32_t u32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t u16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

struct Chime {
  const char* file;
  double seconds;
};

TEST(Chimes, WellFormedFullLengthAndNeverClipped) {
  for (const Chime& c : {Chime{"alarm_sound.wav", 4.0}, Chime{"event_sound.wav", 3.5}}) {
    std::ifstream in(assets_test::build_assets_dir() / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file << " is not in the build tree's assets folder";
    const std::string s((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(s.size(), 44u) << c.file;
    EXPECT_EQ(s.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(s, 4), s.size() - 8);
    EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(s, 16), 16u);  // plain PCM format block
    EXPECT_EQ(u16(s, 20), 1);    // PCM
    EXPECT_EQ(u16(s, 22), 1);    // mono
    const uint32_t rate = u32(s, 24);
    EXPECT_TRUE(rate == 22050 || rate == 44100) << rate;
    EXPECT_EQ(u32(s, 28), rate * 2);  // bytes a second
    EXPECT_EQ(u16(s, 32), 2);         // block
    EXPECT_EQ(u16(s, 34), 16);        // bits
    EXPECT_EQ(s.substr(36, 4), "data");
    const uint32_t bytes = u32(s, 40);
    ASSERT_EQ(bytes, s.size() - 44);
    EXPECT_EQ(bytes, uint32_t(c.seconds * rate) * 2) << c.file;

    std::vector<int> v(bytes / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(u16(s, 44 + 2 * i));
    int peak = 0;
    for (int x : v) peak = std::max(peak, std::abs(x));
    EXPECT_LT(peak, 32767) << c.file << ": clipped";
    EXPECT_GT(peak, 32767 / 2) << c.file << ": too quiet";
    // Silence at both ends: the strike rises over a few milliseconds, the tail fades out.
    EXPECT_LT(std::abs(v.front()), 200) << c.file;
    EXPECT_LT(std::abs(v.back()), 50) << c.file;
    // Still ringing a second after the first strike: a chime, not a click.
    int late = 0;
    for (size_t i = rate; i < size_t(rate) + rate / 10; ++i) late = std::max(late, std::abs(v[i]));
    EXPECT_GT(late, peak / 20) << c.file;
  }
}

}  // namespace
