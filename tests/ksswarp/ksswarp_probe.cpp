// ksswarp_probe STEP... -- WORD...
//
// Starts ksswarp's dialog mode offscreen as "ksswarp -x WORD..." would start it, then runs the
// steps in order:
//   press NAME          presses a button of an open window (its command is issued)
//   field NAME TEXT     types the text into a text field, then commits it with its window focused
//   choose MENU LABEL   chooses an option menu's entry by its text
//   toggle NAME         clicks a toggle
//   answer yes|no       answers the yes/no question on the screen
//   list-pick NAME      picks a row of the open datum or projection chooser, then OK
//   chooser-ok PATH     types the path into the open dataset chooser's name field, then OK
//   idle MS             runs the event loop for MS milliseconds
//   wait-child SECONDS  runs the event loop until no child runs, or the time is up
//   state               prints the run state, the menus and the order and resampling entries
//                       ("entries: MENU tag=title|..."), the fields and the item states
//   grab WINDOW PNG [min|1.5]
//                       saves a picture of main_dialog, setup_dialog, extents_dialog or status, at
//                       its size, its minimum size or 1.5 times its natural size
//   look-dark           Fusion with a dark palette from here on
//   exit                presses Cancel (quit)
// Notices print "notice: <text>", questions "question: <text>", texts appended to the status
// window "log: <text>" and the gauge "gauge: N" (line feeds as \n).
#include "chsr_internal.h"
#include "notices_internal.h"
#include "rectify_dialog.h"
#include "warp_run.h"

#include "ksmguig/ksmguig.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// main fills this from the words before "--", and run_steps then consumes it from front to back.
std::vector<std::string> g_steps;
// Text of the question waiting for an answer. on_question sets it, on_notice compares against it,
// and answer clears it after its click.
std::string g_question;

// Keeps each message on one output line, so a reader can split the output by lines. Only line
// feeds are rewritten: a backslash already in the text passes through as it is.
std::string escaped(const std::string &text) {
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\\n") : std::string(1, c);
    return s;
}

// Flushes after each line, so what was printed is already out if the process later ends abruptly.
void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_notice(const char *text) {
    // A notice whose text equals the pending question is dropped, because on_question has already
    // printed it. With no question pending g_question is empty, so an empty notice is dropped too.
    if (text && g_question != text)
        say("notice: " + escaped(text));
}
void on_question(const char *text) {
    g_question = text ? text : "";
    say("question: " + escaped(g_question));
}
void on_log(const char *text) {
    say("log: " + escaped(text ? text : ""));
}
void on_gauge(int percent) {
    say("gauge: " + std::to_string(percent));
}

void pump(int ms) {
    veventProcessFor(ms);
}

ksswarp::RectifyDialog &dialog() {
    return ksswarp::rectify_dialog_state();
}

// The dialog's own items come first, then those of the status window if there is one. The null for
// an unknown name survives the callers' dynamic_cast, so they treat a missing item and one of the
// wrong kind alike.
vdialogItem *find(const std::string &name) {
    if (vdialogItem *i = ksswarp::dialog_item(name.c_str()))
        return i;
    vdialog *status = dialog().status;
    return status ? g_item_recurse_plus(status, name.c_str(), __FILE__, __LINE__) : nullptr;
}

// Recognises a question by its visible "No" button, so that an "OK" in some other open window is
// not taken for the answer.
QAbstractButton *notice_button(const char *label) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        QAbstractButton *found = nullptr;
        bool has_no = false;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (!b->isVisible())
                continue;
            if (b->text() == "No")
                has_no = true;
            if (b->text() == label)
                found = b;
        }
        // Tested only after all the buttons are seen, since "No" may come before or after the
        // wanted one. When the label is itself "No", one button meets both conditions.
        if (has_no && found)
            return found;
    }
    return nullptr;
}

// Matches the whole title and also returns hidden windows; callers must cope with null.
QWidget *window_titled(const char *title) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title)
            return w;
    return nullptr;
}

void press(const std::string &name) {
    if (auto *b = dynamic_cast<vbutton *>(find(name))) {
        vbuttonPress(b);
        // Gives the event loop time to carry out what the press set off before the next step runs.
        pump(50);
    } else {
        say("no button " + name);
    }
}

void field(const std::string &name, const std::string &text) {
    auto *t = dynamic_cast<vtextitem *>(find(name));
    if (!t) {
        say("no field " + name);
        return;
    }
    // Its window takes the focus, as a click into the field gives it.
    vdialog *d = vdialogItemGetDialog(t);
    // The Qt window can only be looked up by its title, so the title is derived from the dialog
    // that owns the field. Whatever is neither setup nor extents counts as the main dialog.
    const char *title = d == dialog().setup     ? "Rectification Setup"
                        : d == dialog().extents ? "Rectification Extents"
                                                : "Rectify Dataset";
    if (QWidget *w = window_titled(title)) {
        w->activateWindow();
        QApplication::processEvents();
    }
    vdialogItemSetFocus(t);
    QApplication::processEvents();
    // The order matters: the field hears of the focus first, then its text changes, then the
    // commit makes its handler read the new text. Notifying directly does not depend on the
    // offscreen platform delivering a focus event.
    vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
    vtextitemSetText(t, text.c_str());
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
    pump(50);
}

void choose(const std::string &name, const std::string &label) {
    auto *menu = dynamic_cast<voptionmenu *>(find(name));
    vmenu *m = menu ? voptionmenuGetMenu(menu) : nullptr;
    // Stays -1 unless a title matches. The loop does not stop at a match, so among equal titles
    // the last one is chosen.
    int index = -1;
    for (int k = 0; k < vmenuGetItemCount(m); ++k)
        if (vmenuGetItemAt(m, k)->title == label)
            index = k;
    if (index < 0) {
        say("no entry " + label);
        return;
    }
    // As the user's choice: the menu's notify and command, then the entry's own.
    voptionmenuSetSelection(menu, index);
    vdialogItemNotifyCode(menu, nullptr, vnotifyVALUE);
    if (menu->tag)
        vcommandIssueNamed(menu, menu->tag);
    vmenuChoose(m, vmenuGetItemAt(m, index));
    pump(50);
}

// The step is a click and names no wanted state, so its result depends on how the toggle stood
// before.
void toggle(const std::string &name) {
    if (auto *t = dynamic_cast<vtoggle *>(find(name))) {
        vbuttonPress(t);
        pump(50);
    } else {
        say("no toggle " + name);
    }
}

// Any text other than "no" means yes. "Yes" is looked for first and "OK" second, as a question may
// label its agreeing button either way.
void answer(const std::string &text) {
    QAbstractButton *b = notice_button(text == "no" ? "No" : "Yes");
    if (!b && text != "no")
        b = notice_button("OK"); // the question's yes button
    if (b) {
        b->click();
        // Forgotten once answered, so that a later notice with the same words is printed again.
        g_question.clear();
        pump(100);
    } else {
        // With nothing to answer, prints what is on the screen instead: each visible window's
        // title, then its buttons, "+" for a visible and "-" for a hidden one, as in " [Title +OK
        // -Help]".
        std::string seen;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                seen += " [" + w->windowTitle().toStdString();
                for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                    seen += (b->isVisible() ? " +" : " -") + b->text().toStdString();
                seen += "]";
            }
        say("no question; windows:" + seen);
    }
}

// A row of the open datum or projection chooser, then its OK.
void list_pick(const std::string &row) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QAbstractItemView *view : w->findChildren<QAbstractItemView *>()) {
            QAbstractItemModel *model = view->model();
            if (!model || model->rowCount() == 0)
                continue;
            // Searches the first column from the top for one exact match, so part of a name finds
            // nothing.
            const QModelIndexList found =
                model->match(model->index(0, 0), Qt::DisplayRole, QString::fromStdString(row), 1,
                             Qt::MatchExactly);
            if (found.isEmpty())
                continue;
            view->setCurrentIndex(found.first());
            // Being current and being selected are separate states in Qt's item views, so both are
            // set. The old selection is cleared and the whole row taken, as a click in a
            // row-selecting list would do.
            view->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
            QApplication::processEvents();
            pump(50);
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->text() == "OK") {
                    b->click();
                    pump(100);
                    // Returns at once, because OK may have closed the window and the lists being
                    // looped over hold plain pointers to its widgets. A matching view without a
                    // visible OK lets the search go on to the next view.
                    return;
                }
        }
    }
    say("no row " + row);
}

// The path typed into the open dataset chooser's name field, then its OK pressed.
void chooser_ok(const std::string &path) {
    // Each lookup depends on the one before, so a null ok covers a closed chooser, a missing name
    // field and a missing button.
    vtextitem *name = g_chsr_get_chsr() ? ksmguig::chsr_name_field() : nullptr;
    vbutton *ok = name ? ksmguig::chsr_button(ksmguig::ChsrButton::Ok) : nullptr;
    if (!ok) {
        say("no chooser");
        return;
    }
    vtextitemSetText(name, path.c_str());
    vbuttonPress(ok);
    pump(100);
}

std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string menu_title(const char *name) {
    auto *m = dynamic_cast<voptionmenu *>(find(name));
    const char *t = m ? voptionmenuGetSelectionTitle(m) : nullptr;
    return t ? t : "";
}

// Reads the run through the dialog's state without a null check, so it may only be called while
// the dialog has a run, as it does from run_steps.
void state() {
    const ksswarp::WarpRun &r = *dialog().run;
    say("warp-type: " + std::to_string(r.warp_type));
    say("sampling: " + std::to_string(r.sampling));
    say("order: " + std::to_string(r.poly_order));
    say("cell: " + number(r.cell_width) + " " + number(r.cell_height));
    say("null: " + number(r.null_value));
    say("rotation: " + number(r.rotation));
    say("tolerance: " + number(r.tolerance));
    say("fast: " + std::to_string(r.fast_transform));
    say("background: " + std::to_string(r.background));
    // Datum and projection may be null and then print as empty, which keeps both "|" separators in
    // place.
    say(std::string("space: ") + (r.to_space.datum ? r.to_space.datum : "") + "|" +
        (r.to_space.projection ? r.to_space.projection : "") + "|" +
        std::to_string(r.to_space.coordinate_type));
    say("from: " + r.from_path);
    say("to: " + r.to_path);
    say("corner: " + number(r.tl_x) + " " + number(r.tl_y) + " " + number(r.br_x) + " " +
        number(r.br_y));
    say("given: " + std::to_string(r.tl_x_given) + " " + std::to_string(r.tl_y_given) + " " +
        std::to_string(r.br_x_given) + " " + std::to_string(r.br_y_given));
    say("child: " + std::to_string(r.child_pid));
    say("stops: " + std::to_string(dialog().stop_count));
    say("menus: " + menu_title("main_warp_type") + "|" + menu_title("setup_warp_type"));
    for (const char *name : {"poly_order", "resample_type"}) {
        auto *o = dynamic_cast<voptionmenu *>(find(name));
        vmenu *m = o ? voptionmenuGetMenu(o) : nullptr;
        std::string entries;
        for (int k = 0; k < vmenuGetItemCount(m); ++k) {
            vmenuItem *e = vmenuGetItemAt(m, k);
            // The separator goes before every entry but the first. An entry without a tag prints
            // as "=title".
            entries += std::string(k ? "|" : "") + (e->tag ? e->tag : "") + "=" + e->title;
        }
        say(std::string("entries: ") + name + " " + entries);
    }
    // A missing item reads as "disabled" here and as "hidden" in the item lines below, so neither
    // word proves that the item exists.
    vdialogItem *def = find("default_extents");
    say(std::string("default-extents: ") +
        (def && vdialogItemIsEnabled(def) ? "enabled" : "disabled"));
    // Only text fields that carry a tag are printed, since the tag is the name in the output.
    for (vdialog *d : {dialog().main, dialog().setup, dialog().extents})
        for (vdialogItem *i : vdialogGetAllItems(d))
            if (auto *t = dynamic_cast<vtextitem *>(i); t && i->tag)
                say(std::string("field: ") + i->tag + "=" + vtextitemGetText(t));
    std::vector<const char *> items = ksswarp::type_dependent_items();
    for (const char *name : ksswarp::extents_headings())
        items.push_back(name);
    for (const char *name : items) {
        vdialogItem *i = find(name);
        say(std::string("item: ") + name + (i && vdialogItemIsShown(i) ? " shown" : " hidden"));
    }
}

void grab(const std::string &window, const std::string &png, const std::string &size) {
    // Any name other than the first three selects the status window.
    const char *title = window == "main_dialog"      ? "Rectify Dataset"
                        : window == "setup_dialog"   ? "Rectification Setup"
                        : window == "extents_dialog" ? "Rectification Extents"
                                                     : "Rectify Dataset Status";
    QWidget *w = window_titled(title);
    if (!w) {
        say("no window " + window);
        return;
    }
    if (!size.empty()) {
        // The larger of hint and current size in each direction: a hint of 400 x 300 and a size of
        // 380 x 320 give 400 x 320, and "1.5" then asks for 600 x 480. The window keeps its new
        // size for later steps.
        const QSize natural = w->sizeHint().expandedTo(w->size());
        w->resize(size == "min" ? w->minimumSizeHint() : natural * 1.5);
    }
    // Lets the layout settle after a resize, so the picture shows the items in their new places.
    QApplication::processEvents();
    if (!w->grab().save(QString::fromStdString(png)))
        say("cannot write " + png);
}

// The condition is tested before each 50 ms slice, so a condition already met costs only the final
// 100 ms, which also lets events that follow it be handled. The steady clock keeps the limit
// independent of changes to the system time.
template <typename Done> void run_until(double seconds, Done done) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!done() && std::chrono::steady_clock::now() < end)
        pump(50);
    pump(100);
}

void run_steps() {
    size_t i = 0;
    // Past the end this yields an empty string, so a step that lacks its argument runs with ""
    // instead of reading beyond the vector.
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    while (i < g_steps.size()) {
        const std::string step = next();
        if (step == "press") {
            press(next());
        } else if (step == "field") {
            // Taken in a statement of its own: C++ does not fix the order in which arguments are
            // evaluated, so two next() calls in one call could swap name and text.
            const std::string name = next();
            field(name, next());
        } else if (step == "choose") {
            const std::string name = next();
            choose(name, next());
        } else if (step == "list-pick") {
            list_pick(next());
        } else if (step == "chooser-ok") {
            chooser_ok(next());
        } else if (step == "toggle") {
            toggle(next());
        } else if (step == "answer") {
            answer(next());
        } else if (step == "idle") {
            pump(std::atoi(next().c_str()));
        } else if (step == "wait-child") {
            // Also ends at once when no child has been started, so the step that starts one must
            // come before it.
            run_until(std::atof(next().c_str()), [] { return dialog().run->child_pid <= 0; });
        } else if (step == "state") {
            state();
        } else if (step == "grab") {
            const std::string window = next();
            const std::string png = next();
            // An optional size: "min" or "1.5" (times the natural size).
            std::string size;
            // Looks ahead without consuming: any other word is left in place as the next step.
            if (i < g_steps.size() && (g_steps[i] == "min" || g_steps[i] == "1.5"))
                size = next();
            grab(window, png, size);
        } else if (step == "look-dark") {
            QApplication::setStyle(QStyleFactory::create("Fusion"));
            QPalette p;
            const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
            // The first element is spelled as a pair because the list's type is deduced from it;
            // the braced ones convert to that type.
            for (auto [role, colour] : {std::pair{QPalette::Window, window},
                                        {QPalette::WindowText, text},
                                        {QPalette::Base, base},
                                        {QPalette::AlternateBase, window},
                                        {QPalette::Text, text},
                                        {QPalette::Button, window},
                                        {QPalette::ButtonText, text},
                                        {QPalette::Highlight, QColor(42, 130, 218)},
                                        {QPalette::HighlightedText, QColor(Qt::white)}})
                p.setColor(role, colour);
            QApplication::setPalette(p);
            pump(200);
        } else if (step == "exit") {
            press("quit");
            // The remaining steps are not run, and ending the event loop is left to the quit
            // command.
            return;
        } else {
            say("unknown step " + step);
        }
    }
    // With the steps used up, the event loop is told to stop, so that run_ksswarp can return to
    // main.
    veventStopProcessing();
}

} // namespace

int main(int argc, char **argv) {
    // The final 0 keeps a value the caller has already set. This must precede the creation of the
    // application object, which reads the platform name.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KSSWARP_FAIL_PAUSE", "0", 0);
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at)
        g_steps.emplace_back(argv[at]);
    std::vector<char *> words{const_cast<char *>("ksswarp"), const_cast<char *>("-x")};
    // Steps over the "--". For "press quit -- a.kss" the first loop stops at 3 and the words start
    // at 4; without a "--" there are no words and only "ksswarp -x" remains.
    for (++at; at < argc; ++at)
        words.push_back(argv[at]);
    // Ends the list as argv ends; the count passed below leaves it out.
    words.push_back(nullptr);
    ksmguig::set_notice_observer(&on_notice);
    // Static, because only its address is handed over and the hooks are called later, while the
    // run is under way.
    static ksswarp::DialogProbeHooks hooks;
    hooks.started = &run_steps;
    hooks.question = &on_question;
    hooks.log = &on_log;
    hooks.gauge = &on_gauge;
    ksswarp::set_dialog_probe_hooks(&hooks);
    // The toolkit sees the program name alone, so it cannot take any of the words as its own
    // options.
    char *kit[] = {words[0], nullptr};
    ksswarp::set_toolkit_arguments(1, kit);
    ksswarp::WarpRun run;
    const ksswarp::WarpOutcome outcome =
        ksswarp::run_ksswarp(run, static_cast<int>(words.size()) - 1, words.data());
    std::fflush(stdout);
    // The exit status is that of the run. A step that fails only prints a line, so a caller has to
    // check the output as well.
    return outcome.status;
}
