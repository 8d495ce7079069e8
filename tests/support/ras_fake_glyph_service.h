// A glyph service for the engine and cache tests: fonts are numbered, glyphs are scripted replies
// (crafted outline buffers, bitmaps, failures), and every call is recorded.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/glyph_service.h"

namespace ras::test {

// Builds packed outline buffers: 16.16 points, one header per contour.
class outline_builder {
public:
    // Truncates toward zero: 1.5 becomes 98304 and -0.5 becomes -32768.
    static std::int32_t fx(double v) { return std::int32_t(v * 65536.0); }

    outline_builder& contour(double x, double y)
    {
        // The previous contour's length is known only now, so it is patched before a new header
        // begins.
        finish();
        m_header = m_bytes.size();
        // Holds the place of the length until finish() fills it in.
        put32(0);
        put32(platform::outline_polygon_type);
        put32(std::uint32_t(fx(x)));
        put32(std::uint32_t(fx(y)));
        return *this;
    }
    // A record of type with the points (x, y pairs); count overrides the stored point count.
    outline_builder& record(std::uint16_t type, std::vector<double> xy, int count = -1)
    {
        put16(type);
        // Two values make a point, so six values store 3. A forced count changes only this field,
        // which lets a test craft a record that disagrees with its data.
        put16(std::uint16_t(count >= 0 ? count : int(xy.size() / 2)));
        for (double v : xy) put32(std::uint32_t(fx(v)));
        return *this;
    }
    outline_builder& line(std::vector<double> xy) { return record(platform::outline_line, xy); }
    outline_builder& qspline(std::vector<double> xy) { return record(platform::outline_qspline, xy); }
    // Overrides the record length of the current contour's header.
    outline_builder& header_length(std::uint32_t n)
    {
        // Applies to the open contour only, as finish() clears it; 0 means no override.
        m_forced = n;
        return *this;
    }
    std::vector<std::uint8_t> bytes()
    {
        // Without this the last contour would keep length 0. A second call finds no open header
        // and returns the same bytes.
        finish();
        return m_bytes;
    }

private:
    void finish()
    {
        if (m_header == npos) return;
        // The length includes the 16-byte header: one line record of three points gives 16 + 4 +
        // 24 = 44.
        const std::uint32_t n = m_forced ? m_forced : std::uint32_t(m_bytes.size() - m_header);
        for (int i = 0; i < 4; ++i) m_bytes[m_header + i] = std::uint8_t(n >> (8 * i));
        m_header = npos;
        m_forced = 0;
    }
    void put16(std::uint16_t v)
    {
        // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
        m_bytes.push_back(std::uint8_t(v));
        m_bytes.push_back(std::uint8_t(v >> 8));
    }
    void put32(std::uint32_t v)
    {
        put16(std::uint16_t(v));
        put16(std::uint16_t(v >> 16));
    }
    static constexpr std::size_t npos = std::size_t(-1);
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_header = npos;
    std::uint32_t m_forced = 0;
};

struct fake_glyph {
    platform::glyph_metrics metrics;
    std::vector<std::uint8_t> data;
    bool fail_data = false;     // the asked format fails (as data too large for the buffer would)
    bool fail_metrics = false;  // the metrics-only retry fails too
};

// A glyph that is a box x0..x1 by bottom..top in the service's y-up units, with its advance.
inline fake_glyph box_glyph(double x0, double x1, double bottom, double top, std::int32_t advance)
{
    fake_glyph g;
    // The metrics drop fractions while the outline keeps them. A box 1..9 by -2..10 gives an 8 ×
    // 12 black box with origin (1, 10).
    g.metrics.black_box_x = std::uint32_t(x1 - x0);
    g.metrics.black_box_y = std::uint32_t(top - bottom);
    g.metrics.origin_x = std::int32_t(x0);
    g.metrics.origin_y = std::int32_t(top);
    g.metrics.cell_inc_x = advance;
    // Starts at the bottom left and runs counter-clockwise with y up; the edge back to the start
    // is not stored.
    g.data = outline_builder().contour(x0, bottom).line({x1, bottom, x1, top, x0, top}).bytes();
    return g;
}

// Tests script the public fields, hand the service to the code under test, then read the recorded
// calls from the same object.
class fake_glyph_service : public platform::glyph_service {
public:
    struct glyph_call {
        platform::font_handle font;
        std::uint32_t code;
        unsigned format;
    };

    platform::font_handle create_font(const platform::font_request& r) override
    {
        requests.push_back(r);
        // Keeps the text itself, since the stored request holds only a pointer to it; a null face
        // is recorded as "".
        faces.push_back(r.face ? r.face : "");
        // A refused request is already recorded. Real handles start at 1, so 0 can stand for
        // failure.
        if (refuse_fonts) return 0;
        return ++m_next;
    }
    void delete_font(platform::font_handle f) override { deleted.push_back(f); }

    std::int64_t glyph_outline(platform::font_handle font, std::uint32_t code, unsigned format,
                               platform::glyph_metrics& metrics, std::uint32_t buffer_size,
                               void* buffer) override
    {
        calls.push_back({font, code, format});
        const auto it = glyphs.find(code);
        // Scripts are keyed by code alone, so all fonts share them; an unscripted code gets
        // default_glyph.
        const fake_glyph g = it != glyphs.end() ? it->second : default_glyph;
        metrics = g.metrics;
        // Only the low four bits select the format, so flags above them do not matter here.
        // fail_data has no effect on this path.
        if ((format & 0x0F) == platform::glyph_format_metrics) return g.fail_metrics ? platform::glyph_error : 0;
        // The metrics are already filled in when this fails: 44 bytes for a 40-byte buffer give
        // glyph_error with nothing copied.
        if (g.fail_data || g.data.size() > buffer_size) return platform::glyph_error;
        if (buffer && !g.data.empty()) std::memcpy(buffer, g.data.data(), g.data.size());
        return std::int64_t(g.data.size());
    }

    std::uint32_t kerning_pairs(platform::font_handle, std::uint32_t max_pairs,
                                platform::kerning_pair* pairs) override
    {
        ++kerning_queries;
        // Null pairs asks for the count. Asking and then fetching adds 2 to kerning_queries; with
        // 3 pairs and max_pairs 2 the fetch returns 2.
        if (!pairs) return std::uint32_t(kerning.size());
        std::uint32_t n = 0;
        for (; n < kerning.size() && n < max_pairs; ++n) pairs[n] = kerning[n];
        return n;
    }

    bool get_text_metrics(platform::font_handle, platform::text_metrics& m) override
    {
        // Every font gets the same values, with height equal to ascent plus descent: 15 + 4 = 19.
        m = platform::text_metrics{};
        m.ascent = 15;
        m.descent = 4;
        m.height = 19;
        return true;
    }

    bool refuse_fonts = false;
    fake_glyph default_glyph;
    std::map<std::uint32_t, fake_glyph> glyphs;
    std::vector<platform::kerning_pair> kerning;
    std::vector<platform::font_request> requests;
    std::vector<std::string> faces;
    std::vector<platform::font_handle> deleted;
    std::vector<glyph_call> calls;
    int kerning_queries = 0;

private:
    platform::font_handle m_next = 0;
};

} // namespace ras::test
