#pragma once
// The text form of ground control points inside a WarpControl block.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/records/warp_control.h"

namespace kestrum::records {

// Replaces the warp control's points by those of a ControlPoints list (which it frees), in the
// short or long form; map coordinates are read by the coordinate type of the warp control's
// space. A list that holds no whole point leaves the record unchanged.
void read_control_points(WarpControl *warp, KssTextNode *list);

} // namespace kestrum::records
