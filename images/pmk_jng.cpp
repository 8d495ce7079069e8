/*
 * Reads and writes JNG pictures, where a JPEG stream in JDAT chunks carries the colour and an
 * optional zlib stream in IDAT chunks the alpha. ReadJNG walks the chunks; at the first one of
 * each stream it lets DecodeAlpha or DecodeJPEG run through that whole stream, then seeks back and
 * goes on. Both decoders fill the same bitmap, which is built from the JHDR at the first image
 * chunk. WriteJNG puts out the header, the alpha, the colour and the end chunk in that order. JHDR
 * is only a borrowed pointer to an entry of mChunks, so it has to be cleared whenever that list is
 * emptied or deleted.
 */
#include "images/pmk_jng.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pmk_localization.h"
#include "framework/pmk_memory.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_jpeg_codec.h"

namespace img {

using namespace pmk;

int32_t id_cImageJNG = 0;

void pmk_jng_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  class_id_new(id_cImageJNG);
}

namespace {
IMG_ERROR_TABLE(kJngErrors, IMG_JNG_ERRORS);
}  // namespace

std::unique_ptr<cExceptionString> error_message_jng(int32_t code) {
  return error_message_from_table(code, errJNGJHDRNotFirst, kJngErrors.texts, error_message_jng);
}

void jng_raise(int32_t code, std::string_view phase) { error_raise_unit(code, error_message_jng, phase); }

namespace {

// Chunk numbers are stored high byte first: a width of 640 becomes 00 00 02 80.
void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// zlib leaves msg nil for some errors, and appending a nil pointer to a string is undefined, hence
// the empty text.
std::string zlib_text(const char* what, const z_stream& z) {
  return std::string("{") + what + ":" + (z.msg != nullptr ? z.msg : "") + "}";
}

}  // namespace

// ---- cJNG_JHDR ----

bool cJNG_JHDR::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
    // Bytes 0..15 are read below, so a shorter chunk is refused; anything beyond them is ignored.
    if (size < 16 || data == nullptr) png_raise(errPNGFlowCorrupted, "{Self.Read}");
    mData.width = be32(data);
    mData.height = be32(data + 4);
    mData.ctype = data[8];
    mData.image_depth = data[9];
    mData.image_compression = data[10];
    mData.image_interlace = data[11];
    mData.alpha_depth = data[12];
    mData.acompr = data[13];
    mData.alpha_filter = data[14];
    mData.alpha_interlace = data[15];
    // 8 is grey, 10 colour, 12 grey with alpha and 14 colour with alpha. BuildBitmap and Derive
    // rely on there being no other value.
    if (mData.ctype != 8 && mData.ctype != 10 && mData.ctype != 12 && mData.ctype != 14) {
      jng_raise(errJNGInvalidCType, "{mData.ctype}");
    }
  });
}

bool cJNG_JHDR::SaveChunk(cFlow* flow) {
  return guarded(mPng, [&] {
    uint8_t data[16];
    put32(data, mData.width);
    put32(data + 4, mData.height);
    // The single-byte fields stand in the same order in which LoadChunk reads bytes 8..15.
    const uint8_t rest[8] = {mData.ctype,       mData.image_depth, mData.image_compression, mData.image_interlace,
                             mData.alpha_depth, mData.acompr,      mData.alpha_filter,      mData.alpha_interlace};
    std::memcpy(data + 8, rest, 8);
    png_write_chunk(flow, "JHDR", data, 16);
  });
}

// Fills the PNG header that ReadJNG adds to the chunk list. Depth, compression, filter and
// interlace describe the alpha stream, while the colour type comes from the colour side: ctype 14
// with 8-bit alpha gives bit depth 8 and cnCM_RGB.
void cJNG_JHDR::Derive(cPNG_IHDR& ihdr) const {
  ihdr.width = mData.width;
  ihdr.height = mData.height;
  ihdr.bit_depth = mData.alpha_depth;
  ihdr.compression = mData.acompr;
  ihdr.filter = mData.alpha_filter;
  ihdr.interlace = mData.alpha_interlace;
  ihdr.color_type = (mData.ctype == 8 || mData.ctype == 12) ? cnCM_Gray : cnCM_RGB;
  ihdr.Derive();
}

// ---- cImageJNG ----

cImageJNG::cImageJNG(tImageProgress progress) : cImagePNG(progress) {}

cImageJNG::~cImageJNG() = default;

bool cImageJNG::Identify(int32_t id) const { return id == id_cImageJNG || cImagePNG::Identify(id); }

cImageJNG::cImageJNG(const cImageJNG& other, bool deep)
    : cImagePNG(other, deep), mDCTMethod(other.mDCTMethod), mQuality(other.mQuality) {
  // JHDR has to point into this object's own list, not the other's, so it is looked up again. The
  // list may be nil, since reading drops it unless mKeepChunks is set.
  for (uint32_t i = 1; mChunks != nullptr && i <= mChunks->Count(); ++i) {
    if (auto* j = dynamic_cast<cJNG_JHDR*>(mChunks->Entry(i)->cobj); j != nullptr) JHDR = j;
  }
}

cImage* cImageJNG::Clone(bool deep, cImage* into) {
  return guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    CheckCloneTarget(into);
    return new cImageJNG(*this, deep);
  });
}

// Reports rounded percentages, each only when it differs from the last one sent. The callers start
// last at -1, the value that 0 percent is turned into, so nothing is sent until a full percent is
// reached: with 1000 rows, row 4 gives 900 / 1000 = 0 and row 5 gives 1000 / 1000 = 1.
void cImageJNG::SendProgress(double& last, int64_t done, int64_t total, std::string_view phase) {
  if (mProgress == nullptr || total <= 0) return;
  double percent = double((done * 100 + total / 2) / total);
  if (percent <= 0) percent = -1.0;
  if (percent > 100) percent = 100;
  if (percent == last) return;
  last = percent;
  Progress(percent, phase);
}

// ---- reading ----

bool cImageJNG::Open(cFlow* flow) {
  return guarded(this, [&] { ReadJNG(flow); });
}

void cImageJNG::BuildBitmap() {
  if (JHDR == nullptr) jng_raise(errJNGJHDRNotFound, "{JHDR=NIL}");
  const rJNG_JHDR& h = JHDR->mData;
  // The transparent colour is taken at this moment only, so a tRNS chunk has an effect only if it
  // precedes the first image chunk.
  const cPNG_tRNS* trns = mChunks->tRNS();
  // Colour and alpha come from two streams that may each be missing: the picture starts filled.
  MakePicture(h.width, h.height, h.ctype == 12 || h.ctype == 14, trns != nullptr ? trns->Color() : rgb_none,
              true);
}

void cImageJNG::ReadJNG(cFlow* flow) {
  if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
  if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
  if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
  // Cleared before the list, because it may point to an entry that Clear is about to drop.
  JHDR = nullptr;
  if (mChunks != nullptr) {
    mChunks->Clear();
  } else {
    mChunks = new cPNG_Entry();
  }
  cChunkReader reader(flow);
  // When mSkipSignatureRead is set, the flow must already stand behind the signature.
  if (mSkipSignatureRead == 0) reader.ReadSignature(cnJNG_Signature, "{jngh<>cnJNG_Signature}");
  Progress(0.0, "{cImageJNG.Open}");
  bool alpha_read = false, colour_read = false;
  for (;;) {
    const rPNG_Header header = reader.ReadHeader();
    rPNG_Flags flags;
    if (!png_check_type(header, flags)) png_raise(errPNGInvalidChunkType, "{CheckType}");
    // A list that already has an entry means that another chunk came first or that this is a
    // second JHDR; both are refused.
    if (png_type_is(header, "JHDR") && mChunks->Count() > 0) jng_raise(errJNGJHDRNotFirst, "{mChunks.Count>0}");
    const bool idat = png_type_is(header, "IDAT");
    const bool jdat = png_type_is(header, "JDAT");
    if ((idat && !alpha_read) || (jdat && !colour_read)) {
      // Each decoder reads on through the chunks that follow; the loop goes on after this chunk.
      const int64_t after = flow->Curr() + int64_t(header.dt_size) + 4;
      // Steps back over the 8-byte header so that the decoder meets this chunk like any other. For
      // a chunk at offset 100 with 50 data bytes, the flow stands at 108, after is 108 + 50 + 4 =
      // 162 with the CRC, and the seek goes to 100.
      if (!flow->Seek(flow->Curr() - 8)) error_raise(errPMKCall, "{flow.Seek}");
      // Whichever stream comes first builds the bitmap, and the other one writes into the same
      // one.
      if (mCommonImageSpace == nullptr) {
        guarded_reraise(
            this, [&] { BuildBitmap(); }, [] { jng_raise(errJNGBuildBitmap, "{BuildBitmap}"); });
      }
      if (idat) {
        alpha_read = true;
        guarded_reraise(
            this, [&] { DecodeAlpha(reader); }, [] { jng_raise(errJNGReadingJPEG, "{IDAT.LoadChunk}"); });
      } else {
        colour_read = true;
        guarded_reraise(
            this, [&] { DecodeJPEG(reader); }, [] { jng_raise(errJNGReadingJPEG, "{JDAT.LoadChunk}"); });
      }
      // The decoder may have passed over chunks of the other stream. In the order IDAT, JDAT,
      // IDAT, JDAT, returning to the end of the first IDAT lets the loop find the first JDAT and
      // decode the colour from its beginning.
      if (!flow->Seek(after)) error_raise(errPMKCall, "{flow.Seek}");
      continue;
    }
    // Here come the further pieces of streams that were already decoded in one go, and the JDAA
    // and JSEP chunks, which are not decoded. None of them enters mChunks.
    if (idat || jdat || png_type_is(header, "JDAA") || png_type_is(header, "JSEP")) {
      reader.Skip(header);
      continue;
    }
    // The other chunks as PNG reads them: the JHDR is critical, so it is read or refused, never dropped.
    cJNG_JHDR* made = png_type_is(header, "JHDR") ? new cJNG_JHDR(this, header) : nullptr;
    ReadChunk(reader, header, flags, made);
    if (made != nullptr) {
      JHDR = made;  // only now: the list owns it (a failed AddChunk frees it and raises)
      // The derived PNG header, as an IHDR entry of the list.
      rPNG_Header h{0, {}};
      rPNG_Entry* e = mChunks->AddChunk(h, this, rPNG_Flags{}, "IHDR", nullptr);
      if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
      // The cast relies on AddChunk having made a cPNG_IHDR for the type "IHDR", as no object was
      // passed in. DecodeJPEG later looks this entry up for its grey table.
      made->Derive(*static_cast<cPNG_IHDR*>(e->cobj));
    }
    if (png_type_is(header, "IEND")) break;
  }
  // A stream without image data has no picture to give a background to: that is a broken stream,
  // not an empty success.
  if (mCommonImageSpace == nullptr) error_raise(errInvariant, "{mCommonImageSpace=NIL}");
  // Applied after the loop, so a bKGD chunk counts wherever it stood before IEND.
  if (const cPNG_bKGD* bkgd = mChunks->bKGD(); bkgd != nullptr && bkgd->Color() != rgb_none) {
    mCommonImageSpace->SetBackgroundColor(bkgd->Color());
  }
  Progress(100.0, "{cImageJNG.Open}");
  // JHDR goes with the list, since its object belongs to an entry there.
  if (mKeepChunks == 0) {
    delete mChunks;
    mChunks = nullptr;
    JHDR = nullptr;
  }
}

// Inflates the alpha stream row by row, undoes the PNG row filter and writes only the alpha byte
// of each pixel, so it can run before or after DecodeJPEG.
void cImageJNG::DecodeAlpha(cChunkReader& reader) {
  if (JHDR == nullptr) jng_raise(errJNGJHDRNotFound, "{cImageJNG(mPng).JHDR=NIL}");
  const rJNG_JHDR& h = JHDR->mData;
  // Only method 0, PNG-style filtered rows packed by zlib, can be decoded here.
  if (h.acompr != 0) error_raise(errInvariant, "{cImageJNG(mPng).JHDR.mData.acompr<>0}");
  const int depth = h.alpha_depth;
  if (depth != 1 && depth != 8) jng_raise(errJNGInvalidDepth, "{decode=NIL}");
  cBitmap* picture = mCommonImageSpace;
  const int32_t width = picture->Width(), height = picture->Height();
  // Rounds up to whole bytes: 10 pixels take 2 bytes at depth 1 and 10 at depth 8. The buffers
  // hold one byte more for the filter type in front of each row.
  const int64_t row_bytes = (int64_t(width) * depth + 7) / 8;
  // The filtered row being read and the row above it, alternating.
  std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(size_t(row_bytes) + 1, 0),
                                  std::vector<uint8_t>(size_t(row_bytes) + 1, 0)};
  rChannelOrder o{};
  // o receives the byte positions of the channels. Without an alpha channel the rows are still
  // inflated and thereby checked, but not stored.
  const bool has_alpha = pixel_format_has_alpha(picture->PixelGeometry()->pixel_format) && bitmap_has_order(picture, o);
  const int32_t step = picture->PixelBytes();

  z_stream z{};
  if (inflateInit(&z) != Z_OK) error_raise(errZLibCall, zlib_text("inflateInit", z));
  struct rEnd {
    // The destructor ends the zlib state on every way out, including an error raised in the middle
    // of a row.
    z_stream& z;
    ~rEnd() { inflateEnd(&z); }
  } end{z};
  bool stream_end = false;
  // Fills `out` from the zlib stream, reading IDAT chunks (skipping interleaved JDAT) as input runs out.
  auto inflate_row = [&](uint8_t* out, int64_t count) {
    z.next_out = out;
    z.avail_out = uInt(count);
    while (z.avail_out > 0) {
      if (stream_end) png_raise(errPNGLoadRow, "{Self.LoadRow}");
      // A new chunk is fetched only when the last one is used up, because next_in points straight
      // into the data that ReadData returned.
      if (z.avail_in == 0) {
        const rPNG_Header header = reader.ReadHeader("{f.Read}");
        if (png_type_is(header, "JDAT")) {
          reader.Skip(header);
          continue;
        }
        if (!png_type_is(header, "IDAT")) {
          png_raise(errPNGInvalidChunkType,
                    "{\"" + std::string(reinterpret_cast<const char*>(header.ch_type), 4) + "\"}");
        }
        const uint8_t* data = reader.ReadData(header, "{f.Read}");
        // An IDAT chunk may be empty; the loop then simply asks for the next header.
        if (header.dt_size == 0) continue;
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(header.dt_size);
      }
      // Z_BUF_ERROR only says that zlib could make no progress with what it had, so it is not
      // treated as a failure and the loop goes on.
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        stream_end = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        error_raise(errZLibCall, zlib_text("inflate", z));
      }
    }
  };
  // The filters look back by whole bytes, so depth 1, where 1 / 8 gives 0, still uses a distance
  // of one byte.
  const int bpp = std::max(depth / 8, 1);
  for (int32_t y = 0; y < height; ++y) {
    if (mProgress != nullptr) Progress(-99.99, "{cJNG_IDAT.LoadChunk}");
    uint8_t* cur = rows[y & 1].data();
    // For the first row this is the other buffer, still all zero, which is what PNG filtering
    // assumes above the picture.
    const uint8_t* above = rows[(y & 1) ^ 1].data();
    inflate_row(cur, row_bytes + 1);
    png_unfilter_row(cur, above, int32_t(row_bytes), bpp);
    if (!has_alpha) continue;
    uint8_t* px = picture->Data() + int64_t(y) * picture->RowBytes() + o.a;
    const uint8_t* s = cur + 1;
    // At depth 1 the leftmost pixel is the highest bit: x = 10 reads byte 1, bit 7 - 2 = 5, and a
    // set bit becomes 255.
    for (int32_t x = 0; x < width; ++x, px += step) {
      *px = depth == 8 ? s[x] : ((s[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 255 : 0;
    }
  }
}

namespace {

// The JPEG data of a JNG: JDAT chunks in order, IDAT and JDAA between them skipped, any other chunk
// ends it.
struct rJdatReader {
  cChunkReader* chunks;
  // The part of the current JDAT chunk not yet handed out; it points into the data of the chunk
  // reader and moves forward with each read.
  const uint8_t* held;
  int32_t held_count;
  // Once set, no more headers are read. The header that ended the data is already consumed, but
  // ReadJNG seeks back and meets it again.
  bool ended;
};

}  // namespace

// Hands the JPEG decoder callbacks: one strings the JDAT chunks together as a single byte stream,
// one gives it the existing bitmap and one reports finished rows.
void cImageJNG::DecodeJPEG(cChunkReader& reader) {
  cBitmap* picture = mCommonImageSpace;
  rJdatReader jdat{&reader, nullptr, 0, false};
  rJpegDecodeJob job{};
  job.read = [](void* context, uint8_t* out, int32_t capacity) -> int32_t {
    auto& r = *static_cast<rJdatReader*>(context);
    // Loops past empty JDAT chunks, so an answer of 0 bytes means the end of the data as long as
    // capacity is positive.
    while (r.held_count == 0 && !r.ended) {
      const rPNG_Header header = r.chunks->ReadHeader("{mFlow.Read}");
      if (png_type_is(header, "JDAT")) {
        r.held = r.chunks->ReadData(header, "{mFlow.Read}");
        r.held_count = int32_t(header.dt_size);
      } else if (png_type_is(header, "IDAT") || png_type_is(header, "JDAA")) {
        r.chunks->Skip(header);
      } else {
        r.ended = true;
      }
    }
    // A chunk larger than capacity is given out in parts: 5000 bytes at a capacity of 4096 go as
    // 4096 and then 904.
    const int32_t n = std::min(capacity, r.held_count);
    if (n > 0) std::memcpy(out, r.held, size_t(n));
    r.held += n;
    r.held_count -= n;
    return n;
  };
  job.context = &jdat;
  job.log = this;
  job.dct_method = mDCTMethod;
  job.picture = [picture](uint32_t width, uint32_t height) {
    // The bitmap was sized from the JHDR and may already hold the alpha, so it cannot be remade to
    // suit a JPEG of another size.
    if (width != uint32_t(picture->Width()) || height != uint32_t(picture->Height())) {
      png_raise(errPNGInvalidImageDims, "{cinfo:dims<>mPng.Bitmap:dims}");
    }
    return picture;
  };
  double last = -1.0;
  job.rows_done = [&](int32_t done, int32_t total) { SendProgress(last, done, total, "{cJNG_JDAT.LoadChunk}"); };
  const cPNG_IHDR* ihdr = mChunks->IHDR();
  job.grey_table = ihdr != nullptr ? ihdr->gamma : nullptr;
  jpeg_decode(job);
}

// ---- writing ----

bool cImageJNG::SaveFrom(cFlow* flow, cImage* from) {
  const bool ok = guarded(this, [&] { WriteJNG(flow, from); });
  // Both pointers are borrowed for the time of the save and are cleared after a failure too. The
  // chunk list may then remain; the next read or save empties it.
  mSaveBitmap = nullptr;
  JHDR = nullptr;
  return ok;
}

void cImageJNG::WriteJNG(cFlow* flow, cImage* from) {
  cBitmap* source = SaveSource(flow, from);
  mSaveBitmap = source;
  if (mChunks != nullptr) {
    mChunks->Clear();
  } else {
    mChunks = new cPNG_Entry();
  }
  const bool alpha = pixel_format_has_alpha(source->PixelGeometry()->pixel_format);
  rPNG_Header h{16, {}};
  auto* jhdr = new cJNG_JHDR(this, h);
  if (mChunks->AddChunk(h, this, rPNG_Flags{}, "JHDR", jhdr) == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
  JHDR = jhdr;
  // Only types 14 and 10 are written, so a grey source is stored as colour too. Alpha depth is 8
  // or, without alpha, 0; image compression 8 stands for JPEG, and alpha method 0 is the one
  // DecodeAlpha accepts.
  jhdr->mData = rJNG_JHDR{uint32_t(source->Width()), uint32_t(source->Height()), uint8_t(alpha ? 14 : 10), 8, 8, 0,
                          uint8_t(alpha ? 8 : 0), 0, 0, 0};
  Progress(0.0, "{cImageJNG.SaveFrom}");
  if (!flow->Write(cnJNG_Signature, 8) || flow->LastIO() != 8) png_raise(errPNGFlowWrite, "{flow.Write}");
  if (!jhdr->SaveChunk(flow)) png_raise(errPNGSaveChunkFailed, "{entry.cobj.SaveChunk}");
  guarded_reraise(
      this,
      [&] {
        // The alpha goes out whole before the first JDAT. ctype 14 in the header above promises
        // it, so both must follow the same alpha flag.
        if (alpha) EncodeAlpha(flow, source);
        EncodeJPEG(flow, source);
      },
      [] { png_raise(errPNGSaveChunkFailed, "{entry.cobj.SaveChunk}"); });
  // The list held the JHDR for this save only. IEND is written directly and needs no entry.
  delete mChunks;
  mChunks = nullptr;
  JHDR = nullptr;
  png_write_chunk(flow, "IEND", nullptr, 0);
  Progress(100.0, "{cImageJNG.SaveFrom}");
}

// Filters and deflates the alpha channel as 8-bit grey rows, using the zlib level mLevel. The
// bitmap must have an alpha channel, or the call raises.
void cImageJNG::EncodeAlpha(cFlow* flow, cBitmap* bitmap) {
  std::vector<uint8_t> output(cnSafeBlock);
  z_stream z{};
  if (deflateInit(&z, mLevel) != Z_OK) error_raise(errZLibCall, zlib_text("deflateInit", z));
  struct rEnd {
    z_stream& z;
    ~rEnd() { deflateEnd(&z); }
  } end{z};
  z.next_out = output.data();
  z.avail_out = uInt(output.size());
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  // Row 0 is the previous raw row, 1..4 are the results of the filters of those numbers and 5 is
  // the current raw row. The first row is filtered against zeros.
  std::vector<uint8_t> rows[6];
  for (auto& r : rows) r.assign(size_t(width) + 1, 0);
  rChannelOrder o{};
  if (!pixel_format_has_alpha(bitmap->PixelGeometry()->pixel_format) || !bitmap_has_order(bitmap, o)) {
    error_raise(errInvariant, "{mPng.mSaveBitmap.PixelGeometry.pixel_format}");
  }
  // Hands bytes to deflate; every full output block becomes one IDAT chunk of cnSafeBlock bytes.
  auto deflate_bytes = [&](const uint8_t* data, int32_t count, int flush) {
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(count);
    for (;;) {
      const int result = deflate(&z, flush);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        error_raise(errZLibCall, zlib_text("deflate", z));
      }
      const bool full = z.avail_out == 0;
      if (full || (flush == Z_FINISH && result == Z_STREAM_END)) {
        const uInt produced = uInt(output.size()) - z.avail_out;
        // If the stream ended exactly with the previous full block, nothing is left and no empty
        // IDAT is written.
        if (produced > 0) png_write_chunk(flow, "IDAT", output.data(), produced);
        z.next_out = output.data();
        z.avail_out = uInt(output.size());
      }
      // A full output block means that deflate may hold more, so it is called again even with all
      // input taken. When finishing, only Z_STREAM_END ends the loop.
      if (flush == Z_FINISH ? result == Z_STREAM_END : (z.avail_in == 0 && !full)) return;
    }
  };
  const int32_t step = bitmap->PixelBytes();
  double last = -1.0;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* raw = rows[5].data();
    const uint8_t* px = bitmap->Data() + int64_t(y) * bitmap->RowBytes() + o.a;
    for (int32_t x = 0; x < width; ++x, px += step) raw[x] = *px;
    int filter = 0;
    if (mNoFilter == 0) {
      // Slot 0 is nil because filter 0 leaves the row unchanged, and raw itself is used for it.
      uint8_t* const candidates[5] = {nullptr, rows[1].data(), rows[2].data(), rows[3].data(), rows[4].data()};
      filter = png_choose_filter(raw, rows[0].data(), candidates, width, 1);
    }
    const uint8_t type = uint8_t(filter);
    // The type byte is sent on its own, since raw has no room for it in front. The filtered rows
    // do, which is why their data starts at byte 1.
    deflate_bytes(&type, 1, Z_NO_FLUSH);
    deflate_bytes(filter == 0 ? raw : rows[filter].data() + 1, width, Z_NO_FLUSH);
    // The current row becomes the previous one for the next pass, and the old buffer is reused; no
    // bytes are copied.
    std::swap(rows[0], rows[5]);
    SendProgress(last, y + 1, height, "{cJNG_IDAT.SaveChunk}");
  }
  // Drives out what zlib still holds back and closes the stream; without it the alpha would break
  // off early.
  deflate_bytes(nullptr, 0, Z_FINISH);
}

namespace {

// JDAT chunks of cnSafeBlock bytes filled from the library's blocks; a full chunk is written at once.
struct rJdatWriter {
  cFlow* flow;
  std::vector<uint8_t> chunk;
  size_t used = 0;
};

}  // namespace

void cImageJNG::EncodeJPEG(cFlow* flow, cBitmap* bitmap) {
  rJdatWriter writer{flow, std::vector<uint8_t>(cnSafeBlock), 0};
  rJpegEncodeJob job{};
  job.bitmap = bitmap;
  job.quality = mQuality;
  job.write = [](void* context, const uint8_t* data, int32_t size) -> bool {
    auto& w = *static_cast<rJdatWriter*>(context);
    // A full chunk is written and reset at once, so there is room at the start of each pass and n
    // is at least 1. With a chunk of 100 bytes, 90 used and 25 arriving, 10 complete it and 15
    // start the next.
    while (size > 0) {
      const size_t n = std::min(size_t(size), w.chunk.size() - w.used);
      std::memcpy(w.chunk.data() + w.used, data, n);
      w.used += n;
      data += n;
      size -= int32_t(n);
      if (w.used == w.chunk.size()) {
        png_write_chunk(w.flow, "JDAT", w.chunk.data(), uint32_t(w.used));
        w.used = 0;
      }
    }
    return true;
  };
  job.context = &writer;
  job.log = this;
  double last = -1.0;
  job.rows_done = [&](int32_t done, int32_t total) { SendProgress(last, done, total, "{cJNG_JDAT.SaveChunk}"); };
  jpeg_encode(job);
  // Writes the last, partly filled chunk. When the data ended on a chunk boundary, used is 0 and
  // nothing is added.
  if (writer.used > 0) png_write_chunk(flow, "JDAT", writer.chunk.data(), uint32_t(writer.used));
}

}  // namespace img
