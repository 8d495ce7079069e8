/*
 * Presents text from strings, raw buffers, streams or another encoding as one sequence of units,
 * read singly through a cursor or copied out whole. Attaching records a view on a source the
 * caller keeps alive; adopting pulls the text through an rDataFeed into storage owned by the
 * object. Both routes end in mDataSource, the record that Length, unit_at and CopyData work from,
 * and the cursor reads and the feeding session all go through unit_at. Positions in the interface
 * count from 1, while the cursor inside counts from 0. Raised errors are caught by the guarded
 * wrappers and come back as negative codes.
 */
#include "framework/pmk_encoding.h"

#include <cstring>

#include "framework/pmk_convert.h"
#include "framework/pmk_encoding_unicode.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_localization.h"

namespace pmk {

// Stays 0 until pmk_encoding_startup has run; Identify compares against it, so start-up has to
// come first.
int32_t id_cEncoding = 0;

namespace {
// Counts start-up calls so that only the first one registers the class identifier. It never goes
// down again.
int g_encoding_startups = 0;
bool g_encoding_shut_down = false;

// The two codes double as the request: each is the error its caller returns when PrepareSource
// refuses, and PrepareSource picks its work by it.
constexpr int32_t kAttachCode = errEncoding_SourceDataCompatibility;  // -11: PrepareSource for an attach
constexpr int32_t kAdoptCode = errEncoding_BufferCreate;              // -13: PrepareSource for an adopt


// Whether `chain` is `self` or reads, through views on views, from `self`.
bool reads_from(const cEncoding* chain, const cEncoding* self) {
  // The walk ends because AttachEncoding refuses a view that would close a ring; a nil chain gives
  // false. The cast back is exact, as AttachEncoding passes on a cEncoding pointer as the source.
  while (chain != nullptr) {
    if (chain == self) return true;
    const rDataSource& ds = chain->DataSource();
    chain = ds.kind == cnSourceEncoding ? static_cast<const cEncoding*>(ds.source) : nullptr;
  }
  return false;
}
}  // namespace

void pmk_encoding_startup() {
  // The count rises even on a repeated call, so a second start-up keeps the identifier that
  // objects already answer to.
  if (g_encoding_startups++ > 0) return;
  class_id_new(id_cEncoding);
}

void pmk_encoding_shutdown() {
  // The module holds nothing beyond its identifier; the registries belong to pmk_base's shut-down.
  if (g_encoding_startups == 0 || g_encoding_shut_down) return;
  // Set once, which makes repeated shut-downs do nothing; a shut-down before any start-up leaves
  // it unset.
  g_encoding_shut_down = true;
}

cEncoding::cEncoding() = default;

// Frees only adopted text. An attached source belongs to the caller and is left untouched.
cEncoding::~cEncoding() { free_storage(); }

bool cEncoding::Identify(int32_t id) const { return id == id_cEncoding || cBase::Identify(id); }

// Swapping with an empty temporary gives the memory back, where clear() could keep the capacity.
// Afterwards mDataSource may still point at the freed full string, so callers must reset or refill
// it, as Detach and PrepareSource do.
void cEncoding::free_storage() {
  if (mOwnFull != nullptr) fullstring_free(mOwnFull);
  mOwnFull = nullptr;
  std::string().swap(mOwn8);
  std::u16string().swap(mOwn16);
}

// Ends either kind of association. The record is reset right after the storage goes, so no pointer
// to freed text remains; calling it on an unassociated object is harmless.
bool cEncoding::Detach() {
  free_storage();
  mDataSource = rDataSource{};
  return true;
}

// For an attach there is nothing to prepare, as the caller's memory is read in place. For an adopt
// it chooses the own storage by unit width: 1 takes mOwn8, 2 takes mOwn16, 4 takes a new full
// string. Any other width or code is refused.
bool cEncoding::PrepareSource(int32_t code, uint8_t kind, int32_t length, int32_t unit) {
  if (code == kAttachCode) return true;
  if (code != kAdoptCode) return false;
  free_storage();
  // Built aside and assigned only at the end, so a refusal on the way leaves the detached state
  // that adopt_begin has just set up.
  rDataSource ds;
  switch (unit) {
    case 1:
      ds.kind = cnSourceCharString;
      // Points into this object itself: a plain member copy of the record into another object
      // would still refer to this one's storage.
      ds.source = &mOwn8;
      break;
    case 2:
      ds.kind = cnSourceWideString;
      ds.source = &mOwn16;
      break;
    case 4:
      mOwnFull = fullstring_create(0);
      if (mOwnFull == nullptr) return false;
      ds.kind = cnSourceFullString;
      // The same block is now named twice. Length asks mOwnFull while unit_at and CopyData read
      // ds.source, so whatever replaces the block must update both.
      ds.source = mOwnFull;
      break;
    default:
      return false;
  }
  ds.enunit = static_cast<uint8_t>(unit);
  ds.access = cnAccessResizable;
  ds.owns = 1;
  // For own storage base holds the expected length, with a negative expectation taken as 0. It is
  // no offset here: unit_at and CopyData add base for flows only.
  ds.base = length > 0 ? length : 0;
  mDataSource = ds;
  return true;
}

// Attaching.

int32_t cEncoding::attach(uint8_t kind, int32_t unit, const void* source, int32_t from, int32_t total, int64_t base) {
  // Arguments are checked before anything changes, so a refused attach leaves the old source.
  if (source == nullptr || !encoding_unit_valid(unit) || total < 0 || from < 0 || from > total)
    return errEncoding_WrongInputParameters;
  if (!Detach()) return errEncoding_CantReAssociate;
  // Flows and buffers measure from and total in bytes, the other kinds in units. A buffer of 10
  // bytes with from 3 and unit 2 has (10 - 3) / 2 = 3 units, and the odd last byte is not part of
  // the text.
  const bool bytes = kind == cnSourceFlow || kind == cnSourceBuffer;
  const int32_t length = bytes ? (total - from) / unit : total - from;
  if (!PrepareSource(kAttachCode, kind, length, unit)) return errEncoding_SourceDataCompatibility;
  rDataSource ds;
  ds.enunit = static_cast<uint8_t>(unit);
  ds.kind = kind;
  ds.from = from;
  ds.base = base;
  ds.total = total;
  ds.length = length;
  ds.source = const_cast<void*>(source);
  mDataSource = ds;
  // The length was fixed above, so the view does not grow when the caller's text does.
  return Length();
}

int32_t cEncoding::AttachCharString(const std::string& text, int32_t from) {
  return attach(cnSourceCharString, 1, &text, from, encoding_length32(text.size()), 0);
}

int32_t cEncoding::AttachWideString(const std::u16string& text, int32_t from) {
  return attach(cnSourceWideString, 2, &text, from, encoding_length32(text.size()), 0);
}

int32_t cEncoding::AttachFullString(const int32_t* text, int32_t from) {
  // A nil text is refused by attach, which checks the pointer before it uses the length; the same
  // holds for the zero-terminated variants below.
  return attach(cnSourceFullString, 4, text, from, fullstring_length(text), 0);
}

int32_t cEncoding::AttachFlow(cFlow* flow, int32_t unit, int64_t offset, int64_t length, int32_t from) {
  // The stream is asked for its state only after the plain arguments pass, and for its size only
  // after the seek to offset worked. The limit on length exists because the record keeps total in
  // 32 bits. The check moves the stream's position.
  if (flow == nullptr || offset < 0 || length < 0 || length > INT32_MAX || !flow->IsOpened() || !flow->IsReadable() ||
      !flow->Seek(offset) || flow->Size() - offset < length)
    return errEncoding_WrongInputParameters;
  return attach(cnSourceFlow, unit, flow, from, static_cast<int32_t>(length), offset);
}

int32_t cEncoding::AttachBuffer(const void* block, int32_t unit, int32_t size, int32_t from) {
  // Here size and from are bytes. A negative size is refused in attach as a negative total.
  return attach(cnSourceBuffer, unit, block, from, size, 0);
}

int32_t cEncoding::AttachPChar(const char* text, int32_t from) {
  return attach(cnSourcePChar, 1, text, from, encoding_length32(pchar_length(text)), 0);
}

int32_t cEncoding::AttachPWideChar(const char16_t* text, int32_t from) {
  return attach(cnSourcePWideChar, 2, text, from, encoding_length32(pwidechar_length(text)), 0);
}

int32_t cEncoding::AttachPUCS4(const char32_t* text, int32_t from) {
  return attach(cnSourcePUCS4, 4, text, from, encoding_length32(pucs4_length(text)), 0);
}

int32_t cEncoding::AttachEncoding(cEncoding* other) {
  // A view that reads, through other views, from itself would never end.
  if (other == nullptr || reads_from(other, this)) return errEncoding_WrongInputParameters;
  // The length is a snapshot of the other text. An encoding with no source answers a negative
  // length and is attached as an empty text.
  const int32_t length = other->Length();
  return attach(cnSourceEncoding, 4, other, 0, length < 0 ? 0 : length, 0);
}

// Adopting.

int32_t cEncoding::adopt_begin(int32_t unit, int32_t expected) {
  // From here on the old text is gone, even if the feed fails later, so callers finish their
  // argument checks before they call this. On success the object is an empty, resizable text.
  if (!Detach()) return errEncoding_CantReAssociate;
  if (!PrepareSource(kAdoptCode, cnSourceNone, expected, unit)) return errEncoding_BufferCreate;
  return 0;
}

int32_t cEncoding::adopt_feed(rDataFeed& feed, int32_t first, int32_t from, bool all) {
  // Steps over the first `from` units by reading them. If the feed ends with the no-data code,
  // skipping 3 units of "abc" leaves the loop with that code and stores nothing, which answers 0;
  // skipping 4 meets the code inside the loop and returns it as an error.
  for (int32_t i = 0; i < from; ++i) {
    if (first < 0) return first;
    first = feed_next(&feed);
  }
  // An empty remainder is a valid empty text, so the end code becomes 0 stored units instead of an
  // error.
  if (first == errEncoding_NoDataAtThatPosition) return 0;
  if (first < 0) return first;
  return all ? StoreFeedAll(first, feed) : StoreFeed(first, feed);
}

int32_t cEncoding::adopt_text(int32_t unit, int32_t length, int32_t from, bool insertable, const void* text,
                              int32_t (*open)(const void* text, rDataFeed* feed, bool insertable)) {
  // The text must lie outside this encoding's own storage, because adopt_begin releases that
  // storage before the feed is opened.
  if (text == nullptr || length < 0 || from < 0) return errEncoding_WrongInputParameters;
  const int32_t r = adopt_begin(unit, length - from);
  if (r < 0) return r;
  rDataFeed feed;
  // The feed is opened while the arguments are evaluated, so it is filled before adopt_feed's body
  // runs. It is closed below whether or not storing worked.
  const int32_t n = adopt_feed(feed, open(text, &feed, insertable), from, false);
  feed_close(&feed);
  return n;
}

int32_t cEncoding::AdoptCharString(const std::string& text, int32_t from, bool insertable) {
  // The lambda captures nothing and so converts to the plain function pointer adopt_text expects.
  // Its cast must name exactly the type whose address is passed as text; the variants below follow
  // the same pattern.
  return adopt_text(1, encoding_length32(text.size()), from, insertable, &text, [](const void* t, rDataFeed* f, bool i) {
    return feed_open_charstring(*static_cast<const std::string*>(t), f, i);
  });
}

int32_t cEncoding::AdoptWideString(const std::u16string& text, int32_t from, bool insertable) {
  return adopt_text(2, encoding_length32(text.size()), from, insertable, &text, [](const void* t, rDataFeed* f, bool i) {
    return feed_open_widestring(*static_cast<const std::u16string*>(t), f, i);
  });
}

int32_t cEncoding::AdoptFullString(const int32_t* text, int32_t from, bool insertable) {
  return adopt_text(4, fullstring_length(text), from, insertable, text, [](const void* t, rDataFeed* f, bool i) {
    return feed_open_fullstring(static_cast<const int32_t*>(t), f, i);
  });
}

int32_t cEncoding::AdoptPChar(const char* text, int32_t from, bool insertable) {
  return adopt_text(1, encoding_length32(pchar_length(text)), from, insertable, text, [](const void* t, rDataFeed* f, bool i) {
    return feed_open_pchar(static_cast<const char*>(t), f, i);
  });
}

int32_t cEncoding::AdoptPWideChar(const char16_t* text, int32_t from, bool insertable) {
  return adopt_text(2, encoding_length32(pwidechar_length(text)), from, insertable, text,
                    [](const void* t, rDataFeed* f, bool i) { return feed_open_pwidechar(static_cast<const char16_t*>(t), f, i); });
}

int32_t cEncoding::AdoptPUCS4(const char32_t* text, int32_t from, bool insertable) {
  return adopt_text(4, encoding_length32(pucs4_length(text)), from, insertable, text,
                    [](const void* t, rDataFeed* f, bool i) { return feed_open_pucs4(static_cast<const char32_t*>(t), f, i); });
}

int32_t cEncoding::AdoptFlow(cFlow* flow, int32_t unit, int64_t offset, int64_t length, int32_t from,
                             bool insertable) {
  // Offset, length and from are bytes. The unit is checked here because the division below needs
  // it to be non-zero, and length < from is refused so that the expected count is not negative.
  if (flow == nullptr || !encoding_unit_valid(unit) || offset < 0 || from < 0 || length < from)
    return errEncoding_WrongInputParameters;
  const int64_t expected = (length - from) / unit;
  // The expectation is capped to fit 32 bits. With length 10, from 2 and unit 4 it is 2 units.
  const int32_t r = adopt_begin(unit, expected > INT32_MAX ? INT32_MAX : static_cast<int32_t>(expected));
  if (r < 0) return r;
  rDataFeed feed;
  // The skipped bytes are already part of the offset, hence the 0 for from in adopt_feed; passing
  // it again would skip twice, and in units.
  const int32_t first = feed_open_flow(flow, unit, &feed, offset + from, length - from, insertable);
  const int32_t n = adopt_feed(feed, first, 0, false);
  feed_close(&feed);
  return n < 0 ? n : Length();
}

int32_t cEncoding::AdoptBuffer(const void* data, int32_t unit, int32_t size, int32_t from, bool insertable) {
  if (!encoding_unit_valid(unit)) return errEncoding_WrongInputParameters;
  // No data with size 0 is a way to ask for an empty, resizable text of the given unit width; from
  // is not looked at in that case.
  if (data == nullptr) {
    if (size != 0) return errEncoding_WrongInputParameters;
    return adopt_begin(unit, 0);
  }
  if (size < 0 || from < 0 || from > size) return errEncoding_WrongInputParameters;
  const int32_t r = adopt_begin(unit, (size - from) / unit);
  if (r < 0) return r;
  rDataFeed feed;
  // The byte offset is applied to the pointer, so adopt_feed has nothing left to skip.
  const int32_t first = feed_open_buffer(static_cast<const uint8_t*>(data) + from, unit, size - from, &feed, insertable);
  const int32_t n = adopt_feed(feed, first, 0, false);
  feed_close(&feed);
  return n;
}

int32_t cEncoding::AdoptEncoding(cEncoding* other, bool insertable) {
  // Adopting its own text would release it before reading it.
  if (other == nullptr || reads_from(other, this)) return errEncoding_WrongInputParameters;
  const int32_t expected = other->Length();
  // Storage starts four bytes wide, since any code point fits there. A negative expectation from
  // an unassociated source is taken as 0 by PrepareSource.
  const int32_t r = adopt_begin(4, expected);
  if (r < 0) return r;
  rDataFeed feed;
  const int32_t n = adopt_feed(feed, feed_open_encoding(other, &feed, insertable), 0, true);
  feed_close(&feed);
  return n;
}

// Kind and identity.

cEncoding* cEncoding::CreateSame() const { return new (std::nothrow) cEncoding(); }

// Copies by adopting when asked to or when the text can be changed, so that two objects never
// share a modifiable text. A read-only view is attached again to the same source, which must then
// outlive both. An unassociated object gives an unassociated copy; a failure deletes the copy,
// leaves the code in mLastError and answers nil.
cEncoding* cEncoding::Clone(bool adopt) {
  cEncoding* copy = CreateSame();
  if (copy == nullptr || !IsAssociated()) return copy;
  const rDataSource& ds = mDataSource;
  const bool ok = guarded(mLastError, [&] {
    if (adopt || ds.access != cnAccessReadOnly) {
      // Reading the text moves this encoding's cursor; the copy must not.
      const int32_t cursor = ds.cursor;
      const int32_t r = copy->AdoptEncoding(this, false);
      mDataSource.cursor = cursor;
      // The copy is stored in the narrowest unit; own storage keeps the unit it had.
      if (r < 0 || (ds.owns != 0 && copy->DataSource().enunit != ds.enunit &&
                    copy->SetUnitSize(copy->Length(), ds.enunit, 32) < 0))
        error_raise(errNEnoughMem, "{cEncoding.Adopt}");
      return;
    }
    // Starts as a failure, so a kind without a case below ends in the raise after the switch.
    int32_t r = errEncoding_WrongInputParameters;
    switch (ds.kind) {
      case cnSourceCharString:
        r = copy->AttachCharString(*static_cast<const std::string*>(ds.source), ds.from);
        break;
      case cnSourceWideString:
        r = copy->AttachWideString(*static_cast<const std::u16string*>(ds.source), ds.from);
        break;
      case cnSourceFullString:
        r = copy->AttachFullString(static_cast<const int32_t*>(ds.source), ds.from);
        break;
      case cnSourcePChar:
        r = copy->AttachPChar(static_cast<const char*>(ds.source), ds.from);
        break;
      case cnSourcePWideChar:
        r = copy->AttachPWideChar(static_cast<const char16_t*>(ds.source), ds.from);
        break;
      case cnSourcePUCS4:
        r = copy->AttachPUCS4(static_cast<const char32_t*>(ds.source), ds.from);
        break;
      case cnSourceFlow:
        // Passes the whole region with its original base, total and from, so that attach computes
        // the same length again instead of applying from twice.
        r = copy->AttachFlow(static_cast<cFlow*>(ds.source), ds.enunit, ds.base, ds.total, ds.from);
        break;
      case cnSourceBuffer:
        r = copy->AttachBuffer(ds.source, ds.enunit, ds.total, ds.from);
        break;
      case cnSourceEncoding:
        // No from is handed over because AttachEncoding sets it to 0 for every view.
        r = copy->AttachEncoding(static_cast<cEncoding*>(ds.source));
        break;
      default:
        break;
    }
    if (r < 0) error_raise(errNEnoughMem, "{cEncoding.Attach}");
  });
  if (ok) return copy;
  delete copy;
  return nullptr;
}

void cEncoding::Signature(std::string& out) const {
  // Chosen by the unit width alone, whatever kind of source is attached. CopyData puts these bytes
  // in front of the text.
  switch (mDataSource.enunit) {
    case 1:
      out = "~{cp<#ASCII>}";
      break;
    case 2:
      out = "~{cp<#UCS-2>}";
      break;
    case 4:
      out = "~{cp<#UCS-4>}";
      break;
    default:
      out.clear();  // the built-in kind has no signature of its own
  }
}

void cEncoding::ShortName(std::string& out) const { out = "UCS"; }

void cEncoding::Description(std::string& out) const {
  localize_text(0,
                "<group> Universal <region> World <full> Universal Multiple-Octet Coded Character Set "
                "<standard> ISO/IEC 10646",
                0, 0, out);
}

bool cEncoding::IsReadOnly() const { return mDataSource.access == cnAccessReadOnly; }
bool cEncoding::IsModifiable() const {
  return mDataSource.access == cnAccessModifiable || mDataSource.access == cnAccessResizable;
}
bool cEncoding::IsResizable() const { return mDataSource.access == cnAccessResizable; }
bool cEncoding::IsAssociated() const {
  // A range test: it relies on the kind constants running from cnSourceCharString to
  // cnSourceEncoding with cnSourceNone outside. A new kind has to be numbered within that range.
  return mDataSource.kind >= cnSourceCharString && mDataSource.kind <= cnSourceEncoding;
}
// In this class a unit is already the code point, so both directions are the identity. DFNext
// still goes through UnitToPoint.
int32_t cEncoding::UnitToPoint(int32_t value) const { return value; }
int32_t cEncoding::PointToUnit(int32_t value) const { return value; }

// Reading.

int32_t cEncoding::Length() const {
  const rDataSource& ds = mDataSource;
  // Own storage is measured afresh at each call, since PrepareSource leaves ds.length unset and
  // the text can change size. A view answers the length taken when it was attached.
  if (ds.owns != 0) {
    switch (ds.kind) {
      case cnSourceCharString:
        return encoding_length32(mOwn8.size());
      case cnSourceWideString:
        return encoding_length32(mOwn16.size());
      case cnSourceFullString:
        return fullstring_length(mOwnFull);
      default:
        return errEncoding_NotAssociated;
    }
  }
  return IsAssociated() ? ds.length : errEncoding_NotAssociated;
}

// Reads the unit at a 0-based index without moving the cursor. Callers check the range against
// Length first and call from inside guarded, because this can raise.
int32_t cEncoding::unit_at(int32_t index) {
  const rDataSource& ds = mDataSource;
  int32_t v = errEncoding_NotAssociated;
  switch (ds.kind) {
    case cnSourceBuffer:  // `from` counts bytes
      // The byte offset is added to the pointer before units are indexed: with from 3 and unit 2,
      // index 1 starts at byte 5.
      v = source_unit_at(ds.kind, static_cast<const uint8_t*>(ds.source) + ds.from, ds.enunit, index, 0);
      break;
    case cnSourceFlow:  // the region starts at byte base + from
      v = source_unit_at(ds.kind, ds.source, ds.enunit, index, ds.base + ds.from);
      break;
    case cnSourceNone:
      encoding_raise(errEncoding_NotAssociated, "{mDataSource.kind}");
    default:
      // Here from counts units and joins the index; the sum is made in 64 bits so that it cannot
      // overflow.
      v = source_unit_at(ds.kind, ds.source, ds.enunit, int64_t{ds.from} + index, 0);
  }
  // Read failures end the operation; other negative values (-4, -2 of a view) are its answer.
  if (v == errEncoding_DataReadFailure) encoding_raise(v, "{mDataSource.source}");
  // A source that cannot be read with these arguments is reported as not associated.
  if (v == errEncoding_WrongInputParameters) encoding_raise(errEncoding_NotAssociated, "{mDataSource.kind}");
  return v;
}

int32_t cEncoding::First() {
  return guarded(mLastError, errEncoding_DataReadFailure, [&] {
    if (Length() <= 0) return errEncoding_NoDataAtThatPosition;
    // Set before the read, so that a raised error leaves the cursor at the start; after the read
    // it stands behind the first unit.
    mDataSource.cursor = 0;
    const int32_t v = unit_at(0);
    mDataSource.cursor = 1;
    return v;
  });
}

int32_t cEncoding::Last() {
  return guarded(mLastError, errEncoding_DataReadFailure, [&] {
    const int32_t length = Length();
    if (length <= 0) return errEncoding_NoDataAtThatPosition;
    const int32_t v = unit_at(length - 1);
    // The cursor goes behind the last unit: Next then has no data, and Prev reads the last unit
    // again.
    mDataSource.cursor = length;
    return v;
  });
}

int32_t cEncoding::Get(int32_t n) {
  return guarded(mLastError, errEncoding_DataReadFailure, [&] {
    // An n out of range leaves the cursor where it was, as does a read that raises. An
    // unassociated object has a negative length, so every n fails here.
    if (n < 1 || n > Length()) return errEncoding_NoDataAtThatPosition;
    const int32_t v = unit_at(n - 1);
    // The cursor stands between units. After Get(3), Next reads unit 4, while Prev reads unit 3
    // once more.
    mDataSource.cursor = n;
    return v;
  });
}

int32_t cEncoding::SetPosition(int32_t n) {
  // Moves without reading, and clamps to existing units. With 5 units, n = 9 sets the cursor to 4,
  // so Position answers 5 and Next reads the last unit.
  const int32_t length = Length();
  if (length <= 0)
    mDataSource.cursor = 0;
  else
    mDataSource.cursor = n < 1 ? 0 : n > length ? length - 1 : n - 1;
  return Position();
}

// The 1-based number of the unit Next would read. Once the last unit has been read it is Length()
// + 1; for an empty or unassociated text it is 0.
int32_t cEncoding::Position() const { return Length() <= 0 ? 0 : mDataSource.cursor + 1; }

int32_t cEncoding::Next() {
  return guarded(mLastError, errEncoding_DataReadFailure, [&] {
    if (mDataSource.cursor < 0 || mDataSource.cursor >= Length()) return errEncoding_NoDataAtThatPosition;
    const int32_t v = unit_at(mDataSource.cursor);
    // A unit that is no code point was still read; a view whose source ended was not.
    if (v >= 0 || v == errEncoding_IllegalSourceData) ++mDataSource.cursor;
    return v;
  });
}

int32_t cEncoding::Prev() {
  return guarded(mLastError, errEncoding_DataReadFailure, [&] {
    const int32_t length = Length();
    if (mDataSource.cursor <= 0 || length <= 0) return errEncoding_NoDataAtThatPosition;
    // A cursor left beyond a text that shrank steps back onto its last character.
    if (mDataSource.cursor > length) mDataSource.cursor = length;
    // Steps back before reading, so the cursor ends in front of the unit returned and repeated
    // calls walk toward the start.
    --mDataSource.cursor;
    return unit_at(mDataSource.cursor);
  });
}

// Copies the raw units, optionally after the signature. Success and a buffer that is too small
// both return the number of bytes needed; the shortage also sets capacity to 0, so a caller must
// look at capacity too. The buffer may not be nil even when only the size is wanted.
int32_t cEncoding::CopyData(void* buffer, int32_t& capacity, bool with_signature) {
  if (buffer == nullptr || capacity < 0) return errEncoding_WrongInputParameters;
  const rDataSource& ds = mDataSource;
  const int32_t length = Length();
  if (length < 0) return errEncoding_NotAssociated;
  std::string signature;
  if (with_signature) Signature(signature);
  // Computed in 64 bits because units times width can pass the 32-bit range, as 600 million units
  // of 4 bytes do. Five units of width 2 with the 13-byte UCS-2 signature need 23.
  const int64_t needed = int64_t{length} * ds.enunit + static_cast<int64_t>(signature.size());
  if (needed > INT32_MAX) return errEncoding_NotAssociated;
  if (capacity < needed) {
    capacity = 0;
    return static_cast<int32_t>(needed);
  }
  return guarded(mLastError, errEncoding_DataWriteFailure, [&] {
    auto* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, signature.data(), signature.size());
    out += signature.size();
    const size_t bytes = static_cast<size_t>(length) * ds.enunit;
    const size_t from = static_cast<size_t>(ds.from);
    switch (ds.kind) {
      case cnSourceCharString: {
        const auto& s = *static_cast<const std::string*>(ds.source);
        // The length of an attached string dates from the attach. If the string has shrunk since,
        // copying that many units would read past its end, so its present size is checked first.
        if (from + length > s.size()) error_raise(errPMKCall, "{Length(s)}");
        std::memcpy(out, s.data() + from, bytes);
        break;
      }
      case cnSourceWideString: {
        const auto& s = *static_cast<const std::u16string*>(ds.source);
        if (from + length > s.size()) error_raise(errPMKCall, "{Length(s)}");
        std::memcpy(out, s.data() + from, bytes);
        break;
      }
      case cnSourceFullString: {
        const auto* s = static_cast<const int32_t*>(ds.source);
        // Same check against the present length, with the sum made in 64 bits.
        if (fullstring_length(s) < static_cast<int64_t>(from) + length) error_raise(errPMKCall, "{fullstring_length}");
        std::memcpy(out, s + from, bytes);
        break;
      }
      case cnSourcePChar:
      case cnSourcePWideChar:
      case cnSourcePUCS4:
        // For these kinds from counts units and is scaled to bytes; for a buffer, further down, it
        // is bytes already.
        std::memcpy(out, static_cast<const uint8_t*>(ds.source) + from * ds.enunit, bytes);
        break;
      case cnSourceFlow: {
        // The region starts at base + from; the cursor has no part in it.
        auto* flow = static_cast<cFlow*>(ds.source);
        // An empty region skips the stream altogether. The cast is exact because needed was
        // limited to INT32_MAX above.
        if (bytes > 0 && (!flow->Seek(ds.base + ds.from) || !flow->Read(out, static_cast<int32_t>(bytes))))
          error_raise(errPMKCall, "{cFlow.Seek & cFlow.Read}");
        break;
      }
      case cnSourceBuffer:
        std::memcpy(out, static_cast<const uint8_t*>(ds.source) + from, bytes);
        break;
      case cnSourceEncoding: {
        auto* other = static_cast<cEncoding*>(ds.source);
        for (int32_t i = 0; i < length; ++i) {
          // Goes through Get, so the other encoding's cursor moves and ends behind the last unit
          // copied. A negative answer raises, with the units before it already written to the
          // buffer.
          const int32_t v = other->Get(i + 1);
          if (v < 0) error_raise(errPMKCall, "{cEncoding.Get}");
          // Views on encodings have unit width 4, which is what needed was computed with; the
          // value is stored in the machine's byte order.
          std::memcpy(out + 4 * static_cast<size_t>(i), &v, 4);
        }
        break;
      }
      default:
        error_raise(errPMKCall, "{mDataSource.kind}");
    }
    return static_cast<int32_t>(needed);
  });
}

// The code-point walk.

int32_t cEncoding::MinPoint() const { return unicode_point_min(); }
int32_t cEncoding::NextPoint(int32_t cp) const { return unicode_point_next(cp); }
int32_t cEncoding::PrevPoint(int32_t cp) const { return unicode_point_prev(cp); }
int32_t cEncoding::MaxPoint() const { return unicode_point_max(); }
int32_t cEncoding::PointCount() const { return unicode_point_count(); }

// The feeding session.

int32_t cEncoding::DFStart() {
  // Only one session can be open at a time, and an empty or unassociated text opens none. On
  // success the first code point is returned at once, so the caller goes on with DFNext.
  if (mSession) return errEncoding_ExistingSession;
  if (!IsAssociated() || Length() <= 0) return errEncoding_NoDataAtThatPosition;
  mSession = true;
  mSessionDirect = 1;
  mSessionPosition = 1;
  mSessionLast = 0;
  return DFNext();
}

int32_t cEncoding::DFNext() {
  if (!mSession) return errEncoding_ExistingSession;
  return encoding_guarded(errEncoding_SystemFailure, [&] {
    // Past the last character SetPosition would step back onto it: the session has ended.
    if (mSessionPosition > Length()) return errEncoding_NoDataAtThatPosition;
    // The session keeps its own 1-based position and puts the cursor back before each read, so Get
    // or Prev calls in between do not disturb it.
    if (mDataSource.cursor != mSessionPosition - 1) mDataSource.cursor = mSessionPosition - 1;
    const int32_t v = Next();
    // A negative answer does not advance the session; the next call tries the same unit again.
    if (v < 0) return v;
    mSessionLast = UnitToPoint(v);
    ++mSessionPosition;
    return mSessionLast;
  });
}

int32_t cEncoding::DFPosition() const { return mSession ? mSessionPosition : 0; }

int32_t cEncoding::DFRawPosition() {
  // Puts the cursor back to the session's place and answers it as a 0-based unit index, the form
  // DFRawRead takes as from.
  if (!mSession) return 0;
  mDataSource.cursor = mSessionPosition - 1;
  return mDataSource.cursor;
}

// Mixed measures: from is a 0-based unit index, count is in bytes. A count of 0 only moves the
// cursor and works for every kind of source; real reads need a flow. The session position is not
// advanced.
bool cEncoding::DFRawRead(int32_t from, int32_t count, void* buffer) {
  if (!mSession || from < 0 || from >= Length() || count < 0) return false;
  mDataSource.cursor = from;
  if (count == 0) return true;
  if (mDataSource.kind != cnSourceFlow || buffer == nullptr) return false;
  const rDataSource& ds = mDataSource;
  auto* flow = static_cast<cFlow*>(ds.source);
  // The unit index counts units of enunit bytes from the region's start at base + from. The read stays
  // inside the region: the view was given those bytes, not the rest of the stream.
  const int64_t start = int64_t{ds.from} + int64_t{ds.cursor} * ds.enunit;
  // With a region of 20 bytes, from 0 and unit 2, starting at unit 8 gives byte 16: 4 bytes may be
  // read, 5 are refused.
  if (start + count > ds.total) return false;
  return flow->Seek(ds.base + start) && flow->Read(buffer, count);
}

void encoding_to_charstring(cEncoding* encoding, std::string& out) {
  // Cleared before anything is read, so out must not be the string the encoding is attached to. It
  // stays empty on every failure.
  out.clear();
  if (encoding == nullptr || !encoding->IsAssociated()) return;
  const int32_t length = encoding->Length();
  if (length <= 0) return;
  // Collected aside, so that an error halfway cannot leave part of a text in out.
  std::string text;
  int32_t error = 0;
  const bool ok = guarded(error, [&] {
    text.reserve(static_cast<size_t>(length));
    for (int32_t i = 1; i <= length; ++i) {
      // Reading moves the encoding's cursor, which ends behind the last unit read.
      const int32_t v = encoding->Get(i);
      // A code point no byte can carry makes the whole text unusable as bytes.
      if (v < 0 || v > 0xFF) error_raise(errRunTime);
      // Values 0 to 0xFF become the byte of the same number: 0xE9 gives one byte E9, whereas a
      // single 0x20AC anywhere leaves out empty.
      text += static_cast<char>(v);
    }
  });
  if (ok) out = std::move(text);
}

}  // namespace pmk
