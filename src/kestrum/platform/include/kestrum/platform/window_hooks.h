#pragma once
// Window helpers that only a window toolkit can fulfil. Without one they return null or 0; the
// raster save dialog is a hook that the toolkit installs.

extern "C" {

void win32_get_min_dialog_x_y(int *width, int *height);
int win32_get_default_font(char *name, int *height);
void win32_showpid(const char *program);
int win32_copy_image_to_clipboard(void *window, void *ignored, int width, int height);
// The system menu's stay-on-top entry has no counterpart here: nothing is added.
void *setup_always_on_top_menu(void *window);
// Makes the window stay on top (flag non-zero) or not, through the hook that the window toolkit's
// glue installs (the window is the toolkit's window); nothing without a hook or a window.
void set_stay_on_top(void *window, int flag);
typedef void (*ksm_stay_on_top_hook)(void *window, int flag);
ksm_stay_on_top_hook ksm_set_stay_on_top_hook(ksm_stay_on_top_hook hook);
int win32_get_raster_savefilename(char **name);
// The window toolkit installs the save dialog; it returns 0 with a new name or null.
typedef int (*ksm_save_dialog_hook)(char **name);
ksm_save_dialog_hook ksm_set_save_dialog_hook(ksm_save_dialog_hook hook);

} // extern "C"
