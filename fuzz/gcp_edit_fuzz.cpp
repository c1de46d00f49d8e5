// Bytes as a sequence of editing steps on a GCP list with no window: inserts, deletes, sets,
// Undo and Redo clicks, flag clicks, typed cell texts, sorting by RMS and loads of .gcp lines.
// After every step the rows and the points agree: row and point_at_row are inverse
// permutations, n_on counts the points that are on, and no incomplete point is on.
#include "gcp_edit.h"
#include "gcp_file.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Bytes {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    double value() {
        // Small integers, the markers and a few fractions reach every branch.
        const uint8_t b = byte();
        if (b == 255)
            return GCP_NO_CELL;
        if (b == 254)
            return GCP_NO_COORD;
        return (b - 100) * 3.25 + byte() / 16.0;
    }
};

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "inconsistent list: %s\n", what);
    std::abort();
}

void check(const GcpEditInfo &gcp) {
    const WarpControl &w = *gcp.warp;
    if (gcp.n_rows != w.NrControlPoints)
        fail("rows and points differ in number");
    int on = 0;
    for (int i = 0; i < w.NrControlPoints; ++i) {
        const ControlPoint &p = w.ControlPoints[i];
        const bool complete = p.CellX != GCP_NO_CELL && p.CellY != GCP_NO_CELL &&
                              p.ToX != GCP_NO_COORD && p.ToY != GCP_NO_COORD;
        if (p.On && !complete)
            fail("an incomplete point is on");
        on += p.On ? 1 : 0;
        const int row = gcp.rows[i].row;
        if (row < 1 || row > w.NrControlPoints)
            fail("row out of range");
        if (gcp.rows[row - 1].point_at_row != i)
            fail("row and point_at_row are not inverse");
    }
    if (on != gcp.n_on)
        fail("n_on miscounts");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DatasetHeader *header = nullptr;
    df_raster_dshdr(&header, "scan", 400, 300, 1, CellType_Unsigned8BitInteger);
    ea_warp_control(&header->rasterinfo.warp_control);
    WarpControl *warp = header->rasterinfo.warp_control;
    warp->WarpType = Warp_Polynomial;
    warp->WarpOrder = size ? 1 + data[0] % 3 : 1;
    GcpEditInfo gcp{};
    gcp.dshdr = header;
    gcp.warp = warp;
    gcp.show_grid = true;
    gcp_edit_info = &gcp;
    gcp_edit_hooks = GcpEditHooks{};
    gcp_list_refresh();
    check(gcp);
    Bytes in{data, size};
    in.byte();
    int steps = 0;
    while (in.more() && steps++ < 64) {
        const uint8_t op = in.byte() % 9;
        const int n = warp->NrControlPoints;
        const int index = n ? in.byte() % n : 0;
        switch (op) {
        case 0:
            gcp_insert_point(index);
            break;
        case 1:
            gcp_delete_point(index);
            break;
        case 2: {
            const ControlPoint &p = warp->ControlPoints[index];
            const double cx = in.value(), cy = in.value(), tx = in.value(), ty = in.value();
            gcp_set_point(index, p.Point, p.On, p.Locked, gcp.rows[index].undo, cx, cy,
                          tx == GCP_NO_CELL ? GCP_NO_COORD : tx * 100.0,
                          ty == GCP_NO_CELL ? GCP_NO_COORD : ty * 100.0, p.ToZ);
            break;
        }
        case 3:
        case 4:
            gcp_list_select(in.byte() % (n + 2), in.byte() % 11);
            break;
        case 5: {
            char text[32];
            std::snprintf(text, sizeof text, " %d.%d ", in.byte() - 128, in.byte());
            gcp_cell_apply(index, in.byte() % 10, text);
            break;
        }
        case 6:
            gcp.sort_by_rms = !gcp.sort_by_rms;
            gcp_calculate();
            break;
        case 7: {
            // A load: a line of the .gcp file from the next bytes.
            const size_t length = in.byte() % 48;
            std::string line;
            while (line.size() < length && in.more())
                line += static_cast<char>(in.byte());
            gcp_file_read_text(line.data(), line.size(), warp);
            gcp_list_refresh();
            break;
        }
        default:
            if (in.byte() % 8 == 0)
                gcp_delete_all_points();
            else
                gcp_list_select(in.byte() % (n + 2), 3);
            break;
        }
        check(gcp);
    }
    gcp_edit_release(&gcp);
    gcp_edit_info = nullptr;
    ef_dshdr(header);
    return 0;
}
