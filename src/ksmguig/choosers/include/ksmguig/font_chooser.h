#pragma once
// The font chooser: the fonts of one kind (TrueType, PostScript stroke, PostScript bitmap) from
// the core library's font list, and a menu of the kinds. Each caller makes its own chooser; OK
// hands the chosen name with its kind's prefix ("TrueType:", none, "PSBitmap:") to the
// caller's callback (the text is valid during the call) and closes the chooser. The kind used
// last is the preference "Current Font Type". GUI thread only.
#include "rovuzu/rovuzu.h"

using g_fontchsr_callback = void (*)(vdialog *chooser, const char *font, void *client_data);
// A new chooser, not yet shown (null when the library's dialog cannot be loaded). The title is
// not used: the chooser keeps its dialog's own.
vdialog *g_fontchsr_create(const char *title, g_fontchsr_callback callback, void *client_data);
// Fills the chooser for the kind of `font` (null or empty: the preferred kind), selects it and
// shows the chooser; returns it.
vdialog *g_fontchsr_open(vdialog *chooser, const char *font);
// Closes the chooser and destroys it once the current event is done.
void g_fontchsr_destroy(vdialog *chooser);
