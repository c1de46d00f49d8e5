// The point extractor of vector datasets: the vertices of polylines and polygons and the
// positions of points, each at the height its object's link text gives.

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "point_extractors/extractor_common.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace point_extractors;

namespace {

// The header of the source's vector dataset; no_source without a source.
int vector_header(const KSMProjectgridlayerinputinfo *source, std::string &path,
                  DatasetHeader *&header) {
    // Set before the first test, so the caller's pointer is null rather than stale when there is
    // no source.
    header = nullptr;
    if (source == nullptr)
        return no_source();
    return dataset_header(source, DataType_Vector, ".ksv", path, header);
}

// The number the link text starts with; 0 when it starts with none.
double height_of(const char *text) {
    // std::from_chars skips no blanks and accepts no leading plus, so both are stepped over by
    // hand. " +12.5 m" gives 12.5, because the parse stops at the first character that cannot
    // belong to the number.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    double value = 0;
    const char *end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, value, std::chars_format::general);
    // Text such as "abc" and a number out of range such as "1e999" fail the first test. "inf" and
    // "nan" do parse, but are caught by isfinite, and all of these give 0.
    return r.ec == std::errc() && std::isfinite(value) ? value : 0;
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    return describe_extractor(e, "Vector Map ", ".ksv");
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    return check_dataset_source(source, DataType_Vector, ".ksv");
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    std::string path;
    DatasetHeader *header = nullptr;
    if (int rc = vector_header(source, path, header))
        return rc;
    take_coordspace(source, header);
    if (source->extents == nullptr)
        ea_extents(&source->extents);
    *source->extents = header->vectorinfo.extents;
    // The extents were copied by value, so they outlast the header.
    ef_dshdr(header);
    set_description(source, file_name(path));
    return 0;
}

int OpenDataSource(KSMProjectgridlayerinputinfo *source) {
    std::string path;
    DatasetHeader *header = nullptr;
    if (int rc = vector_header(source, path, header))
        return rc;
    VectorFile *file = nullptr;
    if (eo_vector(&file, header, "r") != 0 || file == nullptr) {
        ef_dshdr(header);
        return kss_error::cannot_open_file(path.c_str());
    }
    // The state here is the VectorFile itself, not the SourceState the raster and text extractors
    // use, so ReadDataSource and CloseDataSource must cast to the same type. The header stays open
    // and is reached later through the file.
    source->private_state = file;
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window) {
    if (source == nullptr)
        return no_source();
    auto *file = static_cast<VectorFile *>(source->private_state);
    if (file == nullptr)
        return kss_error::internal_error(kNotOpened);
    PointArray points(source);
    int rc = 0, line = 0;
    for (;;) {
        VectorObject *o = nullptr;
        int clean = 1;
        char *message = nullptr;
        if (vg_obj(file, &o, &line, &clean, &message) != 1) {
            safe_free(message);
            break;
        }
        if (!clean) {
            // The message has to be used before it is freed, and the object was delivered even
            // though it is not clean, so it is released as well.
            rc = kss_error::internal_error(message ? message : "");
            safe_free(message);
            vf_obj(o);
            break;
        }
        safe_free(message);
        // An object without link text gives no points at all, whereas text that starts with no
        // number puts its points at height 0.
        if (o->attrib != nullptr && o->attrib[0] != '\0') {
            const double z = height_of(o->attrib);
            if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) {
                // All vertices of an object share the one height from its text. A refused point
                // stops the loop through rc.
                for (int32_t k = 0; rc == 0 && k < o->poly.npts; ++k)
                    rc = points.offer(window, o->poly.pts[k].x, o->poly.pts[k].y, z);
            } else if (o->type == VOBJ_POINT) {
                rc = points.offer(window, o->x1, o->y1, z);
            }
        }
        // Freed before rc is tested, so the object is released on the failing path too.
        vf_obj(o);
        if (rc)
            break;
    }
    points.finish();
    return rc;
}

int CloseDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return 0;
    if (auto *file = static_cast<VectorFile *>(source->private_state)) {
        // The header pointer is fetched first, because file must not be read once ec_vector has
        // closed it.
        DatasetHeader *header = file->header;
        ec_vector(file);
        ef_dshdr(header);
    }
    // With the pointer cleared, a second close does nothing and a later read reports that the
    // source is not opened.
    source->private_state = nullptr;
    return 0;
}

} // extern "C"
