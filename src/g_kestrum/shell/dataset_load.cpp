// Loading a data source into the current layer: which chooser a layer gets, the choosers
// following the current layer, the header shown by their Info... buttons, and the load itself.
#include "dataset_load.h"
#include "current_window.h"

#include "alg_window.h"
#include "annot_state.h"
#include "later.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/arc_chsr.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/dshdr_edit.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// These two texts are compared whole, ignoring case, with a layer's FileExtent to decide which
// ARC/INFO chooser it gets.
constexpr const char *kCoverageChooser =
    "$$CHOOSER=ksm_arc_info_chooser $DEFAULT $$MANAGERELATIVEPATHS";
constexpr const char *kArcPlotChooser = "$$CHOOSER=arcchooser $DEFAULT $$MANAGERELATIVEPATHS";

// Each chooser is null until first needed. They are then kept and pointed at the new layer's
// dataset, except link_chooser, which is made anew at each opening.
g_chsr_info *raster_chooser = nullptr;
g_chsr_info *map_chooser = nullptr;
g_chsr_info *region_chooser = nullptr;
g_arc_chsr_info *coverage_chooser = nullptr;
g_arc_chsr_info *arcplot_chooser = nullptr;
g_dlink_chsr_info *link_chooser = nullptr;
// Owned here: a copy of the current layer's header, so it does not depend on the layer living on.
// Replaced and released only in dataset_chooser_header_listener.
DatasetHeader *cached_header = nullptr;

Algorithm *current_algorithm() {
    return current_dest ? current_dest->algorithm : nullptr;
}

bool empty(const char *s) {
    return !s || !*s;
}

// Null matches nothing, not even another null, so a layer without a FileExtent never passes for an
// ARC/INFO layer.
bool same(const char *a, const char *b) {
    return a && b && KSS_strcasecmp(a, b) == 0;
}

// The layer holds a dataset that loaded.
bool holds_dataset(const Stream *l) {
    return l && l->dshdr && !empty(l->Dataset);
}

bool ends_with(const char *s, const char *tail) {
    // The length check comes first, because the comparison starts m characters before the end. For
    // "map.KSV" and ".ksv" it starts at character 3 and matches, case being ignored.
    const size_t n = strlen(s), m = strlen(tail);
    return n >= m && KSS_strcasecmp(s + n - m, tail) == 0;
}

bool being_edited(const Stream *l) {
    return l->BeingAnnotated != 0;
}

// Declared ahead because the openers below hand these to the choosers as callbacks, while their
// bodies need load, which comes later.
int raster_chosen(g_chsr_info *, const char *name, void *, int layer_only);
int file_chosen(g_chsr_info *, const char *name, void *, int);
void arcinfo_chosen(g_arc_chsr_info *, char *name, void *);
int link_chosen(g_dlink_chsr_info *, const char *value, void *, int layer_only);

void open_link_chooser(Stream *l) {
    if (being_edited(l)) {
        g_pop_warning(alg_window_built(), "%s",
                      "This layer is currently being annotated and cannot be changed until "
                      "annotation mode has been completed for the layer.");
        return;
    }
    // The extent, label and dataset are given at creation, so the chooser of the previous layer is
    // released and a new one made. If that yields null, nothing opens and the next call starts
    // clean.
    if (link_chooser)
        g_dlink_chsr_free_info(link_chooser);
    link_chooser = g_dlink_chsr_create_info(l->FileExtent ? l->FileExtent : "",
                                            empty(l->Description) ? "Dynamic link" : l->Description,
                                            l->Dataset, &link_chosen, nullptr);
    if (link_chooser)
        g_dlink_chsr_open(link_chooser);
}

// The ARC/INFO chooser of the mode (0 coverages, 2 ARC/PLOT items), made on first use.
g_arc_chsr_info *arc_chooser(int mode) {
    // A reference to the static slot, so the assignment below keeps the new chooser for later
    // calls. A failed creation leaves the slot null and is tried again next time.
    g_arc_chsr_info *&chooser = mode == 0 ? coverage_chooser : arcplot_chooser;
    if (!chooser)
        chooser = g_arc_chsr_create_info(mode, nullptr, &arcinfo_chosen, nullptr);
    return chooser;
}

void open_arc_chooser(g_arc_chsr_info *chooser, const Stream *l) {
    g_arc_chsr_set_fn(chooser, l->Dataset);
    g_arc_chsr_open(chooser);
}

// A link layer edited with the vector editor: its file chooser by the extension of its data.
void open_vector_link_chooser(Stream *l) {
    // Refuses only while the annotation tool is open, this layer is the one being annotated and
    // the window holds an annotation. The caller has already made sure that there is a current
    // window.
    if (annot_is_open() && being_edited(l) && current_dest->annotation) {
        g_pop_warning(nullptr, "%s",
                      "While the current layer is being annotated new files can only be loaded "
                      "via the Annotation window");
        return;
    }
    // The dataset's extension decides; a layer with no dataset yet is judged by its FileExtent.
    // The text is released here, on both ways out below.
    char *ext = KSM_get_ext(empty(l->Dataset) ? l->FileExtent : l->Dataset);
    bool made = false;
    if (!map_chooser) {
        map_chooser =
            g_chsr_create_info(14, "Load Map Composition File", nullptr, &file_chosen, nullptr);
        made = true;
    }
    if (!region_chooser) {
        region_chooser = g_chsr_create_info(36, "Region Dataset", nullptr, &file_chosen, nullptr);
        if (region_chooser)
            g_chsr_add_extents(region_chooser, ".kss", "Kestrum Raster Dataset ", nullptr);
        made = true;
    }
    // A chooser made just now has not been given the cached header's name, so the listener is run
    // by hand as if the dataset had changed.
    if (made)
        dataset_chooser_header_listener(CHANGE_DATASET, nullptr);
    // Both file choosers and both ARC/INFO choosers must exist before any is opened, although only
    // one will be used.
    if (!map_chooser || !region_chooser || !arc_chooser(0) || !arc_chooser(2)) {
        safe_free(ext);
        return;
    }
    // Only the first four characters are compared, so an extension followed by further text still
    // counts.
    const bool ksv = ext && KSS_strncasecmp(ext, ".ksv", 4) == 0;
    const bool kss = ext && KSS_strncasecmp(ext, ".kss", 4) == 0;
    safe_free(ext);
    if (ksv || kss) {
        g_chsr_info *chooser = ksv ? map_chooser : region_chooser;
        g_chsr_set_fn(chooser, l->Dataset);
        // Only this branch and the link branch leave the choice to the data; the extension wins
        // over the FileExtent texts tested next.
        g_chsr_open(chooser);
    } else if (same(l->FileExtent, kCoverageChooser) || same(l->FileExtent, kArcPlotChooser)) {
        open_arc_chooser(arc_chooser(same(l->FileExtent, kCoverageChooser) ? 0 : 2), l);
        // The other two kinds of chooser are closed, so that the ARC/INFO one is not left beside a
        // chooser of an earlier layer.
        g_chsr_close();
        g_dlink_chsr_close();
    } else {
        open_link_chooser(l);
    }
}

void open_raster_chooser(const Stream *l) {
    if (!raster_chooser) {
        raster_chooser =
            g_chsr_create_info(10, "Raster Dataset", l->Dataset, &raster_chosen, nullptr);
        if (!raster_chooser)
            return;
        // Added once, at creation; a reused chooser already has its buttons.
        g_chsr_add_buttons(raster_chooser);
    } else {
        g_chsr_set_fn(raster_chooser, l->Dataset);
    }
    // Run after the chooser exists and before it opens, so that it is given the header of the
    // layer it is opened for.
    dataset_chooser_header_listener(CHANGE_DATASET, nullptr);
    g_chsr_open(raster_chooser);
}

// The load into the current layer; 1 on success. Every caller needs a window whose algorithm
// has a current layer, and the algorithm window.
int load(const char *name, bool report, int layer_only, bool adjust, bool invalidate) {
    // report shows errors to the user, adjust lets the algorithm adopt the dataset's registration,
    // and invalidate marks the layer's histograms as out of date. A missing layer is warned about
    // whatever report says; a missing algorithm window fails silently.
    Algorithm *a = current_algorithm();
    Stream *l = a ? a->current_layer : nullptr;
    if (!l) {
        g_pop_warning(nullptr, "%s", "There is no algorithm to apply the dataset to\n");
        return 0;
    }
    if (!alg_window_built())
        return 0;
    if (g_load_data_source_into_layer(a, l, name,
                                      {.show_errors = report,
                                       .this_layer_only = layer_only != 0,
                                       .adopt_registration = adjust,
                                       .reproject = pref_reproject_on_fly()}) != 0)
        return 0;
    // Transforms hang both on each input and on the layer itself, so both sets are marked. This
    // comes before the announcement, so listeners do not find histograms of the old data still
    // marked valid.
    if (invalidate) {
        for (StreamInput *in = l->inputs; in; in = in->next)
            mark_histograms_invalid(in->transforms, l);
        mark_histograms_invalid(l->transforms, l);
    }
    // Reached only after a successful load; a failed one announces nothing.
    notify_change(CHANGE_DATASET, nullptr);
    return 1;
}

int raster_chosen(g_chsr_info *, const char *name, void *, int layer_only) {
    return name ? load(name, true, layer_only, true, true) : 0;
}

int file_chosen(g_chsr_info *, const char *name, void *, int) {
    // The chooser's own layer-only answer is not used: this path always loads into the current
    // layer alone.
    return name ? apply_dataset_to_current_layer(name, nullptr, 0) : 0;
}

void arcinfo_chosen(g_arc_chsr_info *, char *name, void *) {
    if (name)
        apply_dataset_to_current_layer(name, nullptr, 1);
    // The name belongs to this callback, so it is released after the load, whether or not that
    // succeeded.
    safe_free(name);
}

int link_chosen(g_dlink_chsr_info *, const char *value, void *, int layer_only) {
    if (value)
        load(value, true, layer_only, true, false);
    // Answers 1 for a failed load and for a null value too; the user learns of a failure from the
    // load's own report.
    return 1;
}

// Makes the layer current in its algorithm, announcing as the algorithm window's own change.
void make_current(Algorithm *a, Stream *l) {
    // A layer on another surface changes both surface and layer, and CHANGE_LAYERS alone covers
    // that. A layer on the same surface gives CHANGE_LAYER, and an already current one gives no
    // announcement.
    Surface *s = surface_of_stream(a, l);
    int flag = 0;
    if (s && s != a->current_surface) {
        a->current_surface = s;
        a->current_layer = l;
        flag = CHANGE_LAYERS;
    } else if (l != a->current_layer) {
        a->current_layer = l;
        flag = CHANGE_LAYER;
    }
    if (flag) {
        // Raised only around the announcement, and lowered straight after so that later changes
        // from elsewhere are not taken for this one.
        alg_change_guard = 1;
        notify_change(flag, nullptr);
        alg_change_guard = 0;
    }
}

} // namespace

void dataset_load_cb(vobject *) {
    Algorithm *a = current_algorithm();
    dataset_chooser_open_for_layer(a ? a->current_layer : nullptr);
}

// Null means the current layer. The layer asked for is made current first, because the choosers'
// callbacks load into whatever layer is current when the user picks a file.
void dataset_chooser_open_for_layer(Stream *l) {
    // With no window yet, one is opened. That can fail, in which case the algorithm is null and
    // the function ends below.
    if (!current_dest)
        open_image_window(nullptr);
    Algorithm *a = current_algorithm();
    if (!a)
        return;
    if (!l)
        l = a->current_layer;
    if (l)
        make_current(a, l);
    notify_register(CHANGE_LAYER | CHANGE_WINDOW, &dataset_chooser_listener);
    // Read again rather than kept: l may still be null, and listeners told by make_current may
    // have changed the current layer.
    l = a->current_layer;
    if (!l)
        return;
    // The order matters: a link layer edited with ksm_vec goes to the vector choice even when its
    // FileExtent is one of the ARC/INFO texts, since that function looks at the data's extension
    // first.
    if (l->Type != Stream_DynamicLink)
        open_raster_chooser(l);
    else if (same(l->EditProgram, "ksm_vec"))
        open_vector_link_chooser(l);
    else if (same(l->FileExtent, kCoverageChooser) || same(l->FileExtent, kArcPlotChooser)) {
        if (g_arc_chsr_info *chooser = arc_chooser(same(l->FileExtent, kCoverageChooser) ? 0 : 2))
            open_arc_chooser(chooser, l);
    } else
        open_link_chooser(l);
}

int apply_dataset_to_current_layer(const char *name, void *, int arcinfo_mode) {
    // An ARC/INFO item is loaded without error reports, into this layer only, adopting its
    // registration and leaving the histograms alone.
    if (arcinfo_mode)
        return load(name, false, 1, true, false);
    Algorithm *a = current_algorithm();
    if (!a || !a->current_layer || !alg_window_built())
        return load(name, true, 1, false, false); // the refusal and its warning
    // An empty name loads nothing but still counts as success, and listeners are told so that they
    // refresh.
    if (empty(name)) {
        notify_change(CHANGE_DATASET, nullptr);
        return 1;
    }
    // The registration is adopted only when no layer of the algorithm holds a dataset yet. The
    // first image sets the view; a second one, loaded beside it, leaves the view where it is. Both
    // loops stop at the first dataset found.
    bool any_dataset = false;
    for (Surface *s = a->surfaces; s && !any_dataset; s = s->next)
        for (Stream *l = s->streams; l && !any_dataset; l = l->next)
            any_dataset = holds_dataset(l);
    return load(name, true, 1, !any_dataset, false);
}

int dataset_header_apply_cb(char *name) {
    if (name)
        load(name, true, 1, true, true);
    return 0;
}

void dataset_chooser_header_listener(int flag, void *) {
    // Set on every call, before any test, so the header dialog can apply a dataset even when the
    // rest is skipped.
    g_dshdr_set_cached_dshdr_apply_func(&dataset_header_apply_cb);
    if (!current_dest)
        return;
    Algorithm *a = current_dest->algorithm;
    if (!a) {
        fputs("kestrum: Internal consistancy check error:\n    No algorithm present for current "
              "destination\n",
              stderr);
        return;
    }
    // Only reported: the function goes on, and a missing current layer is caught by holds_dataset
    // below.
    if (!a->surfaces || !a->surfaces->streams)
        fputs("kestrum: Internal consistancy check error:\n    No stream (layer) present for "
              "current algorithm",
              stderr);
    if (flag != CHANGE_WINDOW && flag != CHANGE_ALGORITHM && flag != CHANGE_LAYERS &&
        flag != CHANGE_LAYER && flag != CHANGE_DATASET)
        return;
    const Stream *l = a->current_layer;
    if (!holds_dataset(l))
        return;
    const char *name = l->Dataset;
    // Only these four endings lead to a cached header; a link layer with other data leaves the
    // previous one in place. The ending with $$ALG is listed apart because the text after the
    // extension defeats the plain test.
    if (!ends_with(name, ".kss") && !ends_with(name, ".ksv") && !ends_with(name, ".ksv $$ALG") &&
        !ends_with(name, ".alg"))
        return;
    // The copy is made before the old header is released, so a failed copy leaves the choosers
    // with the header they had.
    DatasetHeader *copy = nullptr;
    if (cp_dshdr(&copy, l->dshdr) != 0 || !copy)
        return;
    if (cached_header)
        ef_dshdr(cached_header);
    cached_header = copy;
    for (g_chsr_info *chooser : {raster_chooser, map_chooser})
        if (chooser)
            g_chsr_set_dshdr(chooser, cached_header->Name);
}

void dataset_chooser_listener(int flag, void *) {
    // Reacts only to a new window or a new layer, and opens nothing by itself: a chooser is
    // reopened only if one is already showing.
    if ((flag != CHANGE_WINDOW && flag != CHANGE_LAYER) || !current_dest)
        return;
    vdialog *arc = g_arcchooser_get_dialog();
    if (arc && vwindowIsOpen(arc)) {
        // The new layer may need another kind of chooser, so the ARC/INFO one is closed and the
        // choice made from the start.
        g_arc_close_chooser();
        dataset_chooser_open_for_layer(nullptr);
        return;
    }
    const g_chsr_info *shown = g_chsr_get_chsr() ? g_chsr_get_info() : nullptr;
    // Only choosers made here are followed. A file chooser opened by another part of the program
    // matches none of the three and is left alone.
    if ((link_chooser && g_dlink_chsr_get_chsr() == link_chooser) ||
        (shown && (shown == raster_chooser || shown == map_chooser || shown == region_chooser)))
        dataset_chooser_open_for_layer(nullptr);
}
