/*
 * Connects the image class to the libjpeg jobs that jpeg_decode and jpeg_encode run. Open and
 * SaveFrom check their arguments inside guarded, then Decode or Encode fills a job with the
 * settings, a flow adapter and callbacks and runs it. The job holds pointers to the flow, the
 * image and a local progress record, so all of them must outlive the call.
 */
#include "images/pmk_jpeg.h"

#include <algorithm>
#include <memory>
#include <string>

#include "framework/pmk_localization.h"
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

namespace {
IMG_ERROR_TABLE(kJpegErrors, IMG_JPEG_ERRORS);
}  // namespace

std::unique_ptr<cExceptionString> error_message_jpeg(int32_t code) {
  return error_message_from_table(code, errJPEGError, kJpegErrors.texts, error_message_jpeg);
}

void jpeg_raise(std::string_view phase) { error_raise_unit(errJPEGError, error_message_jpeg, phase); }

cImageJPEG::cImageJPEG(uint8_t dct_method, int32_t quality, tImageProgress progress)
    : cImage(0, 0, rgb_none), mDctMethod(dct_method), mQuality(quality), mProgress(progress) {}

cImageJPEG::~cImageJPEG() = default;

bool cImageJPEG::Identify(int32_t id) const { return id == id_cImageJPEG || cImage::Identify(id); }

cImageJPEG::cImageJPEG(const cImageJPEG& other, bool deep)
    : cImage(other, deep),
      mDctMethod(other.mDctMethod),
      mQuality(other.mQuality),
      mProgress(other.mProgress) {}

cImage* cImageJPEG::Clone(bool deep, cImage* into) {
  return guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    CheckCloneTarget(into);
    return new cImageJPEG(*this, deep);
  });
}

namespace {

// Returning 0 means end of data: source_fill raises an error if nothing has been read yet,
// otherwise it warns and supplies an end-of-image marker.
int32_t read_flow(void* context, uint8_t* buffer, int32_t capacity) {
  auto* flow = static_cast<cFlow*>(context);
  // Asking for no more than what is left keeps the flow from logging a short read at every file end.
  const int64_t size = flow->Size(), at = flow->Curr();
  int32_t want = capacity;
  // With 10 bytes left and a capacity of 4096, 10 are requested; a negative size or position
  // leaves the full capacity.
  if (size >= 0 && at >= 0) want = int32_t(std::clamp<int64_t>(size - at, 0, capacity));
  if (want == 0) return 0;
  flow->Read(buffer, want);
  return flow->LastIO();
}

bool write_flow(void* context, const uint8_t* data, int32_t size) {
  auto* flow = static_cast<cFlow*>(context);
  flow->Write(data, size);
  // A short write gives false, which destination_put turns into a libjpeg write error.
  return flow->LastIO() == size;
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
  rJpegProgress progress{};
  rJpegDecodeJob job{};
  job.read = read_flow;
  job.context = flow;
  // The image receives the library's warnings and is also the sender passed to the progress
  // routine.
  job.log = this;
  job.monitor = mProgress != nullptr ? &progress : nullptr;
  job.callback = mProgress;
  job.dct_method = mDctMethod;
  job.refuse_other_spaces = true;
  // Runs after the header is read but before the colour space check, so a refused CMYK file has
  // already replaced the picture.
  job.picture = [this](uint32_t width, uint32_t height) {
    // Clamping keeps a width above INT32_MAX from turning negative in the cast.
    mWidth = int32_t(std::min<uint32_t>(width, INT32_MAX));
    mHeight = int32_t(std::min<uint32_t>(height, INT32_MAX));
    // NewPicture refuses a size beyond the bitmap limits before anything of the picture's size exists.
    NewPicture(kindScreen);
    return mCommonImageSpace;
  };
  job.rows_done = [&](int32_t, int32_t) {
    // The progress hook only clears go_on; raising waits until here, between batches of 64 rows,
    // where no libjpeg frame is on the stack.
    if (mProgress != nullptr && !progress.go_on) error_raise(errProgressBreak, "{cImageJPEG.Open}");
  };
  jpeg_decode(job);
  if (mProgress != nullptr) jpeg_progress_end(progress);
}

bool cImageJPEG::SaveFrom(cFlow* flow, cImage* from) {
  return guarded(this, [&] {
    cBitmap* bitmap = SaveSource(flow, from);
    Encode(flow, bitmap);
  });
}

void cImageJPEG::Encode(cFlow* flow, cBitmap* bitmap) {
  rJpegProgress progress{};
  rJpegEncodeJob job{};
  job.bitmap = bitmap;
  job.quality = mQuality;
  job.write = write_flow;
  job.context = flow;
  job.log = this;
  job.monitor = mProgress != nullptr ? &progress : nullptr;
  job.callback = mProgress;
  // Called before the first row and after each batch of up to 16, so a cancelled save can leave
  // part of the JPEG in the flow.
  job.rows_done = [&](int32_t, int32_t) {
    if (mProgress != nullptr && !progress.go_on) error_raise(errProgressBreak, "{cImageJPEG.SaveFrom}");
  };
  jpeg_encode(job);
  // Reports 100 percent unless that was the last value sent; a stop requested then has no effect.
  if (mProgress != nullptr) jpeg_progress_end(progress);
}

}  // namespace img
