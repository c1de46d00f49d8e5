// The netpbm library ends the process on any error unless a jump buffer is set: each call runs
// in a function of its own that sets one, whose frame holds nothing to destroy, so that the
// library's jump back skips no C++ frame.

#include "pnm_reader.h"

#include "kestrum/platform/leak_check.h"

#include <csetjmp>
#include <pam.h>
#include <pnm.h>

namespace kestrum::imp {

namespace {

jmp_buf g_jump;
jmp_buf *g_old = nullptr; // the library's buffer before ours

// The library's header reader, failing, abandons what it has allocated (the text of a PAM
// header's comments) as it would end the process: the leak check is off while it runs, switched
// by calls rather than by an object that the jump back would skip.
void header_allocations_unchecked(bool unchecked) {
    kestrum::leak_check_paused(unchecked);
}

} // namespace

const char *pnm_format_name(int format) {
    switch (PNM_FORMAT_TYPE(format)) {
    case PGM_TYPE:
        return "Portable Graymap";
    case PPM_TYPE:
        return "Portable Pixmap";
    default:
        return "Portable Bitmap";
    }
}

void pnm_start(const char *program) {
    static char *words[] = {const_cast<char *>(program), nullptr};
    int count = 1;
    pnm_init(&count, words);
}

FILE *pnm_open(const char *name) {
    if (setjmp(g_jump) != 0) {
        pm_setjmpbuf(g_old);
        return nullptr;
    }
    pm_setjmpbufsave(&g_jump, &g_old);
    FILE *in = pm_openr(name);
    pm_setjmpbuf(g_old);
    return in;
}

void pnm_close(FILE *in) {
    if (in && in != stdin)
        pm_close(in);
}

bool pnm_read_header(FILE *in, PnmImage *image) {
    if (setjmp(g_jump) != 0) {
        header_allocations_unchecked(false);
        pm_setjmpbuf(g_old);
        return false;
    }
    pm_setjmpbufsave(&g_jump, &g_old);
    xelval maxval = 0;
    header_allocations_unchecked(true);
    pnm_readpnminit(in, &image->columns, &image->rows, &maxval, &image->format);
    header_allocations_unchecked(false);
    image->maxval = maxval;
    image->bands = PNM_FORMAT_TYPE(image->format) == PPM_TYPE ? 3 : 1;
    const int type = PNM_FORMAT_TYPE(image->format);
    image->sample_bytes = (type == PGM_TYPE || type == PPM_TYPE) && maxval > 255 ? 2 : 1;
    pm_setjmpbuf(g_old);
    return true;
}

bool pnm_read_row(FILE *in, PnmImage *image, unsigned char *const *bands) {
    if (setjmp(g_jump) != 0) {
        pm_setjmpbuf(g_old);
        return false;
    }
    pm_setjmpbufsave(&g_jump, &g_old);
    if (!image->row)
        image->row = pnm_allocrow(static_cast<unsigned>(image->columns));
    xel *row = static_cast<xel *>(image->row);
    pnm_readpnmrow(in, row, image->columns, image->maxval, image->format);
    pm_setjmpbuf(g_old);
    const int n = image->columns;
    const int type = PNM_FORMAT_TYPE(image->format);
    if (type != PGM_TYPE && type != PPM_TYPE) {
        for (int x = 0; x < n; ++x)
            bands[0][x] = PNM_GET1(row[x]) != 0 ? 255 : 0;
        return true;
    }
    const bool wide = image->sample_bytes == 2;
    const auto put = [wide](unsigned char *line, int x, xelval v) {
        if (wide) {
            line[2 * x] = static_cast<unsigned char>(v >> 8);
            line[2 * x + 1] = static_cast<unsigned char>(v);
        } else {
            line[x] = static_cast<unsigned char>(v);
        }
    };
    if (type == PPM_TYPE) {
        for (int x = 0; x < n; ++x) {
            put(bands[0], x, PPM_GETR(row[x]));
            put(bands[1], x, PPM_GETG(row[x]));
            put(bands[2], x, PPM_GETB(row[x]));
        }
    } else {
        for (int x = 0; x < n; ++x)
            put(bands[0], x, PNM_GET1(row[x]));
    }
    return true;
}

void pnm_release(PnmImage *image) {
    if (image->row)
        pnm_freerow(static_cast<xel *>(image->row));
    image->row = nullptr;
}

} // namespace kestrum::imp
