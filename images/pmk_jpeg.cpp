#include "images/pmk_jpeg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/pmk_localization.h"
#include "framework/pmk_memory.h"
#include "images/pmk_jpeg_codec.h"

namespace img {

using namespace pmk;

int32_t id_cImageJPEG = 0;

void pmk_jpeg_startup() {
  static bool started = false;
  if (started) return;
  started = true;
  class_id_new(id_cImageJPEG);
}

std::unique_ptr<cExceptionString> error_message_jpeg(int32_t code) {
  if (code != errJPEGError) return error_message_base(code);
  auto s = std::make_unique<cExceptionString>(code, error_message_jpeg);
  std::string text;
  localize_text(0, "JPEGLib processing failure.", 0, 0, text);
  s->SetTexts("errJPEGError", text);
  return s;
}

void jpeg_raise(std::string_view phase) { error_raise_unit(errJPEGError, error_message_jpeg, phase); }

cImageJPEG::cImageJPEG(uint8_t dct_method, int32_t quality, tImageProgress progress)
    : cImage(0, 0, rgb_none), mDctMethod(dct_method), mQuality(quality), mProgress(progress) {}

cImageJPEG::~cImageJPEG() = default;

bool cImageJPEG::Identify(int32_t id) const { return id == id_cImageJPEG || cImage::Identify(id); }

cImage* cImageJPEG::Clone(bool deep, cImage* into) {
  auto* made = new cImageJPEG(mDctMethod, mQuality, mProgress);
  cImage* copy = cImage::Clone(deep, made);
  if (copy == nullptr) {
    delete made;
    guarded(this, [&] { error_raise(errNEnoughMem, "{inherited Clone}"); });
  }
  return copy;
}

namespace {

// One decompression: the library's object and the managers it points into. The library object is
// destroyed with the record, whatever step failed.
struct rDecode {
  jpeg_decompress_struct cinfo{};
  rJpegErrors errors;
  rJpegSource source;
  rJpegProgress progress;
  bool created = false;
  bool with_progress = false;
  bool stopped = false;  // the progress routine asked to stop
  // Where rows go: straight into the picture (direct), through the channel order (one sample row), or
  // into the grey buffer.
  uint8_t* target = nullptr;
  int64_t target_step = 0;
  bool direct = false;
  bool grey = false;
  JSAMPROW sample_row = nullptr;
  rChannelOrder order{};
  int32_t pixel_bytes = 0;
  int32_t width = 0;  // pixels stored per row: the smaller of the output and the picture width
  int32_t height = 0;

  ~rDecode() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

int32_t read_flow(void* context, uint8_t* buffer, int32_t capacity) {
  auto* flow = static_cast<cFlow*>(context);
  // Asking for no more than what is left keeps the flow from logging a short read at every file end.
  const int64_t size = flow->Size(), at = flow->Curr();
  int32_t want = capacity;
  if (size >= 0 && at >= 0) want = int32_t(std::clamp<int64_t>(size - at, 0, capacity));
  if (want == 0) return 0;
  flow->Read(buffer, want);
  return flow->LastIO();
}

void step_create(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  d.cinfo.err = &d.errors.pub;
  jpeg_create_decompress(&d.cinfo);
}

void step_header(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  jpeg_read_header(&d.cinfo, TRUE);
}

void step_start_rows(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  jpeg_calc_output_dimensions(&d.cinfo);
  if (d.cinfo.out_color_space != JCS_GRAYSCALE && d.cinfo.out_color_space != JCS_RGB) {
    ERREXIT(&d.cinfo, cnJpegMsgBmpColorspace);
  }
  // The sample row of the Part's row module: output width × components, rounded up to 4 bytes.
  const JDIMENSION row = (d.cinfo.output_width * JDIMENSION(d.cinfo.output_components) + 3) & ~JDIMENSION(3);
  d.sample_row = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE, row, 1)[0];
}

void step_rows(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  jpeg_start_decompress(&d.cinfo);
  JSAMPROW rows[16];
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    if (d.with_progress && !d.progress.go_on) {
      jpeg_abort_decompress(&d.cinfo);
      d.stopped = true;
      return;
    }
    const JDIMENSION y = d.cinfo.output_scanline;
    if (int64_t(y) >= d.height) {
      // The library never makes more rows than its header said; the picture has that many.
      jpeg_read_scanlines(&d.cinfo, &d.sample_row, 1);
      continue;
    }
    if (d.direct || d.grey) {
      // Several rows per call let the library's merged upsampler write two rows at once.
      const JDIMENSION n = std::min<JDIMENSION>(16, JDIMENSION(d.height) - y);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = d.target + int64_t(y + i) * d.target_step;
      jpeg_read_scanlines(&d.cinfo, rows, n);
      continue;
    }
    if (jpeg_read_scanlines(&d.cinfo, &d.sample_row, 1) != 1) continue;
    const uint8_t* in = d.sample_row;
    uint8_t* out = d.target + int64_t(y) * d.target_step;
    for (int32_t x = 0; x < d.width; ++x, in += 3, out += d.pixel_bytes) {
      out[d.order.r] = in[0];
      out[d.order.g] = in[1];
      out[d.order.b] = in[2];
    }
  }
  jpeg_finish_decompress(&d.cinfo);
}

// libjpeg-turbo writes red, green and blue in a picture's own byte order when the order has a name.
J_COLOR_SPACE direct_space(const rChannelOrder& order, int32_t pixel_bytes) {
  if (pixel_bytes != 3) return JCS_UNKNOWN;
  if (order.r == 0 && order.g == 1 && order.b == 2) return JCS_EXT_RGB;
  if (order.r == 2 && order.g == 1 && order.b == 0) return JCS_EXT_BGR;
  return JCS_UNKNOWN;
}

}  // namespace

bool cImageJPEG::Open(cFlow* flow) {
  return guarded(this, [&] {
    if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
    if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
    if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
    Decode(flow);
  });
}

void cImageJPEG::Decode(cFlow* flow) {
  auto d = std::make_unique<rDecode>();
  jpeg_errors_init(d->errors, this);
  // Creating can fail too (no memory); a half-made object is safe to destroy.
  d->created = true;
  jpeg_step(d->errors, step_create, d.get());
  d->cinfo.client_data = this;
  if (mProgress != nullptr) {
    d->with_progress = true;
    jpeg_progress_attach(reinterpret_cast<j_common_ptr>(&d->cinfo), d->progress, mProgress, this);
  }
  jpeg_source_attach(&d->cinfo, d->source, read_flow, flow);

  jpeg_step(d->errors, step_header, d.get());
  d->cinfo.dct_method = J_DCT_METHOD(mDctMethod);
  mWidth = int32_t(d->cinfo.image_width);
  mHeight = int32_t(d->cinfo.image_height);
  // NewPicture refuses a size beyond the bitmap limits before anything of the picture's size exists.
  NewPicture(kindScreen);
  cBitmap* picture = mCommonImageSpace;

  jpeg_step(d->errors, step_start_rows, d.get());
  d->width = std::min<int32_t>(int32_t(d->cinfo.output_width), picture->Width());
  d->height = picture->Height();
  std::unique_ptr<uint8_t[]> grey;
  int64_t grey_step = 0;
  if (d->cinfo.output_components == 1) {
    // 64-bit: the rounded row length times the height can pass 4 GiB for the largest pictures.
    grey_step = (int64_t(d->cinfo.output_width) + 3) & ~int64_t(3);
    grey.reset(new (std::nothrow) uint8_t[size_t(grey_step * d->height)]);
    if (!grey) error_raise(errNEnoughMem, "{mem_alloc}");
    d->grey = true;
    d->target = grey.get();
    d->target_step = grey_step;
  } else if (d->cinfo.output_components == 3) {
    if (!bitmap_has_order(picture, d->order)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
    d->pixel_bytes = picture->PixelBytes();
    d->target = picture->Data();
    d->target_step = picture->RowBytes();
    const J_COLOR_SPACE space = direct_space(d->order, d->pixel_bytes);
    if (space != JCS_UNKNOWN && d->cinfo.output_width == JDIMENSION(picture->Width())) {
      d->cinfo.out_color_space = space;
      d->direct = true;
    }
  } else {
    jpeg_raise("{not IsRGB}");
  }

  jpeg_step(d->errors, step_rows, d.get());
  if (d->stopped) error_raise(errProgressBreak, "{cImageJPEG.Open}");

  if (d->grey) {
    auto palette = std::make_unique<cPalette>();
    if (palette->Create(256) == nullptr) error_raise(errPMKCall, "{palette.Create}");
    for (int32_t i = 0; i < 256; ++i) *palette->Entry(i + 1) = uint32_t(i) * 0x010101u;
    rChannelOrder order{};
    if (!bitmap_has_order(picture, order)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
    const int32_t step = picture->PixelBytes();
    for (int32_t y = 0; y < d->height; ++y) {
      const uint8_t* in = grey.get() + int64_t(y) * grey_step;
      uint8_t* out = picture->Data() + int64_t(y) * picture->RowBytes();
      for (int32_t x = 0; x < d->width; ++x, out += step) {
        const uint32_t* entry = palette->Entry(in[x] + 1);
        if (entry == nullptr) error_raise(errInvariant, "{palette.Entry=NIL}");
        out[order.r] = uint8_t(*entry);
        out[order.g] = uint8_t(*entry >> 8);
        out[order.b] = uint8_t(*entry >> 16);
      }
    }
    picture->SetPalette(palette.release());
  }
  if (d->with_progress) jpeg_progress_end(d->progress);
}

namespace {

struct rEncode {
  jpeg_compress_struct cinfo{};
  rJpegErrors errors;
  rJpegDestination destination;
  rJpegProgress progress;
  bool created = false;
  bool with_progress = false;
  bool stopped = false;
  cBitmap* bitmap = nullptr;
  rChannelOrder order{};
  int32_t quality = 85;
  JSAMPROW sample_row = nullptr;

  ~rEncode() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

bool write_flow(void* context, const uint8_t* data, int32_t size) {
  auto* flow = static_cast<cFlow*>(context);
  flow->Write(data, size);
  return flow->LastIO() == size;
}

void step_create_compress(void* context) {
  auto& e = *static_cast<rEncode*>(context);
  e.cinfo.err = &e.errors.pub;
  jpeg_create_compress(&e.cinfo);
}

void step_compress(void* context) {
  auto& e = *static_cast<rEncode*>(context);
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
  const int32_t step = e.bitmap->PixelBytes();
  while (c.next_scanline < c.image_height) {
    if (e.with_progress && !e.progress.go_on) {
      jpeg_abort_compress(&c);
      e.stopped = true;
      return;
    }
    const uint8_t* in = e.bitmap->Data() + int64_t(c.next_scanline) * e.bitmap->RowBytes();
    uint8_t* out = e.sample_row;
    for (JDIMENSION x = 0; x < c.image_width; ++x, in += step, out += 3) {
      out[0] = in[e.order.r];
      out[1] = in[e.order.g];
      out[2] = in[e.order.b];
    }
    jpeg_write_scanlines(&c, &e.sample_row, 1);
  }
  jpeg_finish_compress(&c);
}

}  // namespace

bool cImageJPEG::SaveFrom(cFlow* flow, cImage* from) {
  return guarded(this, [&] {
    if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
    if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
    if (from == nullptr) error_raise_check(errPreCondition, "{from=NIL}");
    if (!from->IsOpened()) error_raise_check(errPreCondition, "{not from.IsOpened}");
    cBitmap* bitmap = from->Bitmap(0);
    if (bitmap == nullptr) error_raise_check(errPreCondition, "{from.Bitmap=NIL}");
    if (bitmap->Order() == nullptr || bitmap->Data() == nullptr) {
      error_raise_check(errPreCondition, "{from.Bitmap.Order=NIL}");
    }
    Encode(flow, bitmap);
  });
}

void cImageJPEG::Encode(cFlow* flow, cBitmap* bitmap) {
  auto e = std::make_unique<rEncode>();
  jpeg_errors_init(e->errors, this);
  e->created = true;
  jpeg_step(e->errors, step_create_compress, e.get());
  e->cinfo.client_data = this;
  if (mProgress != nullptr) {
    e->with_progress = true;
    jpeg_progress_attach(reinterpret_cast<j_common_ptr>(&e->cinfo), e->progress, mProgress, this);
  }
  jpeg_destination_attach(&e->cinfo, e->destination, write_flow, flow);
  e->bitmap = bitmap;
  e->order = *bitmap->Order();
  e->quality = mQuality;
  jpeg_step(e->errors, step_compress, e.get());
  if (e->stopped) error_raise(errProgressBreak, "{cImageJPEG.SaveFrom}");
  if (e->with_progress) jpeg_progress_end(e->progress);
}

}  // namespace img
