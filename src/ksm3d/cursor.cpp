// Window pixels to world points on the terrain and back, and the 3-D cursor: a cross with an
// arrow head to the north draped over the surface under the pointer, drawn straight into the
// front buffer and erased by copying the clean frame back from the back buffer.
#include "drape.h"
#include "surface.h"

#include "kestrum/platform/console.h"
#include "wgl/wgl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Maps between window pixels and world points through the projection setup and viewport kept per
// surface, and keeps a cursor on screen apart from the normal frame. Drawing the cursor drapes
// four short lines over the surface, measures the window rectangle they cover, erases the old
// cursor and only then draws into the front buffer. Erasing copies that stored rectangle from the
// back buffer, so the two share the position, rectangle and flags held in the surface record. The
// colour is shared by all views.
uint8_t cursor_colour[3] = {255, 0, 0};

// GL can hold several error flags and hands out one per call, hence the loop. Without a current
// context there is nothing to ask, so it returns first.
void report_gl_errors(const char *prefix) {
    if (!wgl::current())
        return;
    FILE *err = ksm_ReturnStdErr();
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        fprintf(err, "%s%s\n", prefix, reinterpret_cast<const char *>(gluErrorString(e)));
        fflush(err);
    }
}

// A polyline of world points as the drape takes them.
struct Line {
    // Comes from malloc because ksm3d_drape_vec_mesh frees it and puts a new array, with a new
    // count, in its place.
    double *points = nullptr;
    int count = 0;
    // Takes x, y pairs, so {0, 5, 10, 5} gives two points. The number of values must be even, as
    // the loop steps by two until it meets the end exactly.
    Line(std::initializer_list<double> xy) {
        count = static_cast<int>(xy.size() / 2);
        points = static_cast<double *>(malloc(sizeof(double) * 3 * static_cast<size_t>(count)));
        int k = 0;
        for (auto it = xy.begin(); it != xy.end(); it += 2, ++k) {
            points[3 * k] = *it;
            points[3 * k + 1] = *(it + 1);
            points[3 * k + 2] = 0;
        }
    }
    // A copy would free the same points twice.
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;
    ~Line() { free(points); }
};

} // namespace

// Surfaces count from 1 here. On failure wx and wy become 0 and depth keeps its old value.
bool ksm3d_world_to_win(KSM3d_view *view, unsigned surface, double x, double y, double z,
                        double *wx, double *wy, double *depth) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || surface < 1 || surface > m->surface_count) {
        *wx = *wy = 0;
        return false;
    }
    const sinfo &s = m->surfaces[surface - 1];
    double px = 0, py = 0, pz = 0;
    // The projected row counts from the bottom and the window's from the top: with height 600, py
    // 10.7 becomes row 589.
    ksm3d_project(x, y, z, s.project_setup, s.viewport, &px, &py, &pz);
    *wx = px;
    *wy = view->height - std::trunc(py) - 1;
    *depth = pz;
    return true;
}

// Finds the surface number at the pixel, reads the depth there and unprojects both. On failure
// world is left at 0, 0, 0, which ksm3d_draw_cursor takes as no hit.
bool ksm3d_win_to_world(KSM3d_view *view, int x, int y, Dscoord *world) {
    // Clears errors left by earlier calls, so that the reports below name only those raised here.
    if (wgl::current())
        while (glGetError() != GL_NO_ERROR) {
        }
    world->x = world->y = world->z = 0;
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || !ksm3d_make_current(view))
        return false;
    const unsigned s = lod_surfpix_read_bits(m, x, y);
    if (s == 0 || s > m->surface_count)
        return false;
    const int row = view->height - y - 1;
    if (view->context)
        wgl::select_read_buffer(view->context, GL_FRONT);
    // Starts at the far plane, so a read that fails counts as background.
    float depth = 1;
    glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (depth >= 1.0f) {
        report_gl_errors("ksm3d_win_to_world(): ");
        return false;
    }
    const sinfo &si = m->surfaces[s - 1];
    ksm3d_unproject(x, row, depth, si.unproject_setup, si.viewport, &world->x, &world->y,
                    &world->z);
    report_gl_errors("ksm3d_win_to_world(): ");
    return true;
}

// Works only in the state that drawing also demands; otherwise the flags stay up and a later call
// can still erase.
void ksm3d_undraw_cursor(KSM3d_view *view) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || m->busy || m->level != m->tile_size)
        return;
    static const unsigned from[2] = {GL_BACK_LEFT, GL_BACK_RIGHT},
                          to[2] = {GL_FRONT_LEFT, GL_FRONT_RIGHT};
    bool erased = false;
    for (int eye = 0; eye < 2; ++eye)
        if (m->cursor_drawn[eye]) {
            const int *r = m->cursor_rect[eye];
            lod_cp_buffers(view, to[eye], from[eye], r[0], r[1], r[2], r[3], 1, 0);
            m->cursor_drawn[eye] = 0;
            erased = true;
        }
    if (erased && view->context)
        wgl::present(view->context);
}

void ksm3d_draw_cursor(KSM3d_view *view, int x, int y, const Dscoord *world) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || m->busy || x < 0 || y < 0 || x >= view->width || y >= view->height ||
        m->level != m->tile_size || !world)
        return;
    const bool drawn = m->cursor_drawn[0] || m->cursor_drawn[1];
    if (drawn && world->x == m->cursor_position.x && world->y == m->cursor_position.y &&
        world->z == m->cursor_position.z)
        return;
    // This is the point a failed ksm3d_win_to_world leaves behind.
    if (world->x == 0 && world->y == 0 && world->z == 0)
        return;
    const unsigned s = lod_surfpix_read_bits(m, x, y);
    if (s == 0 || s > m->surface_count)
        return;
    sinfo &si = m->surfaces[s - 1];
    // Stronger vertical scaling needs less lift: up to 100 it is 2, at 400 it is 0.5. NaN is
    // tested first because std::max would pass it on.
    const double lift = std::isnan(si.zscale) ? 1.0 : 2 / (std::max(si.zscale, 100.0) / 100);
    const double x0 = world->x, y0 = world->y, w = m->extent_width, h = m->extent_height;
    // For an extent 1000 wide the arms reach 50 to each side, and the arrow head 12.5.
    Line lines[4] = {{x0 - w / 20, y0, x0 + w / 20, y0},
                     {x0, y0 - h / 20, x0, y0 + h / 20},
                     {x0, y0 + h / 20, x0 + w / 80, y0 + h / 20 - h / 80},
                     {x0, y0 + h / 20, x0 - w / 80, y0 + h / 20 - h / 80}};
    for (Line &l : lines)
        ksm3d_drape_vec_mesh(view, static_cast<int>(s - 1), &l.points, &l.count, lift);
    m->cursor_position = *world;
    std::vector<Dscoord> plumb;
    auto outside = [&](const Dscoord &p) {
        double wx = 0, wy = 0, wz = 0;
        ksm3d_world_to_win(view, s, p.x, p.y, p.z, &wx, &wy, &wz);
        return wx < 0 || wx > view->width || wy < 0 || wy > view->height;
    };
    // With several surfaces a vertical line through the point is added, stretched both ways until
    // it leaves the window. A height of 0 would give a step that never moves, so 1 replaces it;
    // the limit of 1000 steps ends the search when the line hardly moves on screen.
    if (m->surface_count > 1) {
        Dscoord down = *world, up = *world;
        const double step_down = si.min_height == 0 ? 1 : std::fabs(si.min_height);
        const double step_up = si.max_height == 0 ? 1 : std::fabs(si.max_height);
        for (int k = 0; k < 1000 && !outside(down); ++k)
            down.z -= step_down;
        for (int k = 0; k < 1000 && !outside(up); ++k)
            up.z += step_up;
        plumb = {down, up};
    }
    int lo_x = view->width, lo_y = view->height, hi_x = 0, hi_y = 0;
    auto take = [&](double px, double py, double pz) {
        double wx = 0, wy = 0, wz = 0;
        ksm3d_world_to_win(view, s, px, py, pz, &wx, &wy, &wz);
        const int ix = static_cast<int>(wx), iy = static_cast<int>(wy);
        lo_x = std::min(lo_x, ix), lo_y = std::min(lo_y, iy);
        hi_x = std::max(hi_x, ix), hi_y = std::max(hi_y, iy);
    };
    for (const Dscoord &p : plumb)
        take(p.x, p.y, p.z);
    for (const Line &l : lines)
        for (int k = 0; k < l.count; ++k)
            take(l.points[3 * k], l.points[3 * k + 1], l.points[3 * k + 2]);
    // Must come before the rectangle is overwritten, since it still describes the old cursor.
    ksm3d_undraw_cursor(view);
    int *r = m->cursor_rect[0];
    // Two pixels of margin on each side take in the line width and smoothing: 100 to 140 gives
    // start 98 and width 45.
    r[0] = lo_x - 2, r[1] = lo_y - 2, r[2] = hi_x - lo_x + 5, r[3] = hi_y - lo_y + 5;
    ksm3d_make_current(view);
    // Keeps the cursor out of the depth buffer, from which ksm3d_win_to_world reads the terrain.
    glDepthMask(GL_FALSE);
    glEnable(GL_LINE_SMOOTH);
    glColor3ub(cursor_colour[0], cursor_colour[1], cursor_colour[2]);
    const unsigned was = view->context ? wgl::selected_draw_buffer(view->context) : GL_BACK;
    if (view->context)
        wgl::select_draw_buffer(view->context, GL_FRONT);
    ksm3d_push_sinfo_matrix(m, &si);
    glLineWidth(2);
    for (const Line &l : lines) {
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k < l.count; ++k)
            glVertex3d(l.points[3 * k], l.points[3 * k + 1], l.points[3 * k + 2]);
        glEnd();
    }
    glLineWidth(1);
    if (plumb.size() == 2) {
        glBegin(GL_LINES);
        for (const Dscoord &p : plumb)
            glVertex3d(p.x, p.y, p.z);
        glEnd();
    }
    ksm3d_pop_sinfo_matrix(&si);
    report_gl_errors("ksm3d_draw_cursor(): ");
    glDisable(GL_LINE_SMOOTH);
    glDepthMask(GL_TRUE);
    glFinish();
    if (view->context) {
        wgl::present(view->context);
        wgl::select_draw_buffer(view->context, was);
    }
    // Set last, as ksm3d_undraw_cursor above clears it.
    m->cursor_drawn[0] = 1;
}

// Red sits in the lowest byte and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue
// 255.
void ksm3d_set_cursor_colour(uint32_t colour) {
    cursor_colour[0] = static_cast<uint8_t>(colour);
    cursor_colour[1] = static_cast<uint8_t>(colour >> 8);
    cursor_colour[2] = static_cast<uint8_t>(colour >> 16);
}

void ksm3d_get_cursor_colour(uint8_t *colour) {
    colour[0] = cursor_colour[0], colour[1] = cursor_colour[1], colour[2] = cursor_colour[2];
}

const char *ksm3d_pref_name(KSM3d_view *, const char *name) {
    return name;
}

extern "C" {

int KSM3d_win_to_world(KSM3d_view *view, int x, int y, Dscoord *world) {
    return ksm3d_win_to_world(view, x, y, world) ? 1 : 0;
}
// A negative surface becomes 0, which ksm3d_world_to_win refuses.
int KSM3d_world_to_win(KSM3d_view *view, int surface, double x, double y, double z, double *wx,
                       double *wy, double *depth) {
    return ksm3d_world_to_win(view, surface < 0 ? 0u : static_cast<unsigned>(surface), x, y, z, wx,
                              wy, depth)
               ? 1
               : 0;
}
void KSM3d_draw_cursor(KSM3d_view *view, int x, int y, const Dscoord *world) {
    ksm3d_draw_cursor(view, x, y, world);
}
void KSM3d_undraw_cursor(KSM3d_view *view) {
    ksm3d_undraw_cursor(view);
}
void KSM3d_set_cursor_colour(uint8_t red, uint8_t green, uint8_t blue) {
    ksm3d_set_cursor_colour(red | (green << 8) | (static_cast<uint32_t>(blue) << 16));
}
void KSM3d_get_cursor_colour(uint8_t *red, uint8_t *green, uint8_t *blue) {
    uint8_t c[3];
    ksm3d_get_cursor_colour(c);
    *red = c[0], *green = c[1], *blue = c[2];
}

} // extern "C"
