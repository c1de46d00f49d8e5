// Polygon regions of a raster header from vector annotation objects.

#include "kestrum/algorithms/regions.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/region_list.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

// Turns boxes and polygons of vector objects into polygon regions of a raster header.
// KSS_write_regions walks the object list and passes each object to region_process_obj, which goes
// down into groups, symbols and icons and gives each shape to convert_shape; other types are
// skipped. This list of names lives for one run and decides what a repeated name means: the first
// shape with a name replaces the header's polygon region of that name, and later ones add
// sub-regions to it. Points are converted to cell coordinates before they are stored.
struct RegionNameList {
    std::vector<std::string> names; // most recent first
};

namespace {

struct Report {
    bool on;
    char **text;
    void add(const std::string &line) const {
        if (on)
            strsave_concat(text, line.c_str());
    }
};

// A missing name, an empty one or "(null)" becomes Region_ plus the unnamed number. Names starting
// with "arc" in either case take the number after it: "Arc 12" gives Region_12, and a bare "arc"
// gives Region_0.
std::string region_name(const VectorObject *o, int32_t unnamed) {
    const char *t = o->attrib;
    char text[64];
    if (t == nullptr || *t == '\0' || std::strcmp(t, "(null)") == 0) {
        std::snprintf(text, sizeof text, "Region_%d", unnamed);
        return text;
    }
    if (KSS_strncasecmp(t, "arc", 3) == 0) {
        int number = 0;
        if (std::sscanf(t + 3, " %d", &number) != 1)
            number = 0;
        std::snprintf(text, sizeof text, "Region_%d", number);
        return text;
    }
    return t;
}

RegionInfo *polygon_region(DatasetHeader *h, const std::string &name) {
    for (RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
        if (r->Type == Region_Polygon && r->RegionName != nullptr &&
            KSS_strcasecmp(r->RegionName, name.c_str()) == 0)
            return r;
    return nullptr;
}

// Scales 0..255 to 0..65535, a factor of 257, so 128 becomes 32896. The product is worked out as
// int and does not overflow.
uint16_t component(int16_t c) {
    return static_cast<uint16_t>(c * 65535 / 255);
}

// The region that receives the object's points: one of this conversion, or a new one that
// replaces a polygon region of the same name. Null with *code set when it cannot be found.
RegionInfo *target_region(DatasetHeader *h, const VectorObject *o, const std::string &name,
                          RegionNameList *names, const Report &report, int *code) {
    for (const std::string &n : names->names)
        if (KSS_strcasecmp(n.c_str(), name.c_str()) == 0) {
            if (RegionInfo *r = polygon_region(h, name)) {
                report.add("Adding a sub-region to region: \"" + name + "\"\n");
                return r;
            }
            report.add("An internal logic error occurred (" + name +
                       " was there but could not be found)\n");
            *code = KSS_ERR_CANNOT_FIND_REGION;
            return nullptr;
        }
    names->names.insert(names->names.begin(), name);
    bool replaced = false;
    // Walking by pointer to pointer lets a match be unlinked the same way at the head of the list
    // as further on.
    for (RegionInfo **p = &h->rasterinfo.regions; *p != nullptr; p = &(*p)->next)
        if ((*p)->Type == Region_Polygon && (*p)->RegionName != nullptr &&
            KSS_strcasecmp((*p)->RegionName, name.c_str()) == 0) {
            RegionInfo *old = *p;
            *p = old->next;
            old->next = nullptr;
            ef_regioninfo(old);
            replaced = true;
            break;
        }
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->Type = Region_Polygon;
    r->RegionName = strsave(name.c_str());
    const int16_t *c = o->poly.clr;
    // A component of -1 means that no colour is given, and the region keeps its initial one.
    if (c[0] != -1 && c[1] != -1 && c[2] != -1)
        r->colour = RGBcolour{component(c[0]), component(c[1]), component(c[2])};
    r->next = h->rasterinfo.regions;
    h->rasterinfo.regions = r;
    report.add(std::string(replaced ? "Changing region   : \"" : "Adding new region : \"") + name +
               "\"\n");
    return r;
}

int convert_shape(const CoordSpace *space, DatasetHeader *h, VectorObject *o, RegionNameList *names,
                  int32_t unnamed, const Report &report) {
    if (o->attrib != nullptr && KSS_strcasecmp(o->attrib, "ALL") == 0) {
        report.add(std::string("Vector polygon with the name of \"") + o->attrib +
                   "\" is being ignored\n");
        return 0;
    }
    const bool box = o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX;
    // Tested before target_region runs, so a polygon with too few points leaves an existing region
    // of its name untouched. Boxes use their two corners instead of the point list.
    if (!box && (o->poly.npts < 3 || o->poly.pts == nullptr))
        return 0;
    int code = 0;
    RegionInfo *r = target_region(h, o, region_name(o, unnamed), names, report, &code);
    if (r == nullptr)
        return code;
    auto *sub = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
    sub->next = r->subregions;
    sub->points = nullptr;
    // Linked before any point is converted, so the sub-region belongs to the region even when a
    // conversion fails and returns early.
    r->subregions = sub;
    auto put = [&](double x, double y) -> int {
        Dscoord c{x, y, 0.0};
        double cx = 0, cy = 0;
        int rc = cvt_any_coord_to_cell(space, &c, h, &cx, &cy);
        if (rc != 0)
            return rc;
        auto *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
        *p = RegionPoint{sub->points, cx, cy};
        // Points go in at the head, so the list runs in the reverse of the object's order.
        sub->points = p;
        return 0;
    };
    if (box) {
        Dscoord a{o->x1, o->y1, 0.0}, b{o->x2, o->y2, 0.0};
        double ax = 0, ay = 0, bx = 0, by = 0;
        int rc = cvt_any_coord_to_cell(space, &a, h, &ax, &ay);
        if (rc == 0)
            rc = cvt_any_coord_to_cell(space, &b, h, &bx, &by);
        if (rc != 0)
            return rc;
        // Only two corners are converted; the others combine their cell coordinates, so the box is
        // a rectangle along the raster's lines and cells. The corners are listed going round,
        // which keeps the outline from crossing itself.
        for (const auto &p : {RegionPoint{nullptr, ax, ay}, RegionPoint{nullptr, ax, by},
                              RegionPoint{nullptr, bx, by}, RegionPoint{nullptr, bx, ay}}) {
            auto *q = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
            *q = RegionPoint{sub->points, p.x, p.y};
            sub->points = q;
        }
        return 0;
    }
    for (int32_t i = 0; i < o->poly.npts; ++i)
        if (int rc = put(o->poly.pts[i].x, o->poly.pts[i].y))
            return rc;
    return 0;
}

} // namespace

extern "C" {

void region_free_names(RegionNameList **names) {
    if (names != nullptr) {
        delete *names;
        *names = nullptr;
    }
}

int region_process_obj(const CoordSpace *space, DatasetHeader *h, VectorObject *o,
                       RegionNameList **names, int32_t unnamed, int report, char **report_text) {
    if (o == nullptr)
        return kss_error::invalid_vector_object();
    if (h == nullptr)
        return kss_error::null_dataset_header();
    if (space == nullptr)
        return kss_error::invalid_coordinate_space("");
    if (o->page_flag != 0)
        return kss_error::invalid_vector_object();
    if (o->type < 0 || o->type > VOBJ_LAST_TYPE)
        return kss_error::unknown_vector_object_type("");
    // Made on first use and shared by the whole run, group members included; the caller frees it
    // with region_free_names.
    if (*names == nullptr)
        *names = new RegionNameList;
    const Report r{report != 0 && report_text != nullptr, report_text};
    switch (o->type) {
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        return convert_shape(space, h, o, *names, unnamed, r);
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        for (VectorObject *m = o->group.first; m != nullptr; m = m->next)
            if (int rc = region_process_obj(space, h, m, names, unnamed, report, report_text))
                return rc;
        return 0;
    default:
        return 0;
    }
}

int KSS_write_regions(VectorObject *objects, DatasetHeader *h, const char *file, int replace,
                      int report, char **report_text) {
    if (objects == nullptr)
        return kss_error::invalid_vector_object();
    if (h == nullptr)
        return kss_error::null_dataset_header();
    if (file == nullptr)
        return kss_error::null_file_spec();
    // Copies the class regions in their old order through tail, frees the old list and puts the
    // copies in its place, so polygon regions go. Each old region is cut from the chain before it
    // is freed, its next pointer having been saved.
    if (replace) {
        RegionInfo *kept = nullptr, **tail = &kept;
        for (RegionInfo *r = h->rasterinfo.regions; r != nullptr;) {
            RegionInfo *next = r->next;
            if (r->Type == Region_Class) {
                RegionInfo *copy = nullptr;
                cp_regioninfo(&copy, r);
                copy->next = nullptr;
                *tail = copy;
                tail = &copy->next;
            }
            r->next = nullptr;
            ef_regioninfo(r);
            r = next;
        }
        h->rasterinfo.regions = kept;
        setup_all_region(&h->rasterinfo);
    }
    VectorObject *first = objects;
    // The caller may pass an object from the middle of the list; the run starts at the first one.
    while (first->prev != nullptr)
        first = first->prev;
    RegionNameList *names = nullptr;
    int result = 0;
    // The unnamed number is 0 for the whole run, so unnamed shapes gather in Region_0 as its
    // sub-regions.
    for (VectorObject *o = first; o != nullptr && result == 0; o = o->next)
        result = region_process_obj(&h->coordspace, h, o, &names, 0, report, report_text);
    region_free_names(&names);
    // An error returns before the file is written, though the header in memory keeps the changes
    // made so far.
    if (result != 0)
        return result;
    if (h->algorithm != nullptr)
        reverse_streams_in_alg(h->algorithm);
    return ep_dshdr(h, file);
}

} // extern "C"
