#pragma once
// The 3-D view library as the main program calls it. A view belongs to one image window; every
// call on a null view does nothing (getters leave their outputs alone or answer 0). GUI thread
// only.
#include <cstdint>

struct Algorithm;
struct Dscoord;
struct KSM3d_view;

extern "C" {

// Start-up: the hardware defaults (asked for once, before any view; applied when the first
// context is made, since naming the renderer takes one), the configuration of a display
// (once per display; the device context is any non-null token of the display, none for an
// off-screen probe), whether it has OpenGL, and the host's callbacks by id 0 to 10.
void KSM3d_set_hw_defaults(void);
// Registers the off-screen renderer with the processing engine (once per process), so that the
// engine draws algorithms with a 3-D view mode as 3-D views.
void KSM3d_init_pe(void);
void *KSM3d_get_config(void *device_context);
uint8_t KSM3d_supports_ogl(void *config);
void KSM3d_register_callback(int id, void *function);

// Views: on a window unless `offscreen` is set; `window` is the host's child widget, or none for
// a window without a screen of the view's size. `flags` is the child-window flag. None when no
// OpenGL context could be made.
KSM3d_view *KSM3d_create_grafix(void *device, void *window, void *parent, Algorithm *algorithm,
                                int x, int y, int width, int height, int flags, int offscreen,
                                void *config);
void KSM3d_destroy_grafix(KSM3d_view *view);

void KSM3d_draw_scene(KSM3d_view *view);
void KSM3d_reset_res(KSM3d_view *view);
void KSM3d_make_current(KSM3d_view *view);
void KSM3d_autolevel(KSM3d_view *view, int flag);
void KSM3d_update_extents(KSM3d_view *view, const Dscoord *top_left, const Dscoord *bottom_right);
// A new algorithm for the view: its processing restarts (a failed start clears the view; a
// message goes to callback 0 with code 6). The processing stopped.
void KSM3d_update_algorithm(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_stop_processing(KSM3d_view *view);
// Whether level-of-detail work is pending (the host polls it from its timer).
int KSM3d_lod_busy(KSM3d_view *view);
int KSM3d_use_child_window(KSM3d_view *view);
void KSM3d_gfx_resize(KSM3d_view *view, int window_x, int window_y, int x, int y, int width,
                      int height);
void KSM3d_set_bi_rect(KSM3d_view *view, int a, int b, int c, int d);
int KSM3d_get_frate(void);
void KSM3d_set_frate(int frames_per_second);
// The algorithm's 3-D view block into the view and back.
void KSM3d_d3info_from_alg(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_d3info_to_alg(KSM3d_view *view, Algorithm *algorithm);

// Navigation with the mouse (buttons 0 to 2, positions in canvas pixels from the top-left) and
// the cross-hair cursor at a world position.
void KSM3d_mouse_down(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_mouse_up(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_mouse_move(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_draw_cursor(KSM3d_view *view, int x, int y, const Dscoord *world);
void KSM3d_undraw_cursor(KSM3d_view *view);
void KSM3d_set_cursor_colour(uint8_t red, uint8_t green, uint8_t blue);
// The world point on the terrain under a window pixel (y from the top): 1, or 0 (and 0, 0, 0)
// over no terrain; and a world point of surface SURFACE (from 1) to window x, y (from the top)
// and depth.
int KSM3d_win_to_world(KSM3d_view *view, int x, int y, Dscoord *world);
int KSM3d_world_to_win(KSM3d_view *view, int surface, double x, double y, double z, double *wx,
                       double *wy, double *depth);
void KSM3d_get_cursor_colour(uint8_t *red, uint8_t *green, uint8_t *blue);

void KSM3d_to_flythru(KSM3d_view *view);
void KSM3d_from_flythru(KSM3d_view *view);
void KSM3d_init_flythrough(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_resurface(KSM3d_view *view, int surface_id);
// The algorithm's transparency, height scale and height offset applied to the view's surface;
// 1 when anything changed.
int KSM3d_apply_transp(Algorithm *algorithm, KSM3d_view *view);
int KSM3d_apply_zscale(Algorithm *algorithm, KSM3d_view *view);
int KSM3d_apply_zoffset(Algorithm *algorithm, KSM3d_view *view);
void KSM3d_do_set_proj_tran(KSM3d_view *view);
void KSM3d_do_set_proj_modl(KSM3d_view *view);
void KSM3d_neutral_view(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_set_fov(KSM3d_view *view, float degrees);
void KSM3d_do_approach(KSM3d_view *view);
void KSM3d_set_projection(int projection, KSM3d_view *view);

// Stereo: whether the view's display can show it, the mode (0 off), on and off.
int KSM3d_can_do_stereo(KSM3d_view *view);
int KSM3d_stereo_is_fullscreen(KSM3d_view *view);
int KSM3d_stereo_is_inwindow(KSM3d_view *view);
uint8_t KSM3d_stereo_active(KSM3d_view *view);
int KSM3d_get_stereo_mode(KSM3d_view *view);
void KSM3d_stereo_on(KSM3d_view *view);
void KSM3d_stereo_off(KSM3d_view *view);

// Lighting and fog; colours are fractions 0 to 1.
int KSM3d_lights_on(KSM3d_view *view);
int KSM3d_display_bbox(KSM3d_view *view);
void KSM3d_set_ambient_color(KSM3d_view *view, float red, float green, float blue);
void KSM3d_set_diffuse_color(KSM3d_view *view, float red, float green, float blue);
void KSM3d_set_specular_color(KSM3d_view *view, float red, float green, float blue);
void KSM3d_get_ambient_color(KSM3d_view *view, float *red, float *green, float *blue);
void KSM3d_get_diffuse_color(KSM3d_view *view, float *red, float *green, float *blue);
void KSM3d_get_specular_color(KSM3d_view *view, float *red, float *green, float *blue);
void KSM3d_get_fog_color(KSM3d_view *view, float *red, float *green, float *blue);
void KSM3d_set_fog_color(KSM3d_view *view, float red, float green, float blue,
                         Algorithm *algorithm);
void KSM3d_set_shininess(KSM3d_view *view, float shininess);
void KSM3d_get_shininess(KSM3d_view *view, float *shininess);
void KSM3d_toggle_fog(KSM3d_view *view);
int KSM3d_fog_enabled(KSM3d_view *view);
void KSM3d_init_fog(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_set_fog_density(KSM3d_view *view, float density);
void KSM3d_get_fog_density(KSM3d_view *view, float *density);
void KSM3d_set_fog_type(KSM3d_view *view, int type); // 0 exponential, 1 linear, 2 squared
void KSM3d_set_display_bbox(KSM3d_view *view, int on);
void KSM3d_set_lights_on(KSM3d_view *view);
void KSM3d_set_lights_off(KSM3d_view *view);
void KSM3d_top_view(KSM3d_view *view);
void KSM3d_reset_view(KSM3d_view *view);
void KSM3d_set_stereo_angle(KSM3d_view *view, float angle);
void KSM3d_set_stereo_separation(KSM3d_view *view, float separation);
// Draw modes: 3 wireframe, 7 smooth shaded (the answer without a view), 8 textured, 9 auto.
int KSM3d_get_draw_mode(KSM3d_view *view);
void KSM3d_set_draw_mode(KSM3d_view *view, int mode);

// Terrain detail. The height grid of a view is square, of N tiles a side that share their border
// samples: a side of N x (tile size - 1) + 1 samples. Without a view the grid is 128 a side and
// 1 tile.
int KSM3d_get_grid_width(KSM3d_view *view);
int KSM3d_get_grid_height(KSM3d_view *view);
void KSM3d_set_grid_width(KSM3d_view *view, int width);
void KSM3d_set_grid_height(KSM3d_view *view, int height);
int KSM3d_get_grid_width_steps(KSM3d_view *view);
int KSM3d_get_grid_height_steps(KSM3d_view *view);
void KSM3d_set_wire_percent(KSM3d_view *view, float percent);
float KSM3d_get_wire_percent(KSM3d_view *view);
// The tile size of a display configuration: KSM3D_MAX_TILE_SIZE when it is set to a whole number
// of 2 or more, else the display's largest texture, at most 128; never above the largest texture
// (128 without a configuration).
int KSM3d_tile_size(void *config);
// The largest grid of the algorithm: the side of the square that covers its natural size in
// whole tiles (width and height both that side) and its tiles a side. 0 when the algorithm's
// size cannot be derived.
int KSM3d_calc_max_alg_size(Algorithm *algorithm, void *config, KSM3d_view *view, int *width,
                            int *height, int *steps);
// The grid for a number of tiles a side (at most the largest): width and height both its side.
int KSM3d_calc_alg_size(Algorithm *algorithm, void *config, KSM3d_view *view, int *width,
                        int *height, const int *steps);

} // extern "C"

// The size rules on their own: the largest grid for a natural size of cells by lines, and the
// grid side for a number of tiles, with a tile size of 2 or more.
void ksm3d_max_grid(int cells, int lines, int tile, int *side, int *tiles);
int ksm3d_grid_side(int max_tiles, int tile, int requested);
