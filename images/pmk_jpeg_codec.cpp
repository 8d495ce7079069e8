#include "images/pmk_jpeg_codec.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "framework/pmk_errors.h"

namespace img {

using namespace pmk;

namespace {

rJpegErrors& errors_of(j_common_ptr cinfo) { return *reinterpret_cast<rJpegErrors*>(cinfo->err); }

// The one message of our own. The table is indexed from cnJpegMsgBmpColorspace.
const char* const kAddonMessages[] = {"BMP output must be grayscale or RGB", nullptr};

// Leaves the library by longjmp: the frames between here and jpeg_step hold nothing to destroy.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
  rJpegErrors& errors = errors_of(cinfo);
  errors.code = errors.pub.msg_code;
  errors.message[0] = 0;
  (*errors.pub.format_message)(cinfo, errors.message);
  std::longjmp(errors.jump, 1);
}

// Warnings (level -1) are recorded in the log as 299 "{Warning:<message>(MsgLevel:-1)}" and the library
// carries on. Nothing may leave this routine as a C++ exception: it runs inside the library.
void emit_message(j_common_ptr cinfo, int msg_level) {
  rJpegErrors& errors = errors_of(cinfo);
  if (msg_level >= 0) return;
  // The library's own emitter counts warnings; callers may read the count.
  if (++errors.pub.num_warnings > cnJpegWarningsRecorded || errors.log == nullptr) return;
  // Inside the library's message hook: recording the warning may fail (memory), and nothing may leave.
  try {
    char text[JMSG_LENGTH_MAX];
    text[0] = 0;
    (*errors.pub.format_message)(cinfo, text);
    std::string phase = "{Warning:";
    phase += text;
    phase += "(MsgLevel:";
    phase += std::to_string(msg_level);
    phase += ")}";
    const exError error(errJPEGError, error_message_jpeg, phase, __builtin_return_address(0));
    exception_log(&error, errors.log);
  } catch (...) {
    // A warning that cannot be recorded (no memory) is dropped; decoding goes on.
  }
}

// Kept apart from jpeg_step so that the frame holding the jump target has no objects to destroy.
bool jpeg_run(rJpegErrors& errors, void (*step)(void*), void* context) {
  if (setjmp(errors.jump) != 0) return false;
  step(context);
  return true;
}

// Our routines called from inside the library may raise: the error is parked in the manager (and the
// caller, seeing it parked, leaves through the error exit), so no C++ exception crosses the library.
int32_t guarded_read(j_common_ptr cinfo, rJpegSource* source) {
  // The library's data-source hook: the reader's exception is parked, never thrown through libjpeg.
  try {
    return source->read(source->context, source->buffer, cnJpegSourceBlock);
  } catch (...) {
    errors_of(cinfo).pending = std::current_exception();
    return 0;
  }
}

bool guarded_write(j_common_ptr cinfo, rJpegDestination* destination, int32_t size) {
  // The library's destination hook: the writer's exception is parked, never thrown through libjpeg.
  try {
    return destination->write(destination->context, destination->buffer, size);
  } catch (...) {
    errors_of(cinfo).pending = std::current_exception();
    return false;
  }
}

void source_init(j_decompress_ptr cinfo) { reinterpret_cast<rJpegSource*>(cinfo->src)->start_of_file = true; }

boolean source_fill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<rJpegSource*>(cinfo->src);
  int32_t count = guarded_read(reinterpret_cast<j_common_ptr>(cinfo), source);
  if (errors_of(reinterpret_cast<j_common_ptr>(cinfo)).pending) error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  if (count <= 0) {
    if (source->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // An end-of-image marker lets the decoder finish; the missing rows are what the library makes of
    // missing data.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = size_t(count);
  source->start_of_file = false;
  return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<rJpegSource*>(cinfo->src);
  while (count > long(source->pub.bytes_in_buffer)) {
    count -= long(source->pub.bytes_in_buffer);
    source_fill(cinfo);
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= size_t(count);
}

void source_term(j_decompress_ptr) {}

void destination_init(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<rJpegDestination*>(cinfo->dest);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = cnJpegBlock;
}

void destination_put(j_compress_ptr cinfo, int32_t size) {
  auto* destination = reinterpret_cast<rJpegDestination*>(cinfo->dest);
  const bool taken = guarded_write(reinterpret_cast<j_common_ptr>(cinfo), destination, size);
  if (errors_of(reinterpret_cast<j_common_ptr>(cinfo)).pending) error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  if (!taken) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean destination_empty(j_compress_ptr cinfo) {
  destination_put(cinfo, cnJpegBlock);
  destination_init(cinfo);
  return TRUE;
}

void destination_term(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<rJpegDestination*>(cinfo->dest);
  const int32_t held = cnJpegBlock - int32_t(destination->pub.free_in_buffer);
  if (held > 0) destination_put(cinfo, held);
}

void progress_call(rJpegProgress& progress, double percent) {
  // The caller's routine runs inside the library's progress hook, where no C++ exception may pass:
  // one that it raises stops the operation like a false answer.
  try {
    progress.go_on = progress.callback(progress.sender, percent);
  } catch (...) {
    progress.go_on = false;
  }
}

void progress_monitor(j_common_ptr cinfo) {
  auto& progress = *reinterpret_cast<rJpegProgress*>(cinfo->progress);
  const jpeg_progress_mgr& p = progress.pub;
  const int passes = p.total_passes + progress.total_extra;
  // A pass limit of 0 (before the library knows its passes) would divide by zero.
  if (passes <= 0 || p.pass_limit <= 0) return;
  const double percent =
      (double(p.pass_counter) * 100.0 / double(p.pass_limit) + (p.completed_passes + progress.completed_extra) * 100.0) /
      double(passes);
  if (percent == progress.last_percent) return;
  progress.last_percent = percent;
  progress_call(progress, percent);
}

}  // namespace

void jpeg_errors_init(rJpegErrors& errors, cException* log) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = error_exit;
  errors.pub.emit_message = emit_message;
  errors.pub.addon_message_table = kAddonMessages;
  errors.pub.first_addon_message = cnJpegMsgBmpColorspace;
  errors.pub.last_addon_message = cnJpegMsgBmpColorspace;
  errors.log = log;
  errors.code = 0;
  errors.message[0] = 0;
  errors.pending = nullptr;
}

void jpeg_step(rJpegErrors& errors, void (*step)(void*), void* context) {
  if (jpeg_run(errors, step, context)) return;
  if (errors.pending) {
    std::exception_ptr pending = std::move(errors.pending);
    errors.pending = nullptr;
    std::rethrow_exception(pending);
  }
  std::string phase = "{";
  phase += errors.message;
  phase += "(Code:";
  phase += std::to_string(errors.code);
  phase += ")}";
  jpeg_raise(phase);
}

void jpeg_source_attach(j_decompress_ptr cinfo, rJpegSource& source, tJpegRead read, void* context) {
  source.pub.init_source = source_init;
  source.pub.fill_input_buffer = source_fill;
  source.pub.skip_input_data = source_skip;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = source_term;
  source.pub.next_input_byte = nullptr;
  source.pub.bytes_in_buffer = 0;
  source.read = read;
  source.context = context;
  source.start_of_file = true;
  cinfo->src = &source.pub;
}

void jpeg_destination_attach(j_compress_ptr cinfo, rJpegDestination& destination, tJpegWrite write,
                             void* context) {
  destination.pub.init_destination = destination_init;
  destination.pub.empty_output_buffer = destination_empty;
  destination.pub.term_destination = destination_term;
  destination.write = write;
  destination.context = context;
  cinfo->dest = &destination.pub;
}

void jpeg_progress_attach(j_common_ptr cinfo, rJpegProgress& progress, tImageProgress callback, cBase* sender) {
  progress.pub.progress_monitor = progress_monitor;
  progress.last_percent = -1.0;
  progress.completed_extra = 0;
  progress.total_extra = 0;
  progress.go_on = true;
  progress.callback = callback;
  progress.sender = sender;
  cinfo->progress = &progress.pub;
}

void jpeg_progress_end(rJpegProgress& progress) {
  if (progress.last_percent == 100.0) return;
  progress.last_percent = 100.0;
  const bool go_on = progress.go_on;
  progress_call(progress, 100.0);
  progress.go_on = go_on;
}

// ---- decoding and encoding ----

namespace {

// The library's object and the managers it points into, destroyed together whatever step failed
// (destroying also aborts a half-done run).
struct rDecode {
  jpeg_decompress_struct cinfo{};
  rJpegErrors errors;
  rJpegSource source;
  bool created = false;
  // Where rows go: straight into the picture (direct), through the channel order (one sample row),
  // or into the grey block.
  uint8_t* target = nullptr;
  int64_t target_step = 0;
  bool direct = false;
  bool grey = false;
  bool refuse_other_spaces = false;
  JSAMPROW sample_row = nullptr;
  rChannelOrder order{};
  int32_t pixel_bytes = 0;
  int32_t width = 0;      // pixels stored per row: the smaller of the output and the picture width
  int32_t batch_end = 0;  // rows to have read after this step
  ~rDecode() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

void step_create(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  d.cinfo.err = &d.errors.pub;
  jpeg_create_decompress(&d.cinfo);
}

void step_header(void* context) { jpeg_read_header(&static_cast<rDecode*>(context)->cinfo, TRUE); }

void step_calc(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  jpeg_calc_output_dimensions(&d.cinfo);
  if (d.refuse_other_spaces && d.cinfo.out_color_space != JCS_GRAYSCALE && d.cinfo.out_color_space != JCS_RGB) {
    ERREXIT(&d.cinfo, cnJpegMsgBmpColorspace);
  }
  // The sample row: output width × components, rounded up to 4 bytes.
  const JDIMENSION row = (d.cinfo.output_width * JDIMENSION(d.cinfo.output_components) + 3) & ~JDIMENSION(3);
  d.sample_row = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE, row, 1)[0];
}

void step_start(void* context) { jpeg_start_decompress(&static_cast<rDecode*>(context)->cinfo); }

void step_rows(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  JSAMPROW rows[16];
  while (d.cinfo.output_scanline < JDIMENSION(d.batch_end)) {
    const JDIMENSION y = d.cinfo.output_scanline;
    if (d.direct || d.grey) {
      // Several rows per call let the library write straight into them.
      const JDIMENSION n = std::min<JDIMENSION>(16, JDIMENSION(d.batch_end) - y);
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
}

// Rows the picture has no room for (never more than its header said) are read and dropped.
void step_rest(void* context) {
  auto& d = *static_cast<rDecode*>(context);
  while (d.cinfo.output_scanline < d.cinfo.output_height) jpeg_read_scanlines(&d.cinfo, &d.sample_row, 1);
  jpeg_finish_decompress(&d.cinfo);
}

// libjpeg-turbo writes red, green and blue in a 24-bit picture's own byte order when the order has a
// name (32-bit orders would have it write alpha too).
J_COLOR_SPACE direct_space(const rChannelOrder& order, int32_t pixel_bytes) {
  if (pixel_bytes != 3) return JCS_UNKNOWN;
  if (order.r == 0 && order.g == 1 && order.b == 2) return JCS_EXT_RGB;
  if (order.r == 2 && order.g == 1 && order.b == 0) return JCS_EXT_BGR;
  return JCS_UNKNOWN;
}

struct rEncode {
  jpeg_compress_struct cinfo{};
  rJpegErrors errors;
  rJpegDestination destination;
  bool created = false;
  cBitmap* bitmap = nullptr;
  rChannelOrder order{};
  int32_t quality = 85;
  JSAMPROW sample_row = nullptr;
  int32_t batch_end = 0;
  ~rEncode() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

void step_create_compress(void* context) {
  auto& e = *static_cast<rEncode*>(context);
  e.cinfo.err = &e.errors.pub;
  jpeg_create_compress(&e.cinfo);
}

void step_start_compress(void* context) {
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
}

void step_write_rows(void* context) {
  auto& e = *static_cast<rEncode*>(context);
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

void step_finish_compress(void* context) { jpeg_finish_compress(&static_cast<rEncode*>(context)->cinfo); }

}  // namespace

void jpeg_decode(const rJpegDecodeJob& job) {
  auto d = std::make_unique<rDecode>();
  jpeg_errors_init(d->errors, job.log);
  // Creating can fail too (no memory); a half-made object is safe to destroy.
  d->created = true;
  jpeg_step(d->errors, step_create, d.get());
  d->cinfo.client_data = job.log;
  if (job.monitor != nullptr) {
    jpeg_progress_attach(reinterpret_cast<j_common_ptr>(&d->cinfo), *job.monitor, job.callback, job.log);
  }
  jpeg_source_attach(&d->cinfo, d->source, job.read, job.context);
  jpeg_step(d->errors, step_header, d.get());
  d->cinfo.dct_method = J_DCT_METHOD(job.dct_method);
  cBitmap* picture = job.picture(d->cinfo.image_width, d->cinfo.image_height);
  d->refuse_other_spaces = job.refuse_other_spaces;
  jpeg_step(d->errors, step_calc, d.get());
  const int components = d->cinfo.output_components;
  if (components != 1 && components != 3) jpeg_raise("{not IsRGB}");
  d->width = std::min<int32_t>(int32_t(d->cinfo.output_width), picture->Width());
  const int32_t height = std::min<int32_t>(int32_t(d->cinfo.output_height), picture->Height());
  std::unique_ptr<uint8_t[]> grey;
  if (components == 1) {
    // 64-bit: the rounded row length times the height can pass 4 GiB for the largest pictures.
    d->target_step = (int64_t(d->cinfo.output_width) + 3) & ~int64_t(3);
    grey.reset(new (std::nothrow) uint8_t[size_t(d->target_step * height)]);
    if (!grey) error_raise(errNEnoughMem, "{mem_alloc}");
    d->target = grey.get();
    d->grey = true;
  } else {
    if (!bitmap_has_order(picture, d->order)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
    d->pixel_bytes = picture->PixelBytes();
    d->target = picture->Data();
    d->target_step = picture->RowBytes();
    const J_COLOR_SPACE space = direct_space(d->order, d->pixel_bytes);
    if (space != JCS_UNKNOWN && d->cinfo.output_width == JDIMENSION(picture->Width())) {
      d->cinfo.out_color_space = space;
      d->direct = true;
    }
  }
  jpeg_step(d->errors, step_start, d.get());
  if (job.rows_done) job.rows_done(0, height);
  for (int32_t y = 0; y < height;) {
    d->batch_end = std::min(height, y + 64);
    jpeg_step(d->errors, step_rows, d.get());
    y = d->batch_end;
    if (job.rows_done) job.rows_done(y, height);
  }
  jpeg_step(d->errors, step_rest, d.get());
  if (!d->grey) return;
  auto palette = std::make_unique<cPalette>();
  if (palette->Create(256) == nullptr) error_raise(errPMKCall, "{palette.Create}");
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t g = job.grey_table != nullptr ? job.grey_table[i] : i;
    *palette->Entry(int32_t(i) + 1) = g * 0x010101u;  // pixel order R, G, B, alpha 0
  }
  rChannelOrder o{};
  if (!bitmap_has_order(picture, o)) error_raise(errInvariant, "{Bitmap.Order=NIL}");
  const int32_t step = picture->PixelBytes();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = grey.get() + int64_t(y) * d->target_step;
    uint8_t* out = picture->Data() + int64_t(y) * picture->RowBytes();
    for (int32_t x = 0; x < d->width; ++x, out += step) {
      const uint32_t* entry = palette->Entry(in[x] + 1);
      if (entry == nullptr) error_raise(errInvariant, "{palette.Entry=NIL}");
      out[o.r] = uint8_t(*entry);
      out[o.g] = uint8_t(*entry >> 8);
      out[o.b] = uint8_t(*entry >> 16);
    }
  }
  picture->SetPalette(palette.release());
}

void jpeg_encode(const rJpegEncodeJob& job) {
  auto e = std::make_unique<rEncode>();
  jpeg_errors_init(e->errors, job.log);
  e->created = true;
  jpeg_step(e->errors, step_create_compress, e.get());
  e->cinfo.client_data = job.log;
  if (job.monitor != nullptr) {
    jpeg_progress_attach(reinterpret_cast<j_common_ptr>(&e->cinfo), *job.monitor, job.callback, job.log);
  }
  jpeg_destination_attach(&e->cinfo, e->destination, job.write, job.context);
  e->bitmap = job.bitmap;
  e->order = *job.bitmap->Order();
  e->quality = job.quality;
  jpeg_step(e->errors, step_start_compress, e.get());
  const int32_t height = job.bitmap->Height();
  if (job.rows_done) job.rows_done(0, height);
  for (int32_t y = 0; y < height;) {
    e->batch_end = std::min(height, y + 16);
    jpeg_step(e->errors, step_write_rows, e.get());
    y = e->batch_end;
    if (job.rows_done) job.rows_done(y, height);
  }
  jpeg_step(e->errors, step_finish_compress, e.get());
}

}  // namespace img
