// The extractor probe's "dialog" subcommand: the toolkit started offscreen, a data source of the
// entries bound to the library, its EditDataSourceSpecificationsWithNotify called, and the steps
// played into the dialog it opens:
//   select N,N,...   rows from 1, selected in that order (the selection is replaced)
//   set ITEM TEXT    types into a text item and leaves it
//   press ITEM       presses a button
//   file PATH        the path typed into the dataset item, as the file chooser answers it
//   close            the dialog's close request, as its frame sends it
//   shot PNG SIZE    the dialog at its natural size, its minimum size ("min") or a multiple of
//                    its natural size ("1.5") into a picture (KESTRUM_PROBE_DARK=1: dark palette)
// After opening it prints "rows: ROW|ROW..." and "selected: N,..."; the notification prints
// "notify: null" or "source: ENTRY;ENTRY;... | DESCRIPTION" for each record of the chain.
// Notices print "notice: <text>".
#include "probe_dialog.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"
#include "notices_internal.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays a scripted session against one extractor's dialog. The run function parses the steps into
// g_run, opens the dialog and starts a repeating timer; tick first finds the dialog, then plays
// one step per firing. Meanwhile run pumps events until over reports that the steps are used up,
// the notification has come or a step has failed. The callbacks share their state through g_run,
// so a process can play one session.
struct Run {
    std::vector<std::vector<std::string>> steps;
    size_t next = 0;
    vdialog *dialog = nullptr;
    QPointer<QWidget> window;
    bool notified = false, failed = false, shown = false;
    int waits = 0;
};
Run g_run;

// Turns each newline into a backslash and an n, so that a notice of several lines stays on one
// line of output. The text must not be null.
std::string escaped(const char *text) {
    std::string s;
    for (const char *p = text; *p != '\0'; ++p)
        s += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return s;
}

void log_notice(const char *text) {
    std::printf("notice: %s\n", escaped(text).c_str());
    std::fflush(stdout);
}

// Drops the other two arguments, so message boxes print in the same form as notices.
void print_message_box(const char *text, const char *, int) {
    log_notice(text);
}

// Does not end the program: the flag makes over return true, and run then cleans up and returns 1.
void step_failed(const std::string &what) {
    std::fprintf(stderr, "extractor_probe: %s\n", what.c_str());
    g_run.failed = true;
}

// A missing item is recorded as a failure and returned as null; the dynamic_cast in play passes
// null through, so the step then does nothing.
vdialogItem *item(const std::string &name) {
    vdialogItem *i = g_item_recurse_plus(g_run.dialog, name.c_str(), __FILE__, __LINE__);
    if (i == nullptr)
        step_failed("no item " + name);
    return i;
}

// Tries band_list before layer_list. A name that is absent, or is not a list view, gives null from
// the cast and the next one is tried.
vlistview *the_list() {
    for (const char *name : {"band_list", "layer_list"})
        if (auto *l = dynamic_cast<vlistview *>(
                g_item_recurse_plus(g_run.dialog, name, __FILE__, __LINE__)))
            return l;
    return nullptr;
}

// Prints the first column of each row. Selected rows are numbered from 1 in row order, not in the
// order of selection: indices 0 and 2 print as "1,3".
void show_rows() {
    vlistview *l = the_list();
    std::string rows, selected;
    for (int r = 0; l && r < vlistviewGetRowCount(l); ++r) {
        rows += (r ? "|" : "") + std::string(vlistviewGetCellText(l, r, 0));
        if (vlistviewIsRowSelected(l, r))
            selected += (selected.empty() ? "" : ",") + std::to_string(r + 1);
    }
    std::printf("rows: %s\nselected: %s\n", rows.c_str(), selected.c_str());
    std::fflush(stdout);
}

void notified(KSMProjectgridlayerinputinfo *source) {
    // From here on tick plays no further steps and over ends the wait.
    g_run.notified = true;
    if (source == nullptr) {
        std::printf("notify: null\n");
    } else {
        // The record handed over may sit anywhere in the chain, so go back to its head before
        // printing.
        while (source->prev)
            source = source->prev;
        for (; source; source = source->next) {
            std::string entries;
            for (char **e = source->DataSourceSpecification; e && *e; ++e)
                entries += (entries.empty() ? "" : ";") + std::string(*e);
            std::printf("source: %s | %s\n", entries.c_str(),
                        source->description ? source->description : "");
        }
    }
    std::fflush(stdout);
}

// For "3,1" the old selection is cleared, then index 2 and index 0 are selected, with a
// notification after each so that the dialog sees the order. Text that is not a number reads as 0,
// becomes row -1 and is refused.
void select(const std::string &rows) {
    vlistview *l = the_list();
    if (l == nullptr)
        return step_failed("no list");
    vlistviewClearSelection(l);
    std::stringstream in(rows);
    std::string n;
    while (std::getline(in, n, ',')) {
        const int r = std::atoi(n.c_str()) - 1;
        if (r < 0 || r >= vlistviewGetRowCount(l))
            return step_failed("no row " + n);
        vlistviewSelectRow(l, r, 1);
        vdialogItemNotifyCode(l, nullptr, vnotifySELECT);
    }
}

// Relies on parse_steps having checked the argument count, so s[1] and s[2] exist for the verbs
// that use them.
void play(const std::vector<std::string> &s) {
    const std::string &verb = s[0];
    if (verb == "select") {
        select(s[1]);
    } else if (verb == "set" || verb == "file") {
        const std::string name = verb == "file" ? "dataset_text" : s[1];
        if (auto *t = dynamic_cast<vtextitem *>(item(name))) {
            // The text is the last word of either form: s[2] for "set ITEM TEXT", s[1] for "file
            // PATH".
            vtextitemSetText(t, s.back().c_str());
            vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
            // Read back after the commit notification, so the line shows what the item holds once
            // the dialog has reacted.
            if (verb == "file")
                std::printf("dataset: %s\n", vtextitemGetText(t));
        }
    } else if (verb == "press") {
        if (auto *b = dynamic_cast<vbutton *>(item(s[1])))
            vbuttonPress(b);
    } else if (verb == "shot") {
        if (!g_run.window)
            return step_failed("no window");
        // Takes the larger of hint and current size in each direction: a hint of 400 x 300 and a
        // window of 420 x 280 give 420 x 300, and "1.5" makes that 630 x 450.
        const QSize natural = g_run.window->sizeHint().expandedTo(g_run.window->size());
        const QSize size = s[2] == "min"   ? g_run.window->minimumSizeHint()
                           : s[2] == "1.5" ? natural * 1.5
                                           : natural;
        g_run.window->resize(size);
        // Lets the resize and its layout take effect before the picture is taken.
        QApplication::processEvents();
        if (!g_run.window->grab().save(QString::fromStdString(s[1])))
            step_failed("cannot write " + s[1]);
    } else if (verb == "close") {
        if (g_run.window)
            g_run.window->close();
    }
}

void tick(vtimer *timer) {
    if (g_run.dialog == nullptr) {
        if (auto *d = dynamic_cast<vdialog *>(vwindowGetFocusWindow())) {
            g_run.dialog = d;
            g_run.window = QApplication::activeWindow();
            show_rows();
        } else if (++g_run.waits > 200) {
            // Reached on the 201st firing without a dialog in focus; the failure flag also ends
            // the loop in run.
            step_failed("the dialog did not open");
            vtimerStop(timer);
        }
        // The first step waits for a later firing, after the rows have been printed.
        return;
    }
    if (g_run.next < g_run.steps.size() && !g_run.notified) {
        // The index moves on before play runs, so events processed inside a step cannot start the
        // same step again.
        play(g_run.steps[g_run.next++]);
        return;
    }
    vtimerStop(timer);
}

// The dialog test matters when there are no steps: 0 == 0 would otherwise end the wait before the
// dialog has opened.
bool over(void *) {
    return g_run.notified || g_run.failed ||
           (g_run.dialog != nullptr && g_run.next == g_run.steps.size());
}

// Cuts the words into steps by each verb's argument count: "set A B close" gives a step of three
// words and one of one. An unknown verb or a step cut short refuses the whole script.
bool parse_steps(int argc, char **argv) {
    for (int k = 0; k < argc;) {
        const std::string verb = argv[k];
        const int arity = verb == "set" || verb == "shot"                         ? 2
                          : verb == "select" || verb == "press" || verb == "file" ? 1
                          : verb == "close"                                       ? 0
                                                                                  : -1;
        if (arity < 0 || k + 1 + arity > argc)
            return false;
        g_run.steps.emplace_back(argv + k, argv + k + 1 + arity);
        k += 1 + arity;
    }
    return true;
}

} // namespace

namespace probe_dialog {

int run(const char *self, int argc, char **argv) {
    int split = 0;
    while (split < argc && std::strcmp(argv[split], "--") != 0)
        ++split;
    // The separator is subtracted if there is one: five words with "--" at index 2 leave two for
    // the steps, while without it the count is 5 - 5 - 0 = 0 and the pointer past the end is not
    // read.
    if (argc < 1 || !parse_steps(argc - split - (split < argc), argv + split + 1)) {
        std::fprintf(stderr, "extractor_probe: dialog LIBRARY ENTRY... -- STEP...\n");
        return 64;
    }
    point_extractor *e = nullptr;
    for (point_extractor *x = ksm_point_extractor_get_extractor_list(); x; x = x->next)
        if (std::string(x->library_file_name) == argv[0] ||
            std::string(x->library_file_name) == std::string(argv[0]) + ".so")
            e = x;
    // The order matters: the dialog's function pointer is tested after the symbols are loaded.
    if (e == nullptr || ksm_point_extractor_load_symbols_for_all_extractors() != 0 ||
        e->EditDataSourceSpecificationsWithNotify == nullptr) {
        std::fprintf(stderr, "extractor_probe: the extractor has no dialog\n");
        return 1;
    }
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    for (int i = 1; i < split; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (eq == nullptr)
            return std::fprintf(stderr, "extractor_probe: entries are label=value\n"), 64;
        // Splits at the first equals sign and keeps it in the label: "a=b=c" gives "a=" and "b=c".
        const std::string label(argv[i], static_cast<size_t>(eq - argv[i]) + 1);
        KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification, label.c_str(),
                                                 eq + 1);
    }
    s->extractor = e;

    // The toolkit is given the program name alone, so it does not see the probe's own arguments.
    char *args[] = {const_cast<char *>(self), nullptr};
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(1, args, &pargc, &pargv, &kargc, &kargv);
    if (!vexFrame([&] { g_vstartup_intern(kargc, kargv); })) {
        std::fprintf(stderr, "extractor_probe: the toolkit refused to start\n");
        return 2;
    }
    if (const char *dark = std::getenv("KESTRUM_PROBE_DARK"); dark && std::strcmp(dark, "1") == 0) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(45, 45, 48));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Base, QColor(30, 30, 30));
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::Button, QColor(60, 60, 64));
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(p);
    }
    // Both hooks are in place before the dialog is opened, so notices raised during opening are
    // printed too.
    ksmguig::set_notice_observer(&log_notice);
    ksm_set_message_box_hook(print_message_box);

    const int rc = e->EditDataSourceSpecificationsWithNotify(s, notified);
    if (rc != 0) {
        std::printf("error %d: %s\n", rc, KSS_error_text() ? KSS_error_text() : "");
        std::printf("state: %s\n", s->private_state ? "kept" : "none");
        ef_KSMProjectgridlayerinputinfo(s);
        return 1;
    }
    vtimer *timer = vtimerCreate();
    vtimerSetPeriod(timer, 0, 50'000'000);
    vtimerSetRecurrent(timer, 1);
    vtimerSetNotify(timer, tick);
    vtimerStart(timer);
    while (!over(nullptr))
        veventProcessFor(1000, over, nullptr);
    // What the last step brings about (a notice, the notification) comes with the next events.
    veventProcessFor(300);
    // The loop can end on a notification or a failure while the timer is still running.
    vtimerStop(timer);
    vtimerDestroy(timer);
    std::printf("open: %d\nstate: %s\n", g_run.window && g_run.window->isVisible() ? 1 : 0,
                s->private_state ? "kept" : "none");
    std::fflush(stdout);
    while (s != nullptr) {
        // The successor is read before its record is freed.
        KSMProjectgridlayerinputinfo *next = s->next;
        ef_KSMProjectgridlayerinputinfo(s);
        s = next;
    }
    return g_run.failed ? 1 : 0;
}

} // namespace probe_dialog
