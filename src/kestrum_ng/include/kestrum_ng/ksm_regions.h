#pragma once
// Named regions of a raster dataset header: polygons whose points are cell coordinates. Every
// operation works on the points of a region's first polygon. A polygon is passed as two vectors,
// x and y; the first min(size of x, size of y) pairs are used.

#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/records/rasterinfo.h"

#include <vector>

// The core library's point of a region polygon.
using RPointNode = RegionPoint;

// A view of a region that somebody else owns; it never frees, copies or allocates one.
class CKSMRegionInfo : public CKSMRecordWrapper<RegionInfo> {
  public:
    CKSMRegionInfo(RegionInfo *region = nullptr);
    CKSMRegionInfo(const CKSMRegionInfo &other);
    ~CKSMRegionInfo() override;
    void Free(RegionInfo *record) override;
    void Copy(RegionInfo **target, RegionInfo *source) override;
    void AllocMem(RegionInfo **target) override;

    // A new point linked after `previous` (when given).
    static RPointNode *CreatePointNode(double x, double y, RPointNode *previous);
    static int NumberOfPoints(const RPointNode *points);
    // A new region of one polygon that belongs to the caller; null when out of memory or when the
    // vectors hold no pair.
    static RegionInfo *CreateRegionInfo(const char *name, const std::vector<double> &x,
                                        const std::vector<double> &y, RegionType type);
    // Replaces the points of the named region's polygon (fewer pairs drop the points after them,
    // more are appended; no pair changes only the type).
    static bool ModifyPolygonOfRegionInfo(RegionInfo *region, const char *name,
                                          const std::vector<double> &x,
                                          const std::vector<double> &y, RegionType type);
    static bool HasIdenticalRegionPoints(const RegionInfo &region, const std::vector<double> &x,
                                         const std::vector<double> &y, double tolerance);
};

class CKSMRasterInfo {
  public:
    explicit CKSMRasterInfo(RasterInfo &info);
    // The first region whose name equals `name` without regard to case, or null.
    RegionInfo *FindRegion(const char *name);
    bool HasIdenticalRegionPoints(const std::vector<double> &x, const std::vector<double> &y,
                                  double tolerance) const;

  private:
    RasterInfo &m_info;
};
