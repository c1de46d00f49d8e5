// Drives the shape import dialog offscreen, with the program's own code, by steps on the command
// line; the file chooser, the sub-dialogs and the message boxes answer as the steps say, and
// every box prints "box: CAPTION: TEXT".
//
//   input PATH | output TEXT | projection NAME | datum NAME | rotation TEXT | attribute NAME |
//   label 0|1 | font TYPE NAME SIZE | filter NAME | value TEXT | colour R G B | line-style N |
//   fill-style N | ok | answer Yes|No | list projection|datum | enabled

#include "shape_import_dialog.h"

#include "kestrum/vector/font_configuration.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using shapeimportgui::ShapeImportDialog;

// Overrides the points where the dialog would wait for a user. The steps in main() set the members
// below first and then click, and the overrides read them during that click.
class Probe : public ShapeImportDialog {
  public:
    QString next_file;
    // Stays in force for all later boxes until another "answer" step, so "answer No" has to come
    // before the step that raises the question.
    QMessageBox::StandardButton next_answer = QMessageBox::Yes;
    // Fills in the next sub-dialog; it has to be set before the button that opens the dialog is
    // clicked.
    std::function<void(QDialog &)> on_dialog;

  protected:
    QString choose_file(bool, const QString &, const QString &, const QString &) override {
        return next_file;
    }
    QMessageBox::StandardButton box(const QString &caption, const QString &text,
                                    QMessageBox::StandardButtons buttons) override {
        std::printf("box: %s: %s\n", caption.toLocal8Bit().constData(),
                    text.toLocal8Bit().constData());
        std::fflush(stdout);
        // Only a box that offers Yes gets the scripted answer; others are closed with Ok.
        return buttons & QMessageBox::Yes ? next_answer : QMessageBox::Ok;
    }
    // The sub-dialog is never shown or run: the handler sets its controls and the caller is told
    // it was accepted. Without a handler the result is the same as a cancelled dialog. The handler
    // is cleared after use, so one step answers one dialog.
    int run_dialog(QDialog &dialog) override {
        if (!on_dialog)
            return QDialog::Rejected;
        on_dialog(dialog);
        on_dialog = nullptr;
        return QDialog::Accepted;
    }
    [[noreturn]] void end_program(int status) override {
        // Printed first because the base version does not return.
        std::printf("exit: %d\n", status);
        ShapeImportDialog::end_program(status);
    }
};

// Looks up a child by object name and type, and ends the probe with status 2 if there is none, so
// callers use the result without a null check. A widget with the right name but another type
// counts as missing too.
template <class W> W *find(QObject *in, const char *name) {
    W *w = in->findChild<W *>(name);
    if (!w) {
        std::fprintf(stderr, "no %s\n", name);
        std::exit(2);
    }
    return w;
}

void choose(QComboBox *list, const char *what, const char *name) {
    // setCurrentIndex() also works on a disabled list, which a user could not change, so the state
    // is checked here. An unknown name gives index -1, which clears the selection.
    if (!list->isEnabled())
        std::printf("disabled: %s\n", what);
    else
        list->setCurrentIndex(list->findText(name));
}

void click(Probe &p, const char *name) {
    find<QPushButton>(&p, name)->click();
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform when QApplication is constructed, so this has to come before it. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kestrum::load_font_configuration();
    QApplication app(argc, argv);
    // As the program does: Qt takes the user's locale, the import's numbers keep a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    Probe p;
    p.set_up();
    p.show();
    // The controls "enabled" reports, in this order.
    const std::pair<const char *, const char *> controls[] = {{"attribute", "attributeCombo"},
                                                              {"label", "labelCheck"},
                                                              {"font", "setFontButton"},
                                                              {"filter", "filterCombo"},
                                                              {"value", "valueEdit"},
                                                              {"colour", "setColourButton"},
                                                              {"line-style", "setLineStyleButton"},
                                                              {"fill-style", "setFillStyleButton"}};
    // The number of arguments each step takes. A new step needs an entry here as well as a branch
    // in the loop below, or it is refused as a bad step.
    const std::map<std::string, int> arity = {
        {"input", 1},     {"output", 1},     {"projection", 1}, {"datum", 1},  {"rotation", 1},
        {"attribute", 1}, {"label", 1},      {"font", 3},       {"filter", 1}, {"value", 1},
        {"colour", 3},    {"line-style", 1}, {"fill-style", 1}, {"ok", 0},     {"answer", 1},
        {"list", 1},      {"enabled", 0}};
    // No event loop is started: the steps act on the widgets through direct calls, one after the
    // other.
    for (int i = 1; i < argc;) {
        const std::string step = argv[i];
        const auto known = arity.find(step);
        // The step's last argument must not lie beyond argv[argc - 1]. With "colour 1 2" alone,
        // argc is 4 and i is 1, and 1 + 3 > 3 refuses it. Steps before a bad one have already run
        // by then.
        if (known == arity.end() || i + known->second > argc - 1) {
            std::fprintf(stderr, "bad step: %s\n", step.c_str());
            return 2;
        }
        // Points into argv, which outlives the loop, so the handlers below may keep a copy of the
        // pointer.
        char **a = argv + i + 1;
        i += 1 + known->second;
        std::printf("step: %s\n", step.c_str());
        if (step == "input") {
            p.next_file = a[0];
            click(p, "inputBrowse");
        } else if (step == "output") {
            auto *edit = find<QLineEdit>(&p, "outputEdit");
            edit->setText(a[0]);
            // setText() does not make the field lose the focus, so the event is sent by hand;
            // sendEvent() delivers it before returning, and the dialog has reacted when the next
            // step starts.
            QFocusEvent left(QEvent::FocusOut);
            QApplication::sendEvent(edit, &left);
        } else if (step == "projection" || step == "datum") {
            choose(find<QComboBox>(&p, (step + "Combo").c_str()), step.c_str(), a[0]);
        } else if (step == "rotation") {
            find<QLineEdit>(&p, "rotationEdit")->setText(a[0]);
        } else if (step == "attribute") {
            choose(find<QComboBox>(&p, "attributeCombo"), "attribute", a[0]);
        } else if (step == "label") {
            auto *box = find<QCheckBox>(&p, "labelCheck");
            // setChecked() would change a disabled box as well, hence the check.
            if (!box->isEnabled())
                std::printf("disabled: label\n");
            else
                box->setChecked(std::strcmp(a[0], "1") == 0);
        } else if (step == "font") {
            p.on_dialog = [a](QDialog &d) {
                auto *type = find<QComboBox>(&d, "typeCombo");
                // The type is set before the name list is searched, so the name is looked up in
                // the list as it stands for that type. A name not found leaves the current entry
                // selected.
                type->setCurrentIndex(type->findText(a[0]));
                auto *names = find<QListWidget>(&d, "nameList");
                const auto found = names->findItems(a[1], Qt::MatchExactly);
                if (!found.isEmpty())
                    names->setCurrentItem(found.first());
                find<QLineEdit>(&d, "sizeEdit")->setText(a[2]);
            };
            click(p, "setFontButton");
        } else if (step == "filter") {
            choose(find<QComboBox>(&p, "filterCombo"), "filter", a[0]);
        } else if (step == "value") {
            find<QLineEdit>(&p, "valueEdit")->setText(a[0]);
        } else if (step == "colour") {
            p.on_dialog = [a](QDialog &d) {
                // The cast is unchecked: it relies on the colour button opening a QColorDialog.
                static_cast<QColorDialog &>(d).setCurrentColor(
                    QColor(std::atoi(a[0]), std::atoi(a[1]), std::atoi(a[2])));
            };
            click(p, "setColourButton");
        } else if (step == "line-style" || step == "fill-style") {
            const int row = std::atoi(a[0]);
            // Both style dialogs call their list "styleList", so one handler serves the two steps.
            p.on_dialog = [row](QDialog &d) {
                find<QListWidget>(&d, "styleList")->setCurrentRow(row);
            };
            click(p, step == "line-style" ? "setLineStyleButton" : "setFillStyleButton");
        } else if (step == "ok") {
            find<QDialogButtonBox>(&p, "buttons")->button(QDialogButtonBox::Ok)->click();
        } else if (step == "answer") {
            // Any word other than "Yes" counts as No.
            p.next_answer = std::strcmp(a[0], "Yes") == 0 ? QMessageBox::Yes : QMessageBox::No;
        } else if (step == "list") {
            auto *list = find<QComboBox>(&p, (std::string(a[0]) + "Combo").c_str());
            for (int k = 0; k < list->count(); ++k)
                std::printf("entry: %s\n", list->itemText(k).toLocal8Bit().constData());
            std::printf("selected: %s\n", list->currentText().toLocal8Bit().constData());
        } else if (step == "enabled") {
            std::string names;
            // A control inside a disabled parent counts as disabled too. The names are joined by
            // commas, for example "attribute,label".
            for (const auto &[name, object] : controls)
                if (find<QWidget>(&p, object)->isEnabled())
                    names += (names.empty() ? "" : ",") + std::string(name);
            std::printf("enabled: %s\n", names.c_str());
        }
        // Output to a pipe is buffered, so each step is flushed to keep its lines if a later step
        // ends the process abruptly.
        std::fflush(stdout);
    }
    return 0;
}
