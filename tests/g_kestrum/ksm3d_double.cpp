// A recording double of the 3-D view library for the main program's probe: views that keep
// their settings, every call written to a log the probe prints. Views made here cannot show
// stereo unless told, as a display without it.
#include "ksm3d_double.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "ksm3d/ksm3d.h"

#include <cstdarg>
#include <cstdio>

// Answers calls to the library's C functions without drawing. Calls that would draw or change
// something append one line to a single log shared by all views, and most setters that take a view
// also keep the value in it, so a later getter reads it back. Getters and size calculations leave
// no line. A log line does not name its view, so the lines of two views mix in call order until
// ksm3d_double_take_log empties the log.
struct KSM3d_view {
    bool stereo_capable = false;
    int stereo = 0;
    bool fog = false, lights = true, bbox = false;
    // These starting values are what the getters return for a view nobody has changed, so they can
    // show up in probe output.
    float ambient[3] = {0.5f, 0.5f, 0.5f}, diffuse[3] = {1, 1, 1}, specular[3] = {0.9f, 0.9f, 0.9f};
    float fog_colour[3] = {0.3f, 0.3f, 0.3f};
    float fog_density = 0.02f, shininess = 30;
    int draw_mode = 7;
    int grid_width = 0, grid_height = 0; // no grid until the window sets one
};

namespace {

std::vector<std::string> log_lines;
// One colour for the whole process, not one per view, because the setter receives no view.
uint8_t cursor_colour[3] = {255, 0, 0};

// The attribute sits on a separate declaration because GCC does not accept it there on a
// definition. It makes the compiler check the arguments, from the second on, against the format.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a line at 255 characters and still terminates it; a name with a few numbers
    // stays far below that.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_lines.emplace_back(line);
}

// Writes through all three pointers unchecked, so the colour getters need three valid addresses.
void get3(const float *from, float *r, float *g, float *b) {
    *r = from[0], *g = from[1], *b = from[2];
}

} // namespace

// Leaves no create_grafix line, so a view the probe makes for itself does not show in the log. The
// caller owns the view, and KSM3d_destroy_grafix deletes it.
KSM3d_view *ksm3d_double_view(bool stereo_capable) {
    auto *v = new KSM3d_view;
    v->stereo_capable = stereo_capable;
    return v;
}

std::vector<std::string> ksm3d_double_take_log() {
    std::vector<std::string> out;
    // Swapping with an empty vector hands over the lines and clears the log in one step; a second
    // take straight after returns nothing.
    out.swap(log_lines);
    return out;
}

extern "C" {

// No argument reaches the view or the log: whatever size is passed, the grid stays 0 by 0 until
// the grid setters run.
KSM3d_view *KSM3d_create_grafix(void *, void *, void *, Algorithm *, int, int, int, int, int, int,
                                void *) {
    record("create_grafix");
    return ksm3d_double_view(false);
}
// A null view is still logged, and deleting null does nothing.
void KSM3d_destroy_grafix(KSM3d_view *v) {
    record("destroy_grafix");
    delete v;
}
void KSM3d_draw_scene(KSM3d_view *) {
    record("draw_scene");
}
void KSM3d_reset_res(KSM3d_view *) {
    record("reset_res");
}
void KSM3d_make_current(KSM3d_view *) {
    record("make_current");
}
void KSM3d_autolevel(KSM3d_view *, int flag) {
    record("autolevel %d", flag);
}
void KSM3d_update_extents(KSM3d_view *, const Dscoord *, const Dscoord *) {
    record("update_extents");
}
void KSM3d_set_frate(int rate) {
    record("set_frate %d", rate);
}
void KSM3d_mouse_down(KSM3d_view *, int mode, int button, int x, int y) {
    record("mouse_down %d %d %d %d", mode, button, x, y);
}
void KSM3d_mouse_up(KSM3d_view *, int mode, int button, int x, int y) {
    record("mouse_up %d %d %d %d", mode, button, x, y);
}
void KSM3d_mouse_move(KSM3d_view *, int mode, int button, int x, int y) {
    record("mouse_move %d %d %d %d", mode, button, x, y);
}
void KSM3d_draw_cursor(KSM3d_view *, int x, int y, const Dscoord *) {
    record("draw_cursor %d %d", x, y);
}
void KSM3d_undraw_cursor(KSM3d_view *) {
    record("undraw_cursor");
}
void KSM3d_set_cursor_colour(uint8_t red, uint8_t green, uint8_t blue) {
    cursor_colour[0] = red, cursor_colour[1] = green, cursor_colour[2] = blue;
    // The bytes are promoted to int when passed on, so %d prints them as numbers from 0 to 255.
    record("set_cursor_colour %d %d %d", red, green, blue);
}
void KSM3d_get_cursor_colour(uint8_t *red, uint8_t *green, uint8_t *blue) {
    *red = cursor_colour[0], *green = cursor_colour[1], *blue = cursor_colour[2];
}
void KSM3d_to_flythru(KSM3d_view *) {
    record("to_flythru");
}
void KSM3d_from_flythru(KSM3d_view *) {
    record("from_flythru");
}
void KSM3d_init_flythrough(KSM3d_view *, Algorithm *) {
    record("init_flythrough");
}
void KSM3d_resurface(KSM3d_view *, int id) {
    record("resurface %d", id);
}
void KSM3d_do_set_proj_tran(KSM3d_view *) {
    record("do_set_proj_tran");
}
void KSM3d_do_approach(KSM3d_view *) {
    record("do_approach");
}
void KSM3d_set_projection(int projection, KSM3d_view *) {
    record("set_projection %d", projection);
}
int KSM3d_can_do_stereo(KSM3d_view *v) {
    return v && v->stereo_capable;
}
int KSM3d_get_stereo_mode(KSM3d_view *v) {
    return v ? v->stereo : 0;
}
void KSM3d_stereo_on(KSM3d_view *v) {
    record("stereo_on");
    // The request is logged either way, but the mode changes only on a capable view. Elsewhere the
    // log shows stereo_on while KSM3d_get_stereo_mode still returns 0.
    if (v && v->stereo_capable)
        v->stereo = 1;
}
void KSM3d_stereo_off(KSM3d_view *v) {
    record("stereo_off");
    if (v)
        v->stereo = 0;
}
int KSM3d_lights_on(KSM3d_view *v) {
    return v && v->lights;
}
int KSM3d_display_bbox(KSM3d_view *v) {
    return v && v->bbox;
}
void KSM3d_set_ambient_color(KSM3d_view *v, float r, float g, float b) {
    // Six significant digits hide float noise: 0.1f is logged as 0.1, while the view keeps the
    // float itself.
    record("set_ambient_color %.6g %.6g %.6g", r, g, b);
    if (v)
        v->ambient[0] = r, v->ambient[1] = g, v->ambient[2] = b;
}
void KSM3d_set_diffuse_color(KSM3d_view *v, float r, float g, float b) {
    record("set_diffuse_color %.6g %.6g %.6g", r, g, b);
    if (v)
        v->diffuse[0] = r, v->diffuse[1] = g, v->diffuse[2] = b;
}
void KSM3d_set_specular_color(KSM3d_view *v, float r, float g, float b) {
    record("set_specular_color %.6g %.6g %.6g", r, g, b);
    if (v)
        v->specular[0] = r, v->specular[1] = g, v->specular[2] = b;
}
// With a null view the outputs stay as the caller left them, so they need values beforehand; the
// other colour getters and the shininess getter do the same.
void KSM3d_get_ambient_color(KSM3d_view *v, float *r, float *g, float *b) {
    if (v)
        get3(v->ambient, r, g, b);
}
void KSM3d_get_diffuse_color(KSM3d_view *v, float *r, float *g, float *b) {
    if (v)
        get3(v->diffuse, r, g, b);
}
void KSM3d_get_specular_color(KSM3d_view *v, float *r, float *g, float *b) {
    if (v)
        get3(v->specular, r, g, b);
}
void KSM3d_get_fog_color(KSM3d_view *v, float *r, float *g, float *b) {
    if (v)
        get3(v->fog_colour, r, g, b);
}
void KSM3d_set_fog_color(KSM3d_view *v, float r, float g, float b, Algorithm *) {
    record("set_fog_color %.6g %.6g %.6g", r, g, b);
    if (v)
        v->fog_colour[0] = r, v->fog_colour[1] = g, v->fog_colour[2] = b;
}
void KSM3d_set_shininess(KSM3d_view *v, float s) {
    record("set_shininess %.6g", s);
    if (v)
        v->shininess = s;
}
void KSM3d_get_shininess(KSM3d_view *v, float *s) {
    if (v)
        *s = v->shininess;
}
// Flips the state, so the log line does not say whether fog is now on; two calls cancel out.
void KSM3d_toggle_fog(KSM3d_view *v) {
    record("toggle_fog");
    if (v)
        v->fog = !v->fog;
}
int KSM3d_fog_enabled(KSM3d_view *v) {
    return v && v->fog;
}
void KSM3d_init_fog(KSM3d_view *, Algorithm *) {
    record("init_fog");
}
void KSM3d_set_fog_density(KSM3d_view *v, float density) {
    record("set_fog_density %.6g", density);
    if (v)
        v->fog_density = density;
}
// Unlike the colour getters, this one writes its output for a null view too, as 0.
void KSM3d_get_fog_density(KSM3d_view *v, float *density) {
    *density = v ? v->fog_density : 0;
}
void KSM3d_set_fog_type(KSM3d_view *, int type) {
    record("set_fog_type %d", type);
}
void KSM3d_set_display_bbox(KSM3d_view *v, int on) {
    // The log keeps the number as passed, the view only whether it was zero: 2 is logged as 2, and
    // KSM3d_display_bbox then returns 1.
    record("set_display_bbox %d", on);
    if (v)
        v->bbox = on != 0;
}
void KSM3d_set_lights_on(KSM3d_view *v) {
    record("set_lights_on");
    if (v)
        v->lights = true;
}
void KSM3d_set_lights_off(KSM3d_view *v) {
    record("set_lights_off");
    if (v)
        v->lights = false;
}
void KSM3d_top_view(KSM3d_view *) {
    record("top_view");
}
void KSM3d_reset_view(KSM3d_view *) {
    record("reset_view");
}
void KSM3d_set_stereo_angle(KSM3d_view *, float angle) {
    record("set_stereo_angle %.6g", angle);
}
void KSM3d_set_stereo_separation(KSM3d_view *, float separation) {
    record("set_stereo_separation %.6g", separation);
}
// The 7 for a null view matches the draw mode a new view starts with; change both together.
int KSM3d_get_draw_mode(KSM3d_view *v) {
    return v ? v->draw_mode : 7;
}
void KSM3d_set_draw_mode(KSM3d_view *v, int mode) {
    record("set_draw_mode %d", mode);
    if (v)
        v->draw_mode = mode;
}
// A null view reports 128, but a new view reports 0 until a width is set.
int KSM3d_get_grid_width(KSM3d_view *v) {
    return v ? v->grid_width : 128;
}
int KSM3d_get_grid_height(KSM3d_view *v) {
    return v ? v->grid_height : 128;
}
void KSM3d_set_grid_width(KSM3d_view *v, int width) {
    record("set_grid_width %d", width);
    if (v)
        v->grid_width = width;
}
void KSM3d_set_grid_height(KSM3d_view *v, int height) {
    record("set_grid_height %d", height);
    if (v)
        v->grid_height = height;
}
// The double's step counts are those of its grid.
int KSM3d_get_grid_width_steps(KSM3d_view *v) {
    const int t = KSM3d_tile_size(nullptr);
    // Neighbouring tiles share an edge, so a tile of t points adds t - 1. With t at 33, a width of
    // 129 gives 128 / 32 = 4 steps. A null view or a width of 0 or 1 counts as one step. The tile
    // size must be above 1.
    return v && v->grid_width > 1 ? (v->grid_width - 1) / (t - 1) : 1;
}
int KSM3d_get_grid_height_steps(KSM3d_view *v) {
    const int t = KSM3d_tile_size(nullptr);
    return v && v->grid_height > 1 ? (v->grid_height - 1) / (t - 1) : 1;
}
// The size rules of the library over the algorithm's natural size; the double's views keep no
// size record of the library's.
int KSM3d_calc_max_alg_size(Algorithm *algorithm, void *config, KSM3d_view *, int *width,
                            int *height, int *steps) {
    DatasetHeader *header = nullptr;
    if (!algorithm || KSM_get_algorithm_dsh(&header, algorithm, 0, 0) != 0 || !header)
        return 0;
    // Both sizes are copied out before ef_dshdr releases the header, which may not be read
    // afterwards.
    const int cells = header->rasterinfo.NrOfCellsPerLine, lines = header->rasterinfo.NrOfLines;
    ef_dshdr(header);
    if (cells <= 0 || lines <= 0)
        return 0;
    int side = 0, tiles = 0;
    ksm3d_max_grid(cells, lines, KSM3d_tile_size(config), &side, &tiles);
    // The grid is square, so width and height receive the same side even for an oblong dataset.
    // Outputs passed as null are skipped, and on failure none is written.
    if (width)
        *width = side;
    if (height)
        *height = side;
    if (steps)
        *steps = tiles;
    return 1;
}
int KSM3d_calc_alg_size(Algorithm *algorithm, void *config, KSM3d_view *view, int *width,
                        int *height, const int *steps) {
    int side = 0, tiles = 0;
    // Only the tile count of the largest grid is wanted here, so height is passed as null. A null
    // steps pointer fails before any header is fetched.
    if (!steps || !KSM3d_calc_max_alg_size(algorithm, config, view, &side, nullptr, &tiles))
        return 0;
    // Replaces the largest side with the side for the requested step count; steps is an input
    // here, whereas KSM3d_calc_max_alg_size writes to it.
    side = ksm3d_grid_side(tiles, KSM3d_tile_size(config), *steps);
    if (width)
        *width = side;
    if (height)
        *height = side;
    return 1;
}
void KSM3d_set_wire_percent(KSM3d_view *, float percent) {
    record("set_wire_percent %.6g", percent);
}

} // extern "C"
