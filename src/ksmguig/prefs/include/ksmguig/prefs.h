#pragma once
// The preference store: one value per preference name under the current user's
// "Software\Nordvane Imaging\Kestrum 7.1" in the registry store, shared at once by every program
// of the user (nothing is cached). Text values are also read from the keys of earlier versions
// (7.0, then 6.9 down to 6.0), binary values from 6.2 and 6.0. The _app_ forms ignore their
// application argument. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <cstdint>

int g_save_string_pref(const char *name, const char *text); // 1 on success, 0 on failure
int g_save_string_app_pref(const char *name, const char *text, const char *application);
// A new copy (free with safe_free) of the stored text or of the default.
char *g_load_string_pref(const char *name, const char *dflt);
char *g_load_string_app_pref(const char *name, const char *dflt, const char *application);

int g_save_int_pref(const char *name, int value); // stored as its 32-bit unsigned form
int g_save_int_app_pref(const char *name, int value, const char *application);
int g_load_int_pref(const char *name, int dflt);
int g_load_int_app_pref(const char *name, int dflt, const char *application);

int g_save_double_pref(const char *name, double value);
double g_load_double_pref(const char *name, double dflt);
double g_load_double_app_pref(const char *name, double dflt, const char *application);

int g_save_bool_pref(const char *name, int value);
int g_load_bool_pref(const char *name, int dflt); // 1 or 0, or the default

// Binary values: the save answers 0 on success and 1 on failure. The load takes the buffer's
// size in *size and gives the bytes read; 1 on success, 0 when missing or too large.
int g_save_binary_pref(const char *name, const void *data, std::uint32_t size);
int g_load_binary_pref(const char *name, void *buffer, std::uint32_t *size);

// Rectangles, stored with the screen size of the time; a load on another screen size scales x
// and width (y and height) to it. The load leaves the rectangle alone and answers 0 when no
// value of six numbers is stored.
int g_save_rect_pref(const char *name, const vrect *rect);
int g_save_rect_app_pref(const char *name, const vrect *rect, const char *application);
int g_load_rect_pref(const char *name, vrect *rect);
int g_load_rect_app_pref(const char *name, vrect *rect, const char *application);
// The rectangle stored under "pos_rect" followed by the object's name.
int g_get_rect_resource(vobject *object, vrect *rect);

// Images are not stored: both show a message; the save answers 1, the load the default.
int g_save_image_pref(const char *name, vimage *image);
vimage *g_load_image_pref(const char *name, vimage *dflt);

// The screen's size (0 x 0 before the toolkit has started).
void get_root_w_and_h(int *width, int *height);
// Saves made while a batch is open are held (each answers success) and written to the store
// together, in one rewrite, when the outermost batch closes; loads meanwhile see them first. The
// end answers -1 when all were written, else the index (in the order they were made) of the
// save that failed, after which none of them is written.
void g_prefs_begin_batch();
int g_prefs_end_batch();
void g_setup_res();
void g_close_resfile();
void g_prefs_flush();
vresource *g_get_prefs_res(); // always null

namespace ksmguig {

// Applies the command line's window geometry "WxH+X+Y" (any leading part of it) to a window
// rectangle: 1 field sets the width, 2 also the height, 3 also x, 4 also y, measured from the top
// of a screen of height root_h. Returns the number of fields read.
int geometry_apply(const char *geometry, vrect *rect, int root_h);

} // namespace ksmguig
