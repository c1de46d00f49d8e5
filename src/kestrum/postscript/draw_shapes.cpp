// Points, boxes, ovals and the frame of symbols.

#include "draw_support.h"
#include "kestrum/postscript/vector_draw.h"

#include <algorithm>

namespace {

using namespace kestrum::postscript;

// Converts object corners to device units and writes them as PostScript paths. Boxes and ovals
// take two passes, an optional fill and then an outline with a path of its own. outline_width goes
// before the outline and finish_outline ends it; they belong together, because outline_width
// writes nothing for width 1 and relies on finish_outline having put that width back.
void outline_width(psinfo *ps, float width) {
    if (width != 1.0f)
        KSMPSprintf(ps, "%g F72 SL\n", static_cast<double>(width));
}

// The pen and width line has to precede stroke, since a stroke is painted with the settings in
// force at that moment. The dash and width are reset afterwards so that they do not carry over
// into the next object.
void finish_outline(psinfo *ps, int pen, float width, const char *stroke) {
    KSMPSprintf(ps, "%d %.1lf SPP\n", pen, static_cast<double>(width));
    KSMPSprintf(ps, "%s", stroke);
    if (pen > 0)
        KSMPSprintf(ps, "[] 0 setdash\n");
    KSMPSprintf(ps, "1 F72 SL\n");
}

} // namespace

extern "C" {

int PDrawPoint(psinfo *ps, const VectorObject *object) {
    KSMPSsc(ps, object);
    const DevicePoint p = to_device(ps, object->page_flag, object->x, object->y);
    KSMPSprintf(ps, "%1d %1d (", p.ix(), p.iy());
    DumpOneStr(ps, object->attrib);
    KSMPSprintf(ps, ") PT\n");
    return 0;
}

int PDrawBox(psinfo *ps, const VectorObject *object) {
    const int page = object->page_flag;
    KSMPSprintf(ps, "%% B Page: %d\n", page);
    double left = object->x1, top = object->y1, right = object->x2, bottom = object->y2;
    // A page-relative box has its two stored corners converted to map coordinates first; the other
    // two are then combined from those in map space.
    if (page) {
        double l, t, r, b;
        page_to_map(ps, left, top, &l, &t);
        page_to_map(ps, right, bottom, &r, &b);
        KSMPSprintf(ps, "%% B Extents are and were: (%lf,%lf) (%lf,%lf) from (%lf,%lf) (%lf,%lf)\n",
                    left, top, right, bottom, l, t, r, b);
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    // The flag is 0 because the values are map coordinates by now, and passing page would convert
    // them twice. The corners go round in order, so that path() draws sides and no diagonals.
    const DevicePoint c[4] = {to_device(ps, 0, left, top), to_device(ps, 0, right, top),
                              to_device(ps, 0, right, bottom), to_device(ps, 0, left, bottom)};
    auto path = [&]() {
        KSMPSprintf(ps, "NP\n%1d %1d MT\n", c[0].ix(), c[0].iy());
        for (int i = 1; i < 4; ++i)
            KSMPSprintf(ps, "%1d %1d LT\n", c[i].ix(), c[i].iy());
    };
    const VPolyBody &b = object->poly;
    if (b.fill == 1) {
        KSMPSsc(ps, object);
        path();
        KSMPSprintf(ps, "CP fill\n");
    } else if (b.fill == 2) {
        KSMPSprintf(ps, "GS\n");
        path();
        KSMPSprintf(ps, "CP 1 SG FL 0 SG\n");
        KSMPSprintf(ps, "GR\n");
    } else if (b.fill != 0) {
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "GS\n");
        path();
        KSMPSprintf(ps, "CP (%c) PF\n", pattern_letter(b.fill));
        KSMPSprintf(ps, "GR\n");
    }
    outline_width(ps, b.width);
    // Fill 2 does not call KSMPSsc, so the outline sets the colour itself.
    KSMPSsc(ps, object);
    path();
    finish_outline(ps, b.pen, b.width, "CP ST\n");
    return 0;
}

int PDrawOval(psinfo *ps, const VectorObject *object) {
    const DevicePoint a = to_device(ps, object->page_flag, object->x1, object->y1);
    const DevicePoint z = to_device(ps, object->page_flag, object->x2, object->y2);
    const long x1 = a.ix(), y1 = a.iy(), x2 = z.ix(), y2 = z.iy();
    // Integer division drops the odd unit: x1 10 and x2 21 give rx 5 and cx 15, so the oval spans
    // 10 to 20.
    const long rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    const long cx = x1 + rx, cy = y1 + ry;
    const VOvalBody &o = object->oval;
    if (o.fill == 1) {
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "NP %1ld %1ld %1ld %1ld EL FL\n", cx, cy, rx, ry);
    } else if (o.fill == 2) {
        KSMPSprintf(ps, "GS\n");
        KSMPSprintf(ps, "NP\n%1ld %1ld %1ld %1ld EL\n", cx, cy, rx, ry);
        KSMPSprintf(ps, "CP 1 SG FL 0 SG\n");
        KSMPSprintf(ps, "GR\n");
    } else if (o.fill != 0) {
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "GS\n");
        KSMPSprintf(ps, "NP\n%1ld %1ld %1ld %1ld EL\n", cx, cy, rx, ry);
        KSMPSprintf(ps, "CP (%c) PF\n", pattern_letter(o.fill));
        KSMPSprintf(ps, "GR\n");
    }
    outline_width(ps, o.width);
    KSMPSsc(ps, object);
    KSMPSprintf(ps, "NP %1ld %1ld %1ld %1ld EL\n", cx, cy, rx, ry);
    finish_outline(ps, o.pen, o.width, "ST\n");
    return 0;
}

int PDrawSymbolFrame(psinfo *ps, const VectorObject *object) {
    const DevicePoint a = to_device(ps, object->page_flag, object->x1, object->y1);
    const DevicePoint z = to_device(ps, object->page_flag, object->x2, object->y2);
    // Sorting the corners makes the margin of 31 units point outwards whichever corner is stored
    // first: device x values 100 and 40 become 9 and 131.
    const long x1 = std::min(a.ix(), z.ix()) - 31L, x2 = std::max(a.ix(), z.ix()) + 31L;
    const long y1 = std::min(a.iy(), z.iy()) - 31L, y2 = std::max(a.iy(), z.iy()) + 31L;
    KSMPSprintf(ps, "GS\n");
    KSMPSprintf(ps, "[4 4] 0 setdash\n");
    KSMPSprintf(ps, "NP\n   %1ld %1ld MT\n", x1, y1);
    KSMPSprintf(ps, "%1ld %1ld LT\n", x2, y1);
    KSMPSprintf(ps, "%1ld %1ld LT\n", x2, y2);
    KSMPSprintf(ps, "%1ld %1ld LT\n", x1, y2);
    KSMPSprintf(ps, "CP ST\n");
    KSMPSprintf(ps, "GR\n");
    return 0;
}

} // extern "C"
