#pragma once
/* The JPEG companion of a header-only DOQ file, decoded row by row with libjpeg-turbo. A fatal
   error of the library returns through setjmp/longjmp inside these C functions only; a warning
   of corrupt or truncated data (which the library would paper over with grey rows) fails the
   row read as well. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct doq_jpeg;

/* Opens the file and reads its header: 0, 1 when the file cannot be opened, 2 with the library's
   message. */
int doq_jpeg_open(struct doq_jpeg **jpeg, const char *path, int *width, int *height,
                  int *components, char *message, size_t size);
/* The next row (width x components bytes, pixel interleaved): 0, or 2 with the message. */
int doq_jpeg_read_row(struct doq_jpeg *jpeg, unsigned char *row, char *message, size_t size);
void doq_jpeg_close(struct doq_jpeg **jpeg);

#ifdef __cplusplus
}
#endif
