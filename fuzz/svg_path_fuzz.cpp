// Fuzz target: the SVG reader's path-data tokenizer and attribute readers, as the document reader
// calls them with attribute values from a file. The first input byte picks the reader, the rest is
// the value (for shapes and groups: name=value pairs separated by zero bytes). No input may crash,
// hang, or grow memory beyond a multiple of its size; a picture that took a value must stay
// consistent enough to walk every outline from every record's path id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pmk_convert.h"
#include "fuzz/fuzz_support.h"
#include "raster/ras_basics.h"
#include "render/pmk_svg.h"
#include "render/pmk_svg_parser.h"

namespace {

// "name=value\0name=value..." into the XML parser's alternating list.
struct Attributes {
  std::vector<std::string> texts;
  std::vector<const char*> list;
  explicit Attributes(std::string_view data) {
    std::size_t start = 0;
    while (start <= data.size()) {
      std::size_t end = data.find('\0', start);
      if (end == std::string_view::npos) end = data.size();
      const std::string_view pair = data.substr(start, end - start);
      const std::size_t eq = pair.find('=');
      texts.emplace_back(pair.substr(0, eq));
      texts.emplace_back(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      start = end + 1;
    }
    for (const std::string& t : texts) list.push_back(t.c_str());
    list.push_back(nullptr);
  }
};

void walk(rnd::cImageSVG& svg) {
  ras::path_storage& path = *svg.GetPath();
  rnd::cSVGAttributes* attrs = svg.GetAttributes();
  for (uint32_t i = 1; i <= attrs->Count(); ++i) {
    path.rewind(attrs->Record(i)->mIndex);
    double x, y;
    while (!ras::is_stop(path.vertex(&x, &y))) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::images_once();
  static const bool started = (rnd::pmk_svg_startup(), true);
  (void)started;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  rnd::cImageSVG svg;
  rnd::cSVGParser parser(&svg, nullptr);
  // Two gradients, so that references can be found as well as missed.
  for (const char* id : {"a", "B "}) {
    rnd::rSVGGradient* g = svg.new_gradient(rnd::GR_LINEAR);
    if (g != nullptr) pmk::pchar_duplicate_to(id, g->mId);
  }
  parser.PushAttributes();
  const Attributes attrs(text);
  ras::trans_affine t;
  switch (data[0] % 12) {
    case 0: parser.TokenizePathData(text); break;
    case 1: parser.ParsePoints(text); break;
    case 2: parser.ParseTransform(text, t); break;
    case 3: parser.ParseStyle(text, &rnd::cSVGParser::ParseAttr); break;
    case 4: parser.ParseColor(text); break;
    case 5: {
      rnd::rSVGGradient* g = nullptr;
      parser.ParseGradientRef(text, g);
      break;
    }
    case 6:
      if (parser.BeginPath()) {
        if (parser.ParsePath(attrs.list.data())) parser.PathClose();
      }
      break;
    case 7:
      if (parser.BeginPath() && parser.ParseRect(attrs.list.data())) parser.PathClose();
      break;
    case 8:
      if (parser.BeginPath() && parser.ParseEllipse(attrs.list.data())) parser.PathClose();
      break;
    case 9:
      if (parser.BeginPath() && parser.ParseCircle(attrs.list.data())) parser.PathClose();
      break;
    case 10:
      if (parser.BeginPath() && parser.ParseLine(attrs.list.data())) parser.PathClose();
      break;
    case 11:
      parser.ParseAttributes(attrs.list.data());
      if (parser.BeginPath() && parser.ParsePoly(attrs.list.data(), (data[0] & 0x80) != 0)) parser.PathClose();
      break;
  }
  walk(svg);
  return 0;
}
