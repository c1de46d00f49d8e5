/*
 * Builds bitmaps as single memory blocks, writes them to BMP files and makes 256-colour palettes.
 * The ea_dib calls go through new_dib, which picks a depth from the installed display query, lays
 * out header, colour table and pixels, and fills the table from a palette shared by the whole
 * process. File output needs an order of calls: a header call creates or empties the file, then
 * append calls add pixel rows at its end. The display pointer and the cached palette are plain
 * globals without a lock, so install the query before the first DIB or palette is asked for.
 */
#include "kestrum/util/dib.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/le_bytes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/platform/window_hooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "DIB headers are shared in the machine's order, which must be little-endian");

// The handle owns both itself and the block behind bytes. How that block is released depends on
// shared, so ef_dib is the way to free a handle that has been returned.
struct KsmDib {
    uint8_t *bytes;
    // Length of the whole block, header and colour table included; dib_append_strip_to_file checks
    // its reads against it.
    size_t size;
    KsmSharedObject *shared; // null for a DIB in process memory
};

namespace {

// Borrowed pointer, null until ksm_set_display_query is called. Individual callbacks may be null
// too, so each use tests the one it needs.
const KsmDisplayQuery *display = nullptr;
// Owned by this cache and handed out by pointer; callers must not free it.
KsmRgbQuad *exact_palette = nullptr;
int exact_palette_entries = 0; // the table is built once, with the first call's count

void report(const char *text) {
    win32_error(1, text);
}

uint32_t image_size(const KsmBitmapInfoHeader &h) {
    // The height is widened to 64 bits before it is negated, because the lowest 32-bit value has
    // no positive counterpart in 32 bits.
    uint32_t rows =
        static_cast<uint32_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    return rows * dib_row_size(h.biWidth, h.biBitCount);
}

using kestrum::fdio::write_full;
using kestrum::le::put16;
using kestrum::le::put32;

// Writes the two headers and the colour table of a BMP file.
int write_headers(const char *file, const KsmBitmapInfoHeader &info, const KsmRgbQuad *colours) {
    // O_TRUNC discards earlier content, so the header has to be written before any strip. A null
    // name takes the same error path as a failed open.
    int fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        char text[600];
        snprintf(text, sizeof text, "Could not open DIB file %s", file ? file : "(null)");
        report(text);
        return 0;
    }
    uint32_t table = 4u * info.biClrUsed;
    // The headers are assembled byte by byte because the compiler pads KsmBitmapFileHeader after
    // its 2-byte first field, which would shift the later fields in the file.
    uint8_t fh[14];
    put16(fh, 0x4d42);
    // The pixels start after 14 + 40 = 54 bytes of headers plus the table. With 256 colours the
    // table takes 1024 bytes, so the pixel offset is 1078.
    put32(fh + 2, 54 + table + info.biSizeImage);
    put16(fh + 6, 0);
    put16(fh + 8, 0);
    put32(fh + 10, 54 + table);
    uint8_t ih[40];
    put32(ih, info.biSize);
    put32(ih + 4, static_cast<uint32_t>(info.biWidth));
    put32(ih + 8, static_cast<uint32_t>(info.biHeight));
    put16(ih + 12, info.biPlanes);
    put16(ih + 14, info.biBitCount);
    put32(ih + 16, info.biCompression);
    put32(ih + 20, info.biSizeImage);
    put32(ih + 24, static_cast<uint32_t>(info.biXPelsPerMeter));
    put32(ih + 28, static_cast<uint32_t>(info.biYPelsPerMeter));
    put32(ih + 32, info.biClrUsed);
    put32(ih + 36, info.biClrImportant);
    int ok = 1;
    // The table is written only when it has entries, which lets dib_write_dummy_header pass null
    // colours.
    if (!write_full(fd, fh, sizeof fh)) {
        report("Could not write DIB file header");
        ok = 0;
    } else if (!write_full(fd, ih, sizeof ih) || (table > 0 && !write_full(fd, colours, table))) {
        report("Could not write DIB info header");
        ok = 0;
    }
    // Some write errors surface only at close, so a failed close also makes the result 0.
    if (close(fd) != 0)
        ok = 0;
    return ok;
}

// Common worker of the four ea_dib variants. With actual false the depth is rounded to 8 or 24
// bits; with actual true the display's own depth is kept. Each failure is reported, releases what
// was obtained so far and returns null, leaving *mapped unwritten.
ksm_hdib new_dib(int width, int height, void *window, const char *shared_name,
                 KsmBitmapInfoHeader **mapped, bool actual) {
    int bits = 24, planes = 1;
    // Without a window the DIB has 24 bits and one plane, and so no colour table.
    if (window) {
        bits = display && display->bits_per_pixel ? display->bits_per_pixel(window) : 24;
        planes = display && display->planes ? display->planes(window) : 1;
        if (planes == 4)
            planes = 1;
        if (!actual)
            bits = bits <= 8 ? 8 : 24;
    }
    // Sizes beyond 32 bits cannot be described by the header.
    uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    // Bytes per row are rounded up to a multiple of 4, then multiplied by the rows. Ten pixels of
    // 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so 32 bytes. The sum is done in 64 bits so
    // that the limit below can be tested before the header's 32-bit size is computed.
    uint64_t pixels = rows * ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) *
                                   static_cast<uint64_t>(planes) +
                               31) /
                              32 * 4);
    // The limit leaves 65535 bytes below 2^32 for the 40-byte header and a colour table of at most
    // 1024 bytes, so the total still fits the 32-bit size given to the shared object.
    if (width <= 0 || height == 0 || pixels > 0xffff0000u) {
        report("ea_dib: Failed to allocate DIB");
        return nullptr;
    }
    KsmBitmapInfoHeader h{};
    dib_setup_info_header(&h, width, height, bits, planes);
    size_t size = 40 + 4u * h.biClrUsed + h.biSizeImage;
    auto *dib = new (std::nothrow) KsmDib{nullptr, size, nullptr};
    if (!dib) {
        report("ea_dib: Failed to allocate DIB");
        return nullptr;
    }
    if (shared_name) {
        dib->shared = win32_create_shared_object(shared_name, static_cast<uint32_t>(size));
        if (!dib->shared) {
            report("ea_dib: Failed to allocate DIB");
            delete dib;
            return nullptr;
        }
        dib->bytes = static_cast<uint8_t *>(win32_map_shared_object(dib->shared));
        if (!dib->bytes) {
            report("ea_dib: GlobalLock failed.");
            // Nothing was mapped, so the object is closed with a null view; ef_dib passes the
            // mapped bytes instead.
            win32_close_shared_object(dib->shared, nullptr);
            delete dib;
            return nullptr;
        }
    } else {
        // Zeroed memory gives black pixels and zero for table entries that are not filled later.
        dib->bytes = static_cast<uint8_t *>(calloc(1, size));
        if (!dib->bytes) {
            report("ea_dib: Failed to allocate DIB");
            delete dib;
            return nullptr;
        }
    }
    memcpy(dib->bytes, &h, sizeof h);
    if (bits * planes <= 8 && window) {
        // This call must come before exact_palette_entries is read, since the first call is what
        // sets that count.
        KsmRgbQuad *table = win32_rgbquad(window);
        if (!table) {
            report("ea_dib: Could not get palette entries");
            // From here the block is complete, so ef_dib can release either kind of memory.
            ef_dib(dib);
            return nullptr;
        }
        // The table was built with the first caller's count, which may be smaller than this
        // DIB's colour table: the rest stays zero.
        uint32_t entries = std::min(h.biClrUsed, static_cast<uint32_t>(exact_palette_entries));
        // A 4-bit DIB has 16 table entries and takes the first 16 of a 256-entry palette.
        memcpy(dib->bytes + 40, table, 4u * entries);
    }
    // A DIB in process memory yields null here, so a caller can tell from *mapped whether shared
    // memory is in use.
    if (mapped)
        *mapped = dib->shared ? reinterpret_cast<KsmBitmapInfoHeader *>(dib->bytes) : nullptr;
    return dib;
}

} // namespace

extern "C" {

// Only the pointer is kept, so the structure must stay alive while it is installed. Null returns
// to the behaviour without a display.
void ksm_set_display_query(const KsmDisplayQuery *query) {
    display = query;
}

// Asks about the display as a whole by passing a null window; the result is bits times planes, or
// 24 when no query is installed.
int win32_get_display_depth(void) {
    if (!display || !display->bits_per_pixel)
        return 24;
    int planes = display->planes ? display->planes(nullptr) : 1;
    return display->bits_per_pixel(nullptr) * planes;
}

// Reduces the depth to the two cases the palette code distinguishes: up to 8 bits gives 8,
// anything deeper gives 24.
int win32_device_bits(void *window) {
    int bits = display && display->bits_per_pixel ? display->bits_per_pixel(window) : 24;
    return bits <= 8 ? 8 : 24;
}

// Reads the window's palette and sets the same entries again, which realises it anew. Returns 0
// when there is no window, a callback is missing or the palette is empty.
int win32_select_palette(void *window) {
    if (!display || !display->set_palette || !display->get_palette || !window)
        return 0;
    KsmRgbQuad entries[256];
    int n = display->get_palette(window, entries, 256);
    return n > 0 ? display->set_palette(window, entries, n) : 0;
}

uint16_t dib_num_colors(int bit_count) {
    switch (bit_count) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
        return 3;
    default:
        return 0;
    }
}

// Each row is padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. Strips written to a file must use this same stride.
uint32_t dib_row_size(int width, int bit_count) {
    int64_t bits = static_cast<int64_t>(width < 0 ? -width : width) * bit_count;
    return static_cast<uint32_t>((bits + 31) / 32 * 4);
}

// A zero depth or plane count selects 24 bits and one plane. The two resolution fields are not
// touched, so callers pass a zeroed structure.
void dib_setup_info_header(KsmBitmapInfoHeader *h, int width, int height, int bit_count,
                           int planes) {
    if (!h)
        return;
    if (bit_count == 0 || planes == 0) {
        bit_count = 24;
        planes = 1;
    }
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = static_cast<uint16_t>(planes);
    h->biBitCount = static_cast<uint16_t>(bit_count);
    h->biCompression = 0;
    // Computed from the width, height and depth just stored, so those assignments must come first.
    h->biSizeImage = image_size(*h);
    h->biClrUsed = dib_num_colors(bit_count);
    h->biClrImportant = 0;
}

void dib_setup_file_header(KsmBitmapFileHeader *h, uint32_t image_size_bytes) {
    if (!h)
        return;
    h->bfType = 0x4d42;
    h->bfSize = image_size_bytes + 54;
    h->bfReserved1 = 0;
    h->bfReserved2 = 0;
    h->bfOffBits = 54;
}

ksm_hdib ea_dib(int width, int height, void *window, const char *shared_name) {
    return new_dib(width, height, window, shared_name, nullptr, false);
}
ksm_hdib ea_dib_actual(int width, int height, void *window, const char *shared_name) {
    return new_dib(width, height, window, shared_name, nullptr, true);
}
ksm_hdib ea_dib_sm(int width, int height, void *window, const char *shared_name,
                   KsmBitmapInfoHeader **mapped) {
    return new_dib(width, height, window, shared_name, mapped, false);
}
ksm_hdib ea_dib_sm_actual(int width, int height, void *window, const char *shared_name,
                          KsmBitmapInfoHeader **mapped) {
    return new_dib(width, height, window, shared_name, mapped, true);
}

// Copies a packed DIB into process memory with the opposite row order. The source must be one
// contiguous block whose header fields give the true sizes of its table and pixels. The result is
// freed with ef_dib, even if the source lies in shared memory.
ksm_hdib ea_dib_copy(const KsmBitmapInfoHeader *src) {
    if (!src)
        return nullptr;
    size_t table = 4u * src->biClrUsed;
    size_t size = src->biSize + table + src->biSizeImage;
    auto *dib = new (std::nothrow) KsmDib{nullptr, size, nullptr};
    if (dib)
        dib->bytes = static_cast<uint8_t *>(calloc(1, size));
    if (!dib || !dib->bytes) {
        report("ea_dib: Failed to allocate DIB");
        // Reached with a null handle or with a handle whose block failed; delete accepts both.
        delete dib;
        return nullptr;
    }
    memcpy(dib->bytes, src, src->biSize + table);
    auto *h = reinterpret_cast<KsmBitmapInfoHeader *>(dib->bytes);
    // The sign of the height tells the row order, so it has to change together with the row
    // reversal below. A height of 3 becomes -3, and row 0 of the copy comes from row 2 of the
    // source.
    h->biHeight = -src->biHeight;
    const uint8_t *from = reinterpret_cast<const uint8_t *>(src) + src->biSize + table;
    uint8_t *to = dib->bytes + src->biSize + table;
    uint32_t rows = static_cast<uint32_t>(src->biHeight < 0 ? -static_cast<int64_t>(src->biHeight)
                                                            : src->biHeight);
    // Guards the division for a height of 0.
    if (rows > 0) {
        uint32_t row = src->biSizeImage / rows;
        // Either way the copy runs the other way round, so the rows are reversed to keep
        // the picture (a bottom-up source gives a top-down copy).
        for (uint32_t r = 0; r < rows; ++r)
            memcpy(to + static_cast<size_t>(r) * row,
                   from + static_cast<size_t>(rows - 1 - r) * row, row);
    }
    return dib;
}

// The pointer leads into the DIB's own block and is valid until ef_dib.
KsmBitmapInfoHeader *dib_get_info_header(ksm_hdib dib) {
    return dib ? reinterpret_cast<KsmBitmapInfoHeader *>(dib->bytes) : nullptr;
}

// Blocks stay at a fixed address for their whole life, so there is nothing to unlock.
int dib_unlock_handle(ksm_hdib dib) {
    return 1;
}

void ef_dib(ksm_hdib dib) {
    if (!dib)
        return;
    if (dib->shared)
        win32_close_shared_object(dib->shared, dib->bytes);
    else
        free(dib->bytes);
    delete dib;
}

// Starts a BMP file for the strips of this DIB. A non-zero height replaces the DIB's own, so a
// small DIB can serve as a buffer for a taller picture: a 100-row DIB appended ten times fills a
// file declared with 1000 rows.
int dib_write_header_to_file(const char *file, ksm_hdib dib, int height) {
    const KsmBitmapInfoHeader *src = dib_get_info_header(dib);
    if (!src)
        return 0;
    // The header matches the DIB's depth, with its colour table, so that the strips that
    // follow are read as they are in the DIB.
    KsmBitmapInfoHeader info{};
    dib_setup_info_header(&info, src->biWidth, height ? height : src->biHeight, src->biBitCount,
                          src->biPlanes);
    // Setup derives the count from the depth, but the DIB may carry another one. The file must
    // declare the count that is really written, or its pixel offset would be wrong.
    info.biClrUsed = src->biClrUsed;
    return write_headers(file, info, reinterpret_cast<const KsmRgbQuad *>(dib->bytes + 40));
}

int dib_write_dummy_header(const char *file, int width, int height) {
    KsmBitmapInfoHeader info{};
    dib_setup_info_header(&info, width, height, 24, 1);
    return write_headers(file, info, nullptr);
}

// Appends the first rows as they lie in memory, whichever way up the DIB is. The caller refills
// the DIB between calls.
int dib_append_strip_to_file(const char *file, ksm_hdib dib, int rows) {
    const KsmBitmapInfoHeader *h = dib_get_info_header(dib);
    if (!h || rows < 0)
        return 0;
    size_t offset = h->biSize + 4u * h->biClrUsed;
    size_t count = static_cast<size_t>(rows) * dib_row_size(h->biWidth, h->biBitCount);
    // More rows than the block holds are refused before the file is opened.
    if (offset + count > dib->size) {
        report("Could not write DIB strip to file");
        return 0;
    }
    return dib_append_data_to_file(file, dib->bytes + offset, static_cast<uint32_t>(count));
}

// The file is opened without O_CREAT, so it must already exist from a header call. Data goes to
// the current end, so strips land in the order of the calls.
int dib_append_data_to_file(const char *file, const void *data, uint32_t count) {
    int fd = file ? open(file, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0) {
        char text[600];
        snprintf(text, sizeof text, "Could not open DIB file %s", file ? file : "(null)");
        report(text);
        return 0;
    }
    bool ok = lseek(fd, 0, SEEK_END) >= 0 && write_full(fd, data, count);
    if (close(fd) != 0)
        ok = false;
    if (!ok) {
        report("Could not write DIB strip to file");
        return 0;
    }
    return 1;
}

// Gives null for every request, so ef_ddb has nothing to release and drawDDB draws nothing and
// returns false.
void *ea_ddb(void *device_context, int width, int height) {
    return nullptr;
}

void ef_ddb(void *bitmap) {}

bool drawDDB(void *bitmap, void *target, int x, int y, void *memory_context, int source_x,
             int source_y, int width, int height) {
    return false;
}

// Builds the process palette once. Existing window colours keep their places, up to 11 slots at
// the end are held back, and the free slots get a colour cube followed by greys. Later calls
// return the first table whatever their window or count.
KsmRgbQuad *win32_rgbquad_exact(void *window, int bit_count, int n) {
    if (exact_palette)
        return exact_palette;
    if (n <= 0)
        return nullptr;
    // While the table is built, rgbReserved serves as a slot marker: 4 for a used slot, 255 for
    // one held back, other values for a free one.
    enum : uint8_t { taken = 4, reserved = 255 };
    auto *table = static_cast<KsmRgbQuad *>(calloc(static_cast<size_t>(n), sizeof(KsmRgbQuad)));
    if (!table)
        return nullptr;
    std::vector<KsmRgbQuad> previous(static_cast<size_t>(n));
    int got =
        display && display->get_palette ? display->get_palette(window, previous.data(), n) : 0;
    // Keeps the loop inside both arrays if the callback returns a larger number than it was asked
    // for.
    got = std::min(got, n);
    for (int i = 0; i < got; ++i) {
        table[i] = previous[static_cast<size_t>(i)];
        // Entries of a full 256-colour palette are not marked; they keep the flag they were read
        // with, and those without a marker value count as free and are overwritten.
        if (got < 256)
            table[i].rgbReserved = taken;
    }
    std::vector<KsmRgbQuad> system(static_cast<size_t>(n));
    int sys = display && display->get_system_palette
                  ? display->get_system_palette(window, system.data(), n)
                  : 0;
    // For n = 256 these are slots 245 to 255. Only slots that the system palette covers are held
    // back, so without a display none are.
    for (int i = std::max(0, n - 11); i < n; ++i) {
        if (table[i].rgbReserved != taken && i < sys) {
            table[i] = KsmRgbQuad{0, 0, 0, reserved};
        }
    }
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (table[i].rgbReserved == taken || table[i].rgbReserved == reserved)
            ++used;
    int free_entries = n - used;
    int r = 1, g = 1, b = 1;
    if (free_entries > 1) {
        // Grows green, then red, then blue by one level while the cube still fits, and stops at
        // the first step that does not. With 256 free slots it ends at 6 red, 7 green and 6 blue
        // levels, 252 colours; with 245 it ends at 6 x 6 x 6 = 216.
        do {
            if (r * (g + 1) * b <= free_entries)
                ++g;
            else
                break;
            if ((r + 1) * g * b <= free_entries)
                ++r;
            else
                break;
            if (r * g * (b + 1) <= free_entries)
                ++b;
            else
                break;
        } while (r * g * b < free_entries);
    }
    int next = 0;
    // Puts a colour into the next free slot. The position in next carries over between calls, so
    // cube and greys fill the gaps in order without overwriting marked slots.
    auto place = [&](uint8_t red, uint8_t green, uint8_t blue) {
        while (next < n &&
               (table[next].rgbReserved == taken || table[next].rgbReserved == reserved))
            ++next;
        if (next < n)
            table[next++] = KsmRgbQuad{blue, green, red, taken};
    };
    // Spreads the levels evenly from 0 to 255: six levels give 0, 51, 102, 153, 204 and 255. A
    // single level gives 0, which also avoids dividing by zero.
    auto level = [](int i, int count) {
        return count <= 1 ? 0 : static_cast<uint8_t>(static_cast<double>(i) / (count - 1) * 255);
    };
    if (free_entries > 0) {
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < g; ++j)
                for (int k = 0; k < b; ++k)
                    place(level(i, r), level(j, g), level(k, b));
        // Slots left over by the cube become greys strictly between black and white, both of which
        // a cube with two or more levels per colour already holds. Four leftovers give 51, 102,
        // 153 and 204; a single one stays empty.
        int m = free_entries - r * g * b;
        if (m > 1)
            for (int t = 0; t < m; ++t) {
                auto grey = static_cast<uint8_t>(static_cast<double>(t + 1) / (m + 1) * 255);
                place(grey, grey, grey);
            }
    }
    for (int i = 0; i < n; ++i)
        if (table[i].rgbReserved == reserved)
            table[i].rgbReserved = 0;
    // The display receives a copy with the markers cleared and unused slots black. The cached
    // table keeps the value 4 in its used entries.
    if (display && display->set_palette) {
        std::vector<KsmRgbQuad> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            out[static_cast<size_t>(i)] =
                table[i].rgbReserved == taken
                    ? KsmRgbQuad{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed, 0}
                    : KsmRgbQuad{0, 0, 0, 0};
        if (!display->set_palette(window, out.data(), n))
            report("Failed to set palette entries");
    }
    // Stored last, so the early null returns above leave the cache empty and a later call can try
    // again. A palette the display refused is reported but still cached.
    exact_palette = table;
    exact_palette_entries = n;
    return exact_palette;
}

// A window of up to 8 bits asks for 256 entries. A deeper one asks for 0, which gives null unless
// a table is already cached.
KsmRgbQuad *win32_rgbquad(void *window) {
    int bits = win32_device_bits(window);
    return win32_rgbquad_exact(window, bits, dib_num_colors(bits));
}

// Returns a new palette that the caller frees. The colour table is read directly behind the
// structure, hence the demand for a header of exactly 40 bytes.
KsmLogPalette *CreateBIPalette(const KsmBitmapInfoHeader *h) {
    if (!h || h->biSize != 40)
        return nullptr;
    uint32_t count = h->biClrUsed;
    const KsmRgbQuad *table = reinterpret_cast<const KsmRgbQuad *>(h + 1);
    KsmRgbQuad fixed[256];
    // Without a table of its own, only a 24-bit DIB gets the fixed 256 colours; other depths give
    // null.
    if (count == 0) {
        if (h->biBitCount != 24)
            return nullptr;
        Generate256color(fixed);
        table = fixed;
        count = 256;
    }
    count = std::min<uint32_t>(count, 256);
    auto *pal = static_cast<KsmLogPalette *>(
        malloc_or_die(sizeof(KsmLogPalette) + count * sizeof(KsmPaletteEntry)));
    pal->palVersion = 0x300;
    pal->palNumEntries = static_cast<uint16_t>(count);
    // The two entry types hold their colours in opposite order, so the fields are copied one by
    // one.
    for (uint32_t i = 0; i < count; ++i)
        pal->palPalEntry[i] = KsmPaletteEntry{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue,
                                              table[i].rgbReserved};
    return pal;
}

// Fills 256 entries, which the caller must provide. The index splits into 2 bits of blue, 3 of
// green and 3 of red: index 155 gives blue 128, green 96 and red 96. The highest values are 192,
// 224 and 224, so the table has no pure white.
void Generate256color(KsmRgbQuad *table) {
    if (!table)
        return;
    for (int i = 0; i < 256; ++i)
        table[i] = KsmRgbQuad{static_cast<uint8_t>(64 * (i / 64)),
                              static_cast<uint8_t>(32 * ((i / 8) % 8)),
                              static_cast<uint8_t>(32 * (i % 8)), 0};
}

} // extern "C"
