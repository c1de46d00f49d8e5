#pragma once
/* The operations the JPEG reader translator asks of a JPEG library, on libjpeg-turbo: the
   library's version text, a file's parameters, and decoding a band of lines over a window of
   cells into pixel-interleaved bytes (blue-green-red for colour, grey, or the file's own
   components). Only the blocks over the cells asked for (and a margin) are decoded, with the
   library's defaults, so the bytes equal a full decode of the same lines; lines above a band are
   skipped, not decoded. A fatal error of the library returns through setjmp/longjmp inside these
   C functions only. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { IJL_OK = 0, IJL_CANNOT_OPEN = 1, IJL_LIBRARY = 2 };
enum { IJL_BGR = 1, IJL_GREY = 2, IJL_OTHER = 255 };

struct ijl_params {
    int width, height, channels, progressive;
};

const char *ijl_version(void);
/* The file's size, number of channels and whether it is progressive. */
int ijl_read_params(const char *path, struct ijl_params *params, char *message, size_t size);

struct ijl_decoder;
/* Opens the file for decoding the cells [left, left + width) into `colour`: IJL_BGR (3
   channels), IJL_GREY (1), or IJL_OTHER (the file's components as they are). */
int ijl_open(struct ijl_decoder **decoder, const char *path, int colour, int left, int width,
             char *message, size_t size);
/* Decodes lines [top, top + lines) and cells [left, left + width), which lie inside those of the
   opening, into `out` (channels x width bytes a line); lines and cells beyond the image are zero.
   Decoding goes on from the last line decoded, and starts the file again for a band above it. On
   failure the decoder is closed. */
int ijl_decode(struct ijl_decoder **decoder, int top, int lines, int left, int width,
               unsigned char *out, char *message, size_t size);
void ijl_close(struct ijl_decoder **decoder);

#ifdef __cplusplus
}
#endif
