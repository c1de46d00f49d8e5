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
