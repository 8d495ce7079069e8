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

std::unique_ptr<cExceptionString> error_message_jng(int32_t code) {
  struct Row {
    const char* name;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {"errJNGJHDRNotFirst", "JHDR chunk is not first."},
      {"errJNGMultipleJHDR", "Multiple occurences of JHDR chunk is not allowed."},
      {"errJNGBuildBitmap", "Failed to initialize the internal bitmap."},
      {"errJNGReadingJPEG", "Failed reading internal JPEG stream."},
      {"errJNGJHDRNotFound", "JHDR chunk not found."},
      {"errJNGInvalidCType", "Encountered invalid Color Type."},
      {"errJNGInvalidDepth", "Encountered invalid Bit Depth."},
  };
  if (code < errJNGJHDRNotFirst || code > errJNGInvalidDepth) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, error_message_jng);
  const Row& row = kRows[code - errJNGJHDRNotFirst];
  std::string text;
  localize_text(0, row.text, 0, 0, text);
  s->SetTexts(row.name, text);
  return s;
}

void jng_raise(int32_t code, std::string_view phase) { error_raise_unit(code, error_message_jng, phase); }

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void read_exact(cFlow* flow, void* buffer, int32_t n, const char* phase) {
  if (n > 0 && (!flow->Read(buffer, n) || flow->LastIO() != n)) png_raise(errPNGFlowCorrupted, phase);
}

void skip(cFlow* flow, int64_t count, const char* phase) {
  if (!flow->Seek(flow->Curr() + count)) error_raise(errPMKCall, phase);
}

// Reads a chunk header; a length beyond 2^31-1 cannot be a chunk of ours.
rPNG_Header read_header(cFlow* flow, const char* phase) {
  uint8_t head[8];
  read_exact(flow, head, 8, phase);
  rPNG_Header header{be32(head), {head[4], head[5], head[6], head[7]}};
  if (header.dt_size > uint32_t(INT32_MAX)) png_raise(errPNGInvalidChunkSize, "{dt_size>2^31-1}");
  return header;
}

std::string zlib_text(const char* what, const z_stream& z) {
  return std::string("{") + what + ":" + (z.msg != nullptr ? z.msg : "") + "}";
}

}  // namespace

// The one read block of an Open: it grows to the longest chunk read, with the PNG reader's limits (no
// larger than the flow, nor than cnSafeBlock × cnPNG_MAXSAFE), so that a length from the file cannot
// make it allocate what the file cannot hold.
struct cImageJNG::rReadBuffer {
  std::vector<uint8_t> bytes;
  int64_t flow_size = -1;

  uint8_t* Ensure(int64_t length) {
    if (!bytes.empty() && length <= int64_t(bytes.size())) return bytes.data();
    int64_t aloc = bytes.empty() ? (flow_size >= 0 ? std::min<int64_t>(flow_size, cnSafeBlock) : cnSafeBlock)
                                 : int64_t(bytes.size());
    aloc = std::max<int64_t>({aloc, length, 1});
    if (flow_size >= 0 && aloc > flow_size) png_raise(errPNGInvalidChunkSize, "{aloc>flow.Size}");
    if (aloc > int64_t(cnSafeBlock) * cnPNG_MAXSAFE) {
      png_raise(errPNGTooBigMemRequirement, "{aloc>cnSafeBlock*cnPNG_MAXSAFE}");
    }
    std::vector<uint8_t>().swap(bytes);
    bytes.resize(size_t(aloc));
    return bytes.data();
  }

  // Reads the chunk's data and CRC into the block and checks the CRC.
  const uint8_t* ReadData(cFlow* flow, const rPNG_Header& header, const char* phase) {
    const auto length = int32_t(header.dt_size);
    uint8_t* data = Ensure(length);
    read_exact(flow, data, length, phase);
    uint8_t stored[4];
    read_exact(flow, stored, 4, phase);
    uint32_t crc = crc32_update(0xFFFFFFFFu, header.ch_type, 4);
    if (length > 0) crc = crc32_update(crc, data, length);
    if (be32(stored) != ~crc) png_raise(errPNGInvalidCRC, "{lcrc<>ccrc}");
    return data;
  }
};

// ---- cJNG_JHDR ----

bool cJNG_JHDR::LoadChunk(cFlow*, const uint8_t* data, int32_t size, const rPNG_Header&) {
  return guarded(mPng, [&] {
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
    const uint8_t rest[8] = {mData.ctype,       mData.image_depth, mData.image_compression, mData.image_interlace,
                             mData.alpha_depth, mData.acompr,      mData.alpha_filter,      mData.alpha_interlace};
    std::memcpy(data + 8, rest, 8);
    png_write_chunk(flow, "JHDR", data, 16);
  });
}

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

cImage* cImageJNG::Clone(bool deep, cImage* into) {
  cImageJNG* made = nullptr;
  cImage* copy = guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    auto* to = into == nullptr ? (made = new cImageJNG(mProgress)) : dynamic_cast<cImageJNG*>(into);
    if (to == nullptr) error_raise_check(errPreCondition, "{into<>cImageJNG}");
    if (cImagePNG::Clone(deep, to) == nullptr) error_raise(errNEnoughMem, "{inherited Clone}");
    to->JHDR = nullptr;
    for (uint32_t i = 1; to->mChunks != nullptr && i <= to->mChunks->Count(); ++i) {
      if (auto* j = dynamic_cast<cJNG_JHDR*>(to->mChunks->Entry(i)->cobj); j != nullptr) to->JHDR = j;
    }
    to->mDCTMethod = mDCTMethod;
    to->mQuality = mQuality;
    return to;
  });
  if (copy == nullptr) delete made;
  return copy;
}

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
  if (h.width == 0 || h.height == 0) png_raise(errPNGInvalidImageDims, "{dx or dy = 0}");
  if (h.width > uint32_t(INT32_MAX) || h.height > uint32_t(INT32_MAX)) {
    png_raise(errPNGInvalidImageDims, "{dx or dy > 2^31-1}");
  }
  const bool alpha = h.ctype == 12 || h.ctype == 14;
  const uint8_t kind = alpha ? (screen_pixel_format() == px24RGB ? kind32RGBA : kind32BGRA) : kindScreen;
  mWidth = int32_t(h.width);
  mHeight = int32_t(h.height);
  const cPNG_tRNS* trns = mChunks->tRNS();
  const cPNG_bKGD* bkgd = mChunks->bKGD();
  NewPicture(kind, trns != nullptr ? trns->Color() : rgb_none);
  cBitmap* picture = mCommonImageSpace;
  if (bkgd != nullptr && bkgd->Color() != rgb_none) picture->SetBackgroundColor(bkgd->Color());
  const tColor c = picture->TransparentColor() != rgb_none ? picture->TransparentColor() : picture->BackgroundColor();
  if (c != rgb_none && c != rgb_black && !picture->Clear(c, -1, 0, nullptr)) error_raise(errPMKCall, "{Bitmap.Clear}");
}

void cImageJNG::ReadJNG(cFlow* flow) {
  if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
  if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
  if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
  JHDR = nullptr;
  if (mChunks != nullptr) {
    mChunks->Clear();
  } else {
    mChunks = new cPNG_Entry();
  }
  rReadBuffer buffer;
  buffer.flow_size = flow->Size();
  if (mSkipSignatureRead == 0) {
    uint8_t signature[8];
    read_exact(flow, signature, 8, "{flow.Read}");
    if (std::memcmp(signature, cnJNG_Signature, 8) != 0) error_raise(errInvariant, "{jngh<>cnJNG_Signature}");
  }
  Progress(0.0, "{cImageJNG.Open}");
  bool alpha_read = false, colour_read = false;
  for (;;) {
    const rPNG_Header header = read_header(flow, "{flow.Read}");
    rPNG_Flags flags;
    if (!png_check_type(header, flags)) png_raise(errPNGInvalidChunkType, "{CheckType}");
    const int64_t length = header.dt_size;
    if (png_type_is(header, "JHDR") && mChunks->Count() > 0) jng_raise(errJNGJHDRNotFirst, "{mChunks.Count>0}");
    const bool idat = png_type_is(header, "IDAT");
    const bool jdat = png_type_is(header, "JDAT");
    if ((idat && !alpha_read) || (jdat && !colour_read)) {
      // Each decoder reads on through the chunks that follow; the loop goes on after this chunk.
      const int64_t after = flow->Curr() + length + 4;
      skip(flow, -8, "{flow.Seek}");
      if (mCommonImageSpace == nullptr) {
        try {
          BuildBitmap();
        } catch (const std::exception& e) {
          exception_log(&e, this);
          jng_raise(errJNGBuildBitmap, "{BuildBitmap}");
        }
      }
      try {
        if (idat) {
          alpha_read = true;
          DecodeAlpha(flow, buffer);
        } else {
          colour_read = true;
          DecodeJPEG(flow, buffer);
        }
      } catch (const std::exception& e) {
        exception_log(&e, this);
        jng_raise(errJNGReadingJPEG, idat ? "{IDAT.LoadChunk}" : "{JDAT.LoadChunk}");
      }
      if (!flow->Seek(after)) error_raise(errPMKCall, "{flow.Seek}");
      continue;
    }
    if (idat || jdat || png_type_is(header, "JDAA") || png_type_is(header, "JSEP")) {
      skip(flow, length + 4, "{flow.Seek}");
      continue;
    }
    cJNG_JHDR* made = png_type_is(header, "JHDR") ? new cJNG_JHDR(this, header) : nullptr;
    rPNG_Header added = header;
    rPNG_Entry* entry = mChunks->AddChunk(added, this, flags, nullptr, made);
    if (entry == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
    if (made != nullptr) JHDR = made;
    if (entry->cobj != nullptr) {
      const uint8_t* data = buffer.ReadData(flow, header, "{flow.Read}");
      if (!entry->cobj->LoadChunk(flow, length > 0 ? data : nullptr, int32_t(length), header)) {
        png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
      }
      if (made != nullptr) {
        // The derived PNG header, as an IHDR entry of the list.
        rPNG_Header h{0, {}};
        rPNG_Entry* e = mChunks->AddChunk(h, this, rPNG_Flags{}, "IHDR", nullptr);
        if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
        made->Derive(*static_cast<cPNG_IHDR*>(e->cobj));
      }
    } else {
      if (flags.ancillary == 0) png_raise(errPNGUnknownCriticalChunk, "{not flags.ancillary}");
      skip(flow, length + 4, "{flow.Seek}");
    }
    if (png_type_is(header, "IEND")) break;
  }
  // A stream without image data has no picture to give a background to: that is a broken stream,
  // not an empty success.
  if (mCommonImageSpace == nullptr) error_raise(errInvariant, "{mCommonImageSpace=NIL}");
  if (const cPNG_bKGD* bkgd = mChunks->bKGD(); bkgd != nullptr && bkgd->Color() != rgb_none) {
    mCommonImageSpace->SetBackgroundColor(bkgd->Color());
  }
  Progress(100.0, "{cImageJNG.Open}");
  if (mKeepChunks == 0) {
    delete mChunks;
    mChunks = nullptr;
    JHDR = nullptr;
  }
}

void cImageJNG::DecodeAlpha(cFlow* flow, rReadBuffer& buffer) {
  if (JHDR == nullptr) jng_raise(errJNGJHDRNotFound, "{cImageJNG(mPng).JHDR=NIL}");
  const rJNG_JHDR& h = JHDR->mData;
  if (h.acompr != 0) error_raise(errInvariant, "{cImageJNG(mPng).JHDR.mData.acompr<>0}");
  const int depth = h.alpha_depth;
  if (depth != 1 && depth != 8) jng_raise(errJNGInvalidDepth, "{decode=NIL}");
  cBitmap* picture = mCommonImageSpace;
  const int32_t width = picture->Width(), height = picture->Height();
  const int64_t row_bytes = (int64_t(width) * depth + 7) / 8;
  std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(size_t(row_bytes) + 1, 0),
                                  std::vector<uint8_t>(size_t(row_bytes) + 1, 0)};
  rChannelOrder o{};
  const bool has_alpha = pixel_format_has_alpha(picture->PixelGeometry()->pixel_format) && bitmap_has_order(picture, o);
  const int32_t step = picture->PixelBytes();

  z_stream z{};
  if (inflateInit(&z) != Z_OK) error_raise(errZLibCall, zlib_text("inflateInit", z));
  struct rEnd {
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
      if (z.avail_in == 0) {
        const rPNG_Header header = read_header(flow, "{f.Read}");
        if (png_type_is(header, "JDAT")) {
          skip(flow, int64_t(header.dt_size) + 4, "{f.Seek}");
          continue;
        }
        if (!png_type_is(header, "IDAT")) {
          png_raise(errPNGInvalidChunkType,
                    "{\"" + std::string(reinterpret_cast<const char*>(header.ch_type), 4) + "\"}");
        }
        const uint8_t* data = buffer.ReadData(flow, header, "{f.Read}");
        if (header.dt_size == 0) continue;
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(header.dt_size);
      }
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        stream_end = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        error_raise(errZLibCall, zlib_text("inflate", z));
      }
    }
  };
  const int bpp = std::max(depth / 8, 1);
  for (int32_t y = 0; y < height; ++y) {
    if (mProgress != nullptr) Progress(-99.99, "{cJNG_IDAT.LoadChunk}");
    uint8_t* cur = rows[y & 1].data();
    const uint8_t* prev = rows[(y & 1) ^ 1].data();
    inflate_row(cur, row_bytes + 1);
    png_unfilter_row(cur, prev, int32_t(row_bytes), bpp);
    if (!has_alpha) continue;
    uint8_t* px = picture->Data() + int64_t(y) * picture->RowBytes() + o.a;
    const uint8_t* s = cur + 1;
    for (int32_t x = 0; x < width; ++x, px += step) {
      *px = depth == 8 ? s[x] : ((s[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 255 : 0;
    }
  }
}

namespace {

// One JPEG decoding of a JNG: the chunks from the first JDAT on feed the library.
struct rJngDecode {
  jpeg_decompress_struct cinfo{};
  rJpegErrors errors;
  rJpegSource source;
  bool created = false;
  cFlow* flow = nullptr;
  void* buffer = nullptr;  // cImageJNG::rReadBuffer
  const uint8_t* held = nullptr;
  int32_t held_count = 0;
  bool ended = false;
  // Rows.
  uint8_t* target = nullptr;
  int64_t target_step = 0;
  bool grey = false;
  JSAMPROW sample_row = nullptr;
  rChannelOrder order{};
  int32_t pixel_bytes = 0;
  int32_t width = 0;
  int32_t batch_end = 0;  // rows to read in this step
  ~rJngDecode() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

void jng_step_create(void* context) {
  auto& d = *static_cast<rJngDecode*>(context);
  d.cinfo.err = &d.errors.pub;
  jpeg_create_decompress(&d.cinfo);
}

void jng_step_header(void* context) {
  auto& d = *static_cast<rJngDecode*>(context);
  jpeg_read_header(&d.cinfo, TRUE);
}

void jng_step_start(void* context) {
  auto& d = *static_cast<rJngDecode*>(context);
  jpeg_start_decompress(&d.cinfo);
  if (d.cinfo.output_components == 1 || d.cinfo.output_components == 3) {
    const JDIMENSION row = (d.cinfo.output_width * JDIMENSION(d.cinfo.output_components) + 3) & ~JDIMENSION(3);
    d.sample_row = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE, row, 1)[0];
  }
}

// Reads rows up to batch_end; colour rows go through the channel order (alpha bytes untouched).
void jng_step_rows(void* context) {
  auto& d = *static_cast<rJngDecode*>(context);
  while (d.cinfo.output_scanline < JDIMENSION(d.batch_end)) {
    const JDIMENSION y = d.cinfo.output_scanline;
    if (jpeg_read_scanlines(&d.cinfo, &d.sample_row, 1) != 1) continue;
    const uint8_t* in = d.sample_row;
    uint8_t* out = d.target + int64_t(y) * d.target_step;
    if (d.grey) {
      std::memcpy(out, in, size_t(d.width));
      continue;
    }
    for (int32_t x = 0; x < d.width; ++x, in += 3, out += d.pixel_bytes) {
      out[d.order.r] = in[0];
      out[d.order.g] = in[1];
      out[d.order.b] = in[2];
    }
  }
}

void jng_step_finish(void* context) { jpeg_finish_decompress(&static_cast<rJngDecode*>(context)->cinfo); }
void jng_step_abort(void* context) { jpeg_abort_decompress(&static_cast<rJngDecode*>(context)->cinfo); }

}  // namespace

void cImageJNG::DecodeJPEG(cFlow* flow, rReadBuffer& buffer) {
  cBitmap* picture = mCommonImageSpace;
  auto d = std::make_unique<rJngDecode>();
  d->flow = flow;
  d->buffer = &buffer;
  jpeg_errors_init(d->errors, this);
  d->created = true;
  jpeg_step(d->errors, jng_step_create, d.get());
  d->cinfo.client_data = this;
  // The JPEG data: JDAT chunks in order, IDAT and JDAA between them skipped, any other chunk ends it.
  auto read = [](void* context, uint8_t* out, int32_t capacity) -> int32_t {
    auto& r = *static_cast<rJngDecode*>(context);
    auto& block = *static_cast<rReadBuffer*>(r.buffer);
    while (r.held_count == 0 && !r.ended) {
      const rPNG_Header header = read_header(r.flow, "{mFlow.Read}");
      if (png_type_is(header, "JDAT")) {
        r.held = block.ReadData(r.flow, header, "{mFlow.Read}");
        r.held_count = int32_t(header.dt_size);
      } else if (png_type_is(header, "IDAT") || png_type_is(header, "JDAA")) {
        skip(r.flow, int64_t(header.dt_size) + 4, "{mFlow.Seek}");
      } else {
        r.ended = true;
      }
    }
    const int32_t n = std::min(capacity, r.held_count);
    if (n > 0) std::memcpy(out, r.held, size_t(n));
    r.held += n;
    r.held_count -= n;
    return n;
  };
  jpeg_source_attach(&d->cinfo, d->source, read, d.get());
  jpeg_step(d->errors, jng_step_header, d.get());
  if (d->cinfo.image_width != JDIMENSION(picture->Width()) || d->cinfo.image_height != JDIMENSION(picture->Height())) {
    png_raise(errPNGInvalidImageDims, "{cinfo:dims<>mPng.Bitmap:dims}");
  }
  d->cinfo.dct_method = J_DCT_METHOD(mDCTMethod);
  jpeg_step(d->errors, jng_step_start, d.get());
  const int components = d->cinfo.output_components;
  if (components != 1 && components != 3) jpeg_raise("{not IsRGB}");
  d->width = std::min<int32_t>(int32_t(d->cinfo.output_width), picture->Width());
  std::vector<uint8_t> grey;
  if (components == 1) {
    // 64-bit: the rounded row length times the height can pass 4 GiB for the largest pictures.
    d->target_step = (int64_t(d->cinfo.output_width) + 3) & ~int64_t(3);
    grey.assign(size_t(d->target_step * picture->Height()), 0);
    d->target = grey.data();
    d->grey = true;
  } else {
    if (!bitmap_has_order(picture, d->order)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
    d->target = picture->Data();
    d->target_step = picture->RowBytes();
    d->pixel_bytes = picture->PixelBytes();
  }
  const int32_t height = std::min<int32_t>(int32_t(d->cinfo.output_height), picture->Height());
  double last = -1.0;
  for (int32_t y = 0; y < height;) {
    d->batch_end = std::min(height, y + 16);
    jpeg_step(d->errors, jng_step_rows, d.get());
    y = d->batch_end;
    try {
      SendProgress(last, y, height, "{cJNG_JDAT.LoadChunk}");
    } catch (...) {
      jpeg_step(d->errors, jng_step_abort, d.get());
      throw;
    }
  }
  jpeg_step(d->errors, jng_step_finish, d.get());
  if (components == 1) {
    const cPNG_IHDR* ihdr = mChunks->IHDR();
    auto palette = std::make_unique<cPalette>();
    if (palette->Create(256) == nullptr) error_raise(errPMKCall, "{palette.Create}");
    for (int i = 0; i < 256; ++i) {
      const uint32_t g = ihdr != nullptr ? ihdr->gamma[i] : uint32_t(i);
      *palette->Entry(i + 1) = g * 0x010101u;
    }
    rChannelOrder o{};
    if (!bitmap_has_order(picture, o)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
    const int32_t step = picture->PixelBytes();
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = grey.data() + int64_t(y) * d->target_step;
      uint8_t* out = picture->Data() + int64_t(y) * picture->RowBytes();
      for (int32_t x = 0; x < d->width; ++x, out += step) {
        const uint32_t entry = *palette->Entry(in[x] + 1);
        out[o.r] = uint8_t(entry);
        out[o.g] = uint8_t(entry >> 8);
        out[o.b] = uint8_t(entry >> 16);
      }
    }
    picture->SetPalette(palette.release());
  }
}

// ---- writing ----

bool cImageJNG::SaveFrom(cFlow* flow, cImage* from) {
  const bool ok = guarded(this, [&] { WriteJNG(flow, from); });
  mSaveBitmap = nullptr;
  JHDR = nullptr;
  return ok;
}

void cImageJNG::WriteJNG(cFlow* flow, cImage* from) {
  if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
  if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
  if (from == nullptr) error_raise_check(errPreCondition, "{from=NIL}");
  if (!from->IsOpened()) error_raise_check(errPreCondition, "{not from.IsOpened}");
  cBitmap* source = from->Bitmap(0);
  if (source == nullptr) error_raise_check(errPreCondition, "{from.Bitmap=NIL}");
  if (source->Order() == nullptr || source->Data() == nullptr) error_raise_check(errPreCondition, "{from.Bitmap.Order=NIL}");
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
  jhdr->mData = rJNG_JHDR{uint32_t(source->Width()), uint32_t(source->Height()), uint8_t(alpha ? 14 : 10), 8, 8, 0,
                          uint8_t(alpha ? 8 : 0), 0, 0, 0};
  Progress(0.0, "{cImageJNG.SaveFrom}");
  if (!flow->Write(cnJNG_Signature, 8) || flow->LastIO() != 8) png_raise(errPNGFlowWrite, "{flow.Write}");
  if (!jhdr->SaveChunk(flow)) png_raise(errPNGSaveChunkFailed, "{entry.cobj.SaveChunk}");
  try {
    if (alpha) EncodeAlpha(flow, source);
    EncodeJPEG(flow, source);
  } catch (const std::exception& e) {
    exception_log(&e, this);
    png_raise(errPNGSaveChunkFailed, "{entry.cobj.SaveChunk}");
  }
  delete mChunks;
  mChunks = nullptr;
  JHDR = nullptr;
  png_write_chunk(flow, "IEND", nullptr, 0);
  Progress(100.0, "{cImageJNG.SaveFrom}");
}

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
        if (produced > 0) png_write_chunk(flow, "IDAT", output.data(), produced);
        z.next_out = output.data();
        z.avail_out = uInt(output.size());
      }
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
      uint8_t* const candidates[5] = {nullptr, rows[1].data(), rows[2].data(), rows[3].data(), rows[4].data()};
      filter = png_choose_filter(raw, rows[0].data(), candidates, width, 1);
    }
    const uint8_t type = uint8_t(filter);
    deflate_bytes(&type, 1, Z_NO_FLUSH);
    deflate_bytes(filter == 0 ? raw : rows[filter].data() + 1, width, Z_NO_FLUSH);
    std::swap(rows[0], rows[5]);
    SendProgress(last, y + 1, height, "{cJNG_IDAT.SaveChunk}");
  }
  deflate_bytes(nullptr, 0, Z_FINISH);
}

namespace {

struct rJngEncode {
  jpeg_compress_struct cinfo{};
  rJpegErrors errors;
  rJpegDestination destination;
  bool created = false;
  cFlow* flow = nullptr;
  std::vector<uint8_t> chunk;  // the JDAT chunk being filled
  size_t used = 0;
  cBitmap* bitmap = nullptr;
  rChannelOrder order{};
  int32_t quality = 85;
  JSAMPROW sample_row = nullptr;
  int32_t batch_end = 0;
  ~rJngEncode() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

void jng_step_create_compress(void* context) {
  auto& e = *static_cast<rJngEncode*>(context);
  e.cinfo.err = &e.errors.pub;
  jpeg_create_compress(&e.cinfo);
}

void jng_step_start_compress(void* context) {
  auto& e = *static_cast<rJngEncode*>(context);
  jpeg_compress_struct& c = e.cinfo;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  c.image_width = JDIMENSION(e.bitmap->Width());
  c.image_height = JDIMENSION(e.bitmap->Height());
  c.input_components = 3;
  c.data_precision = 8;
  jpeg_default_colorspace(&c);
  jpeg_set_quality(&c, e.quality, TRUE);
  e.sample_row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, c.image_width * 3, 1)[0];
  jpeg_start_compress(&c, TRUE);
}

void jng_step_write_rows(void* context) {
  auto& e = *static_cast<rJngEncode*>(context);
  jpeg_compress_struct& c = e.cinfo;
  const int32_t step = e.bitmap->PixelBytes();
  while (c.next_scanline < JDIMENSION(e.batch_end)) {
    const uint8_t* in = e.bitmap->Data() + int64_t(c.next_scanline) * e.bitmap->RowBytes();
    uint8_t* out = e.sample_row;
    for (JDIMENSION x = 0; x < c.image_width; ++x, in += step, out += 3) {
      out[0] = in[e.order.r];
      out[1] = in[e.order.g];
      out[2] = in[e.order.b];
    }
    jpeg_write_scanlines(&c, &e.sample_row, 1);
  }
}

void jng_step_finish_compress(void* context) { jpeg_finish_compress(&static_cast<rJngEncode*>(context)->cinfo); }
void jng_step_abort_compress(void* context) { jpeg_abort_compress(&static_cast<rJngEncode*>(context)->cinfo); }

}  // namespace

void cImageJNG::EncodeJPEG(cFlow* flow, cBitmap* bitmap) {
  auto e = std::make_unique<rJngEncode>();
  e->flow = flow;
  e->chunk.assign(cnSafeBlock, 0);
  jpeg_errors_init(e->errors, this);
  e->created = true;
  jpeg_step(e->errors, jng_step_create_compress, e.get());
  e->cinfo.client_data = this;
  // Blocks from the library fill JDAT chunks of cnSafeBlock bytes; a full chunk is written at once.
  auto write = [](void* context, const uint8_t* data, int32_t size) -> bool {
    auto& r = *static_cast<rJngEncode*>(context);
    while (size > 0) {
      const size_t n = std::min(size_t(size), r.chunk.size() - r.used);
      std::memcpy(r.chunk.data() + r.used, data, n);
      r.used += n;
      data += n;
      size -= int32_t(n);
      if (r.used == r.chunk.size()) {
        png_write_chunk(r.flow, "JDAT", r.chunk.data(), uint32_t(r.used));
        r.used = 0;
      }
    }
    return true;
  };
  jpeg_destination_attach(&e->cinfo, e->destination, write, e.get());
  e->bitmap = bitmap;
  e->order = *bitmap->Order();
  e->quality = mQuality;
  jpeg_step(e->errors, jng_step_start_compress, e.get());
  double last = -1.0;
  const int32_t height = bitmap->Height();
  for (int32_t y = 0; y < height;) {
    e->batch_end = std::min(height, y + 16);
    jpeg_step(e->errors, jng_step_write_rows, e.get());
    y = e->batch_end;
    try {
      SendProgress(last, y, height, "{cJNG_JDAT.SaveChunk}");
    } catch (...) {
      jpeg_step(e->errors, jng_step_abort_compress, e.get());
      throw;
    }
  }
  jpeg_step(e->errors, jng_step_finish_compress, e.get());
  if (e->used > 0) png_write_chunk(flow, "JDAT", e->chunk.data(), uint32_t(e->used));
}

}  // namespace img
