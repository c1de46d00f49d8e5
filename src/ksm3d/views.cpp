// The calls of the 3-D views that do not draw yet: each does nothing on its view; the
// cross-hair colour is kept for the views to come.
#include "ksm3d/ksm3d.h"

namespace {
uint8_t cursor_colour[3] = {255, 0, 0};
} // namespace

extern "C" {

void KSM3d_update_extents(KSM3d_view *, const Dscoord *, const Dscoord *) {}
void KSM3d_draw_cursor(KSM3d_view *, int, int, const Dscoord *) {}
void KSM3d_undraw_cursor(KSM3d_view *) {}
void KSM3d_set_cursor_colour(uint8_t red, uint8_t green, uint8_t blue) {
    cursor_colour[0] = red, cursor_colour[1] = green, cursor_colour[2] = blue;
}
void KSM3d_get_cursor_colour(uint8_t *red, uint8_t *green, uint8_t *blue) {
    *red = cursor_colour[0], *green = cursor_colour[1], *blue = cursor_colour[2];
}
void KSM3d_init_flythrough(KSM3d_view *, Algorithm *) {}
void KSM3d_do_set_proj_tran(KSM3d_view *) {}
void KSM3d_do_approach(KSM3d_view *) {}
void KSM3d_set_projection(int, KSM3d_view *) {}
int KSM3d_can_do_stereo(KSM3d_view *) {
    return 0;
}
int KSM3d_get_stereo_mode(KSM3d_view *) {
    return 0;
}
int KSM3d_lights_on(KSM3d_view *) {
    return 0;
}
int KSM3d_display_bbox(KSM3d_view *) {
    return 0;
}
void KSM3d_set_ambient_color(KSM3d_view *, float, float, float) {}
void KSM3d_set_diffuse_color(KSM3d_view *, float, float, float) {}
void KSM3d_set_specular_color(KSM3d_view *, float, float, float) {}
void KSM3d_get_ambient_color(KSM3d_view *, float *, float *, float *) {}
void KSM3d_get_diffuse_color(KSM3d_view *, float *, float *, float *) {}
void KSM3d_get_specular_color(KSM3d_view *, float *, float *, float *) {}
void KSM3d_get_fog_color(KSM3d_view *, float *, float *, float *) {}
void KSM3d_set_fog_color(KSM3d_view *, float, float, float, Algorithm *) {}
void KSM3d_set_shininess(KSM3d_view *, float) {}
void KSM3d_get_shininess(KSM3d_view *, float *) {}
void KSM3d_toggle_fog(KSM3d_view *) {}
int KSM3d_fog_enabled(KSM3d_view *) {
    return 0;
}
void KSM3d_init_fog(KSM3d_view *, Algorithm *) {}
void KSM3d_set_fog_density(KSM3d_view *, float) {}
void KSM3d_get_fog_density(KSM3d_view *, float *density) {
    *density = 0;
}
void KSM3d_set_display_bbox(KSM3d_view *, int) {}
void KSM3d_set_lights_on(KSM3d_view *) {}
void KSM3d_set_lights_off(KSM3d_view *) {}
void KSM3d_set_stereo_angle(KSM3d_view *, float) {}
void KSM3d_set_stereo_separation(KSM3d_view *, float) {}
int KSM3d_get_draw_mode(KSM3d_view *) {
    return 7;
}
void KSM3d_set_draw_mode(KSM3d_view *, int) {}
int KSM3d_get_grid_width(KSM3d_view *) {
    return 128;
}
int KSM3d_get_grid_height(KSM3d_view *) {
    return 128;
}
void KSM3d_set_grid_width(KSM3d_view *, int) {}
void KSM3d_set_grid_height(KSM3d_view *, int) {}
int KSM3d_get_grid_width_steps(KSM3d_view *) {
    return 1;
}
int KSM3d_get_grid_height_steps(KSM3d_view *) {
    return 1;
}
void KSM3d_set_wire_percent(KSM3d_view *, float) {}

} // extern "C"
