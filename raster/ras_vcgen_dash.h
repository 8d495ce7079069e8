// The dash generator: cuts one sub-path into dashes by a pattern of dash and gap lengths. The
// dash converter feeds it; its output is usually stroked.
#pragma once

#include <cstdint>

#include "raster/ras_basics.h"
#include "raster/ras_stroke_math.h"
#include "raster/ras_vertex_sequence.h"

namespace ras {

// Each dash comes out as move_to at its start and line_to at every vertex it passes and at its
// end. A pattern holds at most 16 dash/gap pairs; further pairs are ignored. A pattern that
// cannot advance along the path (no pair, a total length of 0 or less, or a negative length in
// it) is no pattern: nothing is yielded.
class vcgen_dash {
public:
    static constexpr unsigned max_dashes = 32;

    vcgen_dash() = default;

    void remove_all_dashes();
    void add_dash(double dash_len, double gap_len);
    // Offset into the pattern at every sub-path start. A negative value continues the pattern
    // from one sub-path to the next, starting |ds| into it.
    void dash_start(double ds);
    double get_dash_start() const { return m_dash_start; }
    void shorten(double s) { m_shorten = s; }
    double get_shorten() const { return m_shorten; }

    void remove_all();
    void add_vertex(double x, double y, unsigned cmd);

    void rewind(unsigned path_id);
    unsigned vertex(double* x, double* y);

private:
    enum status_e : std::uint8_t { initial, ready, polyline, stop };

    bool has_pattern() const { return m_num_dashes >= 2 && m_total_dash_len > 0.0 && !m_negative; }
    void calc_dash_start(double ds);

    double m_dashes[max_dashes] = {};
    double m_total_dash_len = 0.0;
    unsigned m_num_dashes = 0;
    bool m_negative = false;
    double m_dash_start = 0.0;
    double m_shorten = 0.0;
    double m_curr_dash_start = 0.0;
    unsigned m_curr_dash = 0;
    double m_curr_rest = 0.0;
    const vertex_dist* m_v1 = nullptr;
    const vertex_dist* m_v2 = nullptr;

    generator_subpath m_src;
    status_e m_status = initial;
    unsigned m_src_vertex = 0;
};

} // namespace ras
