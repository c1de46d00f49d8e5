// The least forms of the subsystems the main program reaches that are not built yet: their
// entry points answer "nothing running".
#include "later.h"

#include "records.h"
#include "save.h"
#include "save_job.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <string>
#include <vector>

void be_gui_setup() {}
int grid_is_running() {
    return 0;
}
int geocode_count_rectify_jobs() {
    return 0;
}
void geocode_kill_rectify_jobs() {}
void grid_kill_job() {}
void geocode_init() {}
void dig_close_serial_port() {}
int annot_is_open() {
    return 0;
}
void annot_classes_init() {}
void pagesize_register_listener() {}
void annot_open_for_layer(int, int, int) {}
void rwl_window_changed(DestStruct *) {}
void rwl_window_closing(DestStruct *) {}

void not_yet_implemented() {
    g_pop_warning(main_window, "%s", "This Feature is\nNot Yet Implemented on this platform");
}
void rwl_pointer_moved(DestStruct *) {}
void annot_palette_select_tool(int) {}

namespace {
VectorObject *selected_last = nullptr, *selected_first = nullptr;
DestStruct *selected_in = nullptr;
} // namespace

const VectorObject *annot_selected_objects(DestStruct *dest) {
    return dest && dest == selected_in ? selected_first : nullptr;
}

void annot_select_line(DestStruct *dest, double x1, double y1, double x2, double y2) {
    if (selected_first)
        ef_ksvec(&selected_last, &selected_first);
    selected_last = selected_first = nullptr;
    selected_in = dest;
    VectorObject *line = nullptr;
    if (!dest || !dest->algorithm || vs_poly(&line) != 0 || !line)
        return;
    const KSVDPoint points[2] = {{x1, y1}, {x2, y2}};
    if (vs_poly_pts(line, dest->algorithm->coordspace.coordinate_type, 2, points, 0, 0) != 0) {
        vf_obj(line);
        return;
    }
    v_add_obj(nullptr, nullptr, line, &selected_last, &selected_first);
}

void annot_shutdown() {
    if (selected_first)
        ef_ksvec(&selected_last, &selected_first);
    selected_last = selected_first = nullptr;
    selected_in = nullptr;
}

void annot_select_polygon(DestStruct *dest, const char *name, const int colour[3], int n,
                          const double *xy) {
    if (selected_first && (dest != selected_in || n < 3 || selected_first->type == VOBJ_POLY)) {
        ef_ksvec(&selected_last, &selected_first);
        selected_last = selected_first = nullptr;
    }
    selected_in = dest;
    VectorObject *shape = nullptr;
    if (!dest || !dest->algorithm || n < 3 || vs_polygon(&shape) != 0 || !shape)
        return;
    std::vector<KSVDPoint> points(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        points[static_cast<size_t>(i)] = {xy[2 * i], xy[2 * i + 1]};
    if (vs_poly_pts(shape, dest->algorithm->coordspace.coordinate_type, n, points.data(), 0, 0) !=
        0) {
        vf_obj(shape);
        return;
    }
    v_set_attrib(shape, name, 0);
    v_set_clr(shape, colour[0], colour[1], colour[2]);
    v_add_obj(nullptr, selected_last, shape, &selected_last, &selected_first);
}

// The Save As Dataset worker comes with the algorithm editors: the job ends at once, as a failed
// start would, after the notice.
void save_as_dataset_start(Algorithm *, SaveAsStruct *job) {
    if (!job)
        return;
    if (job->info.algorithm)
        ef_algorithm(job->info.algorithm);
    job->info.algorithm = nullptr;
    job->running = 0;
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
        vwindowClose(progress);
    not_yet_implemented();
}

void save_as_dataset_stop(SaveAsStruct *job) {
    if (!job || !job->running)
        return;
    job->stop = 1;
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
        vwindowClose(progress);
    g_pop_warning(nullptr,
                  "Warning:  Stopped while writing to \"%s\".\nThis may be a partially written "
                  "dataset\n",
                  job->info.output_file ? job->info.output_file : "");
    job->running = 0;
}
