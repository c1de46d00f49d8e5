/*
 * Fills the records that a rectification test starts from: control points, coordinate spaces and a
 * scoped warp control. set_points and set_space replace what a record already holds, so a test can
 * call them again on the same one, while Warp ties a control's lifetime to a block.
 */
#pragma once
// Helpers of the rectification tests: warp controls with control points.

#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"

#include <string>
#include <vector>

namespace rectify_test {

struct Gcp {
    double cell_x, cell_y, to_x, to_y, to_z;
    bool on = true;
};

// Replaces the warp control's control points.
inline void set_points(WarpControl *w, const std::vector<Gcp> &points) {
    // Runs while the old count and array are still in place, as the array holds the pointers to
    // the labels being freed.
    for (int i = 0; i < w->NrControlPoints && w->ControlPoints; ++i)
        safe_free(w->ControlPoints[i].Point);
    safe_free(w->ControlPoints);
    w->NrControlPoints = static_cast<int>(points.size());
    // One element more than needed, so an empty list still requests a block of non-zero size.
    w->ControlPoints = static_cast<ControlPoint *>(
        malloc_or_die(static_cast<uint32_t>(sizeof(ControlPoint) * (points.size() + 1))));
    for (size_t i = 0; i < points.size(); ++i) {
        ControlPoint &p = w->ControlPoints[i];
        p.CellX = points[i].cell_x;
        p.CellY = points[i].cell_y;
        p.ToX = points[i].to_x;
        p.ToY = points[i].to_y;
        p.ToZ = points[i].to_z;
        // Labels count from 1: the point at index 0 is "1".
        p.Point = strsave(std::to_string(i + 1).c_str());
        p.On = points[i].on ? 1 : 0;
        p.Locked = 0;
    }
}

// Resets rotation to 0 and unit_factor to 1, so a caller wanting a turned space must set its
// rotation afterwards.
inline void set_space(CoordSpace *cs, const char *datum, const char *projection, int type,
                      const char *units = "METERS") {
    safe_free(cs->datum);
    safe_free(cs->projection);
    safe_free(cs->units);
    cs->datum = strsave(datum);
    cs->projection = strsave(projection);
    cs->units = strsave(units);
    cs->coordinate_type = type;
    cs->rotation = 0.0;
    cs->unit_factor = 1.0;
}

// A warp control that owns itself.
class Warp {
  public:
    Warp() { ea_warp_control(&w_); }
    ~Warp() { ef_warp_control(w_); }
    // A copy would pass the same control to ef_warp_control twice.
    Warp(const Warp &) = delete;
    Warp &operator=(const Warp &) = delete;
    WarpControl *get() const { return w_; }
    WarpControl *operator->() const { return w_; }

  private:
    WarpControl *w_ = nullptr;
};

} // namespace rectify_test
