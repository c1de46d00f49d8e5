// A drawing driver's device state: the tile format of the device's depth, the device palette on
// palette devices, the description of the display (from the screen for roam_qt, from the forced
// depth for roam_memory), and the output images' pixel buffers.
#include "paint_state.h"

#include "pixconv.h"

#include "ksmde/canvas.h"
#include "ksmde/palette.h"

#include "kestrum/platform/le_bytes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/dib.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <new>

namespace le = kestrum::le;

namespace {

// The palette of a forced 8-bit device: the best-match palette of 256 entries without a base (a
// grey ramp and a colour cube, 248 entries), every colour one that may take cells.
KSMde_palette *memory_device_palette() {
    // The best-match palette is only a source to copy from and is freed below. The palette
    // returned is a separate allocation that the caller must release with KSMde_free_palette.
    KSMde_palette *best = KSMde_get_bestmatch_depalette(nullptr, 8, 256);
    auto *p = static_cast<KSMde_palette *>(malloc_or_die(sizeof(KSMde_palette)));
    p->count = 256;
    p->entries =
        static_cast<KSMde_palette_entry *>(malloc_or_die(256 * sizeof(KSMde_palette_entry)));
    // Slots whose source entry has kind 0 are skipped by the loop, so clearing the array leaves
    // them as defined all-zero entries instead of stray memory.
    memset(p->entries, 0, 256 * sizeof(KSMde_palette_entry));
    for (int i = 0; i < 256; ++i) {
        const KSMde_palette_entry &e = best->entries[i];
        // Entries are not packed together: a colour from slot i stays in slot i, so the number
        // stored with it equals its position.
        if (e.kind != 0)
            p->entries[i] = KSMde_palette_entry{
                e.red, e.green, e.blue, static_cast<uint8_t>(i), KSMDE_PC_NOCOLLAPSE, 1};
    }
    KSMde_free_palette(best);
    return p;
}

// No window, or a window that forces no depth (0), gives 32. Other values pass through unchecked,
// so opening the device tests them with valid_depth.
int forced_depth(KSMroam_info *rinfo) {
    int d = rinfo->window != nullptr ? rinfo->window->depth : 0;
    return d == 0 ? 32 : d;
}

// The screen's depth as a device depth: 32 bits for anything deeper than 16.
int screen_depth() {
    QScreen *screen = QGuiApplication::primaryScreen();
    int d = screen != nullptr ? screen->depth() : 32;
    // Depths such as 24 and 30 become 32 here. 15 and 16 are kept, and whatever remains, 12 for
    // instance, is treated as an 8-bit palette device.
    if (d > 16)
        return 32;
    if (d == 15 || d == 16)
        return d;
    return 8;
}

bool valid_depth(int d) {
    return d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
}

} // namespace

// Depths 15 and 16 both occupy 16 bits per pixel, so colour_depth is consulted only there, to tell
// 5-5-5 words from 5-6-5 words.
QImage::Format ksmde_device_format(int bits_per_pixel, int colour_depth) {
    switch (bits_per_pixel) {
    case 8:
        return QImage::Format_Indexed8;
    case 16:
        return colour_depth == 15 ? QImage::Format_RGB555 : QImage::Format_RGB16;
    case 24:
        return QImage::Format_BGR888;
    case 32:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

// Builds everything that depends on the depth once, so that tile conversion, drawing and the
// memory bitmap agree on one layout. The state belongs to rinfo->driver_data until
// KSMroam_win32_close_device deletes it. The palette is only read, and its colours are copied.
bool ksmde_open_state(KSMroam_info *rinfo, int colour_depth, const KSMde_palette *palette) {
    // The empty braces zero the members, so the scroll region, memory bitmap and shared object
    // start as null, which the other operations read as none.
    auto *s = new (std::nothrow) KSMroam_win32_state{};
    if (s == nullptr)
        Fatal("Could not allocate memory for the device state");
    rinfo->driver_data = s;
    const int bpp = colour_depth == 15 ? 16 : colour_depth;
    s->clip_caps = KSMROAM_CLIP_REGIONS;
    s->bits_per_pixel = bpp;
    // A row is 64 pixels, so it takes 64 * bpp / 8 bytes: 64 at 8 bits, 192 at 24, 256 at 32.
    // These are multiples of 4, so rows need no padding.
    s->tile_row_bytes = 8 * bpp;
    s->tile_header_size = 40 + 4 * dib_num_colors(bpp);
    s->format = ksmde_device_format(bpp, colour_depth);
    // The tile format: 64 x 64, rows top-down; 5-6-5 words carry their masks.
    s->tile_header =
        static_cast<uint8_t *>(malloc_or_die(static_cast<size_t>(s->tile_header_size) + 12));
    // The 12 bytes beyond the header size leave room for three 4-byte masks at offsets 40 to 51.
    memset(s->tile_header, 0, static_cast<size_t>(s->tile_header_size) + 12);
    uint8_t *h = s->tile_header;
    le::put32(h, 40);
    le::put32(h + 4, 64);
    // In a bitmap header a negative height marks the first stored row as the top one.
    le::put32(h + 8, static_cast<uint32_t>(-64));
    le::put16(h + 12, 1);
    le::put16(h + 14, static_cast<uint16_t>(bpp));
    const bool bitfields = bpp == 16 && colour_depth == 16;
    // Compression 3 announces explicit colour masks after the header. Uncompressed 16-bit pixels
    // are 5-5-5 by default, so depth 15 uses 0 and writes no masks.
    le::put32(h + 16, bitfields ? 3 : 0);
    // 64 rows of 8 * bpp bytes make 512 * bpp, for example 16384 bytes at 32 bits.
    le::put32(h + 20, static_cast<uint32_t>(512 * bpp));
    if (bitfields) {
        le::put32(h + 40, 0xF800);
        le::put32(h + 44, 0x07E0);
        le::put32(h + 48, 0x001F);
    }
    if (bpp <= 8) {
        s->colour_usage = 1;
        // The table starts fully black at 256 entries for 8 bits, so pixel values beyond a shorter
        // palette still have a colour.
        s->colours = QVector<QRgb>(1 << bpp, qRgb(0, 0, 0));
        if (palette != nullptr) {
            s->has_palette = 1;
            for (int i = 0; i < palette->count && i < (1 << bpp); ++i) {
                const KSMde_palette_entry &e = palette->entries[i];
                // With colour_usage 1 the header's table holds 2-byte palette indices, hence the
                // step of 2. KSMroam_win32_make_memory_bitmap writes 4-byte colours over them in
                // its own copy of the header.
                le::put16(h + 40 + 2 * i, e.index);
                s->colours[i] = qRgb(e.red, e.green, e.blue);
            }
        }
    }
    s->bottom_up = 0;
    s->mmx = ksmde::vector_conversion_available() ? 1 : 0;
    s->tile_bitmap = 1;
    // The sum covers the 40-byte header, 12 bytes for masks, the colour table and the 64 pixel
    // rows.
    rinfo->output_image_size = 52 + 4 * dib_num_colors(bpp) + 512 * bpp;
    return true;
}

// The pixels must be non-null and outlive the returned image. KSMroam_win32_blit_tile tests for
// null before it calls this.
QImage ksmde_tile_image(const KSMroam_win32_state *s, const KSMroam_output_image *output) {
    QImage image(static_cast<const uchar *>(output->pixels), 64, 64, s->tile_row_bytes, s->format);
    if (s->format == QImage::Format_Indexed8)
        image.setColorTable(s->colours);
    return image;
}

QImage *ksmde_canvas_image(KSMroam_info *rinfo) {
    return rinfo->window != nullptr ? rinfo->window->image : nullptr;
}

void ksmde_canvas_show(KSMroam_info *rinfo, int x, int y, int width, int height) {
    KSMcanvas *c = rinfo->window;
    // The show callback is optional, and empty rectangles are not reported. Coordinates are passed
    // on without the drawing origin.
    if (c != nullptr && c->show != nullptr && width > 0 && height > 0)
        c->show(c, x, y, width, height);
}

QColor ksmde_background(KSMroam_info *rinfo) {
    if (rinfo->alg == nullptr)
        return QColor(0, 0, 0);
    const uint8_t *c = rinfo->alg->BackGroundColour;
    return QColor(c[0], c[1], c[2]);
}

extern "C" {

bool KSMroam_memory_open_device(KSMroam_info *rinfo) {
    const int depth = forced_depth(rinfo);
    // Both tests come before any allocation, so a refusal leaves driver_data untouched.
    if (!valid_depth(depth) || ksmde_canvas_image(rinfo) == nullptr)
        return false;
    KSMde_palette *palette = depth == 8 ? memory_device_palette() : nullptr;
    ksmde_open_state(rinfo, depth, palette);
    // The state has copied the colours by now, so the palette need not outlive the call.
    KSMde_free_palette(palette);
    return true;
}

bool KSMroam_qt_open_device(KSMroam_info *rinfo) {
    if (QGuiApplication::instance() == nullptr || ksmde_canvas_image(rinfo) == nullptr)
        return false;
    // screen_depth returns only 8, 15, 16 or 32, so no depth check is needed here.
    const int depth = screen_depth();
    KSMde_palette *palette = depth == 8 ? memory_device_palette() : nullptr;
    ksmde_open_state(rinfo, depth, palette);
    KSMde_free_palette(palette);
    return true;
}

bool KSMroam_memory_describe_display(KSMroam_info *rinfo, KSMroam_device_info *info) {
    const int depth = forced_depth(rinfo);
    // The palette is a fresh allocation handed over through info, and null at other depths.
    info->palette = depth == 8 ? memory_device_palette() : nullptr;
    // The screen of a memory canvas holds the whole canvas where the canvas says it is.
    const KSMcanvas *c = rinfo->window;
    const QImage *image = c != nullptr ? c->image : nullptr;
    int w = (c != nullptr ? c->screen_x : 0) + (image != nullptr ? image->width() : 0);
    int h = (c != nullptr ? c->screen_y : 0) + (image != nullptr ? image->height() : 0);
    // The size never falls below 1920 x 1080. A canvas at screen_x 100 with an image 1900 wide
    // gives 2000, while one 800 wide gives 900 and so 1920.
    info->screen_width = w > 1920 ? w : 1920;
    info->screen_height = h > 1080 ? h : 1080;
    info->dpi_x = 96.0;
    info->dpi_y = 96.0;
    info->depth = depth;
    return true;
}

bool KSMroam_qt_describe_display(KSMroam_info *, KSMroam_device_info *info) {
    const int depth = screen_depth();
    info->palette = depth == 8 ? memory_device_palette() : nullptr;
    QScreen *screen =
        QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    QRect g = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // QRect::right() is the last column inside the rectangle, so 1 is added. The result includes
    // the screen's position: a 1920-wide screen starting at 1920 gives 3840.
    info->screen_width = g.right() + 1;
    info->screen_height = g.bottom() + 1;
    info->dpi_x = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    info->dpi_y = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    info->depth = depth;
    return true;
}

// Builds a new palette at each call, which the caller frees. The result is null before the device
// is open and at depths other than 8.
KSMde_palette *KSMroam_win32_read_palette(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->bits_per_pixel != 8)
        return nullptr;
    return memory_device_palette();
}

uint8_t KSMroam_win32_palette_flag(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    return s != nullptr ? s->palette_flag : 0;
}

// The canvas shows the palette's colours whatever else runs: realising is taking them again.
void KSMroam_win32_realize_palette(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->colour_usage != 1 || s->realizing)
        return;
    // The flag makes a nested call return at once while the colours are being replaced.
    s->realizing = 1;
    if (KSMde_palette *p = KSMroam_win32_read_palette(rinfo)) {
        // Both sizes bound the loop, so colours without a palette entry keep their value.
        for (int i = 0; i < p->count && i < s->colours.size(); ++i)
            s->colours[i] = qRgb(p->entries[i].red, p->entries[i].green, p->entries[i].blue);
        KSMde_free_palette(p);
    }
    s->realizing = 0;
}

void KSMroam_win32_close_device(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr)
        return;
    // This must come first, because it finds the bitmap and its shared object through the state
    // deleted below.
    KSMroam_win32_free_memory_bitmap(rinfo);
    // The diffusion's float rows are made by the conversion whatever the window's mode; only
    // real-time windows free their bins, so the rows go with the device state.
    for (float *&row : rinfo->rtbins.dither_rows) {
        free(row);
        row = nullptr;
    }
    // A zoom snapshot left by a drag that never ended belongs to the driver too.
    if (rinfo->driver_word != nullptr)
        ef_dshdr(static_cast<DatasetHeader *>(rinfo->driver_word));
    rinfo->driver_word = nullptr;
    delete s->scroll_region;
    safe_free(s->tile_header);
    delete s;
    // Once this is null ksmde_state returns null, so a second close does nothing.
    rinfo->driver_data = nullptr;
}

void KSMroam_win32_geometry_changed(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr)
        return;
    // The region describes the window as the last scroll left it. Without it
    // KSMroam_win32_blit_tile no longer restricts drawing to the scrolled-in part.
    delete s->scroll_region;
    s->scroll_region = nullptr;
}

void KSMroam_win32_alloc_output_bits(KSMroam_info *rinfo, KSMroam_output_image *image) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    // The device must be open, since the row size comes from its state. At 32 bits this is 64 *
    // 256 = 16384 bytes.
    image->pixels = KSMroam_alloc(static_cast<uint32_t>(64 * s->tile_row_bytes), 0);
}

void KSMroam_win32_free_output_bits(KSMroam_info *, KSMroam_output_image *image) {
    free(image->pixels);
    // Null makes KSMroam_win32_blit_tile skip the image, and a repeated free has no effect.
    image->pixels = nullptr;
}

} // extern "C"
