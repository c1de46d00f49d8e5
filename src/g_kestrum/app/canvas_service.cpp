// The table through which the feature floors reach the shell's canvas: no-ops until the shell
// installs its own.
#include "canvas_service.h"

namespace {

CanvasService none() {
    CanvasService s{};
    s.get_class = [] { return static_cast<const vclass *>(nullptr); };
    s.of_item = [](vdialogItem *) { return static_cast<CanvasStruct *>(nullptr); };
    s.expose = [](CanvasStruct *, int, int, int, int) {};
    s.paint_rect = [](CanvasStruct *, int, int, int, int) {};
    s.changed_hook = [](CanvasStruct *) {};
    s.update_algorithm = [](CanvasStruct *) {};
    s.auto_refresh = [](CanvasStruct *) {};
    s.redraw_transforms = [](CanvasStruct *) {};
    s.rethink_alg = [](CanvasStruct *) { return 0; };
    s.fit_extents = [](CanvasStruct *, Algorithm *) {};
    s.set_cursor = [](CanvasStruct *, int) {};
    s.set_popup_menu = [](CanvasStruct *, int) {};
    s.set_view_mode_from_alg_window = [](CanvasStruct *, int) {};
    s.get_geolink_mode = [](CanvasStruct *) { return 0; };
    s.load_lut = [](CanvasStruct *, Surface *, const char *) { return 0; };
    s.pointer_event = [](DestStruct *, int, int, double, double, int, int, int) {};
    s.set_pointer_mode_all = [](int) {};
    s.set_cursor_hcursor = [] {};
    s.set_cursor_pencil = [] {};
    s.zoom_command = [](int) {};
    return s;
}

CanvasService &table() {
    static CanvasService service = none();
    return service;
}

} // namespace

const CanvasService &canvas_service() {
    return table();
}

CanvasService canvas_service_install(const CanvasService &service) {
    CanvasService was = table();
    table() = service;
    return was;
}
