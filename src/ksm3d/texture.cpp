// Tile images as textures: texture objects with their mipmaps where the display has them, else
// cells of larger shared textures (blocks), each block specified by a display list and each cell
// selected by a texture-matrix list.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "kestrum/platform/system_info.h"
#include "wgl/wgl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using BindFn = void (*)(GLenum, GLuint);
using DeleteFn = void (*)(GLsizei, const GLuint *);
using GenFn = void (*)(GLsizei, GLuint *);
BindFn bind_texture = nullptr;
DeleteFn delete_textures = nullptr;
GenFn gen_textures = nullptr;
bool looked_up = false;

void look_up_entry_points() {
    if (looked_up)
        return;
    // Set before the lookup, so a failed lookup is not repeated; the result serves every view.
    looked_up = true;
    auto find = [](const char *name) {
        void *p = wgl::proc_address(name);
        if (!p)
            p = wgl::proc_address((std::string(name) + "EXT").c_str());
        return p;
    };
    bind_texture = reinterpret_cast<BindFn>(find("glBindTexture"));
    delete_textures = reinterpret_cast<DeleteFn>(find("glDeleteTextures"));
    gen_textures = reinterpret_cast<GenFn>(find("glGenTextures"));
}

std::mutex id_lock;
// Ids start at 1 because 0 means no texture to the callers, and one counter serves all views.
unsigned id_counter = 1;
unsigned next_id() {
    std::lock_guard<std::mutex> hold(id_lock);
    return id_counter++;
}

// One image shared by the blocks still being filled. A block only borrows it, until make_current
// has compiled its contents into the block's list.
KsmBuffer *staging = nullptr;
unsigned staging_side = 0;

struct texblock;
struct texcell {
    unsigned id = 0;
    uint8_t in_use = 0, user_flag = 0;
    unsigned width = 0, height = 0;
    unsigned x = 0, y = 0;
    unsigned matrix_list = 0;
    KsmBuffer *pixels = nullptr;
};
struct texblock {
    texblock *next = nullptr;
    // texinfo::cells holds pointers into this vector, so it must not be resized once new_block has
    // registered the cells.
    std::vector<texcell> cells;
    unsigned width = 0, height = 0;
    unsigned cell_width = 0, cell_height = 0;
    unsigned across = 0, down = 0;
    // Bits 1 and 2 tell GL_RGB from other formats, 4 and 8 tell 1D from 2D targets. 0x40 is set
    // once the block has been made current, 0x80 when a search found no free cell; either one
    // keeps new cells out.
    uint32_t flags = 0;
    KsmBuffer *staging = nullptr;
    unsigned list = 0;
};
struct texinfo {
    texblock *blocks = nullptr;
    texblock *current = nullptr;
    std::unordered_map<unsigned, texcell *> cells;
    std::unordered_map<unsigned, texblock *> block_of;
    uint8_t tables_ready = 0;
    // The list last run through ksm3d_call_list or compiled by make_current; it lets a repeated
    // call be skipped.
    unsigned current_list = 0;
};

std::unordered_map<const KSM3d_view *, texinfo> views;

bool with_objects(const KSM3d_view *view) {
    if (!view->config || !view->config->texture_object_ext)
        return false;
    look_up_entry_points();
    // A display that names the extension without its entry points takes the shared blocks.
    return bind_texture && delete_textures && gen_textures;
}

GLint internal_format(const KSM3d_view *view) {
    return view->config && view->config->texture_ext ? GL_RGBA4 : 4;
}

unsigned max_size(const KSM3d_view *view) {
    GLint n = view->config ? view->config->max_texture_size : 0;
    // Needs a current context when the configuration gives no size; 64 is the fallback if GL gives
    // none either.
    if (n <= 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
    return n > 0 ? static_cast<unsigned>(n) : 64u;
}

unsigned with_object(KSM3d_view *view, unsigned width, unsigned height, unsigned target,
                     KsmBuffer *pixels) {
    GLuint name = 0;
    gen_textures(1, &name);
    glEnable(GL_TEXTURE_2D);
    const GLint fmt = internal_format(view);
    // Valid only while the buffer is locked, which ksm3d_create_tex does around this call.
    const void *data = pixels->address;
    if (target == GL_TEXTURE_1D) {
        bind_texture(GL_TEXTURE_1D, name);
        glTexImage1D(GL_TEXTURE_1D, 0, fmt, static_cast<GLsizei>(width), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, data);
        return name;
    }
    bind_texture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const mri *m = ksm3d_surface(view);
    const bool linear = m && m->texture_filter == 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, fmt, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * height * 4);
    unsigned w = width, h = height;
    // The mipmap filters need every level down to 1 by 1, or GL treats the texture as incomplete.
    // An image of 64 by 16 gets 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1. Each level is scaled from the
    // full image, so scratch at full size is large enough for all of them.
    for (int level = 1; w > 1 || h > 1; ++level) {
        if (w > 1)
            w /= 2;
        if (h > 1)
            h /= 2;
        gluScaleImage(GL_RGBA, static_cast<GLint>(width), static_cast<GLint>(height),
                      GL_UNSIGNED_BYTE, data, static_cast<GLint>(w), static_cast<GLint>(h),
                      GL_UNSIGNED_BYTE, scratch.data());
        glTexImage2D(GL_TEXTURE_2D, level, fmt, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    }
    return name;
}

// The first call compiles the block's image into a list and runs it at once; later calls only run
// the list. Must not be called while another list is being compiled, since GL does not nest
// glNewList.
void make_current(KSM3d_view *view, texinfo &info, texblock *b) {
    if (b->list) {
        ksm3d_call_list(&info.current_list, b->list);
    } else {
        b->list = ksm3d_gen_list();
        glNewList(b->list, GL_COMPILE_AND_EXECUTE);
        glEnable(GL_TEXTURE_2D);
        if (b->staging) {
            ksm_bufman_lock(b->staging);
            // GL copies the pixels into the list as it compiles, so the staging image is free for
            // another block afterwards.
            glTexImage2D(GL_TEXTURE_2D, 0, internal_format(view), static_cast<GLsizei>(b->width),
                         static_cast<GLsizei>(b->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         b->staging->address);
            ksm_bufman_unlock(b->staging);
        }
        glEndList();
        b->staging = nullptr;
        info.current_list = b->list;
    }
    info.current = b;
    // The image is now fixed in the list, so in_block must not place further cells here.
    b->flags |= 0x40;
}

texblock *new_block(KSM3d_view *view, texinfo &info, unsigned width, unsigned height,
                    unsigned format, unsigned target, unsigned expected) {
    // A new block will write into the shared staging image, so blocks of this view that still
    // depend on it are compiled first. Without this their pixels would be overwritten.
    for (texblock *b = info.blocks; b; b = b->next)
        if (b->staging)
            make_current(view, info, b);
    auto *b = new texblock;
    b->width = b->height = max_size(view);
    b->cell_width = width;
    b->cell_height = height;
    b->across = b->width / width;
    b->down = b->height / height;
    // Halves the height, then the width, while half the cells still hold the expected number. With
    // a limit of 1024, cells of 64 by 64 and 20 expected, 16 rows shrink to 2: a block of 1024 by
    // 128 with 32 cells, as 16 would be too few. A cell larger than the limit gives zero across or
    // down and an empty block.
    while (b->down > 1 && expected <= b->across * b->down / 2) {
        b->height /= 2;
        b->down = b->height / height;
    }
    while (b->across > 1 && expected <= b->across * b->down / 2) {
        b->width /= 2;
        b->across = b->width / width;
    }
    b->cells.resize(static_cast<size_t>(b->across) * b->down);
    b->flags = (format == GL_RGB ? 1u : 2u) | (target == GL_TEXTURE_1D ? 4u : 8u);
    for (unsigned r = 0; r < b->down; ++r)
        for (unsigned c = 0; c < b->across; ++c) {
            texcell &cell = b->cells[r * b->across + c];
            cell.x = c * width;
            cell.y = r * height;
            cell.id = next_id();
            info.cells[cell.id] = &cell;
            info.block_of[cell.id] = b;
        }
    // Appended at the end, so searches try older blocks first.
    texblock **end = &info.blocks;
    while (*end)
        end = &(*end)->next;
    *end = b;
    return b;
}

unsigned in_block(KSM3d_view *view, unsigned width, unsigned height, unsigned format,
                  unsigned target, uint8_t user_flag, KsmBuffer *pixels, unsigned expected) {
    texinfo &info = views[view];
    info.tables_ready = 1;
    if (!staging) {
        staging_side = max_size(view);
        staging = ksm_bufman_calloc(static_cast<int32_t>(staging_side * staging_side * 4));
    }
    const uint32_t kind = (format == GL_RGB ? 1u : 2u) | (target == GL_TEXTURE_1D ? 4u : 8u);
    texblock *block = nullptr;
    texcell *cell = nullptr;
    // Takes the first free cell in a block of the same cell size and kind that is still open. A
    // block without one is marked 0x80, so later searches pass over it until release_cell clears
    // the mark.
    for (texblock *b = info.blocks; b && !cell; b = b->next) {
        if (b->cell_width != width || b->cell_height != height || (b->flags & 0xF) != kind ||
            (b->flags & 0xC0))
            continue;
        for (texcell &c : b->cells)
            if (!c.in_use) {
                cell = &c;
                block = b;
                break;
            }
        if (!cell)
            b->flags |= 0x80;
    }
    if (!cell) {
        block = new_block(view, info, width, height, format, target, expected);
        if (block->cells.empty())
            return 0;
        cell = &block->cells[0];
    }
    if (!block->staging && !block->list)
        block->staging = staging;
    cell->width = width;
    cell->height = height;
    cell->user_flag = user_flag;
    cell->in_use = 1;
    cell->pixels = pixels;
    if (target == GL_TEXTURE_2D && block->staging) {
        ksm_bufman_lock(staging);
        auto *to = static_cast<uint8_t *>(staging->address);
        const auto *from = static_cast<const uint8_t *>(pixels->address);
        // Rows are spaced by the block's width, not the cell's. For a cell at x = 64, y = 0 in a
        // block 1024 wide, row 1 starts at byte (1024 + 64) * 4 = 4352.
        for (unsigned r = 0; r < height; ++r)
            memcpy(to + ((static_cast<size_t>(cell->y) + r) * block->width + cell->x) * 4,
                   from + static_cast<size_t>(r) * width * 4, static_cast<size_t>(width) * 4);
        ksm_bufman_unlock(staging);
        cell->matrix_list = ksm3d_gen_list();
        // Maps texture coordinates 0 to 1 onto the cell, so callers need not know where it lies.
        // For a 64 by 64 cell at (64, 0) in a 1024 by 128 block, s runs from 0.0625 to 0.125 and t
        // from 0 to 0.5. Running the list leaves GL_TEXTURE as the matrix mode.
        glNewList(cell->matrix_list, GL_COMPILE);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glTranslated(static_cast<double>(cell->x) / block->width,
                     static_cast<double>(cell->y) / block->height, 0);
        glScaled(static_cast<double>(width) / block->width,
                 static_cast<double>(height) / block->height, 1);
        glEndList();
    }
    return cell->id;
}

// Frees one cell, and the whole block once none of its cells is in use. Unknown or already
// released ids are ignored.
void release_cell(texinfo &info, unsigned id) {
    auto c = info.cells.find(id);
    auto b = info.block_of.find(id);
    if (c == info.cells.end() || b == info.block_of.end() || !c->second->in_use)
        return;
    texcell *cell = c->second;
    texblock *block = b->second;
    if (cell->matrix_list) {
        // GL may hand out a deleted list number again. If the number stayed here, ksm3d_call_list
        // would take the new list for the one already run and skip it.
        if (info.current_list == cell->matrix_list)
            info.current_list = 0;
        glDeleteLists(cell->matrix_list, 1);
        cell->matrix_list = 0;
    }
    cell->in_use = 0;
    for (const texcell &other : block->cells)
        if (other.in_use) {
            // Only the full mark goes; a block with 0x40 set stays closed to new cells.
            block->flags &= ~0x80u;
            return;
        }
    // Both maps point into the block, so its entries go before the block is deleted.
    for (const texcell &other : block->cells) {
        info.cells.erase(other.id);
        info.block_of.erase(other.id);
    }
    if (block->list) {
        if (info.current_list == block->list)
            info.current_list = 0;
        glDeleteLists(block->list, 1);
    }
    for (texblock **link = &info.blocks; *link; link = &(*link)->next)
        if (*link == block) {
            *link = block->next;
            break;
        }
    if (info.current == block)
        info.current = nullptr;
    delete block;
}

} // namespace

// Returns a GL texture name or a cell id, depending on with_objects, and 0 on failure.
// ksm3d_load_tex and ksm3d_destroy_tex repeat that test to interpret the id, so the view's
// configuration must not change while textures exist.
unsigned ksm3d_create_tex(KSM3d_view *view, unsigned width, unsigned height, unsigned,
                          unsigned format, unsigned target, uint8_t user_flag, KsmBuffer *pixels,
                          unsigned expected) {
    if (!view || !pixels || width == 0 || height == 0)
        return 0;
    ksm_bufman_lock(pixels);
    const unsigned id = with_objects(view) ? with_object(view, width, height, target, pixels)
                                           : in_block(view, width, height, format, target,
                                                      user_flag, pixels, expected);
    ksm_bufman_unlock(pixels);
    return id;
}

// Returns the time taken, not a status; an unknown cell id loads nothing.
uint32_t ksm3d_load_tex(KSM3d_view *view, unsigned id) {
    if (!view || id == 0)
        return 0;
    const uint32_t start = fast_time();
    if (with_objects(view)) {
        bind_texture(GL_TEXTURE_2D, id);
    } else {
        texinfo &info = views[view];
        auto c = info.cells.find(id);
        auto b = info.block_of.find(id);
        if (c != info.cells.end() && b != info.block_of.end()) {
            make_current(view, info, b->second);
            if (c->second->matrix_list)
                glCallList(c->second->matrix_list);
        }
    }
    return time_to_now(start);
}

void ksm3d_destroy_tex(KSM3d_view *view, unsigned id) {
    if (!view || id == 0)
        return;
    if (with_objects(view)) {
        const GLuint name = id;
        delete_textures(1, &name);
        return;
    }
    auto it = views.find(view);
    if (it != views.end())
        release_cell(it->second, id);
}

// Frees the shared blocks of a view; texture objects are not tracked here and need
// ksm3d_destroy_tex. The record is keyed by the view's address, so it should go before that
// address can be reused.
void ksm3d_destroy_texinfo(KSM3d_view *view) {
    auto it = views.find(view);
    if (it == views.end())
        return;
    texinfo &info = it->second;
    for (texblock *b = info.blocks; b;) {
        // Releasing the last used cell deletes the block, so both the next pointer and the ids are
        // copied out first.
        texblock *next = b->next;
        std::vector<unsigned> used;
        for (const texcell &c : b->cells)
            if (c.in_use)
                used.push_back(c.id);
        for (unsigned id : used)
            release_cell(info, id);
        b = next;
    }
    // Blocks none of whose cells was ever used.
    for (texblock *b = info.blocks; b;) {
        texblock *next = b->next;
        if (b->list)
            glDeleteLists(b->list, 1);
        delete b;
        b = next;
    }
    views.erase(it);
}

// With a holder, a list equal to the last one run is skipped; a null holder forces the call.
void ksm3d_call_list(unsigned *holder, unsigned list) {
    if (holder) {
        if (*holder == list)
            return;
        *holder = list;
    }
    glCallList(list);
}
