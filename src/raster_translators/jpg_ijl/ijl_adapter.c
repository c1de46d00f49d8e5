/* The JPEG reader's decoding on libjpeg-turbo. */

#include "ijl_adapter.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jconfig.h>
#include <jpeglib.h>

#include "raster_translators/jpeg_failure.h"

/* Wraps libjpeg-turbo for a caller that wants bands of lines over a fixed window of cells.
   ijl_open builds a decoder on the heap and start readies it; ijl_decode then reads forward
   through the file and calls start again when a band lies above the decoder's position. Fatal
   library errors jump back to the setjmp of the function the caller entered, which writes the
   message and frees what was built. A failed decode also sets the caller's pointer to NULL, so the
   file must be opened again before another one. */
#define TEXT_OF(x) #x
/* The second macro lets LIBJPEG_TURBO_VERSION expand before it is quoted; TEXT_OF alone would give
   the macro's name. */
#define VERSION_TEXT(x) TEXT_OF(x)

struct ijl_decoder {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_failure error;
    FILE *file;
    char *path;
    int colour;
    int started;
    int left, width;     /* the cells asked for */
    int crop_left;       /* the first cell of a decoded line */
    unsigned char *line; /* one decoded line: the cells asked for and a margin */
};

const char *ijl_version(void) {
    return VERSION_TEXT(LIBJPEG_TURBO_VERSION);
}

int ijl_read_params(const char *path, struct ijl_params *params, char *message, size_t size) {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_failure error;
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return IJL_CANNOT_OPEN;
    cinfo.err = jpeg_failure_manager(&error);
    /* Set before the first library call, since a fatal error in one of them lands here. The
       message is made while cinfo still exists. */
    if (setjmp(error.back)) {
        jpeg_failure_message((j_common_ptr)&cinfo, message, size);
        jpeg_destroy_decompress(&cinfo);
        fclose(file);
        return IJL_LIBRARY;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    params->width = (int)cinfo.image_width;
    params->height = (int)cinfo.image_height;
    params->channels = cinfo.num_components;
    /* A sequential file stored in several scans is reported as progressive too, so build_header
       turns it down as well. */
    params->progressive = jpeg_has_multiple_scans(&cinfo) || cinfo.progressive_mode ? 1 : 0;
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return IJL_OK;
}

static void close_decoder(struct ijl_decoder **decoder) {
    struct ijl_decoder *d = *decoder;
    if (d == NULL)
        return;
    jpeg_destroy_decompress(&d->cinfo);
    if (d->file != NULL)
        fclose(d->file);
    free(d->line);
    free(d->path);
    free(d);
    *decoder = NULL;
}

static int library_failure(struct ijl_decoder **decoder, char *message, size_t size) {
    jpeg_failure_message((j_common_ptr) & (*decoder)->cinfo, message, size);
    close_decoder(decoder);
    return IJL_LIBRARY;
}

/* (Re)starts decoding from the first line. Called under the caller's setjmp; 0 when the line
   buffer cannot be had. */
static int start(struct ijl_decoder *d) {
    /* A header can be read only by an idle decompressor, so a run under way is aborted first; the
       object itself is kept for reuse. */
    if (d->started)
        jpeg_abort_decompress(&d->cinfo);
    rewind(d->file);
    jpeg_stdio_src(&d->cinfo, d->file);
    jpeg_read_header(&d->cinfo, TRUE);
    /* Reading the header resets the output colour space to a default, so it is chosen here on each
       start, before decompression begins. For IJL_OTHER, YCCK becomes CMYK and the remaining kinds
       pass unconverted. */
    if (d->colour == IJL_BGR)
        d->cinfo.out_color_space = JCS_EXT_BGR;
    else if (d->colour == IJL_GREY)
        d->cinfo.out_color_space = JCS_GRAYSCALE;
    else if (d->cinfo.jpeg_color_space == JCS_YCCK || d->cinfo.jpeg_color_space == JCS_CMYK)
        d->cinfo.out_color_space = JCS_CMYK;
    else
        d->cinfo.out_color_space = d->cinfo.jpeg_color_space;
    jpeg_start_decompress(&d->cinfo);
    d->started = 1;
    /* Only the iMCU columns over the cells are decoded, with one iMCU more on either side: the
       smooth upsampling of chroma treats the ends of a cropped line as the ends of the image,
       and the margin keeps those ends away from the cells, which so equal a full decode. */
    const int image_width = (int)d->cinfo.output_width;
    const int imcu = d->cinfo.max_h_samp_factor * DCTSIZE;
    /* With 4:2:0 chroma an iMCU is 16 cells, so a window of 32 cells from 160 asks for 144 up to
       208, or up to 200 in an image 200 cells wide. */
    const int from = d->left - imcu > 0 ? d->left - imcu : 0;
    const long long end = (long long)d->left + d->width + imcu;
    const int to = end < image_width ? (int)end : image_width;
    d->crop_left = 0;
    if (from < to && (from > 0 || to < image_width)) {
        JDIMENSION offset = (JDIMENSION)from, width = (JDIMENSION)(to - from);
        /* The library moves offset left to an iMCU boundary and widens width to match, so the real
           start is kept for ijl_decode. It also shrinks output_width to the cropped width. */
        jpeg_crop_scanline(&d->cinfo, &offset, &width);
        d->crop_left = (int)offset;
    }
    /* Sized after cropping, so it holds just the shortened line; a restart crops the same window
       and reuses it. */
    if (d->line == NULL) {
        size_t bytes = (size_t)d->cinfo.output_width * (size_t)d->cinfo.output_components;
        d->line = malloc(bytes > 0 ? bytes : 1);
        if (d->line == NULL)
            return 0;
    }
    return 1;
}

static int out_of_memory(struct ijl_decoder **decoder, char *message, size_t size) {
    snprintf(message, size, "out of memory");
    close_decoder(decoder);
    return IJL_LIBRARY;
}

int ijl_open(struct ijl_decoder **decoder, const char *path, int colour, int left, int width,
             char *message, size_t size) {
    struct ijl_decoder *d = calloc(1, sizeof *d);
    *decoder = NULL;
    if (d == NULL || (d->path = malloc(strlen(path) + 1)) == NULL) {
        free(d);
        snprintf(message, size, "out of memory");
        return IJL_LIBRARY;
    }
    strcpy(d->path, path);
    d->colour = colour;
    d->left = left > 0 ? left : 0;
    d->width = width > 0 ? width : 0;
    d->file = fopen(path, "rb");
    if (d->file == NULL) {
        free(d->path);
        free(d);
        return IJL_CANNOT_OPEN;
    }
    d->cinfo.err = jpeg_failure_manager(&d->error);
    *decoder = d;
    /* The caller's pointer is already set, so library_failure can reach and free the decoder. */
    if (setjmp(d->error.back))
        return library_failure(decoder, message, size);
    jpeg_create_decompress(&d->cinfo);
    if (!start(d))
        return out_of_memory(decoder, message, size);
    return IJL_OK;
}

int ijl_decode(struct ijl_decoder **decoder, int top, int lines, int left, int width,
               unsigned char *out, char *message, size_t size) {
    struct ijl_decoder *d = *decoder;
    /* The jump buffer filled by an earlier call died when that call returned, so each call sets
       its own. */
    if (setjmp(d->error.back))
        return library_failure(decoder, message, size);
    const int channels = d->cinfo.output_components;
    /* Taken from image_width because output_width may have shrunk to the crop; cropping leaves
       output_height alone. */
    const int image_width = (int)d->cinfo.image_width;
    const int image_height = (int)d->cinfo.output_height;
    const size_t out_line = (size_t)width * (size_t)channels;
    memset(out, 0, out_line * (size_t)lines);
    if (left < d->left || (long long)left + width > (long long)d->left + d->width) {
        snprintf(message, size, "cells %d to %d lie outside the decoded window", left,
                 left + width - 1);
        close_decoder(decoder);
        return IJL_LIBRARY;
    }
    if (top < (int)d->cinfo.output_scanline && !start(d))
        return out_of_memory(decoder, message, size);
    if ((int)d->cinfo.output_scanline < top)
        jpeg_skip_scanlines(&d->cinfo, (JDIMENSION)(top - (int)d->cinfo.output_scanline));
    JSAMPROW row[1] = {d->line};
    /* In an image of 100 lines a band of 16 from 96 reads 4 lines, and the other 12 stay zero from
       the memset. */
    for (int k = 0; k < lines && (int)d->cinfo.output_scanline < image_height; ++k) {
        jpeg_read_scanlines(&d->cinfo, row, 1);
        if (left < image_width) {
            const int cells = left + width <= image_width ? width : image_width - left;
            memcpy(out + (size_t)k * out_line,
                   d->line + (size_t)(left - d->crop_left) * (size_t)channels,
                   (size_t)cells * (size_t)channels);
        }
    }
    return IJL_OK;
}

void ijl_close(struct ijl_decoder **decoder) {
    close_decoder(decoder);
}
