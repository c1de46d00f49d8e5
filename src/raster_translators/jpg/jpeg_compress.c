/* Baseline JPEG compression on libjpeg-turbo with fatal errors caught by setjmp. */

#include "jpeg_compress.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "raster_translators/jpeg_failure.h"

/* The core library's removal of a failed writer's output (kestrum/platform/files.h, a C++
   header): only a plain file goes, never a device, a pipe or a link written through. */
int remove_partial_output(const char *path);

/* Holds one compression in progress: the libjpeg state, its error manager, the output file and a
   row buffer. A writer is opened, given image_height lines, then closed or aborted. Library errors
   jump back into the function that made the call, which saves the message, frees everything and
   sets the caller's pointer to NULL. After such a failure only abort may still be called, as it
   accepts a NULL writer. */
struct jpeg_writer {
    struct jpeg_compress_struct cinfo;
    struct jpeg_failure error;
    FILE *file;
    char *path;
    JSAMPARRAY row;
};

/* Frees the writer; the partial file goes too, when it is a plain file and `remove_file` is set. */
static void finish(struct jpeg_writer **writer, int remove_file) {
    struct jpeg_writer *w = *writer;
    if (w == NULL)
        return;
    jpeg_destroy_compress(&w->cinfo);
    if (w->file != NULL)
        fclose(w->file);
    /* The path is needed here, so it is freed afterwards; the file is already closed. */
    if (remove_file)
        remove_partial_output(w->path);
    free(w->path);
    free(w);
    *writer = NULL;
}

static int library_failure(struct jpeg_writer **writer, char *message, size_t size) {
    /* The message is taken first, since finish destroys the compressor it is read from. */
    jpeg_failure_message((j_common_ptr) & (*writer)->cinfo, message, size);
    finish(writer, 1);
    return JPEG_WRITER_LIBRARY;
}

int jpeg_writer_open(struct jpeg_writer **writer, const char *path, int width, int height,
                     int components, int quality, char *message, size_t message_size) {
    /* Zeroed memory matters: if jpeg_create_compress fails early, finish still sees a null memory
       manager and can destroy the compressor harmlessly. */
    struct jpeg_writer *w = calloc(1, sizeof *w);
    *writer = NULL;
    if (w == NULL || (w->path = malloc(strlen(path) + 1)) == NULL) {
        free(w);
        snprintf(message, message_size, "out of memory");
        return JPEG_WRITER_LIBRARY;
    }
    strcpy(w->path, path);
    w->file = fopen(path, "wb");
    /* Nothing was created, so the writer is freed directly and no file is removed. */
    if (w->file == NULL) {
        free(w->path);
        free(w);
        return JPEG_WRITER_CANNOT_OPEN;
    }
    *writer = w;
    /* The error manager and jump target must be ready before jpeg_create_compress, which can
       itself fail. */
    w->cinfo.err = jpeg_failure_manager(&w->error);
    if (setjmp(w->error.back))
        return library_failure(writer, message, message_size);
    jpeg_create_compress(&w->cinfo);
    jpeg_stdio_dest(&w->cinfo, w->file);
    w->cinfo.image_width = (JDIMENSION)width;
    w->cinfo.image_height = (JDIMENSION)height;
    w->cinfo.input_components = components;
    w->cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    /* The defaults depend on in_color_space, set above, and would overwrite a quality set earlier. */
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);
    jpeg_start_compress(&w->cinfo, TRUE);
    /* Allocated from the image pool, so the library frees it with the compressor; 1000 RGB cells
       take 3000 bytes. */
    w->row = (*w->cinfo.mem->alloc_sarray)((j_common_ptr)&w->cinfo, JPOOL_IMAGE,
                                           (JDIMENSION)(width * components), 1);
    return JPEG_WRITER_OK;
}

int jpeg_writer_line(struct jpeg_writer **writer, const unsigned char *line, char *message,
                     size_t message_size) {
    struct jpeg_writer *w = *writer;
    /* Set again in each function, because a jump target is invalid once the function that set it
       has returned. */
    if (setjmp(w->error.back))
        return library_failure(writer, message, message_size);
    memcpy(w->row[0], line, (size_t)w->cinfo.image_width * (size_t)w->cinfo.input_components);
    jpeg_write_scanlines(&w->cinfo, w->row, 1);
    return JPEG_WRITER_OK;
}

int jpeg_writer_close(struct jpeg_writer **writer, char *message, size_t message_size) {
    struct jpeg_writer *w = *writer;
    if (setjmp(w->error.back))
        return library_failure(writer, message, message_size);
    jpeg_finish_compress(&w->cinfo);
    int closed = fclose(w->file);
    /* Cleared even when fclose fails, so that finish does not close the stream twice. */
    w->file = NULL;
    if (closed != 0) {
        finish(writer, 1);
        return JPEG_WRITER_CANNOT_CLOSE;
    }
    finish(writer, 0);
    return JPEG_WRITER_OK;
}

void jpeg_writer_abort(struct jpeg_writer **writer) {
    finish(writer, 1);
}
