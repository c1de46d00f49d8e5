#pragma once
// The Geoposition dialog: the current window's extents as latitude and longitude, eastings and
// northings and cells of its reference dataset, its size, its geolink mode and the zoom and pan
// commands. Edits go into a working copy that Apply or OK writes into the window. GUI thread.
#include "kestrum/records/coordspace.h"
#include "rovuzu/rovuzu.h"

void geoposition_cb(vobject *item);
void geoposition_close();
void geoposition_refresh();
// Parses a field's text (field numbers 35 to 61) into the working copy.
void geoposition_parse_field(int number, const char *text);
// The working corners (for tests).
void geoposition_working_corners(Dscoord *top_left, Dscoord *bottom_right);
// The dialog, once it was opened (for tests).
vdialog *geoposition_dialog();
