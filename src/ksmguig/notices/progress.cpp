// Progress dialogs: a gauge, a label or a scrolling message view, a Stop button whose meaning the
// caller gives, and a Close button that hides the dialog. The handle is the dialog; its data is
// the library's record.
#include "ksmguig/progress.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdint>
#include <cstring>

namespace {

// Creates dialogs by name, attaches a zeroed g_progress_info record to each as its data, and gets
// back to that record through info() in later calls. The gauge and message view pointers are kept
// in the record, while the buttons and the label are looked up by name at each use. Both public
// create functions share create() and differ in the buttons they leave usable. The record lives
// until g_progress_destroy, so closing a dialog leaves its state in place.
constexpr long kTrimAbove = 4096; // a longer message text loses its first kTrimBy characters
constexpr long kTrimBy = 1024;

// The data is cast without a check, so callers must not store their own pointer on the dialog;
// g_progress_set_data is the place for it.
g_progress_info *info(vdialog *d) {
    return d ? static_cast<g_progress_info *>(vdialogGetData(d)) : nullptr;
}

vdialogItem *item(vdialog *d, const char *name) {
    return g_item_plus(d, name, "g_progress", __LINE__);
}

void close_notify(vdialogItem *button, vevent *, int) {
    if (vdialog *d = vdialogItemGetDialog(button))
        vdialogClose(d);
}

// A window restored from its icon redraws the gauge.
void refresh_notify(vdialog *d, vevent *ev) {
    g_progress_info *p = info(d);
    if (p && ev && ev->type == veventWINDOW_STATE && ev->state == 0 && p->gauge) {
        // The percentage to redraw is read from the gauge box's item data, where it sits as a
        // number in a pointer.
        if (vdialogItem *box = g_progress_gauge_box(d))
            g_gauge_update_fine(
                p->gauge, unsigned(reinterpret_cast<std::uintptr_t>(vdialogItemGetData(box))));
    }
}

// With text, the message becomes the window title and icon name and the message view starts empty;
// without, it fills the label and the window takes the general status title.
vdialog *create(const char *message, int with_text) {
    const char *name = with_text ? "progress_dialog_with_text" : "progress_dialog";
    vdialog *d = g_dialog_plus(name, "g_progress", __LINE__);
    if (!d)
        return nullptr;
    auto *p = static_cast<g_progress_info *>(malloc_or_die(sizeof(g_progress_info)));
    // Zeroing matters: the plain form never sets text, and g_progress_append_text tells the two
    // forms apart by that null.
    std::memset(p, 0, sizeof *p);
    vdialogSetData(d, p);
    vdialogSetNotify(d, &refresh_notify);
    p->gauge = static_cast<vcontainer *>(item(d, "progress_gauge"));
    if (with_text) {
        p->text = static_cast<vtextitem *>(item(d, "status_text"));
        p->selection = p->text;
        if (p->text) {
            vtextitemSetText(p->text, "");
            vtextitemSetSelection(p->text, 0, 0);
        }
    } else if (vdialogItem *label = item(d, "progress_label")) {
        vdialogItemSetTitle(label, message ? message : "");
    }
    if (with_text && message) {
        vwindowSetTitle(d, message);
        g_set_icon(d, message, 0);
    } else {
        vwindowSetTitle(d, g_get_title_status());
        g_set_icon(d, "Processing", 0);
    }
    g_gauge_create(p->gauge);
    if (vdialogItem *close = item(d, "progress_close"))
        vdialogItemSetNotify(close, &close_notify);
    return d;
}

} // namespace

vdialog *g_progress_create(const char *message, int with_text) {
    return create(message, with_text);
}

// Hides Stop as well as disabling it. g_progress_set_running neither shows nor hides, so a running
// state set later would disable Close while Stop stays out of sight.
vdialog *g_progress_create_close_only(const char *message, int with_text) {
    vdialog *d = create(message, with_text);
    if (!d)
        return nullptr;
    if (vdialogItem *stop = item(d, "progress_stop")) {
        vdialogItemDisable(stop);
        vdialogItemHide(stop);
    }
    if (vdialogItem *close = item(d, "progress_close")) {
        vdialogItemEnable(close);
        vdialogItemShow(close);
    }
    return d;
}

void g_progress_set_running(vdialog *dialog, int running) {
    if (!dialog)
        return;
    if (vdialogItem *stop = item(dialog, "progress_stop")) {
        if (running)
            vdialogItemEnable(stop);
        else
            vdialogItemDisable(stop);
    }
    if (vdialogItem *close = item(dialog, "progress_close")) {
        if (running)
            vdialogItemDisable(close);
        else
            vdialogItemEnable(close);
    }
}

void g_progress_open(vdialog *dialog) {
    vwindowPlace(dialog, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_show_raised(dialog);
}

void g_progress_open3D(vwindow *parent, vdialog *dialog) {
    vwindowPlace(dialog, parent, vrectPLACE_CENTER, vrectPLACE_CENTER);
    // The size is updated from the rectangle that placing left, hence after vwindowPlace and
    // before the dialog is shown.
    g_vdialog_update_size(dialog, vwindowGetRect(dialog));
    g_show_raised(dialog);
}

void g_progress_update(vdialog *dialog, unsigned percent) {
    if (g_progress_info *p = info(dialog))
        g_gauge_update_fine(p->gauge, percent);
}

void g_progress_update3D(vdialog *dialog, unsigned percent, unsigned second_percent) {
    if (g_progress_info *p = info(dialog)) {
        g_gauge_update_fine(p->gauge, percent);
        g_gauge_update(p->second_gauge, second_percent);
    }
}

void g_progress_set_label(vdialog *dialog, const char *text) {
    if (!dialog)
        return;
    if (vdialogItem *label = item(dialog, "progress_label"))
        vdialogItemSetTitle(label, text ? text : "");
}

void g_progress_append_text(vdialog *dialog, const char *text) {
    g_progress_info *p = info(dialog);
    // The plain form has no message view: nothing to append to.
    if (!p || !p->text || !text)
        return;
    vtextitem *t = p->text;
    // Trimming happens once, before the new text is added: a length of 4096 stays whole, 5000
    // drops to 3976. A long addition can therefore exceed the limit until the next call.
    if (long(std::strlen(vtextitemGetText(t))) > kTrimAbove) {
        vtextitemSetSelection(t, 0, kTrimBy);
        vtextitemReplaceSelection(t, "");
    }
    // The length is taken again because trimming may have shortened the text; an empty selection
    // at the end turns the replacement into an insertion.
    long end = long(std::strlen(vtextitemGetText(t)));
    vtextitemSetSelection(t, end, end);
    vtextitemReplaceSelection(t, text);
    vtextitemScrollToEnd(t);
}

void g_set_progress_stop_notify(vdialog *dialog, vdialogItemNotify notify) {
    if (vdialogItem *stop = dialog ? item(dialog, "progress_stop") : nullptr)
        vdialogItemSetNotify(stop, notify);
}

void g_progress_destroy(vdialog *dialog) {
    if (!dialog)
        return;
    vdialogClose(dialog);
    // The dialog itself is destroyed later, so its data is cleared once the record is freed; a
    // handler run in between gets null from info() instead of freed memory.
    safe_free(info(dialog));
    vdialogSetData(dialog, nullptr);
    vinstanceDestroyLater(dialog);
}

// The pointer is only kept: g_progress_destroy frees the record but not what this points to, which
// stays the caller's to release.
void g_progress_set_data(vdialog *dialog, void *data) {
    if (g_progress_info *p = info(dialog))
        p->data = data;
}

void *g_progress_get_data(vdialog *dialog) {
    g_progress_info *p = info(dialog);
    return p ? p->data : nullptr;
}

vdialogItem *g_progress_gauge_box(vdialog *dialog) {
    g_progress_info *p = info(dialog);
    if (!p || !p->gauge)
        return nullptr;
    return vcontainerFindItem(p->gauge, vnameInternGlobal("gauge_box"));
}
