// The rasterizer's containers: growable flat arrays, a block vector whose elements never move, a
// block allocator for variable-sized pieces, and a quick sort / duplicate removal over any of them.
// Used by the cell rasterizer, scanline storages, strokes, gradients and the glyph cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "raster/ras_basics.h"

namespace ras {

// Element types are plain records: copied bytewise, never constructed or destroyed one by one.
template <class T>
concept pod_element = std::is_trivially_copyable_v<T>;

// ---------------------------------------------------------------------------------------------
// The abstract array, for the few users that pick a colour table at run time. The containers
// below offer the same size()/operator[] without being virtual; quick_sort and remove_duplicates
// accept either.
template <class T>
class array_base {
public:
    virtual ~array_base() = default;
    virtual unsigned size() const = 0;
    virtual T& at(unsigned i) = 0;
    virtual const T& at(unsigned i) const = 0;
    T& operator[](unsigned i) { return at(i); }
    const T& operator[](unsigned i) const { return at(i); }
};

// A view of a caller-owned run of elements.
template <pod_element T>
class pod_array_adaptor {
public:
    pod_array_adaptor(T* data, unsigned size) : m_data(data), m_size(size) {}
    unsigned size() const { return m_size; }
    T& operator[](unsigned i) { return m_data[i]; }
    const T& operator[](unsigned i) const { return m_data[i]; }
    T& at(unsigned i) { return m_data[i]; }
    const T& at(unsigned i) const { return m_data[i]; }

private:
    T* m_data;
    unsigned m_size;
};

// ---------------------------------------------------------------------------------------------
// A flat array that grows without keeping its contents (it is refilled after every growth).
template <pod_element T>
class pod_array {
public:
    pod_array() = default;
    explicit pod_array(unsigned size) { allocate(size); }
    ~pod_array() { ras_free(m_data); }

    pod_array(const pod_array&) = delete;
    pod_array& operator=(const pod_array&) = delete;
    pod_array(pod_array&& o) noexcept
        : m_size(std::exchange(o.m_size, 0)), m_capacity(std::exchange(o.m_capacity, 0)),
          m_data(std::exchange(o.m_data, nullptr))
    {
    }
    pod_array& operator=(pod_array&& o) noexcept
    {
        if (this != &o) {
            ras_free(m_data);
            m_size = std::exchange(o.m_size, 0);
            m_capacity = std::exchange(o.m_capacity, 0);
            m_data = std::exchange(o.m_data, nullptr);
        }
        return *this;
    }

    // Size becomes 0. When cap exceeds the capacity, the block is replaced by one of
    // cap + extra_tail elements; the old contents are not kept. False when that block could not
    // be had: the array is then empty with no block.
    bool capacity(unsigned cap, unsigned extra_tail = 0)
    {
        m_size = 0;
        if (cap <= m_capacity) return true;
        ras_free(m_data);
        m_capacity = 0;
        if (extra_tail > std::numeric_limits<unsigned>::max() - cap) return false;
        unsigned wanted = cap + extra_tail;
        if (!ras_alloc_array(m_data, wanted)) return false;
        m_capacity = wanted;
        return true;
    }
    unsigned capacity() const { return m_capacity; }

    // capacity(size, extra_tail), then the array holds size (uninitialised) elements.
    bool allocate(unsigned size, unsigned extra_tail = 0)
    {
        if (!capacity(size, extra_tail)) return false;
        m_size = size;
        return true;
    }

    void zero()
    {
        if (m_size) std::memset(static_cast<void*>(m_data), 0, sizeof(T) * m_size);
    }

    unsigned size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](unsigned i) { return m_data[i]; }
    const T& operator[](unsigned i) const { return m_data[i]; }
    T& at(unsigned i) { return m_data[i]; }
    const T& at(unsigned i) const { return m_data[i]; }

private:
    unsigned m_size = 0;
    unsigned m_capacity = 0;
    T* m_data = nullptr;
};

// ---------------------------------------------------------------------------------------------
// A flat array that grows by doubling and keeps its contents; remove_all keeps the block, so a
// reused vector stops allocating once it has held its largest fill, and appending is a compare
// and a store. Elements move when it grows: hold indices, not addresses.
template <pod_element T>
class pod_vector {
public:
    pod_vector() = default;
    ~pod_vector() { ras_free(m_data); }

    pod_vector(const pod_vector&) = delete;
    pod_vector& operator=(const pod_vector&) = delete;

    void remove_all() { m_size = 0; }
    void remove_last()
    {
        if (m_size) --m_size;
    }

    // Appends a copy of v; false (and nothing added) when a larger block could not be had.
    bool add(const T& v)
    {
        if (m_size == m_capacity && !grow()) return false;
        m_data[m_size++] = v;
        return true;
    }

    unsigned size() const { return m_size; }
    unsigned capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](unsigned i) { return m_data[i]; }
    const T& operator[](unsigned i) const { return m_data[i]; }

private:
    bool grow()
    {
        if (m_capacity > std::numeric_limits<unsigned>::max() / 2) return false;
        unsigned cap = m_capacity ? m_capacity * 2 : 64;
        T* block = nullptr;
        if (!ras_alloc_array(block, cap)) return false;
        if (m_size) std::memcpy(static_cast<void*>(block), m_data, sizeof(T) * m_size);
        ras_free(m_data);
        m_data = block;
        m_capacity = cap;
        return true;
    }

    unsigned m_size = 0;
    unsigned m_capacity = 0;
    T* m_data = nullptr;
};

// ---------------------------------------------------------------------------------------------
// A vector of blocks of 2^S elements. Elements never move once added, so their addresses stay
// valid; memory grows a whole block at a time and remove_all keeps the blocks for reuse. The
// block table (pointer sized) grows by block_ptr_inc entries.
template <pod_element T, unsigned S = 6>
class pod_bvector {
public:
    static_assert(S < 31, "block shift out of range");
    static constexpr unsigned block_shift = S;
    static constexpr unsigned block_size = 1u << S;
    static constexpr unsigned block_mask = block_size - 1;
    using value_type = T;

    explicit pod_bvector(unsigned block_ptr_inc = block_size)
        : m_block_ptr_inc(block_ptr_inc ? block_ptr_inc : block_size)
    {
    }
    ~pod_bvector() { free_all(); }

    pod_bvector(const pod_bvector&) = delete;
    pod_bvector& operator=(const pod_bvector&) = delete;
    pod_bvector(pod_bvector&& o) noexcept { take(o); }
    pod_bvector& operator=(pod_bvector&& o) noexcept
    {
        if (this != &o) {
            free_all();
            take(o);
        }
        return *this;
    }

    void remove_all() { m_size = 0; }
    void remove_last()
    {
        if (m_size) --m_size;
    }

    // Appends a copy of v; false (and nothing added) when its block could not be allocated.
    bool add(const T& v)
    {
        T* p = data_ptr();
        if (!p) return false;
        *p = v;
        ++m_size;
        return true;
    }
    bool modify_last(const T& v)
    {
        remove_last();
        return add(v);
    }
    void cut_at(unsigned n)
    {
        if (n < m_size) m_size = n;
    }

    // Address of the next free element (allocating its block when needed), or null when memory
    // ran out.
    T* data_ptr()
    {
        unsigned nb = m_size >> S;
        if (nb >= m_num_blocks && !allocate_block(nb)) return nullptr;
        return m_blocks[nb] + (m_size & block_mask);
    }

    // Reserves n consecutive elements inside one block and returns the index of the first;
    // the tail of the current block is skipped when it is too short. −1 when n is not below the
    // block size or memory ran out (the vector is then unchanged).
    int allocate_continuous_block(unsigned n)
    {
        if (n >= block_size) return -1;
        if (!data_ptr()) return -1;
        unsigned rest = block_size - (m_size & block_mask);
        unsigned old_size = m_size;
        if (n > rest) {
            m_size += rest;
            if (!data_ptr()) {
                m_size = old_size;
                return -1;
            }
        }
        int index = static_cast<int>(m_size);
        m_size += n;
        return index;
    }

    unsigned size() const { return m_size; }
    unsigned num_blocks() const { return m_num_blocks; }
    unsigned max_blocks() const { return m_max_blocks; }

    T& operator[](unsigned i) { return m_blocks[i >> S][i & block_mask]; }
    const T& operator[](unsigned i) const { return m_blocks[i >> S][i & block_mask]; }
    T& at(unsigned i) { return (*this)[i]; }
    const T& at(unsigned i) const { return (*this)[i]; }
    T& curr(unsigned i) { return (*this)[i]; }
    // Neighbours with wrap-around; the vector must not be empty.
    T& prev(unsigned i) { return (*this)[(i + m_size - 1) % m_size]; }
    T& next(unsigned i) { return (*this)[(i + 1) % m_size]; }
    T& last() { return (*this)[m_size - 1]; }
    const T& last() const { return (*this)[m_size - 1]; }

private:
    bool allocate_block(unsigned nb)
    {
        if (nb >= m_max_blocks) {
            if (m_block_ptr_inc > std::numeric_limits<unsigned>::max() - m_max_blocks) return false;
            unsigned new_max = m_max_blocks + m_block_ptr_inc;
            T** table = nullptr;
            if (!ras_alloc_array(table, new_max)) return false;
            if (m_num_blocks) std::memcpy(table, m_blocks, m_num_blocks * sizeof(T*));
            ras_free(m_blocks);
            m_blocks = table;
            m_max_blocks = new_max;
        }
        T* block = nullptr;
        if (!ras_alloc_array(block, block_size)) return false;
        m_blocks[nb] = block;
        ++m_num_blocks;
        return true;
    }

    void free_all()
    {
        while (m_num_blocks) {
            --m_num_blocks;
            ras_free(m_blocks[m_num_blocks]);
        }
        ras_free(m_blocks);
        m_max_blocks = 0;
        m_size = 0;
    }

    void take(pod_bvector& o)
    {
        m_size = std::exchange(o.m_size, 0);
        m_num_blocks = std::exchange(o.m_num_blocks, 0);
        m_max_blocks = std::exchange(o.m_max_blocks, 0);
        m_blocks = std::exchange(o.m_blocks, nullptr);
        m_block_ptr_inc = o.m_block_ptr_inc;
    }

    unsigned m_size = 0;
    unsigned m_num_blocks = 0;
    unsigned m_max_blocks = 0;
    T** m_blocks = nullptr;
    unsigned m_block_ptr_inc;
};

// ---------------------------------------------------------------------------------------------
// Hands out variable-sized pieces from big blocks; pieces are never freed one by one, only all
// together by remove_all (the glyph cache keeps its glyph data here).
class block_allocator {
public:
    explicit block_allocator(unsigned block_size, unsigned block_ptr_inc = 256 - 8)
        : m_block_size(block_size), m_block_ptr_inc(block_ptr_inc ? block_ptr_inc : 1)
    {
    }
    ~block_allocator() { remove_all(); }
    block_allocator(const block_allocator&) = delete;
    block_allocator& operator=(const block_allocator&) = delete;

    // Frees every block; the allocator can be used again afterwards.
    void remove_all()
    {
        while (m_num_blocks) {
            --m_num_blocks;
            ras_free(m_blocks[m_num_blocks].data);
        }
        ras_free(m_blocks);
        m_max_blocks = 0;
        m_buf_ptr = nullptr;
        m_rest = 0;
    }

    // size bytes whose address is a multiple of alignment (0 and 1 mean no alignment). Null for
    // a size of 0 or when memory ran out.
    std::uint8_t* allocate(unsigned size, unsigned alignment = 1)
    {
        if (size == 0) return nullptr;
        if (alignment == 0) alignment = 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            unsigned align = 0;
            if (alignment > 1) {
                auto addr = reinterpret_cast<std::uintptr_t>(m_buf_ptr);
                align = static_cast<unsigned>((alignment - addr % alignment) % alignment);
            }
            if (m_buf_ptr && std::uint64_t(size) + align <= m_rest) {
                std::uint8_t* p = m_buf_ptr + align;
                m_buf_ptr += size + align;
                m_rest -= size + align;
                return p;
            }
            // A fresh block with room for the worst padding: the second attempt always fits.
            std::uint64_t need = std::uint64_t(size) + alignment - 1;
            if (need > std::numeric_limits<unsigned>::max()) return nullptr;
            if (!allocate_block(static_cast<unsigned>(need))) return nullptr;
        }
        return nullptr;
    }

    unsigned num_blocks() const { return m_num_blocks; }
    unsigned rest() const { return m_rest; }

private:
    struct block_type {
        std::uint8_t* data;
        unsigned size;
    };

    bool allocate_block(unsigned size)
    {
        if (size < m_block_size) size = m_block_size;
        if (m_num_blocks >= m_max_blocks) {
            if (m_block_ptr_inc > std::numeric_limits<unsigned>::max() - m_max_blocks) return false;
            unsigned new_max = m_max_blocks + m_block_ptr_inc;
            block_type* table = nullptr;
            if (!ras_alloc_array(table, new_max)) return false;
            if (m_num_blocks) std::memcpy(table, m_blocks, m_num_blocks * sizeof(block_type));
            ras_free(m_blocks);
            m_blocks = table;
            m_max_blocks = new_max;
        }
        std::uint8_t* data = nullptr;
        if (!ras_alloc_array(data, size)) return false;
        m_blocks[m_num_blocks].data = data;
        m_blocks[m_num_blocks].size = size;
        ++m_num_blocks;
        m_buf_ptr = data;
        m_rest = size;
        return true;
    }

    unsigned m_block_size;
    unsigned m_block_ptr_inc;
    unsigned m_num_blocks = 0;
    unsigned m_max_blocks = 0;
    block_type* m_blocks = nullptr;
    std::uint8_t* m_buf_ptr = nullptr;
    unsigned m_rest = 0;
};

// ---------------------------------------------------------------------------------------------
// Sorting and duplicate removal over anything with size() and operator[].

// Iterative quick sort: median of three, insertion sort for ranges of fewer than ten elements.
// less(a, b) is true when a must come before b. The explicit stack always receives the larger
// part, so its depth stays below log2(size) ≤ 32.
template <class Array, class Less>
void quick_sort(Array& arr, Less less)
{
    if (arr.size() < 2) return;
    using std::swap;
    unsigned stack[80];
    unsigned* top = stack;
    unsigned base = 0;
    unsigned limit = arr.size();
    for (;;) {
        unsigned len = limit - base;
        if (len > 9) {
            swap(arr[base + len / 2], arr[base]);
            unsigned i = base + 1;
            unsigned j = limit - 1;
            if (less(arr[j], arr[i])) swap(arr[i], arr[j]);
            if (less(arr[base], arr[i])) swap(arr[base], arr[i]);
            if (less(arr[j], arr[base])) swap(arr[base], arr[j]);
            // The pivot sits at base; arr[limit − 1] is not below it and arr[base + 1] not above,
            // which stops both scans. The index guards only matter for an inconsistent less.
            for (;;) {
                do ++i; while (i < limit - 1 && less(arr[i], arr[base]));
                do --j; while (j > base && less(arr[base], arr[j]));
                if (i > j) break;
                swap(arr[i], arr[j]);
            }
            swap(arr[base], arr[j]);
            if (j - base > limit - i) {
                top[0] = base;
                top[1] = j;
                base = i;
            } else {
                top[0] = i;
                top[1] = limit;
                limit = j;
            }
            top += 2;
        } else {
            for (unsigned i = base + 1; i < limit; ++i) {
                for (unsigned j = i - 1; less(arr[j + 1], arr[j]); --j) {
                    swap(arr[j + 1], arr[j]);
                    if (j == base) break;
                }
            }
            if (top == stack) return;
            top -= 2;
            base = top[0];
            limit = top[1];
        }
    }
}

// Moves the elements that differ from their predecessor to the front and returns their count
// (the caller shrinks its own count).
template <class Array, class Equal>
unsigned remove_duplicates(Array& arr, Equal equal)
{
    unsigned size = arr.size();
    if (size < 2) return size;
    unsigned j = 1;
    for (unsigned i = 1; i < size; ++i) {
        if (!equal(arr[i], arr[i - 1])) {
            if (i != j) arr[j] = arr[i];
            ++j;
        }
    }
    return j;
}

} // namespace ras
