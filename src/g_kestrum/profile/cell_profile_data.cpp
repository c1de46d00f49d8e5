// Signature slots, reference-spectrum files, sensor wavelengths and the profile plot's geometry.
#include "cell_profile_data.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_point.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <numeric>

namespace {

// Turns cell readings into plot geometry without touching a window. A reader opened on a dataset
// fetches one cell across its bands, and the numbers taken from its buffers are added to the
// current slot. The plot computation divides those sums by their counts, updates the value range
// stored in the profile and returns curves and ticks in pixels. Reference files and sensor headers
// supply the optional wavelength axis and the spectra laid over it. A reader must be opened before
// a read, and a read must precede the null test and value conversion, which look at the buffers it
// filled.
constexpr double kUnsetMin = DBL_MAX, kUnsetMax = -DBL_MAX;
// Ticks of one axis at most; a step too small to move the tick value ends the axis there.
constexpr int kMaxTicks = 10000;

// strtod in the C locale, whatever the program's locale is.
double c_strtod(const char *text, char **end) {
    // Created once, on the first call. A locale with a decimal comma would stop at the point in
    // "0.25" and give 0; that locale applies here only if newlocale fails.
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c_locale ? strtod_l(text, end, c_locale) : strtod(text, end);
}

bool separator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

// A value the value range takes: finite and either 0 or normal.
bool rangeable(double v) {
    const double m = std::fabs(v);
    // The strict upper bound keeps a sample from equalling the DBL_MAX markers that mean "no range
    // yet".
    return std::isfinite(v) && (v == 0 || (m > DBL_MIN && m < DBL_MAX));
}

// Gives a flat range some height: 100 to 100 becomes 50 to 150. A range of 0 to 0 stays empty, so
// callers still have to test for it. The unset pair differs and passes through unchanged.
void widen(double *lo, double *hi) {
    if (*lo == *hi) {
        *lo -= std::fabs(*lo * 0.5);
        *hi += std::fabs(*hi * 0.5);
    }
}

// Ticks from the first multiple of the step above lo while below hi; a tick is labelled when it
// lies more than a text height beyond the last labelled one and before the far edge.
std::vector<PlotTick> ticks(double lo, double hi, double step, double scale, int far_edge,
                            int text_height) {
    std::vector<PlotTick> out;
    if (!(step > 0) || !std::isfinite(step))
        return out;
    // Starting half a text height below the origin lets a label sit near the axis start: with a
    // height of 12, the first tick beyond pixel 6 can carry one.
    double last = -(text_height / 2);
    // With lo 12, hi 47 and step 10 the ticks are 20, 30 and 40.
    double t = std::ceil(lo / step) * step;
    for (int n = 0; t < hi && n < kMaxTicks; n++) {
        const double p = (t - lo) * scale;
        if (p > 0 && p < far_edge) {
            const bool label = text_height + last < p && text_height + p < far_edge;
            out.push_back({t, profile_pixel(p), label});
            if (label)
                last = p;
        }
        const double next = t + step;
        // At large magnitudes a small step is lost in rounding, and t would stay put until the
        // tick limit.
        if (next == t)
            break;
        t = next;
    }
    return out;
}

} // namespace

ProfileStruct::ProfileStruct() : ymin(kUnsetMin), ymax(kUnsetMax), current(&slots[0]) {}

// Delegating first makes current point into this object's own slots before the assignment runs.
ProfileStruct::ProfileStruct(const ProfileStruct &other) : ProfileStruct() {
    *this = other;
}

ProfileStruct &ProfileStruct::operator=(const ProfileStruct &other) {
    if (this == &other)
        return *this;
    nbands = other.nbands;
    average = other.average;
    ymin = other.ymin;
    ymax = other.ymax;
    std::copy(std::begin(other.slots), std::end(other.slots), std::begin(slots));
    // Copying the pointer itself would leave this profile adding to the other one's slots, so the
    // slot number is carried over instead.
    current = &slots[other.current - other.slots];
    text_height = other.text_height;
    return *this;
}

void profile_slot_add(ProfileStruct *p, const double *values, int nbands) {
    // Every slot is resized together, which is what lets the sums below and the plot index any
    // filled slot by band up to nbands.
    if (nbands != p->nbands) {
        p->nbands = nbands;
        p->ymin = kUnsetMin;
        p->ymax = kUnsetMax;
        for (SignatureStruct &s : p->slots) {
            s.values.assign(static_cast<size_t>(nbands), 0.0);
            s.count = 0;
        }
    }
    SignatureStruct *s = p->current;
    if (!values)
        return;
    // Values hold sums, not means: readings of 10, 20 and 30 leave 60 with a count of 3, which the
    // plot shows as 20. Replacing sets the count back to 1.
    if (s->count != 0 && p->average == 1) {
        for (int b = 0; b < nbands; b++)
            s->values[static_cast<size_t>(b)] += values[b];
        s->count++;
    } else {
        std::copy(values, values + nbands, s->values.begin());
        s->count = 1;
    }
}

// Takes "400,0.25" as x 400 and y 0.25. *x may already be written when the result is 0, so callers
// must go by the result.
int profile_parse_reference_line(const char *line, double *x, double *y) {
    const char *p = line;
    while (separator(*p))
        p++;
    const char *end_of_first = p;
    while (*end_of_first && !separator(*end_of_first) && *end_of_first != '\n')
        end_of_first++;
    // Cutting the first field out keeps strtod within it; text after a leading number is ignored,
    // so "400nm" gives 400.
    const std::string first(p, end_of_first);
    char *used = nullptr;
    *x = c_strtod(first.c_str(), &used);
    if (used == first.c_str())
        return 0;
    if (!separator(*end_of_first))
        return 0; // one value only
    std::string rest(end_of_first + 1);
    if (const auto nl = rest.find('\n'); nl != std::string::npos)
        rest.erase(nl);
    if (rest.empty())
        return 0;
    const char *r = rest.c_str();
    // Just whitespace is skipped here, so "400, 0.25" is accepted, while a second comma before the
    // number rejects the line.
    while (isspace(static_cast<unsigned char>(*r)))
        r++;
    *y = c_strtod(r, &used);
    return used != r ? 1 : 0;
}

int profile_read_reference_file(RefSpectrumStruct *spectrum, const char *file_name) {
    if (!file_name || !file_name[0])
        return 0;
    spectrum->points.clear();
    FILE *f = fopen(file_name, "r");
    if (!f)
        return 0;
    char line[2048];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#')
            continue;
        size_t n = strlen(line);
        // The length test matters: a line that starts with a zero byte has length 0, and n - 1
        // would index far outside the buffer.
        if (n > 0 && line[n - 1] == '\n')
            line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = '\0';
        double x = 0, y = 0;
        if (profile_parse_reference_line(line, &x, &y))
            spectrum->points.push_back({x, y});
    }
    fclose(f);
    return spectrum->points.empty() ? 0 : 1;
}

bool profile_wavelengths_from_header(const DatasetHeader *header, WavelengthTable *table) {
    const RasterInfo &r = header->rasterinfo;
    const int bands = std::max(0, r.NrOfBands);
    // All bands are checked before the table is touched, so a refusal at a late band leaves the
    // earlier table whole.
    for (int b = 0; b < bands && r.bandids; b++) {
        const char *v = r.bandids[b].Value;
        if (v && !isdigit(static_cast<unsigned char>(v[0])))
            return false;
    }
    table->wavelength.assign(static_cast<size_t>(bands), std::nan(""));
    for (int b = 0; b < bands && r.bandids; b++)
        if (const char *v = r.bandids[b].Value)
            table->wavelength[static_cast<size_t>(b)] = c_strtod(v, nullptr);
    return true;
}

// A range of 0.05 gives 0.01. A range of 250 first gives 100, but just 2.5 such steps fit, so the
// step becomes 25. A range of 0 drives the step down to 0, for which no ticks are made.
double profile_tick_step(double range) {
    double step = 1;
    if (range < 1)
        while (step > range && step > 0)
            step /= 10;
    if (range > 10) {
        step = 10;
        while (step * 10 < range && std::isfinite(step * 10))
            step *= 10;
    }
    if (range / step < 3)
        step /= 4;
    return step;
}

int profile_pixel(double v) {
    // Converting NaN, or a double beyond the int range, to int is undefined behaviour; hence this
    // test and the clamp.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e6, 1e6));
}

PlotGeometry profile_plot_compute(ProfileStruct *p, const ProfileSettings &settings, int view_w,
                                  int view_h) {
    PlotGeometry g;
    const double W = view_w - 2, H = view_h;
    g.width = view_w - 2;
    g.height = view_h;
    // The data's range over every slot that holds samples.
    double lo = kUnsetMin, hi = kUnsetMax;
    for (const SignatureStruct &s : p->slots) {
        if (s.count == 0 || s.values.empty())
            continue;
        for (int b = 0; b < p->nbands && b < int(s.values.size()); b++) {
            const double v = s.values[static_cast<size_t>(b)];
            // The sum is tested, then its mean enters the range. Bands left out here still get a
            // point on the curve.
            if (!rangeable(v))
                continue;
            lo = std::min(lo, v / s.count);
            hi = std::max(hi, v / s.count);
        }
    }
    widen(&lo, &hi);
    const bool had_data = hi != kUnsetMax;
    const bool was_unset = p->ymax == kUnsetMax && p->ymin == kUnsetMin;
    if (was_unset) {
        p->ymax = hi;
        p->ymin = lo;
    } else {
        if (hi > p->ymax)
            p->ymax = hi;
        if (lo < p->ymin)
            p->ymin = lo;
        const double R = p->ymax - p->ymin;
        if (p->ymin != kUnsetMin && p->ymax != kUnsetMax && had_data && R != 0) {
            // With 0 to 100 stored, data from 0 to 40 fill 0.4 of it, so the top drops to 40; data
            // up to 50 leave it alone. The gap between growing and shrinking keeps the axis from
            // rescaling at each small change.
            if ((hi - p->ymin) / R < 0.49)
                p->ymax = hi;
            if ((p->ymax - lo) / R < 0.49)
                p->ymin = lo;
        }
    }
    g.ymin = p->ymin;
    g.ymax = p->ymax;
    // A range that overflows a double has no scale either.
    if (p->ymin == kUnsetMin || p->ymax == kUnsetMax || (!had_data && !was_unset) ||
        p->ymax - p->ymin == 0 || !std::isfinite(p->ymax - p->ymin))
        return g;
    g.drawn = true;
    g.yscale = H / (p->ymax - p->ymin);

    g.wavelengths = settings.use_wavelengths && !settings.wavelength_file.empty();
    const std::vector<double> &wl = settings.table.wavelength;
    std::vector<int> known; // bands of the table with a wavelength
    // Leaving out NaN also gives the sort below a valid ordering, which comparisons with NaN would
    // break.
    for (int b = 0; b < int(wl.size()); b++)
        if (std::isfinite(wl[static_cast<size_t>(b)]))
            known.push_back(b);
    if (g.wavelengths && !known.empty()) {
        g.xlo = DBL_MAX;
        g.xhi = -DBL_MAX;
        for (int b : known) {
            g.xlo = std::min(g.xlo, wl[static_cast<size_t>(b)]);
            g.xhi = std::max(g.xhi, wl[static_cast<size_t>(b)]);
        }
        // A single wavelength of 550 gets an axis from 275 to 825.
        widen(&g.xlo, &g.xhi);
        if (g.xhi - g.xlo == 0 || !std::isfinite(g.xhi - g.xlo)) {
            // Every wavelength 0, or a span no double holds: one unit either side of the first.
            g.xlo = wl[static_cast<size_t>(known[0])] - 1;
            g.xhi = wl[static_cast<size_t>(known[0])] + 1;
        }
    } else {
        g.xlo = -10000;
        g.xhi = 10000;
    }
    // Without wavelengths the last band lands on the right edge: 4 bands on a 302-pixel view are
    // 100 pixels apart. One band has no spacing to divide by.
    if (p->nbands > 1)
        g.xscale = g.wavelengths ? W / (g.xhi - g.xlo) : W / (p->nbands - 1);
    else
        g.xscale = W;

    // The bands along x: every band, or those with a wavelength by ascending wavelength.
    std::vector<int> order;
    if (g.wavelengths) {
        for (int b : known)
            if (b < p->nbands)
                order.push_back(b);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return wl[static_cast<size_t>(a)] < wl[static_cast<size_t>(b)];
        });
    } else {
        order.resize(static_cast<size_t>(std::max(0, p->nbands)));
        std::iota(order.begin(), order.end(), 0);
    }
    // Kept across the loop, so an empty slot takes the colour of the last filled slot before it,
    // or null if there is none.
    const vcolor *colour = nullptr;
    for (int k = 0; k < 8; k++) {
        const SignatureStruct &s = p->slots[k];
        if (s.count != 0 && !s.values.empty())
            colour = s.colour;
        // Line width reflects the number of readings summed: 1 for one, 2 for two to nine, 3 from
        // ten on.
        PlotCurve c{k + 1, colour, s.count == 1 ? 1 : s.count < 10 ? 2 : 3, {}, {}, {}};
        for (int b : order) {
            // An empty slot lies flat at the bottom of the plot, so all eight curves are present
            // in slot order.
            const double value = s.count == 0 || s.values.empty()
                                     ? p->ymin
                                     : s.values[static_cast<size_t>(b)] / s.count;
            const double x =
                g.wavelengths ? (wl[static_cast<size_t>(b)] - g.xlo) * g.xscale : b * g.xscale;
            const int py = profile_pixel((value - p->ymin) * g.yscale);
            // The first point is placed at pixel 2 whatever its computed x.
            c.points.push_back({c.points.empty() ? 2 : profile_pixel(x), py});
            c.bands.push_back(b);
            c.values.push_back(value);
        }
        // One point makes no line, so it is repeated at the right edge. The points then outnumber
        // the bands and values by one, which matters when indexing them together.
        if (p->nbands == 1 && c.points.size() == 1)
            c.points.push_back({profile_pixel(W), c.points[0].y});
        g.slots.push_back(std::move(c));
    }
    // Spectra have x in wavelengths, so they have no place on a band-number axis. They do not
    // widen either axis and can run past the plot.
    if (g.wavelengths)
        for (int k = 0; k < 5; k++) {
            const RefSpectrumStruct &r = settings.spectra[k];
            if (!r.use || r.points.empty())
                continue;
            PlotCurve c{k + 1, r.colour, 2, {}, {}, {}};
            for (const ReferencePoint &pt : r.points) {
                // Gain is a percentage: gain 50, offset 10 and a file value of 0.8 give 10.4.
                const double y = r.gain * pt.y * 0.01 + r.offset;
                c.points.push_back({profile_pixel((pt.x - g.xlo) * g.xscale),
                                    profile_pixel((y - p->ymin) * g.yscale)});
                c.values.push_back(y);
            }
            g.spectra.push_back(std::move(c));
        }
    g.axis_colour = p->current->colour;
    if (p->nbands == 1) {
        g.single_band_tick = true;
    } else if (g.wavelengths) {
        g.xstep = profile_tick_step(g.xhi - g.xlo);
        g.xticks = ticks(g.xlo, g.xhi, g.xstep, g.xscale, g.width, p->text_height);
    } else {
        for (int i = 0; i < p->nbands; i++)
            g.xticks.push_back({double(i), profile_pixel(i * g.xscale), false});
    }
    g.ystep = profile_tick_step(p->ymax - p->ymin);
    g.yticks = ticks(p->ymin, p->ymax, g.ystep, g.yscale, g.height, p->text_height);
    return g;
}

int profile_reader_open(ProfileReader *r, DatasetHeader *header) {
    // Releases any earlier handle, so a reader can be reopened directly.
    profile_reader_close(r);
    r->handle = static_cast<RasterHandle *>(calloc(1, sizeof(RasterHandle)));
    // Zero from calloc would be a valid file descriptor; -1 is not.
    r->handle->fd = -1;
    if (const int rc = eo_raster_point(r->handle, header)) {
        profile_reader_close(r);
        return rc;
    }
    const RasterInfo &info = header->rasterinfo;
    r->cell_type = info.CellType;
    r->bands = r->handle->nr_bands;
    const size_t size = static_cast<size_t>(r->handle->cellsizeof);
    // Bands lie one after another: 3 bands of 2 bytes start at 0, 2 and 4. The buffers point into
    // this storage, so it must be sized before they are set and not resized while they are in use.
    r->cells.assign(size * static_cast<size_t>(r->bands) + 8, 0);
    r->buffers.resize(static_cast<size_t>(r->bands));
    for (size_t b = 0; b < r->buffers.size(); b++)
        r->buffers[b] = r->cells.data() + b * size;
    if (get_setup_rlsegs_info(info.CellType, info.null_value_set, info.NullCellValue, &r->null_test,
                              r->null_value) != 0)
        r->null_test = nullptr;
    return 0;
}

// Can be called repeatedly or on a reader that was not opened, since the handle is tested and then
// cleared.
void profile_reader_close(ProfileReader *r) {
    if (r->handle) {
        ec_raster_point(r->handle);
        free(r->handle);
    }
    r->handle = nullptr;
    r->bands = 0;
    r->cells.clear();
    r->buffers.clear();
}

int profile_reader_read(ProfileReader *r, int32_t line, int32_t cell, uint8_t *cell_null) {
    *cell_null = 0;
    return eg_raster_point_cache_ex(r->handle, r->buffers.data(), cell_null, line, cell);
}

// Runs the line test on a line one cell long: no segment back means the cell is null. The segment
// list is freed on each call.
bool profile_reader_is_null(const ProfileReader &r, int band) {
    if (!r.null_test)
        return false;
    RasterLineSeg *segments = nullptr;
    r.null_test(nullptr, r.buffers[static_cast<size_t>(band)], 1, r.null_value, &segments,
                &create_rlseg);
    const bool null = segments == nullptr;
    free_rlsegs(&segments);
    return null;
}

double profile_reader_value(const ProfileReader &r, int band) {
    double v = 0;
    // Converts from the dataset's own cell type, noted at open, to a double.
    convtype1(r.buffers[static_cast<size_t>(band)], r.cell_type, &v, CellType_IEEE8ByteReal);
    return v;
}
