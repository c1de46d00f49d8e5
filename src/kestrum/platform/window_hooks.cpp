// Window helpers that only a window toolkit can fulfil: without one they answer empty, and the
// raster save dialog is a hook that the toolkit installs.
#include "kestrum/platform/window_hooks.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"

#include <cstdio>
#include <unistd.h>

namespace {
// Answers window calls for a process without a toolkit: sizes come back as 0, and the default font
// and the menu as 0 and null. The two hooks are process-wide, start as null and are tested before
// use, so a toolkit must install them before the calls that depend on them.
ksm_save_dialog_hook save_dialog_hook = nullptr;
ksm_stay_on_top_hook stay_on_top_hook = nullptr;
} // namespace

extern "C" {

void win32_get_min_dialog_x_y(int *width, int *height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}

int win32_get_default_font(char *name, int *height) {
    return 0;
}

void win32_showpid(const char *program) {
    char text[512];
    snprintf(text, sizeof text, "Process: %s  Pid: %ld", program ? program : "No Name",
             static_cast<long>(getpid()));
    ksm_message_box(text, "Process Name/Id", KSM_MB_OK);
}

int win32_copy_image_to_clipboard(void *window, void *ignored, int width, int height) {
    if (!window)
        return 0;
    win32_error(0, "Could Not Copy Bit Map");
    return 0;
}

void *setup_always_on_top_menu(void *window) {
    return nullptr;
}

void set_stay_on_top(void *window, int flag) {
    if (window && stay_on_top_hook)
        stay_on_top_hook(window, flag);
}

// Hands back the hook it replaces, so a caller can reinstall it later; null uninstalls.
ksm_stay_on_top_hook ksm_set_stay_on_top_hook(ksm_stay_on_top_hook hook) {
    ksm_stay_on_top_hook old = stay_on_top_hook;
    stay_on_top_hook = hook;
    return old;
}

ksm_save_dialog_hook ksm_set_save_dialog_hook(ksm_save_dialog_hook hook) {
    ksm_save_dialog_hook old = save_dialog_hook;
    save_dialog_hook = hook;
    return old;
}

int win32_get_raster_savefilename(char **name) {
    if (!name)
        return 0;
    *name = nullptr;
    // The caller's pointer is already null here, so without a hook it holds no stale name. With
    // one, the hook's result is passed on unchanged.
    if (!save_dialog_hook)
        return kss_error::dialog_box_error(0, "GetSaveFileName");
    return save_dialog_hook(name);
}

} // extern "C"
