// Run-length segment lists on the heap, and the valid-cell segments of a line of each cell type.

#include "kestrum/engine/rlseg.h"

#include "rlseg_ops.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct HeapStore {
    RasterLineSeg *make(int32_t start, int32_t end) { return create_rlseg(nullptr, start, end); }
    void drop(RasterLineSeg *s) { safe_free(s); }
};

// Appends to *out one segment per run of cells for which `valid` holds.
template <class T, class Valid>
void runs_of(void *pool, const void *line, int32_t cells, RasterLineSeg **out, RlsegCreateFn create,
             Valid valid) {
    RasterLineSeg **tail = out;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    const auto *v = static_cast<const T *>(line);
    for (int32_t i = 0; i < cells;) {
        while (i < cells && !valid(v[i]))
            ++i;
        if (i == cells)
            break;
        const int32_t first = i;
        while (i < cells && valid(v[i]))
            ++i;
        *tail = create(pool, first, i - 1);
        tail = &(*tail)->next;
    }
}

// Integer cells: valid when they differ from the null value.
template <class T>
void int_segments(void *pool, const void *line, int32_t cells, const void *null_value,
                  RasterLineSeg **out, RlsegCreateFn create) {
    T null;
    std::memcpy(&null, null_value, sizeof null);
    runs_of<T>(pool, line, cells, out, create, [null](T x) { return x != null; });
}

// Integer cells without a null value: the whole line.
void whole_line(void *pool, const void *, int32_t cells, const void *, RasterLineSeg **out,
                RlsegCreateFn create) {
    if (cells <= 0)
        return;
    RasterLineSeg **tail = out;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = create(pool, 0, cells - 1);
}

// A real cell is usable when it is zero or a normal finite number strictly inside the type's
// normal range, and not the null value (when the null value is itself usable).
template <class T> bool usable(T v) {
    if (v == 0)
        return true;
    T a = std::fabs(v); // false for NaN in both comparisons below
    return a > std::numeric_limits<T>::min() && a < std::numeric_limits<T>::max();
}

template <class T>
void real_segments(void *pool, const void *line, int32_t cells, const void *null_value,
                   RasterLineSeg **out, RlsegCreateFn create) {
    T null;
    std::memcpy(&null, null_value, sizeof null);
    const bool null_counts = usable(null);
    runs_of<T>(pool, line, cells, out, create,
               [&](T x) { return usable(x) && !(null_counts && x == null); });
}

} // namespace

extern "C" {

RasterLineSeg *create_rlseg(void *, int32_t start, int32_t end) {
    auto *s = static_cast<RasterLineSeg *>(malloc_or_die(sizeof(RasterLineSeg)));
    s->next = nullptr;
    s->start_cell = start;
    s->end_cell = end;
    return s;
}

void free_rlseg(RasterLineSeg **segment) {
    if (segment == nullptr)
        return;
    safe_free(*segment);
    *segment = nullptr;
}

void free_rlsegs(RasterLineSeg **list) {
    if (list == nullptr)
        return;
    HeapStore store;
    kestrum::engine::free_segs(store, list);
}

RasterLineSeg *KSS_dup_rlsegs(const RasterLineSeg *list) {
    HeapStore store;
    return kestrum::engine::dup_segs(store, list);
}

RasterLineSeg *and_rlsegs(const RasterLineSeg *a, const RasterLineSeg *b) {
    HeapStore store;
    return kestrum::engine::and_segs(store, a, b);
}

RasterLineSeg *KSS_or_rlsegs(const RasterLineSeg *a, const RasterLineSeg *b) {
    HeapStore store;
    return kestrum::engine::or_segs(store, a, b);
}

RasterLineSeg *KSS_rlseg_diff(const RasterLineSeg *a, const RasterLineSeg *b) {
    HeapStore store;
    return kestrum::engine::diff_segs(store, a, b);
}

void KSS_combine_rlsegs(RasterLineSeg *list) {
    HeapStore store;
    kestrum::engine::combine_segs(store, list);
}

int get_setup_rlsegs_info(int32_t cell_type, int32_t has_null, double null_value,
                          RlsegLineFn *function, void *null_out) {
    *function = nullptr;
    std::memset(null_out, 0, 8);
    if (cell_type < CellType_Unsigned8BitInteger || cell_type > CellType_IEEE8ByteReal)
        return -1;
    const bool real = cell_type == CellType_IEEE4ByteReal || cell_type == CellType_IEEE8ByteReal;
    if (!has_null && !real) {
        *function = whole_line;
        return 0;
    }
    double null = has_null ? null_value : ksm_nanval();
    convtype1(&null, CellType_IEEE8ByteReal, null_out, cell_type);
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
        *function = int_segments<uint8_t>;
        break;
    case CellType_Unsigned16BitInteger:
        *function = int_segments<uint16_t>;
        break;
    case CellType_Unsigned32BitInteger:
        *function = int_segments<uint32_t>;
        break;
    case CellType_Signed8BitInteger:
        *function = int_segments<int8_t>;
        break;
    case CellType_Signed16BitInteger:
        *function = int_segments<int16_t>;
        break;
    case CellType_Signed32BitInteger:
        *function = int_segments<int32_t>;
        break;
    case CellType_IEEE4ByteReal:
        *function = real_segments<float>;
        break;
    default:
        *function = real_segments<double>;
        break;
    }
    return 0;
}

} // extern "C"
