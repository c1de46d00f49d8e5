// The batch status window: a progress window with a text log whose stop button ends the child
// that a script's command runs.
#include "be_gui.h"

#include "kestrum/platform/process.h"
#include "ksmguig/progress.h"
#include "rovuzu/vwindow.h"

#include <cmath>

namespace {

vdialog *status = nullptr;
int watched = -1;
int kills = 0;

void stop_notify(vdialogItem *, vevent *, int) {
    if (watched <= 0)
        return;
    ksm_kill(watched, 15);
    kills++;
    be_status_append("Aborting...\n");
    watched = -1;
}

vbool close_hook(vwindow *) {
    vdialog *d = status;
    status = nullptr;
    g_progress_destroy(d);
    return 0;
}

} // namespace

void be_status_open() {
    if (!status) {
        status = g_progress_create("Kestrum Batch Status", 1);
        if (!status)
            return;
        g_set_progress_stop_notify(status, &stop_notify);
        vwindowSetCloseHook(status, &close_hook);
        g_progress_set_running(status, watched > 0);
    }
    g_progress_open(status);
}

void be_status_append(const char *text) {
    if (status && text)
        g_progress_append_text(status, text);
}

void be_status_set_message(const char *text) {
    if (status && text)
        g_progress_set_label(status, text);
}

void be_status_close() {
    if (!status)
        return;
    vdialog *d = status;
    status = nullptr;
    g_progress_destroy(d);
}

void be_status_set_title(const char *title) {
    if (status && title)
        vwindowSetTitle(status, title);
}

void be_status_set_gauge(double percent) {
    if (status)
        g_progress_update(status, unsigned(std::lround(std::fmax(0, percent))));
}

void be_status_watch(int pid) {
    watched = pid;
    g_progress_set_running(status, pid > 0);
}

int be_status_watched() {
    return watched;
}

bool be_status_take_kill() {
    if (kills <= 0)
        return false;
    kills--;
    return true;
}

vdialog *be_status_dialog() {
    return status;
}
