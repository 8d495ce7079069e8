// The pixel-format record's no-format routines and its window attach.
#include "raster/ras_pixfmt.h"

#include "raster/ras_basics.h"

namespace ras {
namespace {

// The no-format state as a format class: every routine does nothing and reads answer zero, so its
// routine set comes out of pixfmt_routines_of like any other.
struct no_format_nops {
#define RAS_PIXFMT_NOP(result, name, constness, params, args, call) \
    template <class... A>                                           \
    result name(A&&...) const                                       \
    {                                                               \
        return result();                                            \
    }
    RAS_PIXFMT_ROUTINES(RAS_PIXFMT_NOP)
#undef RAS_PIXFMT_NOP
};

struct no_format : no_format_nops {
    static no_format bind(const pixfmt& rec) { return no_format{{}, &rec}; }
    // The row still spans the buffer's width, but there is no pixel address to hand out.
    row_data row(int x, int) const { return {x, int(rec->width()) - 1, nullptr}; }
    const pixfmt* rec;
};

} // namespace

const pixfmt_routines no_format_routines = pixfmt_routines_of<no_format>::table;

bool pixfmt::attach(const pixfmt& pixf, int x1, int y1, int x2, int y2)
{
    if (!m_rbuf) return false;
    rect_i r(x1, y1, x2, y2);
    if (!r.clip(rect_i(0, 0, int(pixf.width()) - 1, int(pixf.height()) - 1))) return false;
    const int stride = pixf.stride();
    // With a negative stride the lowest address of the window is its last row.
    uint8_t* buf = pixf.pix_ptr(r.x1, stride < 0 ? r.y2 : r.y1);
    m_rbuf->attach(buf, unsigned(r.x2 - r.x1 + 1), unsigned(r.y2 - r.y1 + 1), stride);
    return true;
}

} // namespace ras
