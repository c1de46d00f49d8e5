#pragma once
// Choosers of bands, datums and projections. None blocks: each shows its dialog and answers
// through the caller's completion function in the GUI thread; a non-zero answer closes the
// chooser, 0 keeps it open. On Cancel (or a close from the window manager) the function is
// called with nulls only when the chooser has no parent window. GUI thread only.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;

// The band chooser: one row per band of the header ("%d: " and its BandId value). The answer is
// a band list such as "1-3,5,7-8" (null when no band was chosen), owned by the chooser until its
// next OK or Cancel. With `single` one band may be chosen, else several; with `pairing` a
// chosen band brings its partner of the pair (1 with 2, 3 with 4, ...).
using g_band_done = int (*)(vdialog *dialog, const char *bands);
using g_band_cont_done = int (*)(void *data, const char *name, const char *bands);
void g_select_band(vwindow *parent, DatasetHeader *header, const char *title, int single,
                   int pairing, g_band_done done);
// The same for callers with a context of their own: `name` is copied; on Cancel without a
// parent window the function gets (data, name, null).
void g_select_band_cont(vwindow *parent, void *data, DatasetHeader *header, const char *title,
                        int single, int pairing, const char *name, g_band_cont_done done);

// The datum chooser: "RAW" ("No Datum defined") and the datums of the geodetic database. The
// answer is a new string (the caller frees it with safe_free), null when no row is chosen.
using g_datum_done = int (*)(vdialog *dialog, char *datum);
using g_datum_cont_done = int (*)(void *data, const char *name, char *datum);
void g_select_datum(vwindow *parent, g_datum_done done);
void g_select_datum_cont(vwindow *parent, void *data, const char *name, g_datum_cont_done done);

// The projection chooser: types ("RAW", "GEODETIC", then the database's) and the names of the
// chosen type. The answer is the row's own text, valid during the call.
using g_proj_done = int (*)(vdialog *dialog, const char *projection);
using g_proj_cont_done = int (*)(void *data, const char *name, const char *projection);
void g_select_proj(vwindow *parent, g_proj_done done);
void g_select_proj_cont(vwindow *parent, void *data, const char *name, g_proj_cont_done done);

// Projection and datum together, opened on the given ones (null: "RAW"). The projection is the
// row's own text; the datum a copy freed when the function returns.
using g_proj_dat_done = int (*)(vdialog *dialog, const char *projection, const char *datum);
using g_proj_dat_cont_done = int (*)(void *data, const char *name1, const char *name2,
                                     const char *projection, const char *datum);
void g_select_proj_dat(vwindow *parent, const char *projection, const char *datum,
                       g_proj_dat_done done);
void g_select_proj_dat_cont(vwindow *parent, const char *projection, const char *datum, void *data,
                            const char *name1, const char *name2, g_proj_dat_cont_done done);
