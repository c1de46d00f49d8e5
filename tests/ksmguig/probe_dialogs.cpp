// The probe's subcommands of the comment editor, the dynamic-link chooser and the ARC/INFO
// chooser:
//   comment-edit PATH TYPE TEXT   opens the comment editor on the file, types the text and
//                                 presses OK
//   comment-move A B TYPE TEXT ANSWER   types into A's comment, moves to B and answers the
//                                 question "Save changes to last comment" with OK (Yes) or No
//   dlink CHOOSER VALUE           opens a dynamic-link chooser; prints "value: <text>" when it
//                                 hands a value on, "row: <text>" for each row a list program
//                                 offers, "open: <code> <error>" when it does not start
//   arc-go SPEC                   opens the ARC/INFO chooser (writing) on the name string and
//                                 presses OK; prints "spec: <name string>"
#include "probe_dialogs.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/ksmguig.h"
#include "probe.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool g_done = false;

vdialogItem *item(vdialog *d, const char *name) {
    return g_item_recurse_plus(d, name, __FILE__, __LINE__);
}

// Presses a button of the notice showing `text`, as the user would.
bool answer(const char *text, const char *label) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        bool shows = false;
        for (QObject *c : w->findChildren<QObject *>())
            shows = shows || c->property("text").toString() == QString::fromUtf8(text);
        if (!shows)
            continue;
        if (probe::click_button(w, label))
            return true;
    }
    return false;
}

void type_comment(const char *text) {
    auto *t = static_cast<vtextitem *>(item(g_comment_editor_dialog(), "comments"));
    vtextitemSetText(t, text);
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
}

int comment_edit(char **argv) {
    if (g_comment_edit(argv[0], std::atoi(argv[1])) != 0)
        return 1;
    type_comment(argv[2]);
    vbuttonPress(static_cast<vbutton *>(item(g_comment_editor_dialog(), "ok")));
    veventProcessFor(50);
    return g_comment_editor_is_open() ? 1 : 0;
}

int comment_move(char **argv) {
    const int type = std::atoi(argv[2]);
    if (g_comment_edit(argv[0], type) != 0)
        return 1;
    type_comment(argv[3]);
    if (g_comment_edit(argv[1], type) != 0)
        return 1;
    veventProcessFor(100);
    if (!answer("Save changes to last comment", argv[4]))
        return 2;
    veventProcessFor(100);
    return 0;
}

std::string g_value;

int take_value(g_dlink_chsr_info *, const char *value, void *, int) {
    g_value = value ? value : "";
    g_done = true;
    return 1;
}

bool list_open(void *) {
    vdialog *d = g_dlink_chsr_list_dialog();
    return g_done || (d && vwindowIsOpen(d)) || probe::g_notices > 0 || !g_dlink_chsr_get_chsr();
}

int dlink(char **argv) {
    g_dlink_chsr_info *info =
        g_dlink_chsr_create_info(argv[0], "Link", argv[1], &take_value, nullptr);
    if (!info)
        return 1;
    int e = g_dlink_chsr_open(info);
    if (e != 0) {
        const char *why = KSS_error_text();
        std::printf("open: %d %s\n", e, probe::escaped(why, std::strlen(why)).c_str());
        g_dlink_chsr_free_info(info);
        return 0;
    }
    veventProcessFor(10000, &list_open, nullptr);
    veventProcessFor(100); // a notice of the last tick
    if (g_done)
        std::printf("value: %s\n", probe::escaped(g_value.c_str(), g_value.size()).c_str());
    if (vdialog *d = g_dlink_chsr_list_dialog(); d && vwindowIsOpen(d)) {
        auto *list = dynamic_cast<vlistview *>(item(d, "list_chooser"));
        for (int r = 0; list && r < vlistviewGetRowCount(list); ++r)
            std::printf("row: %s\n", vlistviewGetCellText(list, r, 0));
    }
    g_dlink_chsr_free_info(info);
    return 0;
}

void take_spec(g_arc_chsr_info *, char *spec, void *) {
    std::printf("spec: %s\n", spec ? spec : "(null)");
    safe_free(spec);
}

int arc_go(char **argv) {
    g_arc_chsr_info *r = g_arc_chsr_create_info(1, argv[0], &take_spec, nullptr);
    if (!r || g_arc_info_chsr(r) != 1)
        return 1;
    vdialogItem *go = item(g_arcchooser_get_dialog(), "go");
    vcommandIssueNamed(go, vnameInternGlobal("go"));
    g_arc_chsr_free_info(r);
    return 0;
}

} // namespace

namespace probe_dialogs {

bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status) {
    auto need = [&](int k) { probe::need_args(cmd, argc, k); };
    if (cmd == "comment-edit") {
        need(3);
        probe::start_plain(self);
        *status = comment_edit(argv);
    } else if (cmd == "comment-move") {
        need(5);
        probe::start_plain(self);
        *status = comment_move(argv);
    } else if (cmd == "dlink") {
        need(2);
        probe::start_plain(self);
        *status = dlink(argv);
    } else if (cmd == "arc-go") {
        need(1);
        probe::start_plain(self);
        *status = arc_go(argv);
    } else {
        return false;
    }
    return true;
}

} // namespace probe_dialogs
