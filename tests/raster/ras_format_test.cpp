/*
 * Checks format_value, a printf-like writer that takes one double and one optional text and
 * returns the position of the terminator it wrote. The fmt helper gives it ample room and turns
 * the result into a string, so that the table can compare whole outputs. The later tests call it
 * directly because the returned pointer matters there: it is where the next piece of a chain
 * starts, and it shows where a cut fell.
 */
#include "raster/ras_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ras {
namespace {

std::string fmt(const char* f, double v, const char* text = nullptr)
{
    // Larger than the 255 characters that the tests below expect as a limit, so a cut at 255 comes
    // from format_value and not from this array.
    char buf[600];
    char* end = format_value(buf, sizeof buf, f, v, text);
    EXPECT_EQ(*end, 0);
    // The length comes from the returned pointer, not from the first zero byte, so a wrong end
    // shows up as a mismatch.
    return std::string(buf, end);
}

TEST(RasFormat, ConversionsTable)
{
    struct row {
        const char* f;
        double v;
        const char* text;
        const char* expected;
    };
    const row rows[] = {
        {"%08X", 255, nullptr, "000000FF"},
        {"%X", 0, nullptr, "0"},
        {"%d,", -7, nullptr, "-7,"},
        {"%5d", 42, nullptr, "00042"},
        {"%5d", -7, nullptr, "-0007"},  // zeros after the sign; the sign counts toward the width
        {"%u,", 1, nullptr, "1,"},
        {"%d:", 0, nullptr, "0:"},
        {"%dx", 20.9, nullptr, "20x"},  // integer part, toward zero
        {"%d", -20.9, nullptr, "-20"},
        {"%d", 3e10, nullptr, "2147483647"},
        {"%d", std::nan(""), nullptr, "0"},
        {"%X", 255, nullptr, "FF"},
        {"%x", 48879, nullptr, "beef"},
        {"%2X", 0x1234, nullptr, "34"},  // a width below 16 keeps the last digits
        {"%16x", -1, nullptr, "ffffffffffffffff"},
        {"%08X", -1, nullptr, "FFFFFFFF"},
        {",%08X", 0xABCDEF, nullptr, ",00ABCDEF"},
        {"%20X", 255, nullptr, "000000000000000000FF"},
        {"%f", 3.75, nullptr, "3"},
        {"%.2f", 3.75, nullptr, "3.75"},
        {"%.2f", 2.125, nullptr, "2.12"},  // the fraction is truncated
        {"%.3f", -1.5, nullptr, "-1.500"},
        {"%6.2f", -0.5, nullptr, "    -0.50"},
        {"%4f", 12, nullptr, "  12"},
        {"%s,", 0, "Arial", "Arial,"},
        {"%s", 12345, nullptr, ""},  // the number is never taken for an address
        {"%%d", 5, nullptr, "%d"},
        {"%I64d", 7, nullptr, "7"},
        {"%ld", 7, nullptr, "7"},
        {"%+d", 7, nullptr, "7"},
        {"%i|%e|%c", 7, nullptr, "||"},  // other conversion letters produce nothing
        {"%5q.", 1, nullptr, "."},       // a width followed by a stray letter: neither is copied
        {"a%zb", 1, nullptr, "azb"},
        {"%5d %d", 4, nullptr, "00004 4"},  // the width starts again at each "%"
        {"plain", 1, nullptr, "plain"},
        {"", 1, nullptr, ""},
    };
    for (const row& r : rows) EXPECT_EQ(fmt(r.f, r.v, r.text), r.expected) << r.f;
}

TEST(RasFormat, ChainedCallsBuildAFontSignature)
{
    char buf[128];
    char* p = buf;
    char* const end = buf + sizeof buf;
    // Each call starts on the terminator of the one before and overwrites it; the size passed is
    // what remains up to end.
    p = format_value(p, end - p, "%s,", 0, "Arial");
    p = format_value(p, end - p, "%u,", 1);
    p = format_value(p, end - p, "%d,", 0);
    p = format_value(p, end - p, "%d:", 0);
    p = format_value(p, end - p, "%dx", 20);
    const double tail[] = {0, 400, 0, 1, 0, 0};
    for (double v : tail) p = format_value(p, end - p, "%d,", v);
    p = format_value(p, end - p, "%08X", 0);
    EXPECT_STREQ(buf, "Arial,1,0,0:20x0,400,0,1,0,0,00000000");
}

TEST(RasFormat, OutputIsCutToTheBuffer)
{
    char buf[8] = "xxxxxxx";
    // Four bytes hold three characters and the terminator, so 00042 is cut to 000.
    char* end = format_value(buf, 4, "%5d", 42);
    EXPECT_EQ(end, buf + 3);
    EXPECT_STREQ(buf, "000");

    char untouched = 'q';
    // With size 0 there is no room even for the terminator, so the byte must keep its value.
    EXPECT_EQ(format_value(&untouched, 0, "%d", 1), &untouched);
    EXPECT_EQ(untouched, 'q');

    std::string long_text(300, 'a');
    EXPECT_EQ(fmt("%s", 0, long_text.c_str()).size(), 255u);
    EXPECT_EQ(fmt("%999d", 1).size(), 255u);
}

} // namespace
} // namespace ras
