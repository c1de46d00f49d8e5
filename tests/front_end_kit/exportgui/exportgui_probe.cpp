// exportgui_probe WORD... -- STEP...
//
// Starts exportgui's front end offscreen with the WORDs as its command line (after the program's
// name), then runs the steps in order, each step and its words as separate arguments:
//   field ITEM TEXT    focuses a text item, types the text and commits it
//   press ITEM         presses a button, or issues the command of that name (progress_stop)
//   toggle ITEM 0|1    sets a toggle as a click would
//   answer WORD        queues an answer for the next question, prompt or message box: yes, no,
//                      ok, cancel, "L,C,B" for the line, cell and band dialog, or a value
//   idle SECONDS       runs the event loop (queued answers are given as questions appear)
//   wait SECONDS       the same until a child has been started and its run has ended with every
//                      queued answer given (at most SECONDS), then a moment more
//   dump ITEM          prints "ITEM=" and the item's text or value
//   shown ITEM         prints "ITEM shown" or "ITEM hidden"
//   notices            prints "notice: " and each notice and question shown so far
//   titles             prints "title: " and every window title shown so far
//   progress           prints "progress: " and each line of the progress window's text
//   argv               prints "arg: " and each word of the child last started
//   snap WINDOW FILE   writes a PPM of the main dialog ("main") or the progress window
//                      ("progress"), ":min" or ":1.5" after the name resizing it first
//   look-dark          Fusion with a dark palette from here on
// Line ends inside printed texts are written as "\n".
#include "../../support/probe_words.h"
#include "exportgui.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"
#include "notices_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_steps;
std::vector<std::string> g_notices, g_titles, g_child;
std::deque<std::string> g_answers;

std::string escaped(const std::string &text) {
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\\n") : std::string(1, c);
    return s;
}

void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_notice(const char *text) {
    if (text)
        g_notices.emplace_back(text);
}

void on_question(const char *text) {
    // The yes/no notice that follows reports the same text.
    (void)text;
}

void on_child(const std::vector<std::string> &argv) {
    g_child = argv;
}

QWidget *window_titled(const char *title) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title))
            return w;
    return nullptr;
}

bool dialog_open(vdialog *d) {
    return d && vwindowIsOpen(d);
}

// A visible top-level window's button with that text (a notice or question).
QAbstractButton *notice_button(const char *label) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == label && w->windowTitle() != "Export Progress" &&
                !w->findChild<QWidget *>("go_exportgui"))
                return b;
    }
    return nullptr;
}

void note_titles() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        const std::string t = w->windowTitle().toStdString();
        bool seen = false;
        for (const std::string &s : g_titles)
            seen = seen || s == t;
        if (!seen)
            g_titles.push_back(t);
    }
}

void press_in(vdialog *d, const char *name) {
    if (auto *b = dynamic_cast<vbutton *>(g_item_recurse_plus(d, name, __FILE__, __LINE__)))
        vbuttonPress(b);
}

// Gives the next queued answer when a question is on the screen.
void give_answer() {
    if (g_answers.empty())
        return;
    const std::string text = g_answers.front();
    if (vdialog *d = g_getval_dialog(); dialog_open(d)) {
        if (text != "cancel" && text != "ok")
            vtextitemSetText(
                static_cast<vtextitem *>(g_item_recurse_plus(d, "getval_text", __FILE__, __LINE__)),
                text.c_str());
        press_in(d, text == "cancel" ? "cancel" : "ok");
    } else if (vdialog *l = g_getlcb_dialog(); dialog_open(l)) {
        if (text != "cancel" && text != "ok") {
            const char *names[3] = {"getlcb_lines", "getlcb_cells", "getlcb_bands"};
            std::size_t at = 0;
            for (const char *name : names) {
                const std::size_t comma = text.find(',', at);
                const std::string part =
                    text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                vtextitemSetText(
                    static_cast<vtextitem *>(g_item_recurse_plus(l, name, __FILE__, __LINE__)),
                    part.c_str());
                at = comma == std::string::npos ? text.size() : comma + 1;
            }
        }
        press_in(l, text == "cancel" ? "cancel" : "ok");
    } else if (QAbstractButton *b = notice_button(text == "no"       ? "No"
                                                  : text == "cancel" ? "Cancel"
                                                  : text == "ok"     ? "OK"
                                                                     : "Yes")) {
        b->click();
    } else if (QAbstractButton *ok = text == "yes" ? notice_button("OK") : nullptr) {
        // A yes/no notice whose yes is its OK button.
        ok->click();
    } else {
        return;
    }
    g_answers.pop_front();
}

void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        veventProcessFor(20);
        note_titles();
        give_answer();
    } while (std::chrono::steady_clock::now() < end && !exportgui::front_end().quitting);
}

void field(const std::string &name, const std::string &text) {
    auto *t = dynamic_cast<vtextitem *>(exportgui::find_item(name.c_str()));
    if (!t) {
        say("no item " + name);
        return;
    }
    vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
    vtextitemSetText(t, text.c_str());
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
}

void press(const std::string &name) {
    if (auto *b = dynamic_cast<vbutton *>(exportgui::find_item(name.c_str())))
        vbuttonPress(b);
    else
        exportgui::issue_command(name.c_str());
    pump(50);
}

void toggle(const std::string &name, int value) {
    auto *t = dynamic_cast<vtoggle *>(exportgui::find_item(name.c_str()));
    if (!t) {
        say("no item " + name);
        return;
    }
    if ((vtoggleGetValue(t) != 0) != (value != 0))
        vbuttonPress(t);
}

void dump(const std::string &name) {
    vdialogItem *item = exportgui::find_item(name.c_str());
    if (auto *t = dynamic_cast<vtextitem *>(item))
        say(name + "=" + escaped(vtextitemGetText(t)));
    else if (auto *g = dynamic_cast<vtoggle *>(item))
        say(name + "=" + std::to_string(vtoggleGetValue(g)));
    else if (item)
        say(name + "=" + escaped(vdialogItemGetTitle(item)));
    else
        say("no item " + name);
}

void shown(const std::string &name) {
    vdialogItem *item = exportgui::find_item(name.c_str());
    if (!item)
        say("no item " + name);
    else
        say(name + (vdialogItemIsShown(item) ? " shown" : " hidden"));
}

void progress() {
    vdialog *d = exportgui::front_end().progress;
    g_progress_info *p = d ? static_cast<g_progress_info *>(vdialogGetData(d)) : nullptr;
    std::string text = p && p->text ? vtextitemGetText(p->text) : "";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        say("progress: " +
            text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

// WINDOW is "main" or "progress", optionally with ":min" (its minimum size) or ":1.5" (one and a
// half times its natural size).
void snap(const std::string &window, const std::string &file) {
    const std::string name = window.substr(0, window.find(':'));
    const std::string size =
        window.find(':') == std::string::npos ? std::string() : window.substr(window.find(':') + 1);
    vdialog *d = name == "main" ? exportgui::front_end().main : exportgui::front_end().progress;
    QWidget *w = d ? window_titled(vwindowGetTitle(d)) : nullptr;
    if (w && !size.empty()) {
        const QSize natural = w->sizeHint().expandedTo(w->size());
        w->resize(size == "min" ? w->minimumSizeHint() : natural * 1.5);
        pump(50);
    }
    if (!w || !w->grab().save(QString::fromStdString(file), "PPM"))
        say("no snap " + window);
}

void run_steps() {
    std::size_t i = 0;
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    note_titles();
    while (i < g_steps.size()) {
        const std::string step = next();
        if (step == "field") {
            const std::string name = next();
            field(name, next());
        } else if (step == "press") {
            press(next());
        } else if (step == "toggle") {
            const std::string name = next();
            toggle(name, std::atoi(next().c_str()));
        } else if (step == "answer") {
            g_answers.push_back(next());
            pump(20);
        } else if (step == "idle") {
            pump(static_cast<int>(std::atof(next().c_str()) * 1000));
        } else if (step == "wait") {
            const auto end =
                std::chrono::steady_clock::now() +
                std::chrono::milliseconds(static_cast<int>(std::atof(next().c_str()) * 1000));
            while (std::chrono::steady_clock::now() < end && !exportgui::front_end().quitting &&
                   (g_child.empty() || exportgui::export_running() || !g_answers.empty()))
                pump(20);
            pump(100);
        } else if (step == "dump") {
            dump(next());
        } else if (step == "shown") {
            shown(next());
        } else if (step == "notices") {
            for (const std::string &n : g_notices)
                say("notice: " + escaped(n));
        } else if (step == "titles") {
            for (const std::string &t : g_titles)
                say("title: " + t);
        } else if (step == "progress") {
            progress();
        } else if (step == "argv") {
            for (const std::string &a : g_child)
                say("arg: " + a);
        } else if (step == "snap") {
            const std::string window = next();
            snap(window, next());
        } else if (step == "look-dark") {
            QApplication::setStyle(QStyleFactory::create("Fusion"));
            QPalette p;
            const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
            for (auto [role, colour] : {std::pair{QPalette::Window, window},
                                        {QPalette::WindowText, text},
                                        {QPalette::Base, base},
                                        {QPalette::Text, text},
                                        {QPalette::Button, window},
                                        {QPalette::ButtonText, text}})
                p.setColor(role, colour);
            QApplication::setPalette(p);
            pump(200);
        } else {
            say("unknown step " + step);
        }
    }
    exportgui::stop_export();
    veventStopProcessing();
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char *> words = probe_words::split(argc, argv, "exportgui", g_steps);
    ksmguig::set_notice_observer(&on_notice);
    static exportgui::ProbeHooks hooks;
    hooks.started = &run_steps;
    hooks.question = &on_question;
    hooks.child = &on_child;
    return exportgui::exportgui_main(static_cast<int>(words.size()) - 1, words.data(), &hooks);
}
