/*
 * Implements a byte stream over one open-file record, adding state checks, error logging and
 * transfer counts to the file primitives. The operations that can fail run inside guarded, where
 * check and call raise and the wrapper logs the exception and returns the failure value. A flow
 * must be given a name while closed, then opened, before it can transfer, seek or resize. Reads,
 * writes and edits leave their byte count in mLastIO, and the two copy operations share pump,
 * which moves data through a block that lives until the flow closes.
 */
#include "framework/pmk_file_flow.h"

#include <algorithm>
#include <string>

#include "framework/pmk_convert.h"

namespace pmk {

int32_t id_cFileFlow = 0;

namespace {

bool blank(std::string_view text) {
  std::string trimmed;
  string_trim_right(text, trimmed);
  return trimmed.empty();
}

// Like call below, this raises instead of answering, so it may be used only where a guarded body
// encloses it.
void check(bool condition, int32_t code, const char* phase) {
  if (!condition) error_raise(code, phase);
}

// A primitive that failed has left its own code in the record; the flow logs the call that failed.
void call(bool succeeded, const char* phase) {
  if (!succeeded) error_raise(errPMKCall, phase);
}

}  // namespace

cFileFlow::cFileFlow(std::string_view name, int32_t mode) : mMode(mode) {
  // Must come before SetFile, whose IsOpened check reads the mode held in mFile.
  file_init(&mFile);
  if (!name.empty()) SetFile(name, mode);
}

cFileFlow::cFileFlow(cFileName* name, int32_t mode) : mMode(mode) {
  file_init(&mFile);
  if (name != nullptr && !blank(name->FullName())) SetFileName(name, mode);
}

cFileFlow::~cFileFlow() {
  // Close on a closed flow would raise and log an error, hence the test.
  if (IsOpened()) Close();
  mem_free(mBlock);
}

bool cFileFlow::Identify(int32_t id) const { return id == id_cFileFlow || cFlow::Identify(id); }

bool cFileFlow::SetFile(std::string_view name, int32_t mode) {
  return guarded(this, [&] {
    check(!IsOpened(), errInvariant, "{IsOpened}");
    if (blank(name)) error_raise_check(errPreCondition, "{fn = \"\"}");
    call(mName.Assign(name), "{mName.Assign}");
    // Set last, so that a refused or failed assignment leaves the previous mode in force.
    mMode = mode;
  });
}

bool cFileFlow::SetFileName(cFileName* name, int32_t mode) {
  return guarded(this, [&] {
    check(!IsOpened(), errInvariant, "{IsOpened}");
    if (name == nullptr) error_raise_check(errPreCondition, "{fn = NIL}");
    // Only the text is taken, without any long-path prefix; later changes to the caller's path
    // object do not reach this flow.
    const std::string full = name->FullName();
    if (full.empty()) error_raise_check(errPreCondition, "{fn.FullName = \"\"}");
    call(mName.Assign(full), "{mName.Assign}");
    mMode = mode;
  });
}

cFlow* cFileFlow::Clone() {
  return guarded(this, static_cast<cFlow*>(nullptr), [&]() -> cFlow* {
    error_raise(errInvariant, "{cFileFlow.Clone}");
  });
}

bool cFileFlow::Open() {
  return guarded(this, [&] {
    check(!IsOpened(), errInvariant, "{IsOpened}");
    // FullName answers an empty text when no path was assigned, so this covers both a missing and
    // an empty name.
    if (pchar_is_empty(mName.FullName())) error_raise_check(errPreCondition, "{not Assigned}");
    call(file_open(&mFile, &mName, mMode), "{file_open}");
  });
}

bool cFileFlow::OpenAppend() {
  return guarded(this, [&] {
    check(!IsOpened(), errInvariant, "{IsOpened}");
    if (pchar_is_empty(mName.FullName())) error_raise_check(errPreCondition, "{not Assigned}");
    check(IsWritable(), errInvariant, "{not IsWritable}");
    check(IsScalable(), errInvariant, "{not IsScalable}");
    call(file_open(&mFile, &mName, mMode), "{file_open}");
    if (!file_seek(&mFile, cnFileOffsEOF)) {
      // Leave the flow closed, as it was before the call, rather than open at the wrong place.
      const int32_t code = mFile.last_error;
      // Closing may overwrite last_error, so the seek's code is saved and put back; File() then
      // still tells why the append failed.
      file_close(&mFile);
      mFile.last_error = code;
      error_raise(errPMKCall, "{file_seek(cnFileOffsEOF)}");
    }
  });
}

bool cFileFlow::CreateNew() {
  return guarded(this, [&] {
    check(!IsOpened(), errInvariant, "{IsOpened}");
    if (pchar_is_empty(mName.FullName())) error_raise_check(errPreCondition, "{not Assigned}");
    check(IsWritable(), errInvariant, "{not IsWritable}");
    call(file_create(&mFile, &mName, 1), "{file_create}");
  });
}

bool cFileFlow::Close() {
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    const bool closed = file_close(&mFile);
    // The block is released before the close result is examined, so a failed close does not keep
    // it. mem_free must leave the pointer null, because pump and the destructor look at it again.
    mem_free(mBlock);
    call(closed, "{file_close}");
  });
}

int64_t cFileFlow::Size() {
  return guarded(this, int64_t{-1}, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    const int64_t size = file_size(&mFile);
    call(size >= 0, "{file_size}");
    return size;
  });
}

int64_t cFileFlow::Curr() {
  return guarded(this, int64_t{-1}, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    const int64_t offs = file_offs(&mFile);
    call(offs >= 0, "{file_offs}");
    return offs;
  });
}

bool cFileFlow::Eof() {
  return guarded(this, false, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    const bool eof = file_eof(&mFile);
    // A false answer from file_eof can mean either more data or an error; only last_error tells
    // them apart.
    call(eof || mFile.last_error == errNone, "{file_eof}");
    return eof;
  });
}

bool cFileFlow::Seek(int64_t offset) {
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    call(file_seek(&mFile, offset), "{file_seek}");
  });
}

// The open state is read from the file record itself, so there is no second flag to keep in step
// with the primitives.
bool cFileFlow::IsOpened() { return mFile.mode != fmClosed; }
// Judged by the requested mode, not by how the file was opened: after CreateNew a write-only flow
// still refuses Read.
bool cFileFlow::IsReadable() { return mMode == cnFileFlowRead || mMode == cnFileFlowReadWrite; }
bool cFileFlow::IsWritable() { return mMode == cnFileFlowWrite || mMode == cnFileFlowReadWrite; }
bool cFileFlow::IsScalable() { return IsWritable(); }

bool cFileFlow::Read(void* buffer, int32_t size) {
  // Reset outside the guarded body, so a call refused by a check reports 0 and not the count of an
  // earlier transfer.
  mLastIO = 0;
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    check(IsReadable(), errInvariant, "{not IsReadable}");
    if (!file_read(&mFile, buffer, size)) {
      // A failed read may still have moved some bytes; the record's partial count is kept for
      // LastIO.
      mLastIO = mFile.transferred;
      error_raise(errPMKCall, "{file_read}");
    }
    mLastIO = size;
  });
}

bool cFileFlow::Write(const void* buffer, int32_t size) {
  mLastIO = 0;
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    check(IsWritable(), errInvariant, "{not IsWritable}");
    // A writable file flow is scalable; only a subclass that says otherwise pays for the size query.
    if (size > 0 && !IsScalable()) {
      const int64_t offs = file_offs(&mFile);
      const int64_t fsz = file_size(&mFile);
      // At position 90 of a 100-byte file, 10 bytes still fit, so a write of 20 is refused.
      if (offs < 0 || fsz < 0 || size > fsz - offs) error_raise(errInvariant, "{not IsScalable}");
    }
    if (!file_write(&mFile, buffer, size)) {
      mLastIO = mFile.transferred;
      error_raise(errPMKCall, "{file_write}");
    }
    mLastIO = size;
  });
}

int64_t cFileFlow::edit_target(int64_t offset) {
  check(IsOpened(), errInvariant, "{not IsOpened}");
  check(IsScalable(), errInvariant, "{not IsScalable}");
  check(IsWritable(), errInvariant, "{not IsWritable}");
  // The end is fixed as a number before the edit because the edit moves it. Insert of 20 bytes at
  // -1 in a 100-byte file gives target 100; the file grows to 120 and the later seek returns to
  // 100, the start of the gap, where a seek to the end would land behind it.
  if (offset != cnFileOffsEOF) return offset;
  const int64_t size = file_size(&mFile);
  call(size >= 0, "{file_size}");
  return size;
}

bool cFileFlow::Insert(int32_t size, int64_t offset) {
  mLastIO = 0;
  return guarded(this, [&] {
    const int64_t target = edit_target(offset);
    call(file_insert(&mFile, target, size), "{file_insert}");
    // Set before the seek, so if only the seek fails the count still shows that the insertion took
    // place.
    mLastIO = size;
    call(file_seek(&mFile, target), "{file_seek}");
  });
}

bool cFileFlow::Delete(int32_t size, int64_t offset) {
  mLastIO = 0;
  return guarded(this, [&] {
    const int64_t target = edit_target(offset);
    call(file_delete(&mFile, target, size), "{file_delete}");
    mLastIO = size;
    call(file_seek(&mFile, target), "{file_seek}");
  });
}

// The argument is the number of bytes to cut off, not the new length; SetSize passes the
// difference to the same primitive. The position ends at the new end of the file.
bool cFileFlow::Crop(int64_t size) {
  mLastIO = 0;
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    check(IsScalable(), errInvariant, "{not IsScalable}");
    call(file_crop(&mFile, size), "{file_crop}");
    mLastIO = size;
    call(file_seek(&mFile, cnFileOffsEOF), "{file_seek}");
  });
}

bool cFileFlow::SetSize(int64_t size) {
  mLastIO = 0;
  return guarded(this, [&] {
    check(IsOpened(), errInvariant, "{not IsOpened}");
    check(IsScalable(), errInvariant, "{not IsScalable}");
    const int64_t current = file_size(&mFile);
    call(current >= 0, "{file_size}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    // From 100 bytes, a size of 160 inserts 60 at the end and a size of 40 crops 60; LastIO
    // reports 60 in both cases. An equal size changes nothing but the position, which goes to 0.
    if (size > current) {
      check(IsWritable(), errInvariant, "{not IsWritable}");
      call(file_insert(&mFile, cnFileOffsEOF, size - current), "{file_insert}");
    } else if (size < current) {
      call(file_crop(&mFile, current - size), "{file_crop}");
    }
    mLastIO = size > current ? size - current : current - size;
    call(file_seek(&mFile, 0), "{file_seek}");
  });
}

// Raises on failure, so callers run it inside guarded. A size of 0 skips the loop and leaves a
// count of 0, though the block is still allocated.
void cFileFlow::pump(cFlow& reader, cFlow& writer, int32_t size, const char* read_phase, const char* write_phase) {
  if (mBlock == nullptr && !mem_alloc(mBlock, mBlockSize)) error_raise(errNEnoughMem, "{mem_alloc}");
  int64_t copied = 0;
  while (copied < size) {
    // With the 65520-byte block, 150000 bytes go as 65520, 65520 and 18960.
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - copied, mBlockSize));
    if (!reader.Read(mBlock, chunk)) {
      // If this flow is the reader, its own Read has just stored a partial count; this replaces it
      // with the bytes that reached the writer.
      mLastIO = copied;
      error_raise(errPMKCall, read_phase);
    }
    if (!writer.Write(mBlock, chunk)) {
      // The count tells how far the copy got: the whole blocks before, and what the writer took of this.
      mLastIO = copied + writer.LastIO();
      error_raise(errPMKCall, write_phase);
    }
    copied += chunk;
  }
  // Each Read or Write on this flow stored only its own chunk, so the total is put back here.
  mLastIO = size;
}

bool cFileFlow::CopyFrom(cFlow* flow, int32_t size) {
  // Stays at -1 when a check refuses the copy before any transfer; LastIO shows that as 0.
  mLastIO = -1;
  return guarded(this, [&] {
    if (flow == nullptr) error_raise_check(errPreCondition, "{fl=NIL}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    check(IsOpened(), errInvariant, "{not IsOpened}");
    if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not fl.IsOpened}");
    if (!flow->IsReadable()) error_raise_check(errPreCondition, "{not fl.IsReadable}");
    check(IsWritable(), errInvariant, "{not IsWritable}");
    // Differences, not sums: positions near the 64-bit limit must not overflow.
    const int64_t source_curr = flow->Curr();
    const int64_t source_size = flow->Size();
    // Curr and Size answer -1 on failure instead of raising, so an unknown position or size is
    // refused together with a source that is too short.
    if (source_curr < 0 || source_size < 0 || size > source_size - source_curr)
      error_raise(errInvariant, "{fl.Curr + sz > fl.Size}");
    const int64_t curr = Curr();
    const int64_t own_size = Size();
    // Growth is needed only past the current end: at position 80 of 100, 20 bytes overwrite in
    // place and 30 require a scalable flow. If either value is unknown, growth is assumed.
    if (curr < 0 || own_size < 0 || size > own_size - curr) check(IsScalable(), errInvariant, "{not IsScalable}");
    pump(*flow, *this, size, "{fl.Read}", "{Self.Write}");
  });
}

bool cFileFlow::CopyTo(cFlow* flow, int32_t size) {
  mLastIO = -1;
  return guarded(this, [&] {
    if (flow == nullptr) error_raise_check(errPreCondition, "{fl=NIL}");
    if (size < 0) error_raise_check(errPreCondition, "{sz<0}");
    check(IsOpened(), errInvariant, "{not IsOpened}");
    if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not fl.IsOpened}");
    check(IsReadable(), errInvariant, "{not IsReadable}");
    if (!flow->IsWritable()) error_raise_check(errPreCondition, "{not fl.IsWritable}");
    const int64_t curr = Curr();
    const int64_t own_size = Size();
    // The roles are swapped from CopyFrom: this flow must hold enough bytes from its position on,
    // and the target is asked whether it can grow only if the data would pass its end.
    if (curr < 0 || own_size < 0 || size > own_size - curr) error_raise(errInvariant, "{Curr+sz>Size}");
    const int64_t target_curr = flow->Curr();
    const int64_t target_size = flow->Size();
    if (target_curr < 0 || target_size < 0 || size > target_size - target_curr)
      check(flow->IsScalable(), errInvariant, "{not fl.IsScalable}");
    pump(*this, *flow, size, "{Self.Read}", "{fl.Write}");
  });
}

int32_t cFileFlow::LastIO() {
  if (mLastIO < 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(mLastIO, INT32_MAX));
}

}  // namespace pmk
