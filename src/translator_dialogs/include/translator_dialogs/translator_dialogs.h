#pragma once
// What the dialogs of the raster translator plug-ins share: a plug-in's dialog resources prepared
// once per process, and the modal run of an options dialog over the window that has the focus.

#include <cstddef>

struct vdialog;

namespace translator_dialogs {

// A plug-in's tagInternNames: the names of its dialogs' items interned with the toolkit; 0.
int intern_names(const char *const *names, size_t count);
template <size_t N> int intern_names(const char *const (&names)[N]) {
    return intern_names(names, N);
}

// Prepares a plug-in's dialogs once per process: the GUI glue library's classes, the item names
// (`intern`) and the plug-in's compiled-in bundle registered under its name; false when the
// bundle cannot be registered.
bool register_dialogs(const char *bundle, int (*intern)());
// Shows the dialog modally over the window that has the focus, with the title icon, runs it
// until it closes and destroys it.
void run_modal(vdialog *dialog);

} // namespace translator_dialogs
