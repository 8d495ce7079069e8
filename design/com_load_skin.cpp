/*
 * Runs the loading of a design as one guarded job: Work opens the container from the host's stream
 * or a file, decodes the pictures, reads the document into mDesign and last gives pictures and
 * data to the elements. That order matters, because the elements exist only once the document is
 * read. The first step that goes wrong calls fail, which raises an error; the guard in Work
 * catches it and the state becomes wsFailed. ProgressStep is the one place where a stop request is
 * noticed.
 */
#include "design/com_load_skin.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "design/com_draw_entries.h"
#include "design/com_xfile.h"
#include "framework/pmk_error_codes.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_file_flow.h"

namespace dsn {
namespace {

struct rFailureText {
  const char* code;
  const char* message;
};

// Table and enumeration come from the same list, so a failure's number is its index here; a new
// failure is added to the list alone.
#define DSN_LOAD_SKIN_TEXT(name, code, message) {code, message},
constexpr rFailureText kFailureTexts[] = {DSN_LOAD_SKIN_FAILURES(DSN_LOAD_SKIN_TEXT)};
#undef DSN_LOAD_SKIN_TEXT

[[noreturn]] void fail(tLoadSkinFailure failure, std::string_view design_errors = {}) {
  pmk::error_raise(pmk::errRunTime, LoadSkinMessage(failure, design_errors));
}

// A count as the status shows it: decimal with "," every three digits (1,234).
std::string grouped(int32_t n) {
  // Widened before the sign is turned, as the negative of the lowest int32_t does not fit in 32
  // bits.
  std::string digits = std::to_string(n < 0 ? -int64_t(n) : int64_t(n));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when a multiple of three digits is left: for 1234 at i = 1,
    // where 4 - 1 = 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Depth first, an entry before the contents of its group; a null list counts as empty.
template <typename Visit>
void walk(cDrawEntries* list, const Visit& visit) {
  if (list == nullptr) return;
  for (rDrawEntry* e = list->First(); e != nullptr; e = e->next) {
    visit(*e);
    if (e->kind == kindGroup) walk(e->list.get(), visit);
  }
}

}  // namespace

std::string LoadSkinMessage(tLoadSkinFailure failure, std::string_view design_errors) {
  const rFailureText& t = kFailureTexts[size_t(failure)];
  std::string out = t.message;
  out += "~)";
  // With the design's error text E the result is "Failed reading document structure !~){E}~)(code
  // 6)".
  if (failure == tLoadSkinFailure::lsfStructure) {
    out += "{";
    out += design_errors;
    out += "}~)";
  }
  out += "(code ";
  out += t.code;
  out += ")";
  return out;
}

cLoadSkin::cLoadSkin(std::string file_name, std::string_view expected_header, pmk::cFlow* source)
    : mFileName(std::move(file_name)), mHeader(expected_header.substr(0, 255)), mSource(source) {
  mState = gui::wsReady;
}

cLoadSkin::~cLoadSkin() = default;

bool cLoadSkin::Stop(bool request) {
  if (request) mStopRequest = 1;
  return gui::cWorker::Stop();
}

void cLoadSkin::ProgressStep() {
  ++mStep;
  if (mStopRequest != 0) fail(tLoadSkinFailure::lsfStopped);
  if (mTotal <= 0 || mStep == mLastStep) return;
  mLastStep = mStep;
  // (step - 1) / (total / 100), to the nearest with halves to even (the default rounding mode).
  const double percent = std::nearbyint(double(mStep - 1) / (double(mTotal) / 100.0));
  // With 4 images the total is 5, the document counting as one, so steps 1 to 5 show 0, 20, 40, 60
  // and 80 percent.
  mProgress = int32_t(std::clamp(percent, 0.0, 100.0));
  SetStatus("File Block: " + grouped(mStep) + " of " + grouped(mTotal));
}

void cLoadSkin::Work() {
  const bool ok = pmk::guarded(this, [&] {
    cXFile container;
    std::unique_ptr<pmk::cFileFlow> file;
    if (mSource != nullptr) {
      if (!container.Open(mSource, mHeader)) fail(tLoadSkinFailure::lsfStreamHeader);
    } else {
      // Read-only: the loader never writes the design, and a design the user may not change (a file
      // of the system, a read-only medium) must load all the same.
      file = std::make_unique<pmk::cFileFlow>(mFileName, pmk::cnFileFlowRead);
      if (!file->Open()) fail(tLoadSkinFailure::lsfOpenFile);
      if (!container.Open(file.get(), mHeader)) fail(tLoadSkinFailure::lsfFileHeader);
    }
    mTotal = container.ImageCount() + 1;
    mStep = 0;
    if (!container.HasDocument()) fail(tLoadSkinFailure::lsfNoDocument);
    for (int32_t n = 1; n <= container.ImageCount(); ++n) {
      ProgressStep();
      // Decoded now and cached in the container until the elements take them.
      if (container.GetImage(uint32_t(n), false) == nullptr) fail(tLoadSkinFailure::lsfImage);
    }
    // The last step: reading the document and filling the elements run without another check for a
    // stop request.
    ProgressStep();
    pmk::cFlow* document = container.GetDocument(false);
    if (document == nullptr) fail(tLoadSkinFailure::lsfDocument);
    mDesign.reset(new (std::nothrow) rSkinClock());
    if (!mDesign) fail(tLoadSkinFailure::lsfNoDesign);
    if (!mDesign->ReadFromFlow(document))
      fail(tLoadSkinFailure::lsfStructure, mDesign->ErrorText(pmk::errRunTime));
    AssignContainerObjects(*mDesign, container);
    mState = gui::wsDone;
  });
  if (!ok) mState = gui::wsFailed;
}

void cLoadSkin::AssignContainerObjects(rSkinClock& design, cXFile& container) {
  struct rPass {
    bool wanted;
    uint8_t kinds[2];
    bool (rObjElement::*load)(cXFile*);
    tLoadSkinFailure failure;
  };
  const rPass passes[] = {
      {container.ImageCount() > 0,
       {kindImage, kindGradient},
       &rObjElement::LoadImages,
       tLoadSkinFailure::lsfAssignImage},
      {container.DataCount() > 0,
       {kindSvg, kindEmbedded},
       &rObjElement::LoadData,
       tLoadSkinFailure::lsfAssignData},
  };
  for (const rPass& pass : passes) {
    // Without pictures, or without data blocks, in the container the elements of that pass are not
    // asked to load at all.
    if (!pass.wanted) continue;
    for (int32_t n = 1; n <= design.LayerCount(); ++n) {
      walk(design.LayerByNumber(n), [&](rDrawEntry& e) {
        e.container_link = 0;
        if (e.kind != pass.kinds[0] && e.kind != pass.kinds[1]) return;
        if (e.element && !(e.element.get()->*pass.load)(&container)) fail(pass.failure);
      });
    }
  }
}

}  // namespace dsn
