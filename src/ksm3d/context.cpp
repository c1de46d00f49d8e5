// The life of a 3-D view: its context on a window or off the screen, its view state with the
// default fog, lights and materials, the draw buffer of each stereo eye, display-list names and
// the library-wide state.
#include "ksm3d_internal.h"
#include "pe_render.h"
#include "surface.h"

#include "wgl/wgl.h"

#include "kestrum/platform/console.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <string>

// Library-wide switches, shared by all views. Pending hardware defaults may still change them, so
// code that reads one calls ksm3d_settle_hw_defaults first.
uint8_t ksm3d_use_texture_ext = 1;
uint8_t ksm3d_use_texture_matrix = 1;
uint8_t ksm3d_use_16bit_depthbuffer = 1;
int ksm3d_framerate = 6;

// Counts the views that ksm3d_create_grafix completed; when the last one goes, the statistics are
// saved.
int ksm3d_live_views = 0;
// Remembers which context was bound last, to spare needless switches. It must be cleared before
// that context is deleted, or a later context at the same address could pass for the bound one.
wgl::Context *ksm3d_current_context = nullptr;

namespace {

// Indexed by callback id, 0 to 10. The pointers are untyped, so whoever calls one casts it to the
// signature that id stands for: 0 takes an error report, 10 saves a statistic.
void *callbacks[11] = {};
std::string pe_context_failure = "Failed to create context, exiting. (0x0 0x0 0x0 0)\n";
// Raised before use, so the first name tried is 1000, clear of the font lists at 100 to 354.
unsigned list_counter = 999;

using ErrorCallback = void (*)(int, const char *);
using SaveDoubleCallback = void (*)(const char *, double);

// Runs parallel to speed_statistics: entry i names value i, so both must keep the same order and
// length.
const char *const kStatisticKeys[12] = {
    "KSM3D_WIRE_CTIME", "KSM3D_WIRE_RTIME", "KSM3D_WIRE_TCOUNT", "KSM3D_WIRE_TCOUNT_PER_FRAME",
    "KSM3D_POLY_CTIME", "KSM3D_POLY_RTIME", "KSM3D_POLY_TCOUNT", "KSM3D_POLY_TCOUNT_PER_FRAME",
    "KSM3D_TEXT_CTIME", "KSM3D_TEXT_RTIME", "KSM3D_TEXT_TCOUNT", "KSM3D_TEXT_TCOUNT_PER_FRAME"};
// The learnt speed statistics (kept by the frame timing).
double speed_statistics[12] = {};

void identity(float *m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
}

void set4(float *to, float a, float b, float c, float d) {
    to[0] = a, to[1] = b, to[2] = c, to[3] = d;
}

} // namespace

// Hands out the live array, so writes through the pointer change what is saved when the last view
// goes.
double *ksm3d_speed_statistics() {
    return speed_statistics;
}

// Null stands for an unregistered slot as well as for an id out of range, so callers test the
// result before calling.
void *ksm3d_callback(int id) {
    return id >= 0 && id <= 10 ? callbacks[id] : nullptr;
}

void initFog(KSM3d_view_state *s) {
    s->fog_on = 0;
    s->fog_mode = GL_EXP;
    set4(s->fog_colour, 0.2f, 0.2f, 0.3f, 1.0f);
    s->fog_density = 0.1f;
}

// Places the eight lights towards the corners of a cube. 0.5775 is close to 1 / sqrt(3), which
// makes each direction about one unit long, and the final 0 makes OpenGL treat the position as a
// direction. Light 1, for instance, gets (-0.5775, 0.5775, 0.5775, 0). Only light 0 starts
// enabled.
void initLights(KSM3d_view_state *s) {
    static const int sign[8][3] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                   {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
    for (int i = 0; i < 8; ++i) {
        KSM3d_light &l = s->lights[i];
        set4(l.ambient, 0.01f, 0.01f, 0.01f, 1);
        set4(l.diffuse, 0.9f, 0.9f, 0.9f, 1);
        set4(l.specular, 0.3f, 0.3f, 0.3f, 1);
        set4(l.position, sign[i][0] * 0.5775f, sign[i][1] * 0.5775f, sign[i][2] * 0.5775f, 0);
        l.enabled = i == 0;
    }
}

void initMaterials(KSM3d_view_state *s) {
    set4(s->material_diffuse, 1, 1, 1, 1);
    set4(s->material_ambient, 0.5f, 0.5f, 0.5f, 1);
    set4(s->material_specular, 0.9f, 0.9f, 0.9f, 1);
    s->material_shininess = 25;
}

// Makes no GL call, so it can run before the view has a context. The caller owns the result and
// deletes it.
KSM3d_view_state *ksm3d_newModelView() {
    auto *s = new KSM3d_view_state{};
    s->fov = 45;
    s->fly_fov = 45;
    identity(s->view_matrix);
    identity(s->model_matrix);
    identity(s->head_matrix);
    s->velocity = 0.1f;
    s->turn_rate = 0.0001f;
    s->direction = 1;
    s->fly_through = 1;
    s->screen_axes_rotation = 1;
    s->point_size = 2.0f;
    initLights(s);
    initMaterials(s);
    initFog(s);
    s->stereo_angle = 0.3f;
    s->stereo_separation = -3.0f;
    return s;
}

// Makes the window context, settling the hardware defaults first because they can change the depth
// switch. A failure returns 0 and, unless `quiet` is set, goes to callback 0 if one is registered.
int ksm3d_create_context(KSM3d_view *view, int quiet) {
    ksm3d_settle_hw_defaults();
    const bool depth16 = ksm3d_use_16bit_depthbuffer != 0;
    view->context = wgl::create_context(view->window, view->width, view->height, depth16);
    if (view->context)
        return 1;
    if (!quiet)
        if (auto report = reinterpret_cast<ErrorCallback>(ksm3d_callback(0)))
            report(1, "Sorry, your display does not support OpenGL.\nYou will not be able to use "
                      "any of the 3D\n Algorithm view modes.");
    return 0;
}

// Deletes whichever context the view has, on a window or off the screen. The pointers are cleared,
// so calling it again does nothing.
void ksm3d_destroy_context(KSM3d_view *view) {
    if (view->context) {
        if (ksm3d_current_context == view->context)
            ksm3d_current_context = nullptr;
        wgl::delete_context(view->context);
        view->context = nullptr;
        view->window_dc = nullptr;
    } else {
        ksm3d_pe_destroy_context(view);
    }
}

// Makes the off-screen context. A positive pe_tile replaces both sides of the view: a 2000 by 1500
// view with a tile of 512 gets a 512 by 512 context. On failure the reason is kept for
// ksm3d_pe_context_failure.
int ksm3d_pe_create_context(KSM3d_view *view) {
    ksm3d_settle_hw_defaults();
    const int width = view->pe_tile > 0 ? view->pe_tile : view->width;
    const int height = view->pe_tile > 0 ? view->pe_tile : view->height;
    view->offscreen = wgl::create_context(nullptr, width, height, false);
    if (view->offscreen)
        return 1;
    // No framebuffer pair and no context were made: the last two stand at 0.
    const long error = wgl::last_error();
    win32_error(1, "ksm3d_pe_create_context(): ");
    char text[160];
    snprintf(text, sizeof text, "Failed to create context, exiting. (0x%lx 0x%lx 0x%lx %ld)\n", 0ul,
             0ul, 0ul, error);
    pe_context_failure = text;
    return 0;
}

const std::string &ksm3d_pe_context_failure() {
    return pe_context_failure;
}

// Binds the off-screen context without asking whether it is bound already. After a failure the
// remembered context is cleared, so the next window view binds its own again.
int ksm3d_pe_make_current(KSM3d_view *view) {
    if (!view->offscreen || !wgl::make_current(view->offscreen)) {
        ksm3d_current_context = nullptr;
        return 0;
    }
    ksm3d_current_context = view->offscreen;
    return 1;
}

void ksm3d_pe_destroy_context(KSM3d_view *view) {
    if (!view->offscreen)
        return;
    if (ksm3d_current_context == view->offscreen)
        ksm3d_current_context = nullptr;
    wgl::delete_context(view->offscreen);
    view->offscreen = nullptr;
}

// Makes the view's context the target of the GL calls that follow; window_dc decides between
// window and off-screen. Returns 0 when that fails, and callers must then leave GL alone.
int ksm3d_make_current(KSM3d_view *view) {
    if (view->window_dc) {
        // Both tests are needed: the remembered pointer can be out of date if the binding was
        // changed without going through here.
        if (ksm3d_current_context != view->context || wgl::current() != view->context) {
            if (!wgl::make_current(view->context)) {
                // Unbinding keeps later GL calls from landing in the context of another view.
                wgl::unbind();
                ksm3d_current_context = nullptr;
                return 0;
            }
            ksm3d_current_context = view->context;
        }
    } else if (!ksm3d_pe_make_current(view)) {
        return 0;
    }
    // The context may have been left on another buffer, so the ordinary one is chosen again. In
    // stereo this call changes nothing.
    ksm3d_draw_buffer(view, false);
    return 1;
}

// Off-screen views have no window to show, so nothing is swapped for them.
void ksm3d_swap_buffers(KSM3d_view *view) {
    if (view->window_dc)
        wgl::swap(view->context);
}

// Splits the height into two bands with a gap, the left eye above the right, as GL counts y
// upwards. For y 0 and height 1000 each band is 480 high; the right one starts at 0 and the left
// one at 519, leaving 39 rows between them.
void ksm3d_stereo_viewport(int y, int height, bool left_eye, int *eye_y, int *eye_height) {
    *eye_height = static_cast<int>(static_cast<double>(height) / 2.0813008130081303);
    *eye_y = left_eye ? y + static_cast<int>(static_cast<double>(height) / 1.9248120300751879) : y;
}

// Chooses the buffer to draw into. A stereo pass moves on to the other eye with each call, using
// eye_buffer as its memory; any other call selects the back buffer of a view that is not in
// stereo.
void ksm3d_draw_buffer(KSM3d_view *view, bool stereo_pass) {
    if (!view->window_dc)
        return;
    KSM3d_view_state *s = view->view;
    if (stereo_pass && s && s->stereo != 0) {
        if (!view->surface)
            return;
        const unsigned e = view->eye_buffer;
        // True when the left eye was the last one, so this pass is for the right. From
        // GL_BACK_LEFT the pass draws in the lower band, stores GL_BACK_RIGHT and sets stereo to
        // 3; the next call goes back to the left eye with stereo 2.
        const bool right = e == GL_FRONT_LEFT || e == GL_BACK_LEFT || e == GL_LEFT;
        const bool front = right ? e == GL_FRONT_LEFT : e == GL_FRONT_RIGHT;
        // Both eyes share one plain buffer and are kept apart by the viewport set below.
        wgl::select_draw_buffer(view->context, front ? GL_FRONT : GL_BACK);
        view->eye_buffer = right ? (front ? GL_FRONT_RIGHT : GL_BACK_RIGHT)
                                 : (front ? GL_FRONT_LEFT : GL_BACK_LEFT);
        int eye_y = 0, eye_h = 0;
        ksm3d_stereo_viewport(view->y, view->height, !right, &eye_y, &eye_h);
        glViewport(view->x, eye_y, view->width, eye_h);
        s->stereo = right ? 3 : 2;
        return;
    }
    // A view in stereo keeps the buffer and viewport of its current eye, even when
    // ksm3d_make_current runs in the middle of a pass.
    if (s && s->stereo != 0)
        return;
    if (!view->surface || view->eye_buffer != GL_BACK_LEFT) {
        wgl::select_draw_buffer(view->context, GL_BACK_LEFT);
        view->eye_buffer = GL_BACK_LEFT;
    }
}

void ksm3d_fog_range(int mode, float density, float *start, float *end) {
    if (mode == GL_LINEAR) {
        *start = 0.0f;
        *end = (0.2f - density) * 1000 + 1;
    } else {
        *start = 200.0f;
        *end = 0.0f;
    }
}

// Sends the stored fog settings to the current context. It does not switch fog on.
void defFog(KSM3d_view *view) {
    const KSM3d_view_state *s = view->view;
    glFogi(GL_FOG_MODE, s->fog_mode);
    glFogfv(GL_FOG_COLOR, s->fog_colour);
    glFogf(GL_FOG_DENSITY, s->fog_density);
    glHint(GL_FOG_HINT, GL_NICEST);
    float start = 0, end = 0;
    ksm3d_fog_range(s->fog_mode, s->fog_density, &start, &end);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}

// Sends one light, or all eight when index is -1. OpenGL transforms a light's position by the
// modelview matrix in force at the time, so the identity is loaded first to keep the lights fixed
// to the viewer. The caller's matrix and matrix mode are put back.
void defLight(KSM3d_view_state *s, int index) {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (int i = 0; i < 8; ++i) {
        if (index != -1 && i != index)
            continue;
        const KSM3d_light &l = s->lights[i];
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, l.ambient);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, l.diffuse);
        glLightfv(GL_LIGHT0 + i, GL_POSITION, l.position);
    }
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
}

// Switches one light, or all eight for -1, to match the stored flags. It leaves GL_LIGHTING itself
// alone.
void bindLight(KSM3d_view_state *s, int index) {
    for (int i = 0; i < 8; ++i) {
        if (index != -1 && i != index)
            continue;
        if (s->lights[i].enabled)
            glEnable(GL_LIGHT0 + i);
        else
            glDisable(GL_LIGHT0 + i);
    }
}

void defMaterial(KSM3d_view *view) {
    const KSM3d_view_state *s = view->view;
    glMaterialfv(GL_FRONT, GL_AMBIENT, s->material_ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, s->material_diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, s->material_specular);
    glMaterialf(GL_FRONT, GL_SHININESS, s->material_shininess);
}

// Sets only the blend rule and the hint; blending and line smoothing still have to be enabled.
void defAntialias() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
}

// Makes one display list per character 0 to 254, at names 100 to 354. A font_base of 0 means no
// font yet, so this happens once per view. Off-screen views get none, yet the result is still 1.
int ksm3d_bitfont_create(KSM3d_view *view) {
    if (view->window_dc && view->font_base == 0 && ksm3d_make_current(view)) {
        wgl::use_font_bitmaps(0, 255, 100);
        view->font_base = 100;
    }
    return 1;
}

// The lists live in the view's context, so this must run before that context is destroyed.
int ksm3d_bitfont_destroy(KSM3d_view *view) {
    if (view->font_base != 0 && view->window_dc && ksm3d_make_current(view)) {
        // The 255 lists that were made: characters 0 .. 254.
        glDeleteLists(static_cast<GLuint>(view->font_base), 255);
        view->font_base = 0;
    }
    return 1;
}

// Draws text at window pixel coordinates, counted from the lower left. Both matrices are restored,
// but lighting and 2-D texturing stay off and the matrix mode is left at GL_MODELVIEW.
void ksm3d_print_string_bitfont_2d(KSM3d_view *view, float x, float y, const char *text) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, view->width - 1, 0, view->height - 1);
    glRasterPos2f(x, y);
    if (view->font_base == 0)
        ksm3d_bitfont_create(view);
    // Saves the list base, which is shared GL state, so that other users of glCallLists are not
    // shifted.
    glPushAttrib(GL_LIST_BIT);
    if (view->font_base != 0 && text) {
        glListBase(static_cast<GLuint>(view->font_base));
        // Each byte plus the base names a list: 'A' (65) calls list 165. Reading the bytes as
        // unsigned keeps those above 127 from turning into negative offsets.
        glCallLists(static_cast<GLsizei>(strlen(text)), GL_UNSIGNED_BYTE, text);
    }
    // The projection matrix is still the selected one here, so it has to be popped before the
    // switch to the modelview stack.
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Takes over a new position and size. The old values are kept first, since they decide whether the
// picture must be redrawn: after a change of size, or after a move while the surface is busy.
void ksm3d_gfx_resize(KSM3d_view *view, int window_x, int window_y, int x, int y, int width,
                      int height) {
    const int old_x = view->window_x, old_y = view->window_y;
    const int old_width = view->width, old_height = view->height;
    view->window_x = window_x, view->window_y = window_y;
    view->x = x, view->y = y;
    view->width = width, view->height = height;
    const mri *m = ksm3d_surface(view);
    const bool sized = width != old_width || height != old_height;
    const bool moved = window_x != old_x || window_y != old_y;
    const bool redraw = sized || (moved && m && m->busy);
    const bool offscreen_surface = m && m->offscreen;
    // The window's buffers follow its size; a view with a child window also moves it to (0, 0).
    if (view->context && !offscreen_surface)
        wgl::move_window(view->context, view->no_child_window ? window_x : 0,
                         view->no_child_window ? window_y : 0, width, height);
    else if (view->offscreen && sized)
        wgl::move_window(view->offscreen, 0, 0, width, height);
    computeWorldToScreenRatio(view);
    if (ksm3d_make_current(view)) {
        glViewport(x, y, width, height);
        // The scissor box does not follow the viewport by itself; left at the old size it would
        // cut the picture.
        if (glIsEnabled(GL_SCISSOR_TEST))
            glScissor(x, y, width, height);
        setProjView(1, view);
        if (redraw) {
            glClear(GL_COLOR_BUFFER_BIT);
            ksm3d_swap_buffers(view);
            if (!offscreen_surface) {
                ksm3d_reset_res(view);
                ksm3d_draw_scene(view);
            }
        }
    }
    // A height of 0 gives an aspect of 0 instead of a division by zero.
    view->aspect = height != 0 ? static_cast<double>(width) / height : 0;
}

// Redraws the scene only when the mode really changes. A null view is ignored.
void ksm3d_set_dmode(KSM3d_view *view, int mode) {
    if (!view || view->draw_mode == mode)
        return;
    view->draw_mode = mode;
    ksm3d_reset_res(view);
    ksm3d_draw_scene(view);
}

int ksm3d_get_dmode(KSM3d_view *view) {
    return view ? view->draw_mode : 0;
}

// Finds a list name that is free in the current context. The name is not reserved, but the counter
// moves on, so the next call does not return it again.
unsigned ksm3d_gen_list() {
    ++list_counter;
    while (glIsList(list_counter))
        ++list_counter;
    return list_counter;
}

void ksm3d_print_error(unsigned code) {
    FILE *err = ksm_ReturnStdErr();
    fprintf(err, "%s\n", reinterpret_cast<const char *>(gluErrorString(code)));
    fflush(err);
}

// Values below 1 are raised to 1, so the stored rate set here is never zero or negative.
void ksm3d_set_frate(int frames_per_second) {
    ksm3d_framerate = frames_per_second < 1 ? 1 : frames_per_second;
}

int ksm3d_get_frate() {
    return ksm3d_framerate;
}

// Fills in the view, makes its context and sets the GL state that drawing starts from. The view
// states and window_dc must be in place before ksm3d_make_current, which reads them. On failure it
// returns 0 with both view states still allocated, and the caller deletes them.
int ksm3d_create_grafix(void *window_dc, void *window, KSM3d_view *view, int x, int y, int width,
                        int height, int child_window, int scissor) {
    view->view = ksm3d_newModelView();
    view->saved_view = ksm3d_newModelView();
    view->window_dc = window_dc;
    view->window = window;
    view->x = x, view->y = y;
    view->width = width, view->height = height;
    view->no_child_window = child_window == 0;
    view->aspect = height != 0 ? static_cast<double>(width) / height : 0;
    if (window_dc) {
        if (!ksm3d_create_context(view, 0)) {
            view->window_dc = nullptr;
            return 0;
        }
    } else if (!ksm3d_pe_create_context(view)) {
        return 0;
    }
    ksm3d_make_current(view);
    view->grid_width = view->grid_height = 0;
    computeWorldToScreenRatio(view);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glViewport(x, y, width, height);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, width, height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // Rows of pixel data are read without padding, so image widths need not be multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    defFog(view);
    // Counted only on success, so a view that failed here must not go through
    // ksm3d_destroy_grafix, which counts down.
    ++ksm3d_live_views;
    return 1;
}

// Takes the view down in order: things that live in GL while the context can still be made
// current, then the view states, and the context last. The view object itself stays for the caller
// to delete.
void ksm3d_destroy_grafix(KSM3d_view *view) {
    auto save = reinterpret_cast<SaveDoubleCallback>(ksm3d_callback(10));
    // The statistics belong to the library, not to one view, so only the last one saves them, and
    // only if it is a window view. Negative values are saved without their sign.
    if (ksm3d_live_views == 1 && save && view->window_dc)
        for (int i = 0; i < 12; ++i)
            save(kStatisticKeys[i],
                 speed_statistics[i] < 0 ? -speed_statistics[i] : speed_statistics[i]);
    if (view->view && view->view->stereo != 0)
        ksm3d_stereo_off(view);
    ksm3d_proc_alg_stop(view);
    ksm3d_make_current(view);
    ksm3d_bitfont_destroy(view);
    ksm3d_destroy_texinfo(view);
    ksm3d_free_mri(view);
    delete view->view;
    view->view = nullptr;
    delete view->saved_view;
    view->saved_view = nullptr;
    ksm3d_free_surfbufs(&view->surfbufs);
    ksm3d_destroy_context(view);
    --ksm3d_live_views;
}

extern "C" {

// An id outside 0 to 10 is ignored, and a null function empties the slot. The function must have
// the signature its id is called with.
void KSM3d_register_callback(int id, void *function) {
    if (id >= 0 && id <= 10)
        callbacks[id] = function;
}

KSM3d_view *KSM3d_create_grafix(void *device, void *window, void *, Algorithm *algorithm, int x,
                                int y, int width, int height, int flags, int offscreen,
                                void *config) {
    auto *view = new KSM3d_view;
    view->config = static_cast<KSM3d_config *>(config);
    view->algorithm = algorithm;
    // Only null or not null matters to the choice of context, so the view's own address marks a
    // window view when no device is given. A null value leads to the off-screen path.
    void *dc = offscreen ? nullptr : (device ? device : view);
    if (!ksm3d_create_grafix(dc, window, view, x, y, width, height, flags, 0)) {
        // A failed creation leaves the two view states behind, and they are freed here together
        // with the view.
        delete view->view;
        delete view->saved_view;
        delete view;
        return nullptr;
    }
    return view;
}

// Ends the view and frees it, so the pointer must not be used afterwards. Null is accepted.
void KSM3d_destroy_grafix(KSM3d_view *view) {
    if (!view)
        return;
    ksm3d_destroy_grafix(view);
    delete view;
}

void KSM3d_make_current(KSM3d_view *view) {
    if (view)
        ksm3d_make_current(view);
}

void KSM3d_set_frate(int frames_per_second) {
    ksm3d_set_frate(frames_per_second);
}

} // extern "C"
