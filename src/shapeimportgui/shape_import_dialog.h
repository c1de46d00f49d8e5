#pragma once
// The Import Shape File dialog: the user's choices, and OK running imp_shape on them.

#include "import_command.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <memory>

namespace Ui {
class ShapeImportDialog;
}

namespace shapeimportgui {

class ShapeImportDialog : public QDialog {
  public:
    explicit ShapeImportDialog(QWidget *parent = nullptr);
    ~ShapeImportDialog() override;

    // Fills the lists and sets the first state; the hooks below already answer.
    void set_up();

    // OK: checks the choices, runs the import and reports its end.
    void accept() override;

  protected:
    // What a test replaces: the file chooser (an empty path when cancelled), message boxes, the
    // sub-dialogs' run, and the program's end.
    virtual QString choose_file(bool save, const QString &directory, const QString &filter,
                                const QString &suffix);
    virtual QMessageBox::StandardButton box(const QString &caption, const QString &text,
                                            QMessageBox::StandardButtons buttons);
    virtual int run_dialog(QDialog &dialog);
    [[noreturn]] virtual void end_program(int status);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void browse_input();
    void browse_output();
    void attribute_chosen(const QString &name);
    void label_toggled(bool on);
    void filter_chosen(const QString &name);
    void set_font();
    void set_colour();
    void set_style(bool fill);
    void show_styles();
    void error(const QString &text);
    // The import's status, or -1 after its own message when it could not be run.
    int run_import(const std::string &program, const std::vector<std::string> &args,
                   std::string *errors);

    std::unique_ptr<Ui::ShapeImportDialog> ui_;
    ImportChoices choices_;
    QString last_input_dir_, last_output_dir_;
    bool line_style_on_ = false, fill_style_on_ = false;
};

} // namespace shapeimportgui
