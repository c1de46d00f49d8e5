// Feeds arbitrary region polygons (any doubles: huge, infinite, not a number) to the scan
// conversion over a small dataset, checks every line's segment list, and combines the lists of
// neighbouring lines with the list operations.
#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Reader {
    const uint8_t *p;
    size_t left;
    uint8_t byte() {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    bool number(double *v) {
        if (left < sizeof *v)
            return false;
        std::memcpy(v, p, sizeof *v);
        p += sizeof *v;
        left -= sizeof *v;
        return true;
    }
};

// Sorted, disjoint, within 0 to cells - 1.
void check(const RasterLineSeg *list, int cells, bool disjoint) {
    int last = -2;
    for (; list != nullptr; list = list->next) {
        if (list->start_cell > list->end_cell || list->start_cell < 0 || list->end_cell >= cells ||
            (disjoint ? list->start_cell <= last + 1 : list->start_cell < 0))
            __builtin_trap();
        last = list->end_cell;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    DatasetHeader h{};
    h.DataType = DataType_Raster;
    h.rasterinfo.NrOfCellsPerLine = in.byte() % 64;
    h.rasterinfo.NrOfLines = in.byte() % 64;
    auto *region = static_cast<RegionInfo *>(malloc_or_die(sizeof(RegionInfo)));
    SubRegion **tail = &region->subregions;
    const int polygons = 1 + in.byte() % 4;
    for (int k = 0; k < polygons; ++k) {
        auto *s = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
        *tail = s;
        tail = &s->next;
        RegionPoint **p = &s->points;
        const int points = in.byte() % 32;
        double x, y;
        for (int i = 0; i < points && in.number(&x) && in.number(&y); ++i) {
            *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
            (*p)->x = x;
            (*p)->y = y;
            p = &(*p)->next;
        }
    }
    const int cells = h.rasterinfo.NrOfCellsPerLine;
    LineSegInfo *info = nullptr;
    if (get_lineseg_info(&h, region, &info) == 0) {
        int previous = -1;
        const RasterLineSeg *before = nullptr;
        for (LineSegInfo *l = info; l != nullptr; l = l->next) {
            if (l->line <= previous || l->line >= h.rasterinfo.NrOfLines || l->segments == nullptr)
                __builtin_trap();
            previous = l->line;
            check(l->segments, cells, false);
            RasterLineSeg *u = KSS_or_rlsegs(before, l->segments);
            RasterLineSeg *a = and_rlsegs(before, l->segments);
            RasterLineSeg *d = KSS_rlseg_diff(l->segments, before);
            check(u, cells, true);
            check(a, cells, false);
            check(d, cells, false);
            free_rlsegs(&u);
            free_rlsegs(&a);
            free_rlsegs(&d);
            before = l->segments;
        }
    } else if (info != nullptr) {
        __builtin_trap();
    }
    free_lineseg_info(&info);
    ef_regioninfo(region);
    return 0;
}
