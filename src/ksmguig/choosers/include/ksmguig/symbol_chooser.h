#pragma once
// The symbol chooser: a grid of the 256 character codes of its view's font (22 columns by 12
// rows), Insert and Close. Each caller makes its own chooser and opens it through the toolkit;
// Insert hands the chosen printable Latin-1 character to the caller's callback as a one-byte
// text (valid during the call) and leaves the chooser open. GUI thread only.
#include "rovuzu/rovuzu.h"

using g_symbol_callback = void (*)(vdialog *chooser, const char *text, void *client_data);
// A new chooser, not yet opened (null when the library's dialog cannot be loaded).
vdialog *g_symbol_chooser_create(g_symbol_callback callback, void *client_data);
// Closes the chooser and destroys it once the current event is done.
void g_symbol_chooser_destroy(vdialog *chooser);
