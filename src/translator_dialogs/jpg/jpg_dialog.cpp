// The JPEG writer's quality dialog, linked into ksm_raster_jpg: a slider of the amount of
// compression (100 - quality), OK and Cancel. It runs modally over the window that has the focus
// until it closes.

#include "jpg_translator.h"

#include "raster_translators/translator_common.h"
#include "translator_dialogs/translator_dialogs.h"

#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

namespace {

// Shows the caller's quality on a slider turned the other way round, and writes it back only when
// OK is pressed. The session ties the dialog's callbacks to the caller's integer and lives on the
// stack of JpgOpenOptionsGui, which stays there until run_modal returns.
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
    // Slider 25 gives quality 75. Cancel skips this, so the caller's value stays unchanged.
    if (session != nullptr && item == session->ok)
        *session->quality = 100 - vcontrolGetValue(session->slider);
    vwindowClose(d);
}

} // namespace

extern "C" {

int tagInternNames(void) {
    return translator_dialogs::intern_names(kNames);
}

int JpgOpenOptionsGui(int32_t *quality) {
    if (quality == nullptr || !translator_dialogs::register_dialogs(kBundle, tagInternNames))
        return 0;
    vdialog *d = g_dialog_plus("jpg_options", __FILE__, __LINE__);
    if (d == nullptr)
        return 0;
    auto *slider = dynamic_cast<vcontrol *>(g_item_recurse_plus(d, "quality", __FILE__, __LINE__));
    auto *ok = g_item_recurse_plus(d, "ok", __FILE__, __LINE__);
    auto *cancel = g_item_recurse_plus(d, "cancel", __FILE__, __LINE__);
    // The dialog is destroyed here because run_modal, which otherwise does it, is not reached.
    if (slider == nullptr || ok == nullptr || cancel == nullptr) {
        vdialogDestroy(d);
        return 0;
    }
    Session session{quality, slider, ok};
    vdialogSetData(d, &session);
    vcontrolSetRange(slider, 0, 100);
    // The inverse of the step in on_button, so OK without moving the slider returns the same
    // quality for values from 0 to 100.
    vcontrolSetValue(slider, 100 - *quality);
    vdialogItemSetNotify(ok, on_button);
    vdialogItemSetNotify(cancel, on_button);
    translator_dialogs::run_modal(d);
    return 0;
}

} // extern "C"
