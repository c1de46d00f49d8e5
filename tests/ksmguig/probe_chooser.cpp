// The probe's file chooser and tooltip subcommands:
//
//   chsr-filters TYPE [ROW]   the "Files of Type:" rows of a new record of the type and its
//                             current filter; with ROW, the row chosen in the opened chooser
//                             and the current filter of the next record of the type
//   chsr-type TYPE TEXT       TEXT typed into the record's name item (the notify prints what it
//                             receives)
//   chsr-ok TYPE PATH [TITLE] PATH in the chooser's name field, then OK (a record of the title
//                             given: "$$BATCH::..." takes names of files yet to be made)
//   chooser-size [PNG]        the chooser's size before and after its first opening; the opened
//                             dialog's picture in PNG
//   tooltip-shots PNG PNG     a dialog with a tip on one item: the screen as the pointer arrives
//                             on the item, and after a rest of one second (under an X server)
#include "chsr_internal.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/tooltip.h"
#include "ksmguig/vdialog_ext.h"
#include "probe.h"
#include "widgets_internal.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int print_notify(g_chsr_info *, const char *name, void *, int layer_only) {
    std::printf("notify %s %d\n", name ? name : "(null)", layer_only);
    return 1;
}

const char *or_none(const char *s) {
    return s ? s : "(none)";
}

void print_filters(const char *what, const g_chsr_info *r) {
    for (const g_chsr_ext *e = r->filters; e; e = e->next)
        std::printf("row %s\n", ksmguig::chsr_filter_row(e).c_str());
    std::printf("%s %s|%s\n", what, or_none(g_chsr_get_ext(r)),
                or_none(g_chsr_get_ext_description(r)));
}

bool wait(bool (*done)(void *), void *arg, int ms = 60000) {
    veventProcessFor(ms, done, arg);
    return done(arg);
}

QWidget *top_level_titled(const char *title) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title))
            return w;
    return nullptr;
}

int chsr_filters(int type, int row) {
    g_chsr_info *r = g_chsr_create_info(type, nullptr, nullptr, &print_notify, nullptr);
    if (!r)
        return 1;
    print_filters("current", r);
    if (row >= 0) {
        g_chsr_open(r);
        auto *types = static_cast<voptionmenu *>(vcontainerFindItemRecursive(
            vdialogGetItemList(g_chsr_get_chsr()), g_kit_name(KN_files_of_type)));
        voptionmenuSetSelection(types, row);
        vdialogItemNotifyCode(types, nullptr, vnotifyVALUE);
        std::printf("chosen %s|%s\n", or_none(g_chsr_get_ext(r)),
                    or_none(g_chsr_get_ext_description(r)));
        g_chsr_info *next = g_chsr_create_info(type, nullptr, nullptr, &print_notify, nullptr);
        std::printf("next %s|%s\n", or_none(g_chsr_get_ext(next)),
                    or_none(g_chsr_get_ext_description(next)));
        g_chsr_free_info(next);
    }
    g_chsr_free_info(r);
    return 0;
}

int chsr_type(int type, const char *text) {
    g_chsr_info *r = g_chsr_create_info(type, nullptr, nullptr, &print_notify, nullptr);
    if (!r)
        return 1;
    vdialog *d = vdialogCreate();
    vtextitem *item = vtextitemCreate();
    vdialogAppendItem(d, item);
    g_chsr_set_gui(r, item, nullptr);
    vdialogOpen(d);
    if (!wait([](void *d) { return vwindowGetFocusWindow() == d; }, d)) {
        std::printf("the dialog never had the focus\n");
        return 1;
    }
    vtextitemSetText(item, text);
    vdialogItemNotifyCode(item, nullptr, vnotifyCOMMIT);
    std::printf("file %s\nitem %s\n", or_none(g_chsr_get_fn(r)), vtextitemGetText(item));
    g_chsr_free_info(r);
    vdialogDestroy(d);
    return 0;
}

int chsr_ok(int type, const char *path, const char *title) {
    g_chsr_info *r = g_chsr_create_info(type, title, nullptr, &print_notify, nullptr);
    if (!r)
        return 1;
    g_chsr_open(r);
    vtextitemSetText(ksmguig::chsr_name_field(), path);
    vbuttonPress(ksmguig::chsr_button(ksmguig::ChsrButton::Ok));
    std::printf("open %d file %s\n", vwindowIsOpen(g_chsr_get_chsr()) ? 1 : 0,
                or_none(g_chsr_get_fn(r)));
    g_chsr_free_info(r);
    return 0;
}

int chooser_size(const char *png) {
    g_filechsr_create();
    const vrect before = *vwindowGetRect(ksmguig::chsr_dialog());
    g_chsr_info *r = g_chsr_create_info(0, nullptr, nullptr, &print_notify, nullptr);
    g_chsr_open(r);
    wait([](void *) { return top_level_titled("File Chooser") != nullptr; }, nullptr);
    veventProcessFor(300);
    const vrect *after = vwindowGetRect(ksmguig::chsr_dialog());
    std::printf("before %d %d\nafter %d %d\n", before.w, before.h, after->w, after->h);
    if (png) {
        QWidget *w = top_level_titled("File Chooser");
        if (!w || !w->grab().save(QString::fromUtf8(png)))
            return 1;
    }
    g_chsr_free_info(r);
    return 0;
}

bool save_screen(const char *png) {
    QScreen *s = QGuiApplication::primaryScreen();
    return s && s->grabWindow(0).save(QString::fromUtf8(png));
}

int tooltip_shots(const char *first, const char *second) {
    auto *d = static_cast<vdialog *>(vobjectCreate(g_vdialogGetDefaultClass()));
    vwindowSetTitle(d, "tooltip probe");
    vrect r{200, 300, 320, 200};
    vwindowSetRect(d, &r);
    vbutton *b = vbuttonCreate();
    vobjectSetTag(b, vnameInternGlobal("tip_button"));
    vdialogItemSetTitle(b, "Hover");
    vrect br{30, 120, 120, 30};
    vdialogItemSetRect(b, &br);
    vdialogAppendItem(d, b);
    xtooltipInitTip(vnameInternGlobal("tip_button"), vnameInternGlobal("A tip for the button"),
                    vnameInternGlobal("the button's status"), nullptr, nullptr, nullptr);
    g_vdialog_handle_set_tooltip_method(d, d);
    vdialogOpen(d);
    // Without a window manager nothing gives a new window the focus: the probe does.
    wait([](void *d) { return vwindowIsOpen(static_cast<vwindow *>(d)) != 0; }, d);
    vwindowRaise(d);
    if (!wait([](void *d) { return vwindowGetFocusWindow() == d; }, d)) {
        std::printf("the dialog never had the focus\n");
        return 1;
    }
    veventProcessFor(200);
    // The item in screen pixels from the top, where the screenshots are read.
    vrect item = vdialogItemGetDialogRect(b);
    const vrect *dr = vwindowGetRect(d);
    int screen_h = vwindowGetRect(vwindowGetRoot())->h;
    int x = dr->x + item.x, top = screen_h - (dr->y + item.y + item.h);
    std::printf("item %d %d %d %d\n", x, top, item.w, item.h);
    QCursor::setPos(x + item.w / 2 - 5, top + item.h / 2);
    veventProcessFor(30);
    QCursor::setPos(x + item.w / 2, top + item.h / 2);
    veventProcessFor(40);
    if (!save_screen(first))
        return 1;
    veventProcessFor(1000);
    if (!save_screen(second))
        return 1;
    vdialog *tip = ksmguig::tooltip_window();
    const vrect *tr = vwindowGetRect(tip);
    std::printf("tip %d %d %d %d open %d\n", tr->x, screen_h - (tr->y + tr->h), tr->w, tr->h,
                vwindowIsOpen(tip) ? 1 : 0);
    return 0;
}

} // namespace

namespace probe {

bool click_button(QWidget *window, const char *label) {
    for (QWidget *b : window->findChildren<QWidget *>())
        if (b->isVisible() && b->property("text").toString() == QString::fromUtf8(label)) {
            QMetaObject::invokeMethod(b, "click");
            return true;
        }
    return false;
}

bool chooser_command(const std::string &cmd, int argc, char **argv, const char *self, int *status) {
    auto need = [&](int k) { need_args(cmd, argc, k); };
    if (cmd == "chsr-filters") {
        need(1);
        start_plain(self);
        *status = chsr_filters(std::atoi(argv[0]), argc > 1 ? std::atoi(argv[1]) : -1);
    } else if (cmd == "chsr-type") {
        need(2);
        start_plain(self);
        *status = chsr_type(std::atoi(argv[0]), argv[1]);
    } else if (cmd == "chsr-ok") {
        need(2);
        start_plain(self);
        *status = chsr_ok(std::atoi(argv[0]), argv[1], argc > 2 ? argv[2] : nullptr);
    } else if (cmd == "chooser-size") {
        start_plain(self);
        *status = chooser_size(argc > 0 ? argv[0] : nullptr);
    } else if (cmd == "tooltip-shots") {
        need(2);
        start_plain(self);
        *status = tooltip_shots(argv[0], argv[1]);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

} // namespace probe
