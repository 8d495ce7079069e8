#include "framework/pmk_file_name.h"

#include <new>
#include <utility>

#include "framework/pmk_errors.h"
#include "platform/file_system.h"

namespace pmk {

int32_t id_cFileName = 0;

void pmk_file_name_startup() {
  if (id_cFileName == 0) class_id_new(id_cFileName);
}

namespace {

constexpr size_t npos = rFileNameScan::npos;
constexpr std::string_view kLongPrefix = "\\\\?\\";
// Longer paths need the long-path prefix on the platform the path syntax comes from.
constexpr size_t kMaxPath = 260;

enum class State : uint8_t {
  begin,
  one_backslash,
  two_backslashes,
  question_mark,
  after_prefix,
  prefix_backslash,
  prefix_two_backslashes,
  drive_letter,
  server_name,
  server_backslash,
  share_name,
  after_colon,
  after_backslash,
  in_name,
  dot_run,
  in_extension,
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool forbidden(char c, State state) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 31 || c == '"' || c == '/' || c == '<' || c == '>' || c == '|') return true;
  return c == ':' && state != State::drive_letter;
}

// Marks a scan failure: code, phase text and where.
void fail(rFileNameScan& s, int32_t code, std::string_view before, size_t offset) {
  s.code = code;
  s.phase.assign("{").append(before).append(" at offs ").append(std::to_string(offset)).append("}");
}

// The scan of one path text, left to right: each character is taken in the state the ones before it
// left (the prefix and root states, then the folders, names and extensions), and the end of the text
// settles what a half-read part was. The record's positions are filled in as the parts show.
class PathScanner {
 public:
  explicit PathScanner(rFileNameScan& s) : mScan(s) {}

  // False when the character makes the text malformed; the record then holds code and phase.
  bool step(size_t here, char ch) {
    if (forbidden(ch, mState)) {
      // Right after a drive letter ":" is allowed, so the phase text leaves it out of the list.
      const bool after_drive = mState == State::drive_letter;
      fail(mScan, errCharNotAllowed, after_drive ? "#0..#31,<>/\"|" : "#0..#31,<>/:\"|", here);
      return false;
    }
    switch (mState) {
      case State::begin:
      case State::one_backslash:
      case State::two_backslashes:
      case State::question_mark:
      case State::after_prefix:
      case State::prefix_backslash:
      case State::prefix_two_backslashes:
        return step_prefix(here, ch);
      case State::drive_letter:
      case State::server_name:
      case State::server_backslash:
      case State::share_name:
      case State::after_colon:
        return step_root(here, ch);
      case State::after_backslash:
      case State::in_name:
      case State::dot_run:
      case State::in_extension:
        return step_folders(here, ch);
    }
    return true;
  }

  // The end of the text at offset end: a part left half-read is settled, or the text was cut short.
  void finish(size_t end) {
    switch (mState) {
      case State::one_backslash:  // a lone backslash: the root folder
        mScan.prefix = mScan.root = npos;
        ++mFolders;
        break;
      case State::two_backslashes:
        fail(mScan, errSeqNotComplete, "\\\\", end);
        return;
      case State::question_mark:
        fail(mScan, errSeqNotComplete, "\\\\?", end);
        return;
      case State::drive_letter:  // a single letter is a name
        mScan.root = mScan.first_folder = npos;
        break;
      case State::server_name:
      case State::server_backslash:
        fail(mScan, errSeqNotComplete, "\\\\UNC", end);
        return;
      case State::dot_run:  // trailing dots belong to the name: no extension
        if (mScan.name == npos) mScan.name = mScan.dot;
        mScan.dot = npos;
        break;
      default:
        break;
    }
    if (mFolders == 0) mScan.first_folder = npos;
    mScan.folders = mFolders > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mFolders);
  }

 private:
  // The leading backslashes: the root folder, a network root or the long-path prefix "\\?\".
  bool step_prefix(size_t here, char ch) {
    switch (mState) {
      case State::begin:
        if (ch == '\\') {
          mScan.prefix = mScan.root = mScan.first_folder = here;
          mState = State::one_backslash;
        } else {
          path_start(here, ch);
        }
        return true;
      case State::one_backslash:
        if (ch == '\\') {
          mState = State::two_backslashes;
        } else {
          // Not a network root: the backslash was the root folder, and no prefix can follow.
          mScan.prefix = npos;
          root_folder_ends(here, ch);
        }
        return true;
      case State::two_backslashes:
        if (ch == '?') {
          mState = State::question_mark;
        } else if (ch == '\\') {
          fail(mScan, errCharNotExpected, "\\\\\\", here);
          return false;
        } else {
          mScan.prefix = mScan.first_folder = npos;
          mState = State::server_name;
        }
        return true;
      case State::question_mark:
        if (ch != '\\') {
          fail(mScan, errCharNotExpected, std::string("\\\\?") + ch, here);
          return false;
        }
        mScan.root = mScan.first_folder = npos;
        mState = State::after_prefix;
        return true;
      case State::after_prefix:
        if (ch == '\\') {
          mScan.root = mScan.first_folder = here;
          mState = State::prefix_backslash;
        } else {
          path_start(here, ch);
        }
        return true;
      case State::prefix_backslash:
        if (ch == '\\') {
          mState = State::prefix_two_backslashes;
        } else {
          root_folder_ends(here, ch);
        }
        return true;
      case State::prefix_two_backslashes:
        if (ch == '?' || ch == '\\') {
          fail(mScan, errCharNotExpected, std::string("\\\\") + ch, here);
          return false;
        }
        mScan.first_folder = npos;
        mState = State::server_name;
        return true;
      default:
        return true;
    }
  }

  // A drive letter and its colon, or a network root's server and share.
  bool step_root(size_t here, char ch) {
    switch (mState) {
      case State::drive_letter:
        if (ch == '.') {
          mScan.root = npos;
          dot_run(here);
        } else if (ch == ':') {
          mScan.first_folder = mScan.name = npos;
          mState = State::after_colon;
        } else if (ch == '\\') {
          mScan.root = mScan.name = npos;
          ++mFolders;
          mState = State::after_backslash;
        } else {
          mScan.root = npos;
          mState = State::in_name;
        }
        return true;
      case State::server_name:
        if (ch == '\\') mState = State::server_backslash;
        return true;
      case State::server_backslash:
        if (ch == '\\') {
          fail(mScan, errCharNotExpected, "\\\\", here);
          return false;
        }
        mState = State::share_name;
        return true;
      case State::share_name:
        if (ch == '\\') {
          mScan.first_folder = here;
          ++mFolders;
          mState = State::after_backslash;
        }
        return true;
      case State::after_colon:
        if (ch == '.') {
          mScan.first_folder = here;
          dot_run(here);
        } else if (ch == '\\') {
          mScan.first_folder = here;
          folder_ends();
        } else {
          mScan.first_folder = mScan.name = here;
          mState = State::in_name;
        }
        return true;
      default:
        return true;
    }
  }

  // Folders, the name and the extension, each ended by a backslash or the end of the text.
  bool step_folders(size_t here, char ch) {
    switch (mState) {
      case State::after_backslash:
        if (ch == '.') {
          dot_run(here);
        } else if (ch == '\\') {
          fail(mScan, errCharNotExpected, "\\\\", here);
          return false;
        } else {
          mScan.name = here;
          mState = State::in_name;
        }
        return true;
      case State::in_name:
        if (ch == '.') {
          dot_run(here);
        } else if (ch == '\\') {
          folder_ends();
        }
        return true;
      case State::dot_run:
        if (ch == '.') {
          if (mScan.name == npos) mScan.name = mScan.dot;
          mScan.dot = here;
          ++mDots;
        } else if (ch == '\\') {
          // Only ".." may stand as a folder; ".", "name." and "..." may not.
          if (mDots != 2) {
            fail(mScan, errCharNotExpected, ".\\", here);
            return false;
          }
          folder_ends();
        } else {
          mState = State::in_extension;
        }
        return true;
      case State::in_extension:
        if (ch == '.') {
          if (mScan.name == npos) mScan.name = mScan.dot;
          mScan.dot = here;
        } else if (ch == '\\') {
          folder_ends();
        }
        return true;
      default:
        return true;
    }
  }

  void dot_run(size_t here) {
    mScan.dot = here;
    mDots = 1;
    mState = State::dot_run;
  }
  // A "\" closes a folder: the name and extension seen so far were the folder's.
  void folder_ends() {
    mScan.name = mScan.dot = npos;
    ++mFolders;
    mState = State::after_backslash;
  }
  // The first character of a path, at its start or after the long-path prefix, when it is no "\".
  void path_start(size_t here, char ch) {
    if (ch == '.') {
      mScan.first_folder = here;
      dot_run(here);
    } else if (is_letter(ch)) {
      mScan.root = mScan.first_folder = mScan.name = here;
      mState = State::drive_letter;
    } else {
      mScan.first_folder = mScan.name = here;
      mState = State::in_name;
    }
  }
  // The character after a single leading "\" that is no second "\": the "\" was folder 1.
  void root_folder_ends(size_t here, char ch) {
    mScan.root = npos;
    ++mFolders;
    if (ch == '.') {
      dot_run(here);
    } else {
      mScan.name = here;
      mState = State::in_name;
    }
  }

  rFileNameScan& mScan;
  State mState = State::begin;
  int mDots = 0;         // dots in the current run
  int64_t mFolders = 0;  // folders closed so far
};
}  // namespace

size_t rFileNameScan::PrefixFreeStart() const {
  if (prefix == npos) return 0;
  if (DirectoryStart() != npos) return DirectoryStart();
  return FileNameStart() != npos ? FileNameStart() : 0;
}

rFileNameScan file_name_scan(std::string_view text) {
  rFileNameScan s;
  PathScanner scanner(s);
  for (size_t here = 0; here < text.size(); ++here) {
    if (!scanner.step(here, text[here])) return s;
  }
  scanner.finish(text.size());
  return s;
}

cFileName::cFileName(std::string_view path) { Assign(path); }

cFileName::cFileName(std::string_view directory, std::string_view name, std::string_view extension) {
  AssignParts(directory, name, extension);
}

bool cFileName::Identify(int32_t id) const { return id == id_cFileName || cBase::Identify(id); }

bool cFileName::replace(std::string text) {
  mPath = std::move(text);
  ClearCache();
  return true;
}

bool cFileName::Assign(std::string_view path) {
  return guarded(mLastError, [&] { replace(std::string(path)); });
}

bool cFileName::Assign(const char* path) {
  return guarded(mLastError, [&] {
    if (path == nullptr) error_raise_check(errPreCondition, "{path=NIL}");
    replace(std::string(path));
  });
}

bool cFileName::assign_parts(std::string_view directory, std::string_view name, std::string_view extension) {
  return guarded(mLastError, [&] {
    std::string text;
    text.reserve(directory.size() + name.size() + extension.size() + 2);
    text.append(directory);
    if (!directory.empty() && directory.back() != ':' && directory.back() != '\\') text += '\\';
    text.append(name);
    if (!extension.empty() && extension.front() != '.') text += '.';
    text.append(extension);
    replace(std::move(text));
  });
}

bool cFileName::AssignParts(std::string_view directory, std::string_view name, std::string_view extension) {
  return assign_parts(directory, name, extension);
}

bool cFileName::AssignParts(const char* directory, const char* name, const char* extension) {
  auto view = [](const char* p) { return p != nullptr ? std::string_view(p) : std::string_view(); };
  return assign_parts(view(directory), view(name), view(extension));
}

bool cFileName::scan(rFileNameScan& s) const {
  s = file_name_scan(*mPath);
  return s.code == 0;
}

bool cFileName::SetName(std::string_view name) {
  if (!mPath) return assign_parts({}, name, {});
  return guarded(mLastError, [&] {
    rFileNameScan s;
    if (!scan(s)) error_raise(errPrivateCall, "{Self.scan_buffer}");
    mFolderCount = s.folders;
    const std::string_view text = *mPath;
    const size_t from = s.PrefixFreeStart();
    const size_t to = s.FileNameStart() != npos ? s.FileNameStart() : text.size();
    std::string out(text.substr(from, to - from));
    out.append(name);
    if (s.dot != npos) out.append(text.substr(s.dot));
    replace(std::move(out));
  });
}

bool cFileName::SetExtension(std::string_view extension) {
  if (!mPath) return assign_parts({}, {}, extension);
  return guarded(mLastError, [&] {
    rFileNameScan s;
    if (!scan(s)) error_raise(errPrivateCall, "{Self.scan_buffer}");
    mFolderCount = s.folders;
    const std::string_view text = *mPath;
    const size_t from = s.PrefixFreeStart();
    const size_t to = s.dot != npos ? s.dot : text.size();
    std::string out(text.substr(from, to - from));
    if (!extension.empty() && extension.front() != '.') out += '.';
    out.append(extension);
    replace(std::move(out));
  });
}

std::optional<std::string>& cFileName::cache_of(Part which) {
  switch (which) {
    case Part::file_name:
      return mFileName;
    case Part::directory:
      return mDirectory;
    case Part::name:
      return mName;
    case Part::extension:
      break;
  }
  return mExtension;
}

const char* cFileName::part(Part which) {
  std::optional<std::string>& cache = cache_of(which);
  if (cache) return cache->c_str();
  return guarded(mLastError, "", [&]() -> const char* {
    if (!mPath) error_raise(errInvariant, "{path=NIL}");
    rFileNameScan s;
    if (!scan(s)) error_raise(errPrivateCall, "{Self.scan_buffer}");
    mFolderCount = s.folders;
    const std::string_view text = *mPath;
    auto slice = [&](size_t from, size_t to) {
      if (from == npos) return std::string();
      return std::string(text.substr(from, to == npos ? npos : to - from));
    };
    switch (which) {
      case Part::file_name:
        cache = slice(s.FileNameStart(), npos);
        break;
      case Part::directory:
        cache = slice(s.DirectoryStart(), s.FileNameStart());
        break;
      case Part::name:
        cache = slice(s.name, s.dot);
        break;
      case Part::extension:
        cache = slice(s.dot, npos);
        break;
    }
    return cache->c_str();
  });
}

const char* cFileName::FileName() { return part(Part::file_name); }
const char* cFileName::Directory() { return part(Part::directory); }
const char* cFileName::Name() { return part(Part::name); }
const char* cFileName::Extension() { return part(Part::extension); }

const char* cFileName::Folder(int32_t n) {
  if (mFolder && mFolderIndex == n) return mFolder->c_str();
  mFolder.reset();
  mFolderIndex = 0;
  return guarded(mLastError, "", [&]() -> const char* {
    if (!mPath) error_raise(errInvariant, "{path=NIL}");
    rFileNameScan s;
    if (!scan(s)) error_raise(errPrivateCall, "{Self.scan_buffer}");
    mFolderCount = s.folders;
    if (s.folders <= 0 || s.first_folder == npos) error_raise(errInvariant, "{path=NIL}");
    if (n < 1 || n > s.folders) error_raise(errInvariant, "{from=NIL}");
    const std::string_view text = *mPath;
    const size_t end = s.FileNameStart() != npos ? s.FileNameStart() : text.size();
    const std::string_view folders = text.substr(s.first_folder, end - s.first_folder);
    // Folder 1 starts the folder part; each "\" after that starts the next one.
    size_t start = n == 1 ? 0 : npos;
    if (n > 1) {
      int32_t j = 1;
      for (size_t i = 0; i < folders.size(); ++i) {
        if (folders[i] == '\\' && ++j == n) {
          start = i + 1;
          break;
        }
      }
    }
    if (start == npos || start >= folders.size()) error_raise(errInvariant, "{from=NIL}");
    // A "\" at the start of folder 1 is the root: the answer ends right there.
    const size_t stop = folders.find('\\', start);
    mFolder = std::string(folders.substr(start, stop == npos ? npos : stop - start + 1));
    mFolderIndex = n;
    return mFolder->c_str();
  });
}

const char* cFileName::LastFolder() {
  mLastError = errInvariant;
  if (!mPath) return "";
  rFileNameScan s;
  if (!scan(s)) {
    mLastError = errPrivateCall;
    return "";
  }
  mLastError = errNone;
  mFolderCount = s.folders;
  return s.folders > 0 ? Folder(s.folders) : "";
}

const char* cFileName::FullName() {
  if (!mPath) {
    mLastError = errInvariant;
    return "";
  }
  mLastError = errNone;
  // Also past a "\\?" without its last "\": such a text fails the scan, and the rest is what it names.
  mPrefixFree = 0;
  if (mPath->compare(0, 3, "\\\\?") == 0) mPrefixFree = (mPath->size() > 3 && (*mPath)[3] == '\\') ? 4 : 3;
  return mPath->c_str() + mPrefixFree;
}

const char* cFileName::LongPath() {
  if (!mPath) {
    mLastError = errInvariant;
    return "";
  }
  return guarded(mLastError, "", [&]() -> const char* {
    std::string& text = *mPath;
    if (text.compare(0, kLongPrefix.size(), kLongPrefix) == 0) {
      if (text.size() - kLongPrefix.size() <= kMaxPath) text.erase(0, kLongPrefix.size());
    } else if (text.size() > kMaxPath) {
      text.insert(0, kLongPrefix);
    }
    mPrefixFree = text.compare(0, kLongPrefix.size(), kLongPrefix) == 0 ? kLongPrefix.size() : 0;
    return text.c_str();
  });
}

bool cFileName::ExpandPath() {
  return guarded(mLastError, [&] {
    if (!mPath) error_raise(errInvariant, "{path=NIL}");
    // The platform takes paths of any length, so the text goes as it is: the long-path form is only
    // for the path syntax's home platform, and a failure must not leave the text changed.
    const platform::result<std::string> full = platform::full_path(*mPath);
    if (full.error.code == platform::fault::out_of_memory) error_raise(errNEnoughMem, "{mem_alloc}");
    if (!full.ok()) error_raise(errWinAPICall, "{full_path}");
    replace(full.value);
  });
}

cFileName* cFileName::Clone() const {
  return guarded_answer(static_cast<cFileName*>(nullptr), [&] { return new cFileName(*this); });
}

void cFileName::ClearCache() {
  mFileName.reset();
  mDirectory.reset();
  mFolder.reset();
  mName.reset();
  mExtension.reset();
  mFolderIndex = 0;
  mPrefixFree = 0;
}

}  // namespace pmk
