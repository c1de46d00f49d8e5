// shapeimportgui: the Import Shape File dialog; the program ends when the dialog closes.

#include "shape_import_dialog.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    shapeimportgui::ShapeImportDialog dialog;
    dialog.set_up();
    dialog.exec();
    return 0;
}
