// The DXF extractor's dialog: coordinate space and layers.

#include "dxf_points.h"

#include "kestrum/platform/error_codes.h"
#include "point_extractors/extractor_common.h"
#include "point_extractors/extractor_dialog.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>

using namespace point_extractors;

// Declared ahead because kKind takes the address of this function, which is defined further down.
extern "C" int dxfpoints_tagInternNames(void);
extern "C" int DxfpointsSelectProj(KSMProjectgridlayerinputinfo *source);

namespace {

// Adapts the stream-based reader to the path-based rows callback of DialogKind. The stream is
// closed whether or not the reading worked, and the reader's code is passed on.
int layer_rows(const std::string &path, std::vector<std::string> &rows) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kss_error::cannot_open_file(path.c_str());
    const int rc = dxfpoints::layer_rows(file, rows);
    std::fclose(file);
    return rc;
}

// The values go by position, so they must follow the member order of DialogKind; the two true
// values are space and layers.
const DialogKind kKind{"dxfpoints",
                       dxfpoints_tagInternNames,
                       "DXF Dataset Projection/Layer Details",
                       "Change dxf data source",
                       36,
                       true,
                       true,
                       "layer_list",
                       "layer=",
                       "Unable to obtain projection chooser from resource file.\n",
                       layer_rows};

} // namespace

extern "C" {

int dxfpoints_tagInternNames(void) {
    // The list must include the item that kKind names as its list, "layer_list".
    for (const char *name :
         {"options_dialog", "dataset_label", "dataset_text", "dataset_button", "datum_text",
          "datum_button", "projection_text", "projection_button", "layer_list", "ok", "cancel"})
        vnameInternGlobal(name);
    return 0;
}

int DxfpointsSelectProj(KSMProjectgridlayerinputinfo *source) {
    return open_dialog(kKind, source);
}

int EditDataSourceSpecifications(KSMProjectgridlayerinputinfo *source) {
    return DxfpointsSelectProj(source);
}

int EditDataSourceSpecificationsWithNotify(KSMProjectgridlayerinputinfo *source,
                                           PE_DataSourceNotify notify) {
    // Runs the same edit function as the plain entry point, so both ways open the same dialog.
    return edit_with_notify(source, notify, EditDataSourceSpecifications);
}

} // extern "C"
