// The long option menu class "g_opmenu": an option menu of more than 26 choices offers them in
// the list dialog "opmenu_dialog" instead of its pop-up menu. The press that would pop the menu
// up is taken, and the release opens the list dialog, where a row chosen sets the option menu's
// value and notifies its owner as a choice from the menu would.
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <cstddef>

extern "C" {
const vclass *g_opmenuClass = nullptr;
}

namespace {

constexpr int kMenuLimit = 26;
vdialog *g_open_dialog = nullptr;

vmenu *menu_of(vobject *o) {
    return voptionmenuGetMenu(static_cast<voptionmenu *>(o));
}

bool long_menu(vmenu *m) {
    return m && vmenuGetItemCount(m) > kMenuLimit;
}

// Whether the list dialog is in the resources, without loading it.
bool dialog_available() {
    vresource *r = nullptr;
    return g_find_resource_with_name(&r, g_kit_name(KN_opmenu_dialog)) == 0;
}

void forget(vdialog *d) {
    if (g_open_dialog == d)
        g_open_dialog = nullptr;
}

void close_and_destroy(vdialog *d) {
    forget(d);
    vdialogClose(d);
    vinstanceDestroyLater(d);
}

vbool close_hook(vwindow *w) {
    forget(static_cast<vdialog *>(w));
    vinstanceDestroyLater(w);
    return 1;
}

void cancel_notify(vdialogItem *item, vevent *, int) {
    if (vdialog *d = vdialogItemGetDialog(item))
        close_and_destroy(d);
}

void list_notify(vdialogItem *item, vevent *ev, int) {
    vdialog *d = vdialogItemGetDialog(item);
    auto *list = static_cast<vlistview *>(item);
    auto *o = static_cast<voptionmenu *>(vdialogItemGetData(item));
    int row = vlistviewGetSelectedRow(list);
    if (!d || !vwindowIsOpen(d) || row < 0 || !o)
        return;
    voptionmenuSetSelection(o, row);
    // The owner hears of it as of a choice from the menu.
    vdialogItemNotifyCode(o, ev, vnotifyVALUE);
    if (vobjectGetTag(o))
        vcommandIssueNamed(o, vobjectGetTag(o));
    if (vmenu *m = voptionmenuGetMenu(o); m && row < vmenuGetItemCount(m))
        vmenuChoose(m, vmenuGetItemAt(m, row));
    vdialogItemSetNotify(item, nullptr);
    if (vdialogItem *cancel = g_item_plus(d, g_kit_name(KN_cancel_button), __FILE__, __LINE__))
        vdialogItemSetNotify(cancel, nullptr);
    close_and_destroy(d);
}

// A rectangle of size 0 at the pointer: the screen's centre until the toolkit tells where the
// pointer is.
vrect pointer_rect() {
    const vrect *screen = vwindowGetRect(vwindowGetRoot());
    return vrect{short(screen->x + screen->w / 2), short(screen->y + screen->h / 2), 0, 0};
}

void open_list_dialog(voptionmenu *o, vdialog *d) {
    vmenu *m = voptionmenuGetMenu(o);
    vname tag = vobjectGetTag(o);
    vwindowSetTitle(d, tag ? tag : vdialogItemGetTitle(o));
    vwindowSetCloseHook(d, &close_hook);
    auto *list = dynamic_cast<vlistview *>(
        g_item_recurse_plus(d, g_kit_name(KN_opmenu_listitem), __FILE__, __LINE__));
    if (list) {
        int n = vmenuGetItemCount(m);
        vlistviewSetDimensions(list, n, 1);
        for (int k = 0; k < n; ++k)
            vlistviewSetCellText(list, k, 0, vmenuGetItemAt(m, k)->title.c_str());
        int current = voptionmenuGetSelection(o);
        if (current >= 0 && current < n) {
            vlistviewSelectRow(list, current, 1);
            vlistviewScrollToRow(list, current);
        }
        vdialogItemSetData(list, o);
        vdialogItemSetNotify(list, &list_notify);
        vdialogSetFocusItem(d, list);
    }
    if (vdialogItem *cancel =
            g_item_recurse_plus(d, g_kit_name(KN_cancel_button), __FILE__, __LINE__))
        vdialogItemSetNotify(cancel, &cancel_notify);
    // Centred on the pointer; a toolkit exception only skips the placing.
    vexFrame([&] {
        vrect at = pointer_rect();
        vwindowPlaceRect(d, &at, vrectPLACE_CENTER, vrectPLACE_CENTER);
    });
    if (vwindowIsIconified(d))
        vwindowUniconify(d);
    vdialogOpen(d);
    g_set_title_icon(d);
    vwindowRaise(d);
    g_open_dialog = d;
}

int press(vobject *o, vevent *ev) {
    vmenu *m = menu_of(o);
    if (!m)
        return 1;
    if (long_menu(m) && dialog_available())
        return 1;
    return vclassSuper<vobjectEventMethod>(g_opmenuClass, vobjectBUTTON_DOWN)(o, ev);
}

int release(vobject *o, vevent *ev) {
    vmenu *m = menu_of(o);
    if (!m)
        return 1;
    if (long_menu(m)) {
        if (vdialog *d = g_dialog_plus(g_kit_name(KN_opmenu_dialog), __FILE__, __LINE__)) {
            open_list_dialog(static_cast<voptionmenu *>(o), d);
            return 1;
        }
    }
    return vclassSuper<vobjectEventMethod>(g_opmenuClass, vobjectBUTTON_UP)(o, ev);
}

} // namespace

namespace ksmguig {
vdialog *opmenu_open_dialog() {
    return g_open_dialog;
}
} // namespace ksmguig

void g_opmenu_init() {
    if (g_opmenuClass)
        return;
    vclass *k = vclassSpawn(voptionmenuGetDefaultClass());
    vclassSet(k, vobjectBUTTON_DOWN, &press);
    vclassSet(k, vobjectBUTTON_UP, &release);
    vclassSetName(k, "g_opmenu");
    g_opmenuClass = k;
}
