// The Import Shape File dialog.

#include "shape_import_dialog.h"

#include "style_pictures.h"
#include "ui_font_dialog.h"
#include "ui_shape_import_dialog.h"
#include "ui_style_dialog.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "ksmguig/help.h"

#include <QAction>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <poll.h>
#include <shapefil.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shapeimportgui {

namespace {

constexpr size_t kErrorTextKept = 4096;

std::string text_of(const QString &s) {
    return s.toLocal8Bit().toStdString();
}

QString qtext(const std::string &s) {
    return QString::fromLocal8Bit(s.c_str());
}

std::string replaced_ext(const std::string &path, const char *ext) {
    char *p = KSM_replace_ext(path.c_str(), ext);
    std::string s = p ? p : "";
    safe_free(p);
    return s;
}

// The errno of a failed open for reading, or 0.
int open_error(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return errno ? errno : ENOENT;
    std::fclose(f);
    return 0;
}

void select_exact(QComboBox *list, const QString &name) {
    const int i = list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        list->setCurrentIndex(i);
}

} // namespace

ShapeImportDialog::ShapeImportDialog(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ShapeImportDialog>()) {
    ui_->setupUi(this);
    ui_->verboseCheck->setChecked(false);
    ui_->verboseCheck->hide();
    ui_->buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    ui_->colourSwatch->setFixedSize(kPictureWidth, 18);
    ui_->lineStylePicture->setFixedSize(kPictureWidth, kLinePictureHeight);
    ui_->fillStylePicture->setFixedSize(kPictureWidth, kFillPictureHeight);
    ui_->outputEdit->installEventFilter(this);
    // A window's system menu has no counterpart here: the about entry is in the context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto *about = new QAction(tr("&About shapeimportgui..."), this);
    about->setObjectName("aboutAction");
    addAction(about);
    connect(about, &QAction::triggered, this,
            [this] { box("About shapeimportgui", "shapeimportgui Version 1.0", QMessageBox::Ok); });

    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &ShapeImportDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &ShapeImportDialog::reject);
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this,
            [] { g_ksm_help(nullptr, "SHAPE_FILE_IMPORT"); });
    connect(ui_->inputBrowse, &QPushButton::clicked, this, &ShapeImportDialog::browse_input);
    connect(ui_->outputBrowse, &QPushButton::clicked, this, &ShapeImportDialog::browse_output);
    connect(ui_->attributeCombo, &QComboBox::currentTextChanged, this,
            &ShapeImportDialog::attribute_chosen);
    connect(ui_->labelCheck, &QCheckBox::toggled, this, &ShapeImportDialog::label_toggled);
    connect(ui_->filterCombo, &QComboBox::currentTextChanged, this,
            &ShapeImportDialog::filter_chosen);
    connect(ui_->setFontButton, &QPushButton::clicked, this, &ShapeImportDialog::set_font);
    connect(ui_->setColourButton, &QPushButton::clicked, this, &ShapeImportDialog::set_colour);
    connect(ui_->setLineStyleButton, &QPushButton::clicked, this, [this] { set_style(false); });
    connect(ui_->setFillStyleButton, &QPushButton::clicked, this, [this] { set_style(true); });
}

ShapeImportDialog::~ShapeImportDialog() = default;

void ShapeImportDialog::set_up() {
    char *home = KSM_get_kestrum_dir();
    const std::string kestrum = home ? home : "";
    safe_free(home);
    if (kestrum.empty()) {
        error("Could not build path to Kestrum's GDT directory");
    } else {
        const std::string gdt = kestrum + "/GDT_DATA/";
        ui_->projectionCombo->addItem("GEODETIC");
        for (const std::string &name : table_names(gdt + "project.dat"))
            ui_->projectionCombo->addItem(qtext(name));
        for (const std::string &name : table_names(gdt + "datum.dat"))
            ui_->datumCombo->addItem(qtext(name));
        select_exact(ui_->projectionCombo, "LOCAL");
        select_exact(ui_->datumCombo, "WGS84");
    }
    ui_->rotationEdit->setText(qtext(choices_.rotation));
    ui_->fontEdit->clear();
    QWidget *const off[] = {
        ui_->attributeCombo, ui_->attributeLabel,     ui_->labelCheck,     ui_->fontLabel,
        ui_->fontEdit,       ui_->setFontButton,      ui_->filterLabel,    ui_->filterCombo,
        ui_->valueLabel,     ui_->valueEdit,          ui_->colourLabel,    ui_->setColourButton,
        ui_->lineStyleLabel, ui_->setLineStyleButton, ui_->fillStyleLabel, ui_->setFillStyleButton};
    for (QWidget *w : off)
        w->setEnabled(false);
    ui_->colourSwatch->setPixmap(blank_picture(18));
    show_styles();
}

void ShapeImportDialog::error(const QString &text) {
    box("Error", text, QMessageBox::Ok);
}

void ShapeImportDialog::show_styles() {
    const QColor ink = palette().color(QPalette::WindowText);
    ui_->lineStylePicture->setPixmap(line_style_on_ ? line_style_picture(choices_.line_style, ink)
                                                    : blank_picture(kLinePictureHeight));
    ui_->fillStylePicture->setPixmap(fill_style_on_ ? fill_style_picture(choices_.fill_style, ink)
                                                    : blank_picture(kFillPictureHeight));
    if (ui_->setColourButton->isEnabled()) {
        QPixmap swatch(kPictureWidth, 18);
        swatch.fill(QColor(choices_.red, choices_.green, choices_.blue));
        ui_->colourSwatch->setPixmap(swatch);
    }
}

void ShapeImportDialog::browse_input() {
    const QString path =
        choose_file(false, last_input_dir_, "ESRI Shape File (*.shp)", QStringLiteral("shp"));
    if (path.isEmpty())
        return;
    last_input_dir_ = QFileInfo(path).path();
    ui_->inputEdit->setText(path);
    const std::string input = text_of(path);
    const std::string table = replaced_ext(input, ".dbf");
    for (const std::string &beside : {replaced_ext(input, ".shx"), table}) {
        if (const int e = open_error(beside)) {
            error(QString::fromLocal8Bit(std::strerror(e)));
            return;
        }
    }
    int type = 0;
    if (SHPHandle shp = SHPOpen(input.c_str(), "rb")) {
        SHPGetInfo(shp, nullptr, &type, nullptr, nullptr);
        SHPClose(shp);
    }
    DBFHandle dbf = DBFOpen(table.c_str(), "rb");
    if (!dbf) {
        std::fprintf(stderr, "Could not open attribute file: %s\n", table.c_str());
        end_program(1);
    }
    QStringList fields = {"NONE"};
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        const DBFFieldType t = DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        if (t == FTString || t == FTInteger || t == FTDouble)
            fields << QString::fromLocal8Bit(name);
    }
    DBFClose(dbf);

    for (QComboBox *list : {ui_->attributeCombo, ui_->filterCombo}) {
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(fields);
        list->setCurrentIndex(0);
        list->setEnabled(true);
    }
    ui_->attributeLabel->setEnabled(true);
    ui_->filterLabel->setEnabled(true);
    choices_.attribute = choices_.filter_attribute = "NONE";
    attribute_chosen("NONE");
    filter_chosen("NONE");

    if (shape_is_known(type)) {
        ui_->colourLabel->setEnabled(true);
        ui_->setColourButton->setEnabled(true);
        line_style_on_ = shape_takes_line_style(type);
        fill_style_on_ = shape_takes_fill_style(type);
        ui_->lineStyleLabel->setEnabled(line_style_on_);
        ui_->setLineStyleButton->setEnabled(line_style_on_);
        ui_->fillStyleLabel->setEnabled(fill_style_on_);
        ui_->setFillStyleButton->setEnabled(fill_style_on_);
        show_styles();
    }
    ui_->outputEdit->setText(qtext(replaced_ext(input, ".ksv")));
}

void ShapeImportDialog::browse_output() {
    QString path = choose_file(true, last_output_dir_, "Kestrum Vector File (.ksv) (*.ksv)",
                               QStringLiteral("ksv"));
    if (path.isEmpty())
        return;
    last_output_dir_ = QFileInfo(path).path();
    if (QFileInfo(path).suffix().isEmpty())
        path += ".ksv";
    ui_->outputEdit->setText(path);
}

void ShapeImportDialog::attribute_chosen(const QString &name) {
    choices_.attribute = text_of(name);
    const bool chosen = !name.isEmpty() && name != "NONE";
    ui_->labelCheck->setEnabled(chosen);
    const bool font = chosen && ui_->labelCheck->isChecked();
    ui_->fontLabel->setEnabled(font);
    ui_->fontEdit->setEnabled(font);
    ui_->setFontButton->setEnabled(font);
}

void ShapeImportDialog::label_toggled(bool on) {
    choices_.create_label = on;
    ui_->fontLabel->setEnabled(on);
    ui_->fontEdit->setEnabled(on);
    ui_->setFontButton->setEnabled(on);
    if (on)
        ui_->fontEdit->setText(qtext(choices_.font_name));
}

void ShapeImportDialog::filter_chosen(const QString &name) {
    choices_.filter_attribute = text_of(name);
    const bool chosen = !name.isEmpty() && name != "NONE";
    ui_->valueLabel->setEnabled(chosen);
    ui_->valueEdit->setEnabled(chosen);
}

void ShapeImportDialog::set_font() {
    QDialog dialog(this);
    Ui::FontDialog f;
    f.setupUi(&dialog);
    for (const char *type : kFontTypes)
        f.typeCombo->addItem(type);
    for (int size = 8; size <= 24; ++size)
        f.sizeList->addItem(QString::number(size));
    for (int size = 30; size <= 126; size += 6)
        f.sizeList->addItem(QString::number(size));
    const auto fill_names = [&f](int type) {
        f.nameList->clear();
        for (const std::string &name : font_names(type))
            f.nameList->addItem(qtext(name));
    };
    const int type = font_type_index(choices_.font_type);
    f.typeCombo->setCurrentIndex(type);
    fill_names(type);
    const auto current = f.nameList->findItems(qtext(choices_.font_name), Qt::MatchExactly);
    if (!current.isEmpty())
        f.nameList->setCurrentItem(current.first());
    f.sizeEdit->setText(qtext(choices_.font_size));
    connect(f.typeCombo, &QComboBox::currentIndexChanged, &dialog, [&](int t) {
        fill_names(t);
        f.nameList->setCurrentRow(0);
    });
    connect(f.sizeList, &QListWidget::currentTextChanged, f.sizeEdit, &QLineEdit::setText);
    if (run_dialog(dialog) != QDialog::Accepted)
        return;
    if (QListWidgetItem *name = f.nameList->currentItem())
        choices_.font_name = text_of(name->text());
    choices_.font_type = text_of(f.typeCombo->currentText());
    const std::string size = text_of(f.sizeEdit->text().trimmed());
    choices_.font_size = size.empty() || std::atof(size.c_str()) == 0 ? "8" : size;
    ui_->fontEdit->setText(qtext(choices_.font_name));
}

void ShapeImportDialog::set_colour() {
    QColorDialog dialog(QColor(choices_.red, choices_.green, choices_.blue), this);
    if (run_dialog(dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.currentColor();
    choices_.red = c.red();
    choices_.green = c.green();
    choices_.blue = c.blue();
    show_styles();
}

void ShapeImportDialog::set_style(bool fill) {
    QDialog dialog(this);
    Ui::StyleDialog s;
    s.setupUi(&dialog);
    dialog.setWindowTitle(fill ? tr("Fill Style") : tr("Line Style"));
    const QColor ink = s.styleList->palette().color(QPalette::Text);
    const int count = fill ? kFillStyles : kLineStyles;
    s.styleList->setIconSize(QSize(kPictureWidth, fill ? kFillPictureHeight : kLinePictureHeight));
    for (int i = 0; i < count; ++i)
        s.styleList->addItem(new QListWidgetItem(
            fill ? fill_style_picture(i, ink) : line_style_picture(i, ink), QString::number(i)));
    int &style = fill ? choices_.fill_style : choices_.line_style;
    s.styleList->setCurrentRow(style);
    if (run_dialog(dialog) != QDialog::Accepted || s.styleList->selectedItems().isEmpty())
        return;
    style = s.styleList->currentRow();
    show_styles();
}

bool ShapeImportDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui_->outputEdit && event->type() == QEvent::FocusOut)
        ui_->outputEdit->setText(qtext(completed_output(text_of(ui_->outputEdit->text()))));
    return QDialog::eventFilter(watched, event);
}

void ShapeImportDialog::changeEvent(QEvent *event) {
    // The style pictures are drawn in the palette's text colour.
    if (event->type() == QEvent::PaletteChange && ui_)
        show_styles();
    QDialog::changeEvent(event);
}

void ShapeImportDialog::accept() {
    choices_.input = text_of(ui_->inputEdit->text());
    choices_.output = text_of(ui_->outputEdit->text());
    choices_.rotation = text_of(ui_->rotationEdit->text());
    choices_.filter_value = text_of(ui_->valueEdit->text());
    choices_.projection = text_of(ui_->projectionCombo->currentText());
    choices_.datum = text_of(ui_->datumCombo->currentText());
    choices_.verbose = ui_->verboseCheck->isChecked();
    if (choices_.input.empty()) {
        error("Please specify an input file name");
        return;
    }
    if (open_error(replaced_ext(choices_.input, ".shx"))) {
        error("There is no Shape Index (.shx) file associated with the Shape File you "
              "selected.\nThis index file must be present in the same directory as the Shape "
              "File before the import can proceed.");
        return;
    }
    if (open_error(replaced_ext(choices_.input, ".dbf"))) {
        error("There is no xBase (.dbf) file associated with the Shape File you selected.\nThis "
              "file must be present in the same directory as the Shape File before the import "
              "can proceed.");
        return;
    }
    if (choices_.output.empty()) {
        error("Please specify an output file name");
        return;
    }
    if (!option_values_safe(choices_)) {
        error("Values and attribute names must not contain '|'.");
        return;
    }
    if (QFileInfo::exists(qtext(choices_.output)) &&
        box("Error", "The output dataset already exists. Do you wish to overwrite this file?",
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    char *home = KSM_get_kestrum_dir();
    const std::string program = std::string(home ? home : "") + "/bin/linux/imp_shape";
    safe_free(home);
    std::string errors;
    const int status = run_import(program, import_arguments(choices_), &errors);
    if (status == 0)
        box("shapeimportgui", "Import complete.", QMessageBox::Ok);
    else if (status > 0)
        error(QString("Import failed (status %1).").arg(status) +
              (errors.empty() ? QString() : "\n" + QString::fromLocal8Bit(errors.c_str())));
}

int ShapeImportDialog::run_import(const std::string &program, const std::vector<std::string> &args,
                                  std::string *errors) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ksm_pid pid = 0;
    int in = -1, out = -1, err = -1;
    char message[1022] = {};
    if (ksm_forkexecvp_newgroup(&pid, &in, &out, &err, message, sizeof message, argv.data())) {
        std::fprintf(stderr, "errbuf: %s\n", message);
        error(QString("forkexec failure\n") + QString::fromLocal8Bit(message));
        return -1;
    }
    ::close(in);
    // Both streams are read to their end, so that a talkative import never fills a pipe and
    // waits for us while we wait for it.
    pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open_streams = 2;
    char buffer[4096];
    while (open_streams > 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd &s : streams) {
            if (s.fd < 0 || !(s.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(s.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(s.fd);
                s.fd = -1;
                --open_streams;
            } else if (s.fd == err && errors->size() < kErrorTextKept) {
                errors->append(buffer, std::min(size_t(n), kErrorTextKept - errors->size()));
            }
        }
    }
    for (pollfd &s : streams)
        if (s.fd >= 0)
            ::close(s.fd);
    int status = 0;
    if (KSM_waitpid(pid, &status, -1) != pid) {
        error(QString("waitpid() failed in ksm_run_cmd()\n") + std::strerror(errno));
        return -1;
    }
    return status;
}

QString ShapeImportDialog::choose_file(bool save, const QString &directory, const QString &filter,
                                       const QString &suffix) {
    QFileDialog dialog(this, QString(), directory, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QMessageBox::StandardButton ShapeImportDialog::box(const QString &caption, const QString &text,
                                                   QMessageBox::StandardButtons buttons) {
    QMessageBox message(caption == "Error" ? QMessageBox::Warning : QMessageBox::Information,
                        caption, text, buttons, this);
    return static_cast<QMessageBox::StandardButton>(message.exec());
}

int ShapeImportDialog::run_dialog(QDialog &dialog) {
    return dialog.exec();
}

void ShapeImportDialog::end_program(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace shapeimportgui
