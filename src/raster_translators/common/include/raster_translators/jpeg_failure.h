#ifndef RASTER_TRANSLATORS_JPEG_FAILURE_H
#define RASTER_TRANSLATORS_JPEG_FAILURE_H
/* libjpeg's fatal errors caught by setjmp, for the JPEG plug-ins' C adapters: a fatal error jumps
   back to `back` (only C frames lie between), and warnings are not printed. */

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

struct jpeg_failure {
    struct jpeg_error_mgr manager;
    jmp_buf back;
};

/* The error manager for a compress or decompress record's `err`. */
struct jpeg_error_mgr *jpeg_failure_manager(struct jpeg_failure *failure);
/* The text of the record's last error into message (at most size - 1 characters). */
void jpeg_failure_message(j_common_ptr cinfo, char *message, size_t size);

#endif
