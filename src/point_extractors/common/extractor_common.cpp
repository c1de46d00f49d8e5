#include "point_extractors/extractor_common.h"

#include "kestrum/engine/mmvds.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"

#include <new>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace point_extractors {

namespace {
constexpr int32_t kGrowth = 10000;
}

std::optional<std::string> label_value(const KSMProjectgridlayerinputinfo *source,
                                       const char *label) {
    if (source == nullptr || source->DataSourceSpecification == nullptr)
        return std::nullopt;
    const size_t n = std::strlen(label);
    for (char *const *e = source->DataSourceSpecification; *e; ++e)
        if (std::strncmp(*e, label, n) == 0 && (*e)[n] != '\0')
            return std::string(*e + n);
    return std::nullopt;
}

int required_label(const KSMProjectgridlayerinputinfo *source, const char *label,
                   std::string &value) {
    char *text = nullptr;
    const int rc = KSMgrid_get_value_from_label(source->DataSourceSpecification, label, &text);
    if (rc == 0 && text != nullptr)
        value = text;
    safe_free(text);
    return rc;
}

std::string file_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t coordinate_type_of(const std::string &name) {
    if (strcasecmp(name.c_str(), "RAW") == 0)
        return CoordSys_RAW;
    if (strcasecmp(name.c_str(), "Latitude/Longitude") == 0)
        return CoordSys_LL;
    return CoordSys_EN;
}

void space_from_labels(KSMProjectgridlayerinputinfo *source) {
    if (source->coordspace == nullptr)
        ea_coordspace(&source->coordspace);
    else
        ef_coordspace_contents(source->coordspace);
    CoordSpace *space = source->coordspace;
    const auto datum = label_value(source, "datum=");
    const auto projection = label_value(source, "projection=");
    const auto type = label_value(source, "cstype=");
    space->datum = strsave(datum ? datum->c_str() : "RAW");
    space->projection = strsave(projection ? projection->c_str() : "RAW");
    space->coordinate_type = type ? coordinate_type_of(*type) : CoordSys_RAW;
    space->units = strsave("natural");
    space->rotation = 0;
    space->unit_factor = 1;
}

void store_extents(KSMProjectgridlayerinputinfo *source, double xmin, double ymin, double xmax,
                   double ymax) {
    if (source->extents == nullptr)
        ea_extents(&source->extents);
    const bool raw =
        source->coordspace == nullptr || source->coordspace->coordinate_type == CoordSys_RAW;
    Extents *e = source->extents;
    e->TopLeftCorner.x = xmin;
    e->TopLeftCorner.y = raw ? ymin : ymax;
    e->BottomRightCorner.x = xmax;
    e->BottomRightCorner.y = raw ? ymax : ymin;
}

bool inside(const Extents *window, double x, double y) {
    if (window == nullptr)
        return true;
    const Dscoord &a = window->TopLeftCorner, &b = window->BottomRightCorner;
    return a.x <= x && x <= b.x && std::min(a.y, b.y) <= y && y <= std::max(a.y, b.y);
}

PointArray::PointArray(KSMProjectgridlayerinputinfo *source) : source_(source) {
    source_->point_count = 0;
}

int PointArray::add(double x, double y, double z) {
    if (count_ % kGrowth == 0) {
        const size_t room = static_cast<size_t>(count_) + kGrowth;
        void *grown = std::realloc(source_->points, room * 3 * sizeof(double));
        if (grown == nullptr)
            return kss_error::extractor_error("realloc failed");
        source_->points = static_cast<double *>(grown);
    }
    double *p = source_->points + 3 * static_cast<size_t>(count_++);
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return 0;
}

int PointArray::offer(const Extents *window, double x, double y, double z) {
    if (!inside(window, x, y) || z == source_->null_height)
        return 0;
    return add(x, y, z);
}

void PointArray::finish() {
    source_->point_count = count_;
}

int no_source() {
    return kss_error::internal_error(kNoSource);
}

void set_description(KSMProjectgridlayerinputinfo *source, const std::string &text) {
    safe_free(source->description);
    source->description = strsave(text.c_str());
}

std::string name_with_label(const KSMProjectgridlayerinputinfo *source, const std::string &path,
                            const char *label, const char *caption) {
    std::string text = file_name(path);
    if (const auto value = label_value(source, label))
        text += std::string(", ") + caption + ": " + *value;
    return text;
}

void take_coordspace(KSMProjectgridlayerinputinfo *source, const DatasetHeader *header) {
    if (source->coordspace != nullptr)
        ef_coordspace(source->coordspace);
    source->coordspace = nullptr;
    cp_coordspace(&source->coordspace, &header->coordspace);
}

int check_dataset_source(const KSMProjectgridlayerinputinfo *source, int32_t data_type,
                         const char *format) {
    if (source == nullptr)
        return no_source();
    std::string path;
    DatasetHeader *header = nullptr;
    const int rc = dataset_header(source, data_type, format, path, header);
    if (header != nullptr)
        ef_dshdr(header);
    return rc;
}

int opened_text_state(const KSMProjectgridlayerinputinfo *source, SourceState *&state) {
    if (source == nullptr)
        return no_source();
    state = state_of(source);
    if (state == nullptr || state->file == nullptr)
        return kss_error::internal_error(kNotOpened);
    return 0;
}

} // namespace point_extractors

namespace point_extractors {

int ensure_state(KSMProjectgridlayerinputinfo *source, SourceState *&state) {
    state = state_of(source);
    if (state != nullptr)
        return 0;
    state = new (std::nothrow) SourceState;
    if (state == nullptr)
        return kss_error::cannot_allocate(static_cast<int>(sizeof(SourceState)));
    source->private_state = state;
    return 0;
}

void free_state(KSMProjectgridlayerinputinfo *source) {
    SourceState *state = state_of(source);
    if (state == nullptr)
        return;
    if (state->file != nullptr)
        std::fclose(state->file);
    if (state->reader != nullptr)
        vds_mmclose(&state->reader);
    if (state->header != nullptr)
        ef_dshdr(state->header);
    delete state;
    source->private_state = nullptr;
}

int open_source_file(const KSMProjectgridlayerinputinfo *source, FILE *&file, std::string &path) {
    if (int rc = source_file(source, path))
        return rc;
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kss_error::cannot_open_file(path.c_str());
    return 0;
}

} // namespace point_extractors

namespace point_extractors {

void Bounds::add(double x, double y) {
    xmin = any ? std::min(xmin, x) : x;
    xmax = any ? std::max(xmax, x) : x;
    ymin = any ? std::min(ymin, y) : y;
    ymax = any ? std::max(ymax, y) : y;
    any = true;
}

int describe_extractor(point_extractor *e, const char *description, const char *extension) {
    e->description = strsave(description);
    e->extension = strsave(extension);
    e->version = strsave("1.0");
    return 0;
}

int open_text_source(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    FILE *file = nullptr;
    std::string path;
    if (int rc = open_source_file(source, file, path))
        return rc;
    SourceState *state = nullptr;
    if (int rc = ensure_state(source, state)) {
        std::fclose(file);
        return rc;
    }
    if (state->file != nullptr)
        std::fclose(state->file);
    state->file = file;
    return 0;
}

int not_in_format(const std::string &path, const char *format) {
    return kss_error::extractor_error(
        ("File '" + path + "' is not in " + format + " format\n").c_str());
}

int dataset_header(const KSMProjectgridlayerinputinfo *source, int32_t data_type,
                   const char *format, std::string &path, DatasetHeader *&header) {
    header = nullptr;
    if (int rc = source_file(source, path))
        return rc;
    if (eg_dshdr(&header, path.c_str()) != 0 || header == nullptr ||
        header->DataType != data_type) {
        if (header != nullptr)
            ef_dshdr(header);
        header = nullptr;
        return not_in_format(path, format);
    }
    safe_free(header->coordspace.units);
    header->coordspace.units = strsave("natural");
    return 0;
}

} // namespace point_extractors
