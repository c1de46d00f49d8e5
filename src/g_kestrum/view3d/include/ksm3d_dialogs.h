#pragma once
// 3-D views in image windows: the "OpenGL" child item laid over a 3-D window's canvas, pointer
// events turned into the 3-D library's navigation and cross-hair with their cursors, stereo,
// fly-through, resurfacing and fog; and the slider class of 3-D dialogs. GUI thread only.
#include "records.h"

// A child item of the window's dialog over its canvas (x, y, width, height as the canvas's),
// drawn by the 3-D view. Presses, releases and drags in it are the window's pointer events.
vdialogItem *opengl_window_create(vdialog *parent, int x, int y, int width, int height);
CanvasStruct *canvas_find_by_opengl_window(const vdialogItem *window);
// The modifier flags of a pointer event in the child item: Control 2, Shift 4.
int opengl_modifiers(int kit_modifiers);

// Whether 3-D views can be drawn with a display's 3-D configuration: the configuration was probed
// and an OpenGL context could be made with it.
bool config_draws_3d(void *config);
// Whether the program's own screen draws 3-D views: config_draws_3d of a configuration probed at
// the first question only, with no window of its own.
bool screen_draws_3d();

// The window's 3-D view over its canvas: made on the canvas's child item with the display's 3-D
// configuration, sized for the algorithm and started on it; 0 when the display has no OpenGL
// (config_draws_3d, after a message saying so) or no view could be made. Destroying it removes
// the child item too.
int canvas_create_3d_view(CanvasStruct *canvas);
void canvas_destroy_3d_view(CanvasStruct *canvas);
// The settings of the window's 3-D view as they stand (camera, exaggeration, lighting, fog ...)
// stored in the algorithm's 3-D block, so that a saved or copied algorithm or a later view shows
// them; nothing when the window has no 3-D view.
void canvas_store_3d_view(CanvasStruct *canvas, Algorithm *algorithm);
// The window's progress dialog of 3-D processing. Opening closes any open one and opens a new
// one over the window, titled "Processing Image" and labelled "3D Processing..." (the label
// given is not shown). An update with the percentage of the opening (0) is not shown; one with
// the percentage and both further values at 100 closes the dialog. Closing destroys it.
void canvas_progress_open(CanvasStruct *canvas, const char *label);
void canvas_progress_update(CanvasStruct *canvas, unsigned percent, unsigned second,
                            unsigned third);
void canvas_progress_close(CanvasStruct *canvas);

// The 3-D library's callbacks to the main program: ids 4, 5, 7, 8, 1, 2, 3, 9, 10, 6 and 0.
void register_3d_callbacks();

void canvas_3d_pointer_init();
void canvas_3d_pointer_cb(int flag, void *data);
// Stereo on when off and off when on; false (error 12 recorded when the view cannot show it)
// when it did not switch.
bool canvas_toggle_stereo(CanvasStruct *canvas);
void canvas_3d_flythrough_switch(CanvasStruct *canvas);
void canvas_3d_resurface(CanvasStruct *canvas);
void canvas_3d_toggle_fog(CanvasStruct *canvas);
// Which mouse buttons are held in a 3-D window (for tests).
int d3_drag_state_get();

// "slider_3d_button_up_class": the 3-D view's automatic level of detail is off while such a
// slider is held.
const vclass *slider_3d_get_class();
