// The map-composition generators of scale bars, z-scales, north arrows and grids: each reads the
// item's user parameters and corners and hands them to its writer.

#include "kestrum/postscript/map_compose.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_grids.h"
#include "map_items.h"
#include "param_text.h"
#include "ps_errors.h"

#include <cmath>
#include <string>

namespace {

using kestrum::postscript::find_param;

// A numeric value truncated toward zero, held within the integers.
int whole(double v) {
    // NaN would pass both range tests below, and converting it to int is undefined, so it is
    // caught first.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a difference because 2147483648 does not fit an int before the
    // minus sign is applied.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

int no_algorithm(const char *where) {
    // The error is raised first so that the detail naming the generator is added to it.
    kss_error::no_algorithm();
    return kestrum::postscript::append_error_detail(KSS_ERR_NO_ALGORITHM, where);
}

} // namespace

extern "C" {

int gen_scalebar(psinfo *ps, const LegendRule *rule, const VectorObject *object) {
    if (ps->algorithm == nullptr)
        return no_algorithm("in gen_scalebar");
    // Parameters the rule does not give keep the defaults of ScaleBarParams.
    kestrum::postscript::ScaleBarParams p;
    if (const UserParameter *u = find_param(rule, "NumberOfDivisions"))
        p.divisions = whole(u->value);
    if (const UserParameter *u = find_param(rule, "GeodeticScaleLatitude")) {
        // The flag tells a given latitude of 0 from no latitude at all. The value loses its
        // fraction, so 45.7 is passed on as 45.
        p.has_latitude = true;
        p.latitude = whole(u->value);
    }
    if (const UserParameter *u = find_param(rule, "LabelInterval"))
        p.label_interval = whole(u->value);
    Dscoord c1{}, c2{};
    if (int rc = get_map_item_corners(ps, object, &c1, &c2); rc != 0)
        return rc;
    return kestrum::postscript::scalebar_write(ps, c1, c2, p);
}

int gen_zscale(psinfo *ps, const LegendRule *rule, const VectorObject *object) {
    if (ps->algorithm == nullptr)
        return no_algorithm("in gen_zscale");
    // Five divisions apply when the rule does not name a number.
    int divisions = 5;
    if (const UserParameter *u = find_param(rule, "NumberOfDivisions"))
        divisions = whole(u->value);
    int blx, bly, trx, try_;
    if (int rc = get_map_item_bbox(ps, object, &blx, &bly, &trx, &try_); rc != 0)
        return rc;
    return kestrum::postscript::zscale_write(ps, blx, bly, trx, try_, divisions);
}

int gen_northarrow(psinfo *ps, const LegendRule *, const VectorObject *) {
    if (ps->algorithm == nullptr)
        return no_algorithm("in gen_northarrow");
    return kestrum::postscript::northarrow_write(ps);
}

int gen_grid(psinfo *ps, const LegendRule *rule, const VectorObject *object, int generate) {
    if (ps->algorithm == nullptr)
        return no_algorithm("in gen_grid");
    const UserParameter *x = find_param(rule, "GridSpacingX");
    const UserParameter *y = find_param(rule, "GridSpacingY");
    // The spacings are taken as text, not as numbers, because they may carry a unit such as "5
    // minutes". They go into the link record, where the layout reads them, so this must run before
    // grid_gen_grid.
    grid_set_grid_spacing(ps, x && x->Default ? x->Default : "", y && y->Default ? y->Default : "");
    Dscoord c1{}, c2{};
    if (int rc = get_map_item_corners(ps, object, &c1, &c2); rc != 0)
        return rc;
    // The rule's codes are not GridType values: 6 here means EN labels, while GridType 6 is EN
    // lines and ticks. Codes 7 and 8 both give LL lines with ticks, 9 gives LL labels, and any
    // other code keeps EN lines with ticks.
    int type = GRID_EN_LINES_TICKS;
    if (generate == 6)
        type = GRID_EN_LABELS;
    else if (generate == 7 || generate == 8)
        type = GRID_LL_LINES_TICKS;
    else if (generate == 9)
        type = GRID_LL_LABELS;
    return grid_gen_grid(ps, type, c1.x, c1.y, c2.x, c2.y);
}

} // extern "C"
