// The level-of-detail server: a view's terrain drawn as a resumable pass over its surfaces and
// their tiles, synchronously for interactive frames and in time slices in the GUI thread while
// the level is refined to full detail; and the frame timing that learns the triangles a frame
// may draw and chooses the level from them.
#include "surface.h"

#include "kestrum/platform/system_info.h"
#include "wgl/wgl.h"

#include <GL/gl.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// Draws a view's terrain as a state machine whose position is kept in the mri, so a pass can stop
// between steps and resume later. lod_server_step runs the current state: 0 begins the frame, 1
// enters a surface, 2 draws its tiles, 3 leaves it, 4 composites and moves to the next surface, 5
// ends the frame, and 6 means done. lod_server_process_info repeats steps until its allowance is
// spent, then picks the next level. ksm3d_draw_geom calls it directly for interactive frames; with
// autolevel on, a reposted task does so while the mri is busy, holding this record.
// lod_server_end_frame turns measured times into the triangle budget that choose_level reads.
struct lod_server_record {
    mri *m = nullptr;
    uint8_t stop = 0;
};

namespace {

using PostCallback = void (*)(void (*)(void *), void *);

// kAuto is a request and not a way of drawing: state 0 of lod_server_step replaces it with
// kColorfill or kTextured before the frame is begun.
constexpr int kWireframe = 3, kColorfill = 7, kTextured = 8, kAuto = 9;

// Indexed by lod_server_dmode_index, with 0 meaning no override. The environment is read once, by
// the first lod_start_server call.
int overrides[3] = {0, 0, 0};
bool overrides_read = false;
// -1 means not looked up yet; the first lod_server_end_frame settles it to 0 or 1.
int show_frame_rate = -1;
int copy_buffers = -1;

// A budget override: a whole number, else none.
int read_override(const char *name) {
    const char *text = getenv(name);
    if (!text || !*text)
        return 0;
    // strtol reports overflow through errno and leaves it alone on success, so an old value has to
    // be cleared first.
    errno = 0;
    char *end = nullptr;
    const long v = strtol(text, &end, 10);
    // The whole text must be a number: "5000" gives 5000, while "5000x" leaves end at the x and
    // gives 0, as do "-5" and a value above INT_MAX.
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}

double now_us() {
    return fast_time();
}

// t0 must come from now_us. A double holds a 32-bit value exactly, so the cast back to the
// counter's type loses nothing.
double since(double t0) {
    return time_to_now(static_cast<uint32_t>(t0));
}

// Null when the index is past the last surface, as with no surfaces. State 0 sends an empty mri
// straight to state 5, so the surface states are not entered for it.
sinfo *current(mri *m) {
    return m->current_surface < m->surface_count ? &m->surfaces[m->current_surface] : nullptr;
}

// Level v draws v samples along a tile's side, so the tile size itself is full detail.
int full_level(const mri *m) {
    return m->tile_size;
}

// autolevel_at_start is the copy of view->autolevel taken in state 0. Testing the copy keeps
// timing and display lists consistent through a pass when autolevel is switched in the middle of
// it.
bool interactive(const mri *m) {
    return !m->offscreen && !m->autolevel_at_start;
}

// Level 2 is the coarsest and has index 0, hence v - 2. Zero stands both for missing counts and
// for a level whose samples form no triangle.
unsigned total_at(const sinfo *s, int v) {
    return s->triangle_counts && v >= 2 ? s->triangle_counts[v - 2] : 0;
}

// GL may queue commands and return at once; waiting here makes the elapsed time read next include
// the drawing itself. Refinement and off-screen passes are not measured and skip the wait.
void finish_if(bool timed) {
    if (timed)
        glFinish();
}

void draw_extras(mri *m, sinfo *s) {
    KSM3d_view *view = m->owner;
    // The three states are saved here and put back at the end, because the lines below need plain
    // colours while the tiles that follow rely on the surface's own settings.
    const bool blend = glIsEnabled(GL_BLEND), light = glIsEnabled(GL_LIGHTING),
               tex = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    if (!m->abandoned)
        ksm3d_draw_vectors_ksv(view, s);
    // Besides the view's own request, the box stands in on screen for a coloured surface that
    // yields no triangles at this level, which would otherwise leave nothing visible.
    const bool box = (view->view && view->view->display_bbox) ||
                     (!m->offscreen && total_at(s, m->level) == 0 && s->has_colour);
    if (box) {
        glLineWidth(1);
        glColor3ub(m->box_colour[0], m->box_colour[1], m->box_colour[2]);
        const Dscoord *c = m->grid_corners;
        for (float z : {s->max_height, s->min_height}) {
            glBegin(GL_LINE_STRIP);
            // Five vertices with i % 4 visit corners 0, 1, 2, 3, 0 and so close the outline.
            for (int i = 0; i <= 4; ++i)
                glVertex3d(c[i % 4].x, c[i % 4].y, z);
            glEnd();
        }
        glBegin(GL_LINES);
        for (int i = 1; i < 4; ++i) {
            glVertex3d(c[i].x, c[i].y, s->max_height);
            glVertex3d(c[i].x, c[i].y, s->min_height);
        }
        glEnd();
    }
    if (blend)
        glEnable(GL_BLEND);
    if (light)
        glEnable(GL_LIGHTING);
    if (tex)
        glEnable(GL_TEXTURE_2D);
}

void begin_frame(mri *m) {
    KSM3d_view *view = m->owner;
    KSM3d_view_state *st = view->view;
    if (m->offscreen)
        ksm3d_make_current(view);
    ksm3d_draw_buffer(view, true);
    // The front and back right buffers count as the right eye, anything else as the left.
    // lod_server_process_info and lod_server_end_frame compare eye_buffer with just these two
    // values.
    m->eye_buffer = view->eye_buffer == GL_BACK_RIGHT || view->eye_buffer == GL_FRONT_RIGHT
                        ? GL_BACK_RIGHT
                        : GL_BACK_LEFT;
    // A NaN height marks an eye that has no position yet. On screen the requests are raised here,
    // ahead of the ksm3d_apply_requests call below, so that this same frame sees them; off screen
    // the eye simply goes to the origin.
    if (std::isnan(st->eye[2])) {
        st->eye[0] = st->eye[1] = 0;
        if (!m->offscreen) {
            ksm3d_resurface(view, m->current_surface);
            view->projection_update = 1;
            view->approach_request = 1;
            view->elevation_request = 1;
        } else {
            st->eye[2] = 0;
        }
    }
    ksm3d_apply_requests(view);
    glEnable(GL_DEPTH_TEST);
    // In stereo state 3 neither colour nor depth is cleared, so what the buffers hold stays under
    // this pass.
    if (!(st->stereo != 0 && st->stereo == 3))
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLineWidth(1);
    // With lighting on, GL takes colours from the material and ignores glColor unless this is
    // enabled; the vertex colours of the mesh depend on it.
    glEnable(GL_COLOR_MATERIAL);
    if (st->fog_on && st->fly_through)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glShadeModel(GL_SMOOTH);
    m->lighting = st->all_lights_off == 0;
    if (m->lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    if (m->dmode == kTextured)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

// Picks the level for the coming pass. Interactive frames take it from the triangle budget with
// some hysteresis, so that small timing changes do not make the terrain flicker between levels. A
// refinement pass keeps the level lod_server_process_info set, unless a reset was asked for.
void choose_level(mri *m) {
    const int n = full_level(m);
    if (!m->autolevel_at_start) {
        if (m->frame_time == 0)
            m->frame_time = fast_time();
        double h = 2.0;
        // Refinement has raised m->level since the last interactive frame, so the level saved
        // before it is the right one to compare with. The factor 1.1 lets this first frame rise
        // more readily than the usual 2.
        if (m->saved_level) {
            m->level = m->saved_level;
            h = 1.1;
            m->saved_level = 0;
        }
        const double t = lod_calc_size(m);
        const int ft = static_cast<int>(std::floor(t));
        // A lower level is taken at once, a higher one only if the gain is large. From level 20,
        // with one full tile visible and h at 2, a result of 18 is taken; 25 is not, as its 1152
        // triangles are below twice the present 722; 28 is, with 1458 against 1444.
        if (t < m->level)
            m->level = ft;
        else if (t > h * m->level)
            m->level = ft;
        else if (lod_calc_ntri_fromv_vis(m, ft) > h * lod_calc_ntri_fromv_vis(m, m->level))
            m->level = ft;
    } else if (m->reset_resolution) {
        m->level = static_cast<int>(std::floor(lod_calc_size(m)));
        for (unsigned k = 0; k < m->surface_count; ++k) {
            const sinfo &s = m->surfaces[k];
            if (!s.has_colour)
                continue;
            // A sparse surface may have no triangles at the budget's level because the chosen
            // samples miss its data. The level rises until this surface shows something or full
            // detail is reached; it is shared, so later surfaces start from the raised value.
            while (total_at(&s, m->level) == 0 && m->level < n)
                ++m->level;
        }
        m->reset_resolution = 0;
    }
    // The count tables are indexed by v - 2 and mesh steps divide by v - 1, so a level below 2
    // must not get through.
    m->level = std::max(2, std::min(m->level, n));
}

// Must run before choose_level, whose comparison of visible triangles sums just the tiles marked
// here. Off-screen tiles get their flag in lod_server_next_tile instead.
void mark_visibility(mri *m) {
    KSM3d_view *view = m->owner;
    const int rect[4] = {0, 0, view->width, view->height};
    for (unsigned k = 0; k < m->surface_count; ++k) {
        sinfo *s = &m->surfaces[k];
        ksm3d_push_sinfo_matrix(m, s);
        for (mri_tile *t = s->tiles; t; t = t->next)
            t->visible = ksm3d_tile_vis_mat(view, s, t, s->project_setup, s->viewport, rect) != 0;
        ksm3d_pop_sinfo_matrix(s);
    }
}

// Refinement passes still to come from the current level.
long passes_to_come(const mri *m) {
    long p = 1;
    int u = full_level(m);
    // Halves from full detail while the result stays above the current level. From level 10 of 64,
    // u goes 64, 32, 16 and stops because 8 is not above 10, giving 3: the passes at 16, 32 and
    // 64. lod_server_process_info uses the same halving, so the two must change together.
    while (u > 2 && u > m->level && u / 2 > m->level) {
        u /= 2;
        ++p;
    }
    return p;
}

} // namespace

// Modes other than wireframe and colour fill share index 2 with textured. m->timings holds four
// groups of three by this index: overhead from 0, draw time from 3, triangles from 6 and the
// budget from 9.
int lod_server_dmode_index(const mri *m) {
    return m->dmode == kWireframe ? 0 : m->dmode == kColorfill ? 1 : 2;
}

// A grid of v x v samples has (v - 1) squared cells of two triangles each, so v = 5 gives 32.
// Tiles with missing data give fewer, which is why the level choice uses the stored counts.
double lod_calc_ntri(int v) {
    return 2.0 * (v - 1) * (v - 1);
}

double lod_calc_ntri_fromv(const mri *m, int v) {
    double sum = 0;
    for (unsigned k = 0; k < m->surface_count; ++k)
        sum += total_at(&m->surfaces[k], v);
    return sum;
}

double lod_calc_ntri_fromv_vis(const mri *m, int v) {
    double sum = 0;
    // Guards the index v - 2 below, since the level passed in may not be clamped yet.
    if (v < 2)
        return 0;
    for (unsigned k = 0; k < m->surface_count; ++k)
        for (const mri_tile *t = m->surfaces[k].tiles; t; t = t->next)
            if (t->visible && t->triangle_counts)
                sum += t->triangle_counts[v - 2];
    return sum;
}

// Finds the level whose triangle count over the surfaces fits the budget of the current mode. With
// no budget measured yet, or no owner, it answers 2, the coarsest level.
double lod_calc_size(const mri *m) {
    const double b = m->timings[9 + lod_server_dmode_index(m)];
    if (!m->owner || b == 0)
        return 2.0;
    const int n = full_level(m);
    double result = 2.0;
    if (n > 2)
        for (int v = 2; v + 1 < n; ++v) {
            const double c = lod_calc_ntri_fromv(m, v), c1 = lod_calc_ntri_fromv(m, v + 1);
            // Stops at the pair of levels that encloses the budget. For one full tile, levels 4
            // and 5 have 18 and 32 triangles, so a budget of 20 gives 4.
            if (c <= b && b <= c1) {
                result = v;
                break;
            }
            // Remembers the highest level known to fit, for a budget beyond the last pair. With
            // tile size 33 the last pair is 31 and 32, so a very large budget gives 32.
            if (c1 <= b)
                result = v + 1;
        }
    return std::floor(std::max(2.0, result));
}

// Formats into a fixed buffer; vsnprintf cuts longer text at 1023 characters and still terminates
// it.
void lod_server_printf(mri *m, int x, int y, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ksm3d_print_string_bitfont_2d(m->owner, static_cast<float>(x), static_cast<float>(y), text);
}

// Undoes the texture matrix of lod_server_load_tex. The depth count tells whether one was pushed,
// because tiles drawn without texture matrices have none to pop. The modelview matrix is current
// again afterwards.
void lod_server_unload_tex(mri *m) {
    if (m->dmode == kTextured && m->texture_loaded && lod_texture_matrix_depth > 0) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        --lod_texture_matrix_depth;
    }
    m->texture_loaded = 0;
}

// Pairs with lod_server_push_tile. Clearing the flag matters as much as the pop: state 2 takes a
// set flag to mean that a tile is half drawn.
void lod_server_pop_info(mri *m) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    m->tile_matrix_pushed = 0;
}

void lod_server_pop(mri *m) {
    // Pairs with lod_server_push_surface, which pushed this surface's matrix and may have enabled
    // blending, so current_surface must not change between the two.
    if (sinfo *s = current(m))
        ksm3d_pop_sinfo_matrix(s);
    glDisable(GL_BLEND);
}

// Fills draw_order with the surfaces to draw, largest key first, and on the way settles each
// surface's vertical scale and offset. The scale has to be known before the projection that gives
// the key.
void lod_calc_surf_order(mri *m) {
    // Allocated on first use and kept; the size of at least 1 lets an mri without surfaces have a
    // valid array.
    if (!m->draw_order)
        m->draw_order = new unsigned[m->surface_count ? m->surface_count : 1]();
    KSM3d_view *view = m->owner;
    std::vector<double> key(m->surface_count);
    for (unsigned i = 0; i < m->surface_count; ++i) {
        sinfo &s = m->surfaces[i];
        // NaN stands for no request. Together with the test below, this keeps the scale at 0.0001
        // or more, so it is never zero or negative.
        s.zscale = std::isnan(s.zscale_requested) ? 0.0001 : s.zscale_requested;
        if (s.zscale < 0.0001)
            s.zscale = 0.0001;
        s.zoffset = std::isnan(s.zoffset_requested) ? 0 : s.zoffset_requested;
        if (m->offscreen) {
            // This pair is an empty range, meaning that the heights have not been measured. Each
            // tile's data is made, its range merged and the data freed again before the next tile,
            // which keeps just one tile's images in memory at a time.
            if (s.min_height == FLT_MAX && s.max_height == -FLT_MAX) {
                for (mri_tile *t = s.tiles; t; t = t->next) {
                    ksm3d_setup_tile_data(m, t, 1);
                    if (t->image) {
                        s.min_height = std::min(s.min_height, t->image->min_height);
                        s.max_height = std::max(s.max_height, t->image->max_height);
                        ksm3d_free_image_contents(view, t->image);
                    }
                }
                if (s.min_height <= s.max_height)
                    s.centre_z = (static_cast<double>(s.min_height) + s.max_height) / 2;
            }
            ksm3d_setup_scale_info(m, &s, nullptr);
        }
        // current_surface is lent to surface i while its matrices are in place and put back
        // afterwards.
        const unsigned saved = m->current_surface;
        m->current_surface = i;
        ksm3d_push_sinfo_matrix(m, &s);
        double wx = 0, wy = 0, wz = 0;
        ksm3d_project(s.centre.x, s.centre.y, s.centre_z, s.project_setup, s.viewport, &wx, &wy,
                      &wz);
        ksm3d_pop_sinfo_matrix(&s);
        m->current_surface = saved;
        // Normally the key is the window depth of the surface's centre, so distant surfaces come
        // first, as blending needs. In fly-through it is the centre's vertical distance from the
        // middle of the window.
        key[i] = view->view && view->view->fly_through ? std::fabs(wy - view->height / 2)
                                                       : std::fabs(wz);
        m->draw_order[i] = i;
    }
    const unsigned n = m->surface_count;
    // The test n > 1 comes first because n - 1 would wrap for an unsigned zero. Keys 0.2, 0.9, 0.5
    // give the order 1, 2, 0, and equal keys keep their order since the comparison is strict.
    for (unsigned sweep = 0; n > 1 && sweep < n - 1; ++sweep)
        for (unsigned j = 0; j + 1 < n; ++j)
            if (key[m->draw_order[j]] < key[m->draw_order[j + 1]])
                std::swap(m->draw_order[j], m->draw_order[j + 1]);
}

void lod_server_end_frame(mri *m) {
    KSM3d_view *view = m->owner;
    KSM3d_view_state *st = view->view;
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    if (show_frame_rate < 0)
        show_frame_rate = getenv("KSM3D_SHOWFRATE") != nullptr;
    const bool inter = interactive(m);
    const bool stereo = st && st->stereo != 0;
    // In stereo the buffers are swapped once per pair of eyes, after the right one. An abandoned
    // pass shows nothing, so the previous picture stays up.
    if (!m->abandoned && (!stereo || m->eye_buffer == GL_BACK_RIGHT)) {
        if (m->autolevel_at_start && !m->final_pass && !m->offscreen) {
            const long p = passes_to_come(m);
            // Lets the message pass the depth test over terrain already drawn; the usual
            // comparison is put back below.
            glDepthFunc(GL_ALWAYS);
            for (int eye = 0; eye < (stereo ? 2 : 1); ++eye) {
                if (view->context)
                    wgl::select_draw_buffer(view->context, GL_BACK);
                // The text is drawn in black one pixel to each side of (1, 4) and then in white on
                // top, which keeps it readable on light terrain.
                static const int outline[4][2] = {{0, 4}, {1, 5}, {2, 4}, {1, 3}};
                glColor3f(0, 0, 0);
                for (const auto &o : outline)
                    lod_server_printf(m, o[0], o[1], "Regenerating Terrain %ld...", p);
                glColor3f(1, 1, 1);
                lod_server_printf(m, 1, 4, "Regenerating Terrain %ld...", p);
            }
            glDepthFunc(GL_LEQUAL);
        }
        // Taken ahead of the flush, so that the wait for outstanding drawing counts as swap time.
        const double t_swap = now_us();
        glFlush();
        glFinish();
        ksm3d_swap_buffers(view);
        if (inter) {
            const int d = lod_server_dmode_index(m);
            const double now = now_us();
            m->t_total =
                m->frame_time
                    ? static_cast<double>(ksm_fast_time_difference(m->frame_time, fast_time()))
                    : 0;
            m->frame_time = static_cast<uint32_t>(now);
            if (m->t_draw == 0)
                m->t_draw = 1;
            // Tiles load their textures inside the timed tile step, so t_draw contains t_texture
            // and has to give it up.
            m->t_draw -= m->t_texture;
            m->t_swap = since(t_swap);
            // Keeps the overhead, t_total - t_draw, from going negative when the frame start is
            // unknown.
            m->t_total = std::max(m->t_total, m->t_draw);
            m->t_misc = m->t_total -
                        (m->t_push + m->t_clear + m->t_texture + m->t_draw + m->t_swap + m->t_pop);
            double *av_overhead = &m->timings[0], *av_draw = &m->timings[3],
                   *av_tri = &m->timings[6], *budget = &m->timings[9];
            // Frames that built display lists or textures are slower than the ones that follow, so
            // they stay out of the sums.
            if (!m->not_representative) {
                m->acc_overhead[d] += m->t_total - m->t_draw;
                m->acc_draw[d] += m->t_draw;
                m->acc_triangles[d] += m->triangles_drawn;
                ++m->frame_count[d];
            }
            const int rate = std::max(1, ksm3d_framerate);
            // Once as many frames have counted as the target rate, their sums are blended half and
            // half with the old ones: 100000 and 140000 give 120000. These are sums over that many
            // frames and not means per frame.
            if (m->frame_count[d] >= static_cast<unsigned>(rate)) {
                m->frame_count[d] = 0;
                av_overhead[d] = (av_overhead[d] + m->acc_overhead[d]) / 2;
                av_draw[d] = (av_draw[d] + m->acc_draw[d]) / 2;
                av_tri[d] = (av_tri[d] + m->acc_triangles[d]) / 2;
                m->averages_given[d] = 1;
                m->acc_overhead[d] = m->acc_draw[d] = m->acc_triangles[d] = 0;
                double *stats = ksm3d_speed_statistics();
                stats[d * 4 + 0] = av_overhead[d];
                stats[d * 4 + 1] = av_draw[d];
                stats[d * 4 + 2] = av_tri[d];
                // This is still the budget from before the frame; the new one is worked out below.
                stats[d * 4 + 3] = budget[d];
            }
            // The budget is the time left in a frame after overhead, times triangles per
            // microsecond. At 10 frames a second the period is 100000; with 20000 of overhead and
            // 0.5 triangles per microsecond, 80000 * 0.5 gives 40000 triangles.
            double period = std::floor(1000000.0 / rate), c = 0, r = 0;
            if (m->averages_given[d]) {
                c = av_overhead[d] / rate;
                r = av_tri[d] / av_draw[d];
            } else {
                c = m->acc_overhead[d] / m->frame_count[d];
                r = m->acc_triangles[d] / m->acc_draw[d];
            }
            // When overhead alone exceeds the period, the target rate is given up for one that
            // leaves a tenth of the overhead for drawing: 150000 stretches the period to 165000
            // and leaves 15000.
            if (period < c)
                period = std::floor(1.1 * c);
            double b = (period - c) * r;
            // NaN comes from zero over zero when no frame has counted yet. It and tiny or negative
            // results become 10, so the budget stays usable.
            if (std::isnan(b) || b < 10)
                b = 10;
            if (overrides[d] != 0)
                b = overrides[d];
            budget[d] = b;
        }
        // The figures go straight to the front buffer after the swap, outside the measured frame,
        // and the back buffer is selected again for the next one.
        if (show_frame_rate && inter && view->context) {
            wgl::select_draw_buffer(view->context, GL_FRONT);
            glColor3f(1, 1, 1);
            const double s = 1e-6;
            const struct {
                const char *label;
                double value;
            } left[] = {{"Total:", m->t_total},     {"Const:", m->t_total - m->t_draw},
                        {"Misc:", m->t_misc},       {"Swap:", m->t_swap},
                        {"Pop:", m->t_pop},         {"Draw:", m->t_draw},
                        {"Texture:", m->t_texture}, {"Push:", m->t_push},
                        {"Clear:", m->t_clear}};
            int y = 4;
            for (const auto &row : left) {
                lod_server_printf(m, 1, y, "%s", row.label);
                lod_server_printf(m, 160, y, "%.4lfs", row.value * s);
                y += 18;
            }
            const int d = lod_server_dmode_index(m);
            const double total = m->t_total > 0 ? m->t_total : 1;
            lod_server_printf(m, 301, 4, "CSize:");
            lod_server_printf(m, 460, 4, "%ldv", static_cast<long>(m->level));
            lod_server_printf(m, 301, 22, "AvTc:");
            lod_server_printf(m, 460, 22, "%ldv", static_cast<long>(m->timings[9 + d]));
            lod_server_printf(m, 301, 40, "Tc:");
            lod_server_printf(m, 460, 40, "%ldv", static_cast<long>(m->triangles_drawn));
            lod_server_printf(m, 301, 58, "Pc:");
            lod_server_printf(m, 460, 58, "%ld Tri/s",
                              static_cast<long>(m->triangles_drawn * 1e6 / total));
            lod_server_printf(m, 301, 76, "Fr:");
            lod_server_printf(m, 460, 76, "%.2lffps", 1e6 / total);
            glFinish();
            wgl::present(view->context);
            wgl::select_draw_buffer(view->context, GL_BACK);
        }
        if (copy_buffers < 0)
            copy_buffers = 1; // KSM3D_NT351_COPY_BUFFERS concerns Windows NT 3.51 only
        if (m->final_pass && copy_buffers && !m->offscreen)
            lod_cp_buffers(view, GL_BACK, GL_FRONT, 0, 0, view->width, view->height, 1, 0);
    }
    m->cursor_drawn[m->eye_buffer != GL_BACK_LEFT ? 1 : 0] = 0;
    // Reached for abandoned passes too; state 6 is what ends the loop in lod_server_process_info.
    m->pass_state = 6;
}

void lod_server_step(mri *m, int &allowance, int rows) {
    KSM3d_view *view = m->owner;
    const bool timed = interactive(m);
    const double t0 = now_us();
    switch (m->pass_state) {
    case 0: {
        m->triangles_drawn = m->tiles_drawn = 0;
        // Remembers which request this pass answers. A later increase of frame_requests shows
        // lod_server_process_info that the refinement is out of date.
        m->frame_requests_copy = m->frame_requests;
        m->dmode = view->draw_mode;
        // Auto mode draws interactive frames without textures and uses them for refinement and
        // off-screen passes.
        if (m->dmode == kAuto)
            m->dmode = !view->autolevel && !m->offscreen ? kColorfill : kTextured;
        view->draw_mode_in_effect = m->dmode;
        begin_frame(m);
        if (!m->offscreen) {
            // The order matters: the level choice needs the visibility flags and the fresh copy of
            // autolevel, and final_pass needs the chosen level.
            mark_visibility(m);
            m->autolevel_at_start = view->autolevel ? 1 : 0;
            choose_level(m);
            m->final_pass = view->autolevel && m->level == full_level(m);
        } else {
            m->level = full_level(m);
        }
        m->not_representative = 0;
        if (!m->abandoned)
            lod_calc_surf_order(m);
        m->order_position = 0;
        m->current_surface = m->surface_count ? m->draw_order[0] : 0;
        if (!m->abandoned && m->final_pass)
            lod_setup_surfpix(m, view->width, view->height);
        m->t_push = m->t_pop = m->t_texture = m->t_draw = m->t_misc = m->t_composite = 0;
        // With no surfaces there is nothing to push or draw, so the pass goes directly to its end.
        m->pass_state = m->surface_count ? 1 : 5;
        finish_if(timed);
        m->t_clear = since(t0);
        break;
    }
    case 1: {
        sinfo *s = current(m);
        lod_server_push_surface(m);
        lod_server_next_tile(m, s, 1);
        m->pass_state = 2;
        finish_if(timed);
        m->t_push += since(t0);
        if (!m->offscreen && (view->draw_mode == kTextured || view->draw_mode == kAuto)) {
            // Priorities fall along the tile list: with 4 tiles per side the first gets 16 and the
            // last 1. Creating the textures here spreads no cost over the tile steps, but it marks
            // the frame as unfit for the averages.
            unsigned priority = m->tiles_per_side * m->tiles_per_side;
            for (mri_tile *t = s->tiles; t; t = t->next, --priority)
                if (t->image && t->image->colour && !t->image->texture) {
                    t->image->texture = ksm3d_create_tex(
                        view, t->image->width, t->image->height, priority, GL_RGBA, GL_TEXTURE_2D,
                        0, t->image->colour, m->surface_count * priority);
                    m->not_representative = 1;
                }
        }
        if (!m->abandoned)
            draw_extras(m, s);
        // Comes after draw_extras, which changes the current colour. White leaves the texture's
        // colours unaltered when modulated, and the alpha carries the transparency: 0.25 gives
        // 191.
        if (!m->offscreen && m->dmode == kTextured)
            glColor4ub(255, 255, 255, static_cast<uint8_t>((1 - s->transparency) * 255 + 0.5));
        break;
    }
    case 2: {
        sinfo *s = current(m);
        mri_tile *t = m->current_tile;
        auto advance = [&] {
            if (!m->abandoned && t && t->next)
                lod_server_next_tile(m, s, 0);
            else
                m->pass_state = 3;
        };
        if (!t) {
            m->pass_state = 3;
            break;
        }
        const bool loaded = t->image && t->image->colour;
        // A clear tile_matrix_pushed means the tile has not been started, so this setup runs once
        // per tile although its rows may take many steps.
        if (!m->abandoned && !m->tile_matrix_pushed && loaded) {
            // The surface shows its box instead of a mesh at this level. The tile is hidden but
            // counted as a full grid.
            if (!m->offscreen && total_at(s, m->level) == 0) {
                t->visible = 0;
                ++m->tiles_drawn;
                m->triangles_drawn += static_cast<unsigned>(lod_calc_ntri(m->level));
            }
            if (t->visible) {
                ++m->tiles_drawn;
                m->triangles_drawn += t->triangle_counts ? t->triangle_counts[m->level - 2] : 0;
                // Loading comes before glNewList below because it may compile a list of its own,
                // and GL cannot nest the building of lists.
                if (m->dmode == kTextured)
                    lod_server_load_tex(m, t);
                if (timed) {
                    // lod_server_next_tile has already deleted a list that does not suit the level
                    // and mode, so one still present can be replayed.
                    if (t->mesh_list) {
                        glCallList(t->mesh_list);
                        lod_server_unload_tex(m);
                        m->next_row = static_cast<unsigned>(m->level);
                        advance();
                        m->t_draw += since(t0);
                        break;
                    }
                    t->mesh_list = ksm3d_gen_list();
                    glNewList(t->mesh_list, GL_COMPILE_AND_EXECUTE);
                    m->not_representative = 1;
                }
                // Pushed after the list is opened, and popped before it is closed, so the recorded
                // list leaves the matrix stack balanced.
                lod_server_push_tile(m, t);
                lod_lock_tile_images(t, 0);
            }
        } else if (!loaded) {
            t->visible = 0;
        }
        if (!m->abandoned && t->visible && m->tile_matrix_pushed)
            lod_server_draw_rows(m, t, rows);
        // A level of v rows has v - 1 pairs, so the tile is finished when next_row reaches level -
        // 1. Hidden tiles and abandoned passes finish at once, through the same clean-up.
        if (m->abandoned || !t->visible || static_cast<int>(m->next_row) >= m->level - 1 ||
            !m->tile_matrix_pushed) {
            if (m->tile_matrix_pushed) {
                // A stop of the processing may have let the images go already.
                if (t->images_locked)
                    lod_unlock_tile_images(t, 0);
                lod_server_pop_info(m);
                // The list was opened under these same conditions. The level and mode noted here
                // are what lod_server_next_tile compares before it reuses the list.
                if (t->visible && timed) {
                    glEndList();
                    t->mesh_level = m->level;
                    t->mesh_mode = m->dmode;
                }
            }
            lod_server_unload_tex(m);
            const bool last = m->abandoned || !t->next;
            advance();
            if (last)
                finish_if(timed);
        }
        if (timed) {
            const int d = lod_server_dmode_index(m);
            // A surface without triangles at this level is charged the average time of two
            // triangles. With averages of 50000 microseconds and 25000 triangles that adds 4.
            if (m->pass_state == 3 && total_at(s, m->level) == 0 && m->averages_given[d] &&
                m->timings[6 + d] > 0)
                m->t_draw += 2 * m->timings[3 + d] / m->timings[6 + d];
            else
                m->t_draw += since(t0);
        }
        break;
    }
    case 3: {
        sinfo *s = current(m);
        if (m->offscreen && s)
            ksm3d_free_images_contents(view, s);
        lod_server_pop(m);
        m->pass_state = 4;
        finish_if(timed);
        m->t_pop += since(t0);
        break;
    }
    case 4: {
        const bool last = m->order_position + 1 >= m->surface_count;
        // A zero from lod_composite_surfpix leaves the state at 4, so the next step calls it
        // again. Only the final pass composites.
        if (m->abandoned || !m->final_pass ||
            lod_composite_surfpix(m, m->current_surface + 1, last ? 1 : 0)) {
            if (m->order_position + 1 < m->surface_count) {
                ++m->order_position;
                m->pass_state = 1;
            } else {
                m->pass_state = 5;
            }
            // Moves on after the compositing call, which needs the index of the surface just
            // drawn.
            m->current_surface = m->draw_order[m->order_position];
        }
        if (timed)
            m->t_composite += since(t0);
        break;
    }
    case 5:
        lod_server_end_frame(m);
        break;
    default:
        m->pass_state = 6;
        break;
    }
    (void)allowance;
}

// Advances the current pass as far as this call may, and on completion prepares the next one.
// Everything needed to resume is in the mri, so returning early just means being called again.
void lod_server_process_info(mri *m, uint8_t *cont) {
    KSM3d_view *view = m->owner;
    const int n = ksm3d_count_nr_info_regen();
    ksm3d_make_current(view);
    *cont = 1;
    // A newer request during refinement makes the picture obsolete. The flag does not stop the
    // loop; it sends the remaining states through their clean-up without drawing.
    if (m->autolevel_at_start && m->frame_requests_copy != 0 &&
        m->frame_requests_copy != m->frame_requests)
        m->abandoned = 1;
    int allowance = 1;
    // The frame is begun ahead of the limits below because they depend on what state 0 sets: the
    // level, autolevel_at_start and the copy of frame_requests.
    if (m->pass_state == 0) {
        lod_server_step(m, allowance, 2);
        if (m->pass_state == 1)
            lod_server_step(m, allowance, 2);
    }
    int rows = 2;
    const bool whole = m->offscreen || (!view->autolevel && !m->autolevel_at_start &&
                                        m->frame_requests_copy == m->frame_requests);
    // An interactive or off-screen pass is to finish in one call: rows covers a whole tile per
    // step, and the allowance has one unit for each tile.
    if (whole) {
        rows = m->level;
        allowance = static_cast<int>(m->surface_count * m->tiles_per_side * m->tiles_per_side);
    }
    const double t0 = now_us();
    // The 200 ms are shared by the count taken above, so with four each gets 50 ms.
    const double slice = 200000.0 / std::max(n, 1);
    while (m->pass_state != 6) {
        const int st = m->pass_state;
        // States 1, 3 and 5 run even with the allowance spent, so a pause falls at a tile or at
        // compositing.
        if (allowance < 1 && st != 1 && st != 3 && st != 5 &&
            !(st == 4 && (m->offscreen || !view->autolevel)))
            break;
        // Without autolevel a tile step costs one unit. With it, tile steps are free until the
        // time slice is used up, and a compositing step costs one.
        if ((!view->autolevel && st == 2) || (view->autolevel && st == 2 && since(t0) > slice) ||
            (view->autolevel && st == 4))
            --allowance;
        lod_server_step(m, allowance, rows);
    }
    if (m->pass_state != 6)
        return;
    m->pass_state = 0;
    KSM3d_view_state *vs = view->view;
    const bool stereo = vs && vs->stereo != 0;
    const int full = full_level(m);
    if (m->abandoned) {
        m->abandoned = 0;
        if (stereo) {
            m->eye_buffer = GL_BACK_RIGHT;
            view->eye_buffer = GL_BACK_RIGHT;
            vs->stereo = 3;
        }
        return;
    }
    // The left eye is half of a stereo frame, so the mri stays busy and the level is not moved on
    // yet.
    if (stereo && m->eye_buffer == GL_BACK_LEFT) {
        m->busy = 1;
        return;
    }
    // The next pass takes the smallest halving of full detail above the present level: from 20 of
    // 128 it goes to 32, then 64, then 128.
    if (m->autolevel_at_start && m->level < full) {
        int u = full;
        while (u > 2 && u > m->level && u / 2 > m->level)
            u /= 2;
        // Kept from the first refinement alone, so the next interactive frame returns to the level
        // it had and not to a refined one.
        if (m->saved_level == 0)
            m->saved_level = m->level;
        m->level = u;
        return;
    }
    // Stays busy if autolevel was switched on during an interactive pass, since the refinement to
    // full detail is still to come.
    if (!(view->autolevel && m->level != full))
        m->busy = 0;
}

namespace {

void server_task(void *data) {
    auto *rec = static_cast<lod_server_record *>(data);
    // lod_stop_server leaves the record alive for this call, which is the one that frees it.
    if (rec->stop) {
        delete rec;
        return;
    }
    mri *m = rec->m;
    if (m && m->ready && m->owner && m->owner->context) {
        if (m->busy) {
            uint8_t cont = 0;
            lod_server_process_info(m, &cont);
            auto post = reinterpret_cast<PostCallback>(ksm3d_callback(7));
            // The same record is posted again, so it lives as long as the chain of calls and is
            // freed when the chain ends.
            if (cont && post && !rec->stop) {
                post(&server_task, rec);
                return;
            }
        }
    }
    // The mri may have been given another server during the processing above; that one's pointer
    // must survive.
    if (m && m->server == rec)
        m->server = nullptr;
    delete rec;
}

} // namespace

void lod_server_task(lod_server_record *record) {
    server_task(record);
}

bool lod_start_server(mri *m) {
    if (!overrides_read) {
        overrides[0] = read_override("KSM3D_TCOUNT_WIREFRAME");
        overrides[1] = read_override("KSM3D_TCOUNT_SMOOTH");
        overrides[2] = read_override("KSM3D_TCOUNT_TEXTURED");
        overrides_read = true;
    }
    // Set here as well as after each frame, so an override governs the first level choice, before
    // a frame has been measured.
    for (int d = 0; m && d < 3; ++d)
        if (overrides[d] != 0)
            m->timings[9 + d] = overrides[d];
    // One chain of calls per mri: a non-null server means one is already posted.
    if (m && m->ready && !m->server) {
        auto post = reinterpret_cast<PostCallback>(ksm3d_callback(7));
        if (post) {
            m->server = new lod_server_record{m, 0};
            post(&server_task, m->server);
        }
    }
    return true;
}

// The record cannot be freed here, as a posted call still holds its address. It is cut off from
// the mri and flagged, and server_task deletes it when that call arrives.
void lod_stop_server(mri *m) {
    if (m && m->server) {
        m->server->stop = 1;
        m->server->m = nullptr;
        m->server = nullptr;
    }
}

int ksm3d_lod_busy(KSM3d_view *view) {
    // A surface that is not ready has nothing to refine: one whose processing was stopped before
    // its last line keeps the busy flag that its completion's auto level set, with no server.
    mri *m = view ? ksm3d_surface(view) : nullptr;
    return m && m->ready && m->busy ? 1 : 0;
}

void ksm3d_draw_geom(KSM3d_view *view) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || !m->ready) {
        ksm3d_clear_grafix(view);
        return;
    }
    // Tells a refinement pass under way that its picture is out of date; the next
    // lod_server_process_info call compares the numbers and abandons it.
    if (m->autolevel_at_start)
        ++m->frame_requests;
    // With autolevel the drawing is left to the posted server, and this call returns without a
    // frame.
    if (view->autolevel) {
        m->busy = 1;
        lod_start_server(m);
        return;
    }
    const uint32_t now = fast_time();
    // A gap longer than one frame period is idle time, not drawing time, so the frame clock
    // restarts. At 10 frames a second the limit is 100000 microseconds.
    if (ksm_fast_time_difference(std::min(now, m->frame_time), std::max(now, m->frame_time)) >
        1000000u / static_cast<unsigned>(std::max(1, ksm3d_framerate)))
        m->frame_time = now;
    uint8_t cont = 0;
    // A right eye still pending is worked off first, with at most four calls, so this cannot loop
    // forever.
    if (view->view && view->view->stereo != 0)
        for (int pass = 0; m->eye_buffer == GL_BACK_RIGHT && pass < 4; ++pass)
            lod_server_process_info(m, &cont);
    lod_server_process_info(m, &cont);
}

void ksm3d_autolevel(KSM3d_view *view, int on) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || m->surface_count == 0)
        return;
    view->autolevel = on;
    if (on) {
        m->busy = 1;
        lod_start_server(m);
    }
}

int ksm3d_free_lodinfo(KSM3d_view *view) {
    if (!view || !ksm3d_surface(view))
        return 0;
    ksm3d_proc_alg_stop(view);
    std::lock_guard<std::recursive_mutex> hold(view->lock);
    // Fetched again under the lock, since the surface seen before stopping the processing may be
    // gone by now.
    mri *m = ksm3d_surface(view);
    if (!m)
        return 0;
    ksm3d_make_current(view);
    // The server goes first because its record points to the mri that is freed below.
    lod_stop_server(m);
    // A pass may have been paused in the middle of a tile. Its image locks and pushed matrices are
    // undone here, while the mri that records them still exists.
    if (m->tile_matrix_pushed) {
        if (m->current_tile && m->current_tile->images_locked)
            lod_unlock_tile_images(m->current_tile, 0);
        lod_server_pop_info(m);
        lod_server_unload_tex(m);
    }
    // State 1 pushes the surface's matrix and state 3 pops it, so in states 2 and 3 it is still on
    // the stack.
    if (m->pass_state == 2 || m->pass_state == 3)
        lod_server_pop(m);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    ksm3d_free_mri(view);
    return 1;
}

extern "C" int KSM3d_lod_busy(KSM3d_view *view) {
    return ksm3d_lod_busy(view);
}
