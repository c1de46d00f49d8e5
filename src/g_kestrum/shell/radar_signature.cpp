// The radar menu's polarisation signature entry and the window's tracking of the image pointer:
// the cell of the current layer's dataset under the pointer becomes the window's pixel.

#include "current_window.h"
#include "notify.h"
#include "records.h"

#include "polsig_window.h"
#include "radar_gui.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

namespace {

void polsig_show_cell(const Dscoord *coord) {
    const Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    const Stream *layer = a ? a->current_layer : nullptr;
    DatasetHeader *header = layer ? layer->dshdr : nullptr;
    // A layer whose header the display has not loaded: its dataset's header, read here.
    DatasetHeader *own = nullptr;
    if (header == nullptr && layer != nullptr && layer->Dataset != nullptr &&
        eg_dshdr(&own, layer->Dataset) == 0)
        header = own;
    if (header == nullptr || polsig_window() == nullptr) {
        ef_dshdr(own);
        return;
    }
    double cx = 0, cy = 0;
    const int rc = cvt_any_coord_to_cell(&a->coordspace, coord, header, &cx, &cy);
    ef_dshdr(own);
    if (rc != 0)
        return;
    for (const auto &[name, v] : {std::pair{"cell_text", cx}, std::pair{"line_text", cy}})
        if (auto *t = dynamic_cast<vtextitem *>(radar_item(polsig_window(), name)))
            vtextitemSetText(t, std::to_string(static_cast<int>(v)).c_str());
    polsig_recompute(nullptr);
}

void polsig_pointer_listener(int flag, void *data) {
    if (current_dest == nullptr || flag != CHANGE_POINTER || data == nullptr)
        return;
    polsig_show_cell(&static_cast<const CanvasPointerEvent *>(data)->world);
}

void polsig_closed() {
    if (vdialog *window = polsig_window())
        vdialogSetNotify(window, nullptr);
    notify_register(0, &polsig_pointer_listener);
}

void polsig_close() {
    if (vdialog *window = polsig_window())
        vdialogClose(window);
    polsig_closed();
}

// A drag in the window pauses the tracking of the image pointer, a move or resize resumes it.
void polsig_drag_started() {
    notify_register(0, &polsig_pointer_listener);
}

void polsig_window_notify(vdialog *, vevent *event) {
    if (event->type == veventRESIZE)
        notify_register(CHANGE_POINTER, &polsig_pointer_listener);
    else if (event->type == veventWINDOW_CLOSED && event->state == 1)
        polsig_close();
}

} // namespace

void polarisation_signature_cb(vobject *) {
    vdialog *window = polsig_window();
    if (window == nullptr) {
        polsig_set_drag_notify(&polsig_drag_started);
        window = polsig_open(&polsig_closed, app_main_window());
        if (window == nullptr)
            return;
    }
    vdialogSetNotify(window, &polsig_window_notify);
    notify_register(CHANGE_POINTER, &polsig_pointer_listener);
    if (vwindowIsIconified(window))
        vwindowUniconify(window);
    vdialogOpen(window);
    vwindowRaise(window);
}
