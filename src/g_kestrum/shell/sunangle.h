#pragma once
// The Sun Angle dialog: the sun's azimuth and elevation of the current layer's shading, set on a
// sky disc or with two spinners, and its shading switch. GUI thread only.
#include "rovuzu/rovuzu.h"

// The unit square of the disc (centre (0.5, 0.5) overhead, radius 0.5 the horizon, y up, north
// up) and the sun's geographic azimuth (degrees clockwise from north, in (0, 360]) and
// elevation (degrees). Points outside the disc move onto its rim.
void sun_to_unit(double azimuth, double elevation, double *u, double *v);
void unit_to_sun(double u, double v, double *azimuth, double *elevation);

void sunangle_open_cb(vobject *item);
vdialog *sunangle_dialog();

// For tests: the disc view's point (domain coordinates) of a unit-square point, and the marker's
// centre.
void sunangle_unit_to_point(double u, double v, short *x, short *y);
void sunangle_marker_centre(short *x, short *y);
