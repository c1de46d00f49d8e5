// The surface pixmap (which surface is frontmost at each pixel of the last full-detail frame),
// the locks of the tile images around meshing, the display lists of tiles and copies between the
// front and the back buffer.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "wgl/wgl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

namespace {

// Blocks at the right and bottom edges are stored at full size too, so the row stride is kBlock
// everywhere. A frame 300 pixels wide takes three blocks across, the last with 44 columns in use.
constexpr int kBlock = 128;
constexpr int kBlockPixels = kBlock * kBlock;

int words_per_block(const lod_surfpix *p) {
    // Rounds up, and no pixel straddles two words. At 3 bits a pixel a word holds 10 pixels with 2
    // bits left over, so a block needs (16384 + 9) / 10 = 1639 words.
    return (kBlockPixels + p->pixels_per_word - 1) / p->pixels_per_word;
}

// The bits of pixel k of a word for b bits a pixel: (2^b - 1) at the top, k * b bits down.
uint32_t pixel_mask(int k, int b) {
    static uint32_t masks[1024];
    // The initialiser of this static fills the table once, on the first call. Widths stop at 31
    // because shifting 1u by 32 is undefined. For 3 bits, pixel 1 gets 0xE0000000 >> 3 =
    // 0x1C000000.
    static bool made = [] {
        for (int bits = 1; bits < 32; ++bits)
            for (int kk = 0; kk * bits < 32 && kk < 32; ++kk)
                masks[kk * 32 + bits] = (((1u << bits) - 1) << (32 - bits)) >> (kk * bits);
        return true;
    }();
    (void)made;
    return masks[k * 32 + b];
}

void write_value(lod_surfpix *p, lod_surfpix_block *block, int column, int row, unsigned value) {
    const int i = row * kBlock + column, n = p->pixels_per_word, b = p->bits_per_pixel;
    const int k = i % n;
    uint32_t &word = block->bits[i / n];
    // Pixel 0 sits in the top bits. With b = 3, pixel 1 has shift 26, so the value 5 is stored as
    // 0x14000000. The mask cuts off a value too wide for b bits, so it cannot spill into a
    // neighbour.
    const int shift = 32 - b - k * b;
    word =
        (word & ~pixel_mask(k, b)) | ((static_cast<uint32_t>(value) << shift) & pixel_mask(k, b));
}

unsigned read_value(const lod_surfpix *p, const lod_surfpix_block *block, int column, int row) {
    const int i = row * kBlock + column, n = p->pixels_per_word, b = p->bits_per_pixel;
    const int k = i % n;
    // The left shift drops the pixels above this one and the right shift those below, so no mask
    // is needed.
    return (block->bits[i / n] << (k * b)) >> (32 - b);
}

} // namespace

// Bits per pixel are fixed here from the surface count, so the pixmap has to be set up again when
// the count or the frame size changes. An earlier pixmap is freed first.
void lod_setup_surfpix(mri *m, int width, int height) {
    if (!m)
        return;
    lod_free_surfpix(m);
    auto *p = new lod_surfpix;
    p->width = std::max(0, width);
    p->height = std::max(0, height);
    p->across = (p->width + kBlock - 1) / kBlock;
    p->down = (p->height + kBlock - 1) / kBlock;
    p->surfaces = m->surface_count;
    // Finds the smallest b with 2^b - 1 >= surfaces, which leaves 0 to mean no surface. Three
    // surfaces fit in 2 bits (16 pixels a word); four need 3 bits (10 a word).
    int b = 1;
    while (b < 31 && ((1u << b) - 1) < p->surfaces)
        ++b;
    p->bits_per_pixel = static_cast<uint8_t>(b);
    p->pixels_per_word = static_cast<uint8_t>(32 / b);
    const int words = words_per_block(p);
    p->blocks = new lod_surfpix_block[static_cast<size_t>(p->across) * p->down];
    // The trailing () zeroes the words, so a pixel that was never written reads as 0.
    for (int i = 0; i < p->across * p->down; ++i)
        p->blocks[i].bits = new uint32_t[static_cast<size_t>(words)]();
    p->scratch = new float[kBlockPixels];
    m->surfpix = p;
}

void lod_free_surfpix(mri *m) {
    if (!m || !m->surfpix)
        return;
    lod_surfpix *p = m->surfpix;
    for (int i = 0; i < p->across * p->down; ++i) {
        delete[] p->blocks[i].bits;
        delete[] p->blocks[i].depths;
    }
    delete[] p->blocks;
    delete[] p->scratch;
    delete p;
    m->surfpix = nullptr;
}

// Each call handles one block and returns false; the caller repeats it for the same surface until
// it returns true. With a single surface there is nothing to record, and lod_surfpix_read_bits
// answers 1 without a pixmap.
bool lod_composite_surfpix(mri *m, unsigned surface, uint8_t last) {
    if (m && m->surface_count == 1)
        return true;
    if (!m || !m->surfpix)
        return false;
    lod_surfpix *p = m->surfpix;
    if (!m->abandoned) {
        // The cursor moves before it is used, which is why a finished pass leaves x at -1: the
        // next call then lands on column 0.
        if (++p->x >= p->across) {
            p->x = 0;
            ++p->y;
        }
        if (p->y < p->down) {
            lod_composite_surfpix_tile(m, &p->blocks[p->y * p->across + p->x], p->x, p->y, surface,
                                       last);
            return false;
        }
        if (last) {
            delete[] p->scratch;
            p->scratch = nullptr;
        }
    }
    // An abandoned pass also ends here: it reports completion without visiting the remaining
    // blocks, and the next pass starts from the first one.
    p->x = -1;
    p->y = 0;
    return true;
}

// Finds the pixels of surface s by comparing the depth buffer with the depths kept from the
// previous surface: where the depth changed, s is now in front. Surfaces must therefore be
// composited one after another, each before the next is drawn.
void lod_composite_surfpix_tile(mri *m, lod_surfpix_block *block, int bx, int by, unsigned s,
                                uint8_t last) {
    lod_surfpix *p = m->surfpix;
    if (!p || !block)
        return;
    if (!p->scratch)
        p->scratch = new float[kBlockPixels];
    // GL counts rows from the bottom, blocks from the top. For height 300 and by = 2, bottom is
    // -84, so 44 rows are read from row 0. The write below flips them with rows - 1 - r.
    int bottom = p->height - kBlock * (by + 1);
    int rows = kBlock;
    if (bottom < 0) {
        rows = kBlock + bottom;
        bottom = 0;
    }
    const int columns = std::min(kBlock, p->width - kBlock * bx);
    if (rows <= 0 || columns <= 0)
        return;
    KSM3d_view *view = m->owner;
    if (view && view->context)
        wgl::select_read_buffer(view->context, GL_BACK);
    // Keeps the stride of the scratch buffer at kBlock even when fewer columns are read.
    glPixelStorei(GL_PACK_ROW_LENGTH, kBlock);
    glReadPixels(kBlock * bx, bottom, columns, rows, GL_DEPTH_COMPONENT, GL_FLOAT, p->scratch);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float d = p->scratch[r * kBlock + c];
            // 1.0 is the far plane, the default clear depth, so nothing was drawn here.
            if (d == 1.0f)
                continue;
            if (block->depths && block->depths[r * kBlock + c] == d)
                continue;
            write_value(p, block, c, rows - 1 - r, s);
        }
    if (last) {
        delete[] block->depths;
        block->depths = nullptr;
    } else if (!block->depths) {
        block->depths = new float[kBlockPixels];
    }
    // The depths just read become the reference for the next surface, and the old buffer is reused
    // as scratch, without copying.
    if (block->depths)
        std::swap(block->depths, p->scratch);
    p->valid = 1;
}

unsigned lod_surfpix_read_bits(mri *m, int x, int y) {
    if (!m)
        return 0;
    if (m->surface_count == 1)
        return 1;
    if (m->owner)
        ksm3d_make_current(m->owner);
    const lod_surfpix *p = m->surfpix;
    if (!p || !p->valid || x < 0 || y < 0 || x >= p->width || y >= p->height)
        return 0;
    return read_value(p, &p->blocks[(y / kBlock) * p->across + x / kBlock], x % kBlock, y % kBlock);
}

void lod_surfpix_write_bits(KSM3d_view *view, int x, int y, unsigned value) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m)
        return;
    ksm3d_make_current(view);
    lod_surfpix *p = m->surfpix;
    if (!p || x < 0 || y < 0 || x >= p->width || y >= p->height)
        return;
    write_value(p, &p->blocks[(y / kBlock) * p->across + x / kBlock], x % kBlock, y % kBlock,
                value);
}

namespace {

void lock_heights(mri_tile *t) {
    if (t && t->image && t->image->heights)
        ksm_bufman_lock(t->image->heights);
}
void unlock_heights(mri_tile *t) {
    if (t && t->image && t->image->heights)
        ksm_bufman_unlock(t->image->heights);
}
// The tile of a row and its two row neighbours.
template <typename F> void row_group(mri_tile *t, F f) {
    if (!t)
        return;
    f(t);
    f(t->left);
    f(t->right);
}

} // namespace

// Locks the heights of the tile and its eight neighbours, but the colour of the tile alone.
// lod_unlock_tile_images must get the same skip_colour, with the neighbour links and images
// unchanged in between, or the locks do not balance.
void lod_lock_tile_images(mri_tile *t, uint8_t skip_colour) {
    if (!t)
        return;
    if (!skip_colour && t->image && t->image->colour)
        ksm_bufman_lock(t->image->colour);
    lock_heights(t);
    row_group(t->up, lock_heights);
    row_group(t->down, lock_heights);
    lock_heights(t->left);
    lock_heights(t->right);
    t->images_locked = 1;
}

void lod_unlock_tile_images(mri_tile *t, uint8_t skip_colour) {
    if (!t)
        return;
    row_group(t->up, unlock_heights);
    row_group(t->down, unlock_heights);
    unlock_heights(t->left);
    unlock_heights(t->right);
    if (!skip_colour && t->image && t->image->colour)
        ksm_bufman_unlock(t->image->colour);
    unlock_heights(t);
    t->images_locked = 0;
}

void lod_delete_dlist(mri *, unsigned list) {
    if (list)
        glDeleteLists(list, 1);
}

// Queues a list for later deletion. The array grows from 8 to 16 to 32 and so on.
void lod_push_dlist(mri *m, unsigned list) {
    if (!m || !list)
        return;
    if (m->pending_count == m->pending_allocated) {
        const int n = std::max(8, m->pending_allocated * 2);
        auto *grown = new unsigned[static_cast<size_t>(n)];
        if (m->pending_count)
            memcpy(grown, m->pending_lists, sizeof(unsigned) * m->pending_count);
        delete[] m->pending_lists;
        m->pending_lists = grown;
        m->pending_allocated = n;
    }
    m->pending_lists[m->pending_count++] = list;
}

// Deletes one list per call, the most recently pushed first, and frees the array with the last
// one.
void lod_delete_dlist_array_head(mri *m) {
    if (!m || m->pending_count == 0)
        return;
    lod_delete_dlist(m, m->pending_lists[--m->pending_count]);
    if (m->pending_count == 0) {
        delete[] m->pending_lists;
        m->pending_lists = nullptr;
        m->pending_allocated = 0;
    }
}

void lod_delete_dlist_array(mri *m) {
    while (m && m->pending_count > 0)
        lod_delete_dlist_array_head(m);
}

namespace {

unsigned front_or_back(unsigned buffer) {
    switch (buffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT:
        return GL_FRONT;
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_BACK:
        return GL_BACK;
    default:
        return 0;
    }
}

} // namespace

void lod_cp_buffers(KSM3d_view *view, unsigned destination, unsigned source, int x, int y,
                    int width, int height, uint8_t colour, uint8_t depth) {
    if (!view || (!colour && !depth) || !view->context)
        return;
    const int window_w = view->width, window_h = view->height;
    // y counts down from the top of the window, GL rows up from the bottom. In a window 600 high,
    // y = 10 and height = 100 give yy = 490.
    int yy = window_h - y - height;
    glFinish();
    // Clipping is required: a raster position outside the view volume is invalid, and GL then
    // ignores glCopyPixels.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (yy < 0) {
        height += yy;
        yy = 0;
    }
    if (x >= window_w || yy >= window_h)
        return;
    width = std::min(width, window_w - x);
    height = std::min(height, window_h - yy);
    if (width <= 0 || height <= 0)
        return;
    const unsigned drawn = wgl::selected_draw_buffer(view->context);
    if (const unsigned r = front_or_back(source))
        wgl::select_read_buffer(view->context, r);
    if (const unsigned d = front_or_back(destination))
        wgl::select_draw_buffer(view->context, d);
    const bool stereo = view->view && view->view->stereo != 0;
    const bool left = source == GL_FRONT_LEFT || source == GL_BACK_LEFT;
    const bool right = source == GL_FRONT_RIGHT || source == GL_BACK_RIGHT;
    int ortho_h = window_h;
    if (stereo && (left || right)) {
        int eye_y = 0, eye_h = 0;
        ksm3d_stereo_viewport(view->y, window_h, left, &eye_y, &eye_h);
        glViewport(view->x, eye_y, view->width, eye_h);
        ortho_h = eye_h;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, window_w, 0, ortho_h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos3i(x, yy, 0);
    // Comes after glRasterPos3i, so it moves only the rows read, not the destination. For a window
    // 1024 high the offset is 532.
    if (stereo && left)
        yy += static_cast<int>(window_h * 0.51953125); // where the left eye's rows are read
    if (depth) {
        // Copying depth also generates colour fragments, hence the mask. GL_ALWAYS lets the copied
        // depth replace a nearer one.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthFunc(GL_ALWAYS);
        glCopyPixels(x, yy, width, height, GL_DEPTH);
        glDepthFunc(GL_LEQUAL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (colour) {
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_DITHER);
        glDisable(GL_FOG);
        glCopyPixels(x, yy, width, height, GL_COLOR);
        glEnable(GL_DITHER);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    wgl::select_draw_buffer(view->context, drawn);
    glFinish();
}
