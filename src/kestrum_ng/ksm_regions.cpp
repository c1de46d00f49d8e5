#include "kestrum_ng/ksm_regions.h"

#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cmath>

namespace {

size_t pairs(const std::vector<double> &x, const std::vector<double> &y) {
    return std::min(x.size(), y.size());
}

void free_points(RPointNode *point) {
    while (point != nullptr) {
        RPointNode *next = point->next;
        safe_free(point);
        point = next;
    }
}

} // namespace

// ---- CKSMRegionInfo ----

CKSMRegionInfo::CKSMRegionInfo(RegionInfo *region) {
    m_record = region;
    m_ownTheMem = false;
}

CKSMRegionInfo::CKSMRegionInfo(const CKSMRegionInfo &other) : CKSMRecordWrapper<RegionInfo>() {
    m_record = other.m_record;
    m_ownTheMem = other.m_ownTheMem;
}

CKSMRegionInfo::~CKSMRegionInfo() {
    // A view: the region stays with its owner.
    m_record = nullptr;
}

void CKSMRegionInfo::Free(RegionInfo *record) {}

void CKSMRegionInfo::Copy(RegionInfo **target, RegionInfo *source) {}

void CKSMRegionInfo::AllocMem(RegionInfo **target) {}

RPointNode *CKSMRegionInfo::CreatePointNode(double x, double y, RPointNode *previous) {
    auto *point = static_cast<RPointNode *>(malloc_or_die(sizeof(RPointNode)));
    point->next = nullptr;
    point->x = x;
    point->y = y;
    if (previous != nullptr)
        previous->next = point;
    return point;
}

int CKSMRegionInfo::NumberOfPoints(const RPointNode *points) {
    int n = 0;
    for (; points != nullptr; points = points->next)
        ++n;
    return n;
}

RegionInfo *CKSMRegionInfo::CreateRegionInfo(const char *name, const std::vector<double> &x,
                                             const std::vector<double> &y, RegionType type) {
    const size_t n = pairs(x, y);
    if (n == 0)
        return nullptr;
    RegionInfo *region = nullptr;
    ea_regioninfo(&region);
    if (region == nullptr)
        return nullptr;
    region->RegionName = strsave(name != nullptr ? name : "");
    region->Type = type;
    auto *polygon = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
    polygon->next = nullptr;
    polygon->points = nullptr;
    region->subregions = polygon;
    RPointNode *last = nullptr;
    for (size_t i = 0; i < n; ++i) {
        last = CreatePointNode(x[i], y[i], last);
        if (polygon->points == nullptr)
            polygon->points = last;
    }
    return region;
}

bool CKSMRegionInfo::ModifyPolygonOfRegionInfo(RegionInfo *region, const char *name,
                                               const std::vector<double> &x,
                                               const std::vector<double> &y, RegionType type) {
    if (region == nullptr || region->RegionName == nullptr || name == nullptr ||
        KSS_strcasecmp(region->RegionName, name) != 0 || region->subregions == nullptr)
        return false;
    region->Type = type;
    SubRegion *polygon = region->subregions;
    const size_t n = pairs(x, y);
    if (n == 0)
        return true;
    // Overwrite the points there are, in order, up to n.
    RPointNode *point = polygon->points, *last = nullptr;
    size_t i = 0;
    for (; i < n && point != nullptr; ++i, last = point, point = point->next) {
        point->x = x[i];
        point->y = y[i];
    }
    if (i < n) {
        for (; i < n; ++i) {
            last = CreatePointNode(x[i], y[i], last);
            if (polygon->points == nullptr)
                polygon->points = last;
        }
    } else if (last != nullptr) {
        free_points(last->next);
        last->next = nullptr;
    }
    return true;
}

bool CKSMRegionInfo::HasIdenticalRegionPoints(const RegionInfo &region,
                                              const std::vector<double> &x,
                                              const std::vector<double> &y, double tolerance) {
    if (region.subregions == nullptr)
        return false;
    const RPointNode *point = region.subregions->points;
    const size_t n = pairs(x, y);
    if (static_cast<size_t>(NumberOfPoints(point)) != n)
        return false;
    for (size_t i = 0; i < n; ++i, point = point->next)
        if (!(std::fabs(point->x - x[i]) <= tolerance && std::fabs(point->y - y[i]) <= tolerance))
            return false;
    return true;
}

// ---- CKSMRasterInfo ----

CKSMRasterInfo::CKSMRasterInfo(RasterInfo &info) : m_info(info) {}

RegionInfo *CKSMRasterInfo::FindRegion(const char *name) {
    if (name == nullptr)
        return nullptr;
    for (RegionInfo *r = m_info.regions; r != nullptr; r = r->next)
        if (r->RegionName != nullptr && KSS_strcasecmp(r->RegionName, name) == 0)
            return r;
    return nullptr;
}

bool CKSMRasterInfo::HasIdenticalRegionPoints(const std::vector<double> &x,
                                              const std::vector<double> &y,
                                              double tolerance) const {
    for (const RegionInfo *r = m_info.regions; r != nullptr; r = r->next)
        if (r->subregions != nullptr &&
            CKSMRegionInfo::HasIdenticalRegionPoints(*r, x, y, tolerance))
            return true;
    return false;
}
