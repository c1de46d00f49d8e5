#pragma once
// The Cell Profile window: every band of the cell under the pointer of the current image window,
// as signature curves (against a sensor's wavelengths, with reference spectra), a list of values
// and the 3 x 3 neighbours of one band; and its Setup dialog. One of each per program, built on
// first use and kept. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <string>

struct Dscoord;

void profile_cb(vobject *item);
void profile_window_open(vwindow *parent);
// Reads the cell at a world position of the current window (null: again at the last position).
void profile_update(const Dscoord *position);
// The windows once they were built (for tests), and what they show: the rows of the values list
// and of the neighbours grid, and the plot's curves as they would be drawn now.
vdialog *profile_dialog();
vdialog *profile_setup_dialog();
std::string profile_describe_lists();
std::string profile_describe_plot();
