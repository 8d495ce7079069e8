#include "design/com_xfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/pmk_memory_flow.h"
#include "framework/pmk_object.h"
#include "tests/design/container_fixtures.h"
#include "tests/support/png_peer.h"

namespace dsn {
namespace {

using namespace std::string_literals;

using design_test::six_pixel_png;
using design_test::solid_png;
using dlpack::Writer;

const std::string kDocument = "~\\dialora@clock\\\r\n  ~<name=\"Test\">\r\n~\\\\\r\n";

// A container in a memory stream, opened at `offset` (bytes before it are someone else's).
struct Opened {
  explicit Opened(const std::string& bytes, int64_t offset = 0, std::string_view header = cnXFileHeader)
      : content(bytes), flow(pmk::cMemoryFlow::CreateFrom(content.data(), int64_t(content.size()))) {
    EXPECT_TRUE(flow.Open());
    EXPECT_TRUE(flow.Seek(offset));
    ok = x.Open(&flow, header);
  }
  std::string content;
  pmk::cMemoryFlow flow;
  cXFile x;
  bool ok = false;
};

std::string text_of(pmk::cFlow* flow) {
  std::string out(size_t(flow->Size()), '\0');
  EXPECT_EQ(flow->Curr(), 0);
  if (!out.empty()) {
    EXPECT_TRUE(flow->Read(out.data(), int32_t(out.size())));
  }
  return out;
}

// The offset of the first occurrence of the text in the container.
size_t at(const std::string& bytes, std::string_view what) {
  const size_t p = bytes.find(what);
  EXPECT_NE(p, std::string::npos) << what;
  return p;
}

TEST(DesignContainer, PackedContainerReadsBackEveryKind) {
  const std::string png = six_pixel_png();
  const std::string sound = "RIFF\x10\0\0\0WAVEdata\0\0\0\0"s;
  const std::string svg = dlpack::deflate_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  for (const bool compress : {true, false}) {
    Opened c(Writer()
                 .Chunk("xTHM", std::string(12, '\0') + "not read")
                 .Document(kDocument, compress)
                 .Image(1, png)
                 .Data(7, sound)
                 .Image(2, solid_png(4, 4, 9, 8, 7))
                 .Data(8, svg)
                 .Chunk("xSHL", "")
                 .Finish());
    ASSERT_TRUE(c.ok) << compress;
    EXPECT_TRUE(c.x.HasDocument());
    EXPECT_EQ(c.x.ImageCount(), 2);
    EXPECT_EQ(c.x.DataCount(), 2);

    pmk::cFlow* doc = c.x.GetDocument(false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(text_of(doc), kDocument);
    EXPECT_EQ(c.x.Entries().Find(xkDocument, 0)->compression, compress ? 1 : 0);

    img::cBitmap* picture = c.x.GetImage(1, false);
    ASSERT_NE(picture, nullptr);
    png_test::rPixels want;
    ASSERT_TRUE(png_test::libpng_read(png, want));
    EXPECT_EQ(png_test::pixels_of(picture), want);
    EXPECT_EQ(c.x.Entries().Find(xkImage, 1)->picture_head[0], 3u);  // the packer's width

    void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(c.x.GetData(7, false, data, size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), sound);
    ASSERT_TRUE(c.x.GetData(8, false, data, size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), svg);
  }
}

// A picture with a bKGD chunk keeps the colours of its translucent pixels: it is drawn with its alpha
// over the layers below, where colours leaning towards the file's background would show as a halo.
TEST(DesignContainer, PicturesKeepTheirOwnColoursUnderABackgroundChunk) {
  const std::string plain = six_pixel_png();
  const std::string bkgd_data = png_test::bytes({0, 255, 0, 255, 0, 255});  // magenta, 16-bit channels
  std::string bkgd = "\0\0\0\x06"s + "bKGD" + bkgd_data;
  const uint32_t crc = uint32_t(::crc32(
      ::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bkgd.data() + 4), uInt(bkgd.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8) bkgd += char((crc >> shift) & 0xFF);
  const size_t after_header = 8 + 25;  // the signature and the IHDR chunk
  const std::string with_bkgd = plain.substr(0, after_header) + bkgd + plain.substr(after_header);

  Opened c(Writer().Document(kDocument).Image(1, with_bkgd).Finish());
  ASSERT_TRUE(c.ok);
  img::cBitmap* picture = c.x.GetImage(1, false);
  ASSERT_NE(picture, nullptr);
  png_test::rPixels want;
  ASSERT_TRUE(png_test::libpng_read(plain, want));
  EXPECT_EQ(png_test::pixels_of(picture), want);
}

TEST(DesignContainer, HeaderMustMatchByteForByte) {
  const std::string body = Writer().Document(kDocument).Finish().substr(1 + cnXFileHeader.size());
  const auto with_header = [&](std::string_view header) {
    return std::string(1, char(header.size())) + std::string(header) + body;
  };
  std::string one_letter(cnXFileHeader);
  one_letter[14] = 'F';  // "Format" for "format"
  std::string other_letter(cnXFileHeader);
  other_letter[25] = 'x';
  const std::string shorter(cnXFileHeader.substr(0, cnXFileHeader.size() - 1));
  const std::string longer = std::string(cnXFileHeader) + " ";
  for (const std::string& header : {one_letter, other_letter, shorter, longer}) {
    EXPECT_FALSE(Opened(with_header(header)).ok) << header;
  }
  EXPECT_TRUE(Opened(with_header(cnXFileHeader)).ok);
  // The length byte itself must agree with the text.
  std::string wrong_length = with_header(cnXFileHeader);
  wrong_length[0] = char(cnXFileHeader.size() - 1);
  EXPECT_FALSE(Opened(wrong_length).ok);
}

TEST(DesignContainer, OpenRefusesBadArgumentsWithoutReading) {
  const std::string bytes = Writer().Document(kDocument).Finish();
  Opened c(bytes, 0, "");
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.flow.Curr(), 0);
  EXPECT_TRUE(c.x.Open(&c.flow, cnXFileHeader));   // a later call may still open it
  EXPECT_FALSE(c.x.Open(&c.flow, cnXFileHeader));  // but only once
  cXFile other;
  EXPECT_FALSE(other.Open(nullptr, cnXFileHeader));
  pmk::cMemoryFlow closed = pmk::cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size()));
  EXPECT_FALSE(other.Open(&closed, cnXFileHeader));
  EXPECT_FALSE(other.Open(&c.flow, std::string(256, 'h')));
}

TEST(DesignContainer, ChunkListMustEndInTheEndTagAndMayNotHoldUnknownTags) {
  const std::string good = Writer().Document(kDocument).Image(1, solid_png(1, 1, 1, 2, 3)).Finish();
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  } const cases[] = {
      {"no end tag", good.substr(0, good.size() - 4), false},
      {"end tag cut short", good.substr(0, good.size() - 2), false},
      {"bytes after the end tag are ignored", good + "garbage that is no chunk", true},
      {"an unknown tag before the end", Writer().Document(kDocument).Chunk("xFOO", "x").Finish(), false},
      {"a tag in the wrong case", Writer().Chunk("XDOC", "\0x"s).Finish(), false},
      {"an end tag alone", Writer().Finish(), true},
      {"a payload longer than the stream", good.substr(0, at(good, "xIMG") + 8) + "\x01\x02", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Opened(c.bytes).ok, c.opens) << c.what;
  Opened empty(Writer().Finish());
  EXPECT_FALSE(empty.x.HasDocument());
  EXPECT_EQ(empty.x.GetDocument(false), nullptr);
  EXPECT_EQ(empty.x.ImageCount(), 0);
}

TEST(DesignContainer, ChunksThatCannotHoldTheirHeadAreRefusedAtOpen) {
  std::string data_head;
  dlpack::put_u32(data_head, 5);  // claims 5 bytes of data
  dlpack::put_u32(data_head, 1);
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"picture chunk of 11 bytes", Writer().Chunk("xIMG", std::string(11, '\0')).Finish()},
      {"picture chunk of no bytes", Writer().Chunk("xIMG", "").Finish()},
      {"data shorter than its size", Writer().Chunk("xDAT", data_head + "abcd").Finish()},
      {"data longer than its size", Writer().Chunk("xDAT", data_head + "abcdef").Finish()},
      {"data chunk without its head", Writer().Chunk("xDAT", "abc").Finish()},
  };
  for (const Case& c : cases) EXPECT_FALSE(Opened(c.bytes).ok) << c.what;
  EXPECT_TRUE(Opened(Writer().Chunk("xDAT", data_head + "abcde").Finish()).ok);
}

TEST(DesignContainer, DamagedPayloadFailsOnlyItsOwnChunk) {
  const std::string png = solid_png(2, 2, 200, 100, 50);
  const std::string good = Writer().Document(kDocument).Image(1, png).Data(3, "data bytes").Finish();
  const auto flipped = [&](std::string_view tag, size_t into_payload) {
    std::string bytes = good;
    bytes[at(bytes, tag) + 8 + into_payload] ^= 0x20;
    return bytes;
  };
  {
    Opened c(flipped("xDOC", 5));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.x.GetDocument(false), nullptr);
    EXPECT_EQ(c.x.GetDocument(true), nullptr);  // tried again, failed again
    EXPECT_NE(c.x.GetImage(1, false), nullptr);
  }
  {
    Opened c(flipped("xIMG", 20));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.x.GetImage(1, false), nullptr);
    EXPECT_NE(c.x.GetDocument(false), nullptr);
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(c.x.GetData(3, false, data, size));
  }
  {
    // The CRC covers the head too: a damaged uid (3 becomes 35) is found when the block is read.
    Opened c(flipped("xDAT", 4));
    ASSERT_TRUE(c.ok);
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(c.x.GetData(3, false, data, size));
    EXPECT_FALSE(c.x.GetData(35, false, data, size));
    EXPECT_NE(c.x.GetImage(1, false), nullptr);
  }
  {
    // A CRC that does not match leaves the chunk unread as much as damaged bytes do.
    std::string bytes = good;
    bytes[at(bytes, "xDAT") + 8 + 8 + 10] ^= 1;
    Opened c(bytes);
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_FALSE(c.x.GetData(3, false, data, size));
  }
}

TEST(DesignContainer, FirstPictureOfANumberWins) {
  Opened c(Writer()
               .Image(2, solid_png(1, 1, 0, 0, 255))
               .Image(5, solid_png(1, 1, 255, 0, 0))
               .Image(5, solid_png(1, 1, 0, 255, 0))
               .Finish());
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.x.ImageCount(), 3);
  img::cBitmap* picture = c.x.GetImage(5, false);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(png_test::pixels_of(picture).rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(c.x.GetImage(4, false), nullptr);
  EXPECT_EQ(c.x.GetImage(0, false), nullptr);
}

TEST(DesignContainer, DocumentIsKeptOrTakenAndAlwaysHandedOutAtZero) {
  Opened c(Writer().Document(kDocument).Finish());
  ASSERT_TRUE(c.ok);
  pmk::cFlow* kept = c.x.GetDocument(false);
  ASSERT_NE(kept, nullptr);
  char first[4];
  ASSERT_TRUE(kept->Read(first, 4));
  EXPECT_EQ(c.x.GetDocument(false), kept);
  EXPECT_EQ(kept->Curr(), 0);
  std::unique_ptr<pmk::cFlow> taken(c.x.GetDocument(true));
  EXPECT_EQ(taken.get(), kept);
  pmk::cFlow* rebuilt = c.x.GetDocument(false);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, taken.get());
  EXPECT_EQ(text_of(rebuilt), kDocument);
  EXPECT_EQ(text_of(taken.get()), kDocument);
}

TEST(DesignContainer, PicturesAndDataAreKeptOrTaken) {
  Opened c(Writer().Image(1, solid_png(1, 1, 1, 2, 3)).Data(4, "abc").Finish());
  ASSERT_TRUE(c.ok);
  img::cBitmap* kept = c.x.GetImage(1, false);
  EXPECT_EQ(c.x.GetImage(1, false), kept);
  img::cBitmap* taken = c.x.GetImage(1, true);
  EXPECT_EQ(taken, kept);
  img::cBitmap* again = c.x.GetImage(1, false);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, taken);
  taken->Release();

  void* kept_data = nullptr;
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(c.x.GetData(4, false, kept_data, size));
  ASSERT_TRUE(c.x.GetData(4, true, data, size));
  EXPECT_EQ(data, kept_data);
  void* fresh = nullptr;
  ASSERT_TRUE(c.x.GetData(4, false, fresh, size));
  EXPECT_NE(fresh, data);
  EXPECT_EQ(std::string(static_cast<char*>(fresh), 3), "abc");
  pmk::mem_free(data);
}

TEST(DesignContainer, EmptyDocumentOrDataGivesNothing) {
  Opened c(Writer().Chunk("xDOC", "\0"s).Document("", false).Data(1, "").Finish());
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.x.HasDocument());
  EXPECT_EQ(c.x.GetDocument(false), nullptr);  // the flag byte alone
  void* data = nullptr;
  int32_t size = -1;
  EXPECT_FALSE(c.x.GetData(1, false, data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, -1);
  // A deflated stream of no text is no document either.
  Opened z(Writer().Document("", true).Finish());
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.x.GetDocument(false), nullptr);
}

TEST(DesignContainer, OpenedMidStreamKeepsAbsolutePositions) {
  const std::string prefix = "someone else's bytes";
  const std::string body = Writer().Document(kDocument).Image(3, solid_png(1, 1, 5, 6, 7)).Finish();
  Opened c(prefix + body, int64_t(prefix.size()));
  ASSERT_TRUE(c.ok);
  const rXEntry* doc = c.x.Entries().Find(xkDocument, 0);
  ASSERT_NE(doc, nullptr);
  // Length byte, header, tag: the length field follows.
  EXPECT_EQ(doc->position, int64_t(prefix.size() + 1 + cnXFileHeader.size() + 4));
  EXPECT_EQ(c.x.Entries().Find(xkImage, 3)->position, int64_t(prefix.size() + at(body, "xIMG") + 4));
  EXPECT_EQ(text_of(c.x.GetDocument(false)), kDocument);
  EXPECT_NE(c.x.GetImage(3, false), nullptr);
  // From the start of the stream the same bytes are no container.
  EXPECT_FALSE(Opened(prefix + body, 0).ok);
}

TEST(DesignContainer, DocumentInflatingBeyondTheBoundIsRefused) {
  const std::string huge(size_t(cnXFileMaxDocument) + 1, ' ');
  // Deflated quickly: the size of the stream does not matter, only what it inflates to.
  Opened c(Writer().Chunk("xDOC", "\x01" + dlpack::deflate_bytes(huge, 1)).Finish());
  ASSERT_TRUE(c.ok);
  EXPECT_LT(c.content.size(), size_t(1) << 20);
  EXPECT_EQ(c.x.GetDocument(false), nullptr);
}

TEST(DesignContainer, FailedAllocationLeavesTheChunkToBeReadAgain) {
  Opened c(Writer().Data(2, "payload").Finish());
  ASSERT_TRUE(c.ok);
  void* data = nullptr;
  int32_t size = 0;
  pmk::mem_alloc_fault(0, 1);
  EXPECT_FALSE(c.x.GetData(2, false, data, size));
  pmk::mem_alloc_fault(0, 0);
  ASSERT_TRUE(c.x.GetData(2, false, data, size));
  EXPECT_EQ(std::string(static_cast<char*>(data), size_t(size)), "payload");
}

// A memory flow that counts the bytes read from it.
class CountingFlow : public pmk::cMemoryFlow {
 public:
  explicit CountingFlow(const std::string& bytes)
      : cMemoryFlow(bytes.data(), 0, int64_t(bytes.size()), 0, 0) {}
  bool Read(void* buffer, int32_t size) override {
    read += size;
    return cMemoryFlow::Read(buffer, size);
  }
  int64_t read = 0;
};

TEST(DesignContainer, OpenReadsHeadsOnlyAndEachChunkOnDemand) {
  const std::string big(1 << 20, 'd');
  const std::string bytes = Writer()
                                .Document(std::string(200000, 'x'), false)
                                .Data(1, big)
                                .Image(1, solid_png(1, 1, 1, 1, 1))
                                .Data(2, "small")
                                .Finish();
  CountingFlow flow(bytes);
  ASSERT_TRUE(flow.Open());
  cXFile x;
  ASSERT_TRUE(x.Open(&flow, cnXFileHeader));
  // Length byte and header, then per chunk its tag and length, 12 head bytes for a picture and 8 for
  // data, and the end tag.
  EXPECT_EQ(flow.read, int64_t(1 + cnXFileHeader.size() + 4 * (4 + 4) + 12 + 8 + 8 + 4));
  flow.read = 0;
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(x.GetData(2, false, data, size));
  EXPECT_EQ(flow.read, 5 + 4);  // the data and its CRC
  flow.read = 0;
  ASSERT_TRUE(x.GetData(2, false, data, size));
  EXPECT_EQ(flow.read, 0);  // kept, not read again
}

TEST(DesignContainer, NothingIsAnsweredBeforeOpen) {
  cXFile x;
  void* data = nullptr;
  int32_t size = 0;
  EXPECT_FALSE(x.HasDocument());
  EXPECT_EQ(x.GetDocument(false), nullptr);
  EXPECT_EQ(x.GetImage(1, false), nullptr);
  EXPECT_FALSE(x.GetData(1, false, data, size));
  EXPECT_EQ(x.ImageCount(), 0);
  EXPECT_EQ(x.DataCount(), 0);
}

TEST(DesignContainer, ImageListFindsTheFirstEntryOfANumberAndFreesWhatItHolds) {
  cImageList list;
  for (int32_t n : {1, 2, 2}) {
    auto* e = static_cast<rImageListEntry*>(list.Append());
    ASSERT_NE(e, nullptr);
    e->number = n;
    e->picture = new img::cBitmap(2, 2, img::kind32RGBA);
    ASSERT_TRUE(pmk::mem_alloc(e->data, 16));
    e->size = 16;
  }
  EXPECT_EQ(list.Find(2), list.Get(2));
  EXPECT_EQ(list.Find(3), nullptr);
  // Whoever takes a picture out clears the field; the rest goes with the list (the leak check sees it).
  rImageListEntry* first = list.Find(1);
  img::cBitmap* taken = first->picture;
  first->picture = nullptr;
  taken->Release();
}

}  // namespace
}  // namespace dsn
