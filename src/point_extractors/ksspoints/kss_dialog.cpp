// The raster extractor's dialog: the bands of the dataset.

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "point_extractors/extractor_common.h"
#include "point_extractors/extractor_dialog.h"
#include "rovuzu/rovuzu.h"

using namespace point_extractors;

extern "C" int ksspoints_tagInternNames(void);
extern "C" int KsspointsSelectBand(KSMProjectgridlayerinputinfo *source);

namespace {

// "%d: " and the band's name, one row per band.
int band_rows(const std::string &path, std::vector<std::string> &rows) {
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, path.c_str()) != 0 || header == nullptr ||
        header->DataType != DataType_Raster) {
        // A dataset that opened but is no raster has still produced a header, which must be given
        // back before the error return.
        if (header != nullptr)
            ef_dshdr(header);
        return not_in_format(path, ".kss");
    }
    // Cleared only once the dataset has proved to be a raster, so a failure leaves the caller's
    // rows as they were.
    rows.clear();
    const RasterInfo &r = header->rasterinfo;
    for (int32_t b = 0; b < r.NrOfBands; ++b) {
        // Both the array of names and a single name may be absent; such a band still gets its row,
        // with nothing after the number.
        const char *id = r.bandids && r.bandids[b].Value ? r.bandids[b].Value : "";
        // Bands count from 0 here but from 1 in the list: index 0 with the name "red" gives "1:
        // red". The row is a copy of the name, which lets the header go afterwards.
        rows.push_back(std::to_string(b + 1) + ": " + id);
    }
    ef_dshdr(header);
    return 0;
}

// The values are matched by position, so their order has to follow DialogKind. band_rows fills the
// list named "band_list", and "band=" is the label that ksspoints.cpp requires when it initialises
// and opens a source.
const DialogKind kKind{"ksspoints",
                       ksspoints_tagInternNames,
                       "Raster Dataset Band Selection",
                       "Change raster data source",
                       12,
                       false,
                       false,
                       "band_list",
                       "band=",
                       "Unable to obtain band chooser from resource file\n",
                       band_rows};

} // namespace

extern "C" {

int ksspoints_tagInternNames(void) {
    for (const char *name : {"options_dialog", "dataset_label", "dataset_text", "dataset_button",
                             "band_list", "band_label", "ok", "cancel"})
        vnameInternGlobal(name);
    return 0;
}

int KsspointsSelectBand(KSMProjectgridlayerinputinfo *source) {
    return open_dialog(kKind, source);
}

int EditDataSourceSpecifications(KSMProjectgridlayerinputinfo *source) {
    return KsspointsSelectBand(source);
}

int EditDataSourceSpecificationsWithNotify(KSMProjectgridlayerinputinfo *source,
                                           PE_DataSourceNotify notify) {
    return edit_with_notify(source, notify, EditDataSourceSpecifications);
}

} // extern "C"
