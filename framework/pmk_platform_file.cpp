#include "framework/pmk_platform_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "framework/pmk_convert.h"
#include "framework/pmk_fault_seam.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_file_name.h"
#include "framework/pmk_object.h"

namespace pmk {

namespace {

// Every bulk move goes through one buffer of at most this many bytes.
constexpr int64_t kBlockLimit = 65520;

// The file-open lock. A static object lives from before start-up to after shut-down, so no primitive
// can meet a missing or a deleted lock.
std::recursive_mutex g_file_lock;

fault_seam g_write_faults;

using file_lock_holder = std::lock_guard<std::recursive_mutex>;

// A zero-filled work block from mem_alloc, freed on every path.
class work_block {
 public:
  explicit work_block(int64_t size) : size_(size) {
    if (!mem_alloc(data_, size)) error_raise(errNEnoughMem, "{mem_alloc}");
    clear();
  }
  ~work_block() { mem_free(data_); }
  work_block(const work_block&) = delete;
  work_block& operator=(const work_block&) = delete;

  unsigned char* data() const { return data_; }
  int64_t size() const { return size_; }
  void clear() { std::memset(data_, 0, static_cast<size_t>(size_)); }

 private:
  unsigned char* data_ = nullptr;
  int64_t size_;
};

platform::file_access access_of(int32_t mode) {
  switch (mode) {
    case fmInput: return platform::file_access::read;
    case fmOutput: return platform::file_access::write;
    default: return platform::file_access::read_write;
  }
}

rFileMode mode_of(int32_t mode) {
  switch (mode) {
    case fmInput: return fmInput;
    case fmOutput: return fmOutput;
    default: return fmInOut;
  }
}

bool can_read(const rFile& r) { return r.mode == fmInput || r.mode == fmInOut; }
bool can_write(const rFile& r) { return r.mode == fmOutput || r.mode == fmInOut; }

void require(bool condition) {
  if (!condition) error_raise(errAccessDenied, "{TFileRec.Mode}");
}

// A failed platform call surfaces as the run-time's input/output error, whatever the system said.
[[noreturn]] void platform_failure(std::string_view phase, platform::status s) {
  error_raise(errEInOutError, phase, " ", platform::describe(s.code));
}

bool blank(std::string_view name) {
  std::string trimmed;
  string_trim_right(name, trimmed);
  return trimmed.empty();
}

// The platform steps of the primitives. Each raises on failure; the tail moves of insert and delete
// use the non-raising forms below to roll back.
int64_t size_of(rFile& r) {
  const platform::result<int64_t> s = r.handle.size();
  if (!s.ok()) platform_failure("{FileSize}", s.error);
  return s.value;
}

void seek_to(rFile& r, int64_t offset) {
  const platform::status s = r.handle.seek(offset);
  if (!s.ok()) platform_failure("{Seek}", s);
}

// Reads exactly count bytes at the position; transferred holds how many came.
bool try_read(rFile& r, void* buffer, int64_t count) {
  const platform::result<int64_t> got = r.handle.read(buffer, count);
  r.transferred = got.value;
  return got.ok() && got.value == count;
}

// Writes count bytes at the position; transferred holds how many went. On this system a write that
// moves fewer bytes than asked always reports a failure (a full disk, a device error), which is what a
// short block write means here.
bool try_write(rFile& r, const void* buffer, int64_t count) {
  if (count > 0 && g_write_faults.fail_now()) {
    r.transferred = 0;
    return false;
  }
  const platform::result<int64_t> put = r.handle.write(buffer, count);
  r.transferred = put.value;
  return put.ok() && put.value == count;
}

bool try_read_at(rFile& r, int64_t offset, void* buffer, int64_t count) {
  return r.handle.seek(offset).ok() && try_read(r, buffer, count);
}

bool try_write_at(rFile& r, int64_t offset, const void* buffer, int64_t count) {
  return r.handle.seek(offset).ok() && try_write(r, buffer, count);
}

// Moves count bytes from `from` down to `to` (to < from), front to back, so that an overlap never
// overwrites bytes before they were read.
bool move_down(rFile& r, int64_t from, int64_t to, int64_t count, work_block& block) {
  for (int64_t done = 0; done < count;) {
    const int64_t chunk = std::min(count - done, block.size());
    if (!try_read_at(r, from + done, block.data(), chunk)) return false;
    if (!try_write_at(r, to + done, block.data(), chunk)) return false;
    done += chunk;
  }
  return true;
}

void check_offset_and_count(int64_t offset, int64_t count) {
  if (count < 0) error_raise_check(errPreCondition, "{sz<0}");
  if (offset < cnFileOffsEOF) error_raise(errInvariant, "{offs<0}");
}

// Where a primitive takes its file name from: a path object (nil allowed) or a text.
struct name_source {
  cFileName* object = nullptr;
  std::string_view text;
  bool by_object = false;
};

// The name to open, after the checks of the name; raises 279 for a missing or blank name.
std::string checked_name(const name_source& source) {
  if (!source.by_object) {
    if (blank(source.text)) error_raise_check(errPreCondition, "{fn = \"\"}");
    return std::string(source.text);
  }
  if (source.object == nullptr) error_raise_check(errPreCondition, "{fn=NIL}");
  std::string full = source.object->FullName();
  if (blank(full)) error_raise_check(errPreCondition, "{fn.FullName=\"\"}");
  return full;
}

// The steps every open of a record shares: a closed record, a usable name, the platform's open under
// the file-open lock, and the record's new state.
template <class PlatformOpen>
bool open_record(rFile* rec, const name_source& source, rFileMode mode, PlatformOpen platform_open) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    rec->last_error = errInvariant;
    require(rec->mode == fmClosed);
    const std::string name = checked_name(source);
    rec->last_error = errNone;
    platform::status s;
    {
      file_lock_holder lock(g_file_lock);
      s = platform_open(rec->handle, name);
    }
    if (s.code == platform::fault::already_exists) error_raise(errInvariant, "{file_exists(fn )}");
    if (!s.ok()) platform_failure("{FileOpen}", s);
    rec->name = name;
    rec->mode = mode;
    rec->transferred = 0;
  });
}

bool open_named(rFile* rec, const name_source& source, int32_t mode) {
  return open_record(rec, source, mode_of(mode), [&](platform::file& f, const std::string& name) {
    return f.open(name, access_of(mode));
  });
}

// Asking the platform to create only a new file makes the existence test and the creation one step, so
// no other process can slip a file in between.
bool create_named(rFile* rec, const name_source& source, uint32_t flags) {
  const auto how = (flags & 1u) != 0 ? platform::file_creation::replace : platform::file_creation::new_only;
  return open_record(rec, source, fmInOut,
                     [&](platform::file& f, const std::string& name) { return f.create(name, how); });
}

}  // namespace

void file_init(rFile* rec) {
  if (rec != nullptr) *rec = rFile{};
}

bool file_open(rFile* rec, cFileName* name, int32_t mode) { return open_named(rec, {name, {}, true}, mode); }

bool file_open_by_name(rFile* rec, std::string_view name, int32_t mode) {
  return open_named(rec, {nullptr, name, false}, mode);
}

bool file_create(rFile* rec, cFileName* name, uint32_t flags) { return create_named(rec, {name, {}, true}, flags); }

bool file_create_by_name(rFile* rec, std::string_view name, uint32_t flags) {
  return create_named(rec, {nullptr, name, false}, flags);
}

void pmk_platform_file_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  pmk_file_name_startup();
  class_id_new(id_cFileFlow);
}

bool file_close(rFile* rec) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    if (rec->mode == fmClosed) error_raise(errAccessDenied, "{Close(f.handle)}");
    const platform::status s = rec->handle.close();
    rec->mode = fmClosed;  // the handle is gone even when the system reports a failure
    if (!s.ok()) platform_failure("{Close(f.handle)}", s);
  });
}

bool file_read(rFile* rec, void* buffer, int64_t count) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(can_read(*rec));
    if (buffer == nullptr) error_raise_check(errPreCondition, "{bf=NIL}");
    if (count < 0) error_raise_check(errPreCondition, "{sz<0}");
    const platform::result<int64_t> got = rec->handle.read(buffer, count);
    rec->transferred = got.value;
    if (!got.ok()) platform_failure("{BlockRead}", got.error);
    if (got.value < count) error_raise(errDiskRead, "{BlockRead}");
  });
}

bool file_write(rFile* rec, const void* buffer, int64_t count) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(can_write(*rec));
    if (buffer == nullptr && count > 0) error_raise_check(errPreCondition, "{bf=NIL & sz > 0}");
    if (count < 0) error_raise_check(errPreCondition, "{sz<0}");
    if (!try_write(*rec, buffer, count)) error_raise(errDiskWrite, "{BlockWrite}");
  });
}

// The gap is opened by appending count zero bytes, moving the tail up into them from the back, and
// zeroing the bytes the tail left behind. A failure at any step moves what was moved back down and cuts
// the file to its old size, so the caller finds the file as it was.
bool file_insert(rFile* rec, int64_t offset, int64_t count) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(rec->mode == fmInOut);
    check_offset_and_count(offset, count);
    rFile& r = *rec;
    const int64_t S = size_of(r);
    int64_t O = offset == cnFileOffsEOF ? S : offset;
    int64_t N = count;
    if (O > S) {
      // Beyond the end the gap reaches back to the old end.
      if (N > INT64_MAX - (O - S)) error_raise(errInvariant, "{offs+sz out_of_range}");
      N += O - S;
      O = S;
    }
    if (N > INT64_MAX - S) error_raise(errInvariant, "{fsz+sz out_of_range}");
    r.transferred = 0;
    if (N == 0) {
      seek_to(r, O);
      return;
    }
    const int64_t tail = S - O;
    work_block block(std::min(std::max(N, tail), kBlockLimit));

    // Cuts the file back to S; the tail bytes already moved up (the last `moved` of them) come down first.
    auto roll_back = [&](int64_t moved) -> const char* {
      if (!move_down(r, S + N - moved, S - moved, moved, block)) return "{UnrecoverableError}";
      if (!r.handle.truncate(S).ok()) return "{file_crop}";
      return nullptr;
    };

    // 1. Append N zero bytes.
    seek_to(r, S);
    for (int64_t appended = 0; appended < N;) {
      const int64_t chunk = std::min(N - appended, block.size());
      if (!try_write(r, block.data(), chunk)) {
        // Cut back to S rather than by the bytes counted: a failed write may have added some.
        if (!r.handle.truncate(S).ok()) error_raise(errInvariant, "{file_crop}");
        error_raise(errInvariant, "{BlockWrite@eof}");
      }
      appended += chunk;
      r.transferred = appended;
    }

    // 2. Move the tail up by N, from the back, so the overlap is read before it is overwritten.
    for (int64_t moved = 0; moved < tail;) {
      const int64_t chunk = std::min(tail - moved, block.size());
      const int64_t from = S - moved - chunk;
      if (!try_read_at(r, from, block.data(), chunk)) {
        if (const char* phase = roll_back(moved)) error_raise(errInvariant, phase);
        error_raise(errInvariant, "{UnexpectedError}");
      }
      if (!try_write_at(r, from + N, block.data(), chunk)) {
        // A write that failed half-way may have reached into this chunk's own source bytes (when the gap
        // is smaller than the chunk): the block still holds them.
        if (!try_write_at(r, from, block.data(), chunk)) error_raise(errInvariant, "{UnrecoverableError}");
        if (const char* phase = roll_back(moved)) error_raise(errInvariant, phase);
        error_raise(errInvariant, "{UnexpectedError}");
      }
      moved += chunk;
      r.transferred = moved;
    }

    // 3. Zero the bytes the tail left in the gap. Gap bytes at or beyond the old end are still the zeros
    // appended in step 1. Stale bytes left here would be read as data, so a failed write undoes the
    // insertion and fails.
    block.clear();
    const int64_t stale = std::min(N, tail);
    seek_to(r, O);
    for (int64_t zeroed = 0; zeroed < stale;) {
      const int64_t chunk = std::min(stale - zeroed, block.size());
      if (!try_write(r, block.data(), chunk)) {
        if (const char* phase = roll_back(tail)) error_raise(errInvariant, phase);
        error_raise(errDiskWrite, "{BlockWrite}");
      }
      zeroed += chunk;
    }

    seek_to(r, O);
    r.transferred = N;
  });
}

bool file_delete(rFile* rec, int64_t offset, int64_t count) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(rec->mode == fmInOut);
    check_offset_and_count(offset, count);
    rFile& r = *rec;
    const int64_t S = size_of(r);
    const int64_t O = offset == cnFileOffsEOF ? S : offset;
    if (O > S || count > S - O) error_raise(errInvariant, "{offs+sz>fsz}");
    const int64_t N = count;
    const int64_t tail = S - O - N;
    r.transferred = 0;
    if (tail > 0 && N > 0) {
      work_block block(std::min(tail, kBlockLimit));
      // The deleted bytes are overwritten as the tail moves down: past this point there is no way back.
      for (int64_t moved = 0; moved < tail;) {
        const int64_t chunk = std::min(tail - moved, block.size());
        if (!try_read_at(r, O + N + moved, block.data(), chunk) || !try_write_at(r, O + moved, block.data(), chunk))
          error_raise(errInvariant, "{UnrecoverableError}");
        moved += chunk;
        r.transferred = moved;
      }
    }
    if (N > 0) {
      file_lock_holder lock(g_file_lock);
      if (!r.handle.truncate(S - N).ok()) error_raise(errInvariant, "{UnrecoverableError}");
    }
    r.transferred = N;
    seek_to(r, O);
  });
}

bool file_crop(rFile* rec, int64_t count) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(can_write(*rec));
    if (count < 0) error_raise_check(errPreCondition, "{sz<0}");
    rFile& r = *rec;
    const int64_t S = size_of(r);
    if (count > S) error_raise(errInvariant, "{sz>fsz}");
    {
      file_lock_holder lock(g_file_lock);
      if (const platform::status s = r.handle.truncate(S - count); !s.ok()) platform_failure("{Truncate}", s);
    }
    seek_to(r, S - count);
  });
}

int64_t file_size(rFile* rec) {
  if (rec == nullptr) return -1;
  return guarded(rec->last_error, int64_t{-1}, [&] {
    require(rec->mode != fmClosed);
    return size_of(*rec);
  });
}

int64_t file_offs(rFile* rec) {
  if (rec == nullptr) return -1;
  return guarded(rec->last_error, int64_t{-1}, [&] {
    require(rec->mode != fmClosed);
    return rec->handle.position();
  });
}

bool file_seek(rFile* rec, int64_t offset) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, [&] {
    require(rec->mode != fmClosed);
    const int64_t S = size_of(*rec);
    const int64_t target = offset == cnFileOffsEOF ? S : offset;
    if (target < 0 || target > S) error_raise(errInvariant, "{(offs<0) or (offs>fsz)}");
    seek_to(*rec, target);
  });
}

bool file_eof(rFile* rec) {
  if (rec == nullptr) return false;
  return guarded(rec->last_error, false, [&] {
    require(rec->mode != fmClosed);
    return rec->handle.position() >= size_of(*rec);
  });
}

// The lock is static (see g_file_lock): start-up and shut-down have nothing left to create or free.
void file_lock_create() {}
void file_lock_delete() {}

void file_write_fault(int64_t skip, int64_t count) {
  g_write_faults.arm(skip, count);
}

}  // namespace pmk
