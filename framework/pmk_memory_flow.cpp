/*
 * Holds a byte stream in memory as a list of chunks, with file-like reading, writing, inserting
 * and deleting. A constructed flow has settings only; Open, OpenAppend or CreateNew builds the
 * chunk list, and Close drops it with its content, so a nil list is what marks a flow as closed.
 * The position counts over the used bytes of the chunks, and an access first finds the chunk it
 * falls in. Helpers raise errors, which guarded turns into failure values for the caller, while
 * mLastIO tells how far a transfer came.
 */
#include "framework/pmk_memory_flow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/pmk_memory.h"

namespace pmk {

namespace {

// Transfers between flows go through one buffer of at most this many bytes.
constexpr int32_t kCopyBlock = 65520;

rMemoryFlowChunk* as_chunk(void* entry) { return static_cast<rMemoryFlowChunk*>(entry); }
const rMemoryFlowChunk* as_chunk(const void* entry) { return static_cast<const rMemoryFlowChunk*>(entry); }

// Frees the chunk's block; the chunk is then empty.
void release(rMemoryFlowChunk& c) {
  mem_free(c.data);
  c.capacity = 0;
  c.used = 0;
  c.held = 0;
}

// Gives an empty chunk a block holding `bytes` of its capacity (nothing for 0).
void hold(rMemoryFlowChunk& c, int32_t bytes) {
  if (bytes > 0 && !mem_alloc(c.data, bytes)) error_raise(errNEnoughMem, "{mem_alloc}");
  // held is the size of the block really allocated and may lie below capacity. Between operations
  // used <= held <= capacity holds.
  c.held = bytes;
}

}  // namespace

// Grows the block to the full capacity. It must run before a write beyond held, because copied or
// loaded chunks hold their used bytes only: with held 10 and capacity 64 the block grows to 64
// bytes, of which the last 54 are cleared.
bool memory_flow_chunk_room(rMemoryFlowChunk& chunk) {
  if (chunk.held >= chunk.capacity) return true;
  // On failure realloc leaves the old block intact, so the chunk stays valid. It also requires
  // that mem_alloc takes its blocks from the C heap.
  auto* bigger = static_cast<uint8_t*>(std::realloc(chunk.data, size_t(chunk.capacity)));
  if (bigger == nullptr) return false;
  std::memset(bigger + chunk.held, 0, size_t(chunk.capacity - chunk.held));
  chunk.data = bigger;
  chunk.held = chunk.capacity;
  return true;
}

// ---- cMemoryFlowChunk ----

cMemoryFlowChunk::cMemoryFlowChunk() : cArray(sizeof(rMemoryFlowChunk), 6, 1) {}

// Clears while virtual calls still reach this class's FreeEntries; in the base destructor they no
// longer would, and the blocks would be left behind.
cMemoryFlowChunk::~cMemoryFlowChunk() { Clear(); }

cArray* cMemoryFlowChunk::NewInstance() const { return new cMemoryFlowChunk(); }

void cMemoryFlowChunk::FreeEntries(void* entry, uint32_t n) {
  for (uint32_t i = 0; i < n && entry != nullptr; ++i, entry = Next(entry)) {
    release(*as_chunk(entry));
  }
}

bool cMemoryFlowChunk::CopyEntries(const void* source, void* target, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (source == nullptr || target == nullptr) return false;
    const rMemoryFlowChunk* from = as_chunk(source);
    rMemoryFlowChunk* to = as_chunk(target);
    // The target must already be a valid chunk, as its old block is freed first. If the allocation
    // then fails, the target is left empty and not half filled.
    release(*to);
    // The copy holds only the used bytes; its spare room comes when it is written.
    if (from->used > 0) {
      if (!mem_alloc(to->data, from->used)) return false;
      std::memcpy(to->data, from->data, size_t(from->used));
    }
    to->held = from->used;
    to->capacity = from->capacity;
    to->used = from->used;
    source = Next(source);
    target = Next(target);
  }
  return true;
}

bool cMemoryFlowChunk::WriteEntries(const void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise(errPreCondition, "{entry=NIL}");
      const rMemoryFlowChunk* c = as_chunk(entry);
      // A stored chunk is 8 bytes of counts followed by the used bytes. held is not stored,
      // because reading makes it equal to used.
      uint8_t counts[8];
      le32_put(counts, uint32_t(c->capacity));
      le32_put(counts + 4, uint32_t(c->used));
      if (!flow->Write(counts, 8)) error_raise(errArrayWrite, "{flow.Write}");
      if (c->used > 0 && !flow->Write(c->data, c->used)) error_raise(errArrayWrite, "{flow.Write}");
    }
  });
}

bool cMemoryFlowChunk::ReadEntries(void* entry, uint32_t n, cFlow* flow) {
  return guarded(mLastError, [&] {
    if (flow == nullptr) error_raise(errInvariant, "{flow=NIL}");
    for (uint32_t i = 0; i < n; ++i, entry = Next(entry)) {
      if (entry == nullptr) error_raise(errPreCondition, "{entry=NIL}");
      rMemoryFlowChunk* c = as_chunk(entry);
      uint8_t counts[8];
      if (!flow->Read(counts, 8)) error_raise(errArrayRead, "{flow.Read}");
      const auto capacity = int32_t(le32_get(counts));
      const auto used = int32_t(le32_get(counts + 4));
      if (capacity < 0 || used < 0 || capacity < used) error_raise(errArrayRead, "{capacity<used}");
      if (capacity - used > cnMaxSpare) error_raise(errArrayRead, "{capacity-used>MaxSpare}");
      // The used bytes must still be there: a damaged count fails here instead of allocating.
      const int64_t size = flow->Size();
      // When Size answers below 0 this check is skipped, and missing bytes show up in the Read
      // further down.
      if (size >= 0 && used > size - flow->Curr()) error_raise(errArrayRead, "{used>Size-Curr}");
      // Only the used bytes are allocated: the spare room is claimed by stored data, not justified by it.
      release(*c);
      hold(*c, used);
      c->capacity = capacity;
      if (used > 0 && !flow->Read(c->data, used)) error_raise(errArrayRead, "{flow.Read}");
      // Set last, so a failed read leaves a chunk that counts no bytes as content.
      c->used = used;
    }
  });
}

// ---- cMemoryFlow ----

cMemoryFlow::cMemoryFlow() : cMemoryFlow(nullptr, 0, 0, 0, cnChunkStep) {}

// Stores the settings only. The bytes at data are copied by Open or OpenAppend, so they must stay
// valid until then; changes to the flow are not written back to them.
cMemoryFlow::cMemoryFlow(const void* data, uint8_t fixed, int64_t initial_size, int64_t maximum, int64_t chunk_step)
    : mData(data),
      mFixed(fixed),
      mInitialSize(initial_size),
      mMaximum(maximum),
      mChunkStep(chunk_step) {}

cMemoryFlow cMemoryFlow::CreateFrom(const void* data, int64_t size) {
  return cMemoryFlow(data, 0, size > 0 ? size : 0, 0, cnChunkStep);
}

cMemoryFlow cMemoryFlow::CreateFixed(uint8_t fixed, int64_t size, const void* data) {
  return cMemoryFlow(data, fixed != 0 ? 1 : 0, size > 0 ? size : 0, 0, fixed != 0 ? 0 : cnChunkStep);
}

cMemoryFlow cMemoryFlow::CreateLimited(const void* data, int64_t initial_size, int64_t maximum, int64_t chunk_step) {
  if (initial_size < 0) initial_size = 0;
  if (maximum < 0) maximum = 0;
  // A maximum of 0 means no limit. An initial size above a real maximum is cut: 500 with maximum
  // 200 opens with 200 bytes.
  if (maximum > 0 && initial_size > maximum) initial_size = maximum;
  return cMemoryFlow(data, 0, initial_size, maximum, chunk_step > 0 ? chunk_step : cnChunkStep);
}

cMemoryFlow::~cMemoryFlow() { delete mChunks; }

bool cMemoryFlow::Identify(int32_t id) const { return id == id_cMemoryFlow || cFlow::Identify(id); }

// With a positive step the result lies above n, so a new chunk has spare room for later writes:
// step 100 turns 250 into 300 and 300 into 400. Step 0, as in fixed flows, adds none.
int64_t cMemoryFlow::ChunkCapacity(int64_t n, int64_t step) {
  if (step <= 0) return n;
  return (n / step + 1) * step;
}

cMemoryFlow* cMemoryFlow::NewFlow() const {
  return new cMemoryFlow(mData, mFixed, mInitialSize, mMaximum, mChunkStep);
}

void cMemoryFlow::CopySettings(cMemoryFlow& target) const {
  target.mData = mData;
  target.mFixed = mFixed;
  target.mInitialSize = mInitialSize;
  target.mMaximum = mMaximum;
  target.mChunkStep = mChunkStep;
}

// The clone shares the data pointer but gets its own chunks, position and transfer count, so
// cloning an open flow gives an open one.
cFlow* cMemoryFlow::Clone() {
  cMemoryFlow* copy = nullptr;
  cFlow* result = guarded(this, static_cast<cFlow*>(nullptr), [&]() -> cFlow* {
    copy = NewFlow();
    copy->mOffset = mOffset;
    copy->mLastIO = mLastIO;
    if (mChunks != nullptr) {
      copy->mChunks = static_cast<cMemoryFlowChunk*>(mChunks->Clone(nullptr));
      if (copy->mChunks == nullptr) error_raise(errNEnoughMem, "{mChunks.Clone}");
    }
    return copy;
  });
  if (result == nullptr) delete copy;
  return result;
}

// The chunk list, with the first chunk of the initial size, and the position. Raises without
// changing the flow.
void cMemoryFlow::open_chunks(bool copy_data, int64_t position) {
  mLastIO = 0;
  if (mChunks != nullptr) error_raise(errInvariant, "{IsOpened}");
  // Owned locally until the first chunk is filled; a raise frees it and the flow stays closed.
  auto chunks = std::make_unique<cMemoryFlowChunk>();
  if (mInitialSize > 0) {
    rMemoryFlowChunk* c = new_chunk(chunks.get(), mInitialSize, "{mChunks.Append}");
    // The whole initial size counts as content from the start, so CreateNew with an initial size
    // of 100 gives 100 zero bytes and not an empty flow.
    c->used = c->capacity;
    if (copy_data && mData != nullptr) {
      std::memcpy(c->data, mData, size_t(mInitialSize));
      mLastIO = mInitialSize;
    }
  }
  mChunks = chunks.release();
  mOffset = position;
}

bool cMemoryFlow::Open() {
  return guarded(this, [&] { open_chunks(true, 0); });
}

bool cMemoryFlow::OpenAppend() {
  return guarded(this, [&] { open_chunks(true, mInitialSize); });
}

bool cMemoryFlow::CreateNew() {
  return guarded(this, [&] { open_chunks(false, 0); });
}

bool cMemoryFlow::Close() {
  return guarded(this, [&] {
    mLastIO = 0;
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    delete mChunks;
    mChunks = nullptr;
    mOffset = 0;
  });
}

int64_t cMemoryFlow::Size() {
  return guarded(this, cnUndefinedValue, [&]() -> int64_t {
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    int64_t size = 0;
    for (void* e = mChunks->First(); e != nullptr; e = mChunks->Next(e)) size += as_chunk(e)->used;
    return size;
  });
}

// Size for an operation that raises: an undefined size is the operation's own failure.
int64_t cMemoryFlow::size_known() {
  const int64_t size = Size();
  if (size == cnUndefinedValue) error_raise(errPMKCall, "{Self.Size}");
  return size;
}

int64_t cMemoryFlow::Curr() { return mOffset; }

bool cMemoryFlow::Eof() {
  int64_t size = cnUndefinedValue;
  const bool known = guarded(this, [&] {
    size = Size();
    if (size == cnUndefinedValue) error_raise(errPMKCall, "{sz=cnUndefinedValue}");
  });
  return known && mOffset == size;
}

bool cMemoryFlow::Seek(int64_t offset) {
  return guarded(this, [&] {
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    const int64_t size = Size();
    if (size == cnUndefinedValue) error_raise(errPMKCall, "{sz=cnUndefinedValue}");
    if (offset < 0 || offset > size) error_raise(errInvariant, "{offs out_of_range}");
    mOffset = offset;
  });
}

bool cMemoryFlow::IsOpened() { return mChunks != nullptr; }
bool cMemoryFlow::IsReadable() { return true; }
bool cMemoryFlow::IsWritable() { return true; }
bool cMemoryFlow::IsScalable() { return mFixed == 0; }

// A copy sets mLastIO to -1 before its checks; if one of them fails, the caller sees 0.
int32_t cMemoryFlow::LastIO() { return mLastIO < 0 ? 0 : int32_t(std::min<int64_t>(mLastIO, INT32_MAX)); }

// The chunk whose used range holds the position (start <= position < start + used); nil at or past
// the end.
rMemoryFlowChunk* cMemoryFlow::chunk_at(int64_t position, int64_t& start) const {
  start = 0;
  if (mChunks == nullptr || position < 0) return nullptr;
  // With chunks of 5 and 3 used bytes, position 5 gives the second chunk and start 5, and position
  // 8 gives nil and start 8. A chunk without used bytes is passed over, because the comparison is
  // strict.
  for (void* e = mChunks->First(); e != nullptr; e = mChunks->Next(e)) {
    rMemoryFlowChunk* c = as_chunk(e);
    if (position < start + c->used) return c;
    start += c->used;
  }
  return nullptr;
}

// Appends a zero-filled chunk of the given capacity to the list. Chunk fields are 32-bit, so larger
// capacities are refused like a failed allocation.
rMemoryFlowChunk* cMemoryFlow::new_chunk(cMemoryFlowChunk* list, int64_t capacity, const char* append_phase) {
  if (capacity < 0 || capacity > INT32_MAX) error_raise(errNEnoughMem, "{mem_alloc}");
  rMemoryFlowChunk* c = as_chunk(list->Append(1));
  if (c == nullptr) error_raise(errNEnoughMem, append_phase);
  if (capacity > 0) {
    if (!mem_alloc(c->data, capacity)) {
      list->DeleteLast(1);
      error_raise(errNEnoughMem, "{mem_alloc}");
    }
    std::memset(c->data, 0, size_t(capacity));
  }
  c->capacity = int32_t(capacity);
  c->held = int32_t(capacity);
  return c;
}

bool cMemoryFlow::Read(void* buffer, int32_t size) {
  return guarded(this, [&] {
    mLastIO = 0;
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    if (buffer == nullptr && size > 0) error_raise_check(errPreCondition, "{buf=NIL}");
    int64_t start = 0;
    // No chunk holds the end position, so a read there fails, even one of 0 bytes.
    rMemoryFlowChunk* c = chunk_at(mOffset, start);
    if (c == nullptr) error_raise(errInvariant, "{invalid mOffset}");
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t left = size;
    while (left > 0 && c != nullptr) {
      // Only the first chunk can be entered in its middle. With 5 and 3 used bytes, reading 3 from
      // position 4 takes 1 byte at from = 4; start then becomes 5, and the other 2 come from the
      // front of the second chunk.
      const int64_t from = mOffset - start;
      const int64_t n = std::min<int64_t>(left, c->used - from);
      std::memcpy(out, c->data + from, size_t(n));
      out += n;
      left -= n;
      mOffset += n;
      mLastIO += n;
      start += c->used;
      c = as_chunk(mChunks->Next(c));
    }
    // A read past the end delivers what there is; mOffset and mLastIO have already moved by the
    // bytes copied.
    if (left > 0) error_raise(errInvariant, "{Eof=true}");
  });
}

// Works in up to three stages: overwriting used bytes, filling the spare room of the last chunk,
// and appending one chunk for what is left. A raise in a later stage keeps what the earlier ones
// stored, with mOffset and mLastIO counting it.
bool cMemoryFlow::Write(const void* buffer, int32_t size) {
  return guarded(this, [&] {
    mLastIO = 0;
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    if (buffer == nullptr && size > 0) error_raise_check(errPreCondition, "{buf=NIL}");
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t left = size;
    // Overwrite the used bytes from the position on.
    int64_t start = 0;
    for (rMemoryFlowChunk* c = chunk_at(mOffset, start); left > 0 && c != nullptr;
         c = as_chunk(mChunks->Next(c))) {
      const int64_t from = mOffset - start;
      const int64_t n = std::min<int64_t>(left, c->used - from);
      std::memcpy(c->data + from, in, size_t(n));
      in += n;
      left -= n;
      mOffset += n;
      mLastIO += n;
      start += c->used;
    }
    if (left == 0) return;
    // The rest extends the flow.
    if (mFixed != 0) error_raise(errInvariant, "{not IsScalable}");
    bool cut = false;
    if (mMaximum > 0) {
      // With mMaximum 100 and 90 bytes in use, a write of 20 at the end has room for 10. Those are
      // stored and counted first, and the raise at the bottom then makes the call fail.
      const int64_t room = std::max<int64_t>(0, mMaximum - size_known());
      if (left > room) {
        left = room;
        cut = true;
      }
    }
    if (auto* last = as_chunk(mChunks->Last()); last != nullptr && left > 0) {
      const int64_t n = std::min<int64_t>(left, last->capacity - last->used);
      if (n > 0) {
        // After a clone or a load the last chunk may hold less than its capacity; without this
        // call the copy would run past its block.
        if (!memory_flow_chunk_room(*last)) error_raise(errNEnoughMem, "{mem_alloc}");
        std::memcpy(last->data + last->used, in, size_t(n));
        last->used += int32_t(n);
        in += n;
        left -= n;
        mOffset += n;
        mLastIO += n;
      }
    }
    if (left > 0) {
      rMemoryFlowChunk* c = new_chunk(mChunks, ChunkCapacity(left, mChunkStep), "{mChunks.Append}");
      std::memcpy(c->data, in, size_t(left));
      c->used = int32_t(left);
      mOffset += left;
      mLastIO += left;
    }
    if (cut) error_raise(errInvariant, "{sz>mMaximum}");
  });
}

// The whole content laid out anew in one chunk: the bytes before offset, `inserted` zero bytes, the
// bytes after offset + deleted. The old list stays until the new one is complete.
void cMemoryFlow::rebuild(int64_t offset, int64_t inserted, int64_t deleted, const char* size_phase) {
  const int64_t old_size = size_known();
  const int64_t new_size = old_size + inserted - deleted;
  auto chunks = std::make_unique<cMemoryFlowChunk>();
  rMemoryFlowChunk* target = new_chunk(chunks.get(), ChunkCapacity(new_size, mChunkStep), "{nChunks.Append}");
  int64_t start = 0;
  int64_t written = 0;
  for (void* e = mChunks->First(); e != nullptr; e = mChunks->Next(e)) {
    const rMemoryFlowChunk* c = as_chunk(e);
    // Each pass takes the stretch of the chunk that lies before, inside or behind the deleted
    // range. Take chunks of 5 and 3 bytes, offset 2 and deleted 4: bytes 0 and 1 are copied, 3
    // bytes are skipped in the first chunk and 1 in the second, and bytes 6 and 7 land at 2 and 3.
    for (int64_t i = 0; i < c->used;) {
      const int64_t pos = start + i;
      int64_t n = 0;
      if (pos < offset) {
        n = std::min<int64_t>(c->used - i, offset - pos);
        std::memcpy(target->data + pos, c->data + i, size_t(n));
        written += n;
      } else if (pos < offset + deleted) {
        n = std::min<int64_t>(c->used - i, offset + deleted - pos);
      } else {
        n = c->used - i;
        std::memcpy(target->data + pos + inserted - deleted, c->data + i, size_t(n));
        written += n;
      }
      i += n;
    }
    start += c->used;
  }
  // The loop leaves the inserted range unwritten; it consists of the zeros from new_chunk and is
  // added to the count here.
  target->used = int32_t(written + inserted);
  if (target->used != new_size) error_raise(errInvariant, size_phase);
  delete mChunks;
  mChunks = chunks.release();
}

void cMemoryFlow::insert_bytes(int64_t n, int64_t offset) {
  mLastIO = 0;
  if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
  if (mFixed != 0) error_raise(errInvariant, "{not IsScalable}");
  if (n < 0) error_raise_check(errPreCondition, "{sz<0}");
  const int64_t size = size_known();
  if (mMaximum > 0 && size + n > mMaximum) error_raise(errInvariant, "{sz>mMaximum}");
  if (offset < 0) error_raise(errInvariant, "{offs<0}");
  if (offset > size) error_raise(errInvariant, "{offs>size}");
  int64_t start = 0;
  rMemoryFlowChunk* c = chunk_at(offset, start);
  // Shifting in place is done only in the last chunk and with enough spare room. An insertion at
  // the very end finds no chunk and goes through rebuild as well.
  if (c != nullptr && c == mChunks->Last() && c->capacity - c->used >= n) {
    if (!memory_flow_chunk_room(*c)) error_raise(errNEnoughMem, "{mem_alloc}");
    const int64_t at = offset - start;
    // The ranges can overlap, hence memmove. With 10 used bytes and capacity 16, inserting 4 at 3
    // moves 7 bytes from 3 to 7, clears 3 to 6 and leaves used at 14.
    std::memmove(c->data + at + n, c->data + at, size_t(c->used - at));
    std::memset(c->data + at, 0, size_t(n));
    c->used += int32_t(n);
  } else {
    rebuild(offset, n, 0, "{nwch.size<>flsz+sz}");
  }
  mLastIO = n;
  // After an insertion at the end the position is behind the new bytes, otherwise on the first of
  // them.
  mOffset = offset == size ? size + n : offset;
}

void cMemoryFlow::delete_bytes(int64_t n, int64_t offset) {
  mLastIO = 0;
  if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
  if (mFixed != 0) error_raise(errInvariant, "{not IsScalable}");
  if (n < 0) error_raise_check(errPreCondition, "{sz<0}");
  const int64_t size = size_known();
  if (size - n < 0) error_raise(errInvariant, "{size-sz<0}");
  if (offset < 0) error_raise(errInvariant, "{offs<0}");
  if (offset + n > size) error_raise(errInvariant, "{offs+sz>size}");
  auto* last = as_chunk(mChunks->Last());
  const int64_t last_start = last != nullptr ? size - last->used : size;
  // The deleted range ends at size at the latest, so one that starts in the last chunk stays
  // inside it and needs no rebuild.
  if (last != nullptr && offset >= last_start && offset < size) {
    const int64_t at = offset - last_start;
    // With 10 used bytes, deleting 4 at 3 moves the 3 bytes from 7 down to 3; bytes 6 to 9 become
    // spare room and are cleared.
    std::memmove(last->data + at, last->data + at + n, size_t(last->used - at - n));
    last->used -= int32_t(n);
    std::memset(last->data + last->used, 0, size_t(n));
  } else if (n > 0) {
    rebuild(offset, 0, n, "{nwch.size<>flsz-sz}");
  }
  mLastIO = n;
  mOffset = offset;
}

bool cMemoryFlow::Insert(int32_t size, int64_t offset) {
  return guarded(this, [&] { insert_bytes(size, offset); });
}

bool cMemoryFlow::Delete(int32_t size, int64_t offset) {
  return guarded(this, [&] { delete_bytes(size, offset); });
}

// size is the number of bytes taken off the end, not the size to keep: cropping 30 from 100 leaves
// 70 bytes and the position at 70.
bool cMemoryFlow::Crop(int64_t size) {
  return guarded(this, [&] {
    mLastIO = 0;
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    delete_bytes(size, size_known() - size);
  });
}

bool cMemoryFlow::SetSize(int64_t size) {
  return guarded(this, [&] {
    const int64_t current = size_known();
    // An unchanged size leaves the position alone, while a real change ends with position 0.
    // Growth adds zero bytes. A negative size is refused in delete_bytes, since more than the
    // whole content would have to go.
    if (size == current) return;
    if (size > current) {
      insert_bytes(size - current, current);
    } else {
      delete_bytes(current - size, size);
    }
    mOffset = 0;
  });
}

// Moves size bytes from source to target through one buffer of at most 65520 bytes; the last
// transfer then counts the bytes copied before each block plus what the target's write moved.
void cMemoryFlow::pump(cFlow& source, cFlow& target, int32_t size, const char* read_phase, const char* write_phase) {
  if (size == 0) return;
  const int32_t block = std::min(size, kCopyBlock);
  uint8_t* raw = nullptr;
  if (!mem_alloc(raw, block)) error_raise(errNEnoughMem, "{mem_alloc}");
  std::unique_ptr<uint8_t, void (*)(uint8_t*)> buffer(raw, [](uint8_t* p) { mem_free(p); });
  int64_t copied = 0;
  while (copied < size) {
    const auto n = int32_t(std::min<int64_t>(block, size - copied));
    if (!source.Read(raw, n)) error_raise(errPMKCall, read_phase);
    const bool written = target.Write(raw, n);
    // Recorded before the failure test, so that the part of a block written before a failure is
    // counted. It also replaces what this flow's own Read or Write left in mLastIO.
    mLastIO = copied + target.LastIO();
    if (!written) error_raise(errPMKCall, write_phase);
    copied += n;
  }
}

bool cMemoryFlow::CopyFrom(cFlow* flow, int32_t size) {
  return guarded(this, [&] {
    mLastIO = -1;
    if (flow == nullptr) error_raise_check(errPreCondition, "{fl=NIL}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    if (!flow->IsOpened()) error_raise(errInvariant, "{not fl.IsOpened}");
    if (!flow->IsReadable()) error_raise(errInvariant, "{not fl.IsReadable}");
    if (flow->Curr() + size > flow->Size()) error_raise(errInvariant, "{fl.Curr + sz > fl.Size}");
    // mMaximum is not checked here: Write stops at the limit and fails, and what was copied up to
    // then stays in the flow.
    if (mOffset + size > size_known() && !IsScalable()) error_raise(errInvariant, "{not IsScalable}");
    pump(*flow, *this, size, "{fl.Read}", "{Self.Write}");
    mLastIO = size;
  });
}

bool cMemoryFlow::CopyTo(cFlow* flow, int32_t size) {
  return guarded(this, [&] {
    mLastIO = -1;
    if (flow == nullptr) error_raise_check(errPreCondition, "{fl=NIL}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    if (mChunks == nullptr) error_raise(errInvariant, "{not IsOpened}");
    if (!flow->IsOpened()) error_raise(errInvariant, "{not fl.IsOpened}");
    if (!flow->IsWritable()) error_raise(errInvariant, "{not fl.IsWritable}");
    if (mOffset + size > size_known()) error_raise(errInvariant, "{Curr+sz>Size}");
    if (flow->Curr() + size > flow->Size() && !flow->IsScalable()) error_raise(errInvariant, "{not fl.IsScalable}");
    pump(*this, *flow, size, "{Self.Read}", "{fl.Write}");
    mLastIO = size;
  });
}

}  // namespace pmk
