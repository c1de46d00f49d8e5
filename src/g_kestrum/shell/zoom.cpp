// The process-wide pointer mode; each window's cursor follows it.
#include "zoom.h"

#include "canvas.h"
#include "records.h"

#include "ksmde/roam.h"

namespace {
int pointer_mode = 0;
// Cursor of each mode: "Hand" for roam, "Zoom" for zoom and zoom box, "Pointer" for pointer.
constexpr int kModeCursor[4] = {4, 0, 3, 0};
} // namespace

int get_pointer_mode() {
    return pointer_mode;
}

void set_pointer_mode_all(int mode) {
    if (mode < 0 || mode > 3)
        return;
    pointer_mode = mode;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->canvas && w->canvas->view_mode == 0)
                canvas_set_cursor(w->canvas, kModeCursor[mode]);
}

void pointer_modes_init() {}

void zoom_command(int code) {
    if (!current_dest || !current_dest->canvas || !current_dest->canvas->roam_view)
        return;
    if (code == 2) // the previous extents of the zoom history
        KSMroam_get_zoom_history(current_dest->canvas->roam_view);
}
