#pragma once
// The multi-resolution surface of a view: one record per shown surface, each a square grid of
// tiles of `ts` x `ts` samples that share their border samples, holding colour (RGBA) and height
// images in buffers of the core library's buffer manager.
#include "ksm3d_internal.h"

#include <cstdint>

struct KsmBuffer;
struct RasterLineSeg;
struct Surface;

// Tags in the low byte of a colour value while a line is taken in.
enum : uint32_t {
    kTagColour = 0xFF,       // colour valid, no valid height
    kTagColourHeight = 0xFE, // colour and height valid
    kTagHeight = 0xFD,       // height valid, no colour
};

struct mri_image {
    int refs = 0;
    unsigned texture = 0;
    mri_image *next = nullptr;
    KsmBuffer *colour = nullptr;  // ts x ts x 4 bytes RGBA, row 0 at the top
    KsmBuffer *heights = nullptr; // ts x ts floats
    uint8_t has_colour = 0;
    float min_height, max_height;
    unsigned width = 0, height = 0;
    int x0 = 0, y0 = 0; // the first grid column and row
};

struct mri_tile {
    int refs = 0;
    mri_image *image = nullptr;
    mri_tile *next = nullptr;
    mri_tile *left = nullptr, *right = nullptr, *up = nullptr, *down = nullptr;
    unsigned samples_across = 0, samples_down = 0;
    unsigned column = 0, row = 0;
    uint8_t geometry_stale = 0, texture_stale = 0;
    int visible = 1;
    double cpoints[8][3] = {}; // the bounding box's corners at the maximum and minimum height
};

struct sinfo {
    mri_tile *tiles = nullptr;
    mri_image *images = nullptr;
    double transparency = 0;
    double zscale_requested = 100, zoffset_requested = 0;
    float min_height, max_height;
    double centre_z = 0;
    unsigned number = 0;
    uint8_t has_colour = 0;
    double project_setup[16] = {}; // projection x model-view as last pushed
    double unproject_setup[16] = {};
    int viewport[4] = {0, 0, 0, 0};
};

struct mri {
    KSM3d_view *owner = nullptr;
    sinfo *surfaces = nullptr;
    unsigned surface_count = 0;
    unsigned tiles_per_side = 0;
    int tile_size = 0;
    uint8_t ready = 0;
    int offscreen = 0;
    uint8_t background[3] = {0, 0, 0};
    uint8_t box_colour[3] = {0, 0, 0};
};

// Numbers the shown surfaces of an algorithm 1, 2, 3 ... in order (0 for the others); the count.
int ksm3d_number_surfaces(Algorithm *algorithm);
// Builds the view's surface for a grid of `side` samples a side, replacing any it has.
int ksm3d_create_mri(KSM3d_view *view, Algorithm *algorithm, uint32_t background, int side);
// Takes grid line `line` of every shown surface: colour lines of 0x00RRGGBB (converted in
// place), height lines, and per surface a pair of run lists (colour runs, height runs).
void ksm3d_line_to_tiles(KSM3d_view *view, Algorithm *algorithm, uint32_t **colour_lines,
                         float **height_lines, RasterLineSeg **runs, int width, int line);
void ksm3d_compact_mri(KSM3d_view *view, sinfo *surface);
void ksm3d_free_mri(KSM3d_view *view);
// A tile's sample at (column, row) inside it: RGBA and height; false outside the tile.
bool ksm3d_tile_sample(const mri_tile *tile, int column, int row, uint8_t rgba[4], float *height);
mri *ksm3d_surface(KSM3d_view *view);

// Projection helpers: the product (or its inverse, the identity when singular) computed once,
// then applied to points; and whether a tile can be seen in a window rectangle (0) or how
// large it is on the window.
void ksm3d_project_setup(const double *modelview, const double *projection, double *out);
int ksm3d_project(double x, double y, double z, const double *setup, const int *viewport,
                  double *wx, double *wy, double *wz);
void ksm3d_unproject_setup(const double *modelview, const double *projection, double *out);
int ksm3d_unproject(double wx, double wy, double wz, const double *setup, const int *viewport,
                    double *x, double *y, double *z);
int ksm3d_tile_vis_mat(KSM3d_view *view, const sinfo *surface, const mri_tile *tile,
                       const double *setup, const int *viewport, const int *rect);
int ksm3d_tile_vis(KSM3d_view *view, const sinfo *surface, const mri_tile *tile, const int *rect);

// The algorithm's transparency, height scale and height offset applied to the view's surface:
// 1 when anything changed.
int ksm3d_apply_transp(Algorithm *algorithm, KSM3d_view *view);
int ksm3d_apply_zscale(Algorithm *algorithm, KSM3d_view *view);
int ksm3d_apply_zoffset(Algorithm *algorithm, KSM3d_view *view);
// The height and the colour (red lowest, alpha highest) of a surface's sample at a cell position
// of its grid, and the mesh's height there interpolated within its triangle; 0 outside the grid,
// for a surface number outside 1 .. count, or without the buffer.
float ksm3d_z_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface);
uint32_t ksm3d_rgba_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface);
float ksm3d_z_value_cell_mesh(KSM3d_view *view, double cx, double cy, unsigned surface);
