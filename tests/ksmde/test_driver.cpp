/*
 * Software-renders the engine's tiles into an in-memory image, so that tests can compare pixels
 * and count operations. A tile's pixels are written by convert_tile; tile_ready then turns the
 * transformed tile stale, and draw_tile copies a stale tile to the canvas and marks it drawn.
 * Tests define the drivers first, then create a window on a TestCanvas, whose driver name selects
 * the table that init fills.
 */
#include "test_driver.h"

#include "ksmde/roam.h"

#include "kestrum/records/algorithm.h"

#include <cstdlib>
#include <cstring>

namespace ksmde_test {

// Counts run on across windows and tests and are not reset here, so a test compares a count with
// one it read earlier.
std::map<std::string, int> g_calls;

namespace {

QImage &image_of(KSMroam_info *r) {
    return *r->window->image;
}

// Without an algorithm or a colour the background is black.
QRgb background(KSMroam_info *r) {
    const uint8_t *c = r->alg != nullptr ? r->alg->BackGroundColour : nullptr;
    return c != nullptr ? qRgb(c[0], c[1], c[2]) : qRgb(0, 0, 0);
}

// Clips to the window before adding its origin on the canvas: x = -10, w = 50 paints columns 0 to
// 39.
void fill(KSMroam_info *r, int x, int y, int w, int h) {
    QImage &img = image_of(r);
    const QRgb bg = background(r);
    for (int j = std::max(y, 0); j < std::min(y + h, r->height); j++)
        for (int i = std::max(x, 0); i < std::min(x + w, r->width); i++)
            img.setPixel(r->window->origin_x + i, r->window->origin_y + j, bg);
}

bool init(KSMroam_driver *t) {
    t->open_device = [](KSMroam_info *r) {
        g_calls["open_device"]++;
        r->output_image_size = 52 + 512 * 32;
        // A test sets the canvas depth to -1 to make opening the window fail.
        return r->window->depth != -1;
    };
    t->describe_display = [](KSMroam_info *, KSMroam_device_info *info) {
        g_calls["describe_display"]++;
        info->screen_width = 1920;
        info->screen_height = 1080;
        info->dpi_x = info->dpi_y = 96.0;
        info->depth = 32;
        return true;
    };
    t->close_device = [](KSMroam_info *) { g_calls["close_device"]++; };
    t->clear_window = [](KSMroam_info *r) {
        g_calls["clear_window"]++;
        fill(r, 0, 0, r->width, r->height);
    };
    t->geometry_changed = [](KSMroam_info *) {};
    t->alloc_output_bits = [](KSMroam_info *, KSMroam_output_image *o) {
        // Four bytes a pixel, because convert_tile and draw_tile treat the buffer as uint32_t.
        o->pixels = malloc(ROAM_TILE_PIXELS * 4);
    };
    t->free_output_bits = [](KSMroam_info *, KSMroam_output_image *o) {
        free(o->pixels);
        o->pixels = nullptr;
    };
    t->repaint_area = [](KSMroam_info *r, int x, int y, int w, int h) {
        g_calls["repaint_area"]++;
        fill(r, x, y, w, h);
    };
    t->outline_rect = [](KSMroam_info *, int x0, int x1, int y0, int y1, int *l, int *rt, int *tp,
                         int *b, int, int, int) {
        g_calls["outline_rect"]++;
        *l = x0;
        *rt = x1;
        *tp = y0;
        *b = y1;
    };
    t->convert_tile = [](KSMroam_info *r, KSMroam_tile *, KSMroam_input_image *in,
                         KSMroam_output_image *out) {
        g_calls["convert_tile"]++;
        // A real-time window converts the composite buffer the colour transform has just made.
        const uint32_t *from = r->realtime ? r->rtbins.composite : in->rgb;
        auto *px = static_cast<uint32_t *>(out->pixels);
        // The top byte is cleared here and set to 0xFF when drawn, so 0xAB123456 ends up as
        // 0xFF123456.
        for (int i = 0; i < ROAM_TILE_PIXELS; i++)
            px[i] = from[i] & 0x00FFFFFFu;
    };
    t->tile_ready = [](KSMroam_info *, KSMroam_tile *tile, double, int, int, int, int, int,
                       KSMroam_output_image *out) {
        // Only a transformed tile with output becomes stale, the one state draw_tile accepts; the
        // zero stamp marks it as not yet drawn.
        if (KSMroam_get_tile_state(tile) == ROAM_TILE_TRANSFORMED && out != nullptr) {
            KSMroam_set_tile_state(tile, ROAM_TILE_STALE);
            tile->drawn_generation = 0;
        }
    };
    t->draw_tile = [](KSMroam_info *r, KSMroam_tile *tile, double, int x, int y, int, int, int s,
                      int, int, int, int, KSMroam_output_image *out) {
        // Returns before counting, so the count covers only tiles that are really copied.
        if (KSMroam_get_tile_state(tile) != ROAM_TILE_STALE || out == nullptr)
            return;
        g_calls["draw_tile"]++;
        QImage &img = image_of(r);
        const auto *px = static_cast<const uint32_t *>(out->pixels);
        for (int j = 0; j < s; j++)
            for (int i = 0; i < s; i++) {
                const int wx = x + i, wy = y + j;
                // A tile may overhang the window: at x = -10 its first ten columns are skipped.
                if (wx < 0 || wy < 0 || wx >= r->width || wy >= r->height)
                    continue;
                // Rows in the buffer are 64 pixels apart whatever s is: j = 2, i = 3 reads
                // px[131].
                img.setPixel(r->window->origin_x + wx, r->window->origin_y + wy,
                             0xFF000000u | px[j * 64 + i]);
            }
        // Leaving the stale state keeps a later pass from copying the tile again.
        KSMroam_set_tile_state(tile, ROAM_TILE_DRAWN);
        tile->drawn_generation = r->generation;
    };
    t->read_palette = [](KSMroam_info *) -> KSMde_palette * { return nullptr; };
    t->palette_flag = [](KSMroam_info *) -> uint8_t { return 0; };
    t->fill_memory_bitmap = [](KSMroam_info *) {};
    t->copy_to_clipboard = [](KSMroam_info *) { return false; };
    return true;
}

// Refuses to start, so that a test can check that no window is created and the error is reported.
bool init_fails(KSMroam_driver *) {
    return false;
}

} // namespace

void define_test_driver() {
    KSMroam_define_driver("roam_test", init, nullptr);
    KSMroam_define_driver("roam_test_fails", init_fails, nullptr);
}

TestCanvas::TestCanvas(int width, int height, const char *driver)
    : image(width, height, QImage::Format_RGB32) {
    image.fill(qRgb(1, 2, 3));
    canvas.driver = driver;
    canvas.depth = 32;
    canvas.id = 1;
    // Points into this same object, which must stay in place while a window draws on it.
    canvas.image = &image;
}

// Rows run from the top, three bytes a pixel without alpha; 320 x 256 gives 15 header bytes and
// 245760 of pixels.
std::string ppm_of(const QImage &image) {
    std::string out =
        "P6\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QRgb p = image.pixel(x, y);
            out += {char(qRed(p)), char(qGreen(p)), char(qBlue(p))};
        }
    return out;
}

void clear_callbacks() {
    for (int id = 0; id < ROAMCB_COUNT; id++)
        KSMroam_register_callback(id, nullptr);
}

} // namespace ksmde_test
