#pragma once
// The Transform dialog's record and the curve view's operations on it.
#include "rovuzu/rovuzu.h"

#include <utility>
#include <vector>

struct Histogram;
struct Stream;
struct StreamInput;
struct Transform;

// A stored outline in view coordinates (an open polyline, or closed to the base line).
struct TrOutline {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
};

// Unit square to view: (u, v) -> (sx u + dx, sy v + dy).
struct TrMatrix {
    double sx = 1, sy = 1, dx = 0, dy = 0;
};

// Kinds of the curve domain's objects and the data of points and segments.
enum : int { TR_OBJ_POINT = 1, TR_OBJ_SEGMENT = 2, TR_OBJ_CURVE = 3 };
struct TrObjectData {
    int index; // the point, or the segment's first point
};

struct TransformWindowStruct {
    vdialog *dialog = nullptr;
    vdomain *domain = nullptr;
    vdomainview *view = nullptr;
    Transform *transform = nullptr;
    TrMatrix unit_to_view;
    TrMatrix view_to_unit;
    int histogram_style = 3;
    const vcolor *curve_colour = nullptr;
    TrOutline *input_outline = nullptr;
    int output_outline_valid = 0;
    int grid_shown = 0;
    int refresh_pending = 0;
    Stream *layer = nullptr;
    StreamInput *layer_input = nullptr;
    Transform *saved_transform = nullptr;
    int slider_drag_state = 0;
    int slider_value = 50;
    vdict *command_states = nullptr;
    double gaussian_half_width = 3.0;
    int step_count = 10;
    double autoclip_percentage = 99.0;
    vdialogItem *position_label = nullptr;
    Transform *clipboard = nullptr;
    vrect plot{0, 0, 0, 0};
    TrOutline *output_outline = nullptr;
    double grid_x0 = 0, grid_dx = 0, grid_y0 = 0, grid_dy = 0;
    vdomainObject *tracked = nullptr;
    TrOutline *curve_outline = nullptr;
};

// A press, drag or release of the pointer in the curve view (view coordinates); 1 when taken.
int trdom_track_handler(vevent *event);

// The curve view (trans_domain.cpp).
const vclass *tdomainview_class();
void tdomain_setup(TransformWindowStruct *w);
void tdomain_layout(TransformWindowStruct *w);
void tdomain_prepare(TransformWindowStruct *w);
void tdomain_invalidate_output(TransformWindowStruct *w, int always);
int tdomain_clamp_point(TransformWindowStruct *w, const vpoint *in, vpoint *out);
// Removes every object of the domain, freeing the data of points and segments.
void tdomain_remove_all(TransformWindowStruct *w);
// The objects of the shown transform: point markers and segments of a Linear one, one object
// over the plot for an exponential or logarithmic one.
void tdomain_build_objects(TransformWindowStruct *w);
// The outline of a histogram in the record's style (null when none can be built).
TrOutline *tdomain_histogram_path(TransformWindowStruct *w, const Histogram *histogram, int closed);
// The first grid line above `low` and the spacing of the grid over low..high.
void grid_step(double low, double high, double *first, double *step);
void tr_unit_to_view(const TransformWindowStruct *w, double u, double v, double *x, double *y);
void tr_view_to_unit(const TransformWindowStruct *w, double x, double y, double *u, double *v);
