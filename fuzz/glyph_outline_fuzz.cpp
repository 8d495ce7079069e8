// Feeds arbitrary bytes to the glyph engine's reader of packed outlines (what the font service
// hands back), in both coordinate widths, with and without flipping, and replays the result
// through the cache's path adaptor and the curve converter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/ras_conv_curve.h"
#include "raster/ras_font_win32_tt.h"
#include "raster/ras_path_storage_integer.h"

namespace {

template <class Path, class Adaptor>
void run(const std::uint8_t* data, std::size_t size, bool flip)
{
    Path path;
    ras::decompose_glyph_outline(data, size, flip, ras::trans_affine(), path);
    std::vector<std::uint8_t> bytes(path.byte_size());
    path.serialize(bytes.data());
    Adaptor adaptor(bytes.data(), bytes.size(), 1.5, -2.5);
    ras::conv_curve<Adaptor> curves(adaptor);
    curves.rewind(0);
    double x, y;
    unsigned guard = 0;
    while (!ras::is_stop(curves.vertex(&x, &y)) && ++guard < 10000000) {
    }
    path.bounding_rect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool flip = size && (data[0] & 1);
    run<ras::path_storage_integer32, ras::serialized_integer_path_adaptor32>(data, size, flip);
    run<ras::path_storage_integer16, ras::serialized_integer_path_adaptor16>(data, size, !flip);
    // The raw bytes as a stored path too: the adaptor must stay inside any block.
    ras::serialized_integer_path_adaptor32 raw(data, size, 0, 0);
    double x, y;
    raw.rewind(0);
    while (!ras::is_stop(raw.vertex(&x, &y))) {
    }
    return 0;
}
