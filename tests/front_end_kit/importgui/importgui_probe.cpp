// importgui_probe WORD... -- STEP...
//
// Starts importgui's front end offscreen with the WORDs as its command line (after the program's
// name), then runs the steps:
//   set ITEM TEXT       types the text into a text item of the main or set-up dialog and leaves it
//   toggle ITEM 0|1     sets a toggle as a click would
//   choose ITEM ENTRY   an option menu's entry by its text, or an exclusive group's member by its
//                       item name
//   command NAME        issues a command of the command space (go_importgui, setup, ok_setup,
//                       cancel_setup, progress_stop, quit_importgui, ...)
//   answer TEXT         answers the question on the screen: "yes" or "no" for a yes/no notice,
//                       "L,C,B" for the lines, cells and bands dialog, "cancel", any other text
//                       as a value
//   wait SECONDS        runs the event loop until no import runs or the time is up
//   wait-question SECONDS
//                       runs the event loop until a question is shown or the time is up
//   wait-notice SECONDS TEXT
//                       runs the event loop until a notice that begins with TEXT has been shown
//                       or the time is up
//   wait-progress SECONDS TEXT
//                       runs the event loop until the progress text holds TEXT or the time is up
//   show ITEM           prints "ITEM: <text>"
//   hidden              prints "hidden: <names of the main dialog's hidden items, sorted>"
//   progress            prints "progress: <text>" (line feeds as "\n"), then "gauge: N"
//   state               prints "go: 0|1" and "stop: 0|1"
//   title               prints "title: <the main window's title>"
//   buttons             prints "progress_stop: enabled|disabled" and the same for progress_close,
//                       the progress window's own buttons
// Notices print "notice: <text>" and questions "question: <text>" as they are shown.
#include "../../support/probe_words.h"
#include "importgui.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"
#include "notices_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_steps;
std::string g_question;
std::vector<std::string> g_notices;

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
    // A yes/no question is a notice too: it was said as a question.
    if (text && g_question != text) {
        g_notices.emplace_back(text);
        say("notice: " + escaped(text));
    }
}

bool notice_shown(const std::string &start) {
    return std::any_of(g_notices.begin(), g_notices.end(),
                       [&](const std::string &n) { return n.rfind(start, 0) == 0; });
}

void on_question(const char *text) {
    g_question = text ? text : "";
    say("question: " + escaped(g_question));
}

// The visible notice that asks yes or no, and its button with that text.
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
        if (has_no && found)
            return found;
    }
    return nullptr;
}

bool dialog_open(vdialog *d) {
    return d && vwindowIsOpen(d);
}

bool question_shown() {
    return dialog_open(g_getval_dialog()) || dialog_open(g_getlcb_dialog()) ||
           notice_button("No") != nullptr;
}

void pump(int ms) {
    veventProcessFor(ms);
}

void press(vdialog *d, const char *name) {
    if (auto *b = dynamic_cast<vbutton *>(g_item_recurse_plus(d, name, __FILE__, __LINE__)))
        vbuttonPress(b);
}

void answer(const std::string &text) {
    if (vdialog *d = g_getval_dialog(); dialog_open(d)) {
        if (text != "cancel")
            vtextitemSetText(
                static_cast<vtextitem *>(g_item_recurse_plus(d, "getval_text", __FILE__, __LINE__)),
                text.c_str());
        press(d, text == "cancel" ? "cancel" : "ok");
    } else if (vdialog *l = g_getlcb_dialog(); dialog_open(l)) {
        if (text != "cancel") {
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
        press(l, text == "cancel" ? "cancel" : "ok");
    } else if (QAbstractButton *b = notice_button(text == "no" ? "No" : "Yes")) {
        b->click();
    } else if (QAbstractButton *ok = notice_button(text == "no" ? "No" : "OK")) {
        ok->click();
    } else {
        say("no question");
        return;
    }
    g_question.clear();
    pump(100);
}

void set_item(const std::string &name, const std::string &text) {
    auto *t = dynamic_cast<vtextitem *>(importgui::find_item(name.c_str()));
    if (!t) {
        say("no item " + name);
        return;
    }
    vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
    vtextitemSetText(t, text.c_str());
    vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
}

void toggle(const std::string &name, int value) {
    auto *t = dynamic_cast<vtoggle *>(importgui::find_item(name.c_str()));
    if (!t) {
        say("no item " + name);
        return;
    }
    if ((vtoggleGetValue(t) != 0) != (value != 0))
        vbuttonPress(t);
}

void choose(const std::string &name, const std::string &entry) {
    vdialogItem *item = importgui::find_item(name.c_str());
    if (auto *menu = dynamic_cast<voptionmenu *>(item)) {
        vmenu *m = voptionmenuGetMenu(menu);
        const int index = m ? g_get_menu_item_index(m, entry.c_str()) : -1;
        if (index < 0) {
            say("no entry " + entry);
            return;
        }
        voptionmenuSetSelection(menu, index);
        vdialogItemNotifyCode(menu, nullptr, vnotifyVALUE);
        return;
    }
    if (auto *group = dynamic_cast<vcontainer *>(item)) {
        int index = 0;
        for (vdialogItem *member : group->items) {
            if (!dynamic_cast<vtoggle *>(member))
                continue;
            if (member->tag && entry == member->tag) {
                g_exclusive_set_value(vdialogItemGetDialog(group), name.c_str(), index);
                return;
            }
            ++index;
        }
    }
    say("no entry " + entry);
}

void show(const std::string &name) {
    vdialogItem *item = importgui::find_item(name.c_str());
    if (auto *t = dynamic_cast<vtextitem *>(item))
        say(name + ": " + vtextitemGetText(t));
    else if (item)
        say(name + ": " + vdialogItemGetTitle(item));
    else
        say("no item " + name);
}

void hidden() {
    std::vector<std::string> names;
    for (vdialogItem *i : vdialogGetAllItems(importgui::front_end().main))
        if (i->tag && !vdialogItemIsShown(i))
            names.emplace_back(i->tag);
    std::sort(names.begin(), names.end());
    std::string line = "hidden:";
    for (const std::string &n : names)
        line += " " + n;
    say(line);
}

std::string progress_text() {
    vdialog *d = importgui::front_end().progress;
    g_progress_info *p = d ? static_cast<g_progress_info *>(vdialogGetData(d)) : nullptr;
    return p && p->text ? vtextitemGetText(p->text) : "";
}

void progress() {
    vdialog *d = importgui::front_end().progress;
    say("progress: " + escaped(progress_text()));
    vdialogItem *box = g_progress_gauge_box(d);
    const auto percent = box ? reinterpret_cast<std::uintptr_t>(vdialogItemGetData(box)) : 0;
    say("gauge: " + std::to_string(percent));
}

void state() {
    vdialog *main = importgui::front_end().main;
    auto enabled = [main](const char *name) {
        return vcommandGetState(main, vnameInternGlobal(name)) == vnameInternGlobal("Enabled");
    };
    say(std::string("go: ") + (enabled("go_importgui") ? "1" : "0"));
    say(std::string("stop: ") + (enabled("progress_stop") ? "1" : "0"));
}

void buttons() {
    vdialog *p = importgui::front_end().progress;
    for (const char *name : {"progress_stop", "progress_close"}) {
        vdialogItem *i = p ? g_item_plus(p, name, __FILE__, __LINE__) : nullptr;
        say(std::string(name) + ": " +
            (!i                        ? "none"
             : vdialogItemIsEnabled(i) ? "enabled"
                                       : "disabled"));
    }
}

template <typename Done> void run_until(double seconds, Done done) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!done() && std::chrono::steady_clock::now() < end)
        pump(50);
    pump(50);
}

void run_steps() {
    std::size_t i = 0;
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    while (i < g_steps.size()) {
        const std::string step = next();
        if (step == "set") {
            const std::string name = next();
            set_item(name, next());
        } else if (step == "toggle") {
            const std::string name = next();
            toggle(name, std::atoi(next().c_str()));
        } else if (step == "choose") {
            const std::string name = next();
            choose(name, next());
        } else if (step == "command") {
            importgui::issue_command(next().c_str());
            pump(50);
        } else if (step == "answer") {
            answer(next());
        } else if (step == "wait") {
            run_until(std::atof(next().c_str()), [] { return !importgui::import_running(); });
        } else if (step == "wait-question") {
            run_until(std::atof(next().c_str()), [] { return question_shown(); });
        } else if (step == "wait-notice") {
            const double seconds = std::atof(next().c_str());
            const std::string text = next();
            run_until(seconds, [&] { return notice_shown(text); });
        } else if (step == "wait-progress") {
            const double seconds = std::atof(next().c_str());
            const std::string text = next();
            run_until(seconds, [&] { return progress_text().find(text) != std::string::npos; });
        } else if (step == "show") {
            show(next());
        } else if (step == "hidden") {
            hidden();
        } else if (step == "progress") {
            progress();
        } else if (step == "state") {
            state();
        } else if (step == "title") {
            say(std::string("title: ") + vwindowGetTitle(importgui::front_end().main));
        } else if (step == "buttons") {
            buttons();
        } else {
            say("unknown step " + step);
        }
    }
    veventStopProcessing();
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char *> words = probe_words::split(argc, argv, "importgui", g_steps);
    ksmguig::set_notice_observer(&on_notice);
    static importgui::ProbeHooks hooks;
    hooks.started = &run_steps;
    hooks.question = &on_question;
    return importgui::importgui_main(static_cast<int>(words.size()) - 1, words.data(), &hooks);
}
