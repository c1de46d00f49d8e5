// The exported calls on a view's settings, its algorithm and its processing: each guards against
// a missing view (and view state) and forwards to the library's own operation.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/records/algorithm.h"

#include <GL/gl.h>

#include <cstdlib>

namespace {

using ErrorCallback = void (*)(int, const char *);

// Folds a missing view and a view without state into one null, so callers need a single test
// before touching either.
KSM3d_view_state *state(KSM3d_view *view) {
    return view ? view->view : nullptr;
}

// Finishes a start of processing. A nonzero started drops the view's surface data and its
// graphics, whether or not there is a message. The text is released with free, so it must come
// from malloc or be null, and a callback that wants to keep it has to copy it before returning.
void report_start(KSM3d_view *view, int started, char *text) {
    if (started != 0) {
        ksm3d_free_mri(view);
        ksm3d_clear_grafix(view);
    }
    if (text) {
        if (auto report = reinterpret_cast<ErrorCallback>(ksm3d_callback(0)))
            report(6, text);
        free(text);
    }
}

} // namespace

extern "C" {

// Only the pointer is kept, so the algorithm must outlive its use by the view. A null algorithm is
// stored too, and processing is still stopped and started again.
void KSM3d_update_algorithm(KSM3d_view *view, Algorithm *algorithm) {
    if (!view)
        return;
    view->algorithm = algorithm;
    ksm3d_proc_alg_stop(view);
    // The filter is set between the stop and the start, so the restarted processing finds the new
    // value on the surface.
    if (mri *m = ksm3d_surface(view); m && algorithm)
        m->texture_filter = algorithm->SuperSampling;
    char *text = nullptr;
    const int failed = ksm3d_proc_alg_go(view, &text);
    report_start(view, failed, text);
}

// The two corners are not read here; the call drops the level-of-detail data and restarts
// processing. The stop comes first, so that data is not freed while processing is still running.
void KSM3d_update_extents(KSM3d_view *view, const Dscoord *, const Dscoord *) {
    if (!view)
        return;
    ksm3d_proc_alg_stop(view);
    ksm3d_free_lodinfo(view);
    char *text = nullptr;
    ksm3d_proc_alg_go(view, &text);
    // Passing 0 means a message is still reported and freed, while the surface and graphics stay
    // in place whatever the start returned.
    report_start(view, 0, text);
}

void KSM3d_stop_processing(KSM3d_view *view) {
    ksm3d_proc_alg_stop(view);
}

// The view stores the opposite flag, so a zeroed no_child_window answers 1; a missing view answers
// 0.
int KSM3d_use_child_window(KSM3d_view *view) {
    return view && !view->no_child_window ? 1 : 0;
}

void KSM3d_gfx_resize(KSM3d_view *view, int window_x, int window_y, int x, int y, int width,
                      int height) {
    if (view)
        ksm3d_gfx_resize(view, window_x, window_y, x, y, width, height);
}

void KSM3d_set_bi_rect(KSM3d_view *view, int a, int b, int c, int d) {
    if (!view)
        return;
    view->host_rect[0] = a, view->host_rect[1] = b, view->host_rect[2] = c, view->host_rect[3] = d;
}

// Picks the clear colour: the fog colour when both fly-through and fog are on, otherwise the
// algorithm's background. With neither, the current clear colour stays.
void KSM3d_init_flythrough(KSM3d_view *view, Algorithm *algorithm) {
    KSM3d_view_state *s = state(view);
    if (!s)
        return;
    // glClearColor acts on whichever context is current, so the view's own has to be selected
    // first.
    ksm3d_make_current(view);
    // Fog components are already fractions, while the background is held on a 0 to 255 scale and
    // divided down: 51 becomes 0.2.
    if (s->fly_through && s->fog_on)
        glClearColor(s->fog_colour[0], s->fog_colour[1], s->fog_colour[2], 0);
    else if (algorithm)
        glClearColor(algorithm->BackGroundColour[0] / 255.0f,
                     algorithm->BackGroundColour[1] / 255.0f,
                     algorithm->BackGroundColour[2] / 255.0f, 0);
}

// This and the next two calls only raise a flag on the view; nothing is recomputed or drawn here.
void KSM3d_do_set_proj_modl(KSM3d_view *view) {
    if (state(view))
        view->model_update = 1;
}
void KSM3d_do_set_proj_tran(KSM3d_view *view) {
    if (state(view))
        view->projection_update = 1;
}
void KSM3d_do_approach(KSM3d_view *view) {
    if (state(view))
        view->approach_request = 1;
}
void KSM3d_set_projection(int kind, KSM3d_view *view) {
    setProjView(kind, view);
}
void KSM3d_neutral_view(KSM3d_view *view, Algorithm *algorithm) {
    neutralView(view, algorithm);
}
// The angle is stored before the two setProjView calls, so both run with the new value in the
// state. It is not range checked.
void KSM3d_set_fov(KSM3d_view *view, float degrees) {
    KSM3d_view_state *s = state(view);
    if (!s)
        return;
    s->fov = degrees;
    setProjView(1, view);
    setProjView(2, view);
}

// The three stereo capability answers are constant and do not look at the view, so null is fine
// here.
int KSM3d_can_do_stereo(KSM3d_view *) {
    return 1;
}
int KSM3d_stereo_is_fullscreen(KSM3d_view *) {
    return 1;
}
int KSM3d_stereo_is_inwindow(KSM3d_view *) {
    return 1;
}
// Gives the configured number of stereo views rather than a yes or no, and 0 when the view or its
// configuration is missing.
uint8_t KSM3d_stereo_active(KSM3d_view *view) {
    return view && view->config ? static_cast<uint8_t>(view->config->stereo_view_count) : 0;
}
int KSM3d_get_stereo_mode(KSM3d_view *view) {
    KSM3d_view_state *s = state(view);
    return s ? s->stereo : 0;
}
void KSM3d_set_stereo_angle(KSM3d_view *view, float angle) {
    if (KSM3d_view_state *s = state(view))
        s->stereo_angle = angle;
}
void KSM3d_set_stereo_separation(KSM3d_view *view, float separation) {
    if (KSM3d_view_state *s = state(view))
        s->stereo_separation = separation;
}

// The state holds the inverse, all_lights_off, so lights count as on when it is 0. Without state
// the answer is off.
int KSM3d_lights_on(KSM3d_view *view) {
    KSM3d_view_state *s = state(view);
    return s && s->all_lights_off == 0 ? 1 : 0;
}
void KSM3d_set_lights_on(KSM3d_view *view) {
    if (KSM3d_view_state *s = state(view))
        s->all_lights_off = 0;
}
void KSM3d_set_lights_off(KSM3d_view *view) {
    if (KSM3d_view_state *s = state(view))
        s->all_lights_off = 1;
}
int KSM3d_display_bbox(KSM3d_view *view) {
    KSM3d_view_state *s = state(view);
    return s && s->display_bbox ? 1 : 0;
}
// The value is stored as given; KSM3d_display_bbox reduces any nonzero value to 1 when it is read
// back.
void KSM3d_set_display_bbox(KSM3d_view *view, int on) {
    if (KSM3d_view_state *s = state(view))
        s->display_bbox = on;
}

namespace {
void set3(float *to, float r, float g, float b) {
    to[0] = r, to[1] = g, to[2] = b;
}
void get3(const float *from, float *r, float *g, float *b) {
    *r = from[0], *g = from[1], *b = from[2];
}
// Pushes the stored material to the view's context. If the context can't be made current the new
// values stay in the state but are not applied by this call.
void apply_material(KSM3d_view *view) {
    if (ksm3d_make_current(view))
        defMaterial(view);
}
} // namespace

void KSM3d_set_ambient_color(KSM3d_view *view, float red, float green, float blue) {
    if (KSM3d_view_state *s = state(view)) {
        set3(s->material_ambient, red, green, blue);
        apply_material(view);
    }
}
void KSM3d_set_specular_color(KSM3d_view *view, float red, float green, float blue) {
    if (KSM3d_view_state *s = state(view)) {
        set3(s->material_specular, red, green, blue);
        apply_material(view);
    }
}
// The diffuse colour is shared by the material and light 0, so setting it overwrites that light's
// own diffuse colour. Both are redefined under one context switch, which is why apply_material is
// not used.
void KSM3d_set_diffuse_color(KSM3d_view *view, float red, float green, float blue) {
    if (KSM3d_view_state *s = state(view)) {
        set3(s->material_diffuse, red, green, blue);
        set3(s->lights[0].diffuse, red, green, blue);
        if (ksm3d_make_current(view)) {
            defLight(s, -1);
            defMaterial(view);
        }
    }
}
// Like the other colour getters, this leaves the outputs untouched when there is no state, so
// callers should initialise them. The three pointers must not be null.
void KSM3d_get_ambient_color(KSM3d_view *view, float *red, float *green, float *blue) {
    if (KSM3d_view_state *s = state(view))
        get3(s->material_ambient, red, green, blue);
}
void KSM3d_get_diffuse_color(KSM3d_view *view, float *red, float *green, float *blue) {
    if (KSM3d_view_state *s = state(view))
        get3(s->material_diffuse, red, green, blue);
}
void KSM3d_get_specular_color(KSM3d_view *view, float *red, float *green, float *blue) {
    if (KSM3d_view_state *s = state(view))
        get3(s->material_specular, red, green, blue);
}
void KSM3d_set_shininess(KSM3d_view *view, float shininess) {
    if (KSM3d_view_state *s = state(view)) {
        s->material_shininess = shininess;
        apply_material(view);
    }
}
void KSM3d_get_shininess(KSM3d_view *view, float *shininess) {
    if (KSM3d_view_state *s = state(view))
        *shininess = s->material_shininess;
}

// Flips the flag only. The clear colour and fog settings in the context follow when KSM3d_init_fog
// is next called.
void KSM3d_toggle_fog(KSM3d_view *view) {
    if (KSM3d_view_state *s = state(view))
        s->fog_on = !s->fog_on;
}
int KSM3d_fog_enabled(KSM3d_view *view) {
    KSM3d_view_state *s = state(view);
    return s ? (s->fog_on ? 1 : 0) : 0;
}
// Unlike KSM3d_init_flythrough, this looks at fog_on alone, ignores fly_through, and clears with
// alpha 1 when fog is on.
void KSM3d_init_fog(KSM3d_view *view, Algorithm *algorithm) {
    KSM3d_view_state *s = state(view);
    if (!s || !ksm3d_make_current(view))
        return;
    if (s->fog_on) {
        defFog(view);
        glClearColor(s->fog_colour[0], s->fog_colour[1], s->fog_colour[2], 1.0f);
    } else if (algorithm) {
        glClearColor(algorithm->BackGroundColour[0] / 255.0f,
                     algorithm->BackGroundColour[1] / 255.0f,
                     algorithm->BackGroundColour[2] / 255.0f, 0);
    }
}
// The colour is stored even while fog is off; in that case KSM3d_init_fog sets the background
// colour, and the fog colour waits until fog is turned on and initialised.
void KSM3d_set_fog_color(KSM3d_view *view, float red, float green, float blue,
                         Algorithm *algorithm) {
    if (KSM3d_view_state *s = state(view)) {
        set3(s->fog_colour, red, green, blue);
        KSM3d_init_fog(view, algorithm);
    }
}
void KSM3d_get_fog_color(KSM3d_view *view, float *red, float *green, float *blue) {
    if (KSM3d_view_state *s = state(view))
        get3(s->fog_colour, red, green, blue);
}
// defFog runs here whether or not fog is on, in contrast to KSM3d_init_fog.
void KSM3d_set_fog_density(KSM3d_view *view, float density) {
    if (KSM3d_view_state *s = state(view)) {
        s->fog_density = density;
        if (ksm3d_make_current(view))
            defFog(view);
    }
}
// Writes 0 when there is no state, where the colour and shininess getters would write nothing.
void KSM3d_get_fog_density(KSM3d_view *view, float *density) {
    KSM3d_view_state *s = state(view);
    *density = s ? s->fog_density : 0;
}

// Without a view the settings getters fall back to fixed values: 7 here, 128 for the grid sizes, 1
// for the steps and 20 for the wire percentage.
int KSM3d_get_draw_mode(KSM3d_view *view) {
    return view ? view->draw_mode : 7;
}
// Changing the mode draws the scene at once, even if the mode is the same as before; the grid and
// wire setters only store their value.
void KSM3d_set_draw_mode(KSM3d_view *view, int mode) {
    if (!view)
        return;
    view->draw_mode = mode;
    KSM3d_draw_scene(view);
}
int KSM3d_get_grid_width(KSM3d_view *view) {
    return view ? view->grid_width : 128;
}
int KSM3d_get_grid_height(KSM3d_view *view) {
    return view ? view->grid_height : 128;
}
void KSM3d_set_grid_width(KSM3d_view *view, int width) {
    if (view)
        view->grid_width = width;
}
void KSM3d_set_grid_height(KSM3d_view *view, int height) {
    if (view)
        view->grid_height = height;
}
// The step counts come from the view's tile limits and are not worked out from grid_width or
// grid_height.
int KSM3d_get_grid_width_steps(KSM3d_view *view) {
    return view ? view->max_tiles_across : 1;
}
int KSM3d_get_grid_height_steps(KSM3d_view *view) {
    return view ? view->max_tiles_down : 1;
}
float KSM3d_get_wire_percent(KSM3d_view *view) {
    return view ? static_cast<float>(view->wire_percent) : 20.0f;
}
void KSM3d_set_wire_percent(KSM3d_view *view, float percent) {
    if (view)
        view->wire_percent = percent;
}
int KSM3d_get_frate(void) {
    return ksm3d_get_frate();
}

} // extern "C"
