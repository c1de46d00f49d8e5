// View geometry: the projection, the view part and the model matrix of a view, the world-to-
// screen ratio, the preset views and resets, fly-through and stereo switches, the fly-through
// motion steps and the small matrix helpers.
#include "ksm3d_internal.h"
#include "surface.h"

#include "wgl/wgl.h"

#include "kestrum/platform/console.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

namespace {

// Keeps the numbers that place a view and turns them into GL matrices. setProjView is the centre:
// kind 1 builds the projection, 2 the view part and 3 the model matrix, and the last two are read
// back from the GL stack into the view state for later calls. The motion steps change only the
// head matrix and the eye, so a view rebuild must follow them; ksm3d_apply_requests does this once
// per frame from the request flags. Presets and resets overwrite the state, raise the projection
// flag and redraw.
constexpr float kDegreesPerRadian = 57.29579f;

void load_identity(float *m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
}

// head := R(angle about axis) . head, computed on the model-view stack and left as it was.
void premultiply_rotation(float *head, float degrees, float x, float y, float z) {
    // The caller's matrix mode is put back at the end, so the detour over the model-view stack
    // goes unnoticed.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(degrees, x, y, z);
    // GL multiplies on the right, so loading the rotation first makes the turn act about the
    // viewer's own axes, not the terrain's.
    glMultMatrixf(head);
    glGetFloatv(GL_MODELVIEW_MATRIX, head);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
}

} // namespace

void ksm3d_draw_scene(KSM3d_view *view) {
    if (view->window_dc) {
        // Asks for the resolution reset before drawing; ksm3d_draw_scene_motion leaves it out, and
        // draws nothing for an offscreen view.
        ksm3d_reset_res(view);
        ksm3d_draw_geom(view);
    } else if (view->offscreen) {
        ksm3d_draw_geom(view);
    }
}

void ksm3d_draw_scene_motion(KSM3d_view *view) {
    if (view->window_dc)
        ksm3d_draw_geom(view);
}

void ksm3d_reset_res(KSM3d_view *view) {
    if (mri *m = view ? ksm3d_surface(view) : nullptr)
        m->reset_resolution = 1;
}

void window_resolution(KSM3d_view *view, double *x, double *y) {
    wgl::dpi(view->window_dc ? view->context : view->offscreen, x, y);
    // With neither a window nor an offscreen context, 100 replaces whatever the query gave.
    if (!view->window_dc && !view->offscreen)
        *x = *y = 100;
}

// Both axes get the larger value, so 96 by 120 is reported as 120 by 120.
int ksm3d_calc_dpi(KSM3d_view *view, int, double *x, double *y) {
    window_resolution(view, x, y);
    const double m = *x > *y ? *x : *y;
    *x = *y = m;
    return 1;
}

// A flat box or an empty window would divide by zero, so the former ratios stay. A box 94 wide on
// 940 pixels gives 0.1 per pixel.
void computeWorldToScreenRatio(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    if (s->top == s->bottom || view->height == 0 || view->width == 0)
        return;
    s->world_per_pixel_x = (s->right - s->left) / static_cast<float>(view->width);
    s->world_per_pixel_y = (s->top - s->bottom) / static_cast<float>(view->height);
    s->window_aspect = (s->right - s->left) / (s->top - s->bottom);
}

// Whatever the kind, a view outside fly-through ends with view part times model matrix loaded on
// the model-view stack.
void setProjView(int kind, KSM3d_view *view) {
    ksm3d_make_current(view);
    KSM3d_view_state *s = view->view;
    double xres = 100, yres = 100;
    window_resolution(view, &xres, &yres);
    // The pixel aspect, 1 for equal resolutions; it corrects the picture where pixels are not
    // square.
    const double pa = xres / yres;
    if (view->width == 0 && view->height == 0 && s->near_view == s->far_view)
        return;
    if (kind == 1) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (s->fly_through) {
            gluPerspective(s->fly_fov, static_cast<double>(view->width) / view->height * pa,
                           s->fly_near, s->fly_far);
        } else if (view->width > view->height) {
            // The longer window side gets the wider range, so shapes keep their proportions: at
            // 800 by 400, -47 to 47 across becomes -94 to 94.
            const double r = static_cast<double>(view->width) / view->height;
            glOrtho(s->left * r, s->right * r, s->bottom * pa, s->top * pa, s->near_view,
                    s->far_view);
        } else {
            const double r = static_cast<double>(view->height) / view->width;
            glOrtho(s->left, s->right, s->bottom * r * pa, s->top * r * pa, s->near_view,
                    s->far_view);
        }
        computeWorldToScreenRatio(view);
    } else if (kind == 2) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The two stereo values shift and turn the scene in opposite directions. Here stereo_angle
        // is the shift along x and stereo_separation the turn in degrees.
        if (s->stereo == 2) {
            glTranslatef(s->stereo_angle, 0, 0);
            glRotatef(-s->stereo_separation, 0, 1, 0);
        } else if (s->stereo == 3) {
            glTranslatef(-s->stereo_angle, 0, 0);
            glRotatef(s->stereo_separation, 0, 1, 0);
        }
        if (s->fly_through) {
            // Read from the last call upwards: a point is taken relative to the eye, turned by the
            // head, and then the terrain's z axis becomes GL's upward y and its y axis points into
            // the screen.
            glRotatef(-90, 1, 0, 0);
            glMultMatrixf(s->head_matrix);
            glTranslatef(-s->eye[0], -s->eye[1], -s->eye[2]);
        }
        glGetFloatv(GL_MODELVIEW_MATRIX, s->view_matrix);
    } else if (kind == 3) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Multiplying by the stored matrix first makes new turns act about the terrain's axes;
        // multiplying by it last makes them act about the screen's.
        if (!s->screen_axes_rotation)
            glMultMatrixf(s->model_matrix);
        static const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int i = 0; i < 3; ++i) {
            if (s->rotate[i] != 0) {
                glRotatef(s->rotate[i], axes[i][0], axes[i][1], axes[i][2]);
                // The turn now lives in the model matrix, and would be added again on the next
                // call if it stayed.
                s->rotate[i] = 0;
            }
        }
        if (s->screen_axes_rotation)
            glMultMatrixf(s->model_matrix);
        glGetFloatv(GL_MODELVIEW_MATRIX, s->model_matrix);
    }
    // In fly-through the eye is a place on the terrain's own axes: the normal mode's turns of
    // the terrain (the model matrix) are not applied.
    if (!s->fly_through) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(s->view_matrix);
        glMultMatrixf(s->model_matrix);
    } else if (kind != 1) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(s->view_matrix);
    }
}

void computeProjectionView(KSM3d_view *view, Algorithm *algorithm) {
    KSM3d_view_state *s = view->view;
    s->left = -47, s->right = 47, s->bottom = -47, s->top = 47;
    // An orthographic box may reach behind the eye, so a negative near plane is valid here; the
    // perspective one needs fly_near above 0.
    s->near_view = -188;
    s->far_view = 103.4f;
    s->fly_near = 1;
    s->fly_far = 400;
    s->eye[0] = 0;
    s->eye[1] = -25;
    reSurface(view, algorithm);
}

void ksm3d_top_view(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    s->left = -47, s->right = 47, s->bottom = -47, s->top = 47;
    load_identity(s->view_matrix);
    load_identity(s->model_matrix);
    // The projection waits for ksm3d_apply_requests, while the view part is rebuilt at once.
    view->projection_update = 1;
    setProjView(2, view);
    ksm3d_draw_scene(view);
}

// The identity head matrix looks level along the terrain's y axis. The model matrix and the
// orthographic box are kept, unlike in ksm3d_reset_view.
void neutralView(KSM3d_view *view, Algorithm *algorithm) {
    KSM3d_view_state *s = view->view;
    s->fly_near = 1;
    s->fly_far = 400;
    s->fly_fov = 45;
    s->eye[0] = 0;
    s->eye[1] = -25;
    reSurface(view, algorithm);
    load_identity(s->view_matrix);
    load_identity(s->head_matrix);
    view->projection_update = 1;
    setProjView(2, view);
    ksm3d_draw_scene(view);
}

// Copies the placement from the saved view, but leaves the fly-through and stereo switches as they
// are.
void ksm3d_reset_view(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    const KSM3d_view_state *o = view->saved_view;
    s->left = o->left, s->right = o->right, s->bottom = o->bottom, s->top = o->top;
    s->near_view = o->near_view, s->far_view = o->far_view;
    s->fly_near = o->fly_near, s->fly_far = o->fly_far, s->fly_fov = o->fly_fov;
    memcpy(s->eye, o->eye, sizeof s->eye);
    s->direction = o->direction;
    memcpy(s->view_matrix, o->view_matrix, sizeof s->view_matrix);
    memcpy(s->model_matrix, o->model_matrix, sizeof s->model_matrix);
    memcpy(s->head_matrix, o->head_matrix, sizeof s->head_matrix);
    view->projection_update = 1;
    setProjView(2, view);
    ksm3d_draw_scene(view);
}

void ksm3d_to_flythru(KSM3d_view *view) {
    // A view that starts to fly takes off from over the terrain under its eye; one already
    // flying keeps its eye where it flew (or where its algorithm kept it).
    if (!view->view->fly_through)
        reSurface(view, view->algorithm);
    // Set before the rebuild, since setProjView picks the perspective projection and the head
    // matrix by this flag.
    view->view->fly_through = 1;
    setProjView(1, view);
    setProjView(2, view);
}

void ksm3d_from_flythru(KSM3d_view *view) {
    view->view->fly_through = 0;
    setProjView(1, view);
    setProjView(2, view);
}

int ksm3d_stereo_on(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    // Only the change from mono counts, so repeated calls do not raise the shared count again.
    if (s->stereo == 0) {
        if (view->config)
            ++view->config->stereo_view_count;
        view->projection_update = 1;
        if (view->surface)
            view->eye_buffer = GL_BACK_RIGHT;
        s->stereo = 3;
    }
    return 1;
}

void ksm3d_stereo_off(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    // Also runs for a view without a state, so that its share of the count is given back; the test
    // against 0 keeps the count from wrapping or going negative.
    if ((!s || s->stereo != 0) && view->config && view->config->stereo_view_count != 0) {
        --view->config->stereo_view_count;
        if (view->surface && ksm3d_make_current(view)) {
            view->eye_buffer = GL_BACK_LEFT;
            wgl::select_draw_buffer(view->context, GL_BACK_LEFT);
        }
    }
    if (s) {
        s->stereo = 0;
        view->projection_update = 1;
    }
}

// Takes radians, where doTwist takes degrees: 0.1 becomes about 5.73 degrees. Pitch turns about
// the viewer's x axis and yaw about the z axis, in that order.
void doRotate(KSM3d_view *view, float yaw, float pitch) {
    float *head = view->view->head_matrix;
    if (pitch != 0)
        premultiply_rotation(head, -pitch * kDegreesPerRadian, 1, 0, 0);
    if (yaw != 0)
        premultiply_rotation(head, yaw * kDegreesPerRadian, 0, 0, 1);
}

void doTwist(KSM3d_view *view, float degrees) {
    premultiply_rotation(view->view->head_matrix, -degrees, 0, 1, 0);
}

// Picks one row of the column-major head matrix, which is a viewer axis in terrain coordinates: 0
// right, 1 forward, 2 up. With an identity head, an approach of 5 moves the eye's y from -25 to
// -20.
static void move_eye(KSM3d_view *view, double d, int first) {
    KSM3d_view_state *s = view->view;
    for (int i = 0; i < 3; ++i)
        s->eye[i] = static_cast<float>(s->eye[i] + d * s->head_matrix[first + 4 * i]);
}

void doSlide(KSM3d_view *view, float d) {
    move_eye(view, d, 0);
}

void doApproach(KSM3d_view *view, double d) {
    move_eye(view, d, 1);
}

void doElevation(KSM3d_view *view, float d) {
    move_eye(view, d, 2);
}

// Moves the box so that the pixel's point becomes the centre: at width 800 and 0.1 per pixel, x =
// 500 shifts it by 10. The y term is reversed because window rows count downwards.
void fastPan(KSM3d_view *view, int x, int y) {
    KSM3d_view_state *s = view->view;
    const float dx = static_cast<float>(x - view->width / 2) * s->world_per_pixel_x;
    const float dy =
        static_cast<float>((view->height - view->height / 2) - y) * s->world_per_pixel_y;
    s->left += dx, s->right += dx;
    s->bottom += dy, s->top += dy;
    ksm3d_draw_scene(view);
}

void windowZoom(KSM3d_view *view, int x1, int y1, int x2, int y2) {
    // A rectangle without width or height would collapse the box.
    if (x1 == x2 || y1 == y2)
        return;
    KSM3d_view_state *s = view->view;
    y1 = view->height - y1;
    y2 = view->height - y2;
    const float xlo = static_cast<float>(x1 < x2 ? x1 : x2),
                xhi = static_cast<float>(x1 < x2 ? x2 : x1);
    const float ylo = static_cast<float>(y1 < y2 ? y1 : y2),
                yhi = static_cast<float>(y1 < y2 ? y2 : y1);
    // Taken from the box before it changes; setProjView recomputes them at the end.
    const float a = s->world_per_pixel_x, b = s->world_per_pixel_y, w = s->window_aspect;
    if (yhi - ylo < xhi - xlo) {
        // The right edge comes first because both edges are measured from the old left: with left
        // -47 and 0.1 per pixel, pixels 100 to 300 give -37 to -17.
        s->right = xhi * a + s->left;
        s->left = xlo * a + s->left;
        const float c = (yhi + ylo) * b / 2 + s->bottom;
        // The longer side of the rectangle is kept, and the other follows from the window aspect
        // around the rectangle's middle, so nothing is stretched.
        const float half = ((s->right - s->left) / w) / 2;
        s->bottom = c - half;
        s->top = c + half;
    } else {
        // The top comes first for the same reason, as both need the old bottom.
        s->top = yhi * b + s->bottom;
        s->bottom = ylo * b + s->bottom;
        const float c = (xhi + xlo) * a / 2 + s->left;
        const float half = ((s->top - s->bottom) * w) / 2;
        s->left = c - half;
        s->right = c + half;
    }
    setProjView(1, view);
    ksm3d_draw_scene(view);
}

void copyMatrix(const float *source, float *destination) {
    memcpy(destination, source, 16 * sizeof(float));
}

// Gauss-Jordan elimination on the matrix with an identity beside it, in double. The result is
// written only at the end, so source and destination may be the same array.
void invert4d(const float *source, float *destination) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = source[4 * c + r];
            a[r][c + 4] = r == c;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Looks for a row with a non-zero entry to swap onto the diagonal, since the row is
        // divided by it.
        while (p < 4 && a[p][c] == 0)
            ++p;
        // The matrix has no inverse: callback 0, if set, is told, and the destination stays
        // unchanged.
        if (p == 4) {
            if (auto report = reinterpret_cast<void (*)(int, const char *)>(ksm3d_callback(0)))
                report(4, nullptr);
            return;
        }
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination[4 * c + r] = static_cast<float>(a[r][c + 4]);
}

// The out array must not be the input vector, whose values are still read after out[0] is written.
void transform4d(const float *vector, float *out, const float *matrix) {
    for (int i = 0; i < 4; ++i) {
        float sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += matrix[4 * k + i] * vector[k];
        out[i] = sum;
    }
}

// The vector must not be zero, or the division gives NaN.
void normalize(float *x, float *y, float *z) {
    const float len = std::sqrt(*x * *x + *y * *y + *z * *z);
    *x /= len, *y /= len, *z /= len;
}

// Unit normal at p2, the negated product of p1 - p2 and p3 - p2: for (1, 0, 0), the origin and (0,
// 1, 0) it is (0, 0, -1). The points must not lie on one line, where the length is 0.
void crossProduct(float *x, float *y, float *z, const double *p1, const double *p2,
                  const double *p3) {
    const double a[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const double b[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    *x = static_cast<float>(-n[0] / len);
    *y = static_cast<float>(-n[1] / len);
    *z = static_cast<float>(-n[2] / len);
}

// Prints in storage order, so a GL matrix shows its columns as lines, with the translation in the
// last.
void printMatrix(const float *m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            ksm_printf("%f ", static_cast<double>(m[4 * r + c]));
        ksm_printf("\n");
    }
}

// A frame applies the requests that the mouse left: turn, approach, climb, then the view part;
// the model and projection requests rebuild their matrices first.
void ksm3d_apply_requests(KSM3d_view *view) {
    if (view->model_update) {
        view->model_update = 0;
        setProjView(3, view);
    }
    if (view->projection_update) {
        view->projection_update = 0;
        setProjView(1, view);
    }
    bool moved = false;
    // The turn comes before the approach, so the eye already moves along the new heading.
    if (view->turn_request) {
        doRotate(view, static_cast<float>(view->turn_amount), 0);
        view->turn_request = 0;
        moved = true;
    }
    if (view->approach_request) {
        doApproach(view, static_cast<double>(view->view->velocity) * view->view->direction);
        view->approach_request = 0;
        moved = true;
    }
    if (view->elevation_request) {
        doElevation(view, static_cast<float>(view->elevation_amount));
        view->elevation_request = 0;
        moved = true;
    }
    // One rebuild serves all the moves of the frame.
    if (moved)
        setProjView(2, view);
}

extern "C" {

// The function behind it reads the view at once, so the null test has to be made here.
void KSM3d_draw_scene(KSM3d_view *view) {
    if (view)
        ksm3d_draw_scene(view);
}
void KSM3d_reset_res(KSM3d_view *view) {
    if (view)
        ksm3d_reset_res(view);
}
void KSM3d_to_flythru(KSM3d_view *view) {
    if (view)
        ksm3d_to_flythru(view);
}
void KSM3d_from_flythru(KSM3d_view *view) {
    if (view)
        ksm3d_from_flythru(view);
}
void KSM3d_top_view(KSM3d_view *view) {
    if (view)
        ksm3d_top_view(view);
}
void KSM3d_reset_view(KSM3d_view *view) {
    if (view)
        ksm3d_reset_view(view);
}
void KSM3d_stereo_on(KSM3d_view *view) {
    if (view)
        ksm3d_stereo_on(view);
}
void KSM3d_stereo_off(KSM3d_view *view) {
    if (view)
        ksm3d_stereo_off(view);
}

} // extern "C"
