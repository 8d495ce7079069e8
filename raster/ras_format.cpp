// The bounded one-number formatter (see ras_format.h).
#include "raster/ras_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "raster/ras_basics.h"

namespace ras {

namespace {

constexpr int max_piece = 255;  // one conversion yields at most this many characters
constexpr int max_precision = 18;  // 10^18 still fits the 64-bit fraction digits

// A conversion's text, built before it is copied to the bounded output.
struct piece {
    // Not NUL-terminated; len alone tells how much is valid.
    char text[max_piece + 1];
    int len = 0;
    void put(char c)
    {
        // Characters past max_piece are dropped silently, which keeps a wide field or a long text
        // inside the array.
        if (len < max_piece) text[len++] = c;
    }
    // Collects the digits lowest first in tmp, pads with zeros, then writes tmp backwards: 42 with
    // min_digits 5 gives "00042". The do loop runs once even for 0, so 0 prints as "0"; a 64-bit
    // value has at most 20 digits, so tmp has room.
    void put_digits(std::uint64_t v, int min_digits)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = n; i < min_digits; ++i) put('0');
        while (n) put(tmp[--n]);
    }
};

// Counts 0 as one digit, just as put_digits prints it, so the padding in convert_fixed comes out
// right.
int decimal_digits(std::uint64_t v)
{
    int n = 1;
    while (v >= 10) { v /= 10; ++n; }
    return n;
}

void convert_integer(piece& out, std::int32_t ipart, int width)
{
    // Widened before negating, because the magnitude of −2147483648 does not fit a signed 32-bit
    // integer.
    std::uint64_t mag = ipart < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(ipart))
                                  : static_cast<std::uint64_t>(ipart);
    // Zeros go between the sign and the digits, and the sign counts toward the width.
    int digits = width - (ipart < 0 ? 1 : 0);
    if (ipart < 0) out.put('-');
    // For −42 and width 5, digits is 4 and the piece reads "-0042"; a count of 0 or less adds no
    // zeros.
    out.put_digits(mag, digits);
}

// The width covers only the sign and the integer part, not the point and fraction: −3.25 with
// width 4 and precision 1 gives two blanks, then "-3.2".
void convert_fixed(piece& out, double value, std::int32_t ipart, int width, int precision)
{
    // Taken from value, since ipart is 0 for −0.5 and has lost the sign.
    bool negative = value < 0.0;
    std::uint64_t mag = ipart < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(ipart))
                                  : static_cast<std::uint64_t>(ipart);
    int body = decimal_digits(mag) + (negative ? 1 : 0);
    // Blanks in front of the sign, so that −0.5 reads "-0.5" and not "- 0.5" or "0.5".
    for (int i = body; i < width; ++i) out.put(' ');
    if (negative) out.put('-');
    out.put_digits(mag, 1);
    if (precision > 0) {
        double whole = 0.0;
        double fraction = std::fabs(std::modf(value, &whole));
        double scaled = fraction * std::pow(10.0, precision);
        std::int64_t digits = itrunc64(scaled);
        if (digits < 0) digits = 0;
        out.put('.');
        // Padding to precision keeps the leading zeros of the fraction: 1.0625 with precision 3
        // scales to 62.5, is cut to 62 and prints as ".062".
        out.put_digits(static_cast<std::uint64_t>(digits), precision);
    }
}

void convert_hex(piece& out, double value, int width, bool upper)
{
    static const char lower_digits[] = "0123456789abcdef";
    static const char upper_digits[] = "0123456789ABCDEF";
    const char* set = upper ? upper_digits : lower_digits;
    std::uint64_t u = static_cast<std::uint64_t>(itrunc64(value));
    char all[16];
    // Fills all 16 digits from the lowest nibble up; below 16, the width then only picks where to
    // start: 0x12345 with width 4 starts at index 12 and gives "2345".
    for (int i = 15; i >= 0; --i) {
        all[i] = set[u & 0xF];
        u >>= 4;
    }
    if (width == 1) width = 0;  // the default width of 1 means "no width" here
    int first;
    if (width == 0) {
        // The scan stops at the last digit, so that 0 still prints as "0".
        first = 0;
        while (first < 15 && all[first] == '0') ++first;
    } else if (width < 16) {
        first = 16 - width;
    } else {
        first = 0;
        for (int i = 16; i < width; ++i) out.put('0');
    }
    for (int i = first; i < 16; ++i) out.put(all[i]);
}

bool is_conversion(char c)
{
    // strchr also finds the terminating NUL, so 0 has to be ruled out first.
    return c != 0 && std::strchr("CEGSXcdefginopsux", c) != nullptr;
}

} // namespace

char* format_value(char* dest, std::size_t capacity, const char* fmt, double value,
                   const char* text)
{
    if (capacity == 0) return dest;
    char* out = dest;
    char* const last = dest + capacity - 1;  // room kept for the NUL
    auto emit = [&](char c) {
        // Once the buffer is full, characters are dropped while parsing goes on; out never passes
        // last, so there is still room for the NUL.
        if (out < last) *out++ = c;
    };

    enum class state { plain, flags, width, precision, size, modifier };
    state st = state::plain;
    const std::int32_t ipart = itrunc(value);
    int width = 1;
    int precision = 0;
    int number = 0;

    auto convert = [&](char c) {
        piece p;
        switch (c) {
        case 'd':
        case 'u': convert_integer(p, ipart, width); break;
        case 'f': convert_fixed(p, value, ipart, width, precision); break;
        case 'X':
        case 'x': convert_hex(p, value, width, c == 'X'); break;
        case 's':
            // Width and precision do not apply to text.
            if (text) {
                for (const char* s = text; *s; ++s) p.put(*s);
            }
            break;
        default: break;  // the other conversion letters produce nothing
        }
        for (int i = 0; i < p.len; ++i) emit(p.text[i]);
        st = state::plain;
    };
    auto add_digit = [&](char c) {
        number = number * 10 + (c - '0');
        // Held at 255 after each digit, so that a long run of digits cannot overflow int.
        if (number > max_piece) number = max_piece;
    };
    // What may follow a width or a precision.
    auto after_number = [&](char c) {
        if (is_conversion(c)) convert(c);
        else if (c == 'I') st = state::size;
        else if (c == 'h' || c == 'l') st = state::modifier;
        else st = state::plain;
    };

    for (const char* f = fmt ? fmt : ""; *f; ++f) {
        char c = *f;
        switch (st) {
        case state::plain:
            if (c == '%') {
                st = state::flags;
                width = 1;
                precision = 0;
                number = 0;
            } else {
                emit(c);
            }
            break;
        case state::flags:
            if (c == ' ' || c == '#' || c == '+' || c == '-' || c == '0') {
                // flags change nothing in the output
            } else if (c == '.') {
                number = 0;
                st = state::precision;
            } else if (c >= '1' && c <= '9') {
                number = 0;
                add_digit(c);
                st = state::width;
            } else if (c == 'I') {
                st = state::size;
            } else if (c == 'h' || c == 'l') {
                st = state::modifier;
            } else if (is_conversion(c)) {
                convert(c);
            } else {
                emit(c);  // so "%%" gives one "%"
                st = state::plain;
            }
            break;
        case state::width:
            if (c >= '0' && c <= '9') {
                add_digit(c);
            } else {
                width = number;
                if (c == '.') {
                    // number serves both width and precision; without this reset "%8.2f" would
                    // read a precision of 82.
                    number = 0;
                    st = state::precision;
                } else {
                    after_number(c);
                }
            }
            break;
        case state::precision:
            if (c >= '0' && c <= '9') {
                add_digit(c);
            } else {
                precision = number > max_precision ? max_precision : number;
                after_number(c);
            }
            break;
        case state::size:
            if (c == '3' || c == '6' || c == '2' || c == '4') {
                // I32 / I64: no effect
            } else if (is_conversion(c)) {
                convert(c);
            } else {
                st = state::plain;
            }
            break;
        case state::modifier:
            if (is_conversion(c)) convert(c);
            else st = state::plain;
            break;
        }
    }
    *out = 0;
    return out;
}

} // namespace ras
