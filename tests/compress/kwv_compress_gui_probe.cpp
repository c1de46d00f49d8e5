// kwv_compress_gui_probe WORD... -- STEP...
//
// Starts kwv_compress_gui offscreen with the WORDs as its command line (after the program's
// name). Once the progress dialog is open it runs the steps in order, each step and its words as
// separate arguments:
//   press ITEM         presses a button of the progress dialog (c1001, Cancel); no events run
//   answer ok|cancel   answers the question on the screen with that button
//   idle SECONDS       runs the event loop
//   dump ITEM          prints "ITEM=" and the item's text
//   title              prints "title: " and the dialog's caption
//   snap FILE [min|1.5] writes a PPM of the progress dialog, resized first when asked
//   look-dark          Fusion with a dark palette from here on
// Every caption the dialog shows is printed as "caption: " when it first appears; each message
// box is printed as "notice: " (line ends as "\n") and confirmed. The exit status is the
// program's.
#include "app.h"
#include "glue_internal.h"
#include "ksmguig/ksmguig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_steps, g_captions;
vdialog *g_dialog = nullptr;
bool g_steps_run = false;

std::string escaped(const std::string &text) {
    std::string s;
    for (char c : text)
        s += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return s;
}

void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_notice(const char *text) {
    if (text)
        say("notice: " + escaped(text));
}

void on_caption(const char *text) {
    for (const std::string &c : g_captions)
        if (c == text)
            return;
    g_captions.emplace_back(text);
    say(std::string("caption: ") + text);
}

QWidget *dialog_widget() {
    if (!g_dialog)
        return nullptr;
    const QString title = QString::fromUtf8(vwindowGetTitle(g_dialog));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// A visible button with that text in a window other than the progress dialog.
bool press_notice_button(const QString &label) {
    const QWidget *progress = dialog_widget();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == progress)
            continue;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text().remove('&').compare(label, Qt::CaseInsensitive) == 0) {
                b->click();
                return true;
            }
    }
    return false;
}

void pump(int ms) {
    veventProcessFor(ms);
}

vdialogItem *item(const std::string &name) {
    return g_dialog ? g_item_recurse_plus(g_dialog, name.c_str(), __FILE__, __LINE__) : nullptr;
}

void run_steps(vdialog *dialog) {
    if (g_steps_run)
        return;
    g_steps_run = true;
    g_dialog = dialog;
    std::size_t i = 0;
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    while (i < g_steps.size()) {
        const std::string step = next();
        if (step == "press") {
            const std::string name = next();
            if (auto *b = dynamic_cast<vbutton *>(item(name)))
                vbuttonPress(b);
            else
                say("no item " + name);
        } else if (step == "answer") {
            const std::string label = next();
            pump(50);
            if (!press_notice_button(QString::fromStdString(label)))
                say("no question for " + label);
            pump(20);
        } else if (step == "idle") {
            pump(static_cast<int>(std::atof(next().c_str()) * 1000));
        } else if (step == "dump") {
            const std::string name = next();
            vdialogItem *it = item(name);
            if (auto *t = dynamic_cast<vtextitem *>(it))
                say(name + "=" + escaped(vtextitemGetText(t)));
            else if (it)
                say(name + "=" + escaped(vdialogItemGetTitle(it)));
            else
                say("no item " + name);
        } else if (step == "title") {
            say(std::string("title: ") + (g_dialog ? vwindowGetTitle(g_dialog) : ""));
        } else if (step == "snap") {
            const std::string file = next();
            QWidget *w = dialog_widget();
            if (i < g_steps.size() && (g_steps[i] == "min" || g_steps[i] == "1.5")) {
                const std::string size = next();
                if (w) {
                    const QSize natural = w->sizeHint().expandedTo(w->size());
                    w->resize(size == "min" ? w->minimumSizeHint() : natural * 1.5);
                    pump(50);
                }
            }
            if (!w || !w->grab().save(QString::fromStdString(file), "PPM"))
                say("no snap " + file);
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
}

void report_shown() {
    pump(20);
    if (!press_notice_button("OK"))
        say("no message box");
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char *> words{const_cast<char *>("kwv_compress_gui")};
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at)
        words.push_back(argv[at]);
    for (++at; at < argc; ++at)
        g_steps.emplace_back(argv[at]);
    words.push_back(nullptr);
    ksmguig::set_notice_observer(&on_notice);
    static kwv_compress_gui::Hooks hooks;
    hooks.progress_open = &run_steps;
    hooks.caption = &on_caption;
    hooks.report_shown = &report_shown;
    const int status = kwv_compress_gui::kwv_compress_gui_main(static_cast<int>(words.size()) - 1,
                                                               words.data(), &hooks);
    say("status: " + std::to_string(status));
    return status;
}
