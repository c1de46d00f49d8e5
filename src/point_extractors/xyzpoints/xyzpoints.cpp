// The point extractor of x y height text files: one point a line, the height taken from the
// column that "band=" names (the first by default).

#include "xyz_lines.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "point_extractors/extractor_common.h"

#include <cstdlib>

using namespace point_extractors;

namespace {

constexpr int kTestLines = 100; // the format test looks this far

int not_xyz(const std::string &path) {
    return kss_error::extractor_error(
        ("File '" + path + "' is not in ascii xyz format.\n").c_str());
}

// The format test: 0 with the file's path, or the error.
int format_test(const KSMProjectgridlayerinputinfo *source, std::string &path) {
    FILE *file = nullptr;
    if (int rc = open_source_file(source, file, path))
        return rc;
    char line[xyzpoints::kLineSize];
    bool valid = false;
    // One line that parses is enough, so heading lines before the data do no harm as long as a
    // point follows within the limit. Comment lines use up part of that limit.
    for (int i = 0; i < kTestLines && !valid && xyzpoints::next_line(file, line); ++i) {
        double x, y, z;
        if (line[0] == '#')
            continue;
        const auto r = xyzpoints::parse_line(line, 1, x, y, z);
        if (r == xyzpoints::LineResult::ok)
            valid = true;
        else
            xyzpoints::record_failure(r);
    }
    std::fclose(file);
    return valid ? 0 : not_xyz(path);
}

int band_of(const KSMProjectgridlayerinputinfo *source) {
    // Without the label the first column is used. std::atoi reads the leading digits, so "2,3"
    // gives 2, and text without a number gives 0, for which parse_line finds no height.
    const auto band = label_value(source, "band=");
    return band ? std::atoi(band->c_str()) : 1;
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    return describe_extractor(e, "Ascii XYZ text", ".txt");
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    if (int rc = format_test(source, path))
        return rc;
    set_description(source, file_name(path));
    return 0;
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    // Also covers a null source, so the code below may use the pointer freely.
    if (int rc = CheckIsValidDataSource(source))
        return rc;
    space_from_labels(source);
    std::string path;
    source_file(source, path);
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        kss_error::cannot_open_file(path.c_str());
        return kss_error::extractor_error(KSS_error_text());
    }
    char line[xyzpoints::kLineSize];
    Bounds bounds;
    while (xyzpoints::next_line(file, line)) {
        double x, y, z;
        // Column 1 is parsed whatever "band=" says, since only x and y matter for the extents.
        // Comment lines need no test of their own: a token starting with "#" is no number, so the
        // line is passed over.
        const auto r = xyzpoints::parse_line(line, 1, x, y, z);
        if (r != xyzpoints::LineResult::ok) {
            xyzpoints::record_failure(r);
            continue;
        }
        bounds.add(x, y);
    }
    std::fclose(file);
    if (!bounds.any)
        return kss_error::extractor_error(kNoHeights);
    store_extents(source, bounds);
    set_description(source, name_with_label(source, path, "band=", "Band"));
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window) {
    SourceState *state = nullptr;
    if (int rc = opened_text_state(source, state))
        return rc;
    const int band = band_of(source);
    PointArray points(source);
    // Count and text describe this read alone, so what an earlier read left is dropped. The
    // pointer must be cleared after the free, as it is set again only if a line is skipped.
    source->skipped_lines = 0;
    safe_free(source->first_skipped_line);
    source->first_skipped_line = nullptr;
    char line[xyzpoints::kLineSize];
    while (xyzpoints::next_line(state->file, line)) {
        double x, y, z;
        const auto r = xyzpoints::parse_line(line, band, x, y, z);
        if (r != xyzpoints::LineResult::ok) {
            xyzpoints::record_failure(r);
            // The increment comes after the && and so counts only lines that should have held a
            // point. It yields 0 just once: with three bad lines the count ends at 3 and the first
            // one's text is kept, copied because the buffer is overwritten by the next line.
            if (!xyzpoints::is_comment_or_blank(line) && source->skipped_lines++ == 0)
                source->first_skipped_line = strsave(xyzpoints::without_line_end(line).c_str());
            continue;
        }
        // A refused point ends the read at once, but the array is finished on this way out as
        // well.
        if (int rc = points.offer(window, x, y, z)) {
            points.finish();
            return rc;
        }
    }
    points.finish();
    return 0;
}

KSM_TEXT_EXTRACTOR_ENTRY_POINTS()

} // extern "C"
