// Transformations between coordinate systems: the current source/target pair, set-up of the
// pair's transformation, robustness modes for longitudes, point transformation and resolution.

#include "geo_internal.h"

#include "kestrum/geo/datum.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"
#include "projections/tranmerc.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using kestrum::geo::CoordSys;

// Geocentric systems count as the "Geo" side here, since they are turned into longitude and
// latitude before and after the conversion.
enum ConversionType { kGeoToProj = 1, kProjToGeo = 2, kProjToProj = 3, kGeoToGeo = 4 };

// Everything needed to move points between one pair of systems, worked out once by trn_init. The
// datum data is owned and released by the destructor; the two blocks belong to the coordinate
// systems and are just pointed at.
struct Transformation {
    int32_t source = 0, target = 0;
    int32_t status = GDT_TRANS_NOT_SET_UP;
    // Stored and printed, but not used in any computation here.
    int32_t num_points = -1;
    int32_t robust_mode = GDT_TRANS_MODE_NONE;
    int32_t target_mode = 0;
    int32_t range_defined = 0;
    // Longitudes accepted by the target, in radians; used by the WRAP and REJECT modes.
    double range_min = -M_PI, range_max = M_PI;
    int32_t geocentric_in = 0, geocentric_out = 0;
    int32_t conversion = kGeoToGeo;
    // Input coordinates are multiplied by the first and results by the second. For geodetic
    // systems they convert to and from radians.
    double in_factor = 1, out_factor = 1;
    gdt_forward_func forward = nullptr;
    gdt_backward_func inverse = nullptr;
    GdtDatumChange datum{};
    GdtEllipsoid source_ell{}, target_ell{};
    void *source_block = nullptr;
    void *target_block = nullptr;

    ~Transformation() { trn_db_datum_ch_free(&datum); }
};

// Process-wide state; every entry point takes KSM_GLOBAL_GDT_MUTEX.
std::unique_ptr<Transformation> slots[GDT_MAX_TRANSFORMATIONS];
// Zero means that this end has not been chosen.
int current_source = 0;
int current_target = 0;
// Points into slots, or is null. Whoever destroys a slot's record has to clear it, or it would
// dangle.
Transformation *current = nullptr;

void msg(int severity, int level, const char *text) {
    gdt_combine_error(severity, level, text);
}

// Finds the transformation of the current pair, or makes one in the first empty slot or the
// first slot whose record was never set up.
void select_transformation() {
    // Cleared first, so that a half-chosen pair or a full table leaves no transformation selected.
    current = nullptr;
    if (current_source == 0 || current_target == 0)
        return;
    for (auto &t : slots)
        if (t && t->source == current_source && t->target == current_target) {
            current = t.get();
            return;
        }
    // Reusing records that were never set up keeps intermediate pairs from taking slots. Going
    // from C -> D to A -> B by source and then target passes through A -> D, whose unused record
    // is replaced by that of A -> B. A failed record has another status and keeps its slot.
    for (auto &t : slots) {
        if (!t || t->status == GDT_TRANS_NOT_SET_UP) {
            t = std::make_unique<Transformation>();
            t->source = current_source;
            t->target = current_target;
            current = t.get();
            return;
        }
    }
    msg(GDT_SEV_S, 0, "Bad transformation creation");
}

bool is_geodetic(const CoordSys *cs) {
    return cs->kind == kestrum::geo::kGeodetic || cs->kind == kestrum::geo::kGeocentric;
}

// Sets up a transformation; false (status 3) on failure.
bool trn_init(Transformation *t) {
    // A record can be set up again after gdt_mod_num_points, so data from an earlier load is
    // released first.
    trn_db_datum_ch_free(&t->datum);
    const CoordSys *src = kestrum::geo::coord_sys(t->source);
    const CoordSys *tgt = kestrum::geo::coord_sys(t->target);
    // Marks the record as failed, which keeps ready_current from trying again on each call.
    // gdt_mod_num_points puts it back to not set up.
    auto fail = [t](int severity, const char *text) {
        msg(severity, 0, text);
        msg(GDT_SEV_S, 0, "(trn_init)");
        t->status = GDT_TRANS_FAILED;
        return false;
    };
    if (!src || !tgt)
        return fail(GDT_SEV_P, "bad cs id (trn_init)");
    // Parameters are copied and blocks pointed at just once here, so a later change to either
    // system would not reach this record properly.
    if (!src->locked || !tgt->locked)
        return fail(GDT_SEV_P, "Cannot transform with unlocked coord_sys");
    const auto *src_base = kestrum::geo::base_projection(src->base);
    const auto *tgt_base = kestrum::geo::base_projection(tgt->base);
    if (!src_base || !tgt_base)
        return fail(GDT_SEV_P, "bad cs id (trn_init)");
    if (trn_db_datum_ch_load(src->datum, tgt->datum, &t->datum) != 0)
        return fail(GDT_SEV_S, "Error loading datum change information");

    t->source_ell = {src->radius / src->datum_metre_factor, src->eccentricity, src->prime_meridian};
    t->target_ell = {tgt->radius / tgt->datum_metre_factor, tgt->eccentricity, tgt->prime_meridian};
    t->source_block = src->block;
    t->target_block = tgt->block;

    // A target projection with a "long_cut" attribute moves the accepted range to the full turn
    // that starts there: a cut of 0 gives 0 to 2 pi in place of -pi to pi. When the query fails,
    // or the target is not projected, the default range applies.
    double cut = 0;
    char query[64] = "long_cut";
    char type[4] = "d";
    if (tgt->kind == kestrum::geo::kProjected && tgt_base->desc && tgt->block &&
        struct_inq(tgt_base->desc, tgt->block, query, type, &cut, sizeof cut) == 0) {
        t->range_min = cut;
        t->range_max = cut + 2.0 * M_PI;
        t->range_defined = 1;
    } else {
        t->range_min = -M_PI;
        t->range_max = M_PI;
        t->range_defined = tgt->kind == kestrum::geo::kGeocentric;
    }

    // Reset because the switches below set these flags but do not clear them.
    t->geocentric_in = 0;
    t->geocentric_out = 0;
    // Geodetic input is scaled to radians and wraps by default; with degrees the factor is pi/180,
    // so 90 becomes 1.5708. Projected and geocentric input passes unscaled. robust_mode is
    // overwritten here, so a mode chosen earlier is lost when a record is set up again.
    switch (src->kind) {
    case kestrum::geo::kProjected:
        t->in_factor = 1;
        t->robust_mode = GDT_TRANS_MODE_NONE;
        break;
    case kestrum::geo::kGeodetic:
        t->in_factor = src->horizontal_factor;
        t->robust_mode = GDT_TRANS_MODE_WRAP;
        break;
    case kestrum::geo::kGeocentric:
        t->in_factor = 1;
        t->geocentric_in = 1;
        t->robust_mode = GDT_TRANS_MODE_NONE;
        break;
    default:
        return fail(GDT_SEV_P, "bad coord type (trn_init)");
    }
    switch (tgt->kind) {
    case kestrum::geo::kProjected:
        t->out_factor = 1;
        break;
    case kestrum::geo::kGeodetic:
        t->out_factor = 1.0 / tgt->horizontal_factor;
        break;
    case kestrum::geo::kGeocentric:
        t->out_factor = 1;
        t->geocentric_out = 1;
        break;
    default:
        return fail(GDT_SEV_P, "bad coord type (trn_init)");
    }
    const bool src_geo = is_geodetic(src);
    const bool tgt_geo = is_geodetic(tgt);
    t->conversion =
        src_geo ? (tgt_geo ? kGeoToGeo : kGeoToProj) : (tgt_geo ? kProjToGeo : kProjToProj);
    // Going out uses the target's projection and coming in uses the source's; conversion decides
    // which of the two are called.
    t->forward = tgt_base->forward;
    t->inverse = src_base->backward;
    t->target_mode = tgt_base->mode;
    // The change function is picked by method. A null one means that both systems share their
    // datum, and transform_point then passes coordinates on as they are.
    switch (t->datum.method) {
    case GDT_DATUM_NONE:
        t->datum.change = nullptr;
        break;
    case GDT_DATUM_BURSA_WOLF:
        t->datum.change = gdt_bw_gd_to_gd;
        break;
    case GDT_DATUM_GRID:
        t->datum.change = gdt_grid_gd_to_gd;
        break;
    default:
        return fail(GDT_SEV_P, "Bad datum change mode");
    }
    t->status = GDT_TRANS_READY;
    return true;
}

// The current transformation, set up if it was not; null (after reporting) when there is
// none.
Transformation *ready_current() {
    // Set-up happens at first use and not when the pair is chosen. The record is returned even
    // when set-up failed, so callers that transform have to check its status as well.
    if (current && current->status == GDT_TRANS_NOT_SET_UP)
        trn_init(current);
    return current;
}

// The pairs for which wrapping or rejecting longitudes is allowed. Geocentric input is excluded,
// because its longitudes are computed and not given by the caller.
bool geo_to_proj(const Transformation *t) {
    return t->conversion == kGeoToProj && !t->geocentric_in;
}

// Outside geodetic-to-projected pairs, NONE is the one accepted mode. Inside them WRAP and REJECT
// are accepted, and NONE just where the target projection declares that it takes any longitude.
bool mode_accepted(const Transformation *t, int mode) {
    switch (mode) {
    case GDT_TRANS_MODE_NONE:
        return !geo_to_proj(t) || (t->target_mode & GDT_PROJ_MODE_ANY_LONGITUDE) != 0;
    case GDT_TRANS_MODE_WRAP:
    case GDT_TRANS_MODE_REJECT:
        return geo_to_proj(t);
    default:
        return false;
    }
}

int default_mode(const Transformation *t) {
    return geo_to_proj(t) ? GDT_TRANS_MODE_WRAP : GDT_TRANS_MODE_NONE;
}

// The change functions share a signature with an untyped data argument, so the data must match the
// method. It is used when a change function is set, which leaves Bursa-Wolf and grid as the
// possible methods.
const void *change_data(const Transformation *t) {
    return t->datum.method == GDT_DATUM_BURSA_WOLF ? static_cast<const void *>(&t->datum.bw)
                                                   : static_cast<const void *>(&t->datum.grid);
}

// One point through a ready transformation; the hot path of gdt_transform and
// gdt_trans_array.
// The terms of the transverse Mercator inverse for northing y, from `line` where it holds them
// already (it holds them afterwards).
TranmercRow line_row(const Transformation *t, kestrum::geo::LineTerms *line, double y) {
    // The row is stored as raw bytes inside the LineTerms, so it has to fit there.
    static_assert(sizeof(TranmercRow) <= sizeof line->terms);
    TranmercRow row;
    // Comparing the bits of y makes a hit mean exactly the same input: 0.0 and -0.0 count as
    // different, and a repeated NaN hits. The block is compared too, since the terms depend on the
    // source projection's parameters.
    if (line->block == t->source_block && std::memcmp(&line->y, &y, sizeof y) == 0) {
        std::memcpy(&row, line->terms, sizeof row);
    } else {
        gdt_tranmerc_backward_row(t->source_block, y, &row);
        std::memcpy(line->terms, &row, sizeof row);
        line->block = t->source_block;
        line->y = y;
    }
    return row;
}

// The transverse Mercator inverse of a point whose northing's terms `line` may hold already.
int inverse_in_line(const Transformation *t, kestrum::geo::LineTerms *line, double x, double y,
                    double *lam, double *phi) {
    // Splits the inverse in two: the part that depends on y alone may come from the line, and the
    // part that depends on x is computed for each point.
    const TranmercRow row = line_row(t, line, y);
    return gdt_tranmerc_backward_in_row(t->source_block, &row, x, lam, phi);
}

// Runs the steps in a fixed order: input factor, geocentric to geodetic, longitude mode, inverse
// projection, datum change, forward projection, geodetic to geocentric, output factor, leaving out
// those the pair does not need. Returns 0, 1 for a rejected point, -1 for a failed datum change or
// bad mode, or the projection's own status. The outputs are written on success alone. The caller
// must have a record that is ready.
int transform_point(const Transformation *t, double xin, double yin, double zin, double *xo,
                    double *yo, double *zo, bool report = true,
                    kestrum::geo::LineTerms *line = nullptr) {
    // Hides the outer msg within this function, so that report = false silences every message
    // below.
    auto msg = [report](int severity, int level, const char *text) {
        if (report)
            ::msg(severity, level, text);
    };
    double x = xin * t->in_factor;
    double y = yin * t->in_factor;
    double h = zin;
    if (t->geocentric_in)
        gdt_xyz_to_gd(&t->source_ell, x, y, h, &x, &y, &h);

    switch (t->robust_mode) {
    case GDT_TRANS_MODE_NONE:
        break;
    case GDT_TRANS_MODE_WRAP:
        // One added turn settles the usual case and std::ceil handles the rest. In the range -pi
        // to pi, -10 becomes -3.7168, still too small; the remaining gap is 0.09 of a turn,
        // rounded up to 1, which gives 2.5664. Values on either bound stay as they are.
        if (x < t->range_min) {
            x += 2.0 * M_PI;
            if (x < t->range_min)
                x += std::ceil((t->range_min - x) / (2.0 * M_PI)) * 2.0 * M_PI;
        } else if (x > t->range_max) {
            x -= 2.0 * M_PI;
            if (x > t->range_max)
                x -= std::ceil((x - t->range_max) / (2.0 * M_PI)) * 2.0 * M_PI;
        }
        break;
    case GDT_TRANS_MODE_REJECT:
        // A rejected point is reported by the return value 1 alone, without a message.
        if (x < t->range_min || x > t->range_max || y < -M_PI_2 || y > M_PI_2)
            return 1;
        break;
    default:
        msg(GDT_SEV_P, 3, "(gdt_transform) bad robustness mode");
        return -1;
    }

    // Takes its inputs by value, so the calls below may pass the same variables as outputs.
    auto datum_change = [t, &msg](double lam, double phi, double height, double *lo, double *la,
                                  double *ho) {
        if (!t->datum.change) {
            *lo = lam;
            *la = phi;
            *ho = height;
            return true;
        }
        if (t->datum.change(change_data(t), &t->source_ell, &t->target_ell, lam, phi, height, lo,
                            la, ho) != 0) {
            msg(GDT_SEV_S, 3, "datum conversion error");
            return false;
        }
        return true;
    };

    // Points of one line share the terms of their northing (only where the inverse is the
    // transverse Mercator's, as for every shared transformation that uses one).
    auto inverse = [t, line](double px, double py, double *plam, double *pphi) {
        // The stored terms belong to the transverse Mercator inverse, so other projections take
        // the general path even when a line is given.
        if (line && t->inverse == gdt_tranmerc_backward)
            return inverse_in_line(t, line, px, py, plam, pphi);
        return t->inverse(t->source_block, px, py, plam, pphi);
    };
    int status = 0;
    double lam = 0, phi = 0;
    switch (t->conversion) {
    case kGeoToProj:
        if (!datum_change(x, y, h, &lam, &phi, &h))
            return -1;
        status = t->forward(t->target_block, lam, phi, &x, &y);
        break;
    case kProjToGeo:
        status = inverse(x, y, &lam, &phi);
        // After a failed inverse the longitude and latitude are not used; control falls to the
        // common status check below the switch.
        if (status == 0 && !datum_change(lam, phi, h, &x, &y, &h))
            return -1;
        break;
    case kProjToProj: {
        status = inverse(x, y, &lam, &phi);
        if (status != 0)
            break;
        if (!datum_change(lam, phi, h, &lam, &phi, &h))
            return -1;
        // The status is still 0 at this point, so the result is simply that of the forward
        // projection.
        status |= t->forward(t->target_block, lam, phi, &x, &y);
        break;
    }
    default:
        if (!datum_change(x, y, h, &x, &y, &h))
            return -1;
        break;
    }
    if (status != 0) {
        msg(GDT_SEV_S, 3, "(gdt_transform) transformation error");
        return status;
    }
    if (t->geocentric_out)
        gdt_gd_to_xyz(&t->target_ell, x, y, h, &x, &y, &h);
    *xo = x * t->out_factor;
    *yo = y * t->out_factor;
    *zo = h;
    return 0;
}

// The transformation of the current pair, ready to transform, or null after reporting.
const Transformation *usable_current() {
    if (!current) {
        msg(GDT_SEV_P, 3, "(gdt_transform) No transformation set up");
        return nullptr;
    }
    // The first transformation of a pair pays for its set-up here. A pair that failed is reported
    // again on each call but not set up again.
    ready_current();
    if (current->status != GDT_TRANS_READY) {
        msg(GDT_SEV_P, 0, "(gdt_transform) Bad transformation");
        return nullptr;
    }
    return current;
}

// Clears the current pointer before the record it refers to is destroyed.
void forget_slot(std::unique_ptr<Transformation> &t) {
    if (t.get() == current)
        current = nullptr;
    t.reset();
}

// Makes id the current source or target; under KSM_GLOBAL_GDT_MUTEX.
int set_end_locked(int *id, int *which, const char *bad_id) {
    if (*id == *which)
        return 0;
    // An unknown id also undoes the choice of this end, so a later transform fails instead of
    // running with the previous pair.
    if (!kestrum::geo::coord_sys(*id)) {
        msg(GDT_SEV_P, 3, bad_id);
        *which = 0;
        current = nullptr;
        return -1;
    }
    *which = *id;
    select_transformation();
    // Having just one end chosen is a normal intermediate step; it is an error when both are known
    // and no slot was free.
    if (current_source != 0 && current_target != 0 && !current)
        return -1;
    return 0;
}

// Takes the mutex around set_end_locked, which is kept apart so that transform_between can change
// both ends under a single hold.
int set_end(int *id, int *which, const char *bad_id) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    return set_end_locked(id, which, bad_id);
}

void print_bw(const GdtBursaWolf &bw) {
    kestrum::geo::debug_long(bw.kind);
    kestrum::geo::debug_double(bw.tx);
    kestrum::geo::debug_double(bw.ty);
    kestrum::geo::debug_double(bw.tz);
    kestrum::geo::debug_double(bw.rx);
    kestrum::geo::debug_double(bw.ry);
    kestrum::geo::debug_double(bw.rz);
    kestrum::geo::debug_double(bw.k);
}

} // namespace

extern "C" {

// Selects the source without setting anything up, so problems with the pair itself show at its
// first use.
int gdt_set_source(int *id) {
    return set_end(id, &current_source, "(gdt_set_source) bad id");
}

int gdt_set_target(int *id) {
    return set_end(id, &current_target, "(gdt_set_target) bad id");
}

int gdt_inq_source(void) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    return current_source;
}

int gdt_inq_target(void) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    return current_target;
}

int gdt_mod_trans_mode(int *mode) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!current) {
        msg(GDT_SEV_P, 3, "(gdt_mod_trans_mode) no transformation defined");
        return -1;
    }
    // Set-up must come first: it decides which modes are accepted, and it would overwrite a mode
    // stored before it.
    ready_current();
    int m = *mode;
    if (m < GDT_TRANS_MODE_NONE || m > GDT_TRANS_MODE_DEFAULT) {
        msg(GDT_SEV_P, 3, "(gdt_mod_trans_mode) unknown trans mode");
        return -1;
    }
    // Turned into a concrete mode before it is stored, because transform_point does not know
    // DEFAULT.
    if (m == GDT_TRANS_MODE_DEFAULT)
        m = default_mode(current);
    if (!mode_accepted(current, m)) {
        msg(GDT_SEV_P, 3, "(gdt_mod_trans_mode) bad trans mode");
        return -1;
    }
    current->robust_mode = m;
    return 0;
}

// The meaning of the result depends on the question. For NONE, WRAP or REJECT it is 0 if the pair
// accepts that mode and -1 if not; for DEFAULT or CURRENT it is the mode itself.
int gdt_inq_trans_mode(int *mode) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!ready_current())
        return -1;
    switch (*mode) {
    case GDT_TRANS_MODE_NONE:
    case GDT_TRANS_MODE_WRAP:
    case GDT_TRANS_MODE_REJECT:
        return mode_accepted(current, *mode) ? 0 : -1;
    case GDT_TRANS_MODE_DEFAULT:
        return default_mode(current);
    case GDT_TRANS_MODE_CURRENT:
        return current->robust_mode;
    default:
        return -1;
    }
}

// Asking for the status triggers the set-up, so a selected pair answers ready or failed and not
// "not set up".
int gdt_inq_trans_status(void) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!ready_current())
        return GDT_TRANS_FAILED;
    return current->status;
}

// Sends the record back to its state before set-up, so the next use loads the datum change again
// and returns the longitude mode to its default. Until then the record can be replaced when
// another pair is selected, and the count goes with it.
int gdt_mod_num_points(int *count) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!current)
        return -1;
    current->num_points = *count;
    trn_db_datum_ch_free(&current->datum);
    current->status = GDT_TRANS_NOT_SET_UP;
    return 0;
}

// The inputs are read before an output is written, so the output pointers may be the input ones.
int gdt_transform(double *x, double *y, double *z, double *x_out, double *y_out, double *z_out) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const Transformation *t = usable_current();
    if (!t)
        return -1;
    return transform_point(t, *x, *y, *z, x_out, y_out, z_out);
}

} // extern "C"

// Hands out the current transformation for use without the mutex. It does not set one up: a pair
// that is not ready yet gives null. The pointer leads into a slot, so it must not be used after
// the pair is reset, forgotten or sent back to set-up.
const kestrum::geo::SharedTransformation *kestrum::geo::shared_transformation() {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const Transformation *t = current;
    if (!t || t->status != GDT_TRANS_READY)
        return nullptr;
    // Only what reads its parameters and nothing else: the transverse Mercator operations, a
    // Bursa-Wolf datum change or none.
    const bool inverse_used = t->conversion == kProjToGeo || t->conversion == kProjToProj;
    // An operation that the conversion does not call is not held against the pair; between two
    // geodetic systems neither projection is checked.
    const bool forward_used = t->conversion == kGeoToProj || t->conversion == kProjToProj;
    if ((inverse_used && t->inverse != gdt_tranmerc_backward) ||
        (forward_used && t->forward != gdt_tranmerc_forward))
        return nullptr;
    if (t->datum.method != GDT_DATUM_NONE && t->datum.method != GDT_DATUM_BURSA_WOLF)
        return nullptr;
    return reinterpret_cast<const SharedTransformation *>(t);
}

// Takes no lock and prints no messages; failures show in the return value alone.
int kestrum::geo::shared_transform(const SharedTransformation *shared, double x, double y, double z,
                                   double *x_out, double *y_out, double *z_out) {
    return transform_point(reinterpret_cast<const Transformation *>(shared), x, y, z, x_out, y_out,
                           z_out, false);
}

// Estimates two points of the same y at once, with a bound on the error in output units. It covers
// projected-to-projected pairs without a longitude mode. False means that there is no estimate and
// the caller has to use the exact shared_transform.
bool kestrum::geo::shared_estimate(const SharedTransformation *shared, LineTerms *line,
                                   const double x[2], double y, double x_out[2], double y_out[2],
                                   double *bound) {
    const auto *t = reinterpret_cast<const Transformation *>(shared);
    // The steps of transform_point, the projections estimated.
    if (t->conversion != kProjToProj || t->robust_mode != GDT_TRANS_MODE_NONE || t->geocentric_in ||
        t->geocentric_out)
        return false;
    const double in[2] = {x[0] * t->in_factor, x[1] * t->in_factor};
    // One row serves both points because they have the same y.
    const TranmercRow row = line_row(t, line, y * t->in_factor);
    double lam[2], phi[2];
    if (gdt_tranmerc_backward_estimate(t->source_block, &row, in, lam, phi) != GDT_PROJ_OK)
        return false;
    if (t->datum.change) {
        // Exactly, as it is cheap beside the projections.
        for (int k = 0; k < 2; ++k) {
            // The points are taken at height 0 and the resulting height is dropped, since the
            // estimate returns x and y alone.
            double h = 0;
            if (t->datum.change(change_data(t), &t->source_ell, &t->target_ell, lam[k], phi[k], 0.0,
                                &lam[k], &phi[k], &h) != 0)
                return false;
        }
    }
    double px[2], py[2], b = 0;
    // The footpoint latitude of the row is near the points' (as near as the datums are).
    const double near[3] = {row.phi1, row.s, row.c};
    if (gdt_tranmerc_forward_estimate(t->target_block, lam, phi, near, px, py, &b) != GDT_PROJ_OK)
        return false;
    // The bound is scaled like the results, but by the absolute value, so that a negative factor
    // cannot turn its sign.
    for (int k = 0; k < 2; ++k) {
        x_out[k] = px[k] * t->out_factor;
        y_out[k] = py[k] * t->out_factor;
    }
    *bound = b * std::fabs(t->out_factor);
    return true;
}

// As the overload without a line, but points of equal y reuse the inverse's terms. The line is
// written to, so threads working at the same time each need their own.
int kestrum::geo::shared_transform(const SharedTransformation *shared, LineTerms *line, double x,
                                   double y, double z, double *x_out, double *y_out,
                                   double *z_out) {
    return transform_point(reinterpret_cast<const Transformation *>(shared), x, y, z, x_out, y_out,
                           z_out, false, line);
}

// Chooses the pair, sets the mode and transforms under one hold of the mutex, so no other caller
// can change the selection in between. The pair and mode stay selected afterwards.
int kestrum::geo::transform_between(int source, int target, double x, double y, double z,
                                    double *x_out, double *y_out, double *z_out) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    set_end_locked(&source, &current_source, "(gdt_set_source) bad id");
    set_end_locked(&target, &current_target, "(gdt_set_target) bad id");
    // The results of the two calls above can be ignored, because a bad id or a full table leaves
    // current null.
    if (!current) {
        msg(GDT_SEV_P, 3, "(gdt_mod_trans_mode) no transformation defined");
    } else {
        ready_current();
        // Prefers to take longitudes as given and wraps where the pair does not allow that, as for
        // a geodetic source and a projection that does not take any longitude.
        const int mode =
            mode_accepted(current, GDT_TRANS_MODE_NONE) ? GDT_TRANS_MODE_NONE : GDT_TRANS_MODE_WRAP;
        if (mode_accepted(current, mode))
            current->robust_mode = mode;
        else
            msg(GDT_SEV_P, 3, "(gdt_mod_trans_mode) bad trans mode");
    }
    const Transformation *t = usable_current();
    if (!t)
        return -1;
    return transform_point(t, x, y, z, x_out, y_out, z_out);
}

extern "C" {

// Points are consecutive x, y, z triples, so point 2 starts at element 6. The first failure ends
// the run, a rejected point included, and the results before it remain in out. The two arrays may
// be the same one.
int gdt_trans_array(int *count, const double *in, double *out) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const Transformation *t = usable_current();
    if (!t)
        return -1;
    const int n = *count;
    for (int i = 0; i < n; ++i) {
        const double *p = in + 3 * i;
        double *q = out + 3 * i;
        if (transform_point(t, p[0], p[1], p[2], &q[0], &q[1], &q[2]) != 0) {
            msg(GDT_SEV_S, 3, "(gdt_trans_array) bad transformation");
            return -1;
        }
    }
    return 0;
}

int gdt_trans_polyline(void) {
    msg(GDT_SEV_S, 3, "function gdt_trans_polyline is NOT implemented");
    return -1;
}

double gdt_i_get_resolution(int *unit) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!current)
        return -1;
    const CoordSys *src = kestrum::geo::coord_sys(current->source);
    const CoordSys *tgt = kestrum::geo::coord_sys(current->target);
    if (!src || !tgt)
        return -1;
    struct Side {
        double r, f, big_r;
    };
    // Brings each side's resolution to a common length. An angle times the radius is a length, so
    // a geodetic factor is multiplied by it: for degrees on a radius of 6378137 that is about
    // 111319 for one unit.
    auto side = [](const CoordSys *cs) {
        Side s{cs->resolution, cs->horizontal_factor, cs->radius * cs->datum_metre_factor};
        if (cs->kind == kestrum::geo::kGeodetic)
            s.f *= s.big_r;
        return s;
    };
    const Side s = side(src), t = side(tgt);
    // The coarser side decides. With a projected source of resolution 1 and factor 1, and a target
    // of 0.001 degrees, 111.3 beats 1, so unit 0 answers 111.3 and unit 1 answers 0.001.
    const Side &chosen = s.f * s.r > t.f * t.r ? s : t;
    // Written as a negation so that a NaN is refused along with zero and negative resolutions.
    if (!(chosen.r > 0))
        return -1;
    const double m = chosen.r * chosen.f;
    // Unit 0 is the source's own, 1 the target's, 2 the common length and 3 the angle in radians
    // on the chosen side's radius.
    switch (*unit) {
    case 0:
        return m / s.f;
    case 1:
        return m / t.f;
    case 2:
        return m;
    case 3:
        return m / chosen.big_r;
    default:
        msg(GDT_SEV_P, 0, "bad res. unit");
        return -1;
    }
}

// Destroys every record and forgets both ends, so pointers from shared_transformation must be out
// of use by then.
void gdt_i_trans_reset(void) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    for (auto &t : slots)
        t.reset();
    current = nullptr;
    current_source = 0;
    current_target = 0;
}

// Drops each transformation that touches the system, since those records point at its block, and
// deselects the system if it is the current source or target.
void gdt_i_trans_forget(int id) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    for (auto &t : slots)
        if (t && (t->source == id || t->target == id))
            forget_slot(t);
    if (current_source == id) {
        current_source = 0;
        current = nullptr;
    }
    if (current_target == id) {
        current_target = 0;
        current = nullptr;
    }
}

// Bit 8 prints the full records and bit 16 a summary; 24 gives both. Nothing is set up for the
// printing, so a pair not used yet shows its initial values.
void gdt_i_trans_debug(int flags) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    using kestrum::geo::debug_double;
    using kestrum::geo::debug_long;
    if (flags & 8) {
        ksm_printf(" --- TRANSFORMATION INFO");
        for (const auto &slot : slots) {
            const Transformation *t = slot.get();
            if (!t)
                continue;
            if (t == current)
                ksm_printf("\n Current trans");
            debug_long(t->source);
            debug_long(t->target);
            debug_long(t->status);
            debug_long(t->num_points);
            debug_long(t->robust_mode);
            debug_long(t->target_mode);
            debug_long(t->range_defined);
            debug_double(t->range_min);
            debug_double(t->range_max);
            debug_long(t->geocentric_in);
            debug_long(t->geocentric_out);
            debug_long(t->conversion);
            debug_double(t->in_factor);
            debug_double(t->out_factor);
            debug_double(t->source_ell.a);
            debug_double(t->source_ell.e);
            debug_double(t->source_ell.prime_merid);
            debug_double(t->target_ell.a);
            debug_double(t->target_ell.e);
            debug_double(t->target_ell.prime_merid);
            // Just the data that belongs to the method is printed; the other members hold nothing
            // meaningful for it.
            switch (t->datum.method) {
            case GDT_DATUM_NONE:
                ksm_printf("\n Datum change type = none");
                break;
            case GDT_DATUM_BURSA_WOLF:
                ksm_printf("\n Datum change type = Bursa-Wolfe");
                print_bw(t->datum.bw);
                break;
            case GDT_DATUM_GRID:
                ksm_printf("\n Datum change type = Grid");
                debug_long(t->datum.grid.direction);
                debug_long(t->datum.grid.num_coeffs);
                break;
            default:
                ksm_printf("\n Unknown datum change mode");
                break;
            }
        }
    }
    if (flags & 16) {
        ksm_printf(" --- TRANSFORMATION SUMMARY INFO");
        ksm_printf("\n Current : %d -> %d", current_source, current_target);
        for (const auto &slot : slots) {
            const Transformation *t = slot.get();
            if (!t)
                continue;
            ksm_printf("\n Trans : %d -> %d", t->source, t->target);
            if (t == current)
                ksm_printf(" ** Current **");
            ksm_printf("\n status = %d", t->status);
            ksm_printf("\n Modes (pre,post,inner) = (%d, %d, %d)", t->geocentric_in,
                       t->geocentric_out, t->conversion);
        }
    }
}

} // extern "C"
