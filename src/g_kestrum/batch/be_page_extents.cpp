// An algorithm's page lengths, its corners, the page fitted to the hardcopy device, and the
// contents extents' bottom-right corner from the page: the printable page at the page's scale,
// measured from the contents' top-left corner.
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_page.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/hardcopy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Page lengths are held in inches. The first factor takes inches to ground metres for the contents
// corner, the second converts script lengths given in millimetres.
constexpr double kMetresPerInch = 0.0254;
constexpr double kMillimetresPerInch = 25.4;
// The coordinate_type values whose y grows upwards, so that the bottom of a page has the smaller
// y. Outside a GEODETIC projection, any other type is treated as having y growing downwards.
constexpr int kEN = 2;
constexpr int kLL = 3;

// A length operand: a number, or a string read with "%lf" (0 when it does not begin with one).
double length_of(const BeValue *v) {
    if (v && v->kind == BE_NUMBER)
        return v->v.number;
    double d = 0;
    // Text after the number is ignored, units included: "8.5 in" reads as 8.5, while "wide" reads
    // as 0.
    if (v && v->kind == BE_STRING && v->v.text && sscanf(v->v.text, "%lf", &d) == 1)
        return d;
    return 0;
}

// Stores a length in inches straight into the record's field and takes ownership of the operand,
// so callers must not use value afterwards.
void set_length(double &field, BeValue *value, bool millimetres) {
    double v = length_of(value);
    // The "%lf" of length_of also accepts "inf" and "nan". Zero is stored for them, so that no
    // later page arithmetic is spoilt by a non-finite length.
    if (!std::isfinite(v))
        v = 0;
    // For example 254 in millimetres is stored as 10, while 10 in inches is stored unchanged.
    field = millimetres ? v / kMillimetresPerInch : v;
    be_value_free(value);
}

// The algorithm of a getter: the record, else the object's; the table's error otherwise.
Algorithm *getter_algorithm(Algorithm *a, BeValue *object, const char *error) {
    if (!a && object && object->kind == BE_ALGORITHM)
        a = static_cast<Algorithm *>(object->v.object);
    // Callers dereference the result without a check, so this relies on be_yyerror not returning.
    if (!a)
        be_yyerror(error);
    // The operand is used up here on behalf of the getter. The record pointer has been read out
    // already and stays in use, so freeing the value must not destroy the record.
    be_value_free(object);
    return a;
}

// Inverse of the conversion in set_length: 10 inches come back as 254 for units 0, and as 10 for
// other units.
BeValue *length_value(double inches, int units) {
    return be_num(units == 0 ? inches * kMillimetresPerInch : inches);
}

// The corner of a place (0 the algorithm's, 1 the contents', 2 the page's), or null.
Dscoord *corner_of(Algorithm *a, int place, int corner) {
    // The result points into the record itself, so a write through it changes the algorithm. A
    // corner other than 0 or 1 gives null, which coordinate_of passes on.
    if (corner != 0 && corner != 1)
        return nullptr;
    if (place == 0)
        return corner ? &a->BottomRightCorner : &a->TopLeftCorner;
    Extents &e = place == 1 ? a->pagesize.ContentExtents : a->pagesize.PageExtents;
    return corner ? &e.BottomRightCorner : &e.TopLeftCorner;
}

// The coordinate of a selector: x for eastings, longitude and metres x; y for northings,
// latitude and metres y; null for any other.
double *coordinate_of(Dscoord *c, int selector) {
    if (!c)
        return nullptr;
    switch (selector) {
    case 0:
    case 3:
    case 4:
        return &c->x;
    case 1:
    case 2:
    case 5:
        return &c->y;
    default:
        return nullptr;
    }
}

void set_corner(BeValue *object, int place, int corner, int selector, BeValue *value) {
    if (!object || object->kind != BE_ALGORITHM || !object->v.object)
        be_yyerror("Cannot set Extent on non-Algorithm object");
    if (!value || value->kind != BE_NUMBER)
        be_yyerror("Extent must be a number");
    auto *a = static_cast<Algorithm *>(object->v.object);
    // An unknown corner or selector raises no error: the record stays as it was and both operands
    // are still freed. Only this one coordinate changes; the page is not recomputed here.
    if (double *x = coordinate_of(corner_of(a, place, corner), selector))
        *x = value->v.number;
    be_value_free(object);
    be_value_free(value);
}

BeValue *get_corner(BeValue *object, int place, int corner, int selector) {
    if (!object || object->kind != BE_ALGORITHM || !object->v.object)
        be_yyerror("Cannot get Extent of non-Algorithm object");
    auto *a = static_cast<Algorithm *>(object->v.object);
    const double *x = coordinate_of(corner_of(a, place, corner), selector);
    be_value_free(object);
    // x points into the algorithm record and not into the operand, which is why it can still be
    // read after the operand is freed. An unknown corner or selector reads as 0.
    return be_num(x ? *x : 0);
}

} // namespace

void be_set_page_width(Algorithm *a, BeValue *value, int units) {
    // Only the length is stored. The page's constraint is applied by be_page_update, which these
    // length setters do not call.
    set_length(a->pagesize.PageWidth, value, units != 1);
}

void be_set_page_height(Algorithm *a, BeValue *value, int units) {
    set_length(a->pagesize.PageHeight, value, units != 1);
}

void be_set_page_border_lr(Algorithm *a, int side, BeValue *value, int millimetres) {
    // Both arms are fields of the record, so the conditional yields a reference and set_length
    // writes into the chosen border.
    set_length(side == 2 ? a->pagesize.LeftBorder : a->pagesize.RightBorder, value,
               millimetres != 0);
}

void be_set_page_border_tb(Algorithm *a, int side, BeValue *value, int millimetres) {
    set_length(side == 0 ? a->pagesize.BottomBorder : a->pagesize.TopBorder, value,
               millimetres != 0);
}

BeValue *be_get_page_width(Algorithm *a, BeValue *object, int units) {
    // The object is freed inside getter_algorithm, so only the record may be used from here on.
    a = getter_algorithm(a, object, "Cannot get Page Width from non-Algorithm object");
    return length_value(a->pagesize.PageWidth, units);
}

BeValue *be_get_page_height(Algorithm *a, BeValue *object, int units) {
    a = getter_algorithm(a, object, "Cannot get Page Height from non-Algorithm object");
    return length_value(a->pagesize.PageHeight, units);
}

BeValue *be_get_page_border_lr(Algorithm *a, BeValue *object, int side, int units) {
    a = getter_algorithm(a, object, "Cannot get Page Border from non-Algorithm object");
    return length_value(side == 2 ? a->pagesize.LeftBorder : a->pagesize.RightBorder, units);
}

BeValue *be_get_page_border_tb(Algorithm *a, BeValue *object, int side, int units) {
    a = getter_algorithm(a, object, "Cannot get Page Border from non-Algorithm object");
    return length_value(side == 0 ? a->pagesize.BottomBorder : a->pagesize.TopBorder, units);
}

void be_set_extent(BeValue *object, int corner, int selector, BeValue *value) {
    set_corner(object, 0, corner, selector, value);
}

void be_set_contents_extent(BeValue *object, int corner, int selector, BeValue *value) {
    set_corner(object, 1, corner, selector, value);
}

void be_set_page_extent(BeValue *object, int corner, int selector, BeValue *value) {
    set_corner(object, 2, corner, selector, value);
}

BeValue *be_get_extent(BeValue *object, int corner, int selector) {
    return get_corner(object, 0, corner, selector);
}

BeValue *be_get_contents_extent(BeValue *object, int corner, int selector) {
    return get_corner(object, 1, corner, selector);
}

BeValue *be_get_page_extent(BeValue *object, int corner, int selector) {
    return get_corner(object, 2, corner, selector);
}

void be_fit_page_to_hardcopy(BeValue *object, Algorithm *a) {
    if (!a && object && object->kind == BE_ALGORITHM)
        a = static_cast<Algorithm *>(object->v.object);
    if (!a)
        be_yyerror("Cannot fit page to hardcopy from non-Algorithm object");
    // Freed before the early returns below, so none of them has an operand left to release.
    be_value_free(object);
    PageSize &p = a->pagesize;
    // Constraint 1 leaves the page lengths alone, and the GUI thread is not asked at all.
    if (p.PageConstraint == 1)
        return;
    // The GUI thread answers in BE_HARDCOPY_INFO while this thread waits.
    if (be_gui_request)
        be_gui_request(63, 0, 0);
    // Without a be_gui_request hook the variable is read as it stands. If it is unset, of another
    // kind or without a record, the page stays unchanged.
    const BeValue *info = be_var_get("BE_HARDCOPY_INFO");
    if (!info || info->kind != BE_HARDCOPY || !info->v.object)
        return;
    const auto *h = static_cast<const Hardcopyinfo *>(info->v.object);
    double w = 0, hgt = 0;
    page_check_get_extents(a, &w, &hgt);
    // Both extents start at 0, so a call that fills in nothing ends here too. The test also
    // protects the division by w below.
    if (w == 0 || hgt == 0)
        return;
    const bool across = h->MaximumDotsAcross != 0 && h->DotsPerInchAcross != 0;
    if (across)
        p.PageWidth = h->MaximumDotsAcross / h->DotsPerInchAcross;
    // 2400 dots at 300 per inch make 8 inches. When the device gives no figures down the page, the
    // height follows from the width and the ratio of the extents: 8 inches across with w 2 and hgt
    // 3 give 12. With no figures either way, both lengths are kept.
    if (h->MaximumDotsDown != 0 && h->DotsPerInchDown != 0)
        p.PageHeight = h->MaximumDotsDown / h->DotsPerInchDown;
    else if (across)
        p.PageHeight = h->MaximumDotsAcross / h->DotsPerInchAcross * hgt / w;
    // Under any constraint but 3 the borders are dropped, so the whole device page counts as
    // printable.
    if (p.PageConstraint != 3)
        p.TopBorder = p.BottomBorder = p.LeftBorder = p.RightBorder = 0;
    // Must come last, because it works from the lengths and borders just stored.
    be_page_update(a);
}

void be_set_contents_bottom_right(BeValue *object, Algorithm *algorithm) {
    Algorithm *a = algorithm;
    if (!a && object && object->kind == BE_ALGORITHM)
        a = static_cast<Algorithm *>(object->v.object);
    if (!a)
        be_yyerror("Cannot set bottom right contents coordinate from non-Algorithm object");
    const PageSize &p = a->pagesize;
    const CoordSpace &space = a->coordspace;
    // Printable inches times the scale give inches on the ground: an 11 inch page with two
    // half-inch borders at scale 1000 gives 10000 inches, which is 254 metres.
    const double dx = (p.PageWidth - p.LeftBorder - p.RightBorder) * p.Scale;
    const double dy = (p.PageHeight - p.TopBorder - p.BottomBorder) * p.Scale;
    double mx = dx * kMetresPerInch, my = dy * kMetresPerInch;
    const Dscoord tl = p.ContentExtents.TopLeftCorner;
    Dscoord br{tl.x, tl.y, tl.z};
    const bool ground_y = space.coordinate_type == kEN || space.coordinate_type == kLL;
    if (space.projection && strcmp(space.projection, "GEODETIC") == 0) {
        // Metres per unit of the space over a quarter turn in its own unit: degrees, or the
        // radians of a latitude-longitude space.
        const double quarter = space.coordinate_type == kLL ? M_PI / 2 : 90.0;
        // The metres per unit are measured from the origin along each axis, so they do not depend
        // on where the contents lie.
        const Dscoord origin{0, 0, 0}, east{quarter, 0, 0}, north{0, quarter, 0};
        double de = 0, dn = 0;
        // Written as !(de > 0) so that a NaN distance is refused as well as zero or a negative
        // one; de is a divisor below.
        if (distance_coords_meters(&space, &origin, &east, &de) != 0 || !(de > 0))
            be_yyerror("Cannot set bottom right contents coordinate. Could not convert from "
                       "degrees to meters");
        if (distance_coords_meters(&space, &origin, &north, &dn) != 0 || !(dn > 0))
            be_yyerror("Cannot set bottom right contents coordinate. Could not convert degrees "
                       "to meters");
        // With a quarter of 90 and a distance of 9000000 metres, one unit is 100000 metres, so 254
        // metres become 0.00254 units.
        mx /= de / quarter;
        my /= dn / quarter;
        br.x = tl.x + mx;
        br.y = tl.y - my;
    } else if (ground_y) {
        const double f = space.unit_factor;
        // The factor is metres per unit: 254 metres at 0.3048 become about 833.33 units. A factor
        // of 0 counts as none, which also avoids dividing by it.
        if (f != 0 && f != 1) {
            mx /= f;
            my /= f;
        }
        br.x = tl.x + mx;
        br.y = tl.y - my;
    } else {
        br.x = tl.x + mx;
        br.y = tl.y + my;
    }
    // The offset from the top-left corner is turned clockwise by r radians, with that corner
    // fixed. With y upwards and r a quarter turn, an offset of (10, -5) becomes (-5, -10).
    if (const double r = space.rotation; r != 0) {
        const double ex = br.x - tl.x, ey = br.y - tl.y;
        if (ground_y) {
            br.x = tl.x + std::cos(r) * ex + std::sin(r) * ey;
            br.y = tl.y + std::cos(r) * ey - std::sin(r) * ex;
        } else {
            // With y growing downwards the offset is flipped to y upwards, turned in the same
            // sense and flipped back: (10, 5) becomes (-5, 10) for a quarter turn.
            const double ey2 = -ey;
            br.x = tl.x + std::cos(r) * ex + std::sin(r) * ey2;
            br.y = tl.y - (std::cos(r) * ey2 - std::sin(r) * ex);
        }
    }
    // The record is written only once all conversions have succeeded, so an error above leaves the
    // old corner in place.
    a->pagesize.ContentExtents.BottomRightCorner = br;
    be_value_free(object);
}
