// The table through which the feature floors reach the shell's canvas: no-ops until the shell
// installs its own.
#include "canvas_service.h"
#include "unfilled_entries.h"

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
    // Built on the first call, so the table is ready even for code that runs during static
    // initialization.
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

std::vector<const char *> canvas_service_unfilled() {
    const CanvasService &s = table();
#define ENTRY(member) TableEntry(#member, s.member != nullptr)
    const TableEntry entries[] = {
        ENTRY(get_class),
        ENTRY(of_item),
        ENTRY(expose),
        ENTRY(paint_rect),
        ENTRY(changed_hook),
        ENTRY(update_algorithm),
        ENTRY(auto_refresh),
        ENTRY(redraw_transforms),
        ENTRY(rethink_alg),
        ENTRY(fit_extents),
        ENTRY(set_cursor),
        ENTRY(set_popup_menu),
        ENTRY(set_view_mode_from_alg_window),
        ENTRY(get_geolink_mode),
        ENTRY(load_lut),
        ENTRY(pointer_event),
        ENTRY(set_pointer_mode_all),
        ENTRY(set_cursor_hcursor),
        ENTRY(set_cursor_pencil),
        ENTRY(zoom_command),
    };
#undef ENTRY
    return unfilled_entries<CanvasService>(entries);
}
