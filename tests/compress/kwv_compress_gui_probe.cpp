// kwv_compress_gui_probe WORD... -- STEP...
//
// Starts kwv_compress_gui offscreen with the WORDs as its command line (after the program's
// name). Each time the main dialog or the progress dialog opens it runs the steps in order, each
// step and its words as separate arguments, up to the next "next":
//   next               waits for the next dialog to open
//   press ITEM         presses a button of the open dialog (c1001 Cancel, c1 OK); no events run
//   field ITEM TEXT    types the text into a text item and commits it
//   toggle ITEM 0|1    sets a check box as a click would
//   choose ITEM N      selects entry N (from 0) of a drop-down list
//   answer ok|cancel   answers the question on the screen with that button
//   reply yes|no       queues the answer of the next yes/no question (none queued: no)
//   idle SECONDS       runs the event loop
//   hold SECONDS       waits without running events, as a busy GUI thread would
//   dump ITEM          prints "ITEM=" and the item's text
//   title              prints "title: " and the dialog's caption
//   snap FILE [min|1.5] writes a PPM of the progress dialog, resized first when asked
//   look-dark          Fusion with a dark palette from here on
//   drop N FILE...     drops N files on the dialog as another program's drag would
//   typename TEXT      types a name into the open file chooser's name field
//   filetype N         chooses file type N (from 0) in the open file chooser
//   typed              prints "typed=" and the open file chooser's name field
// Every caption the dialog shows is printed as "caption: " when it first appears; each message
// box is printed as "notice: " (line ends as "\n") and confirmed. The exit status is the
// program's.
#include "../support/notice_icons.h"
#include "../support/probe_words.h"
#include "app.h"
#include "ksmguig/ksmguig.h"
#include "notices_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_steps, g_captions;
std::deque<std::string> g_replies;
vdialog *g_dialog = nullptr;
std::size_t g_next_step = 0;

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
    if (!text)
        return;
    say("notice: " + escaped(text));
}

// The icon of each notice that shows: "icon: information" or "icon: warning".
void say_icons() {
    for (const auto &notice : probe_notices::shown_icons())
        say("icon: " + notice.first);
}

void on_caption(const char *text) {
    for (const std::string &c : g_captions)
        if (c == text)
            return;
    g_captions.emplace_back(text);
    say(std::string("caption: ") + text);
}

QWidget *g_dialog_widget = nullptr;

// The open dialog's window, found by its title when the dialog opened (notices carry the same
// program title).
QWidget *dialog_widget() {
    if (g_dialog_widget && g_dialog_widget->isVisible())
        return g_dialog_widget;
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
    g_dialog = dialog;
    g_dialog_widget = nullptr;
    g_dialog_widget = dialog_widget();
    std::size_t &i = g_next_step;
    auto next = [&]() -> std::string { return i < g_steps.size() ? g_steps[i++] : std::string(); };
    while (i < g_steps.size()) {
        const std::string step = next();
        if (step == "next") {
            return;
        } else if (step == "field") {
            const std::string name = next(), value = next();
            if (auto *t = dynamic_cast<vtextitem *>(item(name))) {
                vtextitemSetText(t, value.c_str());
                kwv_compress_gui::probe_change(t, 3);
            } else {
                say("no item " + name);
            }
            pump(20);
        } else if (step == "toggle") {
            const std::string name = next();
            const int value = std::atoi(next().c_str());
            if (auto *t = dynamic_cast<vtoggle *>(item(name))) {
                vtoggleSetValue(t, value);
                kwv_compress_gui::probe_change(t, 1);
            } else {
                say("no item " + name);
            }
            pump(20);
        } else if (step == "choose") {
            const std::string name = next();
            const int entry = std::atoi(next().c_str());
            if (auto *o = dynamic_cast<voptionmenu *>(item(name))) {
                voptionmenuSetSelection(o, entry);
                kwv_compress_gui::probe_change(o, 1);
            } else {
                say("no item " + name);
            }
            pump(20);
        } else if (step == "reply") {
            g_replies.push_back(next());
        } else if (step == "press") {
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
        } else if (step == "hold") {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(static_cast<long>(std::atof(next().c_str()) * 1000)));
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
        } else if (step == "drop") {
            const int n = std::atoi(next().c_str());
            QList<QUrl> urls;
            for (int k = 0; k < n; ++k)
                urls << QUrl::fromLocalFile(QString::fromStdString(next()));
            if (QWidget *w = dialog_widget()) {
                QMimeData mime;
                mime.setUrls(urls);
                const QPointF at(w->width() / 2.0, w->height() / 2.0);
                QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(w, &enter);
                QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(w, &drop);
                if (!enter.isAccepted())
                    say("drop refused");
            }
            pump(20);
        } else if (step == "typename" || step == "filetype" || step == "typed") {
            QFileDialog *fd = nullptr;
            for (QWidget *w : QApplication::allWidgets())
                if (auto *f = qobject_cast<QFileDialog *>(w); f && f->isVisible())
                    fd = f;
            auto *edit = fd ? fd->findChild<QLineEdit *>("fileNameEdit") : nullptr;
            if (!edit) {
                say("no file chooser");
            } else if (step == "typename") {
                edit->setText(QString::fromStdString(next()));
            } else if (step == "filetype") {
                const int n = std::atoi(next().c_str());
                if (auto *types = fd->findChild<QComboBox *>("fileTypeCombo")) {
                    types->setCurrentIndex(n);
                    Q_EMIT types->activated(n);
                    Q_EMIT types->textActivated(types->itemText(n));
                }
            } else {
                say("typed=" + edit->text().toStdString());
            }
            pump(20);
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

void question() {
    pump(20);
    const std::string reply = g_replies.empty() ? "no" : g_replies.front();
    if (!g_replies.empty())
        g_replies.pop_front();
    if (!press_notice_button(QString::fromStdString(reply)))
        say("no question for " + reply);
}

void report_shown() {
    // Earlier warnings may still be open beside it: each is confirmed too.
    pump(20);
    say_icons();
    if (!press_notice_button("OK"))
        say("no message box");
    for (int i = 0; i < 10 && press_notice_button("OK"); ++i)
        pump(20);
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<char *> words = probe_words::split(argc, argv, "kwv_compress_gui", g_steps);
    ksmguig::set_notice_observer(&on_notice);
    static kwv_compress_gui::Hooks hooks;
    hooks.progress_open = &run_steps;
    hooks.caption = &on_caption;
    hooks.report_shown = &report_shown;
    hooks.main_open = &run_steps;
    hooks.question = &question;
    const int status = kwv_compress_gui::kwv_compress_gui_main(static_cast<int>(words.size()) - 1,
                                                               words.data(), &hooks);
    say("status: " + std::to_string(status));
    return status;
}
