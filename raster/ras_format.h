// A small formatter of one number into a bounded character buffer; the glyph engine builds its font
// signatures with it ("%s,", "%u,", "%d,", "%d:", "%dx", "%08X", ",%08X").
#pragma once

#include <cstddef>

namespace ras {

// Writes the template fmt into dest with its conversions applied to value and terminates it with
// a NUL. Returns the address of that NUL, so that calls can be chained to append:
//     p = format_value(p, end - p, "%d,", 42);
// At most capacity − 1 characters are written (nothing at all for a capacity of 0); the output is
// cut, never overrun.
//
// Conversions: %d and %u give the integer part of value (toward zero, saturated to 32 bits) padded
// with zeros to the width after any sign; %f gives the integer part padded with blanks to the width,
// then, for a precision above 0, a point and that many digits of the fraction (truncated);
// %X and %x give value as a 64-bit two's-complement number in hexadecimal: no width drops leading
// zeros, a width below 16 keeps the last digits, a width above 16 adds zeros in front;
// %s copies text (nothing when text is null). Width and precision start again at each "%"; flags,
// the I32/I64/h/l size letters and the other conversion letters (C E G S c e g i n o p) produce
// nothing; "%%" gives "%". Each conversion yields at most 255 characters.
//
// The text of %s is its own argument: the number is never reinterpreted as an address.
char* format_value(char* dest, std::size_t capacity, const char* fmt, double value,
                   const char* text = nullptr);

} // namespace ras
