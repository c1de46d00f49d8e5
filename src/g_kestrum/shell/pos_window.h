#pragma once
// The cursor position window: the pointer of the current image window as a cell, latitude and
// longitude, easting and northing and height, and its distance from the last button press.
#include "rovuzu/rovuzu.h"

void position_cb(vobject *item);
void position_close();
// The window once it was opened (for tests).
vdialog *position_dialog();
