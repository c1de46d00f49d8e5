// A point extractor for the tests: data sources are text files of "x y z" lines (see
// xyz_text_reader.h). Labels of the data source: "file=" (required), "datum=",
// "projection=" and "cstype=" (EN, LL or RAW; RAW by default). LL files hold degrees.

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "xyz_text_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Serves text files of points to the gridding code through a set of C entry points that share one
// loader. Checking, initialising and opening each read and parse the file afresh, so a bad file is
// refused at whichever comes first. Opening parks the parsed numbers, x y z in turn, in
// private_state; reading filters them into the caller's point array, and closing frees them.
// Reading therefore needs an open first, while initialising fills only the description, coordinate
// space and extents.
constexpr int kGrowth = 10000; // points by which the point array grows

// An absent label and an empty one both give an empty string, so callers test only empty().
std::string label(const KSMProjectgridlayerinputinfo *s, const char *name) {
    char *value = nullptr;
    std::string out;
    if (KSMgrid_get_value_from_label(s->DataSourceSpecification, name, &value) == 0 && value)
        out = value;
    safe_free(value);
    return out;
}

int32_t coordinate_type(const KSMProjectgridlayerinputinfo *s) {
    const std::string t = label(s, "cstype=");
    // The comparison is case-sensitive: "cstype=ll" falls through to RAW, and its degrees would
    // stay unconverted.
    return t == "EN" ? CoordSys_EN : t == "LL" ? CoordSys_LL : CoordSys_RAW;
}

// The points of the data source's file; 0 or the recorded error.
int load(const KSMProjectgridlayerinputinfo *s, std::vector<double> &xyz) {
    char *file = nullptr;
    if (int rc = KSMgrid_get_value_from_label(s->DataSourceSpecification, "file=", &file))
        return rc;
    const std::string path = file;
    // The path is copied first because the error messages below still need it after the label's
    // buffer is gone.
    safe_free(file);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kss_error::cannot_open_file(path.c_str());
    std::stringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    std::string error;
    if (!xyz_text::parse(data.data(), data.size(), xyz, error))
        return kss_error::message_f("%s: %s", path.c_str(), error.c_str());
    // A file of blank lines and comments parses well but is refused here; InitDataSource relies on
    // this when it reads xyz[0].
    if (xyz.empty())
        return kss_error::message_f("%s: no points", path.c_str());
    // Only x and y become radians, so 180 turns into about 3.14159; z keeps its value. Extents and
    // points both come from here and so agree in unit.
    if (coordinate_type(s) == CoordSys_LL)
        for (size_t i = 0; i < xyz.size(); i += 3) {
            xyz[i] *= M_PI / 180;
            xyz[i + 1] *= M_PI / 180;
        }
    return 0;
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    e->description = strsave("XYZ Text");
    e->extension = strsave(".xyz");
    e->version = strsave("1.0");
    return 0;
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *s) {
    std::vector<double> xyz;
    return load(s, xyz);
}

int InitDataSource(KSMProjectgridlayerinputinfo *s) {
    std::vector<double> xyz;
    // Loading comes before the first change to s, so a refused file leaves the record as it was.
    if (int rc = load(s, xyz))
        return rc;
    safe_free(s->description);
    s->description = strsave("XYZ Text");
    if (s->coordspace == nullptr)
        ea_coordspace(&s->coordspace);
    else
        ef_coordspace_contents(s->coordspace);
    const int32_t type = coordinate_type(s);
    const std::string datum = label(s, "datum="), projection = label(s, "projection=");
    s->coordspace->coordinate_type = type;
    // RAW overrides a datum label that is given; the other types fall back to "RAW" only when the
    // label is missing or empty.
    s->coordspace->datum = strsave(type == CoordSys_RAW || datum.empty() ? "RAW" : datum.c_str());
    s->coordspace->projection =
        strsave(type == CoordSys_RAW || projection.empty() ? "RAW" : projection.c_str());
    s->coordspace->units = strsave(type == CoordSys_LL ? "natural" : "METERS");
    s->coordspace->unit_factor = 1.0;
    // The bounds start from a real point, not from zero, so data lying wholly on one side of the
    // origin keeps its true box. Points at the null height count here, though ReadDataSource drops
    // them.
    double xmin = xyz[0], xmax = xyz[0], ymin = xyz[1], ymax = xyz[1];
    for (size_t i = 0; i < xyz.size(); i += 3) {
        xmin = std::min(xmin, xyz[i]);
        xmax = std::max(xmax, xyz[i]);
        ymin = std::min(ymin, xyz[i + 1]);
        ymax = std::max(ymax, xyz[i + 1]);
    }
    if (s->extents == nullptr)
        ea_extents(&s->extents);
    // RAW y runs down: its top-left corner has the smallest y.
    const bool raw = type == CoordSys_RAW;
    // With points (1, 5) and (3, 2), RAW gives corners (1, 2) and (3, 5), the other types (1, 5)
    // and (3, 2).
    s->extents->TopLeftCorner.x = xmin;
    s->extents->TopLeftCorner.y = raw ? ymin : ymax;
    s->extents->BottomRightCorner.x = xmax;
    s->extents->BottomRightCorner.y = raw ? ymax : ymin;
    return 0;
}

int OpenDataSource(KSMProjectgridlayerinputinfo *s) {
    auto *xyz = new std::vector<double>;
    if (int rc = load(s, *xyz)) {
        delete xyz;
        return rc;
    }
    // Ownership passes to s until CloseDataSource, which must run before another open because the
    // pointer is simply replaced.
    s->private_state = xyz;
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *s, Extents *extents) {
    const auto *xyz = static_cast<const std::vector<double> *>(s->private_state);
    if (xyz == nullptr)
        return kss_error::internal_error("Data source not open");
    // Each read replaces the result of the one before. The null pointer also lets the first
    // realloc act as malloc.
    std::free(s->points);
    s->points = nullptr;
    s->point_count = 0;
    int32_t room = 0;
    for (size_t i = 0; i < xyz->size(); i += 3) {
        const double x = (*xyz)[i], y = (*xyz)[i + 1], z = (*xyz)[i + 2];
        // An exact comparison: only a z equal to null_height is left out.
        if (z == s->null_height)
            continue;
        if (extents) {
            const Dscoord &a = extents->TopLeftCorner, &b = extents->BottomRightCorner;
            // Taking the smaller and larger of the two corners makes the test work whichever way y
            // runs. Points on the edge are kept.
            if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x) || y < std::min(a.y, b.y) ||
                y > std::max(a.y, b.y))
                continue;
        }
        if (s->point_count == room) {
            // Room is counted in points of three doubles, so the first step asks for 10000 * 3 * 8
            // = 240000 bytes.
            room += kGrowth;
            void *grown = std::realloc(s->points, static_cast<size_t>(room) * 3 * sizeof(double));
            // The old block stays in s->points when growing fails, so the points gathered so far
            // are still owned by s.
            if (grown == nullptr)
                return kss_error::cannot_allocate(room * 3 * static_cast<int>(sizeof(double)));
            s->points = static_cast<double *>(grown);
        }
        double *p = s->points + 3 * static_cast<size_t>(s->point_count++);
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    return 0;
}

int CloseDataSource(KSMProjectgridlayerinputinfo *s) {
    delete static_cast<std::vector<double> *>(s->private_state);
    // Clearing the pointer makes a later read report that the source is not open, and a second
    // close harmless.
    s->private_state = nullptr;
    return 0;
}

} // extern "C"
