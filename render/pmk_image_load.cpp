#include "render/pmk_image_load.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "framework/pmk_convert.h"
#include "framework/pmk_errors.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_file_name.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "images/pmk_jng.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_png.h"

namespace rnd {

namespace {

// The name's extension with its dot, upper case, trailing blanks removed ("" without one).
std::string normalised_extension(const char* name) {
  pmk::cFileName file_name(std::string_view{name});
  std::string extension;
  pmk::pchar_upper_trim(file_name.Extension(), extension);
  return extension;
}

bool is_extension(const std::string& extension, const char* candidate) {
  std::string normal;
  pmk::pchar_upper_trim(candidate, normal);
  return extension == normal;
}

// Opens the flow the picture's bytes come from and hands it to open_picture; raises errRunTime when
// the flow cannot be opened or the codec refuses the bytes. Disk files are opened for reading only:
// pictures shipped read-only, or on read-only media, must load as well as writable ones.
template <class OpenPicture>
void read_picture(const char* name, OpenPicture&& open_picture) {
  if (const pmk::rResourceEntry* entry = pmk::resource_find(name)) {
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(entry->data, entry->size);
    if (!flow.Open()) pmk::error_raise(pmk::errRunTime);
    if (!open_picture(&flow)) pmk::error_raise(pmk::errRunTime);
    return;
  }
  pmk::cFileFlow flow(std::string_view{name}, pmk::cnFileFlowRead);
  if (!flow.Open()) pmk::error_raise(pmk::errRunTime);
  if (!open_picture(&flow)) pmk::error_raise(pmk::errRunTime);
}

}  // namespace

img::cImage* image_load_file(const char* name) {
  return pmk::guarded_answer(static_cast<img::cImage*>(nullptr), [&]() -> img::cImage* {
    if (name == nullptr) return nullptr;
    const std::string extension = normalised_extension(name);
    std::unique_ptr<img::cImage> image;
    if (is_extension(extension, ".jpg") || is_extension(extension, ".jpeg")) {
      image = std::make_unique<img::cImageJPEG>(0, 85, nullptr);
    } else if (is_extension(extension, ".png") || is_extension(extension, ".jng")) {
      auto png = is_extension(extension, ".png") ? std::make_unique<img::cImagePNG>(nullptr)
                                                 : std::make_unique<img::cImageJNG>(nullptr);
      // Pictures opened here are drawn with their alpha over whatever lies below: colours pre-blended
      // towards the file's bKGD colour would show as a halo of it around soft edges.
      png->mBlendBackground = 0;
      image = std::move(png);
    } else {
      return nullptr;
    }
    read_picture(name, [&](pmk::cFlow* flow) { return image->Open(flow); });
    return image.release();
  });
}

cImageSVG* svg_load_file(const char* name) {
  return pmk::guarded_answer(static_cast<cImageSVG*>(nullptr), [&]() -> cImageSVG* {
    if (name == nullptr || !is_extension(normalised_extension(name), ".svg")) return nullptr;
    auto svg = std::make_unique<cImageSVG>();
    read_picture(name, [&](pmk::cFlow* flow) { return svg->Open(flow, nullptr); });
    return svg.release();
  });
}

}  // namespace rnd
