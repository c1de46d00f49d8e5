#pragma once
// What the feature floors may ask of an image window's canvas and of the pointer modes. The
// canvas itself (its toolkit class, the roam view, the pop-up menus, the zoom commands) belongs
// to the shell, which fills this table before any window exists; a feature calls through it and
// never includes the shell. Until the shell has filled it, each entry is a no-op answering 0.
#include "records.h"

#include <vector>

struct Surface;

struct CanvasService {
    // The toolkit class "CanvasItem" and the canvas an item of that class draws.
    const vclass *(*get_class)();
    CanvasStruct *(*of_item)(vdialogItem *item);
    // Drawing: the part of the window to repaint from the shared bitmap, and the window's change
    // hook (the overlays drawn again over the current picture).
    void (*expose)(CanvasStruct *canvas, int x, int y, int width, int height);
    void (*paint_rect)(CanvasStruct *canvas, int x, int y, int width, int height);
    void (*changed_hook)(CanvasStruct *canvas);
    // Processing again: the whole algorithm, a refresh if the window refreshes by itself, its
    // transforms only, or a new look at the algorithm's extents (answers the toolkit's status).
    void (*update_algorithm)(CanvasStruct *canvas);
    void (*auto_refresh)(CanvasStruct *canvas);
    void (*redraw_transforms)(CanvasStruct *canvas);
    int (*rethink_alg)(CanvasStruct *canvas);
    void (*fit_extents)(CanvasStruct *canvas, Algorithm *algorithm);
    // The window's look: cursor, pop-up menu, 2-D or 3-D view, geographic link, colour table.
    void (*set_cursor)(CanvasStruct *canvas, int index);
    void (*set_popup_menu)(CanvasStruct *canvas, int index);
    void (*set_view_mode_from_alg_window)(CanvasStruct *canvas, int mode);
    int (*get_geolink_mode)(CanvasStruct *canvas);
    int (*load_lut)(CanvasStruct *canvas, Surface *surface, const char *name);
    // A pointer event announced as the window's own (see the shell's canvas position).
    void (*pointer_event)(DestStruct *dest, int kind, int given, double x, double y, int modifiers,
                          int button, int clicks);
    // The pointer modes of every window, the pencil or hand cursor, and a zoom command on the
    // current window.
    void (*set_pointer_mode_all)(int mode);
    void (*set_cursor_hcursor)();
    void (*set_cursor_pencil)();
    void (*zoom_command)(int code);
};

// The table the shell filled (every entry set).
const CanvasService &canvas_service();
// Called once by the shell; answers the table it replaces.
CanvasService canvas_service_install(const CanvasService &service);
// The names of the entries that the installed table leaves empty: the program does not start
// unless there are none.
std::vector<const char *> canvas_service_unfilled();
