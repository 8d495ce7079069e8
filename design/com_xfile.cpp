#include "design/com_xfile.h"

#include <cstring>
#include <memory>

#include "framework/pmk_errors.h"
#include "framework/pmk_memory.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_object.h"
#include "framework/pmk_zlib.h"
#include "images/pmk_png.h"

namespace dsn {

namespace {

struct rChunkTag {
  uint8_t kind;
  char tag[5];
};
#define DSN_XFILE_TAG(name, kind, tag) rChunkTag{kind, tag},
constexpr rChunkTag kChunkTags[] = {DSN_XFILE_CHUNKS(DSN_XFILE_TAG)};
#undef DSN_XFILE_TAG

uint8_t kind_of_tag(const char (&tag)[4]) {
  for (const rChunkTag& t : kChunkTags)
    if (std::memcmp(t.tag, tag, 4) == 0) return t.kind;
  return 0;
}

// The container never says why it failed: every failed step is the run-time error, and the loader
// reports a false or nil in its own words.
[[noreturn]] void fail() { pmk::error_raise(pmk::errRunTime); }

void read_exact(pmk::cFlow& stream, void* buffer, int64_t count) {
  if (count < 0 || count > INT32_MAX || !stream.Read(buffer, int32_t(count))) fail();
}

uint32_t read_u32(pmk::cFlow& stream) {
  uint8_t b[4];
  read_exact(stream, b, 4);
  return pmk::le32_get(b);
}

void seek(pmk::cFlow& stream, int64_t position) {
  if (!stream.Seek(position)) fail();
}

// A block from mem_alloc that goes back unless it is released to an owner.
class Block {
 public:
  explicit Block(int64_t size) {
    if (!pmk::mem_alloc(mData, size)) pmk::error_raise(pmk::errNEnoughMem, "{mem_alloc}");
  }
  ~Block() { pmk::mem_free(mData); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* data() const { return static_cast<uint8_t*>(mData); }
  void* release() {
    void* p = mData;
    mData = nullptr;
    return p;
  }

 private:
  void* mData = nullptr;
};

// A length read from the container is believed only as far as the stream holds that many bytes, so a
// damaged length cannot make the reader allocate more than the container's own size.
void check_available(pmk::cFlow& stream, int64_t count) {
  const int64_t size = stream.Size();
  const int64_t at = stream.Curr();
  if (count < 0 || count > INT32_MAX) fail();
  if (size >= 0 && at >= 0 && count > size - at) fail();
}

uint32_t crc_finish(uint32_t reg) { return reg ^ 0xFFFFFFFFu; }

// The L payload bytes of a document or picture chunk, checked against their CRC.
std::unique_ptr<Block> read_payload(pmk::cFlow& stream, const rXEntry& e) {
  seek(stream, e.position);
  const uint32_t length = read_u32(stream);
  if (length != e.length || length == 0) fail();
  check_available(stream, int64_t(length) + 4);
  auto block = std::make_unique<Block>(length);
  read_exact(stream, block->data(), length);
  const uint32_t stored = read_u32(stream);
  if (crc_finish(pmk::crc32_update(0xFFFFFFFFu, block->data(), length)) != stored) fail();
  return block;
}

void release_object(rXEntry& e) {
  if (e.owned != 0 && e.object != nullptr) {
    switch (e.kind) {
      case xkDocument:
        delete static_cast<pmk::cFlow*>(e.object);
        break;
      case xkImage:
        static_cast<img::cBitmap*>(e.object)->Release();
        break;
      case xkData:
        pmk::mem_free(e.object);
        break;
      default:
        delete static_cast<pmk::cBase*>(e.object);
        break;
    }
  }
  e.object = nullptr;
  e.owned = 0;
}

}  // namespace

void cXEntries::FreeEntries(void* entry, uint32_t n) {
  auto* e = static_cast<rXEntry*>(entry);
  for (uint32_t i = 0; i < n && e != nullptr; ++i, e = e->next) release_object(*e);
}

rXEntry* cXEntries::Find(uint8_t kind, uint32_t number) const {
  for (rXEntry* e = FirstEntry(); e != nullptr; e = e->next) {
    if (e->kind != kind) continue;
    if (kind == xkImage && e->picture_head[2] != number) continue;
    if (kind == xkData && e->data_head[1] != number) continue;
    return e;
  }
  return nullptr;
}

bool cXFile::Open(pmk::cFlow* stream, std::string_view header) {
  if (mOpened != 0 || header.empty() || header.size() > 255 || stream == nullptr || !stream->IsOpened()) {
    return false;
  }
  mStream = stream;
  mAttached = 1;
  mEntries.Clear();
  const bool ok = pmk::guarded_answer(false, [&] {
    Index(header);
    return true;
  });
  if (!ok) {
    mEntries.Clear();
    return false;
  }
  mOpened = 1;
  return true;
}

void cXFile::Index(std::string_view header) {
  pmk::cFlow& s = *mStream;
  // The container starts wherever the stream stands; positions stay absolute stream positions.
  int64_t p = s.Curr();
  if (p < 0) fail();
  uint8_t n = 0;
  read_exact(s, &n, 1);
  p += 1;
  char text[255];
  read_exact(s, text, n);
  p += n;
  if (n != header.size() || std::memcmp(text, header.data(), n) != 0) fail();
  for (;;) {
    char tag[4];
    read_exact(s, tag, 4);
    p += 4;
    if (std::memcmp(tag, cnXFileEnd.data(), 4) == 0) return;
    const uint8_t kind = kind_of_tag(tag);
    if (kind == 0) fail();
    auto* e = static_cast<rXEntry*>(mEntries.Append());
    if (e == nullptr) pmk::error_raise(pmk::errNEnoughMem, "{cXEntries.Append}");
    e->kind = kind;
    e->position = p;
    std::memcpy(e->tag, tag, 4);
    e->length = read_u32(s);
    p += 4;
    if (kind == xkImage) {
      // Shorter than its head, a picture chunk has no picture and no number; the chunk is refused
      // here rather than read as whatever follows it.
      if (e->length < 12) fail();
      for (uint32_t& v : e->picture_head) v = read_u32(s);
    } else if (kind == xkData) {
      for (uint32_t& v : e->data_head) v = read_u32(s);
      // The data must be exactly the rest of the payload: a size from the head alone could ask for
      // any amount of memory, and the CRC would then be read from the wrong place.
      if (uint64_t(e->length) != 8 + uint64_t(e->data_head[0])) fail();
    }
    p += int64_t(e->length) + 4;
    seek(s, p);
  }
}

bool cXFile::HasDocument() const { return mOpened != 0 && mEntries.Find(xkDocument, 0) != nullptr; }

int32_t cXFile::ImageCount() const {
  if (mOpened == 0) return 0;
  int32_t count = 0;
  for (const rXEntry* e = mEntries.FirstEntry(); e != nullptr; e = e->next)
    count += e->kind == xkImage ? 1 : 0;
  return count;
}

int32_t cXFile::DataCount() const {
  if (mOpened == 0) return 0;
  int32_t count = 0;
  for (const rXEntry* e = mEntries.FirstEntry(); e != nullptr; e = e->next)
    count += e->kind == xkData ? 1 : 0;
  return count;
}

pmk::cFlow* cXFile::GetDocument(bool take) {
  if (!Ready()) return nullptr;
  rXEntry* e = mEntries.Find(xkDocument, 0);
  if (e == nullptr) return nullptr;
  return pmk::guarded_answer(static_cast<pmk::cFlow*>(nullptr), [&]() -> pmk::cFlow* {
    if (e->object == nullptr) {
      // A flag byte alone holds no document.
      if (e->length < 2) fail();
      std::unique_ptr<Block> payload = read_payload(*mStream, *e);
      e->compression = payload->data()[0];
      const uint8_t* text = payload->data() + 1;
      int32_t size = int32_t(e->length - 1);
      void* inflated = nullptr;
      if (e->compression != 0) {
        if (!pmk::zlib_decompress(text, size, inflated, size, cnXFileMaxDocument)) fail();
        text = static_cast<const uint8_t*>(inflated);
      }
      // The inflated block goes back whatever happens below.
      std::unique_ptr<void, void (*)(void*)> keep(inflated, [](void* p) { pmk::mem_free(p); });
      if (size <= 0) fail();
      // A memory flow holds exactly the text's bytes, which is what the document reader reads.
      auto flow = std::make_unique<pmk::cMemoryFlow>();
      if (!flow->CreateNew() || !flow->Write(text, size)) fail();
      e->object = flow.release();
      e->owned = 1;
    }
    auto* flow = static_cast<pmk::cFlow*>(e->object);
    if (!flow->Seek(0)) return nullptr;
    if (take) {
      e->object = nullptr;
      e->owned = 0;
    }
    return flow;
  });
}

img::cBitmap* cXFile::GetImage(uint32_t number, bool take) {
  if (!Ready()) return nullptr;
  rXEntry* e = mEntries.Find(xkImage, number);
  if (e == nullptr) return nullptr;
  return pmk::guarded_answer(static_cast<img::cBitmap*>(nullptr), [&] {
    if (e->object == nullptr) {
      std::unique_ptr<Block> payload = read_payload(*mStream, *e);
      for (int i = 0; i < 3; ++i) e->picture_head[i] = pmk::le32_get(payload->data() + 4 * i);
      pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(payload->data() + 12, int64_t(e->length) - 12);
      if (!flow.Open()) fail();
      img::cImagePNG png;
      // Design pictures are drawn with their alpha over the layers below, so their soft edges must
      // keep their own colours rather than lean towards the file's bKGD colour.
      png.mBlendBackground = 0;
      if (!png.Open(&flow)) fail();
      img::cBitmap* picture = png.DetachBitmap();
      if (picture == nullptr) fail();
      e->object = picture;
      e->owned = 1;
    }
    auto* picture = static_cast<img::cBitmap*>(e->object);
    if (take) {
      e->object = nullptr;
      e->owned = 0;
    }
    return picture;
  });
}

bool cXFile::GetData(uint32_t uid, bool take, void*& data, int32_t& size) {
  if (!Ready()) return false;
  rXEntry* e = mEntries.Find(xkData, uid);
  if (e == nullptr) return false;
  return pmk::guarded_answer(false, [&] {
    const uint32_t s = e->data_head[0];
    if (e->object == nullptr) {
      // No empty block is handed out.
      if (s == 0) fail();
      // Past the length field and the 8-byte head.
      seek(*mStream, e->position + 12);
      check_available(*mStream, int64_t(s) + 4);
      Block block(s);
      read_exact(*mStream, block.data(), s);
      const uint32_t stored = read_u32(*mStream);
      uint8_t head[8];
      pmk::le32_put(head, e->data_head[0]);
      pmk::le32_put(head + 4, e->data_head[1]);
      uint32_t reg = pmk::crc32_update(0xFFFFFFFFu, head, 8);
      reg = pmk::crc32_update(reg, block.data(), s);
      if (crc_finish(reg) != stored) fail();
      e->object = block.release();
      e->owned = 1;
    }
    data = e->object;
    size = int32_t(s);
    if (take) {
      e->object = nullptr;
      e->owned = 0;
    }
    return true;
  });
}

void cImageList::FreeEntries(void* entry, uint32_t n) {
  auto* e = static_cast<rImageListEntry*>(entry);
  for (uint32_t i = 0; i < n && e != nullptr; ++i, e = e->next) {
    if (e->picture != nullptr) e->picture->Release();
    e->picture = nullptr;
    pmk::mem_free(e->data);
  }
}

rImageListEntry* cImageList::Find(int32_t number) const {
  for (auto* e = static_cast<rImageListEntry*>(First()); e != nullptr; e = e->next)
    if (e->number == number) return e;
  return nullptr;
}

}  // namespace dsn
