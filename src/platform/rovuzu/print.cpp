// The page set-up dialog of a printer (see rovuzu/vprint.h).
#include "kit_qt.h"
#include "rovuzu/vprint.h"
#include "rovuzu/vwindow.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QWidget>

// Runs a modal page set-up dialog preloaded from the caller's orientation and paper, and writes
// the choices back only when the user accepts. A cancelled dialog returns 0 with both values
// untouched. Either pointer may be null, which skips that setting in both directions.
int vprintPageSetup(vwindow *parent, const char *printer, int *orientation, std::string *paper) {
    QPrinter p(QPrinter::HighResolution);
    if (printer && *printer)
        p.setPrinterName(QString::fromUtf8(printer));
    if (orientation)
        p.setPageOrientation(*orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (paper && !paper->empty()) {
        // A page-size name first ("A4", "Letter"), else a CUPS media name ("iso_a4_210x297mm").
        const QString key = QString::fromStdString(*paper);
        QPageSize size;
        // The first match ends the loop. With "iso_a4_210x297mm" the key "A4" is sought as "_a4_";
        // the underscores keep a short key from matching inside a longer word. Without a match the
        // printer's own size stands.
        for (int id = 0; id <= int(QPageSize::LastPageSize) && !size.isValid(); ++id) {
            const auto s = QPageSize::PageSizeId(id);
            if (QPageSize::key(s).compare(key, Qt::CaseInsensitive) == 0 ||
                key.contains(QStringLiteral("_") + QPageSize::key(s).toLower() +
                             QStringLiteral("_")))
                size = QPageSize(s);
        }
        if (size.isValid())
            p.setPageSize(size);
    }
    QWidget *owner = parent ? rovuzu_widget_of(parent) : nullptr;
    QPageSetupDialog dialog(&p, owner);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    if (orientation)
        *orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    if (paper)
        *paper = p.pageLayout().pageSize().key().toStdString();
    return 1;
}
