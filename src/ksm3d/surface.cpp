// The multi-resolution surface: building the tile grid of every shown surface, taking the
// processed lines into the tiles' colour and height images, and releasing them.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/convtype.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

void link(mri_tile *a, mri_tile **a_side, mri_tile *b, mri_tile **b_side) {
    *a_side = b;
    *b_side = a;
    ++a->refs;
    ++b->refs;
}

bool shown(const Surface *s) {
    return !s->TurnedOff && first_active_stream_in_surface(s) != nullptr;
}

bool valid_height(float h) {
    if (h == 0.0f)
        return true;
    const float m = std::fabs(h);
    return std::isfinite(h) && m > FLT_MIN && m < FLT_MAX;
}

// Converts a line in place: colours shifted up with tag 0xFF on the colour runs, then each
// height of the height runs checked and tagged.
void convert(uint32_t *colour, float *heights, const RasterLineSeg *colour_runs,
             const RasterLineSeg *height_runs, int width) {
    for (int x = 0; x < width; ++x)
        colour[x] <<= 8;
    for (const RasterLineSeg *r = colour_runs; r; r = r->next)
        for (int x = std::max(0, r->start_cell); x <= r->end_cell && x < width; ++x)
            colour[x] = (colour[x] & ~0xFFu) | kTagColour;
    for (const RasterLineSeg *r = height_runs; r; r = r->next)
        for (int x = std::max(0, r->start_cell); x <= r->end_cell && x < width; ++x) {
            if (!valid_height(heights[x])) {
                colour[x] = 0;
                heights[x] = 0.0f;
            } else {
                const uint32_t tag = colour[x] & 0xFF;
                colour[x] =
                    (colour[x] & ~0xFFu) | (tag == kTagColour ? kTagColourHeight : kTagHeight);
            }
        }
}

void take_row(sinfo *s, mri_tile *first, int y, int ts, const uint32_t *colour,
              const float *heights, int width, bool converted) {
    int x0 = 0;
    for (mri_tile *t = first; t; t = t->right, x0 += ts - 1) {
        mri_image *im = t->image;
        if (y == 0)
            im->has_colour = 0;
        bool colour_seen = false, height_seen = false;
        float lo = FLT_MAX, hi = -FLT_MAX;
        auto *rgba = im->colour ? static_cast<uint8_t *>(im->colour->address) : nullptr;
        for (int c = 0; c < ts; ++c) {
            const int x = x0 + c;
            const uint32_t v = x < width ? colour[x] : 0;
            const uint32_t tag = v & 0xFF;
            const bool has_colour = tag == kTagColour || tag == kTagColourHeight;
            colour_seen |= has_colour;
            if (tag != 0) {
                height_seen = true;
            }
            if (!rgba && has_colour) {
                im->colour = ksm_bufman_calloc(ts * ts * 4);
                rgba = static_cast<uint8_t *>(im->colour->address);
            }
            if (rgba) {
                uint8_t *p = rgba + (static_cast<size_t>(y) * ts + c) * 4;
                if (has_colour) {
                    p[0] = static_cast<uint8_t>(v >> 24);
                    p[1] = static_cast<uint8_t>(v >> 16);
                    p[2] = static_cast<uint8_t>(v >> 8);
                    p[3] = 255;
                } else {
                    memset(p, 0, 4);
                }
            }
        }
        if (colour_seen)
            im->has_colour = s->has_colour = 1;
        if (height_seen) {
            if (!im->heights)
                im->heights = ksm_bufman_calloc(ts * ts * 4);
            auto *h = static_cast<float *>(im->heights->address) + static_cast<size_t>(y) * ts;
            for (int c = 0; c < ts; ++c) {
                const int x = x0 + c;
                // Only a valid height is kept, and only those count in the range; a sample
                // without one holds 0.0.
                const uint32_t tag = x < width ? colour[x] & 0xFF : 0;
                const bool valid = tag == kTagColourHeight || tag == kTagHeight;
                h[c] = valid ? heights[x] : 0.0f;
                if (valid) {
                    lo = std::min(lo, h[c]);
                    hi = std::max(hi, h[c]);
                }
            }
        }
        im->min_height = std::min(im->min_height, lo);
        im->max_height = std::max(im->max_height, hi);
        s->min_height = std::min(s->min_height, lo);
        s->max_height = std::max(s->max_height, hi);
        if (converted)
            t->geometry_stale = t->texture_stale = 1;
    }
    if (s->min_height <= s->max_height)
        s->centre_z = (static_cast<double>(s->max_height) + s->min_height) / 2;
}

void free_image_contents(mri_image *im) {
    if (im->colour)
        ksm_bufman_free(im->colour);
    if (im->heights)
        ksm_bufman_free(im->heights);
    im->colour = im->heights = nullptr;
}

} // namespace

int ksm3d_number_surfaces(Algorithm *algorithm) {
    int n = 0;
    for (Surface *s = algorithm ? algorithm->surfaces : nullptr; s; s = s->next)
        s->buffer_id = shown(s) ? ++n : 0;
    return n;
}

mri *ksm3d_surface(KSM3d_view *view) {
    return static_cast<mri *>(view->surface);
}

int ksm3d_create_mri(KSM3d_view *view, Algorithm *algorithm, uint32_t background, int side) {
    std::lock_guard<std::recursive_mutex> hold(view->lock);
    int ts = ksm3d_tile_size(view->config);
    if (side < ts)
        ts = std::max(2, side);
    const int n = std::max(1, side / (ts - 1));
    if (view->surface)
        ksm3d_free_mri(view);
    auto *m = new mri;
    m->owner = view;
    m->tile_size = ts;
    m->tiles_per_side = static_cast<unsigned>(n);
    int count = 0;
    for (Surface *s = algorithm->surfaces; s; s = s->next)
        count += shown(s);
    m->surface_count = static_cast<unsigned>(count);
    m->surfaces = new sinfo[count > 0 ? count : 1];
    int k = 0;
    for (Surface *s = algorithm->surfaces; s; s = s->next) {
        if (!shown(s))
            continue;
        sinfo &si = m->surfaces[k++];
        si.number = static_cast<unsigned>(s->buffer_id);
        si.transparency = s->Transparency;
        si.min_height = FLT_MAX;
        si.max_height = -FLT_MAX;
        si.zscale_requested = s->ZScale;
        si.zoffset_requested = s->ZOffset;
        std::vector<mri_tile *> grid(static_cast<size_t>(n) * n);
        mri_tile *previous = nullptr;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                auto *t = new mri_tile;
                grid[static_cast<size_t>(j) * n + i] = t;
                if (previous)
                    previous->next = t;
                else
                    si.tiles = t;
                previous = t;
                auto *im = new mri_image;
                im->width = im->height = static_cast<unsigned>(ts);
                im->min_height = FLT_MAX;
                im->max_height = -FLT_MAX;
                im->x0 = i * (ts - 1);
                im->y0 = j * (ts - 1);
                im->next = si.images;
                si.images = im;
                t->image = im;
                ++im->refs;
                if (i > 0) {
                    mri_tile *l = grid[static_cast<size_t>(j) * n + i - 1];
                    link(t, &t->left, l, &l->right);
                }
                if (j > 0) {
                    mri_tile *u = grid[static_cast<size_t>(j - 1) * n + i];
                    link(t, &t->up, u, &u->down);
                }
                ++t->refs;
                t->samples_across = t->samples_down = static_cast<unsigned>(ts);
                t->column = static_cast<unsigned>(i);
                t->row = static_cast<unsigned>(j);
            }
        ksm3d_compact_mri(view, &si);
    }
    m->offscreen = view->window_dc == nullptr;
    m->ready = m->offscreen;
    m->background[0] = static_cast<uint8_t>(background);
    m->background[1] = static_cast<uint8_t>(background >> 8);
    m->background[2] = static_cast<uint8_t>(background >> 16);
    const bool dark =
        77 * m->background[0] + 150 * m->background[1] + 29 * m->background[2] <= 32768;
    std::fill(m->box_colour, m->box_colour + 3, dark ? 255 : 0);
    view->surface = m;
    return 1;
}

void ksm3d_line_to_tiles(KSM3d_view *view, Algorithm *algorithm, uint32_t **colour_lines,
                         float **height_lines, RasterLineSeg **runs, int width, int line) {
    std::lock_guard<std::recursive_mutex> hold(view->lock);
    mri *m = ksm3d_surface(view);
    if (!m || line < 0)
        return;
    const int ts = m->tile_size;
    bool last_line = false;
    int entry = 0;
    for (Surface *s = algorithm->surfaces; s; s = s->next) {
        const int number = s->buffer_id;
        if (number == 0 || static_cast<unsigned>(number) > m->surface_count ||
            m->surfaces[number - 1].number != static_cast<unsigned>(number))
            continue;
        sinfo *si = &m->surfaces[number - 1];
        uint32_t *colour = colour_lines[entry];
        float *heights = height_lines[entry];
        const RasterLineSeg *colour_runs = runs[2 * entry], *height_runs = runs[2 * entry + 1];
        ++entry;
        mri_tile *row = si->tiles;
        int y = line % (ts - 1);
        for (int k = 0; k < line / (ts - 1); ++k) {
            if (!row->down) {
                last_line = true;
                y = ts - 1;
                break;
            }
            row = row->down;
        }
        // A first row of a tile row is also the last row of the tile row above.
        const bool above = y == 0 && row->up != nullptr;
        convert(colour, heights, colour_runs, height_runs, width);
        if (above)
            take_row(si, row->up, ts - 1, ts, colour, heights, width, true);
        take_row(si, row, y, ts, colour, heights, width, !above);
        if (last_line && si->min_height <= si->max_height)
            si->centre_z = (static_cast<double>(si->max_height) + si->min_height) / 2;
    }
    if (last_line)
        m->ready = 1;
}

void ksm3d_compact_mri(KSM3d_view *, sinfo *surface) {
    mri_image **link = &surface->images;
    while (*link) {
        mri_image *im = *link;
        if (im->refs == 0) {
            *link = im->next;
            free_image_contents(im);
            delete im;
        } else {
            link = &im->next;
        }
    }
}

void ksm3d_free_mri(KSM3d_view *view) {
    std::lock_guard<std::recursive_mutex> hold(view->lock);
    mri *m = ksm3d_surface(view);
    if (!m)
        return;
    for (unsigned k = 0; k < m->surface_count; ++k) {
        sinfo &si = m->surfaces[k];
        for (mri_tile *t = si.tiles; t;) {
            mri_tile *next = t->next;
            if (t->image)
                --t->image->refs;
            delete t;
            t = next;
        }
        for (mri_image *im = si.images; im;) {
            mri_image *next = im->next;
            free_image_contents(im);
            delete im;
            im = next;
        }
    }
    delete[] m->surfaces;
    delete m;
    view->surface = nullptr;
}

bool ksm3d_tile_sample(const mri_tile *tile, int column, int row, uint8_t rgba[4], float *height) {
    const int ts = static_cast<int>(tile->samples_across);
    if (column < 0 || row < 0 || column >= ts || row >= ts)
        return false;
    const mri_image *im = tile->image;
    const size_t i = static_cast<size_t>(row) * ts + column;
    if (im->colour)
        memcpy(rgba, static_cast<const uint8_t *>(im->colour->address) + 4 * i, 4);
    else
        memset(rgba, 0, 4);
    *height = im->heights ? static_cast<const float *>(im->heights->address)[i] : 0.0f;
    return true;
}
