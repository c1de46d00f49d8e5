// Terrain tiles meshed at a level of detail: v x v selected samples of a tile drawn as triangle
// strips (or line strips) that break at samples without data, with normals from neighbouring
// heights and texture coordinates, and the triangles each level gives counted.
#include "pe_render.h"
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

// Turns tiles into triangle or line strips of v x v samples, where v is the level.
// lod_server_next_tile must come first: it picks the tile, sets the mesh step and decides whether
// a display list can be reused. lod_server_load_tex and lod_server_push_tile then set texture and
// matrix, and lod_server_draw_rows meshes pairs of rows. Four rows of heights share
// scratch_vertices, with m->ring naming their slots. The counting functions break strips by the
// same rule without drawing, and their results guide the choice of level. The depth here counts
// texture matrices pushed by lod_server_load_tex and not yet popped by lod_server_unload_tex.
int lod_texture_matrix_depth = 0;

namespace {

constexpr int kTextured = 8, kColorfill = 7, kWireframe = 3;

const uint32_t *colour_of(const mri_tile *t) {
    return t && t->image && t->image->colour
               ? static_cast<const uint32_t *>(t->image->colour->address)
               : nullptr;
}

// A sample has data when its top byte is not zero: 0x01000000 does, 0x00FFFFFF does not. The three
// lower bytes are the colour that draw_pair sends.
bool has_data(uint32_t sample) {
    return sample >= 0x1000000u;
}

sinfo *surface_of(mri *m) {
    return m->current_surface < m->surface_count ? &m->surfaces[m->current_surface] : nullptr;
}

void fill_first_rows(mri *m, mri_tile *t) {
    const int v = m->level;
    // The slots mean previous, current, next and after-next row. Three are handed out here; the
    // last is left to ksm3d_calc_bot_vals, which lod_server_draw_rows calls ahead of each pair.
    m->ring[0] = 0, m->ring[1] = 1, m->ring[2] = 2, m->ring[3] = 3;
    ksm3d_calc_center_vals(t, m->scratch_vertices, 1, 2, m->scratch_indices, v, m->mesh_n,
                           m->mesh_step);
    ksm3d_calc_top_vals(t, m->scratch_vertices, 0, 1, 2, m->scratch_indices, v, v, m->mesh_n,
                        m->mesh_step);
}

// Frees an off-screen tile's image data.
void release(mri *m, mri_tile *t) {
    if (t && t->image)
        ksm3d_free_image_contents(m->owner, t->image);
}

} // namespace

bool lod_interactive(const mri *m) {
    return m && !m->offscreen && !m->autolevel_at_start;
}

// Fills v + 2 sample positions: a skirt entry, the v columns, another skirt entry. The skirts lie
// one step inside the adjacent tiles, which share their edge column with this one. For 9 samples
// at v = 5, s is 2 and the result is 6, 0, 2, 4, 6, 8, 2. The added 0.0005 keeps a product that
// lands just under a whole number from being floored one too low.
void lod_setup_offsets(uint16_t *offsets, int v, double s) {
    offsets[0] = static_cast<uint16_t>(std::floor((v - 2) * s + 0.0005));
    for (int i = 0; i < v; ++i)
        offsets[i + 1] = static_cast<uint16_t>(std::floor(i * s + 0.0005));
    offsets[v + 1] = static_cast<uint16_t>(std::floor(s + 0.0005));
}

void ksm3d_setup_tile_data(mri *m, mri_tile *t, uint8_t flag) {
    mri_image *im = t ? t->image : nullptr;
    // Data already present is kept, so callers may ask for the same tile repeatedly, as
    // neighbouring tiles do.
    if (!im || im->colour)
        return;
    const int32_t bytes = static_cast<int32_t>(im->width * im->height * 4);
    im->colour = ksm_bufman_calloc(bytes);
    if (!im->heights)
        im->heights = ksm_bufman_calloc(bytes);
    lod_print_tiles_allocated(m);
    // An engine failure gives up the off-screen operation that needed the tile.
    if (!ksm3d_gen_tile_data(m, t, flag) && ksm3d_pe_active())
        ksm3d_pe_abandon(ksm3d_pending_error());
}

void lod_print_tiles_allocated(mri *) {}

void lod_server_next_tile(mri *m, sinfo *s, uint8_t first) {
    mri_tile *t = m->current_tile;
    // The mesh values set here hold for the whole surface, so they are worked out once, at its
    // first tile.
    if (first || !t || !t->next) {
        t = s->tiles;
        if (t && t->image) {
            m->mesh_n = static_cast<int>(t->image->width);
            const int v = m->level;
            // The spacing of the selected samples: 65 samples at level 17 give a step of 4.
            m->mesh_step = v > 1 ? (t->image->width - 1.0) / (v - 1) : 1;
            m->draw_zscale = s->base_factor / 100 * m->tiles_per_side * (v - 1) * 0.5;
            // lod_server_push_tile divides by this value, so zero cannot stand.
            if (m->draw_zscale == 0)
                m->draw_zscale = 1.0;
        }
    } else {
        t = t->next;
    }
    m->current_tile = t;
    if (!t)
        return;
    mri_image *im = t->image;
    if (im && !im->cpoints_set) {
        // Off screen the tile's data does not exist until now and has to be made before the
        // control points are set from it.
        if (m->offscreen)
            ksm3d_setup_tile_data(m, t, 0);
        ksm3d_setup_tile_cpoints(t);
        im->cpoints_set = 1;
    }
    if (m->offscreen) {
        const int rect[4] = {0, 0, m->owner ? m->owner->width : 0, m->owner ? m->owner->height : 0};
        t->visible = ksm3d_tile_vis(m->owner, s, t, rect) != 0;
        // Only the data the following tiles need are kept.
        for (mri_tile *p = s->tiles; p && p->row + 2 <= t->row; p = p->next)
            release(m, p);
        // The next tiles in this row reach back one column at most, so the tile two columns left
        // in the row above has served its purpose.
        if (t->up && t->up->left)
            release(m, t->up->left->left);
        if (t->visible) {
            // Normals along a tile's edges use heights from across the border, so the eight
            // neighbours are needed as well as the tile.
            mri_tile *needed[] = {t->up ? t->up->left : nullptr,
                                  t->up,
                                  t->up ? t->up->right : nullptr,
                                  t->left,
                                  t->right,
                                  t,
                                  t->down ? t->down->left : nullptr,
                                  t->down,
                                  t->down ? t->down->right : nullptr};
            for (mri_tile *p : needed)
                if (p)
                    ksm3d_setup_tile_data(m, p, 0);
        }
    }
    if (t->visible) {
        bool reuse = false;
        if (lod_interactive(m) && t->mesh_list) {
            // A mesh list has its texture coordinates recorded either as grid indices for the
            // texture matrix or as final values, so it fits just one of the two settings.
            const bool texmat_matches =
                m->dmode != kTextured || (t->texmat_list != 0) == (ksm3d_use_texture_matrix != 0);
            const bool matches = t->mesh_level == m->level && t->mesh_mode == m->dmode &&
                                 !t->geometry_stale && texmat_matches;
            if (!matches)
                t->geometry_stale = 0;
            // Textured lists take their alpha from the current colour, but the others have it
            // recorded in each vertex and go out of date when it changes. At transparency 0 that
            // does not matter, because lod_server_push_surface turns blending off.
            if (matches &&
                (m->dmode == kTextured || !s->transparency_changed || s->transparency == 0))
                reuse = true;
            else {
                lod_delete_dlist(m, t->mesh_list);
                t->mesh_list = 0;
            }
        }
        // A list that is replayed needs no heights, so the first rows are prepared just for tiles
        // that will be meshed.
        if (!reuse && im) {
            lod_setup_offsets(m->scratch_indices, m->level, m->mesh_step);
            fill_first_rows(m, t);
        }
    }
    if (m->offscreen && t->up && t->up->up)
        release(m, t->up->up);
    m->first_column = 0;
    m->next_row = 0;
}

void lod_server_push_surface(mri *m) {
    sinfo *s = surface_of(m);
    if (!s)
        return;
    if (s->transparency != 0)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    ksm3d_push_sinfo_matrix(m, s);
}

void lod_server_push_tile(mri *m, mri_tile *t) {
    const double v1 = m->level - 1;
    // Selected explicitly because lod_server_load_tex may have left the texture matrix current.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(m->grid_corners[0].x, m->grid_corners[0].y, 0);
    glRotated(-m->rotation, 0, 0, 1);
    // Vertices are given in grid steps, and this scale turns them into map units: at level 17 a
    // tile 800 wide has steps of 50. The vertical factor cancels the 2 * z that draw_pair
    // multiplies into the heights.
    glScaled(t->width / v1, t->height / v1, 1 / (2 * m->draw_zscale));
    glTranslated(t->column * v1, t->row * v1, 0);
    m->tile_matrix_pushed = 1;
    if (m->offscreen && m->dmode == kTextured) {
        const sinfo *s = surface_of(m);
        glColor4f(1, 1, 1, static_cast<float>(1 - (s ? s->transparency : 0)));
    }
}

void lod_server_load_tex(mri *m, mri_tile *t) {
    KSM3d_view *view = m->owner;
    mri_image *im = t->image;
    if (!im)
        return;
    // New colours make the texture useless, so it is dropped here and created again below. Level
    // -1 matches no real level, which forces the matrix list to be rebuilt as well.
    if (t->texture_stale) {
        lod_delete_dlist(m, t->texmat_list);
        t->texmat_list = 0;
        t->texmat_level = -1;
        if (im->texture) {
            ksm3d_destroy_tex(view, im->texture);
            im->texture = 0;
        }
        t->texture_stale = 0;
    }
    t->texture_width = im->width;
    t->texture_height = im->height;
    if (!m->offscreen) {
        if (!im->texture && im->colour) {
            im->texture = ksm3d_create_tex(
                view, im->width, im->height, 0, GL_RGBA, GL_TEXTURE_2D, 0, im->colour,
                m->surface_count * m->tiles_per_side * m->tiles_per_side);
            m->not_representative = 1;
        }
        // Added up separately so that lod_server_end_frame can take texture loading out of the
        // drawing time.
        m->t_texture += ksm3d_load_tex(view, im->texture);
    } else if (im->colour) {
        ksm_bufman_lock(im->colour);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(im->width),
                     static_cast<GLsizei>(im->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     im->colour->address);
        ksm_bufman_unlock(im->colour);
    }
    m->texture_loaded = 1;
    // Without a texture matrix draw_pair computes final coordinates for each vertex, so there is
    // no matrix to push and the depth stays as it is.
    if (!ksm3d_use_texture_matrix) {
        lod_delete_dlist(m, t->texmat_list);
        t->texmat_list = 0;
        return;
    }
    // Counted before the branches below, since replaying the list and issuing the commands both
    // push one matrix.
    ++lod_texture_matrix_depth;
    const bool listed = lod_interactive(m);
    const int v = m->level;
    if (listed) {
        // The scale depends on v - 1, so a recorded matrix is good for one level.
        if (t->texmat_list && t->texmat_level == v - 1) {
            glCallList(t->texmat_list);
            return;
        }
        lod_delete_dlist(m, t->texmat_list);
        t->texmat_list = ksm3d_gen_list();
        glNewList(t->texmat_list, GL_COMPILE_AND_EXECUTE);
        m->not_representative = 1;
    }
    const double w = t->texture_width, h = t->texture_height;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // Maps grid indices to texel centres. Index 0 gives 0.5 / w and index v - 1 gives (w - 0.5) /
    // w, so filtering at a tile's edge does not reach past its own texture.
    glTranslated(0.5 / w, 0.5 / h, 0);
    glScaled((w - 1) / (w * (v - 1)), (h - 1) / (h * (v - 1)), 1);
    if (listed) {
        glEndList();
        t->texmat_level = v - 1;
    }
}

namespace {

using Kind = LodMesh;

// The row slots move on: the current row becomes the previous, and so on.
void next_ring(mri *m) {
    // Slots 0, 1, 2, 3 become 1, 2, 3, 0: the oldest row's slot comes last and is the one
    // overwritten next, so no heights are copied.
    const uint8_t old = m->ring[0];
    m->ring[0] = m->ring[1], m->ring[1] = m->ring[2], m->ring[2] = m->ring[3], m->ring[3] = old;
}

// Draws the strips between rows r and r + 1, where a and b are the positions of those rows' first
// samples in the colour array. The kind of mesh and the lighting are template parameters, so the
// inner loops carry no tests for them.
template <Kind kind, bool lit>
void draw_pair(mri *m, int r, const uint32_t *colour, float z, int a, int b,
               const uint16_t *offsets, float *heights, int v) {
    // heights points past the left skirt: heights[c * 4 + slot] is vertex column c, and the
    // skirt vertices sit at c = -1 and c = v.
    const int prev = m->ring[0], cur = m->ring[1], next = m->ring[2], after = m->ring[3];
    auto h = [&](int slot, int c) { return heights[c * 4 + slot]; };
    const sinfo *s = surface_of(m);
    const auto alpha =
        static_cast<uint8_t>(std::floor((1 - (s ? s->transparency : 0)) * 255 + 0.5));
    const bool texmat = ksm3d_use_texture_matrix && lod_texture_matrix_depth > 0;
    const mri_tile *t = m->current_tile;
    const double tw = t && t->texture_width ? t->texture_width : m->mesh_n;
    const double th = t && t->texture_height ? t->texture_height : m->mesh_n;
    auto vertex = [&](int c, int row, uint32_t sample, int slot, int above, int below) {
        // Central differences give the normal. Heights are drawn times 2 * z over two columns, so
        // the twos cancel: 3 on the left and 1 on the right with z = 1 is a slope of -2 and an x
        // component of 2.
        if constexpr (lit)
            glNormal3f((h(slot, c - 1) - h(slot, c + 1)) * z, (h(above, c) - h(below, c)) * z, 1);
        if constexpr (kind == Kind::textured) {
            if (texmat)
                glTexCoord2f(static_cast<float>(c), static_cast<float>(row));
            else
                glTexCoord2d((0.5 + c * (tw - 1) / (v - 1)) / tw,
                             (0.5 + row * (th - 1) / (v - 1)) / th);
        } else {
            glColor4ub(static_cast<uint8_t>(sample), static_cast<uint8_t>(sample >> 8),
                       static_cast<uint8_t>(sample >> 16), alpha);
        }
        glVertex3f(static_cast<float>(c), static_cast<float>(row), 2 * z * h(slot, c));
    };
    // The upper vertex takes its normal from the rows before and after it, the lower from one row
    // further down; hence four rows of heights for two rows of vertices.
    auto upper = [&](int c) { vertex(c, r, colour[a + offsets[c]], cur, prev, next); };
    auto lower = [&](int c) { vertex(c, r + 1, colour[b + offsets[c]], next, cur, after); };
    const int first = static_cast<int>(m->first_column);
    if constexpr (kind != Kind::wire) {
        // The strip's vertices in turn, the upper and the lower of each column; one without data
        // ends a strip. A strip of fewer than three vertices draws no triangle and is not sent:
        // a row whose lower samples have no data gave a strip of one vertex per column, and
        // with such strips in a tile's list Mesa's display-list compiler (22.3, software
        // rasteriser) at times read past the end of its own vertex store.
        const int n = 2 * (v - first);
        auto has = [&](int k) {
            return has_data(colour[(k % 2 ? b : a) + offsets[first + k / 2]]);
        };
        for (int k = 0; k < n;) {
            int end = k;
            while (end < n && has(end))
                ++end;
            if (end - k >= 3) {
                glBegin(GL_TRIANGLE_STRIP);
                for (int j = k; j < end; ++j)
                    j % 2 ? lower(first + j / 2) : upper(first + j / 2);
                glEnd();
            }
            // Moves past a sample without data, or past the run just handled. With data in
            // vertices 0 to 2 and none in 3, a strip of three is drawn, then k goes from 3 to 4.
            k = end == k ? k + 1 : end;
        }
    } else {
        // Lines along the two rows and down each column; as with the strips, a line of one
        // vertex draws nothing and is not sent.
        for (int pass = 0; pass < 2; ++pass) {
            const int base = pass == 0 ? a : b;
            for (int c = first; c < v;) {
                int end = c;
                while (end < v && has_data(colour[base + offsets[end]]))
                    ++end;
                if (end - c >= 2) {
                    glBegin(GL_LINE_STRIP);
                    for (int k = c; k < end; ++k)
                        pass == 0 ? upper(k) : lower(k);
                    glEnd();
                }
                c = end == c ? c + 1 : end;
            }
        }
        for (int c = first; c < v; ++c) {
            // A line down a column needs data at both ends.
            if (!has_data(colour[a + offsets[c]]) || !has_data(colour[b + offsets[c]]))
                continue;
            glBegin(GL_LINE_STRIP);
            upper(c);
            lower(c);
            glEnd();
        }
    }
    // Must happen exactly once per pair of rows; lod_server_draw_rows does it itself when it calls
    // no drawer.
    next_ring(m);
}

} // namespace

lod_strip_drawer lod_strip_drawer_of(LodMesh mesh, bool lit) {
    // The mesh value is the index, so the rows have to stand in the order of LodMesh.
    constexpr lod_strip_drawer drawers[3][2] = {
        {&draw_pair<Kind::textured, false>, &draw_pair<Kind::textured, true>},
        {&draw_pair<Kind::smooth, false>, &draw_pair<Kind::smooth, true>},
        {&draw_pair<Kind::wire, false>, &draw_pair<Kind::wire, true>},
    };
    return drawers[static_cast<int>(mesh)][lit ? 1 : 0];
}

lod_strip_drawer lod_strip_drawer_for(const mri *m) {
    const bool lit = m->lighting != 0;
    switch (m->dmode) {
    case kTextured:
        return lod_strip_drawer_of(LodMesh::textured, lit);
    case kColorfill:
        return lod_strip_drawer_of(LodMesh::smooth, lit);
    case kWireframe:
        return lod_strip_drawer_of(LodMesh::wire, lit);
    // A mode without a drawer is not an error: lod_server_draw_rows then steps through the rows
    // without drawing.
    default:
        return nullptr;
    }
}

// Draws rows - 1 pairs from next_row onward and stores where it stopped. The value 2 gives one
// pair, for time-sliced passes, and the level itself gives the whole tile.
void lod_server_draw_rows(mri *m, mri_tile *t, int rows) {
    const uint32_t *colour = colour_of(t);
    lod_strip_drawer draw = lod_strip_drawer_for(m);
    const int v = m->level, n = m->mesh_n;
    const double s = m->mesh_step;
    unsigned r = m->next_row;
    for (; r < m->next_row + static_cast<unsigned>(rows) - 1 && static_cast<int>(r) < v - 1; ++r) {
        // Index of the row's first sample: with 65 samples and a step of 4, r = 3 selects sample
        // row 12 and a is 780.
        const int a = static_cast<int>(std::floor(r * s)) * n;
        const int b = static_cast<int>(std::floor((r + 1) * s)) * n;
        // Fills the last ring slot before the pair is drawn, since the lower row's normals read
        // it.
        ksm3d_calc_bot_vals(t, static_cast<int>(r), m->scratch_vertices, m->ring[1], m->ring[2],
                            m->ring[3], m->scratch_indices, v, v, n, s);
        // Both arrays are passed from one column in, so index -1 reaches the left skirt: one
        // offset, or four heights.
        if (colour && draw)
            draw(m, static_cast<int>(r), colour, static_cast<float>(m->draw_zscale), a, b,
                 m->scratch_indices + 1, m->scratch_vertices + 4, v);
        else {
            next_ring(m);
        }
    }
    m->next_row = r;
    m->first_column = 0;
}

void lod_count_strip_triangles(const uint32_t *colour, int a, int b, double s, int v,
                               unsigned *count) {
    int up = 0, low = 0;
    // A sample with data lengthens the strip by one vertex, and a strip of three vertices or
    // more gains a triangle; one without data ends the strip.
    auto add = [count](uint32_t sample, int &run, int other) {
        // Upper and lower samples alternate in a strip, so a run grows from the other row's count.
        // With v = 2 and no gaps the runs go 1, 2, 3, 4 and two triangles are counted.
        run = has_data(sample) ? other + 1 : 0;
        if (run >= 3)
            ++*count;
    };
    for (int i = 0; i < v; ++i) {
        // The same rounding as in lod_setup_offsets, so the samples counted are the ones drawn.
        const int x = static_cast<int>(std::floor(i * s + 0.0005));
        add(colour[a + x], up, low);
        add(colour[b + x], low, up);
    }
}

// Fills counts for levels 2 to the image width, and avoids counting them one by one where it can.
// Full detail is counted first: a tile without gaps follows a formula, an empty one is zero
// throughout, and others are counted upward from level 2 until they can be estimated.
void lod_count_tile_triangles(mri *, sinfo *, mri_tile *t, unsigned *counts) {
    mri_image *im = t ? t->image : nullptr;
    if (!im || !im->colour)
        return;
    // The address is read under the lock and not used after the unlock below.
    ksm_bufman_lock(im->colour);
    const auto *colour = static_cast<const uint32_t *>(im->colour->address);
    const int n = static_cast<int>(im->width);
    auto c = [&](int v) -> unsigned & { return counts[v - 2]; };
    auto count_level = [&](int v) {
        const double s = (im->width - 1.0) / (v - 1);
        c(v) = 0;
        for (int r = 0; r <= v - 2; ++r)
            lod_count_strip_triangles(colour, static_cast<int>(std::floor(r * s)) * n,
                                      static_cast<int>(std::floor((r + 1) * s)) * n, s, v, &c(v));
    };
    for (int v = 2; v <= n; ++v)
        c(v) = 0;
    if (n >= 2) {
        count_level(n);
        const unsigned full = 2u * static_cast<unsigned>(n - 1) * static_cast<unsigned>(n - 1);
        if (c(n) == full) {
            for (int v = 2; v < n; ++v)
                c(v) = 2u * static_cast<unsigned>(v - 1) * static_cast<unsigned>(v - 1);
        } else if (c(n) != 0) {
            for (int v = 2; v < n; ++v) {
                count_level(v);
                // A previous count of zero gives no ratio to compare, so counting goes on.
                if (v > 2 && c(v - 1) != 0) {
                    const double ratio = static_cast<double>(c(v)) / c(v - 1);
                    const double full_ratio = 2.0 * (v - 1) * (v - 1) / (2.0 * (v - 2) * (v - 2));
                    // Once the count grows about as fast as that of a gapless tile, the remaining
                    // levels are estimated. At v = 3 the gapless ratio is 8 / 2 = 4.
                    if (std::fabs(ratio - full_ratio) < 0.2) {
                        // Interpolates the side of an equally large full grid and not the count,
                        // which grows with its square. From 128 triangles at level 10 to 2048 at
                        // 34 the sides are 8 and 32, so level 11 gets 9 and 162 triangles.
                        const double lo = std::sqrt(c(v) / 2.0), hi = std::sqrt(c(n) / 2.0);
                        for (int u = v + 1; u < n; ++u) {
                            const auto k = static_cast<unsigned>(
                                std::floor(lo + (u - v) * (hi - lo) / (n - v)));
                            c(u) = 2 * k * k;
                        }
                        break;
                    }
                }
            }
        }
    }
    ksm_bufman_unlock(im->colour);
}

void lod_server_count_row_vertices(mri *m, sinfo *s, mri_tile *first) {
    const int n = m->tile_size;
    for (mri_tile *t = first; t; t = t->right) {
        if (!t->triangle_counts)
            continue;
        lod_count_tile_triangles(m, s, t, t->triangle_counts);
        // Adds to the surface's totals, so they must be cleared before the first row, as
        // lod_server_count_vertices does.
        if (s->triangle_counts)
            for (int v = 2; v <= n; ++v)
                s->triangle_counts[v - 2] += t->triangle_counts[v - 2];
    }
}

int lod_server_count_vertices(mri *m) {
    if (!m)
        return 0;
    for (unsigned k = 0; k < m->surface_count; ++k) {
        sinfo &s = m->surfaces[k];
        if (s.triangle_counts)
            memset(s.triangle_counts, 0, sizeof(unsigned) * static_cast<size_t>(m->tile_size));
        // Goes down the first column while the row function follows the right links, so the tiles
        // are reached by their neighbours and not by the next list.
        for (mri_tile *row = s.tiles; row; row = row->down)
            lod_server_count_row_vertices(m, &s, row);
    }
    return static_cast<int>(m->surface_count);
}
