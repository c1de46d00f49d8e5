#pragma once
// What the object drawers share: device positions of an object's coordinates.

#include "kestrum/postscript/ps_writer.h"
#include "kestrum/vector/vector_object.h"

namespace kestrum::postscript {

struct DevicePoint {
    double x = 0, y = 0;
    int ix() const;
    int iy() const;
};

// A map coordinate (or, for a page-relative object, a page position) in device units.
DevicePoint to_device(const psinfo *ps, int page_flag, double x, double y);
// A page position in map coordinates; the position itself when the page set-up cannot place it.
void page_to_map(const psinfo *ps, double u, double v, double *x, double *y);
// The letter of a fill pattern (3 and up).
char pattern_letter(int fill);

} // namespace kestrum::postscript
