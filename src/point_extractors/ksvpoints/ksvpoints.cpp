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

int not_ksv(const std::string &path) {
    return kss_error::extractor_error(("File '" + path + "' is not in .ksv format\n").c_str());
}

int vector_header(const KSMProjectgridlayerinputinfo *source, std::string &path,
                  DatasetHeader *&header) {
    header = nullptr;
    if (int rc = source_file(source, path))
        return rc;
    if (eg_dshdr(&header, path.c_str()) != 0 || header == nullptr ||
        header->DataType != DataType_Vector) {
        if (header != nullptr)
            ef_dshdr(header);
        header = nullptr;
        return not_ksv(path);
    }
    safe_free(header->coordspace.units);
    header->coordspace.units = strsave("natural");
    return 0;
}

// The number the link text starts with; 0 when it starts with none.
double height_of(const char *text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    double value = 0;
    const char *end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, value, std::chars_format::general);
    return r.ec == std::errc() && std::isfinite(value) ? value : 0;
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    e->description = strsave("Vector Map ");
    e->extension = strsave(".ksv");
    e->version = strsave("1.0");
    return 0;
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    DatasetHeader *header = nullptr;
    const int rc = vector_header(source, path, header);
    if (header != nullptr)
        ef_dshdr(header);
    return rc;
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    DatasetHeader *header = nullptr;
    if (int rc = vector_header(source, path, header))
        return rc;
    if (source->coordspace != nullptr)
        ef_coordspace(source->coordspace);
    source->coordspace = nullptr;
    cp_coordspace(&source->coordspace, &header->coordspace);
    if (source->extents == nullptr)
        ea_extents(&source->extents);
    *source->extents = header->vectorinfo.extents;
    ef_dshdr(header);
    safe_free(source->description);
    source->description = strsave(file_name(path).c_str());
    return 0;
}

int OpenDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    DatasetHeader *header = nullptr;
    if (int rc = vector_header(source, path, header))
        return rc;
    VectorFile *file = nullptr;
    if (eo_vector(&file, header, "r") != 0 || file == nullptr) {
        ef_dshdr(header);
        return kss_error::cannot_open_file(path.c_str());
    }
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
            rc = kss_error::internal_error(message ? message : "");
            safe_free(message);
            vf_obj(o);
            break;
        }
        safe_free(message);
        if (o->attrib != nullptr && o->attrib[0] != '\0') {
            const double z = height_of(o->attrib);
            if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) {
                for (int32_t k = 0; rc == 0 && k < o->poly.npts; ++k)
                    rc = points.offer(window, o->poly.pts[k].x, o->poly.pts[k].y, z);
            } else if (o->type == VOBJ_POINT) {
                rc = points.offer(window, o->x1, o->y1, z);
            }
        }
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
        DatasetHeader *header = file->header;
        ec_vector(file);
        ef_dshdr(header);
    }
    source->private_state = nullptr;
    return 0;
}

} // extern "C"
