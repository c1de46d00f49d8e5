// The raster probe's "options" subcommand: the toolkit started offscreen, the format's options
// dialog opened on a feature set of the given words, and the steps played into it while it runs:
//   set ITEM TEXT       types into a text item and leaves it, or sets a slider's value
//   choose ITEM ENTRY   the member ENTRY of an exclusive group, or an option menu's entry by text
//   press ITEM          presses a button
//   answer LABEL        presses the button LABEL of the notice on the screen
//   show ITEM           prints "ITEM: <text or value>"
//   close               the dialog's close request, as its frame sends it
// Then it prints "words: W1,...,W9" and "open: 0|1" (whether the dialog was still open after the
// last step; an open one is then closed). Notices print "notice: <text>".
#include "probe_options.h"

#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"
#include "notices_internal.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    std::vector<std::vector<std::string>> steps;
    size_t next = 0;
    vdialog *dialog = nullptr;
    QPointer<QWidget> window;
    bool finished = false, open_at_end = false, failed = false;
    int waits = 0;
};
Run g_run;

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

void print_message_box(const char *text, const char *, int) {
    log_notice(text);
}

void step_failed(const std::string &what) {
    std::fprintf(stderr, "raster_probe: %s\n", what.c_str());
    g_run.failed = true;
}

vdialogItem *item(const std::string &name) {
    vdialogItem *i = g_item_recurse_plus(g_run.dialog, name.c_str(), __FILE__, __LINE__);
    if (i == nullptr)
        step_failed("no item " + name);
    return i;
}

// Presses the button LABEL of a notice (a visible window other than the dialog).
bool answer(const std::string &label) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == g_run.window)
            continue;
        for (QWidget *b : w->findChildren<QWidget *>())
            if (b->isVisible() && b->property("text").toString() == QString::fromStdString(label)) {
                QMetaObject::invokeMethod(b, "click");
                return true;
            }
    }
    return false;
}

void show(const std::string &name) {
    vdialogItem *i = item(name);
    std::string value;
    if (auto *t = dynamic_cast<vtextitem *>(i))
        value = vtextitemGetText(t);
    else if (auto *c = dynamic_cast<vcontrol *>(i))
        value = std::to_string(vcontrolGetValue(c));
    else if (auto *o = dynamic_cast<voptionmenu *>(i))
        value = voptionmenuGetSelectionTitle(o) ? voptionmenuGetSelectionTitle(o) : "";
    else if (auto *g = dynamic_cast<vtoggle *>(i))
        value = std::to_string(vtoggleGetValue(g));
    else if (i != nullptr)
        value = vdialogItemGetTitle(i) ? vdialogItemGetTitle(i) : "";
    if (i != nullptr)
        std::printf("%s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

void choose(const std::string &name, const std::string &entry) {
    vdialogItem *i = item(name);
    if (auto *o = dynamic_cast<voptionmenu *>(i)) {
        vmenu *m = voptionmenuGetMenu(o);
        for (int k = 0; m != nullptr && k < vmenuGetItemCount(m); ++k) {
            voptionmenuSetSelection(o, k);
            const char *title = voptionmenuGetSelectionTitle(o);
            if (title != nullptr && entry == title)
                return;
        }
        step_failed("no entry " + entry + " in " + name);
    } else if (i != nullptr) {
        if (auto *t = dynamic_cast<vtoggle *>(item(entry)))
            vbuttonPress(t);
        else
            step_failed(entry + " is no toggle");
    }
}

void play(const std::vector<std::string> &s) {
    const std::string &verb = s[0];
    if (verb == "set") {
        vdialogItem *i = item(s[1]);
        if (auto *t = dynamic_cast<vtextitem *>(i)) {
            vtextitemSetText(t, s[2].c_str());
            vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
        } else if (auto *c = dynamic_cast<vcontrol *>(i)) {
            vcontrolSetValue(c, std::atoi(s[2].c_str()));
        } else if (i != nullptr) {
            step_failed(s[1] + " takes no value");
        }
    } else if (verb == "choose") {
        choose(s[1], s[2]);
    } else if (verb == "press") {
        if (auto *b = dynamic_cast<vbutton *>(item(s[1])))
            vbuttonPress(b);
    } else if (verb == "answer") {
        if (!answer(s[1]))
            step_failed("no notice with a button " + s[1]);
    } else if (verb == "show") {
        show(s[1]);
    } else if (verb == "close") {
        if (g_run.window)
            g_run.window->close();
    }
}

void tick(vtimer *timer) {
    if (g_run.dialog == nullptr) {
        // The dialog is the window that takes the focus when it opens.
        if (auto *d = dynamic_cast<vdialog *>(vwindowGetFocusWindow())) {
            g_run.dialog = d;
            g_run.window = QApplication::activeWindow();
        } else if (++g_run.waits > 200) {
            step_failed("the dialog did not open");
            vtimerStop(timer);
        }
        return;
    }
    if (g_run.next < g_run.steps.size()) {
        play(g_run.steps[g_run.next++]);
        return;
    }
    vtimerStop(timer);
    g_run.finished = true;
    g_run.open_at_end = g_run.window && g_run.window->isVisible();
    if (g_run.open_at_end)
        g_run.window->close();
}

// The steps from the words after the feature set; false for a word that starts no step.
bool parse_steps(int argc, char **argv) {
    for (int k = 0; k < argc;) {
        const std::string verb = argv[k];
        const int arity = verb == "set" || verb == "choose"                       ? 2
                          : verb == "press" || verb == "answer" || verb == "show" ? 1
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

namespace probe_options {

int run(const char *self, int argc, char **argv) {
    if (argc < 2 || !parse_steps(argc - 2, argv + 2)) {
        std::fprintf(stderr, "raster_probe: options DESCRIPTION W1,...,W9 STEP...\n");
        return 64;
    }
    RasterTranslator *record = probe_writer_of(argv[0]);
    raster_feature_set features{};
    cp_raster_feature_set_noalloc(&features, &record->feature_query.set);
    const char *p = argv[1];
    for (int w = 0; w < 9; ++w) {
        char *end = nullptr;
        features.words[w] = int32_t(std::strtol(p, &end, 10));
        if (end == p || (w < 8 && *end != ','))
            return std::fprintf(stderr, "raster_probe: nine words separated by commas\n"), 64;
        p = end + 1;
    }
    if (ksm_raster_load_symbols(record) != 0 || record->OpenSaveOptionsGui == nullptr) {
        std::fprintf(stderr, "raster_probe: the translator has no options dialog\n");
        return 1;
    }

    char *args[] = {const_cast<char *>(self), nullptr};
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(1, args, &pargc, &pargv, &kargc, &kargv);
    if (!vexFrame([&] { g_vstartup_intern(kargc, kargv); })) {
        std::fprintf(stderr, "raster_probe: the toolkit refused to start\n");
        return 2;
    }
    ksmguig::set_notice_observer(&log_notice);
    ksm_set_message_box_hook(print_message_box);

    vtimer *timer = vtimerCreate();
    vtimerSetPeriod(timer, 0, 50'000'000);
    vtimerSetRecurrent(timer, 1);
    vtimerSetNotify(timer, tick);
    vtimerStart(timer);
    using OptionsFn = int (*)(raster_feature_set *, const char *);
    reinterpret_cast<OptionsFn>(record->OpenSaveOptionsGui)(&features, record->description);
    vtimerStop(timer);
    vtimerDestroy(timer);
    if (g_run.next < g_run.steps.size())
        step_failed("the dialog closed before the last step");

    std::printf("words: ");
    for (int w = 0; w < 9; ++w)
        std::printf("%d%s", features.words[w], w < 8 ? "," : "\n");
    std::printf("open: %d\n", g_run.open_at_end ? 1 : 0);
    std::fflush(stdout);
    ef_raster_feature_set_contents(&features);
    return g_run.failed ? 1 : 0;
}

} // namespace probe_options
