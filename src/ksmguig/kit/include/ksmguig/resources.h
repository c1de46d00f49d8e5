#pragma once
// Resource files and look-ups: the library's own resource file (ksmguig.vr), the program's and
// those that plug-ins register, each compiled in or read from the installation's bin/lib
// (KSM_RESOURCE_FROM_FILE decides). Look-ups of dialogs, dictionaries, images and cursors take
// the caller's source file and line and report a missing resource with them on the library's
// error stream. GUI thread only.
//
// Results that are error codes are the core library's (0 = success; KSS_error_text() then holds
// the message).
#include "rovuzu/rovuzu.h"

// The library's resource names (resource_names.def), interned once as toolkit names.
enum g_resource_name_index : int {
#define KN(n) KN_##n,
#include "ksmguig/resource_names.def"
#undef KN
    KN_COUNT
};
// The names as texts, in table order.
extern const char *const g_resource_names[KN_COUNT];
// The interned names, null until g_intern_resource_names has run (start-up does it).
extern vname g_resource_kit_names[KN_COUNT];
void g_intern_resource_names();
// The interned name of a resource of the library (interning the table first when needed).
vname g_kit_name(g_resource_name_index index);

// A command table: entries {address of a variable holding an interned name, selector, key
// stroke or 0 (vkeyStroke of vcommand.h)}, ended by an entry whose name address is null.
struct g_command_entry {
    const vname *name;
    short selector;
    int key;
};

// Records the program's compiled-in resource file (null is ignored).
void g_get_preferences_init(const vresourceDescriptor *descriptor);
// The program's resource file name without ".vr" (default: the application's name).
void g_set_vr_file_name(const char *name);
// Opens a resource file `file` of the resource `name` with the library's compiled-in copy.
int g_get_resource(vresource **out, const char *name, const char *file);
// The library's own resource file, opened once for the process and kept open (not to be
// closed by the caller).
int g_library_resources(vresource **out);
// Opens "<name>.vr" with the given compiled-in copy and adds it to the registered resources.
int g_register_vr_resource(const char *name, const vresourceDescriptor *descriptor);
// Finds a named resource: the program's file, the library's, then the registered ones in order.
int g_find_resource_with_name(vresource **out, const char *name);

// Loads a dialog (null when missing or not loadable; the warning names file and line). The
// first dialog of the process takes the -title and -geometry of the command line.
vdialog *g_dialog_plus(const char *name, const char *file, int line);
// A program's main window: g_dialog_plus with the window style bit 0x80 added.
vdialog *g_dialog_main_plus(const char *name);
// The named resource itself (a dictionary), not loaded; null when missing.
vresource *g_dictionary_plus(const char *name, const char *file, int line);
// An image or cursor stored under `name` in a resource (usually a dictionary); null when the
// resource is null (with a warning) or holds no such entry (silently).
vimage *g_image_plus(vresource *resource, const char *name, const char *file, int line);
vcursor *g_cursor_plus(vresource *resource, const char *name, const char *file, int line);
// The item of the dialog's own item list with that name, or null (no report). The file and
// line are not used.
vdialogItem *g_item_plus(vdialog *dialog, const char *name, const char *file, int line);
// The same, then inside the dialog's containers, depth first in item order.
vdialogItem *g_item_recurse_plus(vdialog *dialog, const char *name, const char *file, int line);
// The item of that name anywhere in the dialog as the type a dialog's object holds it by: null
// when there is none or it is of another type.
template <class T = vdialogItem> T *g_item_as(vdialog *dialog, const char *name) {
    return dynamic_cast<T *>(g_item_recurse_plus(dialog, name, nullptr, 0));
}

// The program's Windows icon: there is none on this platform (null).
void *small_win32_icon();
// Called by every dialog when it opens; the toolkit sets title-bar icons itself.
void g_set_title_icon(vwindow *window);
// Shows a dialog in front: restored when iconified, opened, given its title icon and raised.
void g_show_raised(vdialog *dialog);
// Opens a dialog in front, its parent (when given) held blocked while it opens.
void g_open_over(vdialog *dialog, vwindow *parent);

// The application command space (created on first use).
vcommandSpace *g_get_application_space();
// Gives the dialog (the application when null) a command space built from the table: commands
// under "Command" (carrying the default handler), key bindings under "Key".
void g_create_dialog_command_space(vdialog *dialog, const g_command_entry *table,
                                   vcommandHandler default_handler);
void g_create_application_command_space(const g_command_entry *table,
                                        vcommandHandler default_handler);

namespace ksmguig {

// The window options of the command line, applied to the first dialog a program loads: pointers
// into the program's argv ("-name" and "-title" share one). Start-up sets them.
struct WindowOptions {
    const char *title = nullptr;
    const char *geometry = nullptr;
};
WindowOptions &window_options();

} // namespace ksmguig
