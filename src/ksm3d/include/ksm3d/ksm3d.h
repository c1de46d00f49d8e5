#pragma once
// The 3-D view library as the main program calls it. A view belongs to one image window; every
// call on a null view does nothing (getters leave their outputs alone or answer 0). GUI thread
// only.
#include <cstdint>

struct Algorithm;
struct Dscoord;
struct KSM3d_view;

extern "C" {

// Views: null until the library renders.
KSM3d_view *KSM3d_create_grafix(void *device, void *window, void *parent, Algorithm *algorithm,
                                int x, int y, int width, int height, int flags, int offscreen,
                                void *config);
void KSM3d_destroy_grafix(KSM3d_view *view);

void KSM3d_draw_scene(KSM3d_view *view);
void KSM3d_reset_res(KSM3d_view *view);
void KSM3d_make_current(KSM3d_view *view);
void KSM3d_autolevel(KSM3d_view *view, int flag);
void KSM3d_update_extents(KSM3d_view *view, const Dscoord *top_left, const Dscoord *bottom_right);
void KSM3d_set_frate(int frames_per_second);

// Navigation with the mouse (buttons 0 to 2, positions in canvas pixels from the top-left) and
// the cross-hair cursor at a world position.
void KSM3d_mouse_down(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_mouse_up(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_mouse_move(KSM3d_view *view, int view_mode, int button, int x, int y);
void KSM3d_draw_cursor(KSM3d_view *view, int x, int y, const Dscoord *world);
void KSM3d_undraw_cursor(KSM3d_view *view);
void KSM3d_set_cursor_colour(uint8_t red, uint8_t green, uint8_t blue);
void KSM3d_get_cursor_colour(uint8_t *red, uint8_t *green, uint8_t *blue);

void KSM3d_to_flythru(KSM3d_view *view);
void KSM3d_from_flythru(KSM3d_view *view);
void KSM3d_init_flythrough(KSM3d_view *view, Algorithm *algorithm);
void KSM3d_resurface(KSM3d_view *view, int surface_id);
void KSM3d_do_set_proj_tran(KSM3d_view *view);
void KSM3d_do_approach(KSM3d_view *view);
void KSM3d_set_projection(int projection, KSM3d_view *view);

// Stereo: whether the view's display can show it, the mode (0 off), on and off.
int KSM3d_can_do_stereo(KSM3d_view *view);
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

} // extern "C"
