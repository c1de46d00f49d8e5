// Reading a surface's heights and colours at a grid position, with or without interpolation on
// the terrain mesh, and the algorithm's transparency, height scale and height offset applied to
// an existing surface.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "kestrum/records/algorithm.h"

#include <cmath>
#include <cstring>

namespace {

sinfo *record(KSM3d_view *view, unsigned number) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || number < 1 || number > m->surface_count)
        return nullptr;
    return &m->surfaces[number - 1];
}

// The tile and the sample in it under a cell position; false outside the grid.
bool locate(const mri *m, const sinfo *s, double cx, double cy, const mri_tile **tile, int *col,
            int *row) {
    if (!(cx >= 0) || !(cy >= 0))
        return false;
    const int t = m->tile_size - 1;
    const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
    const int tc = ix / t, tr = iy / t;
    if (tc >= static_cast<int>(m->tiles_per_side) || tr >= static_cast<int>(m->tiles_per_side))
        return false;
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

float height_at(const mri_tile *t, int col, int row) {
    const mri_image *im = t->image;
    if (!im->heights || col >= static_cast<int>(im->width) || row >= static_cast<int>(im->height))
        return 0;
    return static_cast<const float *>(im->heights->address)[row * im->width + col];
}

// A comparison with NaN on either side counts as equal.
bool differs(double a, double b) {
    return !std::isnan(a) && !std::isnan(b) && a != b;
}

Surface *current_surface(Algorithm *a) {
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        if (s->current)
            return s;
    return nullptr;
}

bool ready_for(Algorithm *a, KSM3d_view *view) {
    const Surface *c = current_surface(a);
    return view && ksm3d_surface(view) && c && c->buffer_id != 0;
}

} // namespace

float ksm3d_z_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    if (!s || !locate(ksm3d_surface(view), s, cx, cy, &t, &col, &row))
        return 0;
    return height_at(t, col, row);
}

uint32_t ksm3d_rgba_value_cell(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    if (!s || !locate(ksm3d_surface(view), s, cx, cy, &t, &col, &row) || !t->image->colour)
        return 0;
    uint32_t v = 0;
    memcpy(&v,
           static_cast<const uint8_t *>(t->image->colour->address) +
               4 * (static_cast<size_t>(row) * t->image->width + col),
           4);
    return v; // the bytes red, green, blue, alpha: red lowest on this machine
}

float ksm3d_z_value_cell_mesh(KSM3d_view *view, double cx, double cy, unsigned surface) {
    const sinfo *s = record(view, surface);
    const mri *m = view ? ksm3d_surface(view) : nullptr;
    const mri_tile *t = nullptr;
    int col = 0, row = 0;
    cx -= 0.5, cy -= 0.5;
    if (!s || !locate(m, s, cx, cy, &t, &col, &row) || !t->image->heights)
        return 0;
    const int tsz = m->tile_size - 1;
    const double fx = cx - static_cast<int>(cx) / tsz * tsz - col;
    const double fy = cy - static_cast<int>(cy) / tsz * tsz - row;
    double h00 = height_at(t, col, row), h10 = height_at(t, col + 1, row);
    double h01 = height_at(t, col, row + 1), h11 = height_at(t, col + 1, row + 1);
    if (fx + fy < 1)
        h11 = h01 - h00 + h10;
    else
        h00 = h10 - h11 + h01;
    const double a = h00 + (h01 - h00) * fy, b = h10 + (h11 - h10) * fy;
    return static_cast<float>(a + (b - a) * fx);
}

int ksm3d_apply_transp(Algorithm *a, KSM3d_view *view) {
    if (!ready_for(a, view))
        return 0;
    const Surface *c = current_surface(a);
    sinfo *s = record(view, static_cast<unsigned>(c->buffer_id));
    if (!s || s->number != static_cast<unsigned>(c->buffer_id) ||
        !differs(s->transparency, c->Transparency))
        return 0;
    s->transparency = c->Transparency;
    if (view->window_dc) {
        view->transparency_redraw = 1;
        ksm3d_draw_scene(view);
        view->transparency_redraw = 0;
    }
    return 1;
}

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
            double &mine = scale ? s.zscale_requested : s.zoffset_requested;
            const double theirs = scale ? f->ZScale : f->ZOffset;
            if (!differs(mine, theirs))
                continue;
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

extern "C" {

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
