// The map-to-map engine: every output cell's centre carried from the output coordinate system
// into the input's by the geodetic library, exactly or through the line approximator, and
// turned into an input cell position.

#include "line_approx.h"
#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace ksswarp {

namespace {

// The geodetic systems of the last set-up, and the run whose messages the library's go to.
int g_source_id = 0, g_target_id = 0;
const WarpRun *g_message_run = nullptr;

// The geodetic library's messages: class P (warnings on its arguments) is dropped; the others
// are recorded as a failed transformation, as every conversion of the library records them,
// and shown while a map-to-map run is under way.
int geodetic_message(const char *message) {
    if (message == nullptr || message[0] == 'P' || message[0] == 'p')
        return 0;
    kss_error::geodetic_transform_error(message);
    if (g_message_run)
        warp_message(*g_message_run, message);
    return 0;
}

int setup_inverse_geodetic(const WarpRun &run) {
    gdt_install_error(geodetic_message);
    if (g_source_id > 0)
        gdt_delete_coord_sys(&g_source_id);
    if (g_target_id > 0)
        gdt_delete_coord_sys(&g_target_id);
    const CoordSpace &in = run.from_header->coordspace;
    g_source_id = gdt_crelock_coord_sys(run.to_space.datum, run.to_space.projection, "natural");
    g_target_id = gdt_crelock_coord_sys(in.datum, in.projection, "natural");
    gdt_set_source(&g_source_id);
    gdt_set_target(&g_target_id);
    int mode = 1;
    gdt_mod_trans_mode(&mode);
    return 0;
}

struct GdtLock {
    GdtLock() { ksm_mutex_begin(&KSM_GLOBAL_GDT_MUTEX); }
    ~GdtLock() { ksm_mutex_end(&KSM_GLOBAL_GDT_MUTEX); }
};

struct MessageRun {
    explicit MessageRun(const WarpRun &run) { g_message_run = &run; }
    ~MessageRun() { g_message_run = nullptr; }
};

} // namespace

int warp_map_to_map(WarpRun &run) {
    const DatasetHeader *from = run.from_header;
    Dscoord corner{};
    if (int rc = cvt_cell_to_nonLL_coord(from, 0.0, 0.0, &corner)) {
        show_failure(run, rc);
        return rc;
    }
    const double f = from->coordspace.unit_factor;
    const CellInfo &cell = from->rasterinfo.cellinfo;
    const bool scaled = f != 0.0 && f != 1.0;
    const double sx = (scaled ? f : 1.0) / cell.Xdimension;
    const double sy = (scaled ? f : 1.0) / cell.Ydimension;
    // A turned input: the offset from its corner is turned back onto its cell axes.
    const double turn = from->coordspace.rotation;
    const double cos_t = turn == 0.0 ? 1.0 : std::cos(turn);
    const double sin_t = turn == 0.0 ? 0.0 : std::sin(turn);
    const double tol = run.tolerance / 100.0 *
                       (run.in_cell_width < run.in_cell_height ? run.cell_width : run.cell_height);
    GdtLock lock;
    MessageRun messages(run);
    setup_inverse_geodetic(run);
    const int B = run.out.strip_lines;
    std::vector<double> xs(static_cast<size_t>(B)), ys(static_cast<size_t>(B));
    LineApproximator approx;
    // The cells are those the output header describes: the output cell size from the top-left
    // corner (the extents divided by the cell count would stretch the data against the header
    // by up to half a cell), in the units of the output coordinates.
    double cw = 0, ch = 0;
    cell_size_in_space(run, &run.to_space, &cw, &ch);
    approx.set_geometry(run.out_origin_x, run.out_origin_y, cw, ch);
    approx.approx_set_transform(gdt_transform);
    const bool fast = run.fast_transform != 0;
    Sampler sampler(run);

    auto block = [&](int l0, int l1, int c0, int c1) {
        approx.approx_set_window(c0, c1 - 1, l0, l1 - 1);
        return 0;
    };
    auto line = [&](int l, int c0, int c1, unsigned char **cursors) -> int {
        if (fast) {
            if (l != approx.approx_current_line()) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "line number out of sequence \ncurrent_line = '%d', wrp_next = '%d'",
                              l, approx.approx_current_line());
                warp_message(run, text);
                return 1;
            }
            if (approx.approx_next_line(xs.data(), ys.data(), tol) != 0) {
                warp_message(run, "ERROR in transformation");
                return 1;
            }
        }
        const double Y = run.out_origin_y - (l + 0.5) * ch;
        for (int c = c0; c < c1; ++c) {
            double mx = 0, my = 0;
            bool mapped = true;
            if (fast) {
                mx = xs[static_cast<size_t>(c - c0)];
                my = ys[static_cast<size_t>(c - c0)];
            } else {
                double X = run.out_origin_x + (c + 0.5) * cw, yy = Y, z = 0, mz = 0;
                mapped = gdt_transform(&X, &yy, &z, &mx, &my, &mz) == 0;
            }
            const double du = mx - corner.x, dv = corner.y - my;
            const double x = mapped ? (du * cos_t + dv * sin_t) * sx : -1.0;
            const double y = mapped ? (dv * cos_t - du * sin_t) * sy : -1.0;
            sampler.store_bands_exact(cursors, c - c0, x, y);
        }
        return 0;
    };
    return for_each_block(run, block, line) != 0 ? 1 : 0;
}

} // namespace ksswarp
