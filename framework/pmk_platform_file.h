// The framework's byte-file layer: the open-file record rFile and the primitives that open, read, write,
// seek, measure, crop, and insert or delete byte ranges in the middle of a file. The file stream, the
// settings store and the sound player's temporary files stand on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/pmk_errors.h"
#include "platform/files.h"

namespace pmk {

class cFileName;

// The offset that means "the end of the file" wherever an offset is accepted.
inline constexpr int64_t cnFileOffsEOF = -1;

// What an open-file record allows. The values are the open modes callers pass (1 input, 2 output,
// anything else in-out), so a record's mode can be handed back to file_open.
enum rFileMode : uint8_t { fmClosed = 0, fmInput = 1, fmOutput = 2, fmInOut = 3 };

// The open-file record, owned by its user and reset with file_init before first use. Every count is a
// byte count; sizes and offsets are 64-bit throughout, so files beyond 2 GiB work as any other.
struct rFile {
  platform::file handle;
  std::string name;          // the framework path the file was opened under
  rFileMode mode = fmClosed;
  int32_t last_error = 0;    // code of the last failure of a primitive on this record, 0 after success
  int64_t transferred = 0;   // bytes the last block read or write moved; progress of insert and delete
};

// Each primitive takes the record first. On failure it answers false (-1 for size and position) and
// leaves the code in the record's last error: 5 for a record in the wrong state, 100 for a short read,
// 101 for a failed write, 258 for a failed platform open, read, seek or truncation, and the codes named
// with each. A nil record answers the failure value and touches nothing.

// Resets the record to the closed state; a file still open on it is closed first.
void file_init(rFile* rec);
// Opens an existing file: mode 1 for input, 2 for output, any other value in-out. Others may open the
// same file for reading and writing meanwhile. A name this system cannot name (a drive letter, a
// network root) fails like a missing file.
bool file_open(rFile* rec, cFileName* name, int32_t mode);
// The same for a name given as text.
bool file_open_by_name(rFile* rec, std::string_view name, int32_t mode);
// Creates (or, with bit 0 of flags, empties) the file and leaves it open in-out. Without bit 0 an
// existing entry fails with 281 "{file_exists(fn )}" and stays untouched.
bool file_create(rFile* rec, cFileName* name, uint32_t flags);
bool file_create_by_name(rFile* rec, std::string_view name, uint32_t flags);
bool file_close(rFile* rec);

// Transfers at the position, which moves past the bytes moved; transferred tells how many moved.
bool file_read(rFile* rec, void* buffer, int64_t count);
bool file_write(rFile* rec, const void* buffer, int64_t count);

// Opens a gap of count zero bytes at offset (-1: the end); an offset beyond the end grows the gap to
// reach it. Needs in-out. The position ends at the start of the gap. A failure restores the file as it
// was whenever the file lets itself be restored.
bool file_insert(rFile* rec, int64_t offset, int64_t count);
// Removes count bytes at offset, the tail moving down; needs in-out. The position ends at offset.
bool file_delete(rFile* rec, int64_t offset, int64_t count);
// Cuts count bytes off the end; needs output or in-out. The position ends at the new end.
bool file_crop(rFile* rec, int64_t count);

int64_t file_size(rFile* rec);
int64_t file_offs(rFile* rec);
// Positions at offset, -1 meaning the end; 281 "{(offs<0) or (offs>fsz)}" outside 0..size.
bool file_seek(rFile* rec, int64_t offset);
bool file_eof(rFile* rec);

// The file-open lock, held around every open and truncation of the file layer. It exists for the whole
// life of the process; the framework's start-up and shut-down call these two, which have nothing to do.
void file_lock_create();
void file_lock_delete();

// Start-up of the file module: takes the class identifiers of cFileName and cFileFlow, in that order.
// Runs once; later calls do nothing.
void pmk_platform_file_startup();

// Test seam for the failure paths of the primitives: lets the next `skip` block writes succeed, then
// makes `count` of them fail as a full disk would. file_write_fault(0, 0) switches it off.
void file_write_fault(int64_t skip, int64_t count);

}  // namespace pmk
