#pragma once
// Device-independent bitmaps (DIBs) in memory or in named shared memory, BMP files written
// header first and then strip by strip, and palettes for 8-bit displays.
//
// A DIB is one block: the 40-byte information header, the colour table, then the pixel rows,
// each padded to a multiple of 4 bytes. All fields are fixed-width and little-endian, so
// that another process can read a DIB in shared memory.

#include <cstdint>

extern "C" {

struct KsmBitmapInfoHeader {
    uint32_t biSize; // 40
    int32_t biWidth;
    int32_t biHeight; // negative: rows from the top down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; // 0: uncompressed
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(KsmBitmapInfoHeader) == 40, "the information header is 40 bytes");

// The 14-byte header of a BMP file (written field by field, never as a block).
struct KsmBitmapFileHeader {
    uint16_t bfType; // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct KsmRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct KsmPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
// A logical palette; free with safe_free.
struct KsmLogPalette {
    uint16_t palVersion; // 0x300
    uint16_t palNumEntries;
    KsmPaletteEntry palPalEntry[1]; // palNumEntries entries
};

// A DIB in memory or in shared memory.
struct KsmDib;
typedef KsmDib *ksm_hdib;

// What the library needs to know about a window's display. The window toolkit installs it;
// without it there is no display and DIBs are 24-bit.
struct KsmDisplayQuery {
    int (*bits_per_pixel)(void *window);
    int (*planes)(void *window);
    // Reads up to count entries of the palette selected into the window; returns how many.
    int (*get_palette)(void *window, KsmRgbQuad *entries, int count);
    // Reads up to count entries of the system palette; returns how many.
    int (*get_system_palette)(void *window, KsmRgbQuad *entries, int count);
    // Sets and realises the window's palette; 0 on failure.
    int (*set_palette)(void *window, const KsmRgbQuad *entries, int count);
};
void ksm_set_display_query(const KsmDisplayQuery *query);

int win32_get_display_depth(void);
int win32_device_bits(void *window);
int win32_select_palette(void *window);

uint16_t dib_num_colors(int bit_count);
void dib_setup_info_header(KsmBitmapInfoHeader *header, int width, int height, int bit_count,
                           int planes);
void dib_setup_file_header(KsmBitmapFileHeader *header, uint32_t image_size);
uint32_t dib_row_size(int width, int bit_count);

ksm_hdib ea_dib(int width, int height, void *window, const char *shared_name);
ksm_hdib ea_dib_actual(int width, int height, void *window, const char *shared_name);
ksm_hdib ea_dib_sm(int width, int height, void *window, const char *shared_name,
                   KsmBitmapInfoHeader **mapped);
ksm_hdib ea_dib_sm_actual(int width, int height, void *window, const char *shared_name,
                          KsmBitmapInfoHeader **mapped);
ksm_hdib ea_dib_copy(const KsmBitmapInfoHeader *source);
KsmBitmapInfoHeader *dib_get_info_header(ksm_hdib dib);
int dib_unlock_handle(ksm_hdib dib);
void ef_dib(ksm_hdib dib);

int dib_write_header_to_file(const char *file, ksm_hdib dib, int height);
int dib_write_dummy_header(const char *file, int width, int height);
int dib_append_strip_to_file(const char *file, ksm_hdib dib, int rows);
int dib_append_data_to_file(const char *file, const void *data, uint32_t count);

// Device-dependent bitmaps belong to a display; without one none can be made.
void *ea_ddb(void *device_context, int width, int height);
void ef_ddb(void *bitmap);
bool drawDDB(void *bitmap, void *target, int x, int y, void *memory_context, int source_x,
             int source_y, int width, int height);

KsmRgbQuad *win32_rgbquad_exact(void *window, int bit_count, int entries);
KsmRgbQuad *win32_rgbquad(void *window);
KsmLogPalette *CreateBIPalette(const KsmBitmapInfoHeader *header);
void Generate256color(KsmRgbQuad *table);

} // extern "C"
