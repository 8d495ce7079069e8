// Writes design containers: the header's length byte and text, then chunks of a four-letter tag, a
// 32-bit little-endian payload length, the payload and its CRC-32, ended by "xEND". The program only
// reads containers; this build-time writer makes the project's own (tools/dlpack) and the fixtures of
// the container tests and fuzz seeds. It stands on zlib alone, so that what it writes checks the
// reader's CRC and inflation against an independent implementation.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dlpack {

inline constexpr std::string_view kDialoraHeader = "~{Runemark <format=\"Dialora\";version=1.0>}";

inline void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

inline uint32_t crc_of(std::string_view bytes) {
  return uint32_t(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

inline std::string deflate_bytes(std::string_view bytes, int level = Z_BEST_COMPRESSION) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                uLong(bytes.size()), level) != Z_OK) {
    throw std::runtime_error("dlpack: deflate failed");
  }
  out.resize(size);
  return out;
}

// The width and height of a PNG from its IHDR (0, 0 when the bytes are too short to hold one).
inline void png_size(std::string_view png, uint32_t& w, uint32_t& h) {
  w = h = 0;
  if (png.size() < 24) return;
  const auto be = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  w = be(16);
  h = be(20);
}

class Writer {
 public:
  explicit Writer(std::string_view header = kDialoraHeader) {
    if (header.empty() || header.size() > 255) throw std::invalid_argument("dlpack: header of 1..255 bytes");
    mBytes.push_back(char(uint8_t(header.size())));
    mBytes.append(header);
  }

  // Any chunk as it stands (preview chunks, and the damaged ones tests need).
  Writer& Chunk(std::string_view tag, std::string_view payload) {
    if (tag.size() != 4) throw std::invalid_argument("dlpack: tags have four letters");
    mBytes.append(tag);
    put_u32(mBytes, uint32_t(payload.size()));
    mBytes.append(payload);
    put_u32(mBytes, crc_of(payload));
    return *this;
  }
  // The design document: flag 1 and a zlib stream, or flag 0 and the text.
  Writer& Document(std::string_view text, bool compress = true) {
    std::string payload(1, char(compress ? 1 : 0));
    payload += compress ? deflate_bytes(text) : std::string(text);
    return Chunk("xDOC", payload);
  }
  // A PNG picture under its number; the head's first two values (not read by the program) carry the
  // picture's width and height.
  Writer& Image(uint32_t number, std::string_view png) {
    uint32_t w = 0;
    uint32_t h = 0;
    png_size(png, w, h);
    std::string payload;
    put_u32(payload, w);
    put_u32(payload, h);
    put_u32(payload, number);
    payload.append(png);
    return Chunk("xIMG", payload);
  }
  // A data block under its uid: size, uid, then the bytes as given (SVG drawings are handed in
  // already deflated, sounds as they are).
  Writer& Data(uint32_t uid, std::string_view bytes) {
    std::string payload;
    put_u32(payload, uint32_t(bytes.size()));
    put_u32(payload, uid);
    payload.append(bytes);
    return Chunk("xDAT", payload);
  }
  // The container with its end tag.
  std::string Finish() const { return mBytes + "xEND"; }
  // The bytes so far, without the end tag.
  const std::string& Bytes() const { return mBytes; }

 private:
  std::string mBytes;
};

}  // namespace dlpack
