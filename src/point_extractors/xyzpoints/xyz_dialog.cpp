// The XYZ extractor's dialog: coordinate space and height columns.

#include "xyz_lines.h"

#include "kestrum/platform/error_codes.h"
#include "point_extractors/extractor_common.h"
#include "point_extractors/extractor_dialog.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>

using namespace point_extractors;

extern "C" int xyzpoints_tagInternNames(void);
extern "C" int XyzpointsSelectProj(KSMProjectgridlayerinputinfo *source);

namespace {

// Comment lines count towards this limit, so a file that begins with 100 of them gives an empty
// list and no error.
constexpr int kScanLines = 100;

// "1: " to "N: " for the N height columns of the first line that is no comment.
int column_rows(const std::string &path, std::vector<std::string> &rows) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kss_error::cannot_open_file(path.c_str());
    char line[xyzpoints::kLineSize];
    int columns = 0, rc = 0;
    for (int i = 0; i < kScanLines && xyzpoints::next_line(file, line); ++i) {
        if (line[0] == '#')
            continue;
        // The first line without "#" decides alone, since the break below follows whatever the
        // result is. A blank line in that place is therefore a failure, not skipped.
        const auto r = xyzpoints::count_columns(line, columns);
        if (r != xyzpoints::LineResult::ok)
            rc = xyzpoints::record_failure(r);
        break;
    }
    std::fclose(file);
    if (rc)
        return rc;
    // Reached only on success, so the caller keeps the old rows when the file cannot be opened or
    // its line cannot be read.
    rows.clear();
    // The line "10 20 5.1 5.3" has two height columns and gives "1: " and "2: ". A line with only
    // x and y gives no rows and still returns 0.
    for (int k = 1; k <= columns; ++k)
        rows.push_back(std::to_string(k) + ": ");
    return 0;
}

// The values are matched by position, so their order has to follow DialogKind. The label "band="
// is the one xyzpoints.cpp reads to choose the height column, so the text must stay the same in
// both places.
const DialogKind kKind{"xyzpoints",
                       xyzpoints_tagInternNames,
                       "XYZ Ascii Projection Details",
                       "Change xyz ascii data source",
                       36,
                       true,
                       false,
                       "band_list",
                       "band=",
                       "Unable to obtain projection chooser from resource file.\n",
                       column_rows};

} // namespace

extern "C" {

int xyzpoints_tagInternNames(void) {
    // "band_list" also stands in kKind, so renaming it here means renaming it there.
    for (const char *name :
         {"options_dialog", "dataset_label", "dataset_text", "dataset_button", "datum_text",
          "datum_button", "projection_text", "projection_button", "band_list", "ok", "cancel"})
        vnameInternGlobal(name);
    return 0;
}

int XyzpointsSelectProj(KSMProjectgridlayerinputinfo *source) {
    return open_dialog(kKind, source);
}

int EditDataSourceSpecifications(KSMProjectgridlayerinputinfo *source) {
    return XyzpointsSelectProj(source);
}

int EditDataSourceSpecificationsWithNotify(KSMProjectgridlayerinputinfo *source,
                                           PE_DataSourceNotify notify) {
    return edit_with_notify(source, notify, EditDataSourceSpecifications);
}

} // extern "C"
