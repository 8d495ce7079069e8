// The pixel-format catalogue: 187 named pixel layouts with their geometry, the six working formats a
// bitmap can be made in (chosen by a kind 1..7), their channel-order tables and the row geometry.
// Bitmaps, codecs, the drawing targets and the bitmap filters read pixels through these.
#pragma once

#include <cstdint>

namespace img {

// One list of the catalogue: code, name, channels, channel_bits, pixel_bits, spare_bits, block_bytes.
// block_pixels, row_align and shared_bits follow from the code (pixel_format_info). The figures the
// layouts do not fix (the rows of formats no bitmap is made in) are this system's own choice.
#define PMK_PIXEL_FORMATS(X)                   \
  X(1, px1BW, 1, 1, 1, 0, 1)                   \
  X(2, px1T, 1, 1, 1, 0, 1)                    \
  X(3, px1LUT, 1, 1, 1, 0, 1)                  \
  X(4, px2LUT, 1, 2, 2, 0, 1)                  \
  X(5, px3RGB, 3, 1, 3, 1, 1)                  \
  X(6, px3BGR, 3, 1, 3, 1, 1)                  \
  X(7, px4RGBI, 4, 1, 4, 0, 1)                 \
  X(8, px4BGRI, 4, 1, 4, 0, 1)                 \
  X(9, px4IRGB, 4, 1, 4, 0, 1)                 \
  X(10, px4IBGR, 4, 1, 4, 0, 1)                \
  X(11, px4LUT, 1, 4, 4, 0, 1)                 \
  X(12, px6RGB, 3, 2, 6, 2, 1)                 \
  X(13, px6BGR, 3, 2, 6, 2, 1)                 \
  X(14, px8GRAY, 1, 8, 8, 0, 1)                \
  X(15, px8A, 1, 8, 8, 0, 1)                   \
  X(16, px8T, 1, 8, 8, 7, 1)                   \
  X(17, px8YUV_4_0_0, 1, 8, 8, 0, 4)           \
  X(18, px8LUT, 1, 8, 8, 0, 1)                 \
  X(19, px9RGB, 3, 3, 9, 0, 2)                 \
  X(20, px9BGR, 3, 3, 9, 0, 2)                 \
  X(21, px12RGB, 3, 4, 12, 4, 2)               \
  X(22, px12BGR, 3, 4, 12, 4, 2)               \
  X(23, px12YUV_4_2_0, 3, 8, 12, 0, 6)         \
  X(24, px16GRAY, 1, 16, 16, 0, 2)             \
  X(25, px16GRAY_Fix16, 1, 16, 16, 0, 2)       \
  X(26, px16GRAY_Half, 1, 16, 16, 0, 2)        \
  X(27, px16A, 1, 16, 16, 0, 2)                \
  X(28, px16A_Fix16, 1, 16, 16, 0, 2)          \
  X(29, px16A_Half, 1, 16, 16, 0, 2)           \
  X(30, px16GRAYA, 2, 8, 16, 0, 2)             \
  X(31, px16AGRAY, 2, 8, 16, 0, 2)             \
  X(32, px16GRAYT, 2, 8, 9, 7, 2)              \
  X(33, px16TGRAY, 2, 8, 9, 7, 2)              \
  X(34, px16RGB_5_5_5, 3, 5, 15, 1, 2)         \
  X(35, px16BGR_5_5_5, 3, 5, 15, 1, 2)         \
  X(36, px16RGB_5_6_5, 3, 6, 16, 0, 2)         \
  X(37, px16BGR_5_6_5, 3, 6, 16, 0, 2)         \
  X(38, px16YUV_4_2_2, 3, 8, 16, 0, 8)         \
  X(39, px16RGBA_4_4_4_4, 4, 4, 16, 0, 2)      \
  X(40, px16BGRA_4_4_4_4, 4, 4, 16, 0, 2)      \
  X(41, px16ARGB_4_4_4_4, 4, 4, 16, 0, 2)      \
  X(42, px16ABGR_4_4_4_4, 4, 4, 16, 0, 2)      \
  X(43, px16RGBT_4_4_4_1, 4, 4, 13, 3, 2)      \
  X(44, px16BGRT_4_4_4_1, 4, 4, 13, 3, 2)      \
  X(45, px16TRGB_1_4_4_4, 4, 4, 13, 3, 2)      \
  X(46, px16TBGR_1_4_4_4, 4, 4, 13, 3, 2)      \
  X(47, px16RGBT_5_5_5_1, 4, 5, 16, 0, 2)      \
  X(48, px16BGRT_5_5_5_1, 4, 5, 16, 0, 2)      \
  X(49, px16TRGB_1_5_5_5, 4, 5, 16, 0, 2)      \
  X(50, px16TBGR_1_5_5_5, 4, 5, 16, 0, 2)      \
  X(51, px18RGB, 3, 6, 18, 6, 3)               \
  X(52, px18BGR, 3, 6, 18, 6, 3)               \
  X(53, px24RGB, 3, 8, 24, 0, 3)               \
  X(54, px24BGR, 3, 8, 24, 0, 3)               \
  X(55, px24YUV_4_4_4, 3, 8, 24, 0, 12)        \
  X(56, px32GRAY, 1, 32, 32, 0, 4)             \
  X(57, px32GRAY_Fix32, 1, 32, 32, 0, 4)       \
  X(58, px32GRAY_Float, 1, 32, 32, 0, 4)       \
  X(59, px32A, 1, 32, 32, 0, 4)                \
  X(60, px32A_Fix32, 1, 32, 32, 0, 4)          \
  X(61, px32A_Float, 1, 32, 32, 0, 4)          \
  X(62, px32RGBW, 3, 8, 24, 8, 4)              \
  X(63, px32BGRW, 3, 8, 24, 8, 4)              \
  X(64, px32RGB_10_10_10, 3, 10, 30, 2, 4)     \
  X(65, px32BGR_10_10_10, 3, 10, 30, 2, 4)     \
  X(66, px32RGBE_Half, 3, 16, 48, 0, 4)        \
  X(67, px32BGRE_Half, 3, 16, 48, 0, 4)        \
  X(68, px32ERGB_Half, 3, 16, 48, 0, 4)        \
  X(69, px32EBGR_Half, 3, 16, 48, 0, 4)        \
  X(70, px32RGBA_10_10_10_2, 4, 10, 32, 0, 4)  \
  X(71, px32BGRA_10_10_10_2, 4, 10, 32, 0, 4)  \
  X(72, px32ARGB_2_10_10_10, 4, 10, 32, 0, 4)  \
  X(73, px32ABGR_2_10_10_10, 4, 10, 32, 0, 4)  \
  X(74, px32RGBT_10_10_10_1, 4, 10, 31, 1, 4)  \
  X(75, px32BGRT_10_10_10_1, 4, 10, 31, 1, 4)  \
  X(76, px32TRGB_1_10_10_10, 4, 10, 31, 1, 4)  \
  X(77, px32TBGR_1_10_10_10, 4, 10, 31, 1, 4)  \
  X(78, px32RGBA, 4, 8, 32, 0, 4)              \
  X(79, px32BGRA, 4, 8, 32, 0, 4)              \
  X(80, px32ARGB, 4, 8, 32, 0, 4)              \
  X(81, px32ABGR, 4, 8, 32, 0, 4)              \
  X(82, px32RGBT, 4, 8, 25, 7, 4)              \
  X(83, px32BGRT, 4, 8, 25, 7, 4)              \
  X(84, px32TRGB, 4, 8, 25, 7, 4)              \
  X(85, px32TBGR, 4, 8, 25, 7, 4)              \
  X(86, px32CMYK, 4, 8, 32, 0, 4)              \
  X(87, px32AYUV_4_4_4, 4, 8, 32, 0, 12)       \
  X(88, px32YUVA_4_4_4, 4, 8, 32, 0, 12)       \
  X(89, px36RGB, 3, 12, 36, 4, 5)              \
  X(90, px36BGR, 3, 12, 36, 4, 5)              \
  X(91, px40CMYKA, 5, 8, 40, 0, 5)             \
  X(92, px40ACMYK, 5, 8, 40, 0, 5)             \
  X(93, px40CMYKT, 5, 8, 33, 7, 5)             \
  X(94, px40TCMYK, 5, 8, 33, 7, 5)             \
  X(95, px48RGB, 3, 16, 48, 0, 6)              \
  X(96, px48BGR, 3, 16, 48, 0, 6)              \
  X(97, px48RGB_Fix16, 3, 16, 48, 0, 6)        \
  X(98, px48BGR_Fix16, 3, 16, 48, 0, 6)        \
  X(99, px48RGB_Half, 3, 16, 48, 0, 6)         \
  X(100, px48BGR_Half, 3, 16, 48, 0, 6)        \
  X(101, px48RGBA, 4, 12, 48, 0, 6)            \
  X(102, px48BGRA, 4, 12, 48, 0, 6)            \
  X(103, px48ARGB, 4, 12, 48, 0, 6)            \
  X(104, px48ABGR, 4, 12, 48, 0, 6)            \
  X(105, px48RGBT, 4, 12, 37, 11, 6)           \
  X(106, px48BGRT, 4, 12, 37, 11, 6)           \
  X(107, px48TRGB, 4, 12, 37, 11, 6)           \
  X(108, px48TBGR, 4, 12, 37, 11, 6)           \
  X(109, px64RGBA, 4, 16, 64, 0, 8)            \
  X(110, px64BGRA, 4, 16, 64, 0, 8)            \
  X(111, px64ARGB, 4, 16, 64, 0, 8)            \
  X(112, px64ABGR, 4, 16, 64, 0, 8)            \
  X(113, px64RGBT, 4, 16, 49, 15, 8)           \
  X(114, px64BGRT, 4, 16, 49, 15, 8)           \
  X(115, px64TRGB, 4, 16, 49, 15, 8)           \
  X(116, px64TBGR, 4, 16, 49, 15, 8)           \
  X(117, px64RGBA_Fix16, 4, 16, 64, 0, 8)      \
  X(118, px64BGRA_Fix16, 4, 16, 64, 0, 8)      \
  X(119, px64ARGB_Fix16, 4, 16, 64, 0, 8)      \
  X(120, px64ABGR_Fix16, 4, 16, 64, 0, 8)      \
  X(121, px64RGBT_Fix16, 4, 16, 49, 15, 8)     \
  X(122, px64BGRT_Fix16, 4, 16, 49, 15, 8)     \
  X(123, px64TRGB_Fix16, 4, 16, 49, 15, 8)     \
  X(124, px64TBGR_Fix16, 4, 16, 49, 15, 8)     \
  X(125, px64RGBA_Half, 4, 16, 64, 0, 8)       \
  X(126, px64BGRA_Half, 4, 16, 64, 0, 8)       \
  X(127, px64ARGB_Half, 4, 16, 64, 0, 8)       \
  X(128, px64ABGR_Half, 4, 16, 64, 0, 8)       \
  X(129, px64RGBT_Half, 4, 16, 49, 15, 8)      \
  X(130, px64BGRT_Half, 4, 16, 49, 15, 8)      \
  X(131, px64TRGB_Half, 4, 16, 49, 15, 8)      \
  X(132, px64TBGR_Half, 4, 16, 49, 15, 8)      \
  X(133, px64CMYK, 4, 16, 64, 0, 8)            \
  X(134, px80CMYKA, 5, 16, 80, 0, 10)          \
  X(135, px80ACMYK, 5, 16, 80, 0, 10)          \
  X(136, px80CMYKT, 5, 16, 65, 15, 10)         \
  X(137, px80TCMYK, 5, 16, 65, 15, 10)         \
  X(138, px96RGB, 3, 32, 96, 0, 12)            \
  X(139, px96BGR, 3, 32, 96, 0, 12)            \
  X(140, px96RGB_Fix32, 3, 32, 96, 0, 12)      \
  X(141, px96BGR_Fix32, 3, 32, 96, 0, 12)      \
  X(142, px96RGB_Float, 3, 32, 96, 0, 12)      \
  X(143, px96BGR_Float, 3, 32, 96, 0, 12)      \
  X(144, px96PixelHLS, 3, 32, 96, 0, 12)       \
  X(145, px96PixelHSV, 3, 32, 96, 0, 12)       \
  X(146, px96PixelXYZ, 3, 32, 96, 0, 12)       \
  X(147, px96PixelLab, 3, 32, 96, 0, 12)       \
  X(148, px96PixelYUV, 3, 32, 96, 0, 12)       \
  X(149, px96PixelYCbCr, 3, 32, 96, 0, 12)     \
  X(150, px96PixelHLSA, 4, 32, 104, 0, 13)     \
  X(151, px96PixelHSVA, 4, 32, 104, 0, 13)     \
  X(152, px96PixelXYZA, 4, 32, 104, 0, 13)     \
  X(153, px96PixelLabA, 4, 32, 104, 0, 13)     \
  X(154, px96PixelYUVA, 4, 32, 104, 0, 13)     \
  X(155, px96PixelYCbCrA, 4, 32, 104, 0, 13)   \
  X(156, px128RGBW, 3, 32, 96, 32, 16)         \
  X(157, px128BGRW, 3, 32, 96, 32, 16)         \
  X(158, px128RGBW_Fix32, 3, 32, 96, 32, 16)   \
  X(159, px128BGRW_Fix32, 3, 32, 96, 32, 16)   \
  X(160, px128RGBW_Float, 3, 32, 96, 32, 16)   \
  X(161, px128BGRW_Float, 3, 32, 96, 32, 16)   \
  X(162, px128RGBA, 4, 32, 128, 0, 16)         \
  X(163, px128BGRA, 4, 32, 128, 0, 16)         \
  X(164, px128ARGB, 4, 32, 128, 0, 16)         \
  X(165, px128ABGR, 4, 32, 128, 0, 16)         \
  X(166, px128RGBT, 4, 32, 97, 31, 16)         \
  X(167, px128BGRT, 4, 32, 97, 31, 16)         \
  X(168, px128TRGB, 4, 32, 97, 31, 16)         \
  X(169, px128TBGR, 4, 32, 97, 31, 16)         \
  X(170, px128RGBA_Fix32, 4, 32, 128, 0, 16)   \
  X(171, px128BGRA_Fix32, 4, 32, 128, 0, 16)   \
  X(172, px128ARGB_Fix32, 4, 32, 128, 0, 16)   \
  X(173, px128ABGR_Fix32, 4, 32, 128, 0, 16)   \
  X(174, px128RGBT_Fix32, 4, 32, 97, 31, 16)   \
  X(175, px128BGRT_Fix32, 4, 32, 97, 31, 16)   \
  X(176, px128TRGB_Fix32, 4, 32, 97, 31, 16)   \
  X(177, px128TBGR_Fix32, 4, 32, 97, 31, 16)   \
  X(178, px128RGBA_Float, 4, 32, 128, 0, 16)   \
  X(179, px128BGRA_Float, 4, 32, 128, 0, 16)   \
  X(180, px128ARGB_Float, 4, 32, 128, 0, 16)   \
  X(181, px128ABGR_Float, 4, 32, 128, 0, 16)   \
  X(182, px128RGBT_Float, 4, 32, 97, 31, 16)   \
  X(183, px128BGRT_Float, 4, 32, 97, 31, 16)   \
  X(184, px128TRGB_Float, 4, 32, 97, 31, 16)   \
  X(185, px128TBGR_Float, 4, 32, 97, 31, 16)   \
  X(186, px128PixelCMYK, 4, 32, 128, 0, 16)    \
  X(187, px136PixelCMYKA, 5, 32, 136, 0, 17)

// The catalogue codes by name; 0 is no format.
enum : uint8_t {
  pxNone = 0,
#define PMK_PIXEL_FORMAT_CODE(code, name, ...) name = code,
  PMK_PIXEL_FORMATS(PMK_PIXEL_FORMAT_CODE)
#undef PMK_PIXEL_FORMAT_CODE
};
inline constexpr uint8_t cnPixelFormatCount = 187;

// The pixel-format record a bitmap keeps (cBitmap::PixelGeometry).
struct rPixelFormat {
  uint8_t pixel_format;  // catalogue code 1..187, 0 = no format
  char name[24];         // zero-terminated
  uint8_t channels;
  uint8_t channel_bits;  // bits of the widest channel
  uint8_t pixel_bits;    // significant bits of one pixel (a 1-bit transparency flag counts)
  uint8_t spare_bits;    // unused bits completing the pixel's container
  uint8_t shared_bits;   // carried for sub-sampled and shared-exponent formats; nothing reads it
  uint8_t block_bytes;   // bytes of one storage block
  uint8_t block_pixels;  // pixels in one storage block
  uint8_t row_align;     // row length is a multiple of this many bytes; 0 = none
};

// Byte index inside a pixel of red, green, blue and alpha. Only the six working formats have one;
// the alpha index of the 24-bit formats is never used.
struct rChannelOrder {
  uint8_t r, g, b, a;
};

// Working kinds: the byte a bitmap is made with.
enum : uint8_t {
  kindScreen = 1,  // the screen default, px24BGR
  kind24RGB = 2,
  kind24BGR = 3,
  kind32RGBA = 4,
  kind32BGRA = 5,
  kind32ARGB = 6,
  kind32ABGR = 7,
};

// Clears the record and stores the code; for 1..187 fills the name and the figures.
void pixel_format_info(uint8_t code, rPixelFormat& record);
// Row bytes = ⌈width ÷ block_pixels × block_bytes⌉, rounded up to row_align; data size = height × row
// bytes, in 64 bits so that no size from a file can overflow them (the size saturates at INT64_MAX). Both 0 when the record is missing,
// its code is 0, or width or height is outside 1..2^31-1.
void pixel_format_geometry(const rPixelFormat* record, int64_t width, int64_t height, int64_t& row_bytes,
                           int64_t& data_size);
// The catalogue code a working kind selects (0 for any other kind).
uint8_t pixel_format_of_kind(uint8_t kind);
// The channel-order table of a catalogue code; nil for formats other than the six working ones.
const rChannelOrder* pixel_format_order(uint8_t code);
// Whether a code is one of the four 32-bit working formats (the ones with alpha).
constexpr bool pixel_format_has_alpha(uint8_t code) { return code >= px32RGBA && code <= px32ABGR; }
// The screen's format: px24BGR, fixed (the screen is not asked).
constexpr uint8_t screen_pixel_format() { return px24BGR; }

}  // namespace img
