/*
 * Works on files and folders by name: each request goes to the platform layer, and its result
 * comes back as a boolean, -1, nil or an empty text. Services that take a path object also leave a
 * code in its last error. An enumeration fetches its whole list at the start and stands on the
 * first entry at once; each further step refills the same record from that list, so a caller reads
 * the record before stepping on and finally frees it with dir_enum_close.
 */
#include "framework/pmk_file_system.h"

#include <new>
#include <string>

#include "framework/pmk_convert.h"
#include "platform/file_system.h"

namespace pmk {

namespace {

bool blank(std::string_view text) {
  std::string trimmed;
  string_trim_right(text, trimmed);
  return trimmed.empty();
}

struct attribute_pair {
  uint16_t framework;
  platform::attribute_set platform;
};

// Bits that go both ways, then bits the platform only reports.
constexpr attribute_pair kSettable[] = {
    {faArchive, platform::attribute::archive}, {faReadOnly, platform::attribute::read_only},
    {faHidden, platform::attribute::hidden},   {faSystem, platform::attribute::system},
    {faTemporary, platform::attribute::temporary},
};
// Kept apart from kSettable because attributes_to_platform doesn't consult this table: a caller's
// faDirectory or faCompressed is dropped there.
constexpr attribute_pair kReported[] = {
    {faDirectory, platform::attribute::folder},
    {faCompressed, platform::attribute::compressed},
};

// Normal is matched by equality, not as a bit. Read-only plus folder gives 0x0002 | 0x0020 =
// 0x0022; platform bits without a pair are dropped, so the result can be 0.
uint16_t attributes_from_platform(platform::attribute_set bits) {
  if (bits == platform::attribute::normal) return faNormal;
  uint16_t out = 0;
  for (const attribute_pair& p : kSettable)
    if ((bits & p.platform) != 0) out |= p.framework;
  for (const attribute_pair& p : kReported)
    if ((bits & p.platform) != 0) out |= p.framework;
  return out;
}

// faNormal counts only when alone: 0x0404 (normal and hidden) fails the equality test, and the
// loop then yields hidden only.
platform::attribute_set attributes_to_platform(uint16_t bits) {
  if (bits == faNormal) return platform::attribute::normal;
  platform::attribute_set out = 0;
  for (const attribute_pair& p : kSettable)
    if ((bits & p.framework) != 0) out |= p.platform;
  return out;
}

// The name's FullName after the checks every service on a path object makes; raises 279 when blank.
std::string checked_full_name(cFileName& name) {
  std::string full = name.FullName();
  if (blank(full)) error_raise_check(errPreCondition, "{fn.FullName=\"\"}");
  return full;
}

// Fills the record from the entry at its position: sizes, attributes and times, and the entry's full
// path, the folder's directory followed by the name (and "\" for a folder).
bool fill_entry(rDirEnum& e) {
  const platform::found_entry& found = e.found[e.position];
  const platform::entry_info& info = found.info;
  e.size = info.size;
  e.attributes = attributes_from_platform(info.attributes);
  filetime_to_datetime(e.created, info.created);
  filetime_to_datetime(e.written, info.written);
  filetime_to_datetime(e.accessed, info.accessed);
  std::string path = e.folder->Directory();
  path += found.name;
  if (info.kind == platform::entry_kind::folder) path += '\\';
  return e.entry->Assign(path);
}

rDirEnum* enumerate_drives() {
  auto e = std::make_unique<rDirEnum>();
  e->drives = platform::drive_roots();
  if (e->drives.empty()) return nullptr;
  e->drive_mode = 1;
  e->entry = std::make_unique<cFileName>();
  if (!e->entry->Assign(e->drives.front())) return nullptr;
  // The first root is already in the entry, so the next step starts at index 1.
  e->position = 1;
  return e.release();
}

rDirEnum* enumerate_pattern(cFileName& pattern) {
  // The search runs on a copy, because ExpandPath replaces the path text and the caller's pattern
  // must keep its own.
  std::unique_ptr<cFileName> folder(pattern.Clone());
  if (folder == nullptr || !folder->ExpandPath()) return nullptr;
  // The directory of every entry comes from the pattern: a pattern the path syntax rejects has none.
  folder->Directory();
  if (folder->LastError() != errNone) return nullptr;
  platform::result<std::vector<platform::found_entry>> found = platform::find_entries(folder->FullName());
  if (!found.ok() || found.value.empty()) return nullptr;
  auto e = std::make_unique<rDirEnum>();
  e->found = std::move(found.value);
  // The folder has to be in the record before fill_entry runs, which takes the directory from it.
  e->folder = std::move(folder);
  e->entry = std::make_unique<cFileName>();
  if (!fill_entry(*e)) return nullptr;
  e->position = 1;
  return e.release();
}

}  // namespace

bool file_exists(std::string_view name) { return !blank(name) && platform::file_exists(name); }

bool file_name_exists(cFileName* name) {
  if (name == nullptr) return false;
  const std::string full = name->FullName();
  if (blank(full)) {
    name->SetLastError(errPreCondition);
    return false;
  }
  // Cleared before the test, so a missing file answers false with code 0, while a blank name
  // answers false with 279.
  name->SetLastError(errNone);
  return file_exists(full);
}

bool file_erase(std::string_view name) { return !blank(name) && platform::erase_file(name).ok(); }

int64_t file_size_by_name(std::string_view name) {
  const platform::result<int64_t> size = platform::file_size_by_name(name);
  return size.ok() ? size.value : -1;
}

bool file_set_attributes(cFileName* name, uint16_t attributes) {
  if (name == nullptr) return false;
  int32_t code = errNone;
  const bool ok = guarded(code, [&] {
    const std::string full = checked_full_name(*name);
    if (!platform::set_attributes(full, attributes_to_platform(attributes)).ok())
      error_raise(errWinAPICall, "{SetFileAttributes}");
  });
  // Stored after the guarded block, so that the outcome of this call replaces any code FullName
  // left behind.
  name->SetLastError(code);
  return ok;
}

bool dir_exists(std::string_view path) { return !blank(path) && platform::folder_exists(path); }

bool dir_set_current(std::string_view path) { return platform::set_current_folder(path).ok(); }

std::unique_ptr<cFileName> dir_temporary() {
  const platform::result<std::string> folder = platform::temporary_folder();
  if (!folder.ok()) return nullptr;
  return guarded_answer(std::unique_ptr<cFileName>(), [&] {
    auto name = std::make_unique<cFileName>();
    // A folder text that can't be assigned gives nil instead of an object without a path.
    if (!name->Assign(folder.value)) name.reset();
    return name;
  });
}

void file_temporary_name(std::string& name) {
  const platform::result<std::string> created = platform::create_temporary_file();
  if (created.ok()) {
    name = created.value;
  } else {
    name.clear();
  }
}

rDirEnum* dir_enum_first(cFileName* pattern) {
  return guarded_answer(static_cast<rDirEnum*>(nullptr), [&] {
    // Nil is tested first, so FullName is never called through a null pointer.
    if (pattern == nullptr || blank(pattern->FullName())) return enumerate_drives();
    return enumerate_pattern(*pattern);
  });
}

bool dir_enum_next(rDirEnum* e) {
  if (e == nullptr) return false;
  return guarded_answer(false, [&] {
    if (e->drive_mode != 0) {
      if (e->position >= e->drives.size()) return false;
      return e->entry->Assign(e->drives[e->position++]);
    }
    if (e->position >= e->found.size()) return false;
    const bool filled = fill_entry(*e);
    // Advances only after fill_entry has used the position, and even when filling failed, so the
    // next call takes the following entry. With three entries the calls fill indexes 1 and 2, then
    // stop at 3.
    ++e->position;
    return filled;
  });
}

void dir_enum_close(rDirEnum* e) { delete e; }

}  // namespace pmk
