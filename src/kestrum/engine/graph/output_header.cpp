// The header of the dataset that an algorithm is saved as, from the open virtual dataset's output
// grid and bands, with the regions of the datasets the algorithm reads.

#include "kestrum/engine/output_header.h"

#include "layers.h"
#include "pe_context.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/numbers.h"

#include <string>
#include <vector>

namespace {

bool on(const Surface *s) {
    return s != nullptr && !s->TurnedOff;
}

bool same_name_or_empty(const char *a, const char *b) {
    return KSS_strcasecmp(a ? a : "", b ? b : "") == 0;
}

bool named_all(const RegionInfo *r) {
    return r->RegionName != nullptr && KSS_strcasecmp(r->RegionName, "All") == 0;
}

bool raster_layer(const Stream *l) {
    return l->Type >= Stream_Red && l->Type <= Stream_Classification;
}

// Moves every polygon point of the regions from the cells of `from` into the cells of `to`;
// false when a point has no place there.
bool output_header_move_regions(RegionInfo *regions, const DatasetHeader *from,
                                const DatasetHeader *to) {
    for (RegionInfo *r = regions; r != nullptr; r = r->next)
        for (SubRegion *s = r->subregions; s != nullptr; s = s->next)
            for (RegionPoint *p = s->points; p != nullptr; p = p->next) {
                Dscoord at{};
                double x = 0, y = 0;
                if (cvt_cell_to_any_coord(from, p->x, p->y, &to->coordspace, &at) != 0 ||
                    cvt_any_coord_to_cell(&to->coordspace, &at, to, &x, &y) != 0)
                    return false;
                p->x = x;
                p->y = y;
            }
    return true;
}

void append_regions(RasterInfo &info, RegionInfo *list) {
    RegionInfo **tail = &info.regions;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = list;
}

void gather(DatasetHeader *h, const Algorithm *a, std::vector<std::string> &visited);

// The regions of one dataset, moved into the target's cells and appended to its list.
void take_regions_of(DatasetHeader *h, const char *name, std::vector<std::string> &visited,
                     bool *unreadable) {
    DatasetHeader *d = nullptr;
    if (eg_dshdr(&d, name) != 0 || d == nullptr) {
        ef_dshdr(d);
        *unreadable = true;
        return;
    }
    if (d->DataType == DataType_Raster) {
        RasterInfo &r = d->rasterinfo;
        const bool only_all =
            r.regions == nullptr || (r.regions->next == nullptr && named_all(r.regions));
        if (d->algorithm != nullptr && only_all)
            gather(d, d->algorithm, visited);
        if (output_header_move_regions(r.regions, d, h)) {
            append_regions(h->rasterinfo, r.regions);
            r.regions = nullptr;
        }
        if (h->fftinfo.FrequencyLevel <= 0 && d->fftinfo.FrequencyLevel > 0)
            cp_fftinfo_noalloc(&h->fftinfo, &d->fftinfo);
    }
    ef_dshdr(d);
}

void gather(DatasetHeader *h, const Algorithm *a, std::vector<std::string> &visited) {
    bool classified = false;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = on(s) ? s->streams : nullptr; l != nullptr; l = l->next)
            classified |= !l->TurnedOff && (l->Type == Stream_ClassificationDisplay ||
                                            l->Type == Stream_Classification);
    // 1. The regions of every dataset read, once each.
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next) {
        for (const Stream *l = on(s) ? s->streams : nullptr; l != nullptr; l = l->next) {
            if (l->TurnedOff || !raster_layer(l))
                continue;
            const char *name = l->Dataset ? l->Dataset : "";
            bool seen = false;
            for (const std::string &v : visited)
                seen |= same_name_or_empty(v.c_str(), name);
            if (seen)
                continue;
            visited.emplace_back(name);
            bool unreadable = false;
            take_regions_of(h, name, visited, &unreadable);
            if (unreadable)
                break; // the surface's remaining layers are passed over
        }
    }
    // 2. "All" is the whole of this header.
    RasterInfo &info = h->rasterinfo;
    for (RegionInfo **p = &info.regions; *p != nullptr;) {
        if (named_all(*p)) {
            RegionInfo *gone = *p;
            *p = gone->next;
            ef_regioninfo(gone);
        } else {
            p = &(*p)->next;
        }
    }
    setup_all_region(&info);
    if (RegionInfo *first = info.regions) {
        if (!classified && a->OutputFile != nullptr) {
            safe_free(first->SourceDataset);
            first->SourceDataset = KSM_strip_ext(a->OutputFile);
        }
        first->colour = RGBcolour{0xffff, 0xffff, 0xffff};
    }
    // 3. Class regions, numbered by the Classification layers in order.
    int32_t number = 0;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = on(s) ? s->streams : nullptr; l != nullptr; l = l->next) {
            if (l->TurnedOff || l->Type != Stream_Classification)
                continue;
            ++number;
            RGBcolour colour{};
            if (l->colours != nullptr && l->colour_count > 0)
                colour = RGBcolour{l->colours[0], l->colours[1], l->colours[2]};
            auto mark = [&](RegionInfo *r) {
                r->Type = Region_Class;
                r->ClassNumber = number;
                safe_free(r->SourceDataset);
                r->SourceDataset = strsave(l->Dataset ? l->Dataset : "");
                r->colour = colour;
            };
            bool found = false;
            for (RegionInfo *r = info.regions; r != nullptr; r = r->next)
                if (same_name_or_empty(r->RegionName, l->Description)) {
                    mark(r);
                    found = true;
                }
            if (!found) {
                RegionInfo *r = nullptr;
                ea_regioninfo(&r);
                r->RegionName = strsave(l->Description ? l->Description : "");
                mark(r);
                append_regions(info, r);
            }
        }
}

int failed(char **error, const char *text) {
    if (error != nullptr)
        *error = strsave(text ? text : "");
    return 0;
}

void name_band(RasterInfo &r, int32_t &band, const char *name) {
    r.bandids[band++] = BandId{strsave(name ? name : ""), 0.0, strsave(""), strsave("")};
}

} // namespace

extern "C" {

void KSS_setup_dsh_ri_from_alg(DatasetHeader *header, const Algorithm *algorithm) {
    if (header == nullptr || algorithm == nullptr)
        return;
    std::vector<std::string> visited;
    gather(header, algorithm, visited);
}

int PE_setup_output_dsh(VDataset *vds, DatasetHeader **header, char **error) {
    if (error != nullptr)
        *error = nullptr;
    pe_context *c = vds != nullptr ? vds->context : nullptr;
    if (c == nullptr || c->out_header == nullptr || c->algorithm == nullptr)
        return failed(error, "The virtual dataset was not opened for dataset output");
    const Algorithm *a = c->algorithm;
    const DatasetHeader *grid = c->out_header;
    double left = 0, top = 0, right = 0, bottom = 0;
    if (cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, grid, &left, &top) != 0 ||
        cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, grid, &right, &bottom) != 0)
        return failed(error, KSS_error_text());
    const double down = (bottom - top) * grid->rasterinfo.cellinfo.Ydimension;
    const double across = (right - left) * grid->rasterinfo.cellinfo.Xdimension;
    if (a->OutputFile == nullptr)
        return failed(error, "Algorithm output dataset header file specification is NULL");
    // The bands as the dataset output writes them: each raster group of the first surface, then
    // a classes band per surface with a Classification group, then a links band per surface with
    // a dynamic-link group.
    int32_t bands = 0;
    auto has = [&](streamgroup **lists, int32_t s) {
        return lists != nullptr && s < c->surface_count && lists[s] != nullptr;
    };
    for (const streamgroup *g = has(c->raster_groups, 0) ? c->raster_groups[0] : nullptr;
         g != nullptr; g = g->next)
        ++bands;
    for (int32_t s = 0; s < c->surface_count; ++s)
        bands += (has(c->class_groups, s) ? 1 : 0) + (has(c->link_groups, s) ? 1 : 0);
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, a->OutputFile, a->OutputWidth, a->OutputHeight, bands, a->OutputType);
    h->ByteOrder = byteorder();
    cp_coordspace_noalloc(&h->coordspace, &a->coordspace);
    RasterInfo &r = h->rasterinfo;
    r.null_value_set = 1;
    r.NullCellValue = a->NullValue;
    r.cellinfo.Xdimension = across / a->OutputWidth;
    r.cellinfo.Ydimension = down / a->OutputHeight;
    if (cvt_any_coord_to_coord(&a->coordspace, &a->TopLeftCorner, &h->coordspace,
                               &r.RegistrationCoord) != 0) {
        ef_dshdr(h);
        return failed(error, KSS_error_text());
    }
    int32_t band = 0;
    for (const streamgroup *g = has(c->raster_groups, 0) ? c->raster_groups[0] : nullptr;
         g != nullptr; g = g->next)
        name_band(r, band, g->name);
    for (int32_t s = 0; s < c->surface_count; ++s)
        if (has(c->class_groups, s))
            name_band(r, band, "Classified");
    for (int32_t s = 0; s < c->surface_count; ++s)
        if (has(c->link_groups, s))
            name_band(r, band, "Vector");
    KSS_setup_dsh_ri_from_alg(h, a);
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next) {
        const Stream *l = on(s) ? s->streams : nullptr;
        for (; l != nullptr; l = l->next)
            if (!l->TurnedOff && l->Type == Stream_ClassificationDisplay && l->dshdr != nullptr &&
                l->dshdr->SourceDataset != nullptr && l->dshdr->SourceDataset[0] != '\0')
                break;
        if (l != nullptr) {
            h->SourceDataset = strsave(l->dshdr->SourceDataset);
            break;
        }
    }
    *header = h;
    return 1;
}

int PE_setup_output_dsh_mm(MmVDataset *reader, DatasetHeader **header, char **error) {
    return PE_setup_output_dsh(vds_mm_inner(reader), header, error);
}

int PE_setup_picture_dsh(const Algorithm *a, const char *data_path, int bands, int cell_type,
                         double cell_width, double cell_height, DatasetHeader **out) {
    *out = nullptr;
    char *data = KSM_strip_ext(data_path);
    DatasetHeader *header = nullptr;
    const int rc = df_raster_dshdr(&header, data ? data : data_path, a->OutputWidth,
                                   a->OutputHeight, bands, cell_type);
    safe_free(data);
    if (rc != 0 || !header)
        return 0;
    header->DataSetType = DataSetType_KSStorage;
    cp_coordspace_noalloc(&header->coordspace, &a->coordspace);
    RasterInfo &r = header->rasterinfo;
    r.cellinfo.Xdimension = cell_width;
    r.cellinfo.Ydimension = cell_height;
    Dscoord reg{};
    if (cvt_any_coord_to_coord(&a->coordspace, &a->TopLeftCorner, &header->coordspace, &reg) != 0) {
        ef_dshdr(header);
        return 0;
    }
    r.RegistrationCoord = reg;
    const char *names[] = {"Red", "Green", "Blue"};
    for (int b = 0; b < r.NrOfBands && b < 3; b++) {
        safe_free(r.bandids[b].Value);
        r.bandids[b].Value = strsave(names[b]);
    }
    KSS_setup_dsh_ri_from_alg(header, a);
    *out = header;
    for (const Surface *s = a->surfaces; s; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (const Stream *l = s->streams; l; l = l->next)
            if (!l->TurnedOff && l->Type == Stream_ClassificationDisplay && l->dshdr &&
                l->dshdr->SourceDataset && *l->dshdr->SourceDataset) {
                safe_free(header->SourceDataset);
                header->SourceDataset = strsave(l->dshdr->SourceDataset);
                return 1;
            }
    }
    return 1;
}

} // extern "C"
