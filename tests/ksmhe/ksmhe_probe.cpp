// ksmhe_probe WORD... -- STEP...
//
// Starts the hardcopy engine offscreen with the WORDs as its command line (after the program's
// name; -x or -S opens its dialog), then runs the steps in order, each step and its words as
// separate arguments. ITEM is an item's name, looked for in the print window, the set-up
// dialog, the printer set-up, the stereo settings and the colour preview in that order, or
// "WINDOW/NAME" with WINDOW one of main, setup, win32, stereo, col.
//   field ITEM TEXT    focuses a text item, types the text and commits it
//   press ITEM         presses a button, or issues the command of that name (progress_stop)
//   choose ITEM N      selects entry N (from 0) of an option menu as a user would
//   slider ITEM VALUE  moves a slider as a user would
//   toggle ITEM 0|1    sets a toggle as a click would
//   answer WORD        queues an answer for the next question or message box: yes, no, ok
//   idle SECONDS       runs the event loop (queued answers are given as questions appear)
//   finish SECONDS     runs the event loop until the print child has ended, at most that long
//   dump ITEM          prints "ITEM=" and the item's text or value
//   shown ITEM         prints "ITEM shown" or "ITEM hidden"
//   enabled ITEM       prints "ITEM enabled" or "ITEM disabled"
//   notices            prints "notice: " and each notice and question shown so far
//   icons              prints "icon: KIND: TEXT" for each notice on the screen, KIND one of
//                      information, warning, question
//   titles             prints "title: " and every window title shown so far
//   progress           prints "progress: " and each line of the progress window's text
//   argv               prints "arg: " and each word of the print child last started
//   ended              prints "ended yes" when the dialog ended its event loop, else "ended no"
//   snap WINDOW|ITEM FILE  writes a PPM of a window (":min" or ":1.5" after its name resizes it
//                      first) or of an item
//   look-dark          Fusion with a dark palette from here on
//   show WINDOW        opens one of the windows as it is (to look at it)
//   close WINDOW       closes a window as its frame's close box would
// Line ends inside printed texts are written as "\n". At the end it prints "exit N".
#include "../support/notice_icons.h"
#include "../support/probe_words.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"
#include "notices_internal.h"
#include "print_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void on_child(const std::vector<std::string> &argv) {
    g_child = argv;
}

vdialog *window_named(const std::string &name) {
    ksmhe::PrintDialog &d = ksmhe::dialog();
    if (name == "main")
        return d.main;
    if (name == "setup")
        return d.setup;
    if (name == "win32")
        return d.setup_win32;
    if (name == "stereo")
        return d.stereo;
    if (name == "col")
        return d.col;
    if (name == "progress")
        return d.progress;
    return nullptr;
}

vdialogItem *find(const std::string &spec) {
    const std::size_t slash = spec.find('/');
    if (slash != std::string::npos)
        return ksmhe::item_of(window_named(spec.substr(0, slash)), spec.substr(slash + 1).c_str());
    for (const char *w : {"main", "setup", "win32", "stereo", "col"})
        if (vdialogItem *i = ksmhe::item_of(window_named(w), spec.c_str()))
            return i;
    return nullptr;
}

QWidget *widget_of(vdialog *d) {
    if (!d)
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(vwindowGetTitle(d)))
            return w;
    return nullptr;
}

QAbstractButton *notice_button(const char *label) {
    const std::vector<vdialog *> own = {ksmhe::dialog().main,        ksmhe::dialog().setup,
                                        ksmhe::dialog().setup_win32, ksmhe::dialog().stereo,
                                        ksmhe::dialog().col,         ksmhe::dialog().progress};
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        bool ours = false;
        for (vdialog *d : own)
            ours = ours || (d && w == widget_of(d));
        if (ours)
            continue;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == label)
                return b;
    }
    return nullptr;
}

void icons() {
    for (const auto &[kind, text] : probe_notices::shown_icons())
        say("icon: " + kind + ": " + escaped(text));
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

void give_answer() {
    if (g_answers.empty())
        return;
    const std::string &text = g_answers.front();
    QAbstractButton *b = notice_button(text == "no" ? "No" : text == "ok" ? "OK" : "Yes");
    if (!b && text == "yes")
        b = notice_button("OK");
    if (!b)
        return;
    g_answers.pop_front();
    b->click();
}

void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        veventProcessFor(20);
        note_titles();
        give_answer();
    } while (std::chrono::steady_clock::now() < end && !ksmhe::dialog().ended);
}

void field(const std::string &name, const std::string &text) {
    auto *t = dynamic_cast<vtextitem *>(find(name));
    if (!t) {
        say("no item " + name);
        return;
    }
    // Typed into the window that has the keyboard focus.
    if (QWidget *top = widget_of(vdialogItemGetDialog(t))) {
        top->activateWindow();
        pump(20);
    }
    vdialogItemSetFocus(t);
    vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
    vtextitemSetText(t, text.c_str());
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
    pump(20);
}

void press(const std::string &name) {
    if (auto *b = dynamic_cast<vbutton *>(find(name)); b && name.rfind("progress_", 0) != 0)
        vbuttonPress(b);
    else
        ksmhe::issue_dialog_command(name.c_str(), nullptr);
    pump(50);
}

void choose(const std::string &name, int entry) {
    auto *m = dynamic_cast<voptionmenu *>(find(name));
    if (!m) {
        say("no item " + name);
        return;
    }
    voptionmenuSetSelection(m, entry);
    vdialogItemNotifyCode(m, nullptr, vnotifyVALUE);
    pump(20);
}

void slider(const std::string &name, int value) {
    auto *c = dynamic_cast<vcontrol *>(find(name));
    if (!c) {
        say("no item " + name);
        return;
    }
    vcontrolSetValue(c, value);
    vdialogItemNotifyCode(c, nullptr, vnotifyVALUE);
    pump(20);
}

void toggle(const std::string &name, int value) {
    auto *t = dynamic_cast<vtoggle *>(find(name));
    if (!t) {
        say("no item " + name);
        return;
    }
    if ((vtoggleGetValue(t) != 0) != (value != 0))
        vbuttonPress(t);
    pump(20);
}

void dump(const std::string &name) {
    vdialogItem *item = find(name);
    if (auto *t = dynamic_cast<vtextitem *>(item))
        say(name + "=" + escaped(vtextitemGetText(t)));
    else if (auto *g = dynamic_cast<vtoggle *>(item))
        say(name + "=" + std::to_string(vtoggleGetValue(g)));
    else if (auto *c = dynamic_cast<vcontrol *>(item))
        say(name + "=" + std::to_string(vcontrolGetValue(c)));
    else if (auto *m = dynamic_cast<voptionmenu *>(item))
        say(name + "=" + std::to_string(voptionmenuGetSelection(m)));
    else if (item)
        say(name + "=" + escaped(vdialogItemGetTitle(item)));
    else
        say("no item " + name);
}

void progress() {
    vdialog *d = ksmhe::dialog().progress;
    auto *p = d ? static_cast<g_progress_info *>(vdialogGetData(d)) : nullptr;
    const std::string text = p && p->text ? vtextitemGetText(p->text) : "";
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

void snap(const std::string &what, const std::string &file) {
    const std::string name = what.substr(0, what.find(':'));
    const std::string size =
        what.find(':') == std::string::npos ? std::string() : what.substr(what.find(':') + 1);
    QWidget *w = widget_of(window_named(name));
    if (!w) {
        // An item: its rectangle (y upward from the window's bottom) grabbed from its window.
        vdialogItem *item = find(name);
        QWidget *top = item ? widget_of(vdialogItemGetDialog(item)) : nullptr;
        if (!top) {
            say("no snap " + what);
            return;
        }
        const vrect r = vdialogItemGetDialogRect(item);
        const QRect area(r.x, top->height() - (r.y + r.h), r.w, r.h);
        if (!top->grab(area).save(QString::fromStdString(file), "PPM"))
            say("no snap " + what);
        return;
    }
    if (!size.empty()) {
        const QSize natural = w->sizeHint().expandedTo(w->size());
        w->resize(size == "min" ? w->minimumSizeHint() : natural * 1.5);
        pump(100);
    }
    if (!w || !w->grab().save(QString::fromStdString(file), "PPM"))
        say("no snap " + what);
}

void look_dark() {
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
}

void run_steps() {
    std::size_t i = 0;
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    note_titles();
    while (i < g_steps.size() && !ksmhe::dialog().ended) {
        const std::string step = next();
        if (step == "field") {
            const std::string name = next();
            field(name, next());
        } else if (step == "press") {
            press(next());
        } else if (step == "choose") {
            const std::string name = next();
            choose(name, std::atoi(next().c_str()));
        } else if (step == "slider") {
            const std::string name = next();
            slider(name, std::atoi(next().c_str()));
        } else if (step == "toggle") {
            const std::string name = next();
            toggle(name, std::atoi(next().c_str()));
        } else if (step == "answer") {
            g_answers.push_back(next());
            pump(20);
        } else if (step == "idle") {
            pump(static_cast<int>(std::atof(next().c_str()) * 1000));
        } else if (step == "finish") {
            const auto end =
                std::chrono::steady_clock::now() +
                std::chrono::milliseconds(static_cast<int>(std::atof(next().c_str()) * 1000));
            while (ksmhe::dialog().printing && std::chrono::steady_clock::now() < end &&
                   !ksmhe::dialog().ended)
                pump(50);
            pump(100);
        } else if (step == "dump") {
            dump(next());
        } else if (step == "shown") {
            const std::string name = next();
            vdialogItem *item = find(name);
            say(!item ? "no item " + name
                      : name + (vdialogItemIsShown(item) ? " shown" : " hidden"));
        } else if (step == "enabled") {
            const std::string name = next();
            vdialogItem *item = find(name);
            say(!item ? "no item " + name
                      : name + (vdialogItemIsEnabled(item) ? " enabled" : " disabled"));
        } else if (step == "notices") {
            for (const std::string &n : g_notices)
                say("notice: " + escaped(n));
        } else if (step == "icons") {
            icons();
        } else if (step == "titles") {
            for (const std::string &t : g_titles)
                say("title: " + t);
        } else if (step == "progress") {
            progress();
        } else if (step == "argv") {
            for (const std::string &a : g_child)
                say("arg: " + a);
        } else if (step == "ended") {
            say(std::string("ended ") + (ksmhe::dialog().ended ? "yes" : "no"));
        } else if (step == "snap") {
            const std::string what = next();
            snap(what, next());
        } else if (step == "show") {
            if (vdialog *d = window_named(next())) {
                vdialogOpen(d);
                pump(100);
            }
        } else if (step == "close") {
            if (QWidget *w = widget_of(window_named(next())))
                w->close();
            pump(50);
        } else if (step == "look-dark") {
            look_dark();
        } else {
            say("unknown step " + step);
        }
    }
    if (ksmhe::dialog().ended)
        say("ended yes");
    else
        ksmhe::end_dialog();
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char *> words = probe_words::split(argc, argv, "ksmhe", g_steps);
    ksmguig::set_notice_observer(&on_notice);
    static ksmhe::DialogHooks hooks;
    hooks.started = &run_steps;
    hooks.question = [](const char *) {};
    hooks.child = &on_child;
    const int code = ksmhe::engine_main(static_cast<int>(words.size()) - 1, words.data(), &hooks);
    say("exit " + std::to_string(code));
    return code;
}
