// The probe's steps for the algorithm window (see probe_alg.h).
#include "probe_alg.h"
#include "current_window.h"

#include "alg_pages.h"
#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"
#include "algtree_interaction.h"
#include "layer_type_buttons.h"
#include "menus.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include "ksm3d/ksm3d.h"
#include "layer_commands.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

// The widget behind a toolkit object (the toolkit's test hook).
QWidget *rovuzu_widget_of(vobject *obj);

namespace {

// Runs text steps against the algorithm window and prints the resulting state as labelled lines.
// alg_probe_step matches the step name and reads its arguments from the stream. It then acts
// through toolkit calls, named commands or synthetic mouse and key events. Helpers look up the
// current algorithm, window and tree at the time of use and get null where there is none, which
// mostly prints as a placeholder. Steps that cause deferred work let events run before printing,
// or the output would show the state before the change. The answer to questions and the button
// dialog outlive a step.
Algorithm *alg() {
    return current_dest ? current_dest->algorithm : nullptr;
}

const char *on(bool b) {
    return b ? "on" : "off";
}

// Gives null without a window. Callers pass the result to dynamic_cast, which also gives null for
// an item of another type, so one test covers a missing window, a missing item and a wrong type.
vdialogItem *window_item(const char *name) {
    vdialog *w = alg_window_dialog();
    return w ? g_item_recurse_plus(w, name, __FILE__, __LINE__) : nullptr;
}

// Prints one line per row with its index, S for a surface or L for a layer, the label and the
// flags that apply. The index is the row number that the selecting, clicking and dragging steps
// take.
void print_tree() {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    if (!list) {
        printf("tree: none\n");
        return;
    }
    Algorithm *a = alg();
    printf("tree-height: %d\n", vlistviewGetRowHeight(view));
    for (int i = 0; i < static_cast<int>(list->rows.size()); i++) {
        const AlgTreeRow *r = list->rows[i];
        const std::string label = algtree_row_label(r);
        // Only a layer row can carry the arrow, and it is found by comparing pointers with the
        // algorithm's current layer, so two layers with the same label are not confused.
        const bool arrow = !r->is_surface && a && r->layer == a->current_layer;
        // A surface row reads the flag of its surface, a layer row that of its layer; a row whose
        // record is null counts as on.
        const bool off =
            r->is_surface ? r->surface && r->surface->TurnedOff : r->layer && r->layer->TurnedOff;
        printf("tree: %d %s %s%s%s%s%s%s\n", i, r->is_surface ? "S" : "L", label.c_str(),
               arrow ? " [arrow]" : "", vlistviewIsRowSelected(view, i) ? " [selected]" : "",
               off ? " [off]" : "", r->last_in_group ? " [last]" : "",
               !r->is_surface && r->layer && r->layer->diagram_flag ? " [mark]" : "");
    }
    if (auto *feather = dynamic_cast<vtoggle *>(window_item("feather_toggle")))
        printf("mosaic: %s %s\n", on(vtoggleGetValue(feather)),
               vdialogItemIsEnabled(feather) ? "enabled" : "disabled");
    if (auto *nb = dynamic_cast<vnotebook *>(window_item("overlays_notebook"))) {
        printf("pages:");
        // These tags are the names that the alg-notebook step accepts.
        for (int i = 0; i < vnotebookGetPageCount(nb); i++)
            printf(" %s", vobjectGetTag(vnotebookGetPageAt(nb, i)));
        printf("\n");
    }
}

// Writes a binary PPM with three bytes per pixel. Gives false when the file cannot be opened or
// the closing flush fails.
bool write_ppm(vimage *img, const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    const int w = vimageGetWidth(img), h = vimageGetHeight(img);
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    // A PPM stores its top line first while the image's row 0 is the bottom one, so the rows go
    // out from h - 1 down to 0.
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++)
            vimageGetPixel(img, x, y, &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
        fwrite(row.data(), 1, row.size(), f);
    }
    // Closing flushes what stdio still buffers, so a write that fails at that point turns the
    // result to false.
    return fclose(f) == 0;
}

void print_view_menus() {
    auto *option = dynamic_cast<voptionmenu *>(window_item("view_mode"));
    vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
    // Testing the menu in the loop condition makes a missing window or item print no entries
    // instead of being dereferenced.
    for (int i = 0; m && i < vmenuGetItemCount(m); i++) {
        vmenuItem *e = vmenuGetItemAt(m, i);
        printf("viewmode: %s %s %s%s\n", e->title.c_str(), e->enabled ? "enabled" : "disabled",
               on(e->on), option && voptionmenuGetSelection(option) == i ? " [selected]" : "");
    }
    vmenu *view = menus_find("view_menu");
    for (int i = 0; view && i < vmenuGetItemCount(view); i++) {
        vmenuItem *e = vmenuGetItemAt(view, i);
        // Only toggle entries have an on or off state worth printing, so plain commands in the
        // view menu are left out.
        if (e->toggle)
            printf("viewmenu: %s %s %s\n", e->title.c_str(), e->enabled ? "enabled" : "disabled",
                   on(e->on));
    }
    if (Algorithm *a = alg())
        printf("view: mode %d page %d\n", a->ViewMode, a->PageViewMode);
}

// Built by the first type-buttons step and then kept, so a press in one step still shows in the
// list printed by a later one.
vdialog *buttons_dialog = nullptr;

void type_buttons(std::istringstream &words) {
    if (!buttons_dialog) {
        buttons_dialog = vdialogCreate();
        for (int i = 0; i < kLayerTypeButtonCount; i++) {
            vbutton *b = vbuttonCreate();
            // The tag is how the lookups below find a button by its name.
            vobjectSetTag(b, vnameInternGlobal(layer_type_button_name(i)));
            vdialogAppendItem(buttons_dialog, b);
        }
        layer_type_buttons_attach(buttons_dialog);
    }
    std::string what, name;
    words >> what >> name;
    // Without the word press the step just lists the buttons. A name that matches no button gives
    // a null cast and presses nothing.
    if (what == "press")
        if (auto *b = dynamic_cast<vbutton *>(
                g_item_plus(buttons_dialog, name.c_str(), __FILE__, __LINE__)))
            vbuttonPress(b);
    printf("buttons:");
    for (int i = 0; i < kLayerTypeButtonCount; i++) {
        vdialogItem *b = g_item_plus(buttons_dialog, layer_type_button_name(i), __FILE__, __LINE__);
        // Lists the buttons a user could press now: those both shown and enabled.
        if (b && vdialogItemIsShown(b) && vdialogItemIsEnabled(b))
            printf(" %s", layer_type_button_name(i));
    }
    printf("\n");
}

void current() {
    Algorithm *a = alg();
    if (!a) {
        printf("current: none\n");
        return;
    }
    // A missing layer and a layer without a description both print as (none).
    printf("current: surface %d layer %s\n", surface_index_in_alg(a, a->current_surface),
           a->current_layer && a->current_layer->Description ? a->current_layer->Description
                                                             : "(none)");
}

// The reply that ask gives, 1 for yes and 0 for no. The steps that may raise a question set it
// before they act, so an earlier reply does not carry over into them.
int answer = 1;

// Takes the place of a question dialog: it prints the text and calls back at once, so the action
// completes without waiting for a user. Line breaks are printed as a backslash and n, which keeps
// a question on one output line.
void ask(vwindow *, const char *text, g_answer_func callback, void *data) {
    std::string t;
    for (const char *p = text; *p; ++p)
        t += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    printf("question: %s\n", t.c_str());
    callback(answer, data);
}

// Selects rows as clicks would: the first is made current, the others join the selection.
void select_rows(std::istringstream &words) {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    if (!list)
        return;
    // Drops the earlier selection, so the rows named in this step are not added to those of the
    // step before.
    vlistviewClearSelection(view);
    int row = 0;
    bool first = true;
    while (words >> row) {
        // A row out of range is skipped and does not count as the first. In a tree of five rows, 9
        // 1 2 makes row 1 current and then adds row 2.
        if (row < 0 || row >= static_cast<int>(list->rows.size()))
            continue;
        if (first)
            algtree_make_row_current(view, list->rows[row]);
        // Fetched again after a row was made current, so that the next pass does not rely on a
        // list pointer taken before that change.
        list = algtree_view_list(view);
        vlistviewSelectRow(view, row, 1);
        vdialogItemNotifyCode(view, nullptr, vnotifySELECT);
        first = false;
    }
}

// The three numbers are the editor's left edge, width and height; its vertical position is not
// printed.
void print_editor() {
    vtextitem *e = algtree_rename_editor();
    if (e && vdialogItemIsShown(e))
        printf("editor: \"%s\" at %d %d %d\n", vtextitemGetText(e), vdialogItemGetRect(e)->x,
               vdialogItemGetRect(e)->w, vdialogItemGetRect(e)->h);
    else
        printf("editor: none\n");
}

// The tree's row area and a point of a row, x pixels from its left, in the row area's (y-down)
// coordinates; the upper or lower quarter of the row, or its middle.
QWidget *rows_widget() {
    // Qt delivers mouse events of a scroll area to its viewport, so the synthetic events must go
    // there and not to the area itself.
    auto *w = dynamic_cast<QAbstractScrollArea *>(rovuzu_widget_of(algtree_view()));
    return w ? w->viewport() : nullptr;
}
QPoint row_point(int row, int x, int quarter = 2) {
    vlistview *view = algtree_view();
    vrect cell{};
    vlistviewGetCellRect(view, row, -1, &cell);
    QWidget *list = rovuzu_widget_of(view);
    // The cell is measured upwards from the bottom and Qt counts downwards, hence the flip.
    // Quarters count from the bottom of the row: in a list 200 high, with a cell at 100 and 20
    // high, quarter 3 gives 199 - 115 = 84 and quarter 1 gives 199 - 105 = 94, which is lower on
    // screen.
    const QPoint p(cell.x + x, list->height() - 1 - (cell.y + cell.h * quarter / 4));
    return rows_widget()->mapFrom(list, p);
}

// Lets the events a step has caused run and then flushes, so that what is printed next is the
// state after them.
void settle() {
    veventProcessFor(50);
    veventFlushProcessing();
}

// Reads row, x, kind of click and modifier. Any kind but right uses the left button, and any
// modifier but shift or ctrl means none, so 3 40 is a plain left click on row 3.
void click(std::istringstream &words) {
    int row = 0, x = 0;
    std::string how, mod;
    words >> row >> x >> how >> mod;
    QWidget *rows = rows_widget();
    // Must come before row_point, which uses the rows widget unchecked and needs an existing row.
    if (!rows || row < 0 || row >= vlistviewGetRowCount(algtree_view())) {
        printf("click: no such row\n");
        return;
    }
    const Qt::KeyboardModifiers m = mod == "shift"  ? Qt::ShiftModifier
                                    : mod == "ctrl" ? Qt::ControlModifier
                                                    : Qt::NoModifier;
    const QPoint p = row_point(row, x);
    const Qt::MouseButton b = how == "right" ? Qt::RightButton : Qt::LeftButton;
    // What the window system delivers: a press and a release; a double click repeats the press,
    // then reports the double click before the second release.
    auto send = [rows, p, b, m](QEvent::Type type) {
        // Qt wants both the button that changed and the buttons held afterwards, so a release
        // names its button but holds none.
        QMouseEvent e(type, p, rows->mapToGlobal(p), b,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), m);
        QApplication::sendEvent(rows, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (how == "double") {
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
    settle();
    print_tree();
    print_editor();
}

void rename(std::istringstream &words) {
    std::string text;
    // Takes the rest of the line, so a new name may contain blanks; leading ones are skipped.
    std::getline(words >> std::ws, text);
    vtextitem *e = algtree_rename_editor();
    QWidget *w = e ? rovuzu_widget_of(e) : nullptr;
    if (w && vdialogItemIsShown(e)) {
        // Typed as key events, so the text passes through the editor's own key handling, and
        // Return ends the edit. With no editor on screen nothing is typed, and the unchanged state
        // is printed.
        QTest::keyClicks(w, QString::fromStdString(text));
        QTest::keyClick(w, Qt::Key_Return);
    }
    settle();
    print_tree();
    print_editor();
}

// The application's cursor by its hot spot (the drop cursors: good 1,30, bad 16,16).
void print_cursor(const char *where) {
    int x = -1, y = -1;
    // Without an application cursor the output is -1,-1.
    if (vcursor *c = vapplicationGetCursor())
        vcursorGetHotSpot(c, &x, &y);
    printf("drag-cursor: %s %d,%d\n", where, x, y);
}

void drag(std::istringstream &words) {
    int from = 0, to = 0;
    std::string half, reply;
    words >> from >> to >> half >> reply;
    answer = reply == "no" ? 0 : 1;
    // Installed before the events are sent, because the drop may ask its question while the
    // release is being handled.
    algtree_ask = &ask;
    QWidget *rows = rows_widget();
    const int n = vlistviewGetRowCount(algtree_view());
    if (!rows || from < 0 || from >= n || to < 0 || to >= n) {
        printf("drag: no such row\n");
        return;
    }
    // The word upper aims at the upper quarter of the target row; anything else, or nothing, aims
    // at the lower one.
    const QPoint start = row_point(from, 120), end = row_point(to, 120, half == "upper" ? 3 : 1);
    // Kept to compare pointers after the drop, which shows whether the drag put the earlier cursor
    // back.
    vcursor *before = vapplicationGetCursor();
    // Moves with the button held, then the release, as the window system delivers them.
    auto send = [rows](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent e(type, at, rows->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(rows, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A short first move of 10 pixels towards the target, down if it lies lower and otherwise up,
    // so the drag starts near its own row. Moves name no changed button, but the left one stays
    // held.
    send(QEvent::MouseMove, start + QPoint(0, end.y() > start.y() ? 10 : -10), Qt::NoButton);
    send(QEvent::MouseMove, end, Qt::NoButton);
    print_cursor("over the rows");
    // Leaves the row area to show the cursor there; the next move returns to the target, so the
    // release happens over it.
    send(QEvent::MouseMove, QPoint(-50, -50), Qt::NoButton);
    print_cursor("outside");
    send(QEvent::MouseMove, end, Qt::NoButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton);
    settle();
    printf("drag-cursor: %s\n", vapplicationGetCursor() == before ? "restored" : "not restored");
    print_tree();
}

// Prints the tree's popup menu, then chooses an entry if a number follows. Separators are counted
// too, so the number is the one printed before the entry.
void popup(std::istringstream &words) {
    vmenu *m = algtree_view() ? vdialogItemGetPopupMenu(algtree_view()) : nullptr;
    for (int i = 0; m && i < vmenuGetItemCount(m); i++) {
        const vmenuItem *e = vmenuGetItemAt(m, i);
        printf("popup: %d %s%s%s\n", i, e->separator ? "-" : e->title.c_str(),
               e->toggle ? (e->on ? " [on]" : " [off]") : "", e->enabled ? "" : " [disabled]");
    }
    // The menu the press popped up goes as a choice or a click elsewhere would take it away.
    while (QWidget *shown = QApplication::activePopupWidget())
        shown->close();
    int position = -1;
    // The read is tested within the condition, so a step without a number chooses nothing; a
    // number outside the menu is ignored.
    if (m && (words >> position) && position >= 0 && position < vmenuGetItemCount(m))
        vmenuChoose(m, vmenuGetItemAt(m, position));
    settle();
}

// Looks in the submenu of the first entry of the compose item's popup menu and runs the first
// entry whose title equals the whole label. Any null on the way there ends in the no entry line.
void link(std::istringstream &words) {
    std::string label;
    std::getline(words >> std::ws, label);
    vdialogItem *compose = window_item("compose");
    vmenu *m = compose ? vdialogItemGetPopupMenu(compose) : nullptr;
    vmenuItem *add = m ? vmenuGetItemAt(m, 0) : nullptr;
    vmenu *links = add ? add->submenu : nullptr;
    for (int i = 0; links && i < vmenuGetItemCount(links); i++)
        if (vmenuGetItemAt(links, i)->title == label) {
            menu_run_item(vmenuGetItemAt(links, i));
            settle();
            print_tree();
            return;
        }
    printf("link: no entry \"%s\"\n", label.c_str());
}

// Falls back to a fixed text, so the line is still printed, and its pointer is valid for %s, when
// the window lacks the item.
const char *title_of(const char *name) {
    vdialogItem *i = window_item(name);
    return i ? vdialogItemGetTitle(i) : "(no item)";
}

void print_page() {
    auto *rotation = dynamic_cast<vtextitem *>(window_item("algorithm_proj2"));
    printf("page: datum \"%s\" projection \"%s\" rotation \"%s\" %s\n", title_of("datum_label"),
           title_of("text_label_proj"), rotation ? vtextitemGetText(rotation) : "(no item)",
           rotation && vdialogItemIsEnabled(rotation) ? "enabled" : "disabled");
    Algorithm *a = alg();
    if (!a)
        return;
    const CoordSpace &cs = a->coordspace;
    // Unset strings print as a dash to keep the number of columns fixed. Seventeen digits identify
    // a double exactly, so 0.1 appears as 0.10000000000000001 and small changes stay visible.
    printf("space: %s %s %d %s %.17g\n", cs.datum ? cs.datum : "-",
           cs.projection ? cs.projection : "-", cs.coordinate_type, cs.units ? cs.units : "-",
           cs.rotation);
    auto corners = [](const char *name, const Dscoord &tl, const Dscoord &br) {
        printf("%s: %.17g %.17g %.17g %.17g\n", name, tl.x, tl.y, br.x, br.y);
    };
    corners("extents", a->TopLeftCorner, a->BottomRightCorner);
    corners("page-rect", a->pagesize.PageExtents.TopLeftCorner,
            a->pagesize.PageExtents.BottomRightCorner);
    corners("content-rect", a->pagesize.ContentExtents.TopLeftCorner,
            a->pagesize.ContentExtents.BottomRightCorner);
    printf("scale: %.17g width %.17g\n", a->pagesize.Scale, a->pagesize.PageWidth);
}

void slider_step(std::istringstream &words) {
    auto *slider = dynamic_cast<vcontrol *>(window_item("terrain_slider"));
    int value = 0;
    if (slider && (words >> value)) {
        // Setting the value is followed by the slider's named command, so the code behind that
        // command runs too. Without a number both are skipped and the state is just printed.
        vcontrolSetValue(slider, value);
        if (vdialog *w = alg_window_dialog())
            vcommandIssueNamed(w, vnameInternGlobal("terrain_slider"));
    }
    printf("slider: %d to %d value %d\n", slider ? vcontrolGetMin(slider) : -1,
           slider ? vcontrolGetMax(slider) : -1, slider ? vcontrolGetValue(slider) : -1);
    printf("terrain: min \"%s\" max \"%s\" info \"%s\"\n", title_of("min_label"),
           title_of("max_label"), title_of("info_label"));
    // Prints -1 when no preference is stored, so the output shows whether moving the slider saved
    // one.
    printf("terrain-pref: %d\n", g_load_int_pref("KSM3D_DEFAULT_TERRAIN_DETAIL", -1));
}

} // namespace

// False means the step name is not known here, so the caller can look elsewhere. True means only
// that the name matched: missing items and failed writes are reported in the printed lines.
bool alg_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "alg-tree") {
        print_tree();
    } else if (step == "alg-tree-dump") {
        std::string path;
        std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
        vlistview *view = algtree_view();
        AlgTreeList *list = algtree_view_list(view);
        // Paints the tree into an image of its own instead of grabbing the screen. The image
        // belongs to this step and is destroyed below, whether or not writing it succeeded.
        vimage *img = list ? algtree_paint(list, vlistviewGetRowHeight(view), alg()) : nullptr;
        printf("tree-dump: %s\n", img && write_ppm(img, path.c_str()) ? "written" : "failed");
        if (img)
            vimageDestroy(img);
    } else if (step == "alg-viewmode") {
        std::string title;
        std::getline(words >> std::ws, title);
        auto *option = dynamic_cast<voptionmenu *>(window_item("view_mode"));
        vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
        for (int i = 0; !title.empty() && m && i < vmenuGetItemCount(m); i++)
            if (vmenuGetItemAt(m, i)->title == title) {
                voptionmenuSetSelection(option, i);
                // The selection is set first and the notification follows, so the handler that
                // runs finds the new entry selected.
                vdialogItemNotifyCode(option, nullptr, vnotifyVALUE);
            }
        // The switch is posted as a client event: steps run inside one, so run it here.
        veventProcessFor(150);
        veventFlushProcessing();
        print_view_menus();
    } else if (step == "type-buttons") {
        type_buttons(words);
        current();
    } else if (step == "current") {
        current();
    } else if (step == "alg-write") {
        std::string path;
        std::getline(words >> std::ws, path);
        printf("alg-write: %d\n", alg() ? ep_algorithm(alg(), path.c_str()) : -1);
    } else if (step == "alg-rw") {
        std::string in, out;
        // Quoted paths may contain blanks; a path without quotes is read as a single word.
        words >> std::quoted(in) >> std::quoted(out);
        Algorithm *a = nullptr;
        int rc = eg_algorithm(&a, in.c_str());
        if (rc == 0)
            rc = ep_algorithm(a, out.c_str());
        // Tested apart from the result code, so that a record left by a failed read or write is
        // released as well.
        if (a)
            ef_algorithm(a);
        printf("alg-rw: %d%s%s\n", rc, rc ? " " : "", rc ? KSS_error_text() : "");
    } else if (step == "alg-menu") {
        std::string name;
        int choose = -1;
        if (!(words >> name >> choose))
            choose = -1; // no entry given (a failed read leaves 0)
        auto *option = dynamic_cast<voptionmenu *>(window_item(name.c_str()));
        if (option && choose >= 0) {
            // An entry picked as the user picks it.
            voptionmenuSetSelection(option, choose);
            vdialogItemNotifyCode(option, nullptr, vnotifyVALUE);
        }
        vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
        for (int i = 0; m && i < vmenuGetItemCount(m); i++)
            printf("menu: %s\n", vmenuGetItemAt(m, i)->title.c_str());
        printf("menu-title: %s\n", option ? vdialogItemGetTitle(option) : "(no item)");
        printf("menu-selection: %d\n", option ? voptionmenuGetSelection(option) : -1);
    } else if (step == "alg-select") {
        select_rows(words);
        print_tree();
    } else if (step == "alg-expand") {
        int row = 0;
        words >> row;
        algtree_toggle_expanded(algtree_view(), row);
        print_tree();
    } else if (step == "alg-cmd") {
        // A command by its item name, a question it asks answered by the optional reply.
        std::string name, reply;
        words >> name >> reply;
        answer = reply == "no" ? 0 : 1;
        // Set before the command is issued, so that a question is answered by ask from the start.
        // The 3-D view's state is printed afterwards to show what the command changed there.
        alg_pages_ask = &ask;
        if (vdialog *w = alg_window_dialog())
            vcommandIssueNamed(w, vnameInternGlobal(name.c_str()));
        veventProcessFor(50);
        veventFlushProcessing();
        print_view_3d();
    } else if (step == "alg-drop") {
        int from = 0, to = 0;
        std::string half, reply;
        words >> from >> to >> half >> reply;
        answer = reply == "no" ? 0 : 1;
        algtree_ask = &ask;
        AlgTreeList *list = algtree_view_list(algtree_view());
        const int n = list ? static_cast<int>(list->rows.size()) : 0;
        // Calls the drop directly, without mouse events or cursor changes; alg-drag takes the full
        // path. Rows out of range drop nothing, and the tree is printed all the same.
        if (from >= 0 && from < n && to >= 0 && to < n)
            algtree_drop_row(list->rows[from], list->rows[to], half == "upper");
        print_tree();
    } else if (step == "alg-click") {
        click(words);
    } else if (step == "alg-rename") {
        rename(words);
    } else if (step == "alg-drag") {
        drag(words);
    } else if (step == "alg-popup") {
        popup(words);
    } else if (step == "alg-link") {
        link(words);
    } else if (step == "alg-page") {
        std::string text;
        auto *rotation = dynamic_cast<vtextitem *>(window_item("algorithm_proj2"));
        // Commits the rest of the line as the new rotation. With no text the field is left alone
        // and the page is just printed.
        if (std::getline(words >> std::ws, text) && rotation) {
            vtextitemSetText(rotation, text.c_str());
            vdialogItemNotifyCode(rotation, nullptr, vnotifyCOMMIT);
        }
        settle();
        print_page();
    } else if (step == "projdat") {
        std::string projection, datum;
        words >> projection >> datum;
        printf("projdat: %d\n", proj_dat_chosen(nullptr, projection.c_str(), datum.c_str()));
        settle();
        print_page();
    } else if (step == "alg-notebook") {
        // Shows the window's notebook page of that tag.
        std::string tag;
        words >> tag;
        if (auto *nb = dynamic_cast<vnotebook *>(window_item("overlays_notebook")))
            for (int i = 0; i < vnotebookGetPageCount(nb); i++)
                if (tag == vobjectGetTag(vnotebookGetPageAt(nb, i)))
                    vnotebookSetCurrentPage(nb, vnotebookGetPageAt(nb, i));
        veventProcessFor(50);
    } else if (step == "alg-slider") {
        slider_step(words);
    } else if (step == "annotating") {
        std::string state;
        words >> state;
        // Any word but on clears the flag, and without a current layer the step does nothing.
        if (Algorithm *a = alg(); a && a->current_layer)
            a->current_layer->BeingAnnotated = state == "on";
    } else {
        return false;
    }
    return true;
}

void print_view_3d() {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    // The canvas holds the view under another pointer type, so the cast relies on a KSM3d_view
    // being stored there. A missing destination, canvas or view prints as none.
    auto *v = c ? static_cast<KSM3d_view *>(c->view_3d) : nullptr;
    if (!v) {
        printf("view3d: none\n");
        return;
    }
    float density = 0;
    KSM3d_get_fog_density(v, &density);
    // After fog come its state and its density. For an untouched view of the recording double the
    // line reads draw 7 stereo 0 fog 0 0.02 lights 1 bbox 0 grid 0 0.
    printf("view3d: draw %d stereo %d fog %d %.6g lights %d bbox %d grid %d %d\n",
           KSM3d_get_draw_mode(v), KSM3d_get_stereo_mode(v), KSM3d_fog_enabled(v),
           static_cast<double>(density), KSM3d_lights_on(v), KSM3d_display_bbox(v),
           KSM3d_get_grid_width(v), KSM3d_get_grid_height(v));
}
