// Drawing vector objects: the overlay colour, dispatch by kind, object colours, the page test
// and font selection.

#include "kestrum/postscript/vector_draw.h"

#include "draw_support.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/records/dshdr.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace kestrum::postscript;

} // namespace

extern "C" {

int KSMPSsc(psinfo *ps, const VectorObject *object) {
    const int16_t *c = kestrum::vector::object_colour(object);
    if (c == nullptr)
        return kss_error::internal_error("Invalid object type");
    double r = ps->overlay_red, g = ps->overlay_green, b = ps->overlay_blue;
    if (c[0] != -1 && c[1] != -1 && c[2] != -1) {
        r = c[0] / 255.0;
        g = c[1] / 255.0;
        b = c[2] / 255.0;
    }
    return KSMPSprintf(ps, "%1.3lf %1.3lf %1.3lf setrgbcolor\n", r, g, b);
}

// Tells whether an object may touch the box, answering 1 wherever its corners can't settle the
// matter: text, groups and rotated pages outside easting/northing. The corners must be ordered
// like those of the box, with x1 left of x2, y1 at the top and y2 at the bottom.
int DBBoxIntersect(psinfo *ps, int kind, double left, double top, double right, double bottom,
                   const VectorObject *object) {
    double ol = object->x1, ot = object->y1, orr = object->x2, ob = object->y2;
    // Corners given on the page have to become map coordinates first, since the box is compared in
    // map coordinates.
    if (object->page_flag) {
        page_to_map(ps, ol, ot, &ol, &ot);
        page_to_map(ps, orr, ob, &orr, &ob);
    }
    if (ps->is_en == 0 && ps->rotation != 0.0)
        return 1;
    if (object->type == VOBJ_TEXT || object->type == VOBJ_VTEXT || object->type == VOBJ_GROUP)
        return 1;
    if (ol > right || orr < left)
        return 0;
    // Northings grow upwards: with top 500 and bottom 400, an object whose upper edge is at 390
    // lies below the box. RAW rows grow downwards, so the next test turns both comparisons round.
    if (kind == CoordSys_EN && (ot < bottom || ob > top))
        return 0;
    if (kind == CoordSys_RAW && (ot > bottom || ob < top))
        return 0;
    return 1;
}

// The environment variable is read again for each object drawn through here. The colour has to be
// stored before PDrawObject runs, because KSMPSsc falls back on it; with the variable unset
// nothing is drawn.
int PDrawDump(psinfo *ps, const VectorObject *object) {
    const char *text = getenv("KSM_OVERLAY_COLOR");
    if (text == nullptr)
        return kss_error::environment_variable_not_set("KSM_OVERLAY_COLOR");
    const unsigned long v = strtoul(text, nullptr, 16);
    ps->overlay_red = static_cast<double>((v >> 16) & 0xffff) / 255;
    ps->overlay_green = static_cast<double>((v >> 8) & 0xff) / 255;
    ps->overlay_blue = static_cast<double>(v & 0xff) / 255;
    return PDrawObject(ps, object);
}

int PDrawObject(psinfo *ps, const VectorObject *object) {
    switch (object->type) {
    case VOBJ_POLY:
        return PDrawPoly(ps, object);
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
        return PDrawBox(ps, object);
    case VOBJ_OVAL:
        return PDrawOval(ps, object);
    case VOBJ_TEXT:
        return PDrawText(ps, object);
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        return PDrawPolygon(ps, object);
    case VOBJ_POINT:
        return PDrawPoint(ps, object);
    case VOBJ_VTEXT:
        return PDrawVText(ps, object);
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON: {
        int result = 0;
        for (const VectorObject *m = object->group.first; m != nullptr; m = m->next)
            result = PDrawObject(ps, m);
        if (object->type == VOBJ_SYMBOL)
            result = PDrawSymbolFrame(ps, object);
        return result;
    }
    default:
        return kss_error::unknown_vector_object_type(std::to_string(object->type).c_str());
    }
}

} // extern "C"
