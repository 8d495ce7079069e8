// Editing own storage: Modify, SetLength, Insert and Delete, widening of the storage units, and the
// storing of a feed's code points.
#include <algorithm>

#include "framework/pmk_encoding.h"

namespace pmk {

namespace {
// The narrowest unit that holds a code point.
int32_t unit_for(int32_t cp) { return cp > 0xFFFF ? 4 : cp > 0xFF ? 2 : 1; }

// Releases a full string on the way out unless it was handed on.
struct FullStringHold {
  // Owns the full string while steps that may raise are still running; the destructor frees it on
  // each way out unless release() has cleared s first.
  tFullString s = nullptr;
  ~FullStringHold() {
    if (s != nullptr) fullstring_free(s);
  }
  tFullString release() {
    tFullString r = s;
    s = nullptr;
    return r;
  }
};
// Units of a string type: the first `current` copied through copy_point, the rest `pad`.
template <class S, class Copy>
S units_of(int32_t length, int32_t current, int32_t pad, Copy& copy_point) {
  using Unit = typename S::value_type;
  // All units start as pad and the first `current` are then overwritten: with length 5 and current
  // 3, indexes 3 and 4 keep the pad. copy_point may raise halfway, which destroys only this local
  // string.
  S s(static_cast<size_t>(length), static_cast<Unit>(pad));
  for (int32_t i = 0; i < current; ++i) s[i] = static_cast<Unit>(copy_point(i));
  return s;
}
}  // namespace

// The old storage is freed before the move, so text must be a finished string that does not depend
// on it. source gets the address of the member string, not of its characters, and so stays right
// when a later append or insert reallocates them.
void cEncoding::own_set(std::string&& text) {
  free_storage();
  mOwn8 = std::move(text);
  mDataSource.kind = cnSourceCharString;
  mDataSource.source = &mOwn8;
}

void cEncoding::own_set(std::u16string&& text) {
  free_storage();
  mOwn16 = std::move(text);
  mDataSource.kind = cnSourceWideString;
  mDataSource.source = &mOwn16;
}

// index is 0-based. The casts keep only the low bits, so the unit must already be wide enough;
// Modify calls widen_for first for that reason.
void cEncoding::unit_set(int32_t index, int32_t value) {
  switch (mDataSource.kind) {
    case cnSourceCharString:
      mOwn8[index] = static_cast<char>(value);
      return;
    case cnSourceWideString:
      mOwn16[index] = static_cast<char16_t>(value);
      return;
    case cnSourceFullString:
      // fullstring_set counts from 1, hence index + 1.
      if (!fullstring_set(mOwnFull, index + 1, value)) error_raise(errPMKCall, "{fullstring_set}");
      return;
    default:
      error_raise(errInvariant, "{mDataSource.kind}");
  }
}

// For a full string, source holds the buffer pointer itself, and the lengths are cached beside it.
// Each operation that sets mOwnFull or changes its length has to end here, or views of the data
// source would go stale.
void cEncoding::own_fullstring_sync() {
  mDataSource.source = mOwnFull;
  mDataSource.total = mDataSource.length = fullstring_length(mOwnFull);
}

int32_t cEncoding::SetUnitSize(int32_t length, int32_t unit, int32_t pad) {
  const bool own = mDataSource.owns != 0 && (mDataSource.kind == cnSourceCharString ||
                                             mDataSource.kind == cnSourceWideString ||
                                             mDataSource.kind == cnSourceFullString);
  if (!own || length < 0) return errEncoding_DataWriteFailure;
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    const int32_t current = Length();
    // A shorter request does not cut: asking for 3 with 5 characters stored keeps 5. Shortening is
    // SetLength's work.
    length = std::max(length, current);
    if (unit != 1 && unit != 2 && unit != 4) error_raise(errNotExpected, "{new_eu<>(EU_WIDE or EU_FULL)}");
    if (!encoding_unit_valid(mDataSource.enunit)) error_raise(errNotExpected, "{mDataSource.enunit}");
    if (length > current) {
      if (pad < 0) error_raise(errNotExpected, "{padd<0}");
      if (unit == 1 && pad > 0xFF) error_raise(errNotExpected, "{padd>$FF}");
      if (unit == 2 && pad > 0xFFFF) error_raise(errNotExpected, "{padd>$FFFF}");
    }
    // The new storage is complete before the old one goes, so a failure leaves the encoding as it was.
    auto copy_point = [&](int32_t i) {
      // unit_at reads through the present kind and source, so this works only until own_set or
      // free_storage replaces them. A value too big for the new unit raises instead of being
      // truncated, which is what refuses a lossy narrowing.
      const int32_t v = unit_at(i);
      if (unit == 1 && v > 0xFF) error_raise(errNotExpected, "{copy>$FF}");
      if (unit == 2 && v > 0xFFFF) error_raise(errNotExpected, "{copy>$FFFF}");
      return v;
    };
    if (unit == 1) {
      own_set(units_of<std::string>(length, current, pad, copy_point));
    } else if (unit == 2) {
      own_set(units_of<std::u16string>(length, current, pad, copy_point));
    } else {
      FullStringHold fs{fullstring_create(length)};
      if (fs.s == nullptr) error_raise(errNEnoughMem, "{fullstring_create}");
      if (!fullstring_setlength(fs.s, length, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
      for (int32_t i = 0; i < length; ++i) fs.s[i] = i < current ? copy_point(i) : pad;
      // By now the loop has read every old character. Freeing comes before the assignment because
      // mOwnFull may still hold the old string, and release() stops the holder from freeing the
      // new one.
      free_storage();
      mOwnFull = fs.release();
      mDataSource.kind = cnSourceFullString;
    }
    mDataSource.enunit = static_cast<uint8_t>(unit);
    mDataSource.from = 0;
    if (unit == 4)
      own_fullstring_sync();
    else
      mDataSource.total = mDataSource.length = length;
    return length;
  });
}

bool cEncoding::widen_for(int32_t cp) {
  // Units only grow here: 0xFF fits 1 byte, 0x100 asks for 2, 0x10000 for 4. The length passed is
  // the current one, so the blank is never written.
  return unit_for(cp) <= mDataSource.enunit || SetUnitSize(Length(), unit_for(cp), 32) >= 0;
}

int32_t cEncoding::Modify(int32_t position, int32_t cp) {
  if (!IsModifiable()) return errEncoding_DataWriteFailure;
  const int32_t length = Length();
  if (position < 1 || position > length) return errEncoding_NoDataAtThatPosition;
  if (cp < 0) return errEncoding_TextPointOutOfRange;
  // Widening may replace the storage and its kind, so it comes before the old character is read
  // and the new one set.
  if (!widen_for(cp)) return errEncoding_TextPointOutOfRange;
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    const int32_t old = unit_at(position - 1);
    unit_set(position - 1, cp);
    return old;
  });
}

int32_t cEncoding::SetLength(int32_t length, int32_t pad) {
  if (!IsResizable() || length < 0) return errEncoding_DataWriteFailure;
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    const int32_t current = Length();
    const uint8_t kind = mDataSource.kind;
    if (length > current) {
      if (pad < 0) error_raise(errNotExpected, "{padd<0}");
      // A pad too wide for the unit is handled by one rebuild that widens and lengthens together.
      // Two 1-byte characters set to length 4 with pad 0x20AC become four 2-byte units, the last
      // two holding the pad.
      if (kind != cnSourceFullString && unit_for(pad) > mDataSource.enunit) {
        if (SetUnitSize(length, unit_for(pad), pad) < 0) error_raise(errPrivateCall, "{ds_grow_to_encoding_units}");
      } else if (kind == cnSourceCharString) {
        mOwn8.append(static_cast<size_t>(length - current), static_cast<char>(pad));
      } else if (kind == cnSourceWideString) {
        mOwn16.append(static_cast<size_t>(length - current), static_cast<char16_t>(pad));
      } else {
        if (!fullstring_setlength(mOwnFull, length, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
        // Writes pad into each added place, whatever the length call left there.
        std::fill(mOwnFull + current, mOwnFull + length, pad);
      }
    } else if (length < current) {
      if (kind == cnSourceCharString) {
        mOwn8.resize(static_cast<size_t>(length));
      } else if (kind == cnSourceWideString) {
        mOwn16.resize(static_cast<size_t>(length));
      } else if (!fullstring_setlength(mOwnFull, length, 32)) {
        error_raise(errPMKCall, "{fullstring_setlength}");
      }
    }
    // Tests the present kind, not the saved one, since the rebuild above may have turned a string
    // into a full string.
    if (mDataSource.kind == cnSourceFullString) own_fullstring_sync();
    const int32_t now = Length();
    // A cursor beyond the new end moves to the last character: cut to 4, cursor 7 becomes 3. A
    // cursor equal to the new length stays, meaning nothing is left to read; an empty text gives
    // 0.
    if (mDataSource.cursor > now) mDataSource.cursor = std::max(now - 1, 0);
    return now;
  });
}

int32_t cEncoding::Insert(int32_t position, int32_t count, int32_t pad) {
  if (!IsResizable()) return errEncoding_DataWriteFailure;
  if (count <= 0) return errEncoding_WrongInputParameters;
  const int32_t length = Length();
  // The position must name an existing character, so Insert cannot append or fill an empty text;
  // SetLength does that.
  if (position < 1 || position > length) return errEncoding_NoDataAtThatPosition;
  if (pad < 0) return errEncoding_TextPointOutOfRange;
  if (!widen_for(pad)) return errEncoding_TextPointOutOfRange;
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    // The sum is taken in 64 bits because two int32_t values could overflow before the comparison.
    if (int64_t{length} + count > INT32_MAX) error_raise(errPreCondition, "{Length+count>MaxInt}");
    const size_t at = static_cast<size_t>(position - 1);
    switch (mDataSource.kind) {
      case cnSourceCharString:
        mOwn8.insert(at, static_cast<size_t>(count), static_cast<char>(pad));
        break;
      case cnSourceWideString:
        mOwn16.insert(at, static_cast<size_t>(count), static_cast<char16_t>(pad));
        break;
      default:
        if (!fullstring_setlength(mOwnFull, length + count, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
        // The tail moves right over itself, so it is copied from its end. With length 5, position
        // 2 and count 3, indexes 1 to 4 go to 4 to 7, and 1 to 3 then take the pad.
        std::copy_backward(mOwnFull + at, mOwnFull + length, mOwnFull + length + count);
        std::fill(mOwnFull + at, mOwnFull + at + count, pad);
        own_fullstring_sync();
    }
    // The cursor lands on the first inserted character.
    mDataSource.cursor = position - 1;
    return count;
  });
}

int32_t cEncoding::Delete(int32_t position, int32_t count) {
  if (!IsResizable()) return errEncoding_DataWriteFailure;
  if (count <= 0) return errEncoding_WrongInputParameters;
  const int32_t length = Length();
  if (position < 1 || position > length) return errEncoding_NoDataAtThatPosition;
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    // With length 5, position 4 and count 10, only 2 characters remain to remove, and 2 is
    // returned.
    count = std::min(count, length - position + 1);
    const size_t at = static_cast<size_t>(position - 1);
    switch (mDataSource.kind) {
      case cnSourceCharString:
        mOwn8.erase(at, static_cast<size_t>(count));
        break;
      case cnSourceWideString:
        mOwn16.erase(at, static_cast<size_t>(count));
        break;
      default:
        // The tail is moved down before the cut, which would otherwise drop characters still
        // needed.
        std::copy(mOwnFull + at + count, mOwnFull + length, mOwnFull + at);
        if (!fullstring_setlength(mOwnFull, length - count, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
        own_fullstring_sync();
    }
    // The cursor lands on the character that followed the removed ones, or at the end if none did.
    mDataSource.cursor = position - 1;
    return count;
  });
}

int32_t cEncoding::StoreFeed(int32_t first, rDataFeed& feed) {
  // While own storage awaits filling, base carries the expected length. It only sizes the first
  // allocation, since the loop sets the real length, so a poor estimate does no harm. Zero or an
  // oversized value falls back to 30.
  const int32_t hint = mDataSource.base > 0 && mDataSource.base <= INT32_MAX ? static_cast<int32_t>(mDataSource.base) : 30;
  mDataSource.base = 0;
  FullStringHold work{fullstring_create(hint)};
  if (work.s == nullptr) return errEncoding_BufferCreate;
  int32_t count = 0;
  int32_t largest = 0;
  int32_t v = first;
  const bool stored = guarded(mLastError, [&] {
    // Code -2 ends the text normally. Another negative value leaves the body early, drops what was
    // collected and keeps the present storage; the last line then returns that value.
    while (v != errEncoding_NoDataAtThatPosition) {
      if (v < 0) return;
      largest = std::max(largest, v);
      ++count;
      if (!fullstring_setlength(work.s, count, 32)) error_raise(errPMKCall, "{fullstring_setlength}");
      if (!fullstring_set(work.s, count, v)) error_raise(errPMKCall, "{fullstring_set}");
      v = feed_next(&feed);
    }
    if (count == 0) return;
    // The largest value decides the unit for the whole text: 0x41 followed by 0x3B1 gives 2 bytes
    // per character. That is why everything is collected in 32-bit units first, and why the
    // narrowing below loses nothing.
    const int32_t unit = unit_for(largest);
    if (unit == 1) {
      own_set(std::string(work.s, work.s + count));
    } else if (unit == 2) {
      own_set(std::u16string(work.s, work.s + count));
    } else {
      free_storage();
      mOwnFull = work.release();
      mDataSource.kind = cnSourceFullString;
    }
    mDataSource.enunit = static_cast<uint8_t>(unit);
    mDataSource.access = cnAccessResizable;
    mDataSource.owns = 1;
    mDataSource.from = 0;
    mDataSource.cursor = 0;
    mDataSource.total = mDataSource.length = count;
    if (unit == 4) own_fullstring_sync();
  });
  if (!stored) return errEncoding_BufferCreate;
  return v < 0 && v != errEncoding_NoDataAtThatPosition ? v : count;
}

// Both entry points read the feed to its end in this class; being virtual, they can differ in a
// derived one.
int32_t cEncoding::StoreFeedAll(int32_t first, rDataFeed& feed) { return StoreFeed(first, feed); }

}  // namespace pmk
