// The contents extents' bottom-right corner from an algorithm's page: the printable page at the
// page's scale, measured from the contents' top-left corner.
#include "be_lexer.h"
#include "be_objects.h"
#include "be_page.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr int kEN = 2;
constexpr int kLL = 3;

} // namespace

void be_set_contents_bottom_right(BeValue *object, Algorithm *algorithm) {
    Algorithm *a = algorithm;
    if (!a && object && object->kind == BE_ALGORITHM)
        a = static_cast<Algorithm *>(object->v.object);
    if (!a)
        be_yyerror("Cannot set bottom right contents coordinate from non-Algorithm object");
    const PageSize &p = a->pagesize;
    const CoordSpace &space = a->coordspace;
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
        const Dscoord origin{0, 0, 0}, east{quarter, 0, 0}, north{0, quarter, 0};
        double de = 0, dn = 0;
        if (distance_coords_meters(&space, &origin, &east, &de) != 0 || !(de > 0))
            be_yyerror("Cannot set bottom right contents coordinate. Could not convert from "
                       "degrees to meters");
        if (distance_coords_meters(&space, &origin, &north, &dn) != 0 || !(dn > 0))
            be_yyerror("Cannot set bottom right contents coordinate. Could not convert degrees "
                       "to meters");
        mx /= de / quarter;
        my /= dn / quarter;
        br.x = tl.x + mx;
        br.y = tl.y - my;
    } else if (ground_y) {
        const double f = space.unit_factor;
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
    if (const double r = space.rotation; r != 0) {
        const double ex = br.x - tl.x, ey = br.y - tl.y;
        if (ground_y) {
            br.x = tl.x + std::cos(r) * ex + std::sin(r) * ey;
            br.y = tl.y + std::cos(r) * ey - std::sin(r) * ex;
        } else {
            const double ey2 = -ey;
            br.x = tl.x + std::cos(r) * ex + std::sin(r) * ey2;
            br.y = tl.y - (std::cos(r) * ey2 - std::sin(r) * ex);
        }
    }
    a->pagesize.ContentExtents.BottomRightCorner = br;
    be_value_free(object);
}
