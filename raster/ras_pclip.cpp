// The scan-beam polygon clipper (see ras_pclip.h). The plane is swept bottom-up (rising y) in beams
// between consecutive vertex heights. Contours are cut into bounds (runs of edges rising from a
// local minimum to a local maximum), kept in a local-minimum table; the bounds that cross the
// current beam form the active edge table. At the bottom of every beam each edge is classified by
// which of its four corners lie inside the result, and the class decides how output contours
// grow, start and merge; crossings of edges inside the beam are found and handled the same way.
#include "raster/ras_pclip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/ras_basics.h"

namespace ras {

namespace {

// Coordinates closer than the double-precision machine epsilon are equal to the clipper. The
// tolerance is absolute, as the clipper has always used it; only bounding boxes and the slope
// division compare exactly.
constexpr double eps = 2.220446049250313e-16;
// The "no previous x" and empty-box bound: large, but not the largest double, so that
// differences against it stay finite.
constexpr double far_bound = 1.7e308;

inline bool eq(double a, double b) { return std::fabs(a - b) <= eps; }
inline bool ne(double a, double b) { return std::fabs(a - b) > eps; }
inline bool gt(double a, double b) { return a - b > eps; }
inline bool lt(double a, double b) { return b - a > eps; }
inline bool ge(double a, double b) { return !lt(a, b); }

enum { CLIP = 0, SUBJ = 1 };
enum { LEFT = 0, RIGHT = 1 };
enum { ABOVE = 0, BELOW = 1 };
enum bundle_state : unsigned char { UNBUNDLED = 0, BUNDLE_HEAD = 1, BUNDLE_TAIL = 2 };
enum h_state { NH = 0, BH = 1, TH = 2 };

// Vertex classes: tr + 2·tl + 4·br + 8·bl, the corners of the vertex that lie inside the result.
enum vertex_class {
    EMX = 1,  // external maximum
    ELI = 2,  // external left intermediate
    ERI = 4,  // external right intermediate
    RED = 5,  // right edge
    IMM = 6,  // internal maximum and minimum
    IMN = 7,  // internal minimum
    EMN = 8,  // external minimum
    EMM = 9,  // external maximum and minimum
    LED = 10, // left edge
    ILI = 11, // internal left intermediate
    IRI = 13, // internal right intermediate
    IMX = 14, // internal maximum
};

// Next horizontal-edge state, by [state][(exists − 1)·2 + parity].
constexpr int next_h_state[3][6] = {
    {BH, TH, TH, BH, NH, NH},
    {NH, NH, NH, NH, TH, TH},
    {NH, NH, NH, NH, BH, BH},
};

struct vertex_node {
    double x, y;
    vertex_node* next;
};

struct polygon_node {
    int active;  // nonzero while alive; after counting, the vertex count
    int hole;
    vertex_node* v[2];
    polygon_node* next;
    polygon_node* proxy;
};

struct point {
    double x, y;
};

struct edge_node {
    point vertex;
    point bot;
    point top;
    double xb;
    double xt;
    double dx;
    int type;
    bool bundle[2][2];  // [ABOVE/BELOW][CLIP/SUBJ]
    int bside[2];
    unsigned char bstate[2];
    polygon_node* outp[2];
    edge_node* prev;
    edge_node* next;
    edge_node* pred;
    edge_node* succ;
    edge_node* next_bound;
};

struct lmt_node {
    double y;
    edge_node* first_bound;
    lmt_node* next;
};

struct it_node {
    edge_node* ie[2];
    point p;
    it_node* next;
};

struct st_node {
    edge_node* edge;
    double xb;
    double xt;
    double dx;
    st_node* prev;
};

struct bbox {
    double xmin, ymin, xmax, ymax;
};

// Every byte the clipper takes comes through here: a block it cannot get raises pclip_error with
// the name of what was being built. Blocks are owned by their holders below, so a raise frees
// everything taken so far and leaves the caller's polygons untouched.
void* take_memory(std::size_t size, const char* what)
{
    void* p = nullptr;
    if (!ras_alloc(p, size) || (!p && size)) throw pclip_error(what);
    return p;
}

template <class T>
T* take_array(std::size_t count, const char* what)
{
    if (count > std::size_t(-1) / sizeof(T)) throw pclip_error(what);
    return static_cast<T*>(take_memory(count * sizeof(T), what));
}

// An array freed with its holder.
template <class T>
class block {
public:
    block() = default;
    block(std::size_t count, const char* what) : m_p(take_array<T>(count, what)) {}
    ~block() { ras_free(m_p); }
    block(const block&) = delete;
    block& operator=(const block&) = delete;
    block(block&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    block& operator=(block&& o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T& operator[](std::size_t i) const { return m_p[i]; }
    T* release() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

// Nodes of one kind, taken in chunks and handed back to a free list (the per-beam tables are
// emptied and refilled on every beam). All chunks go with the pool.
template <class T>
class node_pool {
public:
    explicit node_pool(const char* what) : m_what(what) {}
    ~node_pool()
    {
        while (m_chunks) {
            chunk* c = m_chunks;
            m_chunks = c->next;
            ras_free(c);
        }
    }
    node_pool(const node_pool&) = delete;
    node_pool& operator=(const node_pool&) = delete;

    T* take()
    {
        T* n;
        if (m_free) {
            n = &m_free->node;
            m_free = m_free->next_free;
        } else {
            if (m_used == chunk_nodes || !m_chunks) {
                chunk* c = static_cast<chunk*>(take_memory(sizeof(chunk), m_what));
                c->next = m_chunks;
                m_chunks = c;
                m_used = 0;
            }
            n = &m_chunks->slots[m_used++].node;
        }
        std::memset(static_cast<void*>(n), 0, sizeof(T));
        return n;
    }
    void give(T* n)
    {
        slot* s = reinterpret_cast<slot*>(n);
        s->next_free = m_free;
        m_free = s;
    }

private:
    static constexpr unsigned chunk_nodes = 256;
    union slot {
        T node;
        slot* next_free;
    };
    struct chunk {
        chunk* next;
        slot slots[chunk_nodes];
    };
    const char* m_what;
    chunk* m_chunks = nullptr;
    slot* m_free = nullptr;
    unsigned m_used = 0;
};

int contour_count(const pclip_polygon& p) { return p.num_contours > 0 ? p.num_contours : 0; }
int vertex_count(const pclip_vertex_list& c) { return c.num_vertices > 0 ? c.num_vertices : 0; }

class clipper {
public:
    explicit clipper(pclip_op op) : m_op(op) {}

    void run(const pclip_polygon& subj, const pclip_polygon& clip, pclip_polygon& result);

private:
    // --- the steps of run --------------------------------------------------------------------
    bool result_is_trivial(const pclip_polygon& subj, const pclip_polygon& clip) const;
    void mark_skipped_contours(const pclip_polygon& subj, const pclip_polygon& clip);
    void join_local_minima(lmt_node*& local_min, double yb);
    void mark_bundles(double yb);
    void grow_at_beam_bottom(double yb, int parity[2]);
    void grow_at_bottom_vertex(edge_node* e, int vclass, double yb, double& px, polygon_node*& cf);
    void retire_and_extend_edges(double yb, double yt, bool has_next);
    void resolve_crossings(double yb, double dy);
    void grow_at_crossing(edge_node* e0, edge_node* e1, int vclass, double ix, double iy);
    void hand_over_at_beam_top(double yt);

    // --- contours and bounds -----------------------------------------------------------------
    void mark_non_overlapping(const pclip_polygon& subj, const pclip_polygon& clip);
    edge_node* build_lmt(const pclip_polygon& p, const bool* skip, int type, block<edge_node>& edges);
    void build_scanbeam_table(const pclip_polygon& subj, const pclip_polygon& clip);
    double snap(double y) const;
    void insert_bound(edge_node*& list, edge_node* e);
    lmt_node* lmt_bound_list(double y);

    // --- the sweep ---------------------------------------------------------------------------
    void add_edge_to_aet(edge_node* e);
    void build_intersection_table(double dy);
    void add_st_edge(st_node*& st, edge_node* edge, double dy);
    void add_intersection(edge_node* e0, edge_node* e1, double x, double y);
    void swap_in_aet(edge_node* e0, edge_node* e1);
    void ensure_adjacent(it_node* in);

    // --- output contours ---------------------------------------------------------------------
    void add_local_min(edge_node* edge, double x, double y);
    void add_left(polygon_node* p, double x, double y);
    void add_right(polygon_node* p, double x, double y);
    void merge_left(polygon_node* p, polygon_node* q);
    void merge_right(polygon_node* p, polygon_node* q);
    void redirect(polygon_node* from, polygon_node* to);
    void make_result(pclip_polygon& result);

    pclip_op m_op;
    block<bool> m_skip_subj;
    block<bool> m_skip_clip;

    node_pool<lmt_node> m_lmt_pool{"LMT insertion"};
    node_pool<it_node> m_it_pool{"IT insertion"};
    node_pool<st_node> m_st_pool{"ST insertion"};
    node_pool<vertex_node> m_vertex_pool{"vertex node creation"};
    node_pool<polygon_node> m_polygon_pool{"polygon node creation"};

    lmt_node* m_lmt = nullptr;
    block<double> m_sbt;  // the scanbeam table: every distinct height, ascending
    int m_sbt_entries = 0;
    edge_node* m_aet = nullptr;
    it_node* m_it = nullptr;
    polygon_node* m_out = nullptr;
};

void clipper::mark_non_overlapping(const pclip_polygon& subj, const pclip_polygon& clip)
{
    const int ns = contour_count(subj), nc = contour_count(clip);
    block<bbox> sbox(std::size_t(ns), "Bounding box creation");
    block<bbox> cbox(std::size_t(nc), "Bounding box creation");
    auto box_of = [](const pclip_vertex_list& c) {
        bbox b{far_bound, far_bound, -far_bound, -far_bound};
        for (int i = 0; i < vertex_count(c); ++i) {
            const pclip_vertex& v = c.vertex[i];
            if (v.x < b.xmin) b.xmin = v.x;
            if (v.y < b.ymin) b.ymin = v.y;
            if (v.x > b.xmax) b.xmax = v.x;
            if (v.y > b.ymax) b.ymax = v.y;
        }
        return b;
    };
    for (int s = 0; s < ns; ++s) sbox[s] = box_of(subj.contour[s]);
    for (int c = 0; c < nc; ++c) cbox[c] = box_of(clip.contour[c]);

    auto overlap = [](const bbox& s, const bbox& c) {
        return !(lt(s.xmax, c.xmin) || gt(s.xmin, c.xmax) || lt(s.ymax, c.ymin) || gt(s.ymin, c.ymax));
    };
    for (int c = 0; c < nc; ++c) {
        bool any = false;
        for (int s = 0; s < ns && !any; ++s) any = overlap(sbox[s], cbox[c]);
        if (!any) m_skip_clip[c] = true;
    }
    if (m_op == pclip_int) {
        for (int s = 0; s < ns; ++s) {
            bool any = false;
            for (int c = 0; c < nc && !any; ++c) any = overlap(sbox[s], cbox[c]);
            if (!any) m_skip_subj[s] = true;
        }
    }
}

// Every vertex height of the contours taken part, sorted, with heights within the tolerance of
// the one kept before them dropped: one scanline each. (A sorted array rather than a search tree
// keeps this O(n log n) for contours whose heights come in order, and snapping cache friendly.)
void clipper::build_scanbeam_table(const pclip_polygon& subj, const pclip_polygon& clip)
{
    std::size_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const pclip_polygon& p = pass == 0 ? subj : clip;
        const bool* skip = pass == 0 ? m_skip_subj.get() : m_skip_clip.get();
        for (int c = 0; c < contour_count(p); ++c)
            if (!skip[c]) total += std::size_t(vertex_count(p.contour[c]));
    }
    block<double> heights(total, "scanbeam tree insertion");
    std::size_t k = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const pclip_polygon& p = pass == 0 ? subj : clip;
        const bool* skip = pass == 0 ? m_skip_subj.get() : m_skip_clip.get();
        for (int c = 0; c < contour_count(p); ++c) {
            if (skip[c]) continue;
            for (int i = 0; i < vertex_count(p.contour[c]); ++i) heights[k++] = p.contour[c].vertex[i].y;
        }
    }
    std::sort(heights.get(), heights.get() + total);
    std::size_t n = 0;
    for (std::size_t i = 0; i < total; ++i)
        if (n == 0 || gt(heights[i], heights[n - 1])) heights[n++] = heights[i];
    m_sbt = block<double>(n, "sbt creation");
    for (std::size_t i = 0; i < n; ++i) m_sbt[i] = heights[i];
    m_sbt_entries = int(n);
}

// The scanline a height belongs to: the table's entry within the tolerance of it. Every vertex
// height went into the table, so there always is one.
double clipper::snap(double y) const
{
    const double* first = m_sbt.get();
    const double* last = first + m_sbt_entries;
    const double* it = std::lower_bound(first, last, y, [](double entry, double v) { return lt(entry, v); });
    if (it != last && eq(*it, y)) return *it;
    return y;
}

lmt_node* clipper::lmt_bound_list(double y)
{
    lmt_node** link = &m_lmt;
    while (*link) {
        if (lt(y, (*link)->y)) break;
        if (eq(y, (*link)->y)) return *link;
        link = &(*link)->next;
    }
    lmt_node* n = m_lmt_pool.take();
    n->y = y;
    n->next = *link;
    *link = n;
    return n;
}

// Bounds of one minimum stay ordered by bottom x, then by slope.
void clipper::insert_bound(edge_node*& list, edge_node* e)
{
    edge_node** link = &list;
    while (*link) {
        edge_node* b = *link;
        if (lt(e->bot.x, b->bot.x) || (eq(e->bot.x, b->bot.x) && lt(e->dx, b->dx))) break;
        link = &b->next_bound;
    }
    e->next_bound = *link;
    *link = e;
}

edge_node* clipper::build_lmt(const pclip_polygon& p, const bool* skip, int type, block<edge_node>& edges)
{
    const int nc = contour_count(p);
    // Heights are taken as their scanline's: the tolerance is not transitive (1 − ε/2 and 1 + ε
    // each equal 1, not each other), and an edge that is horizontal to one test must not span
    // two scanlines for another.
    auto optimal = [this](const pclip_vertex* v, int i, int n) {
        double y = snap(v[i].y);
        return snap(v[(i - 1 + n) % n].y) != y || snap(v[(i + 1) % n].y) != y;
    };

    std::size_t total = 0;
    for (int c = 0; c < nc; ++c) {
        if (skip[c]) continue;
        const pclip_vertex_list& cl = p.contour[c];
        for (int i = 0; i < vertex_count(cl); ++i)
            if (optimal(cl.vertex, i, vertex_count(cl))) ++total;
    }
    edges = block<edge_node>(total, "edge table creation");
    if (total) std::memset(static_cast<void*>(edges.get()), 0, total * sizeof(edge_node));

    std::size_t base = 0;
    for (int c = 0; c < nc; ++c) {
        if (skip[c]) continue;
        const pclip_vertex_list& cl = p.contour[c];
        const int n_in = vertex_count(cl);
        edge_node* e = edges.get() + base;
        int n = 0;
        for (int i = 0; i < n_in; ++i) {
            if (!optimal(cl.vertex, i, n_in)) continue;
            e[n].vertex.x = cl.vertex[i].x;
            e[n].vertex.y = snap(cl.vertex[i].y);
            ++n;
        }
        base += std::size_t(n);
        if (n == 0) continue;

        auto prev = [n](int i) { return (i - 1 + n) % n; };
        auto next = [n](int i) { return (i + 1) % n; };
        auto y = [e](int i) { return e[i].vertex.y; };

        // The edge from vertex v to its neighbour w lives in the node of whichever of the two
        // comes first going forward, so every segment has exactly one node.
        auto make_bound = [&](int start, bool forward) {
            int count = 1;
            auto step = [&](int i) { return forward ? next(i) : prev(i); };
            int v = step(start);
            // forward: while not a forward maximum; reverse: while not a reverse maximum
            while (forward ? gt(y(next(v)), y(v)) : gt(y(prev(v)), y(v))) {
                ++count;
                v = step(v);
            }
            edge_node* first = nullptr;
            edge_node* last = nullptr;
            v = start;
            for (int k = 0; k < count; ++k) {
                int w = step(v);
                edge_node* ed = &e[forward ? v : w];
                ed->xb = e[v].vertex.x;
                ed->bot = e[v].vertex;
                ed->top = e[w].vertex;
                ed->dx = (ed->top.x - ed->bot.x) / (ed->top.y - ed->bot.y);
                ed->type = type;
                ed->outp[ABOVE] = ed->outp[BELOW] = nullptr;
                ed->next = ed->prev = nullptr;
                ed->succ = nullptr;
                ed->pred = last;
                ed->next_bound = nullptr;
                ed->bside[CLIP] = (m_op == pclip_diff) ? RIGHT : LEFT;
                ed->bside[SUBJ] = LEFT;
                if (last) last->succ = ed;
                else first = ed;
                last = ed;
                v = w;
            }
            first->bstate[BELOW] = UNBUNDLED;
            first->bundle[BELOW][CLIP] = false;
            first->bundle[BELOW][SUBJ] = false;
            insert_bound(lmt_bound_list(e[start].vertex.y)->first_bound, first);
        };

        for (int i = 0; i < n; ++i) {
            // forward minimum
            if (ge(y(prev(i)), y(i)) && gt(y(next(i)), y(i))) make_bound(i, true);
        }
        for (int i = 0; i < n; ++i) {
            // reverse minimum
            if (gt(y(prev(i)), y(i)) && ge(y(next(i)), y(i))) make_bound(i, false);
        }
    }
    return edges.get();
}

// The active edge table stays ordered by x at the beam's bottom, then by slope.
void clipper::add_edge_to_aet(edge_node* e)
{
    edge_node* prev = nullptr;
    edge_node* cur = m_aet;
    while (cur) {
        if (lt(e->xb, cur->xb) || (eq(e->xb, cur->xb) && lt(e->dx, cur->dx))) break;
        prev = cur;
        cur = cur->next;
    }
    e->prev = prev;
    e->next = cur;
    if (cur) cur->prev = e;
    if (prev) prev->next = e;
    else m_aet = e;
}

void clipper::add_intersection(edge_node* e0, edge_node* e1, double x, double y)
{
    it_node** link = &m_it;
    while (*link && !gt((*link)->p.y, y)) link = &(*link)->next;
    it_node* n = m_it_pool.take();
    n->ie[0] = e0;
    n->ie[1] = e1;
    n->p.x = x;
    n->p.y = y;
    n->next = *link;
    *link = n;
}

// The sorted edge table holds the edges seen so far, right to left by their x at the beam's top.
// An edge that ends left of one seen before it crosses it inside the beam.
void clipper::add_st_edge(st_node*& st, edge_node* edge, double dy)
{
    st_node** link = &st;
    for (;;) {
        st_node* s = *link;
        if (!s) break;
        double den = (s->xt - s->xb) - (edge->xt - edge->xb);
        if (ge(edge->xt, s->xt) || eq(edge->dx, s->dx) || std::fabs(den) <= eps) break;
        double r = (edge->xb - s->xb) / den;
        add_intersection(s->edge, edge, s->xb + r * (s->xt - s->xb), r * dy);
        link = &s->prev;
    }
    st_node* n = m_st_pool.take();
    n->edge = edge;
    n->xb = edge->xb;
    n->xt = edge->xt;
    n->dx = edge->dx;
    n->prev = *link;
    *link = n;
}

void clipper::build_intersection_table(double dy)
{
    while (m_it) {
        it_node* n = m_it;
        m_it = n->next;
        m_it_pool.give(n);
    }
    st_node* st = nullptr;
    for (edge_node* e = m_aet; e; e = e->next) {
        if (e->bstate[ABOVE] == BUNDLE_HEAD || e->bundle[ABOVE][CLIP] || e->bundle[ABOVE][SUBJ])
            add_st_edge(st, e, dy);
    }
    while (st) {
        st_node* n = st;
        st = n->prev;
        m_st_pool.give(n);
    }
}

// Whether e1 follows e0 in the active table, with nothing but e1's own bundle tails between.
static bool adjacent(const edge_node* e0, const edge_node* e1)
{
    const edge_node* n = e0->next;
    while (n && n != e1 && n->bstate[ABOVE] == BUNDLE_TAIL) n = n->next;
    return n == e1;
}

// Crossings whose heights are equal within the tolerance (or computed from nearly parallel
// edges) may come out of the table in an order that does not match the active table: a crossing
// of two edges that are not neighbours there yet. The next crossing whose edges are neighbours is
// taken first instead; in a consistent table that is always the one at hand.
void clipper::ensure_adjacent(it_node* in)
{
    if (adjacent(in->ie[0], in->ie[1])) return;
    for (it_node* later = in->next; later; later = later->next) {
        if (adjacent(later->ie[0], later->ie[1])) {
            std::swap(in->ie[0], later->ie[0]);
            std::swap(in->ie[1], later->ie[1]);
            std::swap(in->p, later->p);
            return;
        }
    }
}

// Moves e1, with the bundle tails on its left, in front of e0 and the bundle tails on e0's left.
void clipper::swap_in_aet(edge_node* e0, edge_node* e1)
{
    edge_node* first0 = e0;
    if (e0->bstate[ABOVE] == BUNDLE_HEAD)
        while (first0->prev && first0->prev->bstate[ABOVE] == BUNDLE_TAIL) first0 = first0->prev;
    edge_node* first1 = e1;
    if (e1->bstate[ABOVE] == BUNDLE_HEAD)
        while (first1->prev && first1->prev->bstate[ABOVE] == BUNDLE_TAIL && first1->prev != e0)
            first1 = first1->prev;
    if (first1 == first0) return;

    // Unlink first1..e1.
    if (first1->prev) first1->prev->next = e1->next;
    else m_aet = e1->next;
    if (e1->next) e1->next->prev = first1->prev;

    // Link it in before first0.
    edge_node* before = first0->prev;
    first1->prev = before;
    e1->next = first0;
    first0->prev = e1;
    if (before) before->next = first1;
    else m_aet = first1;
}

void clipper::add_local_min(edge_node* edge, double x, double y)
{
    polygon_node* p = m_polygon_pool.take();
    vertex_node* v = m_vertex_pool.take();
    v->x = x;
    v->y = y;
    v->next = nullptr;
    p->active = 1;
    p->hole = 0;
    p->v[LEFT] = p->v[RIGHT] = v;
    p->proxy = p;
    p->next = m_out;
    m_out = p;
    edge->outp[ABOVE] = p;
}

// The output helpers ignore a missing contour: in a consistent sweep it never is, and numbers on
// the edge of the tolerance must not crash the clip.
void clipper::add_left(polygon_node* p, double x, double y)
{
    if (!p) return;
    vertex_node* v = m_vertex_pool.take();
    v->x = x;
    v->y = y;
    v->next = p->proxy->v[LEFT];
    p->proxy->v[LEFT] = v;
}

void clipper::add_right(polygon_node* p, double x, double y)
{
    if (!p) return;
    vertex_node* v = m_vertex_pool.take();
    v->x = x;
    v->y = y;
    v->next = nullptr;
    p->proxy->v[RIGHT]->next = v;
    p->proxy->v[RIGHT] = v;
}

void clipper::redirect(polygon_node* from, polygon_node* to)
{
    for (polygon_node* t = m_out; t; t = t->next) {
        if (t->proxy == from) {
            t->active = 0;
            t->proxy = to;
        }
    }
}

void clipper::merge_left(polygon_node* p, polygon_node* q)
{
    if (!p || !q) return;
    q->proxy->hole = 1;
    if (p->proxy != q->proxy) {
        p->proxy->v[RIGHT]->next = q->proxy->v[LEFT];
        q->proxy->v[LEFT] = p->proxy->v[LEFT];
        redirect(p->proxy, q->proxy);
    }
}

void clipper::merge_right(polygon_node* p, polygon_node* q)
{
    if (!p || !q) return;
    q->proxy->hole = 0;
    if (p->proxy != q->proxy) {
        q->proxy->v[RIGHT]->next = p->proxy->v[LEFT];
        q->proxy->v[RIGHT] = p->proxy->v[RIGHT];
        redirect(p->proxy, q->proxy);
    }
}

void clipper::make_result(pclip_polygon& result)
{
    int kept = 0;
    for (polygon_node* p = m_out; p; p = p->next) {
        if (!p->active) continue;
        int n = 0;
        for (vertex_node* v = p->proxy->v[LEFT]; v; v = v->next) ++n;
        if (n > 2) {
            p->active = n;
            ++kept;
        } else {
            p->active = 0;
        }
    }
    if (kept == 0) return;

    block<int> hole(std::size_t(kept), "hole flag table creation");
    block<pclip_vertex_list> contour(std::size_t(kept), "contour creation");
    for (int c = 0; c < kept; ++c) contour[c] = pclip_vertex_list{};
    pclip_polygon out;
    out.num_contours = kept;
    out.hole = hole.release();
    out.contour = contour.release();

    int c = 0;
    for (polygon_node* p = m_out; p; p = p->next) {
        if (!p->active) continue;
        out.hole[c] = p->proxy->hole;
        pclip_vertex* vs = take_array<pclip_vertex>(std::size_t(p->active), "vertex creation");
        out.contour[c].vertex = vs;
        out.contour[c].num_vertices = p->active;
        int i = p->active - 1;
        for (vertex_node* v = p->proxy->v[LEFT]; v; v = v->next, --i) {
            vs[i].x = v->x;
            vs[i].y = v->y;
        }
        ++c;
    }
    result = std::move(out);
}

// The corners of a vertex that lie inside the result (see vertex_class).
struct corners {
    bool tr = false, tl = false, br = false, bl = false;
    int vertex_class() const { return tr + (tl << 1) + (br << 2) + (bl << 3); }
};

// Corners of an edge's bottom vertex from the parities (p), horizontal states (h), and the bundle
// flags above (a) and below (b) of each operand, clip (c) and subject (s).
corners bottom_corners(
    pclip_op op, bool pc, bool ps, bool hc, bool hs, bool ac, bool as, bool bc, bool bs)
{
    corners k;
    switch (op) {
    case pclip_diff:
    case pclip_int:
        k.br = pc && ps;
        k.bl = (pc ^ ac) && (ps ^ as);
        k.tr = (pc ^ hc) && (ps ^ hs);
        k.tl = (pc ^ hc ^ bc) && (ps ^ hs ^ bs);
        break;
    case pclip_xor:
        k.br = pc ^ ps;
        k.bl = (pc ^ ac) ^ (ps ^ as);
        k.tr = (pc ^ hc) ^ (ps ^ hs);
        k.tl = (pc ^ hc ^ bc) ^ (ps ^ hs ^ bs);
        break;
    case pclip_union:
        k.br = pc || ps;
        k.bl = (pc ^ ac) || (ps ^ as);
        k.tr = (pc ^ hc) || (ps ^ hs);
        k.tl = (pc ^ hc ^ bc) || (ps ^ hs ^ bs);
        break;
    }
    return k;
}

// Whether an edge that exists for the clip (ec) or the subject (es) at the beam's bottom bounds the
// result there at all, with the parities and horizontal states as for bottom_corners.
bool contributing(pclip_op op, bool ec, bool es, bool pc, bool ps, bool hc, bool hs)
{
    switch (op) {
    case pclip_diff:
    case pclip_int: return (ec && (ps || hs)) || (es && (pc || hc)) || (ec && es && pc == ps);
    case pclip_xor: return ec || es;
    case pclip_union: return (ec && (!ps || hs)) || (es && (!pc || hc)) || (ec && es && pc == ps);
    }
    return false;
}

// Corners of a crossing of two edges from the sides inside each operand (ic, is) and the edges'
// bundle flags above, for the clip and the subject.
corners crossing_corners(pclip_op op, bool ic, bool is, const bool a0[2], const bool a1[2])
{
    corners k;
    switch (op) {
    case pclip_diff:
    case pclip_int:
        k.tr = ic && is;
        k.tl = (ic ^ a1[CLIP]) && (is ^ a1[SUBJ]);
        k.br = (ic ^ a0[CLIP]) && (is ^ a0[SUBJ]);
        k.bl = (ic ^ a1[CLIP] ^ a0[CLIP]) && (is ^ a1[SUBJ] ^ a0[SUBJ]);
        break;
    case pclip_xor:
        k.tr = ic ^ is;
        k.tl = k.tr ^ a1[CLIP] ^ a1[SUBJ];
        k.br = k.tr ^ a0[CLIP] ^ a0[SUBJ];
        k.bl = k.tr ^ a1[CLIP] ^ a1[SUBJ] ^ a0[CLIP] ^ a0[SUBJ];
        break;
    case pclip_union:
        k.tr = ic || is;
        k.tl = (ic ^ a1[CLIP]) || (is ^ a1[SUBJ]);
        k.br = (ic ^ a0[CLIP]) || (is ^ a0[SUBJ]);
        k.bl = (ic ^ a1[CLIP] ^ a0[CLIP]) || (is ^ a1[SUBJ] ^ a0[SUBJ]);
        break;
    }
    return k;
}

bool clipper::result_is_trivial(const pclip_polygon& subj, const pclip_polygon& clip) const
{
    const bool subj_empty = contour_count(subj) == 0;
    const bool clip_empty = contour_count(clip) == 0;
    return (subj_empty && clip_empty) ||
        (subj_empty && (m_op == pclip_int || m_op == pclip_diff)) ||
        (clip_empty && m_op == pclip_int);
}

void clipper::mark_skipped_contours(const pclip_polygon& subj, const pclip_polygon& clip)
{
    // The marks live here, beside the caller's polygons, which are never written to.
    m_skip_subj = block<bool>(std::size_t(contour_count(subj)), "overlap table creation");
    m_skip_clip = block<bool>(std::size_t(contour_count(clip)), "overlap table creation");
    // A contour with a coordinate that is not a finite number has no inside to speak of: it is
    // passed over, as though it were empty.
    auto finite = [](const pclip_vertex_list& c) {
        for (int i = 0; i < vertex_count(c); ++i)
            if (!std::isfinite(c.vertex[i].x) || !std::isfinite(c.vertex[i].y)) return false;
        return true;
    };
    for (int i = 0; i < contour_count(subj); ++i) m_skip_subj[i] = !finite(subj.contour[i]);
    for (int i = 0; i < contour_count(clip); ++i) m_skip_clip[i] = !finite(clip.contour[i]);
    // Contours that cannot meet the other operand are skipped too.
    const bool both = contour_count(subj) != 0 && contour_count(clip) != 0;
    if ((m_op == pclip_int || m_op == pclip_diff) && both) mark_non_overlapping(subj, clip);
}

// Bounds starting at height yb join the active edges. Minima that tolerance put below this height
// (none in a consistent table) are taken too, rather than lost.
void clipper::join_local_minima(lmt_node*& local_min, double yb)
{
    while (local_min && !gt(local_min->y, yb)) {
        for (edge_node* e = local_min->first_bound; e;) {
            edge_node* next_bound = e->next_bound;
            add_edge_to_aet(e);
            e = next_bound;
        }
        local_min = local_min->next;
    }
}

// Bundles: edges that run together through the beam from yb act as one.
void clipper::mark_bundles(double yb)
{
    for (edge_node* e = m_aet; e; e = e->next) {
        e->bundle[ABOVE][e->type] = ne(e->top.y, yb);
        e->bundle[ABOVE][!e->type] = false;
        e->bstate[ABOVE] = UNBUNDLED;
    }
    if (!m_aet) return;
    edge_node* e0 = m_aet;
    for (edge_node* e = m_aet->next; e; e = e->next) {
        const int t = e->type;
        if (!e->bundle[ABOVE][t]) continue;
        if (eq(e->xb, e0->xb) && eq(e->dx, e0->dx) && ne(e0->top.y, yb)) {
            e->bundle[ABOVE][t] ^= e0->bundle[ABOVE][t];
            e->bundle[ABOVE][!t] = e0->bundle[ABOVE][!t];
            e->bstate[ABOVE] = BUNDLE_HEAD;
            e0->bundle[ABOVE][CLIP] = false;
            e0->bundle[ABOVE][SUBJ] = false;
            e0->bstate[ABOVE] = BUNDLE_TAIL;
        }
        e0 = e;
    }
}

// Classifies every active edge at the beam's bottom yb and grows the output contours; parity is
// the side of each operand left of the edge, carried from beam to beam.
void clipper::grow_at_beam_bottom(double yb, int parity[2])
{
    int horiz[2] = {NH, NH};
    double px = -far_bound; // the x of the last vertex added on this row
    polygon_node* cf = nullptr; // the contour the last edge left open to its right
    for (edge_node* e = m_aet; e; e = e->next) {
        int exists[2];
        exists[CLIP] = e->bundle[ABOVE][CLIP] + 2 * e->bundle[BELOW][CLIP];
        exists[SUBJ] = e->bundle[ABOVE][SUBJ] + 2 * e->bundle[BELOW][SUBJ];
        if (!exists[CLIP] && !exists[SUBJ]) continue;

        e->bside[CLIP] = parity[CLIP];
        e->bside[SUBJ] = parity[SUBJ];

        const bool pc = parity[CLIP], ps = parity[SUBJ];
        const bool hc = horiz[CLIP] != NH, hs = horiz[SUBJ] != NH;
        const bool ac = e->bundle[ABOVE][CLIP], as = e->bundle[ABOVE][SUBJ];
        const bool bc = e->bundle[BELOW][CLIP], bs = e->bundle[BELOW][SUBJ];
        const bool ec = exists[CLIP] != 0, es = exists[SUBJ] != 0;
        const bool counts = contributing(m_op, ec, es, pc, ps, hc, hs);
        const corners k = bottom_corners(m_op, pc, ps, hc, hs, ac, as, bc, bs);

        parity[CLIP] ^= int(ac);
        parity[SUBJ] ^= int(as);
        for (int t = 0; t < 2; ++t)
            if (exists[t]) horiz[t] = next_h_state[horiz[t]][((exists[t] - 1) << 1) + parity[t]];

        if (counts) grow_at_bottom_vertex(e, k.vertex_class(), yb, px, cf);
    }
}

// The output at the bottom vertex of edge e, of class vclass: px and cf as in grow_at_beam_bottom.
void clipper::grow_at_bottom_vertex(
    edge_node* e, int vclass, double yb, double& px, polygon_node*& cf)
{
    const double xb = e->xb;
    switch (vclass) {
    case EMN:
    case IMN:
        add_local_min(e, xb, yb);
        px = xb;
        cf = e->outp[ABOVE];
        break;
    case ERI:
        if (ne(xb, px)) {
            add_right(cf, xb, yb);
            px = xb;
        }
        e->outp[ABOVE] = cf;
        cf = nullptr;
        break;
    case ELI:
        add_left(e->outp[BELOW], xb, yb);
        px = xb;
        cf = e->outp[BELOW];
        break;
    case EMX:
        if (ne(xb, px)) {
            add_left(cf, xb, yb);
            px = xb;
        }
        merge_right(cf, e->outp[BELOW]);
        cf = nullptr;
        break;
    case ILI:
        if (ne(xb, px)) {
            add_left(cf, xb, yb);
            px = xb;
        }
        e->outp[ABOVE] = cf;
        cf = nullptr;
        break;
    case IRI:
        add_right(e->outp[BELOW], xb, yb);
        px = xb;
        cf = e->outp[BELOW];
        e->outp[BELOW] = nullptr;
        break;
    case IMX:
        if (ne(xb, px)) {
            add_right(cf, xb, yb);
            px = xb;
        }
        merge_left(cf, e->outp[BELOW]);
        cf = nullptr;
        e->outp[BELOW] = nullptr;
        break;
    case IMM:
        if (ne(xb, px)) {
            add_right(cf, xb, yb);
            px = xb;
        }
        merge_left(cf, e->outp[BELOW]);
        e->outp[BELOW] = nullptr;
        add_local_min(e, xb, yb);
        cf = e->outp[ABOVE];
        break;
    case EMM:
        if (ne(xb, px)) {
            add_left(cf, xb, yb);
            px = xb;
        }
        merge_right(cf, e->outp[BELOW]);
        e->outp[BELOW] = nullptr;
        add_local_min(e, xb, yb);
        cf = e->outp[ABOVE];
        break;
    case LED:
        if (eq(e->bot.y, yb)) add_left(e->outp[BELOW], xb, yb);
        e->outp[ABOVE] = e->outp[BELOW];
        px = xb;
        break;
    case RED:
        if (eq(e->bot.y, yb)) add_right(e->outp[BELOW], xb, yb);
        e->outp[ABOVE] = e->outp[BELOW];
        px = xb;
        break;
    default: break;
    }
}

// Edges ending at yb leave the active edges; when a beam follows (up to yt), the others get their x
// at its top.
void clipper::retire_and_extend_edges(double yb, double yt, bool has_next)
{
    for (edge_node* e = m_aet; e;) {
        edge_node* next_edge = e->next;
        if (eq(e->top.y, yb)) {
            edge_node* prev_edge = e->prev;
            if (e->bstate[BELOW] == BUNDLE_HEAD && prev_edge &&
                prev_edge->bstate[BELOW] == BUNDLE_TAIL) {
                prev_edge->outp[BELOW] = e->outp[BELOW];
                prev_edge->bstate[BELOW] = UNBUNDLED;
                if (prev_edge->prev && prev_edge->prev->bstate[BELOW] == BUNDLE_TAIL)
                    prev_edge->bstate[BELOW] = BUNDLE_HEAD;
            }
            if (prev_edge)
                prev_edge->next = next_edge;
            else
                m_aet = next_edge;
            if (next_edge) next_edge->prev = prev_edge;
        } else if (has_next) {
            e->xt = eq(e->top.y, yt) ? e->top.x : e->bot.x + e->dx * (yt - e->bot.y);
        }
        e = next_edge;
    }
}

// Crossings of edges inside the beam from yb (dy high), lowest first: each grows the output as
// its class says, and the two edges change places.
void clipper::resolve_crossings(double yb, double dy)
{
    build_intersection_table(dy);
    for (it_node* in = m_it; in; in = in->next) {
        ensure_adjacent(in);
        edge_node* e0 = in->ie[0];
        edge_node* e1 = in->ie[1];
        const bool a0[2] = {e0->bundle[ABOVE][CLIP], e0->bundle[ABOVE][SUBJ]};
        const bool a1[2] = {e1->bundle[ABOVE][CLIP], e1->bundle[ABOVE][SUBJ]};
        if ((a0[CLIP] || a0[SUBJ]) && (a1[CLIP] || a1[SUBJ])) {
            bool inside[2];
            for (int t = 0; t < 2; ++t) {
                inside[t] = (a0[t] && !e0->bside[t]) || (a1[t] && e1->bside[t]) ||
                    (!a0[t] && !a1[t] && e0->bside[t] && e1->bside[t]);
            }
            const corners k = crossing_corners(m_op, inside[CLIP], inside[SUBJ], a0, a1);
            grow_at_crossing(e0, e1, k.vertex_class(), in->p.x, in->p.y + yb);
        }

        // Each edge crosses to the other side of the other one.
        if (e0->bundle[ABOVE][CLIP]) e1->bside[CLIP] = !e1->bside[CLIP];
        if (e1->bundle[ABOVE][CLIP]) e0->bside[CLIP] = !e0->bside[CLIP];
        if (e0->bundle[ABOVE][SUBJ]) e1->bside[SUBJ] = !e1->bside[SUBJ];
        if (e1->bundle[ABOVE][SUBJ]) e0->bside[SUBJ] = !e0->bside[SUBJ];
        swap_in_aet(e0, e1);
    }
}

// The output at the crossing (ix, iy) of edges e0 and e1, of class vclass.
void clipper::grow_at_crossing(edge_node* e0, edge_node* e1, int vclass, double ix, double iy)
{
    polygon_node* p = e0->outp[ABOVE];
    polygon_node* q = e1->outp[ABOVE];
    switch (vclass) {
    case EMN:
    case IMN:
        add_local_min(e0, ix, iy);
        e1->outp[ABOVE] = e0->outp[ABOVE];
        break;
    case ERI:
        if (p) {
            add_right(p, ix, iy);
            e1->outp[ABOVE] = p;
            e0->outp[ABOVE] = nullptr;
        }
        break;
    case ELI:
        if (q) {
            add_left(q, ix, iy);
            e0->outp[ABOVE] = q;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case EMX:
        if (p && q) {
            add_left(p, ix, iy);
            merge_right(p, q);
            e0->outp[ABOVE] = nullptr;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case ILI:
        if (p) {
            add_left(p, ix, iy);
            e1->outp[ABOVE] = p;
            e0->outp[ABOVE] = nullptr;
        }
        break;
    case IRI:
        if (q) {
            add_right(q, ix, iy);
            e0->outp[ABOVE] = q;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case IMX:
        if (p && q) {
            add_right(p, ix, iy);
            merge_left(p, q);
            e0->outp[ABOVE] = nullptr;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case IMM:
        if (p && q) {
            add_right(p, ix, iy);
            merge_left(p, q);
            add_local_min(e0, ix, iy);
            e1->outp[ABOVE] = e0->outp[ABOVE];
        }
        break;
    case EMM:
        if (p && q) {
            add_left(p, ix, iy);
            merge_right(p, q);
            add_local_min(e0, ix, iy);
            e1->outp[ABOVE] = e0->outp[ABOVE];
        }
        break;
    default: break;
    }
}

// Edges reaching the beam's top yt hand over to their successors; the rest move up.
void clipper::hand_over_at_beam_top(double yt)
{
    for (edge_node* e = m_aet; e;) {
        edge_node* next_edge = e->next;
        edge_node* succ = e->succ;
        if (eq(e->top.y, yt) && succ) {
            succ->outp[BELOW] = e->outp[ABOVE];
            succ->bstate[BELOW] = e->bstate[ABOVE];
            succ->bundle[BELOW][CLIP] = e->bundle[ABOVE][CLIP];
            succ->bundle[BELOW][SUBJ] = e->bundle[ABOVE][SUBJ];
            edge_node* prev_edge = e->prev;
            if (prev_edge)
                prev_edge->next = succ;
            else
                m_aet = succ;
            if (next_edge) next_edge->prev = succ;
            succ->prev = prev_edge;
            succ->next = next_edge;
        } else {
            e->outp[BELOW] = e->outp[ABOVE];
            e->bstate[BELOW] = e->bstate[ABOVE];
            e->bundle[BELOW][CLIP] = e->bundle[ABOVE][CLIP];
            e->bundle[BELOW][SUBJ] = e->bundle[ABOVE][SUBJ];
            e->xb = e->xt;
        }
        e->outp[ABOVE] = nullptr;
        e = next_edge;
    }
}

void clipper::run(const pclip_polygon& subj, const pclip_polygon& clip, pclip_polygon& result)
{
    pclip_polygon out;
    auto finish = [&] {
        pclip_free_polygon(result);
        result = std::move(out);
    };
    if (result_is_trivial(subj, clip)) {
        finish();
        return;
    }
    mark_skipped_contours(subj, clip);

    // Every vertex height goes into the scanbeam table first, so that the bounds can be built on
    // the scanlines' own heights.
    build_scanbeam_table(subj, clip);
    block<edge_node> s_edges, c_edges;
    build_lmt(subj, m_skip_subj.get(), SUBJ, s_edges);
    build_lmt(clip, m_skip_clip.get(), CLIP, c_edges);
    if (!m_lmt) {
        finish();
        return;
    }

    int parity[2] = {LEFT, LEFT};
    if (m_op == pclip_diff) parity[CLIP] = RIGHT;

    lmt_node* local_min = m_lmt;
    const int n_beams = m_sbt_entries;
    for (int scanbeam = 0; scanbeam < n_beams; ++scanbeam) {
        const double yb = m_sbt[scanbeam];
        const bool has_next = scanbeam + 1 < n_beams;
        const double yt = has_next ? m_sbt[scanbeam + 1] : yb;
        join_local_minima(local_min, yb);
        mark_bundles(yb);
        grow_at_beam_bottom(yb, parity);
        retire_and_extend_edges(yb, yt, has_next);
        if (!has_next) continue;
        resolve_crossings(yb, yt - yb);
        hand_over_at_beam_top(yt);
    }

    make_result(out);
    finish();
}

} // namespace

pclip_polygon::~pclip_polygon() { pclip_free_polygon(*this); }

pclip_polygon::pclip_polygon(pclip_polygon&& o) noexcept
    : num_contours(std::exchange(o.num_contours, 0)), hole(std::exchange(o.hole, nullptr)),
      contour(std::exchange(o.contour, nullptr))
{
}

pclip_polygon& pclip_polygon::operator=(pclip_polygon&& o) noexcept
{
    if (this != &o) {
        pclip_free_polygon(*this);
        num_contours = std::exchange(o.num_contours, 0);
        hole = std::exchange(o.hole, nullptr);
        contour = std::exchange(o.contour, nullptr);
    }
    return *this;
}

void pclip_free_polygon(pclip_polygon& polygon)
{
    if (polygon.contour) {
        for (int c = 0; c < polygon.num_contours; ++c) ras_free(polygon.contour[c].vertex);
    }
    ras_free(polygon.hole);
    ras_free(polygon.contour);
    polygon.num_contours = 0;
}

void pclip_polygon_clip(pclip_op op, const pclip_polygon& subject, const pclip_polygon& clip,
                        pclip_polygon& result)
{
    clipper c(op);
    c.run(subject, clip, result);
}

} // namespace ras
