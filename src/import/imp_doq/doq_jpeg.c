/*
 * Decodes a JPEG file from the top row down and turns the library's fatal errors into return
 * codes. Opening leaves the decompressor started, each read takes the next row, and closing frees
 * everything. All calls share one doq_jpeg, whose jump target is set anew by the open and by each
 * row read.
 */
#include "doq_jpeg.h"

#include <stdio.h>

#include <jpeglib.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

/* manager must stay the first member: fail_fatally gets a pointer to it and casts that to the
   whole struct. */
struct failure {
    struct jpeg_error_mgr manager;
    jmp_buf back;
};

struct doq_jpeg {
    struct jpeg_decompress_struct cinfo;
    struct failure error;
    FILE *file;
    int started;
};

static void fail_fatally(j_common_ptr cinfo) {
    struct failure *f = (struct failure *)cinfo->err;
    longjmp(f->back, 1);
}

/* Messages go out with the program's own text; the library prints none itself. */
static void keep_quiet(j_common_ptr cinfo) {
    (void)cinfo;
}

static void library_message(j_common_ptr cinfo, char *message, size_t size) {
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    snprintf(message, size, "%s", text);
}

int doq_jpeg_open(struct doq_jpeg **jpeg, const char *path, int *width, int *height,
                  int *components, char *message, size_t size) {
    struct doq_jpeg *d = calloc(1, sizeof *d);
    *jpeg = NULL;
    if (!d)
        return 2;
    d->file = fopen(path, "rb");
    if (!d->file) {
        free(d);
        return 1;
    }
    d->cinfo.err = jpeg_std_error(&d->error.manager);
    d->error.manager.error_exit = fail_fatally;
    d->error.manager.output_message = keep_quiet;
    jpeg_create_decompress(&d->cinfo);
    /* Fatal errors in the calls below come back here. d isn't changed after setjmp, so its value
       is still defined. */
    if (setjmp(d->error.back)) {
        library_message((j_common_ptr)&d->cinfo, message, size);
        doq_jpeg_close(&d);
        return 2;
    }
    jpeg_stdio_src(&d->cinfo, d->file);
    jpeg_read_header(&d->cinfo, TRUE);
    jpeg_start_decompress(&d->cinfo);
    d->started = 1;
    *width = (int)d->cinfo.output_width;
    *height = (int)d->cinfo.output_height;
    *components = d->cinfo.output_components;
    *jpeg = d;
    return 0;
}

int doq_jpeg_read_row(struct doq_jpeg *d, unsigned char *row, char *message, size_t size) {
    JSAMPROW rows[1];
    rows[0] = row;
    /* Set again on every call, because a jump to the frame of a function that has returned is
       undefined. */
    if (setjmp(d->error.back)) {
        library_message((j_common_ptr)&d->cinfo, message, size);
        return 2;
    }
    if (d->cinfo.output_scanline >= d->cinfo.output_height ||
        jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) {
        snprintf(message, size, "JPEG data end before the image");
        return 2;
    }
    /* The count covers the whole image, so after one warning every later row fails too. */
    if (d->error.manager.num_warnings > 0) {
        /* The last message is the warning's. */
        library_message((j_common_ptr)&d->cinfo, message, size);
        return 2;
    }
    return 0;
}

/* Clears the caller's pointer, so closing twice does nothing. */
void doq_jpeg_close(struct doq_jpeg **jpeg) {
    struct doq_jpeg *d = *jpeg;
    if (!d)
        return;
    jpeg_destroy_decompress(&d->cinfo);
    if (d->file)
        fclose(d->file);
    free(d);
    *jpeg = NULL;
}
