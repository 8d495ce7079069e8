// dlpack: packs a clock design container from a design document, PNG pictures and data blocks.
//   dlpack -o out.dl [--plain] design.rnmk [--image N picture.png]... [--data UID file]...
//     [--svg UID drawing.svg]...
// The document is stored deflated (flag 1) unless --plain is given; --svg deflates the drawing as the
// SVG element expects, --data stores the file's bytes as they are (sounds).
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dlpack/dlpack_writer.h"

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t number(const char* text) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || v > 0xFFFFFFFFul)
    throw std::runtime_error(std::string("not a number: ") + text);
  return uint32_t(v);
}

int usage() {
  std::cerr
      << "usage: dlpack -o out.dl [--plain] design.rnmk [--image N picture.png]... [--data UID file]... "
         "[--svg UID drawing.svg]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string out;
    std::string document;
    bool plain = false;
    struct Part {
      char kind;  // 'i' picture, 'd' data as is, 's' data deflated
      uint32_t number;
      std::string file;
    };
    std::vector<Part> parts;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "-o" && i + 1 < argc) {
        out = argv[++i];
      } else if (a == "--plain") {
        plain = true;
      } else if ((a == "--image" || a == "--data" || a == "--svg") && i + 2 < argc) {
        parts.push_back({a[2], number(argv[i + 1]), argv[i + 2]});
        i += 2;
      } else if (!a.empty() && a[0] != '-' && document.empty()) {
        document = a;
      } else {
        return usage();
      }
    }
    if (out.empty() || document.empty()) return usage();
    dlpack::Writer w;
    w.Document(read_file(document), !plain);
    for (const Part& p : parts) {
      const std::string bytes = read_file(p.file);
      if (p.kind == 'i') {
        w.Image(p.number, bytes);
      } else {
        w.Data(p.number, p.kind == 's' ? dlpack::deflate_bytes(bytes) : bytes);
      }
    }
    const std::string container = w.Finish();
    std::ofstream file(out, std::ios::binary);
    file.write(container.data(), std::streamsize(container.size()));
    if (!file) throw std::runtime_error("cannot write " + out);
  } catch (const std::exception& e) {
    // The tool's one boundary: any failure is a message and a non-zero exit.
    std::cerr << "dlpack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
