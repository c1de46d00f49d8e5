/* libjpeg's fatal errors caught by setjmp, shared by the JPEG reader's and writer's adapters. */

#include "raster_translators/jpeg_failure.h"

static void fail_fatally(j_common_ptr cinfo) {
    struct jpeg_failure *f = (struct jpeg_failure *)cinfo->err;
    longjmp(f->back, 1);
}

static void quiet(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}

struct jpeg_error_mgr *jpeg_failure_manager(struct jpeg_failure *failure) {
    struct jpeg_error_mgr *m = jpeg_std_error(&failure->manager);
    m->error_exit = fail_fatally;
    m->emit_message = quiet;
    return m;
}

void jpeg_failure_message(j_common_ptr cinfo, char *message, size_t size) {
    char text[JMSG_LENGTH_MAX] = "";
    cinfo->err->format_message(cinfo, text);
    snprintf(message, size, "%s", text);
}
