#pragma once
// The canvas item of image windows and the display of a window's algorithm through the display
// engine. GUI thread only.
#include "records.h"

// The class "CanvasItem", spawned from the toolkit's domain view on the first call.
const vclass *canvas_get_class();
void canvas_class_destroy();
// The canvas record of a canvas item (null for any other item).
CanvasStruct *canvas_of_item(vdialogItem *item);

void canvas_set_cursor(CanvasStruct *canvas, int index);
// The canvas's poll timer (every 0.2 s): a 2-D window's display engine draws and reports; a 3-D
// window in pointer mode shows the application's cursor while its view refines.
void canvas_poll_cb(vtimer *timer);
// Polls the window of the display engine's view `roam` from the event loop as soon as it runs,
// beside the timer's ticks, when the engine wants its poll (any thread): once the view has
// changed, so that its tiles are asked for at once, and once the engine's worker has finished
// tiles, so that they are drawn without waiting for the timer.
void canvas_poll_soon(KSMroam_info *roam);
void canvas_set_popup_menu(CanvasStruct *canvas, int index);
int canvas_current_popup_menu(const CanvasStruct *canvas);
void canvas_build_popup_menus(CanvasStruct *canvas);
void canvas_set_geometry(CanvasStruct *canvas, int window_x, int window_y, int canvas_x,
                         int canvas_y, int width, int height);
void canvas_expose(CanvasStruct *canvas, int x, int y, int width, int height);
void canvas_changed_hook(CanvasStruct *canvas);
// Repaints a part of the window (x, y from its top-left corner, y downward) from the display
// engine's picture.
void canvas_paint_rect(CanvasStruct *canvas, int x, int y, int width, int height);
void canvas_update_scrollbars(CanvasStruct *canvas);
void canvas_set_scrollbars(CanvasStruct *canvas, double ignored);
void canvas_recalc_scrollbars(CanvasStruct *canvas);
// Stops the poll timer and releases the engine's view of the window.
void canvas_release(CanvasStruct *canvas);
// Gives the canvas its display-engine view of the window's algorithm.
void canvas_create_roam_view(CanvasStruct *canvas, Algorithm *algorithm);
// The canvas's drawn picture (width x height pixels 0x00RRGGBB, rows from the top).
bool canvas_read_pixels(CanvasStruct *canvas, unsigned *pixels);

// Window display.
void canvas_update_display(CanvasStruct *canvas);
void canvas_update_algorithm(CanvasStruct *canvas);
void canvas_refresh(CanvasStruct *canvas);
void canvas_auto_refresh(CanvasStruct *canvas);
void canvas_stop_processing(CanvasStruct *canvas);
void canvas_set_view_mode(CanvasStruct *canvas, int mode, int ignored);
void canvas_set_view_mode_from_alg_window(CanvasStruct *canvas, int mode);
void canvas_set_view_mode_on_load(CanvasStruct *canvas, int mode, int ignored);
int canvas_rethink_alg(CanvasStruct *canvas);
void canvas_set_window_size(CanvasStruct *canvas, int window_x, int window_y, int canvas_x,
                            int canvas_y, int width, int height);
void alg_fit_extents_to_canvas(CanvasStruct *canvas, Algorithm *algorithm);
void canvas_fit_size_to_alg(CanvasStruct *canvas, Algorithm *algorithm);
int canvas_get_geolink_mode(CanvasStruct *canvas);
void canvas_set_geolink_mode(CanvasStruct *canvas, int mode);
void canvas_redraw_transforms(CanvasStruct *canvas);
int canvas_load_lut(CanvasStruct *canvas, struct Surface *surface, const char *name);
void canvas_check_datasets_on_disk(CanvasStruct *canvas);

// The sizes that canvas_fit_size_to_alg gives a canvas of w x h for data of aspect d
// (width / height).
void fit_size_to_aspect(double d, int *w, int *h);
