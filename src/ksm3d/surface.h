#pragma once
// The multi-resolution surface of a view: one record per shown surface, each a square grid of
// tiles of `ts` x `ts` samples that share their border samples, holding colour (RGBA) and height
// images in buffers of the core library's buffer manager.
#include "ksm3d_internal.h"

#include "kestrum/records/coordspace.h"

#include <cstdint>

struct DatasetHeader;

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
    uint8_t cpoints_set = 0; // the tile's bounding points are set
    float min_height, max_height;
    unsigned width = 0, height = 0;
    int x0 = 0, y0 = 0; // the first grid column and row
    // Half a sample outside the first row and column: top-left, top-right, bottom-right,
    // bottom-left.
    Dscoord corners[4] = {};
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
    // World positions of the corner samples' centres: top-left, top-right, bottom-right,
    // bottom-left.
    Dscoord corners[4] = {};
    double width = 0, height = 0; // extent width / N and -(extent height / N)
    unsigned *triangle_counts = nullptr;
    uint8_t images_locked = 0;
    // The mesh's display list with the level and draw mode it was built for, and the
    // texture-matrix list with the level - 1 it was built for.
    unsigned mesh_list = 0; // geometry_stale is its stale mark
    int mesh_level = 0, mesh_mode = 0;
    unsigned texmat_list = 0;
    int texmat_level = -1;
    unsigned texture_width = 0, texture_height = 0;
};

// Which surface is frontmost at each window pixel of the last full-detail frame, a few bits a
// pixel in blocks of 128 x 128 pixels.
struct lod_surfpix_block {
    uint32_t *bits = nullptr;
    float *depths = nullptr; // the depths of the previous composite
};
struct lod_surfpix {
    int width = 0, height = 0;
    int across = 0, down = 0;
    lod_surfpix_block *blocks = nullptr;
    uint8_t bits_per_pixel = 1, pixels_per_word = 32;
    uint32_t surfaces = 0;
    float *scratch = nullptr;
    int x = -1, y = 0;
    uint8_t valid = 0;
};

struct VectorObject;

struct sinfo {
    mri_tile *tiles = nullptr;
    unsigned vector_list = 0;             // the vector overlays' display list
    VectorObject *kept_objects = nullptr; // ovals read and kept, not drawn
    mri_image *images = nullptr;
    double transparency = 0;
    uint8_t transparency_changed = 0;
    double zscale = 100, zoffset = 0; // applied: what drawing uses
    double base_factor = 0;           // model units per height unit before the height scale
    double zscale_requested = 100, zoffset_requested = 0;
    uint8_t matrix_pushed = 0;
    double left_modelview[16] = {}, right_modelview[16] = {}, projection[16] = {};
    double project_setup[16] = {}; // projection x model-view as last pushed
    double unproject_setup[16] = {};
    int viewport[4] = {0, 0, 0, 0};
    float min_height, max_height;
    Dscoord centre = {}; // the grid's centre, z the middle height
    double centre_z = 0;
    double projected_centre[3] = {};
    unsigned number = 0;
    unsigned *triangle_counts = nullptr;
    uint8_t has_colour = 0;
};

struct mri {
    KSM3d_view *owner = nullptr;
    DatasetHeader *grid_header = nullptr; // the grid as a raster: OutputWidth x OutputHeight
    int texture_filter = 0;               // the algorithm's SuperSampling: 1 bilinear
    sinfo *surfaces = nullptr;
    unsigned surface_count = 0;
    unsigned *draw_order = nullptr;
    int frame_requests = 1, frame_requests_copy = 1;
    int level = 2; // vertices along a tile side
    uint8_t final_pass = 0;
    uint8_t busy = 0, reset_resolution = 0;
    uint32_t frame_time = 0; // microseconds of fast_time
    uint8_t ready = 0;
    unsigned tiles_per_side = 0;
    int tile_size = 0;
    Dscoord grid_corners[4] = {}; // top-left, top-right, bottom-right, bottom-left
    Dscoord data_corners[4] = {};
    CoordSpace coordspace = {};
    double units_per_metre = 1.0;
    double output_resolution[4] = {};
    double rotation = 0; // degrees in [0, 360)
    double extent_width = 0, extent_height = 0;
    double origin[2] = {};
    double margin_across = 0, margin_down = 0;
    int offscreen = 0;
    float *scratch_vertices = nullptr;   // (ts + 2) x 4
    uint16_t *scratch_indices = nullptr; // ts + 2
    uint8_t lighting = 0;
    uint8_t budget_given[3] = {}, averages_given[3] = {};
    // Constant time per frame, time per triangle, triangle count and triangle budget per frame,
    // each for wire frame, shaded and textured drawing.
    double timings[12] = {};
    int draw_buffer = 0;
    uint8_t background[3] = {0, 0, 0};
    uint8_t box_colour[3] = {0, 0, 0};
    // Off-screen drawing: the status function that hears a dot per generated tile, the dots on
    // the current line, and the surface whose tiles are being generated (0 the first).
    void (*status)(const char *) = nullptr;
    int dots = 0;
    unsigned current_surface = 0;
    lod_surfpix *surfpix = nullptr;
    unsigned *pending_lists = nullptr; // display lists waiting to be deleted
    int pending_count = 0, pending_allocated = 0;
    uint8_t abandoned = 0; // the pass in progress is given up
    // Meshing of the current tile: samples along its side, the distance between selected
    // samples, the height factor of the vertices, the ring of height-row slots (previous,
    // current, next, following), the first column and the next row to draw.
    int mesh_n = 0;
    double mesh_step = 1;
    double draw_zscale = 1;
    uint8_t ring[4] = {0, 1, 2, 3};
    unsigned first_column = 0, next_row = 0;
    // The pass.
    int pass_state = 0;
    int saved_level = 0;
    uint8_t autolevel_at_start = 0;
    unsigned order_position = 0;
    mri_tile *current_tile = nullptr;
    uint8_t tile_matrix_pushed = 0, texture_loaded = 0;
    uint8_t not_representative = 0;
    unsigned eye_buffer = 0x0402; // GL_BACK_LEFT
    struct lod_server_record *server = nullptr;
    unsigned triangles_drawn = 0, tiles_drawn = 0;
    int dmode = 7; // the draw mode in effect
    // Frame timing: the last frame and its phases, and per class (wire frame, shaded,
    // textured) the sums of the current window of frames. The averages and budgets are in
    // timings[].
    double t_total = 0, t_clear = 0, t_push = 0, t_texture = 0, t_draw = 0, t_pop = 0,
           t_composite = 0, t_swap = 0, t_misc = 0;
    double acc_overhead[3] = {}, acc_draw[3] = {}, acc_triangles[3] = {};
    unsigned frame_count[3] = {};
    uint8_t cursor_drawn[2] = {};
    // The 3-D cursor: its last world position and, per eye, the window rectangle it covers
    // (left, top, width, height).
    Dscoord cursor_position = {};
    int cursor_rect[2][4] = {};
};

// Numbers the shown surfaces of an algorithm 1, 2, 3 ... in order (0 for the others); the count.
int ksm3d_number_surfaces(Algorithm *algorithm);
// Builds the view's surface for the grid side of `buffers`, replacing any it has. `progress`
// hears (data, 100, percent) after each tile, `done` (data) after the last surface; the
// background has red in the lowest byte; the resolution pairs are (across, down).
using KSM3d_progress_fn = void (*)(void *, int, int);
using KSM3d_done_fn = void (*)(void *);
int ksm3d_create_mri(KSM3d_progress_fn progress, KSM3d_done_fn done, void *data,
                     Algorithm *algorithm, uint32_t background, KSM3d_surfbufs *buffers,
                     const double *resolution1, const double *resolution2, KSM3d_view *view,
                     KSM3d_config *config);
// Takes grid line `line` of every shown surface: colour lines of 0x00RRGGBB (converted in
// place), height lines, and per surface a pair of run lists (colour runs, height runs).
void ksm3d_line_to_tiles(KSM3d_view *view, Algorithm *algorithm, uint32_t **colour_lines,
                         float **height_lines, RasterLineSeg **runs, int width, int line);
void ksm3d_compact_mri(KSM3d_view *view, sinfo *surface);
void ksm3d_free_mri(KSM3d_view *view);
void ksm3d_free_image_contents(KSM3d_view *view, mri_image *image);
void ksm3d_free_images_contents(KSM3d_view *view, sinfo *surface);
// Clears the colour and depth of the back buffer and shows it.
void ksm3d_clear_grafix(KSM3d_view *view);
void ksm3d_print_mem_usage();
// How many live surfaces refine automatically and have not reached their full-detail pass.
int ksm3d_count_nr_info_regen();
// The world position of a cell position of the surface's grid; false without a grid header.
bool ksm3d_cell_to_world(const mri *m, double cx, double cy, Dscoord *out);
// The tile's eight bounding points from its corners and its image's height range.
void ksm3d_setup_tile_cpoints(mri_tile *tile);
// The surface's height range and base vertical factor, and with an algorithm surface its
// ZScale and ZOffset defaults.
void ksm3d_setup_scale_info(mri *m, sinfo *surface, Surface *algorithm_surface);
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

// The same at a world coordinate of the surface grid, and at a model position (-50 .. 50 on
// each axis, clamped).
float ksm3d_z_value_xycoord(KSM3d_view *view, double x, double y, unsigned surface);
uint32_t ksm3d_rgba_value_xycoord(KSM3d_view *view, double x, double y, unsigned surface);
float ksm3d_z_value_xycoord_mesh(KSM3d_view *view, double x, double y, unsigned surface);
float ksm3d_z_value_xy100(KSM3d_view *view, double px, double py, unsigned surface);
uint32_t ksm3d_rgba_value_xy100(KSM3d_view *view, double px, double py, unsigned surface);
// The cell position of the grid that a model position names.
void ksm3d_xy100_to_cell(const mri *m, double px, double py, double *cx, double *cy);
// The fly-through eye's height from the terrain under it; surface 0 is the first.
void ksm3d_resurface(KSM3d_view *view, unsigned surface);
// The surface's model transform multiplied into the model-view matrix (pushed) and the
// matrices captured; and popped again.
void ksm3d_push_sinfo_matrix(mri *m, sinfo *surface);
void ksm3d_pop_sinfo_matrix(sinfo *surface);
// The surface's model transform on its own, as OpenGL's column-order matrix.
void ksm3d_sinfo_transform(const mri *m, const sinfo *surface, double *out);
// One frame of the view's surface: a surface that is not ready is cleared.
void ksm3d_draw_geom(KSM3d_view *view);
// Slots of the mesher's ring of rows: vertex k (0 .. count + 1) holds four floats, one per slot;
// offsets[k] is the column of vertex k in a row (0 and count + 1 in the neighbours' rows).
void ksm3d_calc_center_vals(const mri_tile *tile, float *buffer, int slot_a, int slot_b,
                            const uint16_t *offsets, int count, int row_stride, double step);
void ksm3d_calc_top_vals(const mri_tile *tile, float *buffer, int slot, int slot_p, int slot_q,
                         const uint16_t *offsets, int count, int vertex_rows, int row_stride,
                         double step);
void ksm3d_calc_bot_vals(const mri_tile *tile, int row, float *buffer, int slot_x, int slot_y,
                         int slot_z, const uint16_t *offsets, int count, int vertex_rows,
                         int row_stride, double step);
// Diagnostic marks at the grid's corners.
void ksm3d_draw_origin(mri *m);

// Fills an off-screen tile's image from the engine over the tile's extent (`bulk`: one dot a ten
// tiles). False when the engine failed; the text is then ksm3d_pending_error().
bool ksm3d_gen_tile_data(mri *m, mri_tile *tile, uint8_t bulk);
const char *ksm3d_pending_error();

// The surface pixmap.
void lod_setup_surfpix(mri *m, int width, int height);
void lod_free_surfpix(mri *m);
bool lod_composite_surfpix(mri *m, unsigned surface, uint8_t last);
void lod_composite_surfpix_tile(mri *m, lod_surfpix_block *block, int bx, int by, unsigned surface,
                                uint8_t last);
unsigned lod_surfpix_read_bits(mri *m, int x, int y);
void lod_surfpix_write_bits(KSM3d_view *view, int x, int y, unsigned value);
// The tile's colour (unless skipped) and height buffers and its eight neighbours' height buffers.
void lod_lock_tile_images(mri_tile *tile, uint8_t skip_colour);
void lod_unlock_tile_images(mri_tile *tile, uint8_t skip_colour);
// Display lists of tiles.
void lod_delete_dlist(mri *m, unsigned list);
void lod_push_dlist(mri *m, unsigned list);
void lod_delete_dlist_array_head(mri *m);
void lod_delete_dlist_array(mri *m);
// Copies a rectangle (window pixels, y from the top) of colour and/or depth between buffers.
void lod_cp_buffers(KSM3d_view *view, unsigned destination, unsigned source, int x, int y,
                    int width, int height, uint8_t colour, uint8_t depth);

// Terrain tile meshing.
extern int lod_texture_matrix_depth;
// Whether the pass in progress is an interactive pass on screen.
bool lod_interactive(const mri *m);
void lod_server_next_tile(mri *m, sinfo *surface, uint8_t first);
void lod_server_push_surface(mri *m);
void lod_server_push_tile(mri *m, mri_tile *tile);
void lod_server_load_tex(mri *m, mri_tile *tile);
void lod_server_draw_rows(mri *m, mri_tile *tile, int rows);
using lod_strip_drawer = void (*)(mri *m, int row, const uint32_t *colour, float zscale, int a,
                                  int b, const uint16_t *offsets, float *heights, int v);
// The meshes a strip of rows is drawn as.
enum class LodMesh { textured, smooth, wire };
// The drawer of a mesh, lit or not.
lod_strip_drawer lod_strip_drawer_of(LodMesh mesh, bool lit);
// The drawer for the draw mode in effect and the lighting; none for a mode without a mesh.
lod_strip_drawer lod_strip_drawer_for(const mri *m);
void lod_setup_offsets(uint16_t *offsets, int v, double step);
void lod_server_count_row_vertices(mri *m, sinfo *surface, mri_tile *first);
int lod_server_count_vertices(mri *m);
void lod_count_tile_triangles(mri *m, sinfo *surface, mri_tile *tile, unsigned *counts);
void lod_count_strip_triangles(const uint32_t *colour, int a, int b, double step, int v,
                               unsigned *count);
void ksm3d_setup_tile_data(mri *m, mri_tile *tile, uint8_t flag);
void lod_print_tiles_allocated(mri *m);

// Textures: an id is a texture name with texture objects, else a cell of a shared block.
unsigned ksm3d_create_tex(KSM3d_view *view, unsigned width, unsigned height, unsigned ignored,
                          unsigned format, unsigned target, uint8_t user_flag, KsmBuffer *pixels,
                          unsigned expected);
uint32_t ksm3d_load_tex(KSM3d_view *view, unsigned id);
void ksm3d_destroy_tex(KSM3d_view *view, unsigned id);
void ksm3d_destroy_texinfo(KSM3d_view *view);
void ksm3d_call_list(unsigned *holder, unsigned list);

// The level-of-detail server and the frame timing.
bool lod_start_server(mri *m);
void lod_stop_server(mri *m);
void lod_server_task(lod_server_record *record);
int ksm3d_lod_busy(KSM3d_view *view);
void lod_server_process_info(mri *m, uint8_t *cont);
void lod_server_step(mri *m, int &allowance, int rows);
void lod_calc_surf_order(mri *m);
void lod_server_unload_tex(mri *m);
void lod_server_pop_info(mri *m);
void lod_server_pop(mri *m);
int ksm3d_free_lodinfo(KSM3d_view *view);
int lod_server_dmode_index(const mri *m);
double lod_calc_size(const mri *m);
double lod_calc_ntri(int v);
double lod_calc_ntri_fromv(const mri *m, int v);
double lod_calc_ntri_fromv_vis(const mri *m, int v);
void lod_server_end_frame(mri *m);
void lod_server_printf(mri *m, int x, int y, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Window pixels (y from the top) to world points on the surface under them and back, and the
// 3-D cursor drawn in the front buffer and erased from the clean back buffer.
bool ksm3d_win_to_world(KSM3d_view *view, int x, int y, Dscoord *world);
bool ksm3d_world_to_win(KSM3d_view *view, unsigned surface, double x, double y, double z,
                        double *wx, double *wy, double *depth);
void ksm3d_draw_cursor(KSM3d_view *view, int x, int y, const Dscoord *world);
void ksm3d_undraw_cursor(KSM3d_view *view);
void ksm3d_set_cursor_colour(uint32_t colour);
void ksm3d_get_cursor_colour(uint8_t *colour);
const char *ksm3d_pref_name(KSM3d_view *view, const char *name);

// Vector overlays: the vector layers of the algorithm's surface carrying NUMBER drawn over the
// terrain, into the surface's display list (or straight away), and the list called and freed.
int ksm3d_gen_vectors_ksv(KSM3d_view *view, Algorithm *algorithm, unsigned number,
                          uint8_t into_list);
int ksm3d_create_vectors_ksv(KSM3d_view *view, Algorithm *algorithm, unsigned number);
int ksm3d_draw_vectors_ksv_from_file(KSM3d_view *view, Algorithm *algorithm, unsigned number);
int ksm3d_draw_vectors_ksv(KSM3d_view *view, sinfo *surface);
int ksm3d_destroy_vectors_ksv(KSM3d_view *view, sinfo *surface);
// The 128-byte polygon stipple of fill pattern NUMBER (0 to 19; any other is the solid 1).
const uint8_t *ksm3d_fill_pattern(int number);
