// The window's memory bitmap: a copy of the picture in the device's format that serves the zoom
// preview, the clipboard and repainting, and into which dynamic-link programs draw their overlays.
// With dynamic links on it lives in named shared memory "DIB<canvas id>_<roam id>": a fixed-width
// little-endian bitmap header (40 bytes, then the masks or the colour table) and the pixel rows,
// top row first, each padded to 4 bytes.
#include "paint_state.h"

#include "dlinks.h"

#include "ksmde/canvas.h"

#include "kestrum/platform/le_bytes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/shared_memory.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace le = kestrum::le;

namespace {

uint32_t row_bytes(int bits, int width) {
    return static_cast<uint32_t>((bits * width + 31) / 32 * 4);
}

// Offers the picture to the clipboard; true when it took it.
using OfferFn = bool (*)(const QImage &picture);

bool offer_to_qt(const QImage &picture) {
    if (QGuiApplication::instance() == nullptr)
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setImage(picture.convertToFormat(QImage::Format_RGB32));
    return true;
}

// A memory canvas has no clipboard.
bool offer_nowhere(const QImage &) {
    return false;
}

bool copy_picture(KSMroam_info *rinfo, OfferFn offer) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr)
        return false;
    const int W = rinfo->width, H = rinfo->height;
    bool taken = false;
    if (s->memory == nullptr) {
        KSMroam_win32_make_memory_bitmap(rinfo);
        if (s->memory != nullptr && W > 0 && H > 0) {
            QImage picture(W, H, s->format);
            if (s->format == QImage::Format_Indexed8)
                picture.setColorTable(s->colours);
            picture.fill(0);
            // The picture takes the memory bitmap's place while the tiles are drawn into it.
            QImage *kept = s->memory;
            s->memory = &picture;
            KSMroam_win32_fill_memory_bitmap(rinfo);
            s->memory = kept;
            taken = offer(picture);
        }
    } else {
        taken = offer(s->memory->copy());
    }
    KSMroam_win32_free_memory_bitmap(rinfo);
    return taken;
}

} // namespace

extern "C" {

void KSMroam_win32_make_memory_bitmap(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->memory != nullptr)
        return;
    const int W = rinfo->width, H = rinfo->height;
    if (W < 1 || H < 1)
        return;
    const int bits = s->bits_per_pixel;
    const size_t header_size = static_cast<size_t>(s->tile_header_size);
    const size_t image_size = static_cast<size_t>(row_bytes(bits, W)) * static_cast<size_t>(H);
    uint8_t *header = nullptr;
    if (KSMroam_is_enabled(ROAM_FEATURE_DLINKS)) {
        char name[64];
        // The same two numbers as the link runner's: the canvas id and the 31-bit roam id.
        snprintf(name, sizeof name, "DIB%ld_%ld", ksmde_link_window_id(rinfo),
                 ksmde_link_roam_id(rinfo));
        if (header_size + image_size <= 0xFFFFFFFFu)
            s->shared =
                win32_create_shared_object(name, static_cast<uint32_t>(header_size + image_size));
        if (s->shared != nullptr) {
            s->shared_view = win32_map_shared_object(s->shared);
            if (s->shared_view == nullptr) {
                win32_close_shared_object(s->shared, nullptr);
                s->shared = nullptr;
            }
        }
        // Without the shared object the bitmap is private: the window draws, links cannot.
        if (s->shared != nullptr)
            header = static_cast<uint8_t *>(s->shared_view);
    }
    const bool shared = header != nullptr;
    if (!shared)
        header = static_cast<uint8_t *>(malloc_or_die(header_size));
    memcpy(header, s->tile_header, header_size);
    le::put32(header + 4, static_cast<uint32_t>(W));
    le::put32(header + 8, static_cast<uint32_t>(-H));
    le::put32(header + 20, static_cast<uint32_t>(image_size));
    if (s->has_palette) {
        for (int i = 0; i < s->colours.size(); ++i) {
            QRgb c = s->colours[i];
            uint8_t *q = header + 40 + 4 * i;
            q[0] = static_cast<uint8_t>(qBlue(c));
            q[1] = static_cast<uint8_t>(qGreen(c));
            q[2] = static_cast<uint8_t>(qRed(c));
            q[3] = 0;
        }
        le::put32(header + 32, static_cast<uint32_t>(s->colours.size()));
    }
    if (shared) {
        s->memory_header = header;
        s->memory_bits = header + header_size;
    } else {
        s->memory_bits = static_cast<uint8_t *>(malloc_or_die(image_size));
    }
    s->memory =
        new QImage(s->memory_bits, W, H, static_cast<qsizetype>(row_bytes(bits, W)), s->format);
    if (s->format == QImage::Format_Indexed8)
        s->memory->setColorTable(s->colours);
    KSMroam_win32_paint_area(rinfo, s->memory, 0, 0, W, H, 1);
    KSMroam_win32_fill_memory_bitmap(rinfo);
    if (!shared)
        free(header);
}

void KSMroam_win32_fill_memory_bitmap(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->memory == nullptr)
        return;
    const int W = rinfo->width, H = rinfo->height;
    auto *first = reinterpret_cast<KSMroam_tile *>(rinfo->grid.first);
    KSMroam_tile *found = nullptr;
    int found_x = 0;
    for (KSMroam_tile *t = first; t != nullptr;
         t = reinterpret_cast<KSMroam_tile *>(t->node.right)) {
        int x = 64 * t->node.column + rinfo->offset.x;
        if (x > -64) {
            found = t;
            found_x = x;
            break;
        }
    }
    if (found == nullptr)
        return;
    for (KSMroam_tile *row = found; row != nullptr;
         row = reinterpret_cast<KSMroam_tile *>(row->node.down)) {
        int y = 64 * row->node.row + rinfo->offset.y;
        if (y <= -64)
            continue;
        if (y >= H)
            break;
        int x = found_x;
        for (KSMroam_tile *t = row; t != nullptr && x < W;
             t = reinterpret_cast<KSMroam_tile *>(t->node.right), x += 64) {
            bool shown = (t->flags & ROAM_TILE_PROVISIONAL) != 0 ||
                         KSMroam_get_tile_state(t) == ROAM_TILE_DRAWN;
            if (t->output != nullptr && shown) {
                t->drawn_generation = 0;
                KSMroam_win32_blit_tile(rinfo, s->memory, t, 1.0, x, y, W, H, 64, 0, 0, W, H,
                                        t->output);
            }
        }
    }
}

void KSMroam_win32_free_memory_bitmap(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->memory == nullptr)
        return;
    delete s->memory;
    s->memory = nullptr;
    if (s->shared != nullptr) {
        win32_close_shared_object(s->shared, s->shared_view);
        s->shared = nullptr;
        s->shared_view = nullptr;
    } else {
        free(s->memory_bits);
    }
    s->memory_header = nullptr;
    s->memory_bits = nullptr;
}

bool KSMroam_qt_copy_to_clipboard(KSMroam_info *rinfo) {
    return copy_picture(rinfo, offer_to_qt);
}

bool KSMroam_memory_copy_to_clipboard(KSMroam_info *rinfo) {
    return copy_picture(rinfo, offer_nowhere);
}

} // extern "C"
