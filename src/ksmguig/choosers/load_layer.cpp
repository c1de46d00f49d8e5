// Loading a dataset into a layer of an algorithm, and the algorithm's extents that follow it.
#include "ksmguig/load_layer.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <string>

namespace {

bool is_link(const Stream *l) {
    return l->Type == Stream_DynamicLink;
}

bool empty(const char *s) {
    return s == nullptr || *s == '\0';
}

// Null matches nothing, not even another null, so a layer without a dataset is never taken for one
// that shows the same dataset.
bool same_dataset(const char *a, const char *b) {
    return a != nullptr && b != nullptr && KSS_strcasecmp(a, b) == 0;
}

// Strictly: same datum, projection and rotation.
bool registers(const CoordSpace *a, const CoordSpace *b) {
    return check_2_regs(a, b, 1) == 0;
}

// The algorithm's own coordinate space counts: it was not the default of a new algorithm and is
// valid for its coordinate type.
bool established(const Algorithm *a) {
    const CoordSpace &s = a->coordspace;
    return !a->allocated &&
           coordspace_and_coordsystype_valid(s.coordinate_type, s.datum, s.projection, s.units);
}

int fail(int code, const std::string &text, bool show) {
    if (show)
        g_pop_warning(nullptr, "%s", text.c_str());
    return code;
}

// Takes the library's error text as it stands at this moment. A caller that does other library
// work between the failure and the report saves the text first and passes it to the overload
// above.
int fail(int code, bool show) {
    const char *text = KSS_error_text();
    return fail(code, text ? text : "", show);
}

// The layer's description from a band, for frequency-domain datasets and the real and imaginary
// bands of virtual datasets, when the layer has none.
void describe_from_band(Stream *l) {
    const DatasetHeader *h = l->dshdr;
    if (!empty(l->Description) || h->rasterinfo.bandids == nullptr || h->rasterinfo.NrOfBands < 1)
        return;
    // The band comes from the formula's first argument and counts from 1, so the text "3" picks
    // bandids[2]. Without an argument band 1 is used. Text that is not a number gives 0 from atoi
    // and fails the range check below.
    int band = 1;
    if (l->formula.nr_args > 0 && l->formula.args != nullptr &&
        !empty(l->formula.args[0].BandNumber))
        band = std::atoi(l->formula.args[0].BandNumber);
    if (band < 1 || band > h->rasterinfo.NrOfBands)
        return;
    const char *text = h->rasterinfo.bandids[band - 1].Value;
    if (empty(text))
        return;
    const bool fft = h->fftinfo.FrequencyLevel > 0;
    const bool complex_part = h->algorithm != nullptr && (KSS_strncasecmp(text, "(Re) ", 5) == 0 ||
                                                          KSS_strncasecmp(text, "(Im) ", 5) == 0);
    // Ordinary bands leave the description empty. The prefix test needs the header's algorithm as
    // well, so a plain dataset whose band name happens to begin with "(Re) " is not treated as a
    // virtual one.
    if (fft || complex_part) {
        // The description may be an allocated empty text, so it is freed before it is replaced by
        // a copy the layer owns.
        safe_free(l->Description);
        l->Description = strsave(text);
    }
}

// The layers of the surface that showed `old_name` show `name` now. 0, or the error of the first
// layer that fails (which is turned off).
int follow(Algorithm *a, Stream *loaded, const char *old_name, const char *name, int reuse,
           int reproject, bool show) {
    Surface *s = surface_of_stream(a, loaded);
    if (s == nullptr || old_name == nullptr)
        return 0;
    // A first pass drops the headers of all the followers before any of them is set up again, so
    // with `reuse` on no follower can pick up a header of the old dataset from another follower.
    for (Stream *l = s->streams; l != nullptr; l = l->next)
        if (l != loaded && !is_link(l) && same_dataset(l->Dataset, old_name) &&
            l->dshdr != nullptr) {
            ef_dshdr(l->dshdr);
            l->dshdr = nullptr;
        }
    for (Stream *l = s->streams; l != nullptr; l = l->next) {
        if (l == loaded || is_link(l) || !same_dataset(l->Dataset, old_name))
            continue;
        // Each follower goes through the same two steps as the loaded layer: coordinate space and
        // extents first, then the formula merged with the header that the first step left in the
        // layer.
        int result = setup_layer_cspace_and_extents_ex(a, l, nullptr, name, reuse, reproject);
        if (result == 0)
            result = KSS_merge_new_d_with_f(&l->formula, l->dshdr);
        if (result != 0) {
            l->TurnedOff = 1;
            return fail(result, show);
        }
        loaded->TurnedOff = 0;
    }
    return 0;
}

// The algorithm takes the layer's coordinate space; layers that no longer register are set up
// again when their extents were converted, else turned off.
void adopt_space(Algorithm *a, const Stream *from, int reproject) {
    // The copy is built in a local record and then assigned member by member, so whatever it holds
    // passes to the algorithm. The algorithm's old contents are freed before the assignment, which
    // overwrites the pointers to them.
    CoordSpace space{};
    cp_coordspace_noalloc(&space, &from->coordspace);
    ef_coordspace_contents(&a->coordspace);
    a->coordspace = space;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            // Layers already off are left alone. The layer the space came from matches its own
            // copy, so it is passed over and keeps its header.
            if (l->TurnedOff || registers(&l->coordspace, &a->coordspace))
                continue;
            if (l->MultipleCoordspaces) {
                // The layer's extents were converted to the old space, so they are worked out
                // again from its own dataset. The header is cleared first, and reuse is on (the 1)
                // so that another layer's header of the same dataset can serve.
                ef_dshdr(l->dshdr);
                l->dshdr = nullptr;
                if (setup_layer_cspace_and_extents_ex(a, l, nullptr, l->Dataset, 1, reproject) ==
                        0 &&
                    registers(&l->coordspace, &a->coordspace))
                    continue;
            }
            l->TurnedOff = 1;
        }
}

} // namespace

// Sets the layer up, then checks registration, merges the formula, moves the followers and last
// lets the algorithm follow the layer. The order matters: each step reads the header or coordinate
// space that set-up has put into the layer, and an error returns before the algorithm's own
// extents or space are touched.
int g_load_data_source_into_layer(Algorithm *a, Stream *l, const char *dataset,
                                  const LayerLoadOptions &options) {
    if (l == nullptr)
        return kss_error::null_stream();
    if (a == nullptr)
        return kss_error::no_algorithm();
    const char *directory = options.directory;
    const bool show = options.show_errors;
    const int this_layer_only = options.this_layer_only ? 1 : 0;
    const int adopt_registration = options.adopt_registration ? 1 : 0;
    const int reuse_loaded_headers = options.reuse_loaded_headers ? 1 : 0;
    const int reproject = options.reproject ? 1 : 0;
    std::string name = dataset ? dataset : "";
    if (!is_link(l) && !empty(directory)) {
        // When no joined path comes back, the bare dataset name is kept.
        char *joined = nullptr;
        KSM_concat_filepath(&joined, directory, name.c_str());
        name = joined ? joined : name;
        safe_free(joined);
    }
    // Copied because set-up is given the new name for this layer, while the followers are found by
    // the old one. The flag beside it tells a layer that had no name from one with an empty name.
    const std::string old_name = l->Dataset ? l->Dataset : "";
    const bool had_old_name = l->Dataset != nullptr;
    DatasetHeader *old_header = nullptr;
    // The old header is set aside, not freed, so that a failed load can put it back. With the
    // layer's pointer null, set-up has no header of this layer to go on.
    if (!reuse_loaded_headers && l->dshdr != nullptr) {
        old_header = l->dshdr;
        l->dshdr = nullptr;
    }

    int result = setup_layer_cspace_and_extents_ex(a, l, nullptr, name.c_str(),
                                                   reuse_loaded_headers, reproject);
    if (result != 0) {
        // The text is copied before the clean-up below makes further library calls, so the caller
        // is shown the error of the load itself.
        const char *t = KSS_error_text();
        const std::string text = t ? t : "";
        // After a failure the layer keeps one header at most. If set-up left none, the old one
        // returns, and without an old one the layer is turned off. If set-up left a new one, it
        // stays and the old one is freed.
        if (l->dshdr == nullptr) {
            if (old_header != nullptr)
                l->dshdr = old_header;
            else
                l->TurnedOff = 1;
        } else if (old_header != nullptr && old_header != l->dshdr) {
            ef_dshdr(old_header);
        }
        CoordSpace &cs = l->coordspace;
        // A failed set-up can leave the layer with an unusable space. It is then replaced by the
        // space of the header the layer ended up with, if that is valid, and otherwise by the
        // default.
        if (!coordspace_valid(cs.datum, cs.projection, cs.units)) {
            ef_coordspace_contents(&cs);
            // Zeroed after the release so that no freed pointer remains in the record when the new
            // space is written into it.
            cs = CoordSpace{};
            const CoordSpace *hs = l->dshdr ? &l->dshdr->coordspace : nullptr;
            if (hs != nullptr && coordspace_valid(hs->datum, hs->projection, hs->units))
                cp_coordspace_noalloc(&cs, hs);
            else
                df_coordspace_noalloc(&cs);
        }
        return fail(result, text, show);
    }
    ef_dshdr(old_header);

    if (!adopt_registration) {
        // A raster layer whose extents were converted is checked with the looser setting (0);
        // other layers must match strictly (1).
        const bool loose = l->dshdr->DataType == DataType_Raster && l->MultipleCoordspaces;
        if (check_2_regs(&l->coordspace, &a->coordspace, loose ? 0 : 1) != 0) {
            l->TurnedOff = 1;
            if (established(a))
                return 0;
            return fail(kss_error::incompatible_coordinate_systems(), show);
        }
    }

    // For links no formula is merged and no description is taken from a band.
    if (!is_link(l)) {
        result = KSS_merge_new_d_with_f(&l->formula, l->dshdr);
        if (result != 0) {
            l->TurnedOff = 1;
            return fail(result, show);
        }
        describe_from_band(l);
    }

    // A link takes part in moving the other layers only when its file extension is ".kss", in any
    // case. The layers that follow are themselves never links.
    const bool header_link =
        is_link(l) && l->FileExtent && KSS_strcasecmp(l->FileExtent, ".kss") == 0;
    if (!this_layer_only && had_old_name && (!is_link(l) || header_link)) {
        result =
            follow(a, l, old_name.c_str(), name.c_str(), reuse_loaded_headers, reproject, show);
        if (result != 0)
            return result;
    }

    // A layer that registers hands over its extents only when the caller allowed it and all layers
    // show one dataset. One that does not register gives its space and extents to an algorithm
    // without an established space; an established algorithm stays as it is.
    if (registers(&l->coordspace, &a->coordspace)) {
        if (adopt_registration && can_change_extents(a))
            change_alg_extents(a, &l->TopLeftCorner, &l->BottomRightCorner);
    } else if (!established(a)) {
        adopt_space(a, l, reproject);
        change_alg_extents(a, &l->TopLeftCorner, &l->BottomRightCorner);
    }
    // Turned on last, so a layer is not shown by a load that stopped at an earlier step.
    l->TurnedOff = 0;
    return 0;
}

void change_alg_extents(Algorithm *a, const Dscoord *top_left, const Dscoord *bottom_right) {
    if (a == nullptr || top_left == nullptr || bottom_right == nullptr)
        return;
    // Copies first: the points may be the algorithm's own.
    const Dscoord tl = *top_left, br = *bottom_right;
    a->TopLeftCorner = tl;
    a->BottomRightCorner = br;
    a->extra_point[0] = tl;
    a->extra_point[1] = br;
}

int can_change_extents(const Algorithm *a) {
    if (a == nullptr || a->surfaces == nullptr || a->surfaces->streams == nullptr)
        return 1;
    // This name is the yardstick even if the first layer is itself a link that the loop skips.
    // Layers showing "a.kss" and "A.KSS" give 1, and adding "b.kss" gives 0. If the first layer
    // has no dataset, any later layer that counts gives 0.
    const char *first = a->surfaces->streams->Dataset;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            if (empty(l->Dataset) || (is_link(l) && empty(l->InitialisationProgram)))
                continue;
            if (!same_dataset(l->Dataset, first))
                return 0;
        }
    return 1;
}
