#pragma once
// Pointer positions in a window's three forms: canvas pixels (origin top-left, y down), world
// coordinates in the algorithm's coordinate space, and cells of the current layer's dataset.
// In 2-D the conversions go through the window's pixel grid, a raster header whose cells are the
// canvas pixels over the algorithm's extents, cached in the canvas record. Functions return 0,
// or 1 after a warning; a window without an algorithm fails at once without a warning.
#include "records.h"

int canvas_pixel_to_coord(CanvasStruct *canvas, double x, double y, Dscoord *out);
int canvas_pixel_to_coord_int(CanvasStruct *canvas, int x, int y, Dscoord *out);
int canvas_pixel_to_cell(CanvasStruct *canvas, double x, double y, double *cell_x, double *cell_y);
int canvas_coord_to_pixel(CanvasStruct *canvas, const Dscoord *coord, double *x, double *y);
int canvas_coord_to_pixel_int(CanvasStruct *canvas, const Dscoord *coord, int *x, int *y);
int canvas_coord_to_cell(CanvasStruct *canvas, const Dscoord *coord, double *cell_x,
                         double *cell_y);
int canvas_cell_to_pixel(CanvasStruct *canvas, double cell_x, double cell_y, double *x, double *y);
int canvas_cell_to_coord(CanvasStruct *canvas, double cell_x, double cell_y, Dscoord *out);
void canvas_free_pixel_grid(CanvasStruct *canvas);

// Builds the pointer-event record of the window and announces it (change 0x100). kind: 0 press,
// 1 release, 2 drag, 3 other; given: 0 pixel, 1 cell, 2 world position in x, y, any other value
// announces without recomputing the positions. clicks: the press's click count (2 for the press
// of a double click).
void canvas_pointer_event(DestStruct *dest, int kind, int given, double x, double y, int modifiers,
                          int button, int clicks = 1);

// Fills grid (a zeroed header, or one this function filled before) with the pixel grid of the
// algorithm on a view of width x height; round adds 0.5 before the sizes are truncated.
int pixel_grid_setup(DatasetHeader *grid, const Algorithm *algorithm, int width, int height,
                     bool round);
