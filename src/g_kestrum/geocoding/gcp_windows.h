#pragma once
// The GCP editor's image windows and the marks placed in them (window pixels, y up from the
// picture's bottom-left corner).
#include "geocode.h"
#include "records.h"

#include <cstdint>

struct GcpMark {
    int32_t x, y;
    bool visible;
    int16_t label_x, label_y, label_w, label_h; // label_w 0: not measured yet
    bool has_vector;
    int32_t vector_x, vector_y;
};

struct GcpWindowInfo {
    GcpWindowInfo *next;
    DestStruct *dest;
    bool is_uncorrected;
    bool marks_valid;
    int32_t n_marks;
    GcpMark *marks;    // owned, one per control point
    GcpMark *fp_marks; // owned, one per fiducial slot
    bool marker_shown, marker_small;
    int32_t marker_x, marker_y;
    double origin_cell_x, origin_cell_y;
    double scale_x, scale_y;
    bool grid_shown;
    int32_t grid_x[100], grid_y[100];
};

// Opens one GCP window showing a copy of the algorithm (kind 1 zoom, 5 overview).
void gcp_load_window(int x, int y, int width, int height, const Algorithm *algorithm,
                     const char *title, int kind, bool is_uncorrected, int placement);
bool gcp_window_exists(const char *title);
// The window of the current device whose algorithm is named by the title, or null.
DestStruct *gcp_window_by_title(const char *title);
GcpWindowInfo *gcp_window_info_get(DestStruct *dest, bool is_uncorrected);
GcpWindowInfo *gcp_window_info_find(const DestStruct *dest);
bool gcp_window_info_alive(const GcpWindowInfo *w);
void gcp_place_points(DestStruct *dest, bool draw, int index);
void gcp_place_fiducials(DestStruct *dest, bool draw, int index);
int gcp_coord_to_cell(const CoordSpace *space, const Dscoord *coord, const DatasetHeader *header,
                      double *cell_x, double *cell_y, int ignored);
int gcp_window_y_offset(const CanvasStruct *canvas);
void gcp_roam_to_point(int index);
void gcp_roam_to_fiducial(int slot);
void gcp_roam_windows(DestStruct *from, const Dscoord *coordinate, bool same_algorithm_only);

// The overlay.
void gcp_draw_points(GcpWindowInfo *w, int index, bool in_repaint);
void gcp_draw_fiducials(GcpWindowInfo *w, int index, bool in_repaint);
// cell or coordinate may be null.
void gcp_move_marker(const double *coordinate, const double *cell, bool toggle_only);
void gcp_move_fiducial_marker(double cell_x, double cell_y, bool toggle_only);
void gcp_redraw_all_points();
void gcp_redraw_point(int index);
void gcp_redraw_all_fiducials();
void gcp_redraw_fiducial(int slot);
