#pragma once
// The 3-D settings items of the algorithm window bound to the current window: the current
// surface's transparency, Z scale and Z offset with their ranges, colour mode and look-up table,
// and the 3-D view's lighting, fog, shininess and colours. GUI thread only.
#include "records.h"

// Called once each when the window is built (settings first).
void setup_3d_settings_items(vdialog *dialog);
void setup_3d_color_items(vdialog *dialog);

void d3_settings_listener(int flag, void *data);
void d3_color_items_update(int flag, void *data);
void surface_items_update();
void transp_items_update();
void zscale_items_update();
void zoffset_items_update();
// Write the surfaces' Z scale (every surface when `all`) or the current one's Z offset and
// redraw.
void canvas_3d_set_zscale(CanvasStruct *canvas, double value, int all);
void canvas_3d_set_zoffset(CanvasStruct *canvas, double value);
