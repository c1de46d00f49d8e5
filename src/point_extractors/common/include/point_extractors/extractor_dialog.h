#pragma once
// The data-source dialog of the XYZ, DXF and raster extractors: the source's file, its datum and
// projection (XYZ and DXF) and a list of height columns, layers or bands, from which OK makes one
// data source per chosen row and hands the chain to the notification function of
// EditDataSourceSpecificationsWithNotify. Modeless, on the GUI thread, one source at a time per
// library.

#include "kestrum/rectify/point_extractor.h"

#include <string>
#include <vector>

struct KSMProjectgridlayerinputinfo;

namespace point_extractors {

struct DialogKind {
    const char *bundle; // the library's resource bundle, registered under its name
    int (*intern)();    // the library's name-interning export
    const char *title;  // the dialog's
    const char *chooser_title;
    int chooser_kind; // of the file chooser
    bool space;       // datum and projection items
    bool layers;      // the DXF dialog's ways: layer rows by selection order and so on
    const char *list_item;
    const char *row_label; // "band=" or "layer="
    const char *resource_failure;
    // The rows of a file; 0 or the recorded error.
    int (*rows)(const std::string &path, std::vector<std::string> &rows);
};

// The dialog function: opens the dialog on the source and returns 0, or the error without
// showing anything.
int open_dialog(const DialogKind &kind, KSMProjectgridlayerinputinfo *source);
// EditDataSourceSpecificationsWithNotify: a new state record with the notification function,
// then edit(source); a failure frees the record again.
int edit_with_notify(KSMProjectgridlayerinputinfo *source, PE_DataSourceNotify notify,
                     int (*edit)(KSMProjectgridlayerinputinfo *));

} // namespace point_extractors
