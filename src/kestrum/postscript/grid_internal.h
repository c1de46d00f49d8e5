#pragma once
// Inside the map grids: the grid space and its header, the grid box and the spacing.

#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/ps_writer.h"
#include "kestrum/records/dshdr.h"

namespace kestrum::postscript {

constexpr double kDegreesPerRadian = 57.29577951308232;

// One grid being written.
struct Grid {
    psinfo *ps = nullptr;
    LinkInitData *link = nullptr;
    const CoordSpace *map_space = nullptr; // the algorithm's space, where item corners are
    DatasetHeader *header = nullptr;       // device cells of the link in the grid space
    int rotation_degrees = 0;              // the record's rotation in whole degrees
};

// A grid box in grid-space coordinates: x0 left, y0 top, x1 right, y1 bottom.
struct GridBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The set-up every writer shares: nx and ny lines, spacing and the first grid values.
struct GridLayout {
    GridBox box;
    double sx = 0, sy = 0;
    double X0 = 0, Y0 = 0;
    bool has_data = false;
};

char *grid_strip_commas(char *text);
double grid_auto_spacing(double extent, int width, double dpi_across);
double grid_auto_spacing_ll(double extent, int width, double dpi_across);
int grid_box_in_space(const Grid &g, double x0, double y0, double x1, double y1, GridBox &box);
void grid_extents(const GridBox &box, double &across, double &down);
// The box, the spacings and the line counts; 0 or the box's error.
int grid_layout(const Grid &g, double x0, double y0, double x1, double y1, GridLayout &layout);
// The layout, and when there is one the grid's type written as KSM_GRID_TYPE; 0 or the box's
// error.
int grid_start(const Grid &g, double x0, double y0, double x1, double y1, const char *type,
               GridLayout &layout);

bool grid_is_ll(const Grid &g);
// Device positions: through the grid header, and through the map-to-device transform.
int grid_header_device(const Grid &g, double x, double y, int &dx, int &dy);
void grid_map_device(const Grid &g, double x, double y, int &dx, int &dy);

int grid_en_ticks(const Grid &g, double x0, double y0, double x1, double y1);
int grid_ll_ticks(const Grid &g, double x0, double y0, double x1, double y1);
int grid_en_lines(const Grid &g, double x0, double y0, double x1, double y1);
int grid_ll_lines(const Grid &g, double x0, double y0, double x1, double y1);
int grid_en_labels(const Grid &g, double x0, double y0, double x1, double y1);
int grid_ll_labels(const Grid &g, double x0, double y0, double x1, double y1);
void grid_define_draw_line(psinfo *ps);

} // namespace kestrum::postscript
