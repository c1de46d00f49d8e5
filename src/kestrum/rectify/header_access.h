#pragma once
// Small pieces that the warp, camera and extents routines share: the warp control of a header,
// the EN form of a space, a header copy that frees itself, and control points carried from a
// geographic space into its EN form.

#include "kestrum/records/coordspace.h"

struct DatasetHeader;
struct WarpControl;

namespace kestrum::rectify {

// The header's warp control, or the recorded error: 117 for a null header, 191 without one.
int warp_of(DatasetHeader *header, WarpControl **warp);

// The EN form of a space (the same space when it is not LL), freed with the object.
struct EnSpace {
    CoordSpace space{};
    explicit EnSpace(const CoordSpace &source);
    ~EnSpace();
    EnSpace(const EnSpace &) = delete;
    EnSpace &operator=(const EnSpace &) = delete;
};

// A deep copy of a header, freed with the object.
struct HeaderCopy {
    DatasetHeader *h = nullptr;
    explicit HeaderCopy(const DatasetHeader *source);
    ~HeaderCopy();
    HeaderCopy(const HeaderCopy &) = delete;
    HeaderCopy &operator=(const HeaderCopy &) = delete;
};

// Converts the output coordinates of the enabled control points of a warp in an LL space to the
// EN form of that space and switches the warp control to EN; the conversion's error.
int control_points_to_en(WarpControl *warp);

// Converts a point of an LL space to the EN form of that space; other spaces leave it as it is.
int point_to_en(const CoordSpace *space, Dscoord *point);

} // namespace kestrum::rectify
