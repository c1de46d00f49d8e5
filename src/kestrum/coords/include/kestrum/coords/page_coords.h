#pragma once
// Page positions of an algorithm's page in map coordinates. A page position (u, v) is a fraction
// of the page: (0, 0) its bottom-left corner, (1, 1) its top-right.
//
// The page-to-map transform and the header that serves rotated pages are process-wide: set the
// transform up for an algorithm before converting its page positions. A caller that sets up and
// converts in several steps holds the page lock (page_coords_lock) across them, so that no other
// thread's set-up comes in between; each function takes the lock itself as well.

#include "kestrum/records/algorithm.h"

extern "C" {

// 0, or 12 for a null record (the transform keeps its previous value).
int coord_from_page_setup_pi(const PageSize *page);
int coord_from_page_setup(const Algorithm *algorithm);

// The map coordinate of page position (u, v): through the transform when the space is not
// rotated, else through a one-cell grid laid along the rotated axes. 0 or the conversion's
// error, in which case nothing is written.
int coord_from_page_pi(const PageSize *page, const CoordSpace *space, const Dscoord *top_left,
                       const Dscoord *bottom_right, double u, double v, double *x, double *y);
int coord_from_page(const Algorithm *algorithm, double u, double v, double *x, double *y);

// The recursive lock of the page state.
void page_coords_lock(void);
void page_coords_unlock(void);

} // extern "C"
