// The vector datasets of an algorithm's vector layers drawn over a surface's terrain: each
// vertex at the terrain's height under it plus 10, compiled once per surface into a display list
// that every frame calls.
#include "surface.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "kestrum/vector/vector_projection.h"
#include "wgl/wgl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each entry is eight rows of 16 bits, two to a word with the high half first. build_patterns
// turns them into GL stipples.
const uint32_t kPatternWords[20][4] = {
    {0x00000000, 0x00000000, 0x00000000, 0x00000000},
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x00000000, 0x00000000, 0x00000000, 0x00000000},
    {0x80800000, 0x00000000, 0x08080000, 0x00000000},
    {0x88880000, 0x00000000, 0x22220000, 0x00000000},
    {0x88880000, 0x22220000, 0x88880000, 0x22220000},
    {0x88882222, 0x88882222, 0x88882222, 0x88882222},
    {0xAAAA5555, 0xAAAA5555, 0xAAAA5555, 0xAAAA5555},
    {0x01010202, 0x04040808, 0x10102020, 0x40408080},
    {0x11112222, 0x44448888, 0x11112222, 0x44448888},
    {0x7777EEEE, 0xDDDDBBBB, 0x7777EEEE, 0xDDDDBBBB},
    {0x07070E0E, 0x1C1C3838, 0x7070E0E0, 0xC1C18383},
    {0x08080404, 0x02020000, 0x20204040, 0x80800000},
    {0x0A0A0404, 0x00000000, 0xA0A04040, 0x00000000},
    {0x88888888, 0xFFFF8888, 0x88888888, 0xFFFF8888},
    {0x08080808, 0xFFFF8080, 0x80808080, 0xFFFF0808},
    {0x22221717, 0x8F8F4747, 0x22227474, 0xF8F87171},
    {0x01010202, 0x0C0C3030, 0x48488484, 0x03030101},
    {0x04040202, 0x01018383, 0x44443838, 0x10100808},
    {0x80808080, 0xE3E31414, 0x08080808, 0x3E3E4141},
};

// Indexed by line style; the factor and pattern go straight to glLineStipple.
const struct {
    int factor;
    uint16_t pattern;
} kLineStyles[24] = {{1, 0xffff}, {1, 0xaaaa}, {2, 0xaaaa}, {3, 0xaaaa}, {4, 0xaaaa}, {5, 0xaaaa},
                     {6, 0xaaaa}, {7, 0xaaaa}, {8, 0xaaaa}, {1, 0xdb6b}, {1, 0xeeee}, {1, 0xf76d},
                     {2, 0xdb6b}, {3, 0xdb6b}, {4, 0xdb6b}, {1, 0x5f5f}, {2, 0x5aeb}, {2, 0xecec},
                     {1, 0xf6f6}, {1, 0xe4e4}, {1, 0xeaea}, {1, 0xf888}, {1, 0xff24}, {2, 0xff24}};

uint8_t patterns[20][128];
bool patterns_built = false;

void build_patterns() {
    for (int p = 0; p < 20; ++p)
        for (int r = 0; r < 32; ++r) {
            const uint32_t *w = kPatternWords[p];
            uint16_t half = 0;
            // Rows are stored in reverse order: the high half of word 0 becomes row 7, the low
            // half of word 3 row 0. Taking r modulo 8 repeats the eight rows four times to fill
            // the 32 that GL wants.
            switch (r % 8) {
            case 7:
                half = static_cast<uint16_t>(w[0] >> 16);
                break;
            case 6:
                half = static_cast<uint16_t>(w[0]);
                break;
            case 5:
                half = static_cast<uint16_t>(w[1] >> 16);
                break;
            case 4:
                half = static_cast<uint16_t>(w[1]);
                break;
            case 3:
                half = static_cast<uint16_t>(w[2] >> 16);
                break;
            case 2:
                half = static_cast<uint16_t>(w[2]);
                break;
            case 1:
                half = static_cast<uint16_t>(w[3] >> 16);
                break;
            default:
                half = static_cast<uint16_t>(w[3]);
                break;
            }
            // Doubles the 16 bits across the 32 pixel row, then stores the low byte first: a half
            // of 0x1234 gives the bytes 34 12 34 12.
            const uint32_t row = (static_cast<uint32_t>(half) << 16) | half;
            for (int b = 0; b < 4; ++b)
                patterns[p][r * 4 + b] = static_cast<uint8_t>(row >> (8 * b));
        }
    patterns_built = true;
}

} // namespace

// A number outside 0 to 19 gets pattern 1. The result points to static storage, so the caller must
// not free it.
const uint8_t *ksm3d_fill_pattern(int number) {
    if (!patterns_built)
        build_patterns();
    return patterns[number >= 0 && number < 20 ? number : 1];
}

namespace {

void report_errors(const char *prefix) {
    FILE *err = ksm_ReturnStdErr();
    // GL may hold several error flags and glGetError clears one per call, so the loop runs until
    // none is left.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        fprintf(err, "%s%s\n", prefix, reinterpret_cast<const char *>(gluErrorString(e)));
        fflush(err);
    }
}

using TessCallback = void (*)();

// Issues the GL calls for the vector objects and remembers the last colour and width, to leave out
// repeated state changes. The remembered values are reset for each layer, so they must match what
// has been sent to GL since then.
struct Painter {
    KSM3d_view *view;
    unsigned surface; // from 1
    double scale;
    uint8_t layer_colour[3];
    // -1 matches no byte, so the first object of a layer sets its colour.
    int colour[3] = {-1, -1, -1};
    float width = 0;
    bool point_size_set = false;
    GLUtesselator *tess = nullptr;

    // The lift of 10 keeps the vectors above the terrain they follow.
    double z(double x, double y) const { return ksm3d_z_value_xycoord(view, x, y, surface) + 10.0; }
    void use_colour(const int16_t *clr) {
        uint8_t c[3];
        // One component of -1 makes the whole colour unset, and the layer's colour is used
        // instead.
        const bool unset = clr[0] == -1 || clr[1] == -1 || clr[2] == -1;
        for (int k = 0; k < 3; ++k)
            c[k] = unset ? layer_colour[k] : static_cast<uint8_t>(clr[k]);
        if (c[0] != colour[0] || c[1] != colour[1] || c[2] != colour[2]) {
            glColor4ub(c[0], c[1], c[2], 255);
            colour[0] = c[0], colour[1] = c[1], colour[2] = c[2];
        }
    }
    void use_width(float w) {
        if (w != width) {
            // Scales the width with the output resolution: at 144, a width of 1.5 becomes 3
            // pixels. A width of 0 equals the reset value, so as the first width of a layer it
            // leaves GL's current one.
            glLineWidth(static_cast<float>(scale / 72 * w));
            width = w;
        }
    }
    // Fill patterns above 19 and line styles above 23 have no table entry: they draw solid.
    bool stipples(int fill, int style) {
        // Fills 1 to 3 are drawn without a stipple and styles 0 to 3 as plain lines. The result
        // covers the line stipple only; callers turn off the polygon stipple themselves when fill
        // is above 3.
        if (fill > 3) {
            glPolygonStipple(ksm3d_fill_pattern(fill));
            glEnable(GL_POLYGON_STIPPLE);
        }
        if (style > 3) {
            if (style < 24)
                glLineStipple(kLineStyles[style].factor, kLineStyles[style].pattern);
            else
                glLineStipple(1, 0xffff);
            glEnable(GL_LINE_STIPPLE);
            return true;
        }
        return false;
    }
    // Heights are taken at the given points only, so a long segment runs straight between its ends
    // instead of following the terrain. The height lookup happens between glBegin and glEnd, where
    // GL accepts few calls, so it must not change GL state.
    void outline(GLenum mode, const KSVDPoint *pts, int n) {
        glBegin(mode);
        for (int k = 0; k < n; ++k)
            glVertex3d(pts[k].x, pts[k].y, z(pts[k].x, pts[k].y));
        glEnd();
    }
    void poly(const VectorObject *o) {
        const VPolyBody &b = o->poly;
        const int n = b.npts;
        const KSVDPoint *pts = b.pts;
        // Leaves before stipples has enabled anything, so there is nothing to undo.
        if (n <= 0 || !pts)
            return;
        const bool line = o->type == VOBJ_POLY;
        const bool stippled = stipples(b.fill, b.line_tag);
        use_colour(b.clr);
        use_width(b.width);
        // Picks the cheapest primitive that is correct: lines for an unfilled shape or fewer than
        // three points, GL_POLYGON for a triangle, which is always convex, and the tessellator for
        // the rest, since GL_POLYGON requires a convex outline.
        if (b.fill == 0 || n < 3) {
            outline(line ? GL_LINE_STRIP : GL_LINE_LOOP, pts, n);
        } else if (n == 3) {
            outline(GL_POLYGON, pts, n);
        } else if (tess) {
            // The tessellator keeps the vertex pointers until gluEndPolygon, so the array gets its
            // full size up front and must not grow in the loop.
            std::vector<double> xyz(static_cast<size_t>(n) * 3);
            gluBeginPolygon(tess);
            for (int k = 0; k < n; ++k) {
                double *v = &xyz[static_cast<size_t>(k) * 3];
                v[0] = pts[k].x, v[1] = pts[k].y, v[2] = z(pts[k].x, pts[k].y);
                gluTessVertex(tess, v, v);
            }
            gluEndPolygon(tess);
        }
        // A stippled fill has gaps, so its edge is drawn as well.
        if (b.fill > 3) {
            glDisable(GL_POLYGON_STIPPLE);
            outline(line || n < 3 ? GL_LINE_STRIP : GL_LINE_LOOP, pts, n);
        }
        if (stippled)
            glDisable(GL_LINE_STIPPLE);
    }
    void box(const VectorObject *o) {
        const VPolyBody &b = o->poly;
        const bool stippled = stipples(b.fill, b.line_tag);
        use_colour(b.clr);
        use_width(b.width);
        // The corners may come in either order; sorting them gives a consistent winding. Only the
        // four corners take the terrain's height.
        const double l = std::min(o->x1, o->x2), r = std::max(o->x1, o->x2);
        const double t = std::max(o->y1, o->y2), bt = std::min(o->y1, o->y2);
        const KSVDPoint corners[4] = {{l, t}, {r, t}, {r, bt}, {l, bt}};
        outline(b.fill == 0 ? GL_LINE_LOOP : GL_POLYGON, corners, 4);
        if (b.fill > 3) {
            glDisable(GL_POLYGON_STIPPLE);
            outline(GL_LINE_LOOP, corners, 4);
        }
        if (stippled)
            glDisable(GL_LINE_STIPPLE);
    }
    void point(const VectorObject *o) {
        use_colour(o->point.clr);
        if (!point_size_set) {
            glPointSize(static_cast<float>(scale / 72 * 3));
            point_size_set = true;
        }
        glBegin(GL_POINTS);
        glVertex3d(o->x, o->y, z(o->x, o->y));
        glEnd();
    }
};

// Searches by number, not by position, and returns a pointer into m->surfaces, or null when m is
// null or no record matches.
sinfo *record_for(mri *m, unsigned number) {
    for (unsigned k = 0; m && k < m->surface_count; ++k)
        if (m->surfaces[k].number == number)
            return &m->surfaces[k];
    return nullptr;
}

// Tests the object's bounding box in grid cells. On a canvas 1000 wide, cells 1001 to 1040 are
// outside, while 990 to 1040 overlap and are drawn whole. When the test cannot be made, the object
// counts as inside.
bool outside(const mri *m, const Algorithm *a, const VectorObject *o) {
    if (!m->grid_header)
        return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const Dscoord c1{std::min(o->x1, o->x2), std::max(o->y1, o->y2), 0};
    const Dscoord c2{std::max(o->x1, o->x2), std::min(o->y1, o->y2), 0};
    if (cvt_header_coord_to_cell(m->grid_header, &c1, &x1, &y1) != 0 ||
        cvt_header_coord_to_cell(m->grid_header, &c2, &x2, &y2) != 0)
        return false;
    // Uses the smaller and larger of the converted values because the conversion may swap the
    // order of the corners.
    return std::max(x1, x2) < 0 || std::max(y1, y2) < 0 || std::min(x1, x2) > a->CanvasWidth ||
           std::min(y1, y2) > a->CanvasHeight;
}

} // namespace

// Deletes the surface's list and the ovals kept for it. Zeroing the list number makes
// ksm3d_draw_vectors_ksv do nothing until a new list is generated.
int ksm3d_destroy_vectors_ksv(KSM3d_view *, sinfo *s) {
    if (!s)
        return 0;
    if (s->vector_list)
        glDeleteLists(s->vector_list, 1);
    s->vector_list = 0;
    while (s->kept_objects) {
        // The next pointer is read before vf_obj frees the object.
        VectorObject *next = s->kept_objects->next;
        vf_obj(s->kept_objects);
        s->kept_objects = next;
    }
    return 0;
}

int ksm3d_draw_vectors_ksv(KSM3d_view *, sinfo *s) {
    if (s && s->vector_list)
        glCallList(s->vector_list);
    return 0;
}

// Draws the vector layers of one surface, into its display list or directly. Returns 0 when the
// surface has no record, is not in the algorithm or is turned off, and 1 otherwise, even if
// nothing was drawn.
int ksm3d_gen_vectors_ksv(KSM3d_view *view, Algorithm *a, unsigned number, uint8_t into_list) {
    // Clears old errors so that report_errors shows only those raised here. Without a current
    // context glGetError has no dependable result and the loop might not end.
    if (wgl::current())
        while (glGetError() != GL_NO_ERROR) {
        }
    if (!patterns_built)
        build_patterns();
    mri *m = view ? ksm3d_surface(view) : nullptr;
    sinfo *s = record_for(m, number);
    Surface *surface = nullptr;
    // The search does not stop at a match, so the last surface with this number wins.
    for (Surface *p = a ? a->surfaces : nullptr; p; p = p->next)
        if (p->buffer_id == static_cast<int>(number))
            surface = p;
    if (!s || !surface || surface->TurnedOff)
        return 0;
    // The painter wants the position of the record counted from 1, which may differ from number.
    Painter paint{view, static_cast<unsigned>(s - m->surfaces) + 1, m->output_resolution[0], {}};
    bool any = false;
    for (Stream *l = surface->streams; l; l = l->next) {
        if (l->TurnedOff || l->Type != Stream_DynamicLink || !l->FilterProgramName ||
            KSS_strcasecmp(l->FilterProgramName, "ksmps_ksvec") != 0)
            continue;
        DatasetHeader *header = l->dshdr;
        // Set only when the header is opened here; a header that belongs to the layer must not be
        // freed.
        DatasetHeader *loaded = nullptr;
        if (!header) {
            if (!l->Dataset || eg_dshdr(&loaded, l->Dataset) != 0 || !loaded)
                continue;
            header = loaded;
        }
        VectorFile *file = nullptr;
        if (header->DataType != DataType_Vector || eo_vector(&file, header, "r") != 0 || !file) {
            if (loaded)
                ef_dshdr(loaded);
            continue;
        }
        // Forget the state of the previous layer, so this one sets its own colour, width and point
        // size.
        paint.colour[0] = paint.colour[1] = paint.colour[2] = -1;
        paint.width = 0;
        paint.point_size_set = false;
        for (int k = 0; k < 3; ++k)
            paint.layer_colour[k] =
                l->colour_count > 0 && l->colours ? static_cast<uint8_t>(l->colours[k] >> 8) : 255;
        v_set_proj(file, &m->grid_header->coordspace);
        // Done at the first layer that opens, so an algorithm without usable vector data creates
        // no list or tessellator.
        if (!any) {
            paint.tess = gluNewTess();
            // The callbacks pass straight to GL, so tessellated triangles go into the list like
            // everything else.
            gluTessCallback(paint.tess, GLU_BEGIN, reinterpret_cast<TessCallback>(&glBegin));
            gluTessCallback(paint.tess, GLU_VERTEX, reinterpret_cast<TessCallback>(&glVertex3dv));
            gluTessCallback(paint.tess, GLU_END, reinterpret_cast<TessCallback>(&glEnd));
            // Comes before glNewList, and its counterpart after glEndList, so GL calls made by the
            // two are not compiled into the list.
            ksm3d_push_sinfo_matrix(m, s);
            if (into_list) {
                if (!s->vector_list)
                    s->vector_list = ksm3d_gen_list();
                glNewList(s->vector_list, GL_COMPILE);
                report_errors("Vector New List: ");
            }
            if (m->offscreen && m->status) {
                char text[64];
                snprintf(text, sizeof text, "Generating Vectors for Surface %ld",
                         static_cast<long>(m->current_surface) + 1);
                m->status(text);
            }
            any = true;
        }
        VectorObject *o = nullptr;
        int seq = 0, clean = 0;
        char *message = nullptr;
        while (vg_obj(file, &o, &seq, &clean, &message)) {
            // Each message is freed and cleared before the next read, so the free after the loop
            // cannot release it twice.
            free(message);
            message = nullptr;
            if (!o)
                continue;
            bool kept = false;
            if (!outside(m, a, o)) {
                switch (o->type) {
                case VOBJ_POLY:
                case VOBJ_POLYGON:
                case VOBJ_MAP_POLYGON:
                    if (o->poly.is_box)
                        paint.box(o);
                    else
                        paint.poly(o);
                    break;
                case VOBJ_BOX:
                case VOBJ_MAP_BOX:
                    paint.box(o);
                    break;
                case VOBJ_POINT:
                    paint.point(o);
                    break;
                case VOBJ_OVAL:
                    // The layer's colour is written into the object because the oval outlives this
                    // painter.
                    if (o->oval.clr[0] == -1)
                        for (int k = 0; k < 3; ++k)
                            o->oval.clr[k] = paint.layer_colour[k];
                    // The surface takes ownership, so the oval must not be freed below;
                    // ksm3d_destroy_vectors_ksv does that. Adding at the head leaves the ovals in
                    // reverse order of reading.
                    o->next = s->kept_objects;
                    s->kept_objects = o;
                    kept = true;
                    break;
                default:
                    break;
                }
            }
            if (!kept)
                vf_obj(o);
            o = nullptr;
        }
        free(message);
        // The file was opened on the header, so it is closed before the header is freed.
        ec_vector(file);
        if (loaded)
            ef_dshdr(loaded);
    }
    if (any) {
        // Issued before glEndList, so the resets are part of the list and each call of it ends
        // with them.
        glDisable(GL_POLYGON_STIPPLE);
        glLineWidth(1.0f);
        if (into_list) {
            glEndList();
            report_errors("Vector End List: ");
        }
        ksm3d_pop_sinfo_matrix(s);
        if (m->offscreen && m->status) {
            m->status("\n");
            m->dots = 0;
        }
    } else {
        // No layer could be read, so a list from an earlier run would be out of date and is
        // removed.
        ksm3d_destroy_vectors_ksv(view, s);
    }
    if (paint.tess)
        gluDeleteTess(paint.tess);
    return 1;
}

int ksm3d_create_vectors_ksv(KSM3d_view *view, Algorithm *a, unsigned number) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    sinfo *s = record_for(m, number);
    if (!s)
        return 0;
    // The status text in ksm3d_gen_vectors_ksv takes its surface number from current_surface, so
    // it is pointed at this record for the call and then put back.
    const unsigned saved = m->current_surface;
    m->current_surface = static_cast<unsigned>(s - m->surfaces);
    const int r = ksm3d_gen_vectors_ksv(view, a, number, 1);
    m->current_surface = saved;
    return r;
}

// Draws directly without making a list, so the datasets are read again on every call. The result
// is 0 whether or not anything was drawn.
int ksm3d_draw_vectors_ksv_from_file(KSM3d_view *view, Algorithm *a, unsigned number) {
    ksm3d_gen_vectors_ksv(view, a, number, 0);
    return 0;
}
