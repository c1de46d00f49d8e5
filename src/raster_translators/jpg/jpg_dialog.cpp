// The JPEG writer's quality dialog: a slider of the amount of compression (100 - quality), OK and
// Cancel. It runs modally over the window that has the focus until it closes.

#include "jpg_translator.h"

#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

namespace {

// Shows a modal dialog that edits a JPEG quality in place. The opening function registers the
// resources once, builds the dialog, attaches a Session on its own stack and processes events
// until the window closes. The button callback finds that Session through the dialog and writes
// the quality back only for OK. The return value is 0 in every case, so a caller cannot tell a
// cancel from a failure.
constexpr const char *kBundle = "ksm_raster_jpg";
const char *const kNames[] = {"jpg_options", "Box Item", "cancel", "ok", "quality", "Label Item"};

struct Session {
    int32_t *quality;
    vcontrol *slider;
    vdialogItem *ok;
};

void on_button(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    vdialog *d = vdialogItemGetDialog(item);
    auto *session = static_cast<Session *>(vdialogGetData(d));
    // The slider shows compression, so a value of 25 stores a quality of 75. Cancel skips this and
    // leaves the quality as it was.
    if (session != nullptr && item == session->ok)
        *session->quality = 100 - vcontrolGetValue(session->slider);
    vwindowClose(d);
}

bool closed(void *dialog) {
    return !vwindowIsOpen(static_cast<vdialog *>(dialog));
}

bool registered() {
    // Runs once per process; a failed registration is remembered, and later calls open no dialog.
    static const bool done = [] {
        g_ksmguig_init();
        tagInternNames();
        return g_register_vr_resource(kBundle, vresourceGetCompiledIn(kBundle)) == 0;
    }();
    return done;
}

} // namespace

extern "C" {

int tagInternNames(void) {
    for (const char *name : kNames)
        vnameInternGlobal(name);
    return 0;
}

int JpgOpenOptionsGui(int32_t *quality) {
    if (quality == nullptr || !registered())
        return 0;
    vdialog *d = g_dialog_plus("jpg_options", __FILE__, __LINE__);
    if (d == nullptr)
        return 0;
    // Null if the item is missing or is not a control.
    auto *slider = dynamic_cast<vcontrol *>(g_item_plus(d, "quality", __FILE__, __LINE__));
    auto *ok = g_item_plus(d, "ok", __FILE__, __LINE__);
    auto *cancel = g_item_plus(d, "cancel", __FILE__, __LINE__);
    if (slider == nullptr || ok == nullptr || cancel == nullptr) {
        vdialogDestroy(d);
        return 0;
    }
    Session session{quality, slider, ok};
    vdialogSetData(d, &session);
    vcontrolSetRange(slider, 0, 100);
    vcontrolSetValue(slider, 100 - *quality);
    vdialogItemSetNotify(ok, on_button);
    vdialogItemSetNotify(cancel, on_button);
    vwindowSetModal(d, 1);
    if (vwindow *focus = vwindowGetFocusWindow()) {
        vwindowSetLeader(d, focus);
        vwindowPlace(d, focus, vrectPLACE_CENTER, vrectPLACE_CENTER);
    }
    vdialogOpen(d);
    g_set_title_icon(d);
    while (vwindowIsOpen(d))
        veventProcessFor(1000, closed, d);
    // session is a local variable, so the dialog must drop its pointer before it is destroyed.
    vdialogSetData(d, nullptr);
    vdialogDestroy(d);
    return 0;
}

} // extern "C"
