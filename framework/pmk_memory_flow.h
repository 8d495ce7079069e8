// cMemoryFlow, the byte stream over a list of memory chunks, and its chunk list cMemoryFlowChunk.
// Readers and writers of in-memory data (embedded files, decoded images, composed documents) use it.
#pragma once

#include <cstdint>

#include "framework/pmk_array.h"
#include "framework/pmk_flow.h"

namespace pmk {

// One chunk of a memory flow: room for `capacity` bytes of which the first `used` belong to the flow.
// The block holds `held` bytes: the whole capacity for chunks the flow makes, only the used bytes for
// loaded and copied ones, whose spare room is allocated when first written (memory_flow_chunk_room).
struct rMemoryFlowChunk {
  void* next;
  uint8_t* data;  // owned; nil when nothing is held
  int32_t capacity;
  int32_t used;
  int32_t held;
};

// Makes the chunk's block hold its whole capacity, the new bytes zero; false when memory runs out.
bool memory_flow_chunk_room(rMemoryFlowChunk& chunk);

// The chunks of a memory flow in order, each owning its data block. Its flow form is, per chunk,
// the capacity and the used count as 32-bit little-endian values and then the used bytes. A stored
// capacity may exceed the used count by at most cnMaxSpare (the unused room of a chunk is at most
// one chunk step, and no flow needs steps that large); more is damage and refused (278).
class cMemoryFlowChunk : public cArray {
 public:
  static constexpr int32_t cnMaxSpare = 16 << 20;

  cMemoryFlowChunk();
  ~cMemoryFlowChunk() override;

  void FreeEntries(void* entry, uint32_t n) override;
  // Gives each target a block of the source's capacity holding a copy of the used bytes.
  bool CopyEntries(const void* source, void* target, uint32_t n) override;
  bool ReadEntries(void* entry, uint32_t n, cFlow* flow) override;
  bool WriteEntries(const void* entry, uint32_t n, cFlow* flow) override;
  // The capacity and used fields.
  uint32_t StoredEntryMinimum() const override { return 8; }

  rMemoryFlowChunk* Chunk(uint32_t index) const { return static_cast<rMemoryFlowChunk*>(Get(index)); }

 protected:
  cArray* NewInstance() const override;
};

// The flow's bytes are the used bytes of its chunks in list order. Closed after construction; Open,
// OpenAppend or CreateNew make the chunks; Close frees them and keeps the settings, so the flow can
// be opened again with the same initial content.
class cMemoryFlow : public cFlow {
 public:
  // The unit of new chunk capacities unless one is given.
  static constexpr int64_t cnChunkStep = 6552;

  // No data, no initial size, no maximum, chunk step 6552, not fixed.
  cMemoryFlow();
  ~cMemoryFlow() override;

  // Open copies `size` bytes of data (not owned; they must outlive the flow) into the first chunk.
  static cMemoryFlow CreateFrom(const void* data, int64_t size);
  // Like CreateFrom; a non-zero fixed flag makes the size unchangeable and the chunk step 0.
  static cMemoryFlow CreateFixed(uint8_t fixed, int64_t size, const void* data);
  // The initial size is cut to a maximum above 0; negative sizes count as 0; a step of 0 or less
  // becomes 6552.
  static cMemoryFlow CreateLimited(const void* data, int64_t initial_size, int64_t maximum, int64_t chunk_step);

  bool Identify(int32_t id) const override;

  cFlow* Clone() override;
  bool Open() override;
  bool OpenAppend() override;
  bool CreateNew() override;
  bool Close() override;
  int64_t Size() override;
  int64_t Curr() override;
  bool Eof() override;
  bool Seek(int64_t offset) override;
  bool IsOpened() override;
  bool IsReadable() override;
  bool IsWritable() override;
  bool IsScalable() override;
  bool Read(void* buffer, int32_t size) override;
  bool Write(const void* buffer, int32_t size) override;
  bool Insert(int32_t size, int64_t offset) override;
  bool Delete(int32_t size, int64_t offset) override;
  bool Crop(int64_t size) override;
  bool SetSize(int64_t size) override;
  bool CopyFrom(cFlow* flow, int32_t size) override;
  bool CopyTo(cFlow* flow, int32_t size) override;
  int32_t LastIO() override;

  // The chunk list while open, nil while closed.
  const cMemoryFlowChunk* Chunks() const { return mChunks; }
  int64_t Maximum() const { return mMaximum; }
  int64_t ChunkStep() const { return mChunkStep; }
  int64_t InitialSize() const { return mInitialSize; }

  // The capacity of a new chunk for n bytes: (n div step + 1) x step, or n with step 0.
  static int64_t ChunkCapacity(int64_t n, int64_t step);

 protected:
  cMemoryFlow(const void* data, uint8_t fixed, int64_t initial_size, int64_t maximum, int64_t chunk_step);
  // The flow that Clone fills: a new flow of this kind with the same settings.
  virtual cMemoryFlow* NewFlow() const;
  // The data reference, fixed flag, sizes and step (not the content or position).
  void CopySettings(cMemoryFlow& target) const;

 private:
  void open_chunks(bool copy_data, int64_t position);
  int64_t size_known();
  rMemoryFlowChunk* chunk_at(int64_t position, int64_t& start) const;
  rMemoryFlowChunk* new_chunk(cMemoryFlowChunk* list, int64_t capacity, const char* append_phase);
  void rebuild(int64_t offset, int64_t inserted, int64_t deleted, const char* size_phase);
  void insert_bytes(int64_t n, int64_t offset);
  void delete_bytes(int64_t n, int64_t offset);
  void pump(cFlow& source, cFlow& target, int32_t size, const char* read_phase, const char* write_phase);

  const void* mData;
  uint8_t mFixed;
  cMemoryFlowChunk* mChunks = nullptr;
  int64_t mInitialSize;
  int64_t mMaximum;
  int64_t mChunkStep;
  int64_t mOffset = 0;
  int64_t mLastIO = 0;  // -1 while undefined
};

}  // namespace pmk
