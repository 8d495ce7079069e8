/*
 * Sorts the colour stops, drops repeated offsets and fills the table from what remains: the first
 * colour up to its stop, a ramp between neighbouring stops and the last colour to the end.
 */
#include "raster/ras_gradient_lut.h"

namespace ras {

gradient_lut::gradient_lut(unsigned lut_size)
{
    // A table that is never built must still read as something defined: transparent black.
    if (m_color_lut.allocate(lut_size)) m_color_lut.zero();
}

void gradient_lut::build_lut()
{
    quick_sort(m_color_profile, [](const color_point& a, const color_point& b) { return a.offset < b.offset; });
    m_color_profile.cut_at(remove_duplicates(
        m_color_profile, [](const color_point& a, const color_point& b) { return a.offset == b.offset; }));
    const unsigned n = m_color_lut.size();
    const unsigned stops = m_color_profile.size();
    if (stops == 0 || n == 0) return;
    if (stops == 1) {
        for (unsigned i = 0; i < n; ++i) m_color_lut[i] = m_color_profile[0].color;
        return;
    }
    auto entry_of = [n](double offset) { return unsigned(uround(offset * n)); };
    // With 256 entries, stops at 0.25 and 0.75 map to 64 and 192: the ramp fills 64..191 and the
    // flat ends take the rest.
    unsigned start = entry_of(m_color_profile[0].offset);
    unsigned i = 0;
    for (; i < start; ++i) m_color_lut[i] = m_color_profile[0].color;
    for (unsigned k = 1; k < stops; ++k) {
        const unsigned end = entry_of(m_color_profile[k].offset);
        // The + 1 keeps the length above zero when two stops round to the same entry.
        color_interpolator ci(m_color_profile[k - 1].color, m_color_profile[k].color, end - start + 1);
        for (; i < end; ++i) {
            m_color_lut[i] = ci.color();
            ci.inc();
        }
        start = end;
    }
    for (; i < n; ++i) m_color_lut[i] = m_color_profile.last().color;
}

} // namespace ras
