// Text encodings: cEncoding presents a text as a sequence of Unicode code points over storage units of
// 1, 2 or 4 bytes, either as a view on a source (attached) or as storage of its own (adopted through a
// decoding feed, kept in the narrowest unit that holds it). The markup reader attaches encodings to
// documents and walks them with a feeding session; the drawing surface and the design reader copy
// texts into own encodings and back into 8-bit strings.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pmk_encoding_errors.h"
#include "framework/pmk_encoding_feed.h"
#include "framework/pmk_encoding_source.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_object.h"

namespace pmk {

class cFlow;

// Taken at the encoding module's start-up (pmk_encoding_startup).
extern int32_t id_cEncoding;

// Access to a source.
enum : uint8_t {
  cnAccessReadOnly = 0,   // a view made by an attach
  cnAccessModifiable = 1, // characters may change in place
  cnAccessResizable = 2,  // own storage, which may also change length
};

// What an encoding reads. Positions are characters; `from` counts units for strings and texts and
// bytes for stream regions and memory blocks.
struct rDataSource {
  uint8_t enunit = 0;  // bytes per storage unit: 1, 2 or 4 (0 while nothing is associated)
  uint8_t kind = cnSourceNone;
  uint8_t access = cnAccessReadOnly;
  uint8_t owns = 0;     // 1 when the storage belongs to the encoding
  int32_t from = 0;     // where the text starts inside the source
  // A stream region's byte offset in the stream (64-bit like every stream offset); for own storage
  // being filled, the expected length of the adoption; otherwise 0.
  int64_t base = 0;
  int32_t total = 0;    // the source's length when it was associated (units, or bytes)
  int32_t length = 0;   // characters
  int32_t cursor = 0;   // 0-based index of the character the cursor reads next
  void* source = nullptr;
};

// An encoding of the built-in kind "UCS": a storage unit's value is the code point itself. Results
// are code points (0 or more), counts, or the negative codes of pmk_encoding_errors.h (-2 marks the
// normal end of a walk). A failure inside an operation also leaves its code in LastError().
class cEncoding : public cBase {
 public:
  cEncoding();
  ~cEncoding() override;
  bool Identify(int32_t id) const override;

  // Attaching: a read-only view, nothing copied; the source must outlive the view. Each releases the
  // old source first and returns Length, or -1 for a missing source, a unit other than 1, 2, 4 or a
  // `from` outside the source, -11 when PrepareSource refuses, -12 when Detach fails.
  int32_t AttachCharString(const std::string& text, int32_t from);
  int32_t AttachWideString(const std::u16string& text, int32_t from);
  int32_t AttachFullString(const int32_t* text, int32_t from);
  // The region of `length` bytes at `offset`; the flow must be open and readable and hold them.
  // Units of 2 and 4 bytes are little-endian.
  int32_t AttachFlow(cFlow* flow, int32_t unit, int64_t offset, int64_t length, int32_t from);
  int32_t AttachBuffer(const void* block, int32_t unit, int32_t size, int32_t from);
  int32_t AttachPChar(const char* text, int32_t from);
  int32_t AttachPWideChar(const char16_t* text, int32_t from);
  int32_t AttachPUCS4(const char32_t* text, int32_t from);
  int32_t AttachEncoding(cEncoding* other);

  // Adopting: decodes the source through a feed (evaluating character expressions when insertable)
  // into own storage. The string and text forms first drop `from` characters (a feed that ends or
  // fails meanwhile gives that code) and return the number of code points stored; an empty source
  // gives 0 and empty own storage of the source's unit. -12 when Detach fails, -13 when own storage
  // cannot be made.
  int32_t AdoptCharString(const std::string& text, int32_t from, bool insertable);
  int32_t AdoptWideString(const std::u16string& text, int32_t from, bool insertable);
  int32_t AdoptFullString(const int32_t* text, int32_t from, bool insertable);
  // The bytes from offset + from to offset + length; returns Length afterwards.
  int32_t AdoptFlow(cFlow* flow, int32_t unit, int64_t offset, int64_t length, int32_t from, bool insertable);
  // The bytes from `from` to `size`. A nil block with size 0 only sets up empty own storage of the
  // unit (the way to make an empty text of a chosen unit); a nil block with a size is -1.
  int32_t AdoptBuffer(const void* data, int32_t unit, int32_t size, int32_t from, bool insertable);
  int32_t AdoptPChar(const char* text, int32_t from, bool insertable);
  int32_t AdoptPWideChar(const char16_t* text, int32_t from, bool insertable);
  int32_t AdoptPUCS4(const char32_t* text, int32_t from, bool insertable);
  int32_t AdoptEncoding(cEncoding* other, bool insertable);

  // A new, empty encoding of the same kind; the caller owns it.
  virtual cEncoding* CreateSame() const;
  // A new encoding over the same text: a copy in own storage of the same unit when `adopt` is set or
  // this encoding owns or may change its text, else a view on the same source. Nil on failure.
  virtual cEncoding* Clone(bool adopt);
  // "~{cp<#ASCII>}", "~{cp<#UCS-2>}" or "~{cp<#UCS-4>}" by unit; empty while nothing is associated.
  virtual void Signature(std::string& out) const;
  virtual void ShortName(std::string& out) const;
  virtual void Description(std::string& out) const;
  virtual bool IsReadOnly() const;
  virtual bool IsModifiable() const;
  virtual bool IsResizable() const;
  virtual bool IsAssociated() const;
  virtual int32_t UnitToPoint(int32_t value) const;
  virtual int32_t PointToUnit(int32_t value) const;
  // Copies the storage units (after the signature when asked) into the buffer and returns the bytes
  // needed. When `capacity` is smaller it becomes 0 and nothing is copied. -1 for a nil buffer or a
  // negative capacity, -6 when copying fails, -14 when the size cannot be told.
  virtual int32_t CopyData(void* buffer, int32_t& capacity, bool with_signature);
  // Characters; -14 while nothing is associated.
  virtual int32_t Length() const;

  // The cursor. First: the first code point, the cursor after it. Last: the last one, the cursor
  // after it. Get: the code point at 1-based n, the cursor after it. SetPosition: the cursor before
  // character n (clamped to the first and the last), returns Position. Position: 1-based position of
  // what Next returns (0 when empty). Next: the code point at the cursor, then on. Prev: back one and
  // the code point there (Next returns it again). -2 where there is no character, -5 when reading
  // fails, -4 for a 32-bit unit that is no code point.
  virtual int32_t First();
  virtual int32_t Last();
  virtual int32_t Get(int32_t n);
  virtual int32_t SetPosition(int32_t n);
  virtual int32_t Position() const;
  virtual int32_t Next();
  virtual int32_t Prev();

  // Editing. Modify replaces one character and returns the one replaced, widening the units when
  // the new code point needs it (-6 read-only, -2 position outside 1..Length, -3 negative code point
  // or the widening failed). SetLength (own storage only, else -6) cuts or pads with `pad`, returns
  // the new Length. Insert (own storage only) opens `count` characters of `pad` before `position`,
  // returns count (-1 count below 1, -2 position outside 1..Length, -3 negative pad). Delete (own
  // storage only) removes `count` characters from `position` on (cut at the end), returns how many.
  virtual int32_t Modify(int32_t position, int32_t cp);
  virtual int32_t SetLength(int32_t length, int32_t pad);
  virtual int32_t Insert(int32_t position, int32_t count, int32_t pad);
  virtual int32_t Delete(int32_t position, int32_t count);

  // The walk over the code points of the Unicode block table (pmk_encoding_unicode).
  virtual int32_t MinPoint() const;
  virtual int32_t NextPoint(int32_t cp) const;
  virtual int32_t PrevPoint(int32_t cp) const;
  virtual int32_t MaxPoint() const;
  virtual int32_t PointCount() const;

  // The feeding session: DFStart starts it (once per encoding: -17 for a second one; -2 when there is
  // nothing to read) and returns the first code point; DFNext the following ones, -2 at the end, -17
  // without a session. DFPosition: 1-based position of what DFNext delivers next (0 without a
  // session); DFRawPosition: its 0-based unit index. DFRawRead reads `count` raw bytes of a stream
  // region from unit index `from` on; true when exactly that many came (other sources: count 0 only).
  // Bytes beyond the attached region are never read: a count that runs past it answers false.
  int32_t DFStart();
  virtual int32_t DFNext();
  int32_t DFPosition() const;
  int32_t DFRawPosition();
  bool DFRawRead(int32_t from, int32_t count, void* buffer);

  // Releases the source (frees own storage); the encoding is then empty. The session stays.
  virtual bool Detach();
  // The kind's consent to a new source: -11 (attach) always; -13 (adopt) sets up empty own storage of
  // the unit with `length` as the expected length. False for anything else.
  virtual bool PrepareSource(int32_t code, uint8_t kind, int32_t length, int32_t unit);
  // Stores `first` and the feed's following code points into own storage of the narrowest unit that
  // holds them; returns how many (-13 when storage cannot be made, another negative feed value as is).
  virtual int32_t StoreFeed(int32_t first, rDataFeed& feed);
  virtual int32_t StoreFeedAll(int32_t first, rDataFeed& feed);

  // Rebuilds own storage in units of 1, 2 or 4 bytes with `length` characters (never fewer than now),
  // the new ones `pad`. Returns length; -6 (encoding unchanged) when a code point or the pad does not
  // fit the unit or storage cannot be made.
  int32_t SetUnitSize(int32_t length, int32_t unit, int32_t pad);

  const rDataSource& DataSource() const { return mDataSource; }
  int32_t LastError() const { return mLastError; }

 private:
  int32_t attach(uint8_t kind, int32_t unit, const void* source, int32_t from, int32_t total, int64_t base);
  int32_t adopt_begin(int32_t unit, int32_t expected);
  int32_t adopt_feed(rDataFeed& feed, int32_t first, int32_t from, bool all);
  int32_t adopt_text(int32_t unit, int32_t length, int32_t from, bool insertable, const void* text,
                     int32_t (*open)(const void* text, rDataFeed* feed, bool insertable));
  int32_t unit_at(int32_t index);
  void unit_set(int32_t index, int32_t value);
  void own_fullstring_sync();
  // Widens own storage (blanks as pad) until its unit holds cp; false when it cannot.
  bool widen_for(int32_t cp);
  // Replaces own storage by an 8-bit or 16-bit string (unit and lengths are the caller's to set).
  void own_set(std::string&& text);
  void own_set(std::u16string&& text);
  void free_storage();

  rDataSource mDataSource;
  std::string mOwn8;      // own storage of kind 1
  std::u16string mOwn16;  // own storage of kind 2
  tFullString mOwnFull = nullptr;  // own storage of kind 3
  bool mSession = false;
  uint8_t mSessionDirect = 0;
  int32_t mSessionPosition = 0;
  int32_t mSessionLast = 0;
  int32_t mLastError = 0;
};

// The code points of an encoding as an 8-bit string; empty for nil, an encoding without characters,
// or one holding a code point of 256 or more (which no byte can carry).
void encoding_to_charstring(cEncoding* encoding, std::string& out);

// Start-up and shut-down of the encoding module: the class identifier. Run once (pmk_startup).
void pmk_encoding_startup();
void pmk_encoding_shutdown();

}  // namespace pmk
