#pragma once
// Inside the map-composition generators: each generator's writing once the item's parameters
// and corners are known.

#include "kestrum/postscript/ps_writer.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <vector>

namespace kestrum::postscript {

struct ScaleBarParams {
    int divisions = 3;
    bool has_latitude = false;
    int latitude = 0; // whole degrees
    int label_interval = 0;
};

// The scale bar's definitions for an item whose top-left and bottom-right corners are c1 and c2
// (map coordinates of the link's dataset header).
int scalebar_write(psinfo *ps, const Dscoord &c1, const Dscoord &c2, const ScaleBarParams &p);
// A length rounded down to the round value at or below it (1, 1.5, 2, 2.5, 3, ... 9 times a
// power of ten).
double scalebar_round_down(double length);

// The z-scale's definitions for an item of that device box.
int zscale_write(psinfo *ps, int blx, int bly, int trx, int try_, int divisions);
const Stream *zscale_find_layer(const Algorithm *algorithm);
std::vector<const Transform *> zscale_collect_transforms(const Stream *layer);
double zscale_apply_transform(const Transform *t, double x);
// Text in one buffer that the next call overwrites.
const char *zscale_label_text(double value, double low, double high);

int northarrow_write(psinfo *ps);

} // namespace kestrum::postscript
