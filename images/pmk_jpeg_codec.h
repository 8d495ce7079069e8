// The libjpeg plumbing that the JPEG image class and the JNG codec share: the error manager that turns
// library errors into the JPEG module's code 299 and records warnings, a source and a destination that
// move bytes through the caller's routines in blocks, and the progress monitor.
//
// libjpeg is C: its error exit must not unwind C++ through its frames. jpeg_step runs a library step
// under setjmp in a frame that holds nothing to destroy; the error exit longjmps there and jpeg_step then
// raises the error as C++. Errors of our own routines called from inside the library (a reader that
// finds a bad chunk) are caught at once, parked in the error manager and raised the same way.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>

// jerror.h numbers its messages by what jpeglib.h configured: it must come second.
#include <jpeglib.h>
#include <jerror.h>

#include "framework/pmk_exception.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_jpeg.h"

namespace img {

// The library's message for an output colour space we cannot store, appended after the library's own
// table (so that its number follows the library's last message).
inline constexpr int cnJpegMsgBmpColorspace = JMSG_LASTMSGCODE;

// A damaged stream can make the library warn tens of thousands of times (every refill after a cut-off
// end warns again); like the library's own emitter, which shows only the first, we record the first
// few of an operation and count the rest in pub.num_warnings.
inline constexpr long cnJpegWarningsRecorded = 16;

struct rJpegErrors {
  jpeg_error_mgr pub;            // first: the library holds the address of this record
  std::jmp_buf jump;
  pmk::cException* log;          // where warnings are recorded; nil: nowhere
  int code;                      // the library's message number of the last error
  char message[JMSG_LENGTH_MAX];  // its formatted text
  std::exception_ptr pending;    // an error of our own routines, raised instead of the library's
};

// The standard manager with our error exit and message emitter; warnings go to log (if any). Trace
// messages are not recorded: the library emits dozens per image, and only warnings tell a caller anything.
void jpeg_errors_init(rJpegErrors& errors, pmk::cException* log);

// Runs step(context) with the library's error exit landing here. On a library error raises 299 with
// the phase "{<message>(Code:<number>)}", or the parked error of our own routine. The step must hold no
// objects with destructors: the error exit leaves it by longjmp.
void jpeg_step(rJpegErrors& errors, void (*step)(void*), void* context);

// Reads up to capacity bytes, answers the count (0 at the end of the data). May raise.
using tJpegRead = int32_t (*)(void* context, uint8_t* buffer, int32_t capacity);
// Takes size bytes; false when it could not take them all. May raise.
using tJpegWrite = bool (*)(void* context, const uint8_t* data, int32_t size);

// The destination hands on blocks of 4096 bytes. The source reads larger ones: libjpeg-turbo decodes
// Huffman data on its fast path only while 512 bytes or more are buffered, so with 4096-byte blocks an
// eighth of the data took the slow path; at 64 KiB it is under one percent.
inline constexpr int32_t cnJpegBlock = 4096;
inline constexpr int32_t cnJpegSourceBlock = 65536;

struct rJpegSource {
  jpeg_source_mgr pub;
  tJpegRead read;
  void* context;
  bool start_of_file;
  uint8_t buffer[cnJpegSourceBlock];
};

struct rJpegDestination {
  jpeg_destination_mgr pub;
  tJpegWrite write;
  void* context;
  uint8_t buffer[cnJpegBlock];
};

// An empty source raises the library's "Empty input file"; one that ends early gets the warning
// "Premature end of JPEG file" and an end-of-image marker, so the decoder finishes cleanly.
void jpeg_source_attach(j_decompress_ptr cinfo, rJpegSource& source, tJpegRead read, void* context);
// A block the writer does not take in full raises the library's "Output file write error".
void jpeg_destination_attach(j_compress_ptr cinfo, rJpegDestination& destination, tJpegWrite write,
                             void* context);

// The library's progress monitor around a caller's routine: percent over all passes, the routine called
// when it changes; its answer becomes go_on (a routine that raises counts as a false answer).
struct rJpegProgress {
  jpeg_progress_mgr pub;
  double last_percent;
  int completed_extra;
  int total_extra;
  bool go_on;
  tImageProgress callback;
  pmk::cBase* sender;
};

void jpeg_progress_attach(j_common_ptr cinfo, rJpegProgress& progress, tImageProgress callback,
                          pmk::cBase* sender);
// After a complete run: one more call with 100 unless 100 was the last percent sent (answer ignored).
void jpeg_progress_end(rJpegProgress& progress);

// One decoding, as the JPEG image class and the JNG codec both run it. Rows of three samples go to the
// picture's red, green and blue bytes (alpha untouched), straight from the library when the picture's
// byte order is one it writes; grey rows go through a 256-entry palette that the picture then keeps.
struct rJpegDecodeJob {
  tJpegRead read;
  void* context;
  pmk::cException* log;           // warnings are recorded here
  rJpegProgress* monitor;         // attached when set
  tImageProgress callback;        // of the monitor
  uint8_t dct_method;
  // The JPEG image class refuses colour spaces other than grey and RGB with the library's message;
  // otherwise only the component count is checked ("{not IsRGB}").
  bool refuse_other_spaces;
  // After the header: the picture to decode into, made or checked for the size (may raise).
  std::function<cBitmap*(uint32_t width, uint32_t height)> picture;
  // After each batch of rows: rows done and total (may raise to stop).
  std::function<void(int32_t done, int32_t total)> rows_done;
  const uint8_t* grey_table;      // grey value of each sample (gamma); nil: the sample itself
};
void jpeg_decode(const rJpegDecodeJob& job);

// One encoding of a picture's red, green and blue (alpha dropped) as a baseline JPEG.
struct rJpegEncodeJob {
  cBitmap* bitmap;
  int32_t quality;
  tJpegWrite write;
  void* context;
  pmk::cException* log;
  rJpegProgress* monitor;
  tImageProgress callback;
  std::function<void(int32_t done, int32_t total)> rows_done;
};
void jpeg_encode(const rJpegEncodeJob& job);

}  // namespace img
