// The framing of PNG-style streams, which PNG and JNG share: the signature, each chunk's length, type
// and CRC, and the one read block every chunk goes through. A chunk is read whole (ReadData) when it fits
// the block's limit, or streamed in block-sized parts (Begin, Next, End) when it is image data that may
// be longer; either way its CRC is checked before the chunk counts as read.
//   cChunkReader reader(flow);
//   reader.ReadSignature(cnPNG_Signature, "{pngh<>cnPNG_Signature}");
//   rPNG_Header header = reader.ReadHeader();
//   const uint8_t* data = reader.ReadData(header);
#pragma once

#include <cstdint>

#include "framework/pmk_flow.h"
#include "images/pmk_png_chunks.h"

namespace img {

class cChunkReader {
 public:
  explicit cChunkReader(pmk::cFlow* flow);
  ~cChunkReader();
  cChunkReader(const cChunkReader&) = delete;
  cChunkReader& operator=(const cChunkReader&) = delete;

  pmk::cFlow* Flow() const { return mFlow; }

  // Reads 8 bytes (short: 299 "{flow.Read}") and compares them with the signature (different: 281
  // with the phase).
  void ReadSignature(const uint8_t (&signature)[8], const char* mismatch_phase);
  // The next chunk header (short: 299 with the phase). A length of 2^31 or more cannot be a chunk:
  // 307 "{dt_size>2^31-1}".
  rPNG_Header ReadHeader(const char* phase = "{flow.Read}");
  // The chunk's data in the block (nil for length 0) and its CRC, checked (311 "{lcrc<>ccrc}"); the
  // data stay valid until the next read.
  const uint8_t* ReadData(const rPNG_Header& header, const char* phase = "{flow.Read}");
  // Data and CRC skipped unread (287 "{flow.Seek}").
  void Skip(const rPNG_Header& header);

  // Streaming: Begin starts the chunk's running CRC; Next hands the next part of its data (at most the
  // block's size, 0 once the data are through; short: 299 with the phase); End reads what is left of
  // the data for the CRC, then checks the CRC (short: 299 with the phase; wrong: 311).
  void Begin(const rPNG_Header& header);
  int32_t Next(const uint8_t*& data, const char* phase);
  void End(const char* phase);
  // Data bytes of the streamed chunk not handed out yet.
  int64_t Left() const { return mLeft; }

  // The block, holding at least length bytes. It starts at min(flow size, cnSafeBlock) raised to the
  // first length asked and is replaced by one of exactly a longer length later. A length the flow cannot
  // hold is refused with 307 "{aloc>flow.Size}", one above cnSafeBlock × cnPNG_MAXSAFE with 317
  // "{aloc>cnSafeBlock*cnPNG_MAXSAFE}", both before anything is allocated; 203 "{mem_alloc}".
  uint8_t* Block(int64_t length);
  int32_t BlockSize() const { return int32_t(mSize); }

 private:
  void ReadExact(void* buffer, int64_t count, const char* phase);

  pmk::cFlow* mFlow;
  int64_t mFlowSize;
  void* mBlock = nullptr;
  int64_t mSize = 0;
  uint32_t mCrc = 0;
  int64_t mLeft = 0;
};

}  // namespace img
