#pragma once
// Library initialisation, labelled window icons and named icon images read from TIFF files.
// GUI thread only.
#include "rovuzu/rovuzu.h"

// Registers the library's standard widget classes, interns its resource names and makes the
// shared file chooser once per process; later calls do nothing. Returns 1.
int g_ksmguig_init();

namespace ksmguig {
// The last step of g_ksmguig_init, which makes the shared file chooser: the chooser stands on the
// widgets, and names its maker here as the library is loaded.
void set_file_chooser_maker(void (*make)());
} // namespace ksmguig

// Gives the window (or, with for_application non-zero, the application) an icon: the pictures
// "ksm_icon_16" ... "ksm_icon_96" of the dictionary "ksm_icon_dict" (else its "ksm_icon_32x32")
// with the first 10 characters of `label` written on those of 32 pixels and more. Nothing for a
// null window or label, or a window that already has an icon.
void g_set_icon(vwindow *window, const char *label, int for_application);
// The application's icon, shown by every window without one of its own: the dictionary's
// pictures at each size, without a label.
void g_set_application_icon();
// Gives the window an icon showing a reduced picture of its contents.
void g_update_dest_icon(vwindow *window);
// The icon `name`: "<installation>/icons/<name>.tif" when it reads, else the dictionary's image
// of that name, else (with the notice "Icon with name %s does not exist\n") its "default".
vimage *g_icon_image(vresource *dictionary, const char *name);
// A 32-bit image read from a TIFF file; the dictionary's image `name` when the file does not
// open (null when it has none).
vimage *g_tif_icon_image(vresource *dictionary, const char *path, const char *name);
