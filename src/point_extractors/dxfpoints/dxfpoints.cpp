// The point extractor of AutoCAD DXF drawings (the ASCII form): the heights of the drawing's
// entities, of one layer when "layer=" names it.

#include "dxf_points.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "point_extractors/extractor_common.h"

using namespace point_extractors;

namespace {

// Closes the file on both outcomes, so a caller gets only the path back and has to open the file
// anew. A reader failure is returned as it is; only a completed search that met no section turns
// into the not-in-format error.
int format_test(const KSMProjectgridlayerinputinfo *source, std::string &path) {
    FILE *file = nullptr;
    if (int rc = open_source_file(source, file, path))
        return rc;
    bool found = false;
    const int rc = dxfpoints::has_section(file, found);
    std::fclose(file);
    if (rc)
        return rc;
    return found ? 0 : not_in_format(path, ".dxf");
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    return describe_extractor(e, "AutoCAD DXF", ".dxf");
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    return format_test(source, path);
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    if (int rc = format_test(source, path))
        return rc;
    space_from_labels(source);
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        kss_error::cannot_open_file(path.c_str());
        return kss_error::extractor_error(KSS_error_text());
    }
    Bounds bounds;
    // With nullopt the pass takes the entities of every layer, while ReadDataSource keeps to the
    // one "layer=" names, so the extents can reach beyond the points read later. The sink returns
    // 0 each time, so a non-zero rc here comes from the reader itself.
    const int rc = dxfpoints::read_points(file, std::nullopt, [&](double x, double y, double) {
        bounds.add(x, y);
        return 0;
    });
    std::fclose(file);
    if (rc)
        return kss_error::extractor_error(KSS_error_text());
    // Leaving before store_extents keeps empty bounds out of the source.
    if (!bounds.any)
        return kss_error::extractor_error(kNoHeights);
    store_extents(source, bounds);
    set_description(source, name_with_label(source, path, "layer=", "Layer"));
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window) {
    SourceState *state = nullptr;
    if (int rc = opened_text_state(source, state))
        return rc;
    PointArray points(source);
    // Without a "layer=" label the optional is empty and all layers are read. A non-zero result of
    // offer stops the pass and comes back as rc.
    const int rc = dxfpoints::read_points(
        state->file, label_value(source, "layer="),
        [&](double x, double y, double z) { return points.offer(window, x, y, z); });
    // Runs after a failed pass too, before the error is handed on.
    points.finish();
    return rc;
}

KSM_TEXT_EXTRACTOR_ENTRY_POINTS()

} // extern "C"
