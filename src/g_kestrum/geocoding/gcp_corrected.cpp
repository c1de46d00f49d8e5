// The CORRECTED algorithm of the GCP editor: loading it, refusing one that uses the dataset being
// geocoded, giving the GCPs' CORRECTED space a value from it while no GCP is in use, and the
// advice notices about the two coordinate spaces.
#include "gcp.h"
#include "gcp_edit.h"
#include "geocodetool.h"

#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

// Two dataset names are one dataset when they name the same file; names of files that do not
// exist are compared as absolute names, without regard to case.
bool same_dataset(const char *a, const char *b) {
    struct stat sa {
    }, sb{};
    // Device and inode settle it when both files exist, so a link or another spelling of the path
    // still matches. If either is missing, the names are compared.
    if (::stat(a, &sa) == 0 && ::stat(b, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char *na = nullptr, *nb = nullptr;
    // The comparison of names is reached only after both have been built; a name that cannot be
    // built makes the answer no.
    const bool same = KSM_build_abs_fspec(&na, nullptr, a) == 0 &&
                      KSM_build_abs_fspec(&nb, nullptr, b) == 0 && strcasecmp(na, nb) == 0;
    safe_free(na);
    safe_free(nb);
    return same;
}

// A null name is not RAW, so a space without names is kept by gcp_load_corrected_alg unless its
// type is raw.
bool is_raw(const char *name) {
    return name && strcasecmp(name, "RAW") == 0;
}

void show_space(const CoordSpace &s) {
    g_item_set_label(geocode_get_gcp_setup_datum_text(), s.datum);
    g_item_set_label(geocode_get_gcp_setup_proj_text(), s.projection);
    g_item_set_label(geocode_get_gcp_setup_cspace_text(),
                     g_coordsystype_get_as_string(s.coordinate_type));
}

} // namespace

// Besides returning true, a match shows the warning, so callers need no message of their own. When
// images are not a source of GCPs the answer is false without a look at the layers.
bool gcp_dataset_in_alg(const Algorithm *algorithm, const char *dataset) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !(g->sources & GcpFromImages) || !algorithm || !dataset)
        return false;
    for (const Surface *s = algorithm->surfaces; s; s = s->next) {
        // Surfaces and layers that are turned off do not count, nor do dynamic links or layers
        // without a dataset. The scan stops at the first match, which gives one warning however
        // often the dataset occurs.
        if (s->TurnedOff)
            continue;
        for (const Stream *l = s->streams; l; l = l->next) {
            if (l->TurnedOff || l->Type == Stream_DynamicLink || !l->Dataset)
                continue;
            if (same_dataset(l->Dataset, dataset)) {
                g_pop_warning(wizard(),
                              "Error: the dataset to pick GCPs for, in the UNCORRECTED algorithm, "
                              "is also used in the CORRECTED algorithm. Make sure the CORRECTED "
                              "algorithm does not use the dataset you wish to pick GCPs for.");
                return true;
            }
        }
    }
    return false;
}

// Shows at most one notice and changes nothing. It looks first at GCPs the dataset already has,
// then at whether the dataset is geocoded already.
void gcp_projection_advice() {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !g->dshdr)
        return;
    // This is the warp stored in the dataset's header, not g->warp, which may hold points being
    // edited.
    const WarpControl *w = g->dshdr->rasterinfo.warp_control;
    const bool images = g->sources & GcpFromImages;
    const CoordSpace *alg_space = g->corrected_alg ? &g->corrected_alg->coordspace : nullptr;
    // A space with neither datum nor projection gives nothing to compare, so it is treated as
    // absent.
    if (alg_space && !alg_space->datum && !alg_space->projection)
        alg_space = nullptr;
    if (w && images && alg_space && w->CoordinateSpace.coordinate_type != CoordSys_RAW) {
        if (check_2_regs(alg_space, &w->CoordinateSpace, 0) != 0)
            g_pop_warning(nullptr,
                          "Information: the dataset to pick GCPs for, in the UNCORRECTED "
                          "algorithm, has a CORRECTED map projection/datum specified for the GCPs "
                          "already defined, which is not compatible with the map projection/datum "
                          "in the CORRECTED algorithm. If you wish to use this CORRECTED algorithm "
                          "to pick GCPs, you will need to change the CORRECTED map "
                          "projection/datum for the GCPs.");
        return;
    }
    // A raw dataset still needs its points, and one that has a warp control has been started on;
    // neither calls for advice against picking.
    if (g->dshdr->coordspace.coordinate_type == CoordSys_RAW || w)
        return;
    const char *rectify = "Information: the dataset to pick GCPs for, in the UNCORRECTED "
                          "algorithm, appears to have already been geocoded, and could be "
                          "rectified to the desired CORRECTED map projection/datum by using the "
                          "'Rectify Map to Map' function, instead of picking control points.";
    if (images && g->corrected_alg && alg_space) {
        // The stricter comparison, with 1, is asked first and means no rectifying is needed. If
        // just the looser one, with 0, succeeds, map to map rectification is suggested. If both
        // fail, picking points is reasonable and nothing is shown.
        if (check_2_regs(alg_space, &g->dshdr->coordspace, 1) == 0)
            g_pop_warning(nullptr,
                          "Information: the dataset to pick GCPs for, in the UNCORRECTED "
                          "algorithm, has the same map projection/datum as the CORRECTED "
                          "algorithm.  You do not appear to need to rectify this image (unless "
                          "the dataset map projection/datum is incorrect). Once you create GCPs "
                          "for this dataset, you will not see this warning again.");
        else if (check_2_regs(alg_space, &g->dshdr->coordspace, 0) == 0)
            g_pop_warning(nullptr, "%s", rectify);
    } else if (images && g->corrected_alg) {
        g_pop_warning(nullptr, "%s", rectify);
    } else {
        g_pop_warning(nullptr,
                      "Information: the dataset to pick GCPs for, in the UNCORRECTED algorithm, "
                      "appears to already have been geocoded. If you wish to geocode it into "
                      "another map projection/datum, consider using the 'Rectify Map to Map' "
                      "option, instead of picking control points.");
    }
}

// The first parameter is unused, so this serves as a chooser callback and is also called directly
// when an algorithm is loaded. It returns 1 on every path, even when a missing name or warp leaves
// the space as it was.
int gcp_set_corrected_projection(g_chsr_info *, const char *name) {
    GcpEditInfo *g = gcp_edit_info;
    if (!name || !g || !g->warp)
        return 1;
    // Copied before the old string is freed, as name may be that very string.
    char *copy = strsave(name);
    safe_free(g->warp->CoordinateSpace.projection);
    g->warp->CoordinateSpace.projection = copy;
    g_item_set_label(geocode_get_gcp_setup_proj_text(), copy);
    return 1;
}

int gcp_set_corrected_datum(g_chsr_info *, const char *name) {
    GcpEditInfo *g = gcp_edit_info;
    if (!name || !g || !g->warp)
        return 1;
    // The same order as for the projection: the copy must exist before the old datum goes.
    char *copy = strsave(name);
    safe_free(g->warp->CoordinateSpace.datum);
    g->warp->CoordinateSpace.datum = copy;
    g_item_set_label(geocode_get_gcp_setup_datum_text(), copy);
    return 1;
}

// Loads into a local algorithm and refuses it without touching the one in use; the old one is
// released only after all checks have passed. Returns 1 when the new one is in place and 0 when it
// was refused.
int gcp_load_corrected_alg(g_chsr_info *, const char *path) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return 0;
    Algorithm *alg = nullptr;
    const size_t n = path ? std::strlen(path) : 0;
    // At least one character must come before the extension: "a.alg" has 5 characters and is read
    // as an algorithm, while ".alg" has 4 and is taken for a dataset name. Case does not matter.
    const int status = n >= 5 && strcasecmp(path + n - 4, ".alg") == 0
                           ? eg_algorithm(&alg, path)
                           : KSM_create_default_alg_from_dataset_fspec(&alg, path, 99.0f);
    if (status != 0 || !alg) {
        g_pop_warning(wizard(), "%s", KSS_error_text());
        if (alg)
            ef_algorithm(alg);
        return 0;
    }
    // Picking in a latitude/longitude space converts through the first active layer, so an
    // algorithm without one is of no use here.
    if (!first_active_stream_in_alg(alg)) {
        g_pop_warning(wizard(),
                      "Warning - Attempted to load an algorithm which has all layers turned off.");
        ef_algorithm(alg);
        return 0;
    }
    if (gcp_dataset_in_alg(alg, g->dataset_name)) {
        ef_algorithm(alg);
        return 0;
    }
    WarpControl *w = g->warp;
    if (g->corrected_alg)
        ef_algorithm(g->corrected_alg);
    // From here the editor state owns alg, so it must not be freed on any later path.
    g->corrected_alg = alg;
    if (w) {
        w->ChooseGcpsFromImage = 1;
        // Compares the pointers, not the texts: handing in the stored string itself leaves it
        // alone, and any other buffer is copied, even one with equal text.
        if (w->GcpsChosenFrom != path) {
            char *copy = strsave(path ? path : "");
            safe_free(w->GcpsChosenFrom);
            w->GcpsChosenFrom = copy;
        }
    }
    // Comes after corrected_alg is set, because the advice compares the dataset with that
    // algorithm.
    gcp_projection_advice();
    gcp_count_on();
    // The space may change only while no point is in use, since the coordinates of points in use
    // are given in it.
    if (w && (w->NrControlPoints == 0 || g->n_on == 0)) {
        CoordSpace &s = w->CoordinateSpace;
        // A space that is already set is kept and shown, with its unit factor worked out again.
        // RAW in any one of the three places means it is not set.
        if (!is_raw(s.projection) && !is_raw(s.datum) && s.coordinate_type != CoordSys_RAW) {
            s.unit_factor = get_meter_factor_from_datum_proj(s.datum, s.projection, s.units);
            show_space(s);
        } else {
            // The setters skip a null name, so an algorithm without a projection or datum leaves
            // the old one standing.
            gcp_set_corrected_projection(nullptr, alg->coordspace.projection);
            gcp_set_corrected_datum(nullptr, alg->coordspace.datum);
            s.coordinate_type = alg->coordspace.coordinate_type;
            g_item_set_label(geocode_get_gcp_setup_cspace_text(),
                             g_coordsystype_get_as_string(s.coordinate_type));
            // Must follow the three assignments above, as the factor depends on the new datum and
            // projection.
            s.unit_factor = get_meter_factor_from_datum_proj(s.datum, s.projection, s.units);
        }
        if (geocode_info)
            geocode_info->dirty = true;
    }
    return 1;
}
