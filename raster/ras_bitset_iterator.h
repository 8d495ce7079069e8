// Walks the bits of a 1-bit bitmap row, most significant bit first; the glyph engine reads
// monochrome glyph bitmaps with it.
#pragma once

#include <cstdint>

namespace ras {

class bitset_iterator {
public:
    bitset_iterator(const std::uint8_t* bits, unsigned offset = 0)
        : m_bits(bits + (offset >> 3)), m_mask(std::uint8_t(0x80u >> (offset & 7)))
    {
    }

    void next()
    {
        m_mask = std::uint8_t(m_mask >> 1);
        if (m_mask == 0) {
            m_mask = 0x80;
            ++m_bits;
        }
    }

    // Non-zero when the current bit is set.
    unsigned bit() const { return *m_bits & m_mask; }

private:
    const std::uint8_t* m_bits;
    std::uint8_t m_mask;
};

} // namespace ras
