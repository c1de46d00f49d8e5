#pragma once
// The algorithm window's algorithm page (datum, projection and rotation of the algorithm's
// coordinate space) and its 3-D view settings with the terrain-detail read-out. GUI thread only.
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

void alg_pages_setup(vdialog *dialog);
void alg_page_update();
// Commits a typed rotation that has not been entered yet.
void rotation_commit();
void alg_datum_button();
// The rotation text in degrees: a decimal number, or degrees:minutes:seconds with a ":".
double rotation_text_value(vtextitem *item);
void rotation_text_changed(vdialogItem *item, vevent *event, int code);
// Rotates the algorithm's space; 0 when the algorithm cannot be placed in the rotated space
// (nothing changes then).
int rotation_apply(double degrees);
// The space a choice of datum and projection makes of the algorithm's (a new record): RAW and RAW
// is a RAW space in metres, a projection after RAW an EN space in natural units, GEODETIC in
// natural units.
struct CoordSpace *alg_chosen_space(const struct CoordSpace *old, const char *projection,
                                    const char *datum);
// The answer of the datum and projection chooser: 1 accepted, 0 refused (nothing changes).
int proj_dat_chosen(vdialog *chooser, const char *projection, const char *datum);

void terrain_items_setup(vdialog *dialog);
void alg_window_3d_refresh();
void terrain_command(int command);
// How the stereo command asks its yes/no question (tests answer it themselves).
extern void (*alg_pages_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);
