// Turns files into a C++ source that holds their bytes, for the program's embedded-file registry
// (build time only):
//   asset_embed <out.cpp> <table> [file ...]
// The source defines app::<table> (an array of rEmbeddedFile, assets/app_embedded_files.h) and
// app::<table>Count, in the order the files are given; each file is named "..\" and its file name, the
// names the program looks its files up by. No files gives a table of count 0.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: asset_embed <out.cpp> <table> [file ...]\n");
    return 1;
  }
  const std::string table = argv[2];
  std::string out =
      "// Made by asset_embed at build time; do not edit.\n#include \"assets/app_embedded_files.h\"\n\n"
      "namespace app {\nnamespace {\n\n";
  std::string entries;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "asset_embed: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string name = argv[i];
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    for (char c : name) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32) {
        std::fprintf(stderr, "asset_embed: file name not fit for a C++ text: %s\n", name.c_str());
        return 1;
      }
    }
    const std::string symbol = "kFile" + std::to_string(i - 3);
    out += "// " + name + "\nalignas(16) const unsigned char " + symbol + "[] = {";
    for (size_t k = 0; k < bytes.size(); ++k) {
      out += (k % 20 == 0 ? "\n" : "") + std::to_string(bytes[k]) + ",";
    }
    if (bytes.empty()) out += "0";
    out += "\n};\n\n";
    entries += "    {\"..\\\\" + name + "\", " + symbol + ", " + std::to_string(bytes.size()) + "},\n";
  }
  const int count = argc - 3;
  if (count == 0) entries = "    {nullptr, nullptr, 0},\n";
  out += "}  // namespace\n\nconst rEmbeddedFile " + table + "[] = {\n" + entries + "};\nconst int32_t " +
         table + "Count = " + std::to_string(count) + ";\n\n}  // namespace app\n";
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "asset_embed: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
