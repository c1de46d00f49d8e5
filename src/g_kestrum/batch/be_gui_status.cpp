// The batch status window: a progress window with a text log whose stop button ends the child
// that a script's command runs.
#include "be_gui.h"

#include "kestrum/platform/process.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/progress.h"
#include "rovuzu/vwindow.h"

#include <cmath>

namespace {

// The batch status window's object: the dialog keeps it.
struct StatusDialog : g_single_dialog<StatusDialog> {
    using g_single_dialog::g_single_dialog;
};
vdialog *status_dialog() {
    return StatusDialog::the_dialog();
}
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
    vdialog *d = status_dialog();
    StatusDialog::release();
    g_progress_destroy(d);
    return 0;
}

} // namespace

void be_status_open() {
    if (!status_dialog()) {
        StatusDialog::adopt(g_progress_create("Kestrum Batch Status", 1));
        if (!status_dialog())
            return;
        g_set_progress_stop_notify(status_dialog(), &stop_notify);
        vwindowSetCloseHook(status_dialog(), &close_hook);
        g_progress_set_running(status_dialog(), watched > 0);
    }
    g_progress_open(status_dialog());
}

void be_status_append(const char *text) {
    if (status_dialog() && text)
        g_progress_append_text(status_dialog(), text);
}

void be_status_set_message(const char *text) {
    if (status_dialog() && text)
        g_progress_set_label(status_dialog(), text);
}

void be_status_close() {
    if (!status_dialog())
        return;
    vdialog *d = status_dialog();
    StatusDialog::release();
    g_progress_destroy(d);
}

void be_status_set_title(const char *title) {
    if (status_dialog() && title)
        vwindowSetTitle(status_dialog(), title);
}

void be_status_set_gauge(double percent) {
    if (status_dialog())
        g_progress_update(status_dialog(), unsigned(std::lround(std::fmax(0, percent))));
}

void be_status_watch(int pid) {
    watched = pid;
    g_progress_set_running(status_dialog(), pid > 0);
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
    return status_dialog();
}
