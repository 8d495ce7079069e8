// cLoadSkin, the design loader job: it turns a design container into a ready rSkinClock. It opens the
// container (a stream the host hands over, or a file), decodes every embedded picture once, reads the
// design document and hands the pictures and data blocks to the elements that name them, reporting a
// status text and a percentage on the way. The host creates it, starts it in its own thread, reads the
// state and takes the design out:
//   dsn::cLoadSkin job("", dsn::cnXFileHeader, &stream);
//   if (job.Start(false)) design = job.DetachClock();   // else job.ExceptionLog() holds the cause
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "design/com_skins_model.h"
#include "framework/pmk_flow.h"
#include "gui/nrv_jobs.h"

namespace dsn {

class cXFile;

// What can go wrong, as the code text the message ends with and the message before it. Each failure is
// error 294 with "<message> !~)(code <code text>)" as its phase text ("~)" is the markup's line break);
// "6" carries the design's own error texts in braces between the two.
#define DSN_LOAD_SKIN_FAILURES(X)                                    \
  X(lsfOpenFile, "1", "Failed to open source file !")                \
  X(lsfFileHeader, "2", "Wrong file format or data corruption !")    \
  X(lsfStreamHeader, "2b", "Wrong file format or data corruption !") \
  X(lsfNoDocument, "3", "Wrong file format or data corruption !")    \
  X(lsfImage, "4", "Failed read embedded image !")                   \
  X(lsfDocument, "5", "Wrong file format or data corruption !")      \
  X(lsfNoDesign, "5b", "Empty file object !")                        \
  X(lsfStructure, "6", "Failed reading document structure !")        \
  X(lsfAssignImage, "7", "Failed to assign image !")                 \
  X(lsfAssignData, "8", "Failed to assign data !")                   \
  X(lsfStopped, "s", "Loading stopped !") /* our own: the stop request ended the loading */

#define DSN_LOAD_SKIN_FAILURE(name, code, message) name,
enum class tLoadSkinFailure : uint8_t { DSN_LOAD_SKIN_FAILURES(DSN_LOAD_SKIN_FAILURE) };
#undef DSN_LOAD_SKIN_FAILURE

// The phase text of a failure; for lsfStructure the design's error texts go between the braces.
std::string LoadSkinMessage(tLoadSkinFailure failure, std::string_view design_errors = {});

class cLoadSkin : public gui::cWorker {
 public:
  // Ready (state 1). Without a source stream the file is opened instead (a framework path); the
  // header is compared up to 255 characters. The stream stays the caller's.
  cLoadSkin(std::string file_name, std::string_view expected_header, pmk::cFlow* source = nullptr);
  ~cLoadSkin() override;

  // The loading; ends in state 3 (done) or 4 (failed, one 294 record in the exception log).
  void Work() override;
  // With request set, the next progress step fails the job; then the job's own stop.
  bool Stop(bool request);
  bool Stop() override { return Stop(false); }
  bool HasProgress() override { return true; }
  std::int32_t GetProgress() override { return mProgress; }
  // Hands the loaded design over; later calls answer nil.
  std::unique_ptr<rSkinClock> DetachClock() { return std::move(mDesign); }

  // Steps 7 and 8 of the loading: every image and gradient element takes its pictures, every SVG and
  // embedded element its data block, walking the layers in order and descending into groups; each
  // entry's container link is cleared first. Raises 294 with the "7" or "8" message when an element
  // refuses. Public so that elements can be tried one by one.
  static void AssignContainerObjects(rSkinClock& design, cXFile& container);

 private:
  // One step of total; fails when a stop was requested, else updates the percentage and the status.
  void ProgressStep();

  std::string mFileName;
  std::string mHeader;
  pmk::cFlow* mSource;  // not owned
  std::unique_ptr<rSkinClock> mDesign;
  std::int32_t mStep = 0;
  std::int32_t mTotal = 0;
  std::int32_t mLastStep = -1;
  std::int32_t mProgress = 0;
  uint8_t mStopRequest = 0;
};

}  // namespace dsn
