// Two independent SVG renderers that the painter's pictures are compared with: librsvg through cairo
// (linked into the tests) and resvg (npm's @resvg/resvg-js, run in node). scripts/test installs the
// resvg package into the build tree beside the test output; without node or the package the resvg
// half says so and is skipped, and the librsvg half still runs.
#pragma once

#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_output.h"

extern char** environ;

namespace svg_peers {

struct Rendered {
  int w, h;
  std::vector<uint8_t> rgba;  // on opaque white
};

// The document painted by librsvg into a w x h viewport on white.
inline Rendered render_rsvg(const std::string& text, int w, int h) {
  Rendered out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
  if (handle != nullptr) {
    // CSS's 96 per inch; librsvg's own default is 90.
    rsvg_handle_set_dpi(handle, 96.0);
    const RsvgRectangle viewport{0, 0, double(w), double(h)};
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    g_object_unref(handle);
  }
  if (error != nullptr) g_error_free(error);
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = data + y * stride + x * 4;  // B, G, R, A on this machine, opaque
      uint8_t* q = &out.rgba[(size_t(y) * w + x) * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

// The node side: renders each "<svg file> <out file>" line of the list file at the document's own
// size on white and writes the R, G, B, A bytes; prints "ok" or "error <reason>".
inline constexpr const char* kResvgScript = R"js('use strict';
const fs = require('fs');
const path = require('path');
let Resvg;
try {
  ({Resvg} = require(path.join(process.argv[2], 'node_modules', '@resvg', 'resvg-js')));
} catch (e) {
  process.stdout.write('error @resvg/resvg-js cannot be loaded: ' + String(e.message).split('\n')[0] + '\n');
  process.exit(0);
}
for (const line of fs.readFileSync(process.argv[3], 'utf8').split('\n')) {
  if (!line) continue;
  const [svg, out] = line.split('\t');
  const image = new Resvg(fs.readFileSync(svg, 'utf8'), {background: 'white', fitTo: {mode: 'original'}}).render();
  fs.writeFileSync(out, Buffer.from(image.pixels));
}
process.stdout.write('ok\n');
)js";

// Where scripts/test installs the package: "resvg" beside the test output in the build tree.
inline std::filesystem::path resvg_folder() {
  return test_support::test_output_dir().parent_path() / "resvg";
}

// Every document painted by resvg at its own size (w x h each); nothing, with the reason in why, when
// node or the package is missing.
inline std::optional<std::vector<Rendered>> render_resvg(const std::vector<std::string>& texts, int w, int h,
                                                         std::string& why) {
  namespace fs = std::filesystem;
  const fs::path folder = resvg_folder();
  if (!fs::exists(folder / "node_modules" / "@resvg" / "resvg-js")) {
    why = "@resvg/resvg-js is not installed in the build tree (scripts/test installs it)";
    return std::nullopt;
  }
  const fs::path work = test_support::test_output_dir() / "resvg-work";
  fs::create_directories(work);
  std::ofstream(work / "render.js") << kResvgScript;
  std::string list;
  for (size_t i = 0; i < texts.size(); ++i) {
    const fs::path svg = work / ("doc" + std::to_string(i) + ".svg");
    std::ofstream(svg, std::ios::binary) << texts[i];
    list += svg.string() + "\t" + (work / ("doc" + std::to_string(i) + ".rgba")).string() + "\n";
    fs::remove(work / ("doc" + std::to_string(i) + ".rgba"));
  }
  std::ofstream(work / "list.txt") << list;
  const std::string answer_file = (work / "answer.txt").string();
  const std::string script = (work / "render.js").string(), folder_s = folder.string(),
                    list_s = (work / "list.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, answer_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"node", script.c_str(), folder_s.c_str(), list_s.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    why = "node cannot be started";
    return std::nullopt;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream answer(answer_file);
  std::string first;
  std::getline(answer, first);
  if (first != "ok") {
    why = first.empty() ? "node gave no answer" : first;
    return std::nullopt;
  }
  std::vector<Rendered> out;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::ifstream in(work / ("doc" + std::to_string(i) + ".rgba"), std::ios::binary);
    Rendered r{w, h, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
    if (r.rgba.size() != size_t(w) * h * 4) {
      why = "resvg gave " + std::to_string(r.rgba.size()) + " bytes for document " + std::to_string(i);
      return std::nullopt;
    }
    out.push_back(std::move(r));
  }
  return out;
}

struct Difference {
  double mean;     // mean absolute difference per colour channel
  int mismatched;  // pixels with a channel more than 32 apart
};

inline Difference compare(const Rendered& a, const Rendered& b) {
  double sum = 0;
  int mismatched = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    if (worst > 32) ++mismatched;
  }
  return {sum / double(a.rgba.size() / 4 * 3), mismatched};
}

// Ours and the peers side by side, 4 grey pixels apart, into the test output.
inline void save_side_by_side(const std::vector<const Rendered*>& pictures, const std::string& name) {
  const int one = pictures[0]->w, h = pictures[0]->h, n = int(pictures.size());
  const int w = one * n + 4 * (n - 1);
  std::vector<uint8_t> px(size_t(w) * h * 4, 128);
  for (int k = 0; k < n; ++k) {
    for (int y = 0; y < h; ++y) {
      std::memcpy(&px[(size_t(y) * w + size_t(k) * (one + 4)) * 4], &pictures[k]->rgba[size_t(y) * one * 4],
                  size_t(one) * 4);
    }
  }
  test_support::write_png(test_support::test_output_dir() / (name + ".png"), unsigned(w), unsigned(h),
                          px.data(), w * 4, test_support::png_layout::rgba32);
}

}  // namespace svg_peers
