// Reading a surface's heights and colours at a grid position, with or without interpolation on
// the terrain mesh, and the algorithm's transparency, height scale and height offset applied to
// an existing surface.
#include "surface.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/buffer_manager.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Surface numbers start at 1 and serve as positions here: number 1 is surfaces[0]. A missing view
// or surface, 0, or a number past the end gives null.
sinfo *record(KSM3d_view *view, unsigned number) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || number < 1 || number > m->surface_count)
        return nullptr;
    return &m->surfaces[number - 1];
}

// The tile and the sample in it under a cell position; false outside the grid.
bool locate(const mri *m, const sinfo *s, double cx, double cy, const mri_tile **tile, int *col,
            int *row) {
    // Neighbouring tiles share their edge samples, so a tile of 33 samples advances 32. Four such
    // tiles to a side make a grid of 129 samples.
    const int t = m->tile_size - 1;
    // Beyond the grid (or a position no int holds): outside.
    const double side = static_cast<double>(m->tiles_per_side) * t + 1;
    // Written as negated comparisons so that NaN fails them too. They also keep the conversions to
    // int below within range.
    if (!(cx >= 0) || !(cy >= 0) || !(cx < side) || !(cy < side))
        return false;
    const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
    // With a step of 32, cell 70 lies in tile 2 at sample 6.
    const int tc = ix / t, tr = iy / t;
    // The outermost shared edge passes the first test but has no tile of its own: with four tiles
    // of step 32, cell 128 would need tile 4.
    if (tc >= static_cast<int>(m->tiles_per_side) || tr >= static_cast<int>(m->tiles_per_side))
        return false;
    // Tiles are linked, not indexed: down the first column to the row, then right along it. A
    // chain that ends early counts as outside.
    const mri_tile *p = s->tiles;
    for (int k = 0; p && k < tr; ++k)
        p = p->down;
    for (int k = 0; p && k < tc; ++k)
        p = p->right;
    if (!p)
        return false;
    *tile = p;
    *col = ix % t;
    *row = iy % t;
    return true;
}

// The caller holds the heights buffer's arena lock.
float height_locked(const mri_image *im, int col, int row) {
    // A sample beyond the image reads as 0, which covers callers that ask for the next column or
    // row.
    if (col >= static_cast<int>(im->width) || row >= static_cast<int>(im->height))
        return 0;
    return static_cast<const float *>(im->heights->address)[row * im->width + col];
}

// Read under the buffer's arena lock.
float height_at(const mri_tile *t, int col, int row) {
    const mri_image *im = t->image;
    if (!im->heights)
        return 0;
    ksm_bufman_lock(im->heights);
    const float h = height_locked(im, col, row);
    ksm_bufman_unlock(im->heights);
    return h;
}

// A comparison with NaN on either side counts as equal.
bool differs(double a, double b) {
    return !std::isnan(a) && !std::isnan(b) && a != b;
}

// The algorithm's current surface (a surface's own `current` byte is the algorithm tree's
// expanded flag, not this).
Surface *current_surface(Algorithm *a) {
    return a ? a->current_surface : nullptr;
}

// Applying a change needs a surface in the view and a current surface in the algorithm whose
// buffer_id is set, 0 meaning none.
bool ready_for(Algorithm *a, KSM3d_view *view) {
    const Surface *c = current_surface(a);
    return view && ksm3d_surface(view) && c && c->buffer_id != 0;
}

} // namespace

// The height of the sample that the position falls in, without interpolation. Outside the grid and
// without data the result is also 0, so a caller that must tell these from a true height of 0
// looks at the alpha of ksm3d_rgba_value_cell, as ksm3d_resurface does.
float ksm3d_z_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    if (!s || !locate(ksm3d_surface(view), s, cx, cy, &t, &col, &row))
        return 0;
    return height_at(t, col, row);
}

// A result of 0 has alpha 0, so no data and outside the grid read alike as fully transparent.
uint32_t ksm3d_rgba_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    if (!s || !locate(ksm3d_surface(view), s, cx, cy, &t, &col, &row) || !t->image->colour)
        return 0;
    uint32_t v = 0;
    ksm_bufman_lock(t->image->colour);
    memcpy(&v,
           static_cast<const uint8_t *>(t->image->colour->address) +
               4 * (static_cast<size_t>(row) * t->image->width + col),
           4);
    ksm_bufman_unlock(t->image->colour);
    return v; // the bytes red, green, blue, alpha: red lowest on this machine
}

// The height on the drawn triangles instead of at the nearest sample: the four samples around the
// position are read and interpolated within the triangle that contains it.
float ksm3d_z_value_cell_mesh(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri *m = view ? ksm3d_surface(view) : nullptr;
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    // Samples sit at cell centres, so cell 10.5 is exactly sample 10. A position less than half a
    // cell from the first edges becomes negative and reads as 0.
    cx -= 0.5, cy -= 0.5;
    if (!s || !locate(m, s, cx, cy, &t, &col, &row) || !t->image->heights)
        return 0;
    const int tsz = m->tile_size - 1;
    // The part of a step past the sample. With a step of 32, 70.25 lies in the tile starting at 64
    // at sample 6, leaving 0.25.
    const double fx = cx - static_cast<int>(cx) / tsz * tsz - col;
    const double fy = cy - static_cast<int>(cy) / tsz * tsz - row;
    const mri_image *im = t->image;
    ksm_bufman_lock(im->heights); // once for the four corners
    double h00 = height_locked(im, col, row), h10 = height_locked(im, col + 1, row);
    double h01 = height_locked(im, col, row + 1), h11 = height_locked(im, col + 1, row + 1);
    ksm_bufman_unlock(im->heights);
    // The cell is split along the diagonal from (1,0) to (0,1). The corner outside the triangle is
    // replaced by the one that continues its plane, so the two-way interpolation below becomes
    // flat. With h00 = 10, h10 = 20 and h01 = 30, h11 becomes 40, and (0.25, 0.5) gives 20 and 30
    // along y, then 22.5.
    if (fx + fy < 1)
        h11 = h01 - h00 + h10;
    else
        h00 = h10 - h11 + h01;
    const double a = h00 + (h01 - h00) * fy, b = h10 + (h11 - h10) * fy;
    return static_cast<float>(a + (b - a) * fx);
}

// Works on the algorithm's current surface alone and returns 1 if its transparency changed. A NaN
// on either side counts as no change.
int ksm3d_apply_transp(Algorithm *a, KSM3d_view *view) {
    if (!ready_for(a, view))
        return 0;
    const Surface *c = current_surface(a);
    sinfo *s = record(view, static_cast<unsigned>(c->buffer_id));
    // record() looks up by position, so the number stored there is checked before the surface is
    // taken to be the same one.
    if (!s || s->number != static_cast<unsigned>(c->buffer_id) ||
        !differs(s->transparency, c->Transparency))
        return 0;
    s->transparency = c->Transparency;
    // Without a window the new value is just stored.
    if (view->window_dc) {
        // One frame at the detail in use: a transparency change asks for no rebuild.
        view->transparency_redraw = 1;
        ksm3d_draw_geom(view);
        view->transparency_redraw = 0;
    }
    return 1;
}

// Carries the height scale or the offset from every surface of the algorithm to the view's surface
// of the same number, and returns 1 if something changed. It stores requests and draws nothing. A
// NaN on either side leaves the view's value as it is.
static int apply_each(Algorithm *a, KSM3d_view *view, bool scale) {
    if (!ready_for(a, view))
        return 0;
    mri *m = ksm3d_surface(view);
    int changed = 0;
    for (unsigned k = 0; k < m->surface_count; ++k) {
        sinfo &s = m->surfaces[k];
        for (const Surface *f = a->surfaces; f; f = f->next) {
            if (f->buffer_id == 0 || static_cast<unsigned>(f->buffer_id) != s.number)
                continue;
            // A reference, so that the assignment below reaches whichever of the two fields was
            // chosen.
            double &mine = scale ? s.zscale_requested : s.zoffset_requested;
            const double theirs = scale ? f->ZScale : f->ZOffset;
            if (!differs(mine, theirs))
                continue;
            // A height scale of 0 is stored as 0.001, so the surface is almost flat but its scale
            // is not zero; an offset of 0 is stored as it is.
            mine = scale && (std::isnan(theirs) || theirs == 0.0) ? 0.001 : theirs;
            changed = 1;
        }
    }
    return changed;
}

int ksm3d_apply_zscale(Algorithm *a, KSM3d_view *view) {
    return apply_each(a, view, true);
}

int ksm3d_apply_zoffset(Algorithm *a, KSM3d_view *view) {
    return apply_each(a, view, false);
}

namespace {

// The height plays no part in finding the cell, so it is given as 0. False without a header or
// when the conversion fails.
bool world_to_cell(const mri *m, double x, double y, double *cx, double *cy) {
    if (!m || !m->grid_header)
        return false;
    const Dscoord p{x, y, 0};
    return cvt_header_coord_to_cell(m->grid_header, &p, cx, cy) == 0;
}

// The row of vertex heights at base `b` of a tile into slot `s` of the ring, with the skirt
// vertices from the neighbours or extrapolated.
void fill_slot(const mri_tile *t, float *buffer, int s, int b, const uint16_t *offsets, int count) {
    // Four rows are interleaved in the buffer: vertex k of slot s is at 4k + s, so vertex 3 of
    // slot 2 is element 14. Vertices 1 to count belong to the tile, 0 and count + 1 are the skirt.
    // Unlike height_at, this takes no arena lock itself.
    auto v = [&](int k) -> float & { return buffer[k * 4 + s]; };
    const mri_image *im = t->image;
    if (!im || !im->heights) {
        for (int k = 1; k <= count; ++k)
            v(k) = 0;
        return;
    }
    const auto *h = static_cast<const float *>(im->heights->address);
    for (int k = 1; k <= count; ++k)
        v(k) = h[offsets[k] + b];
    // A neighbour with heights supplies the skirt vertex. Otherwise the slope at the edge is
    // continued: heights of 5 and 7 give 3 to their left. With a single vertex there is no slope
    // and its height is repeated. The right side works the same way.
    const mri_image *l = t->left ? t->left->image : nullptr;
    if (l && l->heights)
        v(0) = static_cast<const float *>(l->heights->address)[offsets[0] + b];
    else
        v(0) = 2 * v(1) - (count >= 2 ? v(2) : v(1));
    const mri_image *r = t->right ? t->right->image : nullptr;
    if (r && r->heights)
        v(count + 1) = static_cast<const float *>(r->heights->address)[offsets[count + 1] + b];
    else
        v(count + 1) = 2 * v(count) - (count >= 2 ? v(count - 1) : v(count));
}

// The small addition keeps a product just under a whole number from losing a row: 3 x 10.666666 is
// 31.999998, which still gives row 32 and, with a stride of 33, index 1056.
int row_base(double row, double step, int stride) {
    return static_cast<int>(row * step + 0.0005) * stride;
}

bool has_heights(const mri_tile *t) {
    return t && t->image && t->image->heights;
}

} // namespace

namespace {

// An off-screen surface keeps one tile's data at a time: a tile without them has them generated
// first, the others' released.
void generate_if_needed(KSM3d_view *view, sinfo *s, double cx, double cy) {
    // A tile's colour buffer is the sign that its data are present. The surface's images are
    // released before the new tile is filled, which keeps the memory in use down to one tile.
    mri *m = ksm3d_surface(view);
    const mri_tile *found = nullptr;
    int col = 0, row = 0;
    if (!m->offscreen || !locate(m, s, cx, cy, &found, &col, &row) || found->image->colour)
        return;
    ksm3d_free_images_contents(view, s);
    ksm3d_gen_tile_data(m, const_cast<mri_tile *>(found), 0);
}

// The cell of the surface under world coordinate (x, y), its tile's data generated when they are
// off screen; false without the surface or outside its grid.
bool cell_with_data(KSM3d_view *view, double x, double y, unsigned surface, double *cx,
                    double *cy) {
    sinfo *s = record(view, surface);
    if (!s || !world_to_cell(ksm3d_surface(view), x, y, cx, cy))
        return false;
    generate_if_needed(view, s, *cx, *cy);
    return true;
}

} // namespace

// The tile's data must be in place before the cell is read, so the cell is found by
// cell_with_data, which generates them off screen when needed.
float ksm3d_z_value_xycoord(KSM3d_view *view, double x, double y, unsigned surface) {
    double cx = 0, cy = 0;
    if (!cell_with_data(view, x, y, surface, &cx, &cy))
        return 0;
    return ksm3d_z_value_cell(view, cx, cy, surface);
}

uint32_t ksm3d_rgba_value_xycoord(KSM3d_view *view, double x, double y, unsigned surface) {
    double cx = 0, cy = 0;
    if (!cell_with_data(view, x, y, surface, &cx, &cy))
        return 0;
    return ksm3d_rgba_value_cell(view, cx, cy, surface);
}

// Generates nothing, unlike the two functions above: a tile whose heights are not in memory reads
// as 0.
float ksm3d_z_value_xycoord_mesh(KSM3d_view *view, double x, double y, unsigned surface) {
    double cx = 0, cy = 0;
    if (!record(view, surface) || !world_to_cell(ksm3d_surface(view), x, y, &cx, &cy))
        return 0;
    return ksm3d_z_value_cell_mesh(view, cx, cy, surface);
}

// Positions run from -50 to 50 on each axis with 0 at the centre, and those beyond are moved to
// the edge. With 101 cells and no margin, -50 gives 0.5, 0 gives 50.5 and 50 gives 100.5, all cell
// centres.
void ksm3d_xy100_to_cell(const mri *m, double px, double py, double *cx, double *cy) {
    px = std::clamp(px, -50.0, 50.0);
    py = std::clamp(py, -50.0, 50.0);
    const double w = m->grid_header ? m->grid_header->rasterinfo.NrOfCellsPerLine : 0;
    const double h = m->grid_header ? m->grid_header->rasterinfo.NrOfLines : 0;
    *cx = (w - 1) * ((px + 50) / 100 + m->margin_across * 0.5) + 0.5;
    *cy = (h - 1) * ((py + 50) / 100 - m->margin_down * 0.5) + 0.5;
}

namespace {

// The world coordinate of a position given in hundredths of the surface, from its centre; false
// without the surface or outside its grid.
bool xy100_to_world(KSM3d_view *view, double px, double py, unsigned surface, Dscoord *p) {
    const mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || !record(view, surface))
        return false;
    double cx = 0, cy = 0;
    ksm3d_xy100_to_cell(m, px, py, &cx, &cy);
    return ksm3d_cell_to_world(m, cx, cy, p);
}

} // namespace

// Goes by way of the world coordinate so that the reading passes through ksm3d_z_value_xycoord,
// which also fills the tile of an off-screen surface.
float ksm3d_z_value_xy100(KSM3d_view *view, double px, double py, unsigned surface) {
    Dscoord p{};
    if (!xy100_to_world(view, px, py, surface, &p))
        return 0;
    return ksm3d_z_value_xycoord(view, p.x, p.y, surface);
}

uint32_t ksm3d_rgba_value_xy100(KSM3d_view *view, double px, double py, unsigned surface) {
    Dscoord p{};
    if (!xy100_to_world(view, px, py, surface, &p))
        return 0;
    return ksm3d_rgba_value_xycoord(view, p.x, p.y, surface);
}

// Sets the eye's height from the terrain below it, leaving its x and y alone. Surface 0 stands for
// the first one. An unknown number changes nothing, while a view without a surface puts the eye at
// 0.
void ksm3d_resurface(KSM3d_view *view, unsigned surface) {
    if (!view || !view->view)
        return;
    KSM3d_view_state *st = view->view;
    mri *m = ksm3d_surface(view);
    if (!m) {
        st->eye[2] = 0;
        return;
    }
    if (surface == 0) {
        if (m->surface_count == 0)
            return;
        surface = m->surfaces[0].number;
    }
    sinfo *s = nullptr;
    for (unsigned k = 0; k < m->surface_count; ++k)
        if (m->surfaces[k].number == surface)
            s = &m->surfaces[k];
    if (!s)
        return;
    double h = 0;
    // Alpha tells whether there is terrain under the eye. Where there is none the middle of the
    // surface's range is used, 200 for heights from 100 to 300, and if the range is not set
    // either, h stays 0. The colour is read first, which also brings in the tile's data off
    // screen.
    if (ksm3d_rgba_value_xy100(view, st->eye[0], st->eye[1], surface) >> 24 != 0)
        h = ksm3d_z_value_xy100(view, st->eye[0], st->eye[1], surface);
    else if (s->min_height <= s->max_height)
        h = (static_cast<double>(s->min_height) + s->max_height) / 2;
    if (std::isnan(s->base_factor)) {
        st->eye[2] = 0;
        return;
    }
    // Stays 0 if the scale or the offset is unknown, so that the bound from the ground below
    // decides alone, unless that is under 0.
    double eye = 0;
    if (!std::isnan(s->zscale_requested) && !std::isnan(s->zoffset_requested))
        eye = ((h * s->zscale_requested) / 100 - s->zoffset_requested) * s->base_factor * 1.25;
    // The terrain as the frame draws it under the eye (a surface without heights lies flat): an
    // eye at or below it, or just above it, sees nothing of it but its edge, so the eye goes at
    // least a quarter of the relief that the automatic height scale gives above it.
    constexpr double clearance = 8.5 / 4;
    // An unknown scale and one that is too small, zero and negative included, are raised to
    // 0.0001, so the ground neither vanishes nor turns upside down.
    double zscale = std::isnan(s->zscale_requested) ? 0.0001 : s->zscale_requested;
    if (zscale < 0.0001)
        zscale = 0.0001;
    const double zoffset = std::isnan(s->zoffset_requested) ? 0 : s->zoffset_requested;
    const double ground = (h * zscale / 100 + zoffset) * s->base_factor;
    // The clearance comes to 2.125, so with the ground at 3 an eye at 4 is lifted to 5.125, while
    // one at 6 stays.
    st->eye[2] = static_cast<float>(std::max(eye, ground + clearance));
}

// Writes the matrix from world coordinates to the scene, column by column as OpenGL stores it. A
// vertex meets the steps in reverse: height scale, shift to the origin, division by the extent,
// rotation, margins, centring, and last the factor of 100. Changing the order of the calls changes
// the result.
void ksm3d_sinfo_transform(const mri *m, const sinfo *s, double *out) {
    // Built as OpenGL would multiply them in, outermost first.
    double t[16];
    auto identity = [](double *a) {
        memset(a, 0, 16 * sizeof(double));
        a[0] = a[5] = a[10] = a[15] = 1;
    };
    auto multiply = [&t](const double *b) { // t := t x b
        // The product is gathered in a separate array because every element of t is still needed
        // until the last one is computed.
        double r[16];
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double v = 0;
                for (int k = 0; k < 4; ++k)
                    v += t[k * 4 + row] * b[c * 4 + k];
                r[c * 4 + row] = v;
            }
        memcpy(t, r, sizeof r);
    };
    auto scale = [&](double x, double y, double z) {
        double b[16];
        identity(b);
        b[0] = x, b[5] = y, b[10] = z;
        multiply(b);
    };
    auto translate = [&](double x, double y, double z) {
        double b[16];
        identity(b);
        b[12] = x, b[13] = y, b[14] = z;
        multiply(b);
    };
    identity(t);
    scale(100, 100, 1);
    // Centres the unit square: x from 0 to 1 becomes -50 to 50 after the scale, and y from 0 down
    // to -1 becomes 50 to -50.
    translate(-0.5, 0.5, 0);
    translate(m->margin_across * 0.5, m->margin_down * -0.5, 0);
    {
        // Degrees to radians; a positive angle turns anticlockwise, so 90 takes the x axis to the
        // y axis.
        const double a = m->rotation * M_PI / 180, c = std::cos(a), sn = std::sin(a);
        double b[16];
        identity(b);
        b[0] = c, b[1] = sn, b[4] = -sn, b[5] = c;
        multiply(b);
    }
    // Both extents are divisors and must not be zero.
    scale(1 / m->extent_width, 1 / m->extent_height, s->base_factor);
    translate(-m->origin[0], -m->origin[1], s->zoffset);
    // The scale is a percentage and acts on the height before the offset is added: a height of 200
    // at 50 becomes 100. An unknown scale gives a tiny factor instead of NaN, which would spread
    // through the whole matrix.
    scale(1, 1, std::isnan(s->zscale) ? 0.000001 : s->zscale / 100);
    memcpy(out, t, sizeof t);
}

// Puts the surface's transform on OpenGL's stack and records the matrices for projecting points
// later. A surface already pushed is left alone, so nested calls do not stack up; each push is
// matched by one ksm3d_pop_sinfo_matrix. The context must be current.
void ksm3d_push_sinfo_matrix(mri *m, sinfo *s) {
    if (!m || !s || s->matrix_pushed)
        return;
    double t[16];
    ksm3d_sinfo_transform(m, s, t);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The transform scales the axes differently, which changes the length of normals; OpenGL has
    // to bring them back to unit length for lighting.
    glEnable(GL_NORMALIZE);
    glMultMatrixd(t);
    glGetDoublev(GL_PROJECTION_MATRIX, s->projection);
    const int b = m->draw_buffer;
    // The plain front and back buffers count as left, so drawing without stereo uses the left
    // matrix. Other buffers go to the right one.
    const bool left = b == GL_BACK_LEFT || b == GL_FRONT_LEFT || b == GL_FRONT || b == GL_BACK;
    double *slot = left ? s->left_modelview : s->right_modelview;
    // Read back after the multiplication, so that the stored matrix holds the camera and the
    // surface's transform together.
    glGetDoublev(GL_MODELVIEW_MATRIX, slot);
    ksm3d_project_setup(slot, s->projection, s->project_setup);
    ksm3d_unproject_setup(slot, s->projection, s->unproject_setup);
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    s->matrix_pushed = 1;
}

void ksm3d_pop_sinfo_matrix(sinfo *s) {
    if (!s || !s->matrix_pushed)
        return;
    // The mode is set again because the caller may have switched to another matrix stack since the
    // push.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    s->matrix_pushed = 0;
}

// Starts the ring for a tile with its first two vertex rows, row 0 in slot a and row 1 in slot b.
void ksm3d_calc_center_vals(const mri_tile *t, float *buffer, int a, int b, const uint16_t *offsets,
                            int count, int stride, double step) {
    fill_slot(t, buffer, a, 0, offsets, count);
    fill_slot(t, buffer, b, row_base(1, step, stride), offsets, count);
}

void ksm3d_calc_top_vals(const mri_tile *t, float *buffer, int slot, int p, int q,
                         const uint16_t *offsets, int count, int vertex_rows, int stride,
                         double step) {
    // The row above the tile's first comes from the upper neighbour's last but one: with 9 vertex
    // rows its row 8 is the shared edge, so row 7 is the next one up.
    if (has_heights(t->up)) {
        fill_slot(t->up, buffer, slot, row_base(vertex_rows - 2, step, stride), offsets, count);
        return;
    }
    // With no neighbour the slope is continued from the edge row p and the row q inside it: 5 and
    // 7 give 3. The skirt vertices at both ends are included.
    for (int k = 0; k < count + 2; ++k)
        buffer[k * 4 + slot] = 2 * buffer[k * 4 + p] - buffer[k * 4 + q];
}

void ksm3d_calc_bot_vals(const mri_tile *t, int row, float *buffer, int x, int y, int z,
                         const uint16_t *offsets, int count, int vertex_rows, int stride,
                         double step) {
    // The row needed is two below the current one. With 9 vertex rows, row 6 still finds row 8 in
    // the tile, but row 7 would need row 9, which lies in the tile below.
    if (row != vertex_rows - 2) {
        fill_slot(t, buffer, z, row_base(row + 2, step, stride), offsets, count);
        return;
    }
    // The lower neighbour's row 0 is the shared edge, so its row 1 is the one that follows.
    if (has_heights(t->down)) {
        fill_slot(t->down, buffer, z, row_base(1, step, stride), offsets, count);
        return;
    }
    for (int k = 0; k < count + 2; ++k)
        buffer[k * 4 + z] = 2 * buffer[k * 4 + y] - buffer[k * 4 + x];
}

void ksm3d_draw_origin(mri *m) {
    if (!m)
        return;
    // Both states are read before they are switched off and put back at the end. The line width is
    // set back to 1, not to the caller's value.
    const bool texturing = glIsEnabled(GL_TEXTURE_2D), blending = glIsEnabled(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glLineWidth(10);
    static const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    glBegin(GL_LINES);
    for (int i = 0; i < 4; ++i) {
        // Each corner gets a cross 100 units wide, in red, green, blue or cyan for corners 0 to 3;
        // the white lines after the loop are the two diagonals.
        const Dscoord &c = m->grid_corners[i];
        glColor3fv(colours[i]);
        glVertex3d(c.x - 50, c.y, 0);
        glVertex3d(c.x + 50, c.y, 0);
        glVertex3d(c.x, c.y - 50, 0);
        glVertex3d(c.x, c.y + 50, 0);
    }
    glColor3f(1, 1, 1);
    glVertex3d(m->grid_corners[0].x, m->grid_corners[0].y, 0);
    glVertex3d(m->grid_corners[2].x, m->grid_corners[2].y, 0);
    glVertex3d(m->grid_corners[1].x, m->grid_corners[1].y, 0);
    glVertex3d(m->grid_corners[3].x, m->grid_corners[3].y, 0);
    glEnd();
    glLineWidth(1);
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    if (blending)
        glEnable(GL_BLEND);
}

extern "C" {

void KSM3d_resurface(KSM3d_view *view, int surface) {
    // A negative number would turn into a huge unsigned one, so it becomes 0, which selects the
    // first surface.
    ksm3d_resurface(view, surface < 0 ? 0u : static_cast<unsigned>(surface));
}

int KSM3d_apply_transp(Algorithm *algorithm, KSM3d_view *view) {
    return ksm3d_apply_transp(algorithm, view);
}

int KSM3d_apply_zscale(Algorithm *algorithm, KSM3d_view *view) {
    return ksm3d_apply_zscale(algorithm, view);
}

int KSM3d_apply_zoffset(Algorithm *algorithm, KSM3d_view *view) {
    return ksm3d_apply_zoffset(algorithm, view);
}

} // extern "C"
