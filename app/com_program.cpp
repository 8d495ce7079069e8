#include "app/com_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "design/com_obj_events.h"
#include "design/com_skins_model.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "design/com_xfile.h"
#include "framework/pmk_file_flow.h"

namespace app {

cInstanceLock::cInstanceLock(const std::string& mutex_name, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    dir = runtime != nullptr && *runtime != '\0' ? std::string(runtime)
                                                 : std::filesystem::temp_directory_path(ec).string();
    if (dir.empty()) dir = "/tmp";
  }
  mPath = dir + "/" + mutex_name + ".lock";
  mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (mFd < 0) return;  // no lock file: this instance runs
  if (::flock(mFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) mFirst = false;
}

cInstanceLock::~cInstanceLock() {
  if (mFd >= 0) ::close(mFd);
}

struct cContainerLoader::rOpen {
  std::unique_ptr<pmk::cFileFlow> file;
  dsn::cXFile container;
};

cContainerLoader::cContainerLoader() = default;
cContainerLoader::~cContainerLoader() = default;

rDesignLoadResult cContainerLoader::Run(const std::string* name, pmk::cFlow* stream,
                                        std::string_view header) {
  rDesignLoadResult r;
  auto open = std::make_unique<rOpen>();
  if (stream == nullptr && name != nullptr) {
    open->file = std::make_unique<pmk::cFileFlow>(*name, pmk::cnFileFlowRead);
    if (!open->file->Open()) return r;
    stream = open->file.get();
  }
  if (stream == nullptr || !open->container.Open(stream, header)) return r;
  auto design = std::make_unique<dsn::rSkinClock>();
  if (!design->ReadFromFlow(open->container.GetDocument(false))) return r;
  r.state = 3;
  r.design = std::move(design);
  return r;
}

bool embedded_design_sound(dsn::rSkinClock& design, std::string_view name, rDesignSound& out) {
  dsn::rDrawEntry* entry = design.FindResource(name);
  auto* block = entry != nullptr ? dynamic_cast<dsn::rObjEmbedded*>(entry->element.get()) : nullptr;
  if (block == nullptr) return false;
  const void* data = nullptr;
  int32_t size = 0;
  if (!block->Data(0, data, size) || size <= 0) {
    // Read on first use from the container the design came from; the block keeps it afterwards.
    const pmk::rResourceEntry* e = pmk::resource_find(cnEmbeddedDesign);
    if (e == nullptr) return false;
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(e->data, e->size);
    dsn::cXFile container;
    if (!flow.Open() || !container.Open(&flow, dsn::cnXFileHeader) || !block->LoadData(&container)) return false;
    if (!block->Data(0, data, size) || size <= 0) return false;
  }
  out.file_name = block->file_name;
  out.data.assign(static_cast<const char*>(data), size_t(size));
  return true;
}

}  // namespace app
