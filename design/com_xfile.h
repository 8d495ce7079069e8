// cXFile, the reader of the design container: one file of tagged chunks (the design document, PNG
// pictures, data blocks such as SVG drawings and sounds, preview pictures), each guarded by a CRC-32.
// Opening indexes the chunks; a chunk is read, checked and decoded only when asked for, then cached.
// cImageList carries a design's pictures and data blocks by number when the design is copied. The
// design loader is the reader's one user; the program itself never writes containers.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_flow.h"
#include "images/pmk_bitmaps.h"

namespace dsn {

// Chunk tags and the kind numbers the index stores. Preview chunks are indexed and never read.
// clang-format off
#define DSN_XFILE_CHUNKS(X)                                                \
  X(xkThumbnail, 1, "xTHM") X(xkDocument, 2, "xDOC") X(xkImage, 3, "xIMG") \
  X(xkData, 4, "xDAT") X(xkThumbnailLarge, 5, "xTHL") X(xkShotSmall, 6, "xSHM") X(xkShotLarge, 7, "xSHL")
// clang-format on

#define DSN_XFILE_KIND(name, kind, tag) name = kind,
enum : uint8_t { DSN_XFILE_CHUNKS(DSN_XFILE_KIND) };
#undef DSN_XFILE_KIND

// The tag that ends a container; nothing follows it.
inline constexpr std::string_view cnXFileEnd = "xEND";
// The header of the program's containers.
inline constexpr std::string_view cnXFileHeader = "~{Runemark <format=\"Dialora\";version=1.0>}";
// The most bytes a design document may inflate to: far beyond any real design, small enough that a
// hostile chunk of a few kilobytes cannot make the loader hold gigabytes.
inline constexpr int32_t cnXFileMaxDocument = 64 << 20;

// One indexed chunk.
struct rXEntry {
  rXEntry* next;
  uint8_t kind;
  int64_t position;  // stream position of the chunk's length field
  char tag[4];
  uint32_t length;           // payload length L
  uint32_t picture_head[3];  // xIMG: two values not interpreted, then the picture number
  uint8_t compression;       // xDOC: the payload's first byte, once the document was read
  uint32_t data_head[2];     // xDAT: data size S, then the data number (uid)
  uint8_t owned;             // object is held and released by the entry
  void* object;              // xDOC: pmk::cFlow; xIMG: img::cBitmap; xDAT: a mem_alloc block
};

class cXEntries : public pmk::cArray {
 public:
  cXEntries() : cArray(sizeof(rXEntry), 5, 1) {}
  ~cXEntries() override { Clear(); }
  // Releases the objects the entries own.
  void FreeEntries(void* entry, uint32_t n) override;
  // Entries own objects that a copy must not share: the index is never cloned.
  bool CopyEntries(const void*, void*, uint32_t) override { return false; }
  rXEntry* FirstEntry() const { return static_cast<rXEntry*>(First()); }
  // The first entry of the kind in file order; for pictures and data only one whose number is
  // `number`. Nil when none.
  rXEntry* Find(uint8_t kind, uint32_t number) const;
};

class cXFile : public pmk::cBase {
 public:
  cXFile() = default;
  // Releases what the entries still own; the stream stays open and belongs to the caller.
  ~cXFile() override = default;

  // Validates the container at the stream's position (which becomes its offset 0) against the header
  // and indexes its chunks, reading only tags, lengths and the small heads. False at once, reading
  // nothing, when already opened, for an empty or over-long header, a nil or closed stream. False for
  // another header, an unknown tag, a missing "xEND", and, before anything is allocated, for a picture
  // chunk shorter than its 12-byte head or a data chunk whose length is not 8 + its size. A damaged
  // payload is found only when its chunk is read.
  bool Open(pmk::cFlow* stream, std::string_view header);
  bool IsOpened() const { return mOpened != 0; }

  bool HasDocument() const;
  // The design document (first "xDOC") as an in-memory stream at position 0, or nil. With take false
  // the container keeps it and every call hands out the same stream; with take the caller owns it and
  // the next call builds a new one. A document of no bytes gives nil.
  pmk::cFlow* GetDocument(bool take);
  int32_t ImageCount() const;
  // The picture of the first "xIMG" carrying that number, or nil; ownership as for the document (a
  // taken bitmap is the caller's to Release).
  img::cBitmap* GetImage(uint32_t number, bool take);
  int32_t DataCount() const;
  // The block of the first "xDAT" carrying that uid and its size. With take the caller frees the block
  // with pmk::mem_free. False for an empty block.
  bool GetData(uint32_t uid, bool take, void*& data, int32_t& size);

  const cXEntries& Entries() const { return mEntries; }

 private:
  bool Ready() const { return mOpened != 0 && mAttached != 0 && mStream != nullptr; }
  void Index(std::string_view header);

  uint8_t mOpened = 0;
  cXEntries mEntries;
  pmk::cFlow* mStream = nullptr;  // not owned
  uint8_t mAttached = 0;
};

// A design's pictures and data blocks by number, carried over when a design is copied.
struct rImageListEntry {
  rImageListEntry* next;
  int32_t number;
  img::cBitmap* picture;  // owned (released); whoever takes it sets the field to nil
  void* data;             // owned (mem_free); likewise
  int32_t size;
};

class cImageList : public pmk::cArray {
 public:
  cImageList() : cArray(sizeof(rImageListEntry), 5, 1) {}
  ~cImageList() override { Clear(); }
  void FreeEntries(void* entry, uint32_t n) override;
  bool CopyEntries(const void*, void*, uint32_t) override { return false; }
  // The first entry with that number, nil when none.
  rImageListEntry* Find(int32_t number) const;
};

}  // namespace dsn
