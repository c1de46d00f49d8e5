// Scale bar items: kilometre, mile and nautical-mile bars centred on the item, their ticks,
// labels and sizes as PostScript definitions.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/util/numbers.h"
#include "map_items.h"
#include "ps_device.h"
#include "ps_errors.h"

#include <cmath>
#include <string>

namespace kestrum::postscript {

namespace {

// Works out three scale bars for one item and writes them as PostScript definitions.
// scalebar_write measures the item's width in metres, picks a round division for each unit,
// centres each bar on the item and turns the ticks into device positions through Bar. label_array
// then writes the labels at the same positions as the ticks. Lengths are held in metres, and the
// unit constants are applied on the way in and out.
constexpr double kMilesPerMetre = 0.0006213699494;
constexpr double kNauticalMilesPerMetre = 0.0005399568034557236;
constexpr double kMetresPerSurveyFoot = 0.30480060966;

// Holds what is needed to take a cell position to map coordinates and on to whole device units.
// The field ym is the cell row halfway between the item's corners, on which the bars lie.
struct Bar {
    const psinfo *ps;
    const DatasetHeader *h;
    double ym;
    // Device position of the bar at cell x.
    void device(double cx, double cy, int &dx, int &dy) const {
        Dscoord p{};
        cvt_cell_to_coord(h, cx, cy, &p);
        double fx, fy;
        KSMPSdevice(ps, p.x, p.y, &fx, &fy);
        dx = device_int(fx);
        dy = device_int(fy);
    }
};

bool geodetic(const CoordSpace &cs) {
    return cs.projection != nullptr && KSS_strcasecmp(cs.projection, "GEODETIC") == 0;
}

std::string short_decimal(double value) {
    char text[64];
    format_float2(text, value, 3);
    return text;
}

// Writes count + 1 labels, each a string followed by its position, raised by twice the
// half-height. With a unit value of 0.5 and three decimals, the labels after the first read 0.500,
// 1.000 and so on.
void label_array(psinfo *ps, const Bar &bar, const char *name, int count, double start, double step,
                 double unit_value, bool three_decimals, int h) {
    KSMPSprintf(ps, "%s", name);
    for (int i = 0; i <= count; ++i) {
        const double value = i * unit_value;
        if (three_decimals && i > 0)
            KSMPSprintf(ps, "(%0.3lf) ", value);
        else
            KSMPSprintf(ps, "(%s) ", short_decimal(value).c_str());
        int dx, dy;
        bar.device(start + i * step, bar.ym, dx, dy);
        KSMPSprintf(ps, "%d %d\n ", dx, dy + 2 * h);
    }
    KSMPSprintf(ps, "] def\n");
}

} // namespace

double scalebar_round_down(double length) {
    static const double steps[] = {9, 8, 7, 6, 5, 4, 3, 2.5, 2, 1.5, 1};
    // Powers and steps both run downward, so the first value that fits is the largest: 2700 gives
    // 2500 and 1234 gives 1000. A length below 0.001, zero and negatives included, matches nothing
    // and is returned as it is.
    for (int e = 30; e >= -3; --e) {
        const double power = std::pow(10.0, e);
        for (double t : steps)
            if (t * power <= length)
                return t * power;
    }
    return length;
}

int scalebar_write(psinfo *ps, const Dscoord &c1, const Dscoord &c2, const ScaleBarParams &p) {
    const LinkInitData *link = ps->link;
    if (link == nullptr || link->dshdr == nullptr)
        return kss_error::internal_error("No dataset header for a scale bar");
    const DatasetHeader *h = link->dshdr;
    const CoordSpace &cs = h->coordspace;
    const bool geo = geodetic(cs);
    double cx1, cy1, cx2, cy2;
    int result = cvt_coord_to_cell(h, &c1, &cx1, &cy1);
    if (result == 0)
        result = cvt_coord_to_cell(h, &c2, &cx2, &cy2);
    if (result != 0)
        return result;
    Dscoord A{}, B{};
    // Both ends are taken on cell row cy1, so the distance between them is the item's width and
    // not its diagonal.
    cvt_cell_to_coord(h, cx1, cy1, &A);
    cvt_cell_to_coord(h, cx2, cy1, &B);
    // In degrees the ground length of an east-west line depends on the latitude, so a given
    // latitude replaces that of the item for measuring. The bar's place on the page still comes
    // from the cells.
    if (p.has_latitude && geo)
        A.y = B.y = p.latitude;
    double Dx = 0.0, Dy = 0.0, dX, dY;
    distance_coords_meters(&cs, &A, &B, &Dx);
    // These factors are applied to metre lengths before they are added to cell positions. They
    // stay 1 unless the space is geodetic, and also when the measured distance is 0, which avoids
    // a division by zero.
    double kx = 1.0, ky = 1.0;
    if (geo) {
        delta_coords_meters(&cs, &A, &B, &dX, &dY);
        kx = Dx != 0.0 ? std::fabs(dX / Dx) : 1.0;
    }
    KSMPSprintf(ps, "/KSM_SCALE %lf def \n", ps->map_scale);
    Dscoord A2{}, B2{};
    cvt_cell_to_coord(h, cx1, cy1, &A2);
    cvt_cell_to_coord(h, cx1, cy2, &B2);
    distance_coords_meters(&cs, &A2, &B2, &Dy);
    if (geo) {
        delta_coords_meters(&cs, &A2, &B2, &dX, &dY);
        ky = Dy != 0.0 ? std::fabs(dY / Dy) : 1.0;
    }
    const int N = p.divisions;
    // A width of 10000 m in 3 divisions gives 3333.3 m each, rounded down to 3000 m, 2 miles and
    // 1.5 nautical miles. With no divisions the whole width is rounded.
    double dkm = scalebar_round_down(N != 0 ? Dx / N : Dx);
    double dmi = scalebar_round_down((N != 0 ? Dx / N : Dx) * kMilesPerMetre);
    double dnm = scalebar_round_down((N != 0 ? Dx / N : Dx) * kNauticalMilesPerMetre);
    int count = N;
    // A label interval replaces the rounding and the requested divisions, and counts in each bar's
    // own unit. The count comes from the kilometre bar: 10000 m at an interval of 2 gives 5. A
    // width of 4000 m at an interval of 10 would give 0, so it is raised to 1.
    if (p.label_interval != 0) {
        dkm = p.label_interval * 1000.0;
        dmi = p.label_interval;
        dnm = p.label_interval;
        count = ksm_nint(Dx / dkm);
        if (count < 1)
            count = 1;
    }
    const double Lkm = count * dkm;
    const double Lmi = count * dmi / kMilesPerMetre;
    const double Lnm = count * dnm / kNauticalMilesPerMetre;
    const double mmi = dmi / kMilesPerMetre, mnm = dnm / kNauticalMilesPerMetre;
    // Half of the width left over goes before the bar, which centres it: 10000 m with a 9000 m bar
    // and kx 1 starts 500 past cx1.
    const double skm = cx1 + kx * (Dx - Lkm) / 2, smi = cx1 + kx * (Dx - Lmi) / 2;
    const double snm = cx1 + kx * (Dx - Lnm) / 2;
    const Bar bar{ps, h, cy1 + (cy2 - cy1) / 2};
    int dx, dy;
    bar.device(skm + Lkm * kx / 2, bar.ym, dx, dy);
    KSMPSprintf(ps, "/KSM_SCALEBAR_KM_CENTER { %d %d } def\n", dx, dy);
    bar.device(smi + Lmi * kx / 2, bar.ym, dx, dy);
    KSMPSprintf(ps, "/KSM_SCALEBAR_MILES_CENTER { %d %d } def\n", dx, dy);
    bar.device(snm + Lnm * kx / 2, bar.ym, dx, dy);
    KSMPSprintf(ps, "/KSM_SCALEBAR_NAUTICAL_MILES_CENTER { %d %d } def\n", dx, dy);
    // The one count is written under four names; the empty prefix gives the plain
    // KSM_SCALEBAR_NR_DIV.
    for (const char *name : {"", "KM_", "MILES_", "NAUTICAL_MILES_"})
        KSMPSprintf(ps, "/KSM_SCALEBAR_%sNR_DIV %d def\n", name, count);
    const struct {
        const char *name;
        double start, step;
    } ticks[] = {{"/KSM_SCALEBAR_KM_INFO [ ", skm, dkm * kx},
                 {"/KSM_SCALEBAR_MILES_INFO [ ", smi, mmi * kx},
                 {"/KSM_SCALEBAR_NAUTICAL_MILES_INFO [ ", snm, mnm * kx}};
    for (const auto &t : ticks) {
        KSMPSprintf(ps, "%s", t.name);
        // The loop includes count, since 3 divisions have 4 ticks.
        for (int i = 0; i <= count; ++i) {
            bar.device(t.start + i * t.step, bar.ym, dx, dy);
            KSMPSprintf(ps, "%d %d ", dx, dy);
        }
        KSMPSprintf(ps, "] def\n");
    }
    int y0, y1;
    bar.device(skm, bar.ym, dx, y0);
    // The half-height is the device distance covered by a tenth of the item's height. The absolute
    // value allows for device y running either way, and the minimum of 1 keeps the bar visible on
    // a very flat item.
    bar.device(skm, bar.ym + Dy * ky / 10, dx, y1);
    int half = std::abs(y0 - y1);
    if (half < 1)
        half = 1;
    for (const char *name : {"", "MILES_", "NAUTICAL_MILES_", "KM_"})
        KSMPSprintf(ps, "/KSM_SCALEBAR_%sHALFHEIGHT %d def\n", name, half);
    // Three half-heights are turned into inches and then points. A half-height of 20 at 300 dots
    // per inch gives 14.454, cut to 14; a resolution of 0 gives 0 instead of a division by zero.
    const int points = ps->dpi_x != 0.0 ? device_int(half * 3 / ps->dpi_x * 72.27) : 0;
    KSMPSprintf(ps, "/KSM_SCALEBAR_LABELS_POINTSIZE %d def\n", points);
    KSMPSprintf(ps, "/KSM_SCALEBAR_UNITS_POINTSIZE %d def\n", points);
    label_array(ps, bar, "/KSM_SCALEBAR_KM_LABELS_INFO [ ", count, skm, dkm * kx, dkm / 1000,
                dkm < 1000, half);
    // Metres and feet have no bar of their own: they label the kilometre bar's ticks with other
    // values, so a 1000 m step is labelled 1000 here and about 3280.83 in feet.
    label_array(ps, bar, "/KSM_SCALEBAR_METERS_LABELS_INFO [ ", count, skm, dkm * kx, dkm, false,
                half);
    label_array(ps, bar, "/KSM_SCALEBAR_FEET_LABELS_INFO [ ", count, skm, dkm * kx,
                dkm / kMetresPerSurveyFoot, false, half);
    label_array(ps, bar, "/KSM_SCALEBAR_MILES_LABELS_INFO [ ", count, smi, mmi * kx, dmi, dmi < 1,
                half);
    label_array(ps, bar, "/KSM_SCALEBAR_NAUTICAL_MILES_LABELS_INFO [ ", count, snm, mnm * kx, dnm,
                dnm < 1, half);
    return 0;
}

} // namespace kestrum::postscript
