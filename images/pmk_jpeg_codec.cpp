#include "images/pmk_jpeg_codec.h"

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
  try {
    char text[JMSG_LENGTH_MAX];
    text[0] = 0;
    (*errors.pub.format_message)(cinfo, text);
    const std::string phase = "{Warning:" + std::string(text) + "(MsgLevel:" + std::to_string(msg_level) + ")}";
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
  try {
    return source->read(source->context, source->buffer, cnJpegSourceBlock);
  } catch (...) {
    errors_of(cinfo).pending = std::current_exception();
    return 0;
  }
}

bool guarded_write(j_common_ptr cinfo, rJpegDestination* destination, int32_t size) {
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
  jpeg_raise("{" + std::string(errors.message) + "(Code:" + std::to_string(errors.code) + ")}");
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

}  // namespace img
