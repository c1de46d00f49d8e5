// The toolkit's file and colour choosers: Qt's dialogs embedded in toolkit dialogs.
#include "rovuzu/vchooser.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Puts one of Qt's dialogs inside a chooser's window, filling it.
void embed(vdialog *chooser, QDialog *dialog) {
    QWidget *root = chooser->root->peer->widget;
    // Makes the dialog an ordinary child widget instead of a window of its own, so that the layout
    // can place it. Changing the flags hides a widget, hence the show() at the end.
    dialog->setWindowFlags(Qt::Widget);
    auto *l = new QVBoxLayout(root);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(dialog);
    QObject::connect(dialog, &QDialog::rejected, dialog, [chooser] { vwindowClose(chooser); });
    dialog->show();
}

// Builds Qt's dialog at first use and finds it again among the root's children afterwards, so the
// handlers are connected once per chooser. The root owns the dialog.
QFileDialog *file_dialog(vfilechsr *c) {
    QWidget *root = c->root->peer->widget;
    auto *fd = root->findChild<QFileDialog *>();
    if (!fd) {
        fd = new QFileDialog(root);
        // A platform dialog could not be embedded, and it would lack the "fileNameEdit" field that
        // the typed-name functions look up.
        fd->setOption(QFileDialog::DontUseNativeDialog);
        QObject::connect(fd, &QFileDialog::fileSelected, fd,
                         [c](const QString &f) { vfilechsrChoose(c, f.toUtf8().constData()); });
        QObject::connect(fd, &QFileDialog::filterSelected, fd, [c, fd](const QString &f) {
            const int index = static_cast<int>(fd->nameFilters().indexOf(f));
            // Ignores a filter that is already current, as well as signals raised while the dialog
            // is hidden, so only a new pick by the user reaches vfilechsrSelectFilter.
            if (index >= 0 && index != c->filter && fd->isVisible())
                vfilechsrSelectFilter(c, index);
        });
        embed(c, fd);
    }
    return fd;
}

// Stands in the INIT slot in place of the dialog's own method, so it has to run the base set-up
// itself, and first, so that the title and size set here are the ones that remain.
void file_init(vobject *obj) {
    rovuzu::dialog_base_init(obj);
    auto *c = static_cast<vfilechsr *>(obj);
    c->title = "Choose a file";
    c->rect.w = 560;
    c->rect.h = 400;
}

QColorDialog *colour_dialog(vcolorchsr *c) {
    QWidget *root = c->root->peer->widget;
    auto *cd = root->findChild<QColorDialog *>();
    if (!cd) {
        cd = new QColorDialog(root);
        cd->setOption(QColorDialog::DontUseNativeDialog);
        QObject::connect(cd, &QColorDialog::colorSelected, cd, [c](const QColor &q) {
            QRgba64 v = q.rgba64();
            vcolorSpec s;
            // The channels are passed on with 16 bits each, 0 to 65535; alpha is dropped.
            vcolorSetSpecRGB(&s, v.red(), v.green(), v.blue());
            vcolorchsrChoose(c, &s);
        });
        embed(c, cd);
    }
    return cd;
}

void colour_init(vobject *obj) {
    rovuzu::dialog_base_init(obj);
    auto *c = static_cast<vcolorchsr *>(obj);
    c->title = "Color Chooser";
    c->rect.w = 520;
    c->rect.h = 420;
}

} // namespace

// Built once, at the first call. The kind makes construct_kind allocate a vfilechsr, which the
// casts in file_init and vfilechsrCreate rely on.
const vclass *vfilechsrGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k =
            rovuzu::builtin_class("vfilechsr", vdialogGetDefaultClass(), vobjectKind::FileChooser);
        vclassSet(k, vobjectINIT, &file_init);
        return k;
    }();
    return c;
}

const vclass *vcolorchsrGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = rovuzu::builtin_class("vcolorchsr", vdialogGetDefaultClass(),
                                          vobjectKind::ColorChooser);
        vclassSet(k, vobjectINIT, &colour_init);
        return k;
    }();
    return c;
}

vfilechsr *vfilechsrCreate() {
    rovuzu::ensure_started();
    return static_cast<vfilechsr *>(vobjectCreate(vfilechsrGetDefaultClass()));
}
void vfilechsrDestroy(vfilechsr *c) {
    vobjectDestroy(c);
}
void vfilechsrSetMode(vfilechsr *c, int mode) {
    c->mode = mode;
}
void vfilechsrSetDirectory(vfilechsr *c, const char *dir) {
    c->directory = dir ? dir : "";
}
// The pointer reaches into the chooser's own string: it is good only until the directory changes
// or the chooser is destroyed.
const char *vfilechsrGetDirectory(const vfilechsr *c) {
    return c->directory.c_str();
}
void vfilechsrSetFileName(vfilechsr *c, const char *name) {
    c->fileName = name ? name : "";
}
const char *vfilechsrGetFileName(const vfilechsr *c) {
    return c->fileName.c_str();
}
void vfilechsrAddFilter(vfilechsr *c, const char *description, const char *patterns) {
    c->filters.emplace_back(description ? description : "", patterns ? patterns : "*");
}
// Only stores the index, without a range check or a notification; vfilechsrOpen ignores one that
// is out of range. vfilechsrSelectFilter is the call that acts at once.
void vfilechsrSetFilter(vfilechsr *c, int index) {
    c->filter = index;
}
void vfilechsrSetApply(vfilechsr *c, vfilechsrApply apply) {
    c->apply = apply;
}

void vfilechsrSetFilterNotify(vfilechsr *c, vfilechsrFilterNotify notify) {
    c->filterNotify = notify;
}

void vfilechsrSelectFilter(vfilechsr *c, int index) {
    if (index < 0 || index >= static_cast<int>(c->filters.size()))
        return;
    // Stored before Qt's dialog is touched, so that the filterSelected handler finds the index
    // already current and does not call back into this function.
    c->filter = index;
    QFileDialog *fd = file_dialog(c);
    const QStringList filters = fd->nameFilters();
    if (index < filters.size() && fd->selectedNameFilter() != filters[index])
        fd->selectNameFilter(filters[index]);
    // Runs for a pick by the user and for a call from the program alike, even when the index was
    // already selected.
    if (c->filterNotify)
        c->filterNotify(c, index);
}

// While the chooser is open this is the text in Qt's name field, which may not have been accepted
// yet; otherwise it is the stored name.
std::string vfilechsrGetTypedName(vfilechsr *c) {
    if (auto *edit = file_dialog(c)->findChild<QLineEdit *>("fileNameEdit"); edit && c->open)
        return edit->text().toStdString();
    return c->fileName;
}

void vfilechsrSetTypedName(vfilechsr *c, const char *name) {
    const QString text = QString::fromUtf8(name ? name : "");
    if (auto *edit = file_dialog(c)->findChild<QLineEdit *>("fileNameEdit"); edit && c->open)
        edit->setText(text);
    else
        c->fileName = name ? name : "";
}

void vfilechsrOpen(vfilechsr *c) {
    QFileDialog *fd = file_dialog(c);
    fd->setAcceptMode(c->mode == vfilechsrSAVE ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd->setFileMode(c->mode == vfilechsrDIRECTORY ? QFileDialog::Directory
                    : c->mode == vfilechsrSAVE    ? QFileDialog::AnyFile
                                                  : QFileDialog::ExistingFile);
    QStringList filters;
    for (auto &f : c->filters)
        filters << QString::fromStdString(f.first + " (" + f.second + ")");
    // Each entry takes Qt's form, with the patterns in brackets: "Images" and "*.tif *.img" become
    // "Images (*.tif *.img)". Without entries, Qt's dialog keeps the filters it has.
    if (!filters.isEmpty()) {
        fd->setNameFilters(filters);
        if (c->filter >= 0 && c->filter < filters.size())
            fd->selectNameFilter(filters[c->filter]);
    }
    // vfilechsrChoose fills both fields, so a later opening starts from the last choice. The
    // directory goes first because that stored name has no directory part.
    if (!c->directory.empty())
        fd->setDirectory(QString::fromStdString(c->directory));
    if (!c->fileName.empty())
        fd->selectFile(QString::fromStdString(c->fileName));
    vwindowSetTitle(c, c->title.c_str());
    vwindowOpen(c);
}

void vfilechsrChoose(vfilechsr *c, const char *path) {
    std::string p = path ? path : "";
    auto slash = p.rfind('/');
    if (slash != std::string::npos) {
        // "/data/a.img" gives "/data" and "a.img". For "/a.img" the slash is at 0, so one
        // character is kept and the directory is "/" rather than empty. A path without a slash
        // leaves the directory as it was.
        c->directory = p.substr(0, slash ? slash : 1);
        c->fileName = p.substr(slash + 1);
    } else {
        c->fileName = p;
    }
    // The fields are set by now, so the callback can read them from the chooser. Returning 0 skips
    // the close; a callback that returns anything else must leave the chooser alive, since it is
    // closed next.
    bool close = c->apply ? c->apply(c, p.c_str()) != 0 : true;
    if (close)
        vwindowClose(c);
}

vcolorchsr *vcolorchsrCreate() {
    rovuzu::ensure_started();
    return static_cast<vcolorchsr *>(vobjectCreate(vcolorchsrGetDefaultClass()));
}
void vcolorchsrDestroy(vcolorchsr *c) {
    vobjectDestroy(c);
}
void vcolorchsrSetColor(vcolorchsr *c, const vcolorSpec *s) {
    c->color = *s;
    QColorDialog *cd = colour_dialog(c);
    // The inverse of the colorSelected handler: 16-bit channels go back in, with alpha at its
    // opaque default.
    cd->setCurrentColor(QColor::fromRgba64(vcolorGetSpecRGBRed(s), vcolorGetSpecRGBGreen(s),
                                           vcolorGetSpecRGBBlue(s)));
}
void vcolorchsrGetColor(const vcolorchsr *c, vcolorSpec *s) {
    *s = c->color;
}
void vcolorchsrSetApply(vcolorchsr *c, vcolorchsrApply apply) {
    c->apply = apply;
}
void vcolorchsrSetSelectionMethod(vcolorchsr *c, int method) {
    c->selectionMethod = method;
}
void vcolorchsrOpen(vcolorchsr *c) {
    // Called for its effect: it builds and embeds Qt's dialog, so that the window has its content
    // when it opens.
    colour_dialog(c);
    vwindowSetTitle(c, c->title.c_str());
    vwindowOpen(c);
}
// Stores the colour before the callback runs, so that vcolorchsrGetColor already returns it there.
// The window is left as it is.
void vcolorchsrChoose(vcolorchsr *c, const vcolorSpec *s) {
    c->color = *s;
    if (c->apply)
        c->apply(c, s);
}
