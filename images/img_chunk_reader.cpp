/*
 * Walks a chunked stream through one reusable block. After ReadSignature and ReadHeader the caller
 * takes one route past the data: ReadData for a whole chunk, Skip, or Begin, Next and End for
 * parts. A route that succeeds leaves the flow at the next chunk's header. Failures are raised,
 * not returned.
 */
#include "images/img_chunk_reader.h"

#include <algorithm>
#include <cstring>

#include "framework/pmk_errors.h"
#include "framework/pmk_memory.h"
#include "images/pmk_png.h"

namespace img {

using namespace pmk;

cChunkReader::cChunkReader(cFlow* flow) : mFlow(flow), mFlowSize(flow->Size()) {}

cChunkReader::~cChunkReader() { mem_free(mBlock); }

void cChunkReader::ReadExact(void* buffer, int64_t count, const char* phase) {
  // An empty read returns before the buffer is used, so ReadData can pass nil for a chunk without
  // data.
  if (count <= 0) return;
  // A read that reports success but delivers fewer bytes fails too.
  if (!mFlow->Read(buffer, int32_t(count)) || mFlow->LastIO() != count) png_raise(errPNGFlowCorrupted, phase);
}

void cChunkReader::ReadSignature(const uint8_t (&signature)[8], const char* mismatch_phase) {
  uint8_t bytes[8];
  ReadExact(bytes, 8, "{flow.Read}");
  if (std::memcmp(bytes, signature, 8) != 0) error_raise(errInvariant, mismatch_phase);
}

rPNG_Header cChunkReader::ReadHeader(const char* phase) {
  uint8_t head[8];
  ReadExact(head, 8, phase);
  rPNG_Header header{be32(head), {head[4], head[5], head[6], head[7]}};
  // This limit also lets ReadExact narrow the length to int32_t without loss.
  if (header.dt_size > uint32_t(INT32_MAX)) png_raise(errPNGInvalidChunkSize, "{dt_size>2^31-1}");
  return header;
}

uint8_t* cChunkReader::Block(int64_t length) {
  if (mBlock != nullptr && length <= mSize) return static_cast<uint8_t*>(mBlock);
  int64_t size =
      mBlock == nullptr ? (mFlowSize >= 0 ? std::min<int64_t>(mFlowSize, cnSafeBlock) : cnSafeBlock) : 0;
  size = std::max<int64_t>({size, length, 1});
  // Lengths come from the file: a block the flow could not fill, or beyond the chunk limit, is never
  // allocated.
  if (mFlowSize >= 0 && size > mFlowSize) png_raise(errPNGInvalidChunkSize, "{aloc>flow.Size}");
  if (size > int64_t(cnSafeBlock) * cnPNG_MAXSAFE)
    png_raise(errPNGTooBigMemRequirement, "{aloc>cnSafeBlock*cnPNG_MAXSAFE}");
  mem_free(mBlock);
  mSize = 0;
  if (!mem_alloc(mBlock, size)) error_raise(errNEnoughMem, "{mem_alloc}");
  mSize = size;
  return static_cast<uint8_t*>(mBlock);
}

const uint8_t* cChunkReader::ReadData(const rPNG_Header& header, const char* phase) {
  const int64_t length = header.dt_size;
  uint8_t* data = length > 0 ? Block(length) : nullptr;
  ReadExact(data, length, phase);
  // The CRC covers the type bytes and the data but not the length; it starts at all ones and is
  // complemented for the comparison.
  uint32_t crc = crc32_update(0xFFFFFFFFu, header.ch_type, 4);
  if (length > 0) crc = crc32_update(crc, data, length);
  uint8_t stored[4];
  ReadExact(stored, 4, phase);
  if (be32(stored) != ~crc) png_raise(errPNGInvalidCRC, "{lcrc<>ccrc}");
  return data;
}

void cChunkReader::Skip(const rPNG_Header& header) {
  // The extra 4 steps over the stored CRC.
  if (!mFlow->Seek(mFlow->Curr() + int64_t(header.dt_size) + 4)) error_raise(errPMKCall, "{flow.Seek}");
}

void cChunkReader::Begin(const rPNG_Header& header) {
  // Makes sure mSize is at least 1; with no block, Next would answer 0 while data were still left.
  Block(1);
  mCrc = crc32_update(0xFFFFFFFFu, header.ch_type, 4);
  mLeft = header.dt_size;
}

int32_t cChunkReader::Next(const uint8_t*& data, const char* phase) {
  // With a block of 64 and 100 bytes left, successive calls give 64, 36 and 0.
  const auto n = int32_t(std::min<int64_t>(mLeft, mSize));
  data = static_cast<const uint8_t*>(mBlock);
  if (n == 0) return 0;
  ReadExact(mBlock, n, phase);
  mCrc = crc32_update(mCrc, mBlock, n);
  mLeft -= n;
  return n;
}

void cChunkReader::End(const char* phase) {
  const uint8_t* data;
  while (Next(data, phase) > 0) {
  }
  uint8_t stored[4];
  ReadExact(stored, 4, phase);
  if (be32(stored) != ~mCrc) png_raise(errPNGInvalidCRC, "{lcrc<>ccrc}");
}

}  // namespace img
