// The value-entry dialog (one line of text with a prompt and a default) and the line, cell and
// band entry dialog. Each is made once and kept; the current request's callback gets the answer.
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include "kestrum/util/strings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kFieldMax = 1023;

struct Lcb {
    vdialog *dialog = nullptr;
    vtextitem *fields[3] = {nullptr, nullptr, nullptr};
    g_getlcb_callback callback = nullptr;
} g_lcb;

struct Val {
    vdialog *dialog = nullptr;
    vtextitem *text = nullptr;
    g_getval_callback callback = nullptr;
    void *data = nullptr;
} g_val;

const g_command_entry *ok_cancel_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0}};
    return table;
}

// An empty field is -1; otherwise the leading whole number (-1 when there is none).
int field_value(vtextitem *t) {
    char buf[kFieldMax + 1];
    std::snprintf(buf, sizeof buf, "%s", t ? vtextitemGetText(t) : "");
    strip_whitespace(buf);
    int v = -1;
    if (buf[0] && std::sscanf(buf, "%d", &v) != 1)
        v = -1;
    return v;
}

void lcb_answer(bool accepted) {
    int v[3] = {-1, -1, -1};
    if (accepted)
        for (int k = 0; k < 3; ++k)
            v[k] = field_value(g_lcb.fields[k]);
    if (g_lcb.callback && g_lcb.callback(g_lcb.dialog, v[0], v[1], v[2], accepted ? 1 : 0))
        vdialogClose(g_lcb.dialog);
}

int lcb_command(vcommand *c, vobject *) {
    lcb_answer(vcommandGetSelector(c) == 0);
    return 1;
}

vbool lcb_close(vwindow *) {
    int v = -1;
    // Closed by its frame: the callback decides whether it closes.
    return g_lcb.callback && g_lcb.callback(g_lcb.dialog, v, v, v, 0) ? 1 : 0;
}

void val_answer(bool accepted) {
    if (accepted) {
        char buf[kFieldMax + 1];
        std::snprintf(buf, sizeof buf, "%s", g_val.text ? vtextitemGetText(g_val.text) : "");
        if (g_val.callback && g_val.callback(g_val.dialog, buf, 1, g_val.data))
            vdialogClose(g_val.dialog);
        return;
    }
    if (g_val.callback)
        g_val.callback(g_val.dialog, nullptr, 0, g_val.data);
    vdialogClose(g_val.dialog);
}

int val_command(vcommand *c, vobject *) {
    val_answer(vcommandGetSelector(c) == 0);
    return 1;
}

vbool val_close(vwindow *) {
    if (g_val.callback)
        g_val.callback(g_val.dialog, nullptr, 0, g_val.data);
    return 1;
}

} // namespace

void g_getlcb(vwindow *parent, g_getlcb_callback callback) {
    if (!g_lcb.dialog) {
        g_ksmguig_init();
        vdialog *d = g_dialog_plus("getlcb_dialog", __FILE__, __LINE__);
        if (!d)
            return;
        g_lcb.dialog = d;
        const char *names[3] = {"getlcb_lines", "getlcb_cells", "getlcb_bands"};
        for (int k = 0; k < 3; ++k)
            g_lcb.fields[k] =
                static_cast<vtextitem *>(g_item_plus(d, names[k], __FILE__, __LINE__));
        if (parent)
            vwindowSetLeader(d, parent);
        g_create_dialog_command_space(d, ok_cancel_table(), &lcb_command);
        vwindowSetTitle(d, "Line, Cell and Band Entry");
        vwindowSetCloseHook(d, &lcb_close);
    }
    g_lcb.callback = callback;
    for (vtextitem *t : g_lcb.fields)
        if (t)
            vtextitemSetText(t, "");
    g_open_over(g_lcb.dialog, parent);
}

void g_getval_with_default(vwindow *parent, const char *prompt, const char *default_text,
                           g_getval_callback callback, void *data) {
    if (parent)
        vwindowBlock(parent);
    if (!g_val.dialog) {
        g_ksmguig_init();
        vdialog *d = g_dialog_plus("getval_dialog", __FILE__, __LINE__);
        if (!d) {
            g_pop_warning(parent, "unable to obtain getval_dialog from resource file\n");
            if (parent)
                vwindowUnblock(parent);
            return;
        }
        g_val.dialog = d;
        g_val.text = static_cast<vtextitem *>(g_item_plus(d, "getval_text", __FILE__, __LINE__));
        if (parent)
            vwindowSetLeader(d, parent);
        g_create_dialog_command_space(d, ok_cancel_table(), &val_command);
        vwindowSetCloseHook(d, &val_close);
    }
    g_val.callback = callback;
    g_val.data = data;
    if (vdialogItem *p = g_item_plus(g_val.dialog, "prompt", __FILE__, __LINE__))
        vdialogItemSetTitle(p, prompt ? prompt : "");
    if (g_val.text)
        vtextitemSetText(g_val.text, default_text ? default_text : "");
    vwindowRaise(g_val.dialog);
    vdialogOpen(g_val.dialog);
    if (parent)
        vwindowUnblock(parent);
}

vdialog *g_getlcb_dialog() {
    return g_lcb.dialog;
}

vdialog *g_getval_dialog() {
    return g_val.dialog;
}
