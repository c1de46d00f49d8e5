#pragma once
// The netpbm library behind a wall: its failures (which end the process inside the library)
// come back here as a false result with the library's message already printed.

#include <cstdint>
#include <cstdio>

namespace kestrum::imp {

struct PnmImage {
    int columns = 0;
    int rows = 0;
    unsigned int maxval = 0;
    int format = 0;       // the magic number ('P' << 8 | digit)
    int bands = 1;        // 3 for PPM
    int sample_bytes = 1; // 2 for a PGM or PPM whose maximum value needs more than 8 bits
    void *row = nullptr;  // the library's row of pixels
};

// "Portable Bitmap", "Portable Graymap" or "Portable Pixmap" (any other format reads as PBM).
const char *pnm_format_name(int format);

// pnm_init with the program's name alone.
void pnm_start(const char *program);
// Opens the input ("-" is the standard input); null after the library's message.
FILE *pnm_open(const char *name);
void pnm_close(FILE *in);
// Reads the image header. False after the library's message.
bool pnm_read_header(FILE *in, PnmImage *image);
// Reads the next row into one line per band of columns × sample_bytes bytes: PBM pixels 255 for
// white and 0 for black, samples as they stand (two bytes, most significant first, when
// sample_bytes is 2). False after the library's message.
bool pnm_read_row(FILE *in, PnmImage *image, unsigned char *const *bands);
void pnm_release(PnmImage *image);

} // namespace kestrum::imp
