// The program's own clock design: loading its embedded container through the design loader job
// (open, decode the pictures, read the document, let each element take its pictures and data
// blocks), then the after-load step, the same for a packed design of about 3 MB of pictures, and
// one frame at 512 x 512 pixels, the time layer alone and all four layers. One thread. Prints
// "load-ms embedded_design <ms>", "load-ms packed_3mb <ms>", "frame-ms own_512 <ms>" and
// "frame-ms own_time_512 <ms>", each the median of its runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "bench/bench_timing.h"
#include "bench/design_layers.h"
#include "bench/surface_peer.h"
#include "design/com_digit_set.h"
#include "design/com_draw_entries.h"
#include "design/com_load_skin.h"
#include "design/com_skins_element.h"
#include "design/com_skins_model.h"
#include "design/com_xfile.h"
#include "framework/pmk_memory_flow.h"
#include "framework/pmk_resources.h"
#include "render/pmk_renderer.h"
#include "render/pmk_renderer_font.h"
#include "render/pmk_renderer_surface.h"
#include "tools/dlpack/dlpack_writer.h"

namespace {

constexpr int32_t kSide = 512;

// A container in memory through the design loader job, then the after-load step the host runs;
// nil when the job fails.
std::unique_ptr<dsn::rSkinClock> load(const void* bytes, int32_t size)
{
    pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(bytes, size);
    if (!flow.Open()) return nullptr;
    dsn::cLoadSkin job("", dsn::cnXFileHeader, &flow);
    if (!job.Start(false)) return nullptr;
    std::unique_ptr<dsn::rSkinClock> d = job.DetachClock();
    if (d) d->AfterLoad();
    return d;
}

// A PNG file (8-bit RGBA, no filter) of a smooth picture with some grain, so that it compresses as
// a photograph does rather than to nothing.
std::string png_picture(uint32_t w, uint32_t h, uint32_t seed)
{
    std::string raw;
    raw.reserve(size_t(h) * (1 + 4 * w));
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const uint8_t grain = uint8_t(noise >> 27);
            raw.push_back(char(uint8_t(x * 255 / w) ^ grain));
            raw.push_back(char(uint8_t(y * 255 / h) ^ grain));
            raw.push_back(char(uint8_t((x + y + seed * 40) & 255)));
            raw.push_back(char(255));
        }
    }
    // PNG's integers are big-endian.
    auto be32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (24 - 8 * i))));
    };
    auto chunk = [&](std::string& out, const char* tag, const std::string& data) {
        be32(out, uint32_t(data.size()));
        const std::string body = tag + data;
        out += body;
        be32(out,
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string{8, 6, 0, 0, 0};
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", dlpack::deflate_bytes(raw, 6));
    chunk(out, "IEND", "");
    return out;
}

// The embedded container's document text and its data blocks (the chimes) by uid.
struct EmbeddedParts {
    EmbeddedParts()
    {
        const pmk::rResourceEntry* e = pmk::resource_find("..\\ec.dl");
        pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(e->data, e->size);
        dsn::cXFile x;
        if (!flow.Open() || !x.Open(&flow, dsn::cnXFileHeader)) return;
        pmk::cFlow* doc = x.GetDocument(false);
        document.assign(size_t(doc->Size()), '\0');
        if (!doc->Read(document.data(), int32_t(document.size()))) document.clear();
        for (uint32_t uid = 1; uid <= 2; ++uid) {
            void* data = nullptr;
            int32_t size = 0;
            if (x.GetData(uid, false, data, size))
                blocks.emplace_back(static_cast<const char*>(data), size_t(size));
        }
    }
    std::string document;
    std::vector<std::string> blocks;
};

// The own design's document with pictures on its dial, 480 x 480 each, until the container holds
// about 3 MB.
std::string packed_3mb()
{
    const EmbeddedParts own;
    std::string text = own.document;
    dlpack::Writer w;
    for (size_t i = 0; i < own.blocks.size(); ++i) w.Data(uint32_t(i + 1), own.blocks[i]);
    std::string images;
    // The chimes count: the container ends at about 3 MB.
    for (uint32_t n = 1; w.Bytes().size() < 2700000; ++n) {
        w.Image(n, png_picture(480, 480, n));
        images +=
            "  ~{draw_image <x=-0.3;y=-0.3;width=0.6;height=0.6;link=\"img:" + std::to_string(n) +
            "\">}\r\n";
    }
    const size_t back = text.find("~[back <group>]");
    const size_t after_origin = text.find('\n', text.find("~{origin", back)) + 1;
    text.insert(after_origin, images);
    w.Document(text);
    return w.Finish();
}

using bench::median_ms;

// The design painted as the clock control paints it: each layer on a cleared target through a
// surface attached afresh, the scene mapped onto 512 x 512, the face hovered so the buttons show.
struct Frame {
    explicit Frame(std::unique_ptr<dsn::rSkinClock> d)
        : design(std::move(d)), bitmap(kSide, kSide, img::kind32RGBA)
    {
        bitmap.Create(kSide, kSide);
        target.Attach(&bitmap);
        design->face_hovered = 1;
    }
    void Start(uint16_t second)
    {
        for (int32_t y = 0; y < kSide; ++y)
            std::memset(bitmap.Row(y), 0, size_t(bitmap.RowBytes()));
        surface.Attach(&target);
        const double k = kSide / 380.0;
        surface.SetMatrix(rnd::rAffineMatrix{k, 0, 0, k, 0, 0}, true);
        const pmk::rDate date{18, 12, 2026, 6};
        const pmk::rTime time{10, 8, second, 0};
        design->BeginFrame(&surface, &font, &date, &time, nullptr, nullptr, true);
    }
    void Time(uint16_t second)
    {
        Start(second);
        bench::draw_time_layer(*design);
    }
    void Full(uint16_t second)
    {
        Start(second);
        bench::draw_all_layers(*design);
    }
    int32_t Painted()
    {
        int32_t n = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) n += bitmap.Row(y)[4 * x + 3] != 0 ? 1 : 0;
        return n;
    }
    std::unique_ptr<dsn::rSkinClock> design;
    img::cBitmap bitmap;
    rnd::cSurfaceBitmap target;
    rnd::cRendererSurface surface;
    rnd::cFontWinTT font;
};

struct Start {
    Start()
    {
        app::app_register_embedded_files();
        i_set.Init(false);
        n_set.Init(true);
        dsn::set_digit_sets(&i_set, &n_set);
    }
    dsn::rDigitSet i_set, n_set;
};

Start& start()
{
    static Start s;
    return s;
}

const app::rEmbeddedFile& container()
{
    return app::embedded_design()[0];
}

void BM_LoadEmbedded(benchmark::State& state)
{
    start();
    for (auto _ : state) benchmark::DoNotOptimize(load(container().data, container().size));
}
BENCHMARK(BM_LoadEmbedded)->Unit(benchmark::kMillisecond);

void BM_FrameOwn512(benchmark::State& state)
{
    start();
    Frame f(load(container().data, container().size));
    uint16_t s = 0;
    for (auto _ : state) f.Full(uint16_t(s++ % 60));
}
BENCHMARK(BM_FrameOwn512)->Unit(benchmark::kMillisecond);

void print_lines()
{
    start();
    const app::rEmbeddedFile& c = container();
    if (load(c.data, c.size) == nullptr) {
        std::printf("load-ms: the embedded design does not load\n");
        return;
    }
    std::printf(
        "load-ms embedded_design %.3f\n", median_ms(21, [&](int) { load(c.data, c.size); }));
    const std::string packed = packed_3mb();
    if (load(packed.data(), int32_t(packed.size())) == nullptr) {
        std::printf("load-ms: the packed design does not load\n");
    } else {
        std::printf("load-ms: the packed design holds %.2f MB\n", double(packed.size()) / 1e6);
        std::printf("load-ms packed_3mb %.3f\n",
            median_ms(11, [&](int) { load(packed.data(), int32_t(packed.size())); }));
    }
    Frame f(load(c.data, c.size));
    f.Time(0);
    const int32_t time_pixels = f.Painted();
    f.Full(0);
    if (time_pixels == 0 || f.Painted() <= time_pixels) {
        std::printf("frame-ms: the frame drew nothing\n");
        return;
    }
    std::printf("frame-ms own_512 %.3f\n", median_ms(61, [&](int i) { f.Full(uint16_t(i % 60)); }));
    std::printf(
        "frame-ms own_time_512 %.3f\n", median_ms(61, [&](int i) { f.Time(uint16_t(i % 60)); }));
}

} // namespace

int main(int argc, char** argv)
{
    return bench_support::surface_bench_run(argc, argv, print_lines);
}
