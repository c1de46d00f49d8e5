#pragma once
// The Rectify page, its output extents dialog and the rectification launch. GUI thread only.
#include "geocode.h"

#include <string>

struct CoordSpace;
struct vevent;

// The size text of the page: the byte count (divided by a non-zero .kwv ratio) as "%.2f", a
// blank and its unit (" Bytes", " KB", " MB", " GB", each with its own leading blank).
std::string geocode_size_text(double bytes, unsigned ratio);
// 9 for a "GEODETIC" output space, else 4.
int geocode_cell_size_digits();
// Reads the two cell-size texts into the warp control (radians from degrees or d:m:s texts in a
// "GEODETIC" space); raises the kit's BadArgument for an unreadable number of another space.
void geocode_read_cell_size(vtextitem *x, vtextitem *y, WarpControl *warp, const CoordSpace *space);
void geocode_rectify_set_format_items(const char *name);
// Recomputes and shows lines, cells and size: 0 or the library's error code.
int geocode_rectify_size_update();
int geocode_update_rectify_page(int, int);
// The output a run on the input proposes: "<input's name>_rectified.kss" (numbered from 2 when
// that file exists) in the last folder an output was chosen in, else the input's folder, else the
// working or home folder, never one of the installation; empty when no folder will do.
std::string geocode_propose_output(const char *input, const std::string &last_folder);
// Replaces the output name the input header carries with the one proposed for this run.
void geocode_propose_output_for_input();
// The state of the page's display toggle.
bool geocode_rectify_display_chosen();

// The output extents dialog.
void geocode_init_extents_dialog();
void geocode_close_extents_dialog();
vdialog *geocode_extents_dialog();
// True when the stored extents hold an unset marker for the output space.
bool geocode_extents_unset(const WarpControl *warp, const CoordSpace *space);
// Shows "There was an error determining the output extents ..." over the wizard.
void geocode_extents_unset_notice();

// The launch.
void geocode_rectify_start_notify(vdialogItem *item, vevent *event, int code);
// The running jobs, oldest first (GUI thread).
WarpProcessInfo *geocode_rectify_job_list();
