#pragma once
/* Baseline JPEG compression on libjpeg-turbo, one scanline at a time. A fatal error of the library
   returns through setjmp/longjmp inside these C functions only (no C++ frame lies between), after
   which the compressor is destroyed and the partial file removed. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct jpeg_writer;

enum {
    JPEG_WRITER_OK = 0,
    JPEG_WRITER_CANNOT_OPEN = 1, /* the file cannot be created */
    JPEG_WRITER_LIBRARY = 2,     /* the library failed; its message is in the buffer */
    JPEG_WRITER_CANNOT_CLOSE = 3 /* the finished file cannot be closed */
};

/* Creates the file and starts compression: components 3 (RGB) or 1 (grey), the library's
   defaults with the quality (baseline forced). */
int jpeg_writer_open(struct jpeg_writer **writer, const char *path, int width, int height,
                     int components, int quality, char *message, size_t message_size);
/* Compresses one scanline of width x components bytes. On failure the writer is gone. */
int jpeg_writer_line(struct jpeg_writer **writer, const unsigned char *line, char *message,
                     size_t message_size);
/* Finishes the file and frees the writer. On failure the partial file is removed. */
int jpeg_writer_close(struct jpeg_writer **writer, char *message, size_t message_size);
/* Stops without finishing: the writer is freed and the partial file removed. */
void jpeg_writer_abort(struct jpeg_writer **writer);

#ifdef __cplusplus
}
#endif
