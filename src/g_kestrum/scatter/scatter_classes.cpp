// Shapes selected in the current image window shown on the scattergrams of the same coordinate
// space: each scattergram turns them into regions of its dataset and reads a class layer whose
// value in a cell is the number of the region holding it.
#include "scatter.h"
#include "scatter_internal.h"

#include "feature_links.h"
#include "records.h"

#include "kestrum/algorithms/regions.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// This text marks the class layer. x_axis_layer and layer_for_band in scatter_compute.cpp compare
// against their own copy of it, so the two must stay equal.
const char kInRegion[] = "x_axis_inregion";

// The class layer when there is one, otherwise the x-axis layer; null when any link on the way is
// missing.
Stream *first_layer(const ScatterInfo *si) {
    return si && si->p_algorithm && si->p_algorithm->surfaces ? si->p_algorithm->surfaces->streams
                                                              : nullptr;
}

bool is_class_layer(const Stream *l) {
    return l && l->Description && std::strcmp(l->Description, kInRegion) == 0;
}

// The window's dataset lies in the coordinate space of the current image window's algorithm.
bool matches_current(const ScatterInfo *si, const DestStruct *window) {
    const Algorithm *a = window ? window->algorithm : nullptr;
    // A result of 0 counts as a match.
    return si->p_dshdr && si->p_algorithm && a &&
           check_2_regs(&si->p_dshdr->coordspace, &a->coordspace, 1) == 0;
}

// The regions hold layer positions, which bin_line uses to find their values in the line buffer. A
// layer put in at the front moves an axis pair at 0 and 1 to 1 and 2; taking it out moves them
// back.
void shift_region_layers(ScatterInfo *si, int by) {
    for (ScatterRegion &r : si->p_sf) {
        r.x_layer += by;
        r.y_layer += by;
    }
}

// The formula language has no escape: such a name cannot stand between single quotes.
bool quotable(const char *name) {
    return std::strpbrk(name, "'\n\r") == nullptr;
}

} // namespace

// Puts a copy of the first layer in front of the list. It does not look for an existing class
// layer, so callers check is_class_layer first. If the copy fails nothing changes, and
// scatter_class_formula_apply then reports the absent layer.
void scatter_inregion_layer_add(ScatterInfo *si) {
    Stream *first = first_layer(si);
    Stream *c = nullptr;
    if (!first || cp_stream(&c, first) != 0 || !c)
        return;
    free(c->Description);
    c->Description = strsave(kInRegion);
    c->Type = Stream_Intensity;
    // The head must have no previous layer: scatter_unlink_layer moves the surface's list start
    // only in that case.
    c->previous = nullptr;
    c->next = first;
    first->previous = c;
    si->p_algorithm->surfaces->streams = c;
    // The count sizes the line buffers of the next read, so it changes together with the list.
    si->num_layers++;
    shift_region_layers(si, 1);
}

// Does nothing when the first layer is not a class layer, so it can be called at any time.
void scatter_inregion_layer_remove(ScatterInfo *si) {
    Stream *first = first_layer(si);
    if (!is_class_layer(first))
        return;
    Surface *s = si->p_algorithm->surfaces;
    scatter_unlink_layer(s, first);
    // The layer is already unlinked, so the list start is its successor; without this the
    // algorithm would keep a pointer to the freed layer.
    if (si->p_algorithm->current_layer == first)
        si->p_algorithm->current_layer = s->streams;
    ef_stream(first);
    si->num_layers--;
    shift_region_layers(si, -1);
}

// Drops the class names, the class layer and the region list of the x-axis layer's header.
// num_classes is left alone; the caller sets it.
void scatter_image_regions_reset(ScatterInfo *si) {
    si->p_class_names.clear();
    if (!si->p_algorithm)
        return;
    scatter_inregion_layer_remove(si);
    Stream *first = first_layer(si);
    DatasetHeader *h = first ? first->dshdr : nullptr;
    if (!h)
        return;
    for (RegionInfo *r = h->rasterinfo.regions; r;) {
        RegionInfo *next = r->next;
        // Each region is cut off before it is freed, with its successor saved, so the walk never
        // reads freed memory.
        r->next = nullptr;
        ef_regioninfo(r);
        r = next;
    }
    h->rasterinfo.regions = nullptr;
}

// Builds one nested condition from the header's regions: A and B give "if (INREGION('A')) then 1
// else if (INREGION('B')) then 2 else" and a closing NULL. A cell inside both gets 1, as the first
// match wins. Returns 0 with the text set, 1 without regions, 2 when every name was left out.
int scatter_class_formula(ScatterInfo *si, std::string *text) {
    const Stream *first = first_layer(si);
    const DatasetHeader *h = first ? first->dshdr : nullptr;
    si->p_class_colours.clear();
    si->p_class_names.clear();
    if (!h || !h->rasterinfo.regions)
        return 1;
    std::string chain;
    int n = 0;
    for (const RegionInfo *r = h->rasterinfo.regions; r; r = r->next) {
        const char *name = r->RegionName ? r->RegionName : "";
        if (!quotable(name)) {
            g_pop_warning(nullptr, "Internal error: could not process region \n%s\n%s", name,
                          "A region name in a class formula cannot hold a single quote or a "
                          "line end.");
            // A region left out uses up no number: if the second of three is skipped, the third
            // becomes class 2.
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%d", ++n);
        chain += std::string("if (INREGION('") + name + "')) then " + number + " else ";
        si->p_class_names.emplace_back(name);
        // Three bytes a class, in number order, since bin_colour reads class e at (e - 1) * 3. The
        // shift keeps the high byte: 0x8000 becomes 0x80.
        si->p_class_colours.push_back(static_cast<uint8_t>(r->colour.Red >> 8));
        si->p_class_colours.push_back(static_cast<uint8_t>(r->colour.Green >> 8));
        si->p_class_colours.push_back(static_cast<uint8_t>(r->colour.Blue >> 8));
    }
    // Replaces the count of shapes with that of the classes numbered, the bound bin_colour checks
    // before it reads a colour.
    si->num_classes = n;
    if (n == 0)
        return 2;
    *text = chain + " NULL";
    return 0;
}

int scatter_class_formula_apply(ScatterInfo *si) {
    std::string text;
    const int built = scatter_class_formula(si, &text);
    // num_classes is now 0, so binning takes the first layer for the x axis; a class layer left
    // there would be plotted instead.
    if (built == 2) {
        // Every region was left out: no class layer.
        scatter_inregion_layer_remove(si);
        return 1;
    }
    if (built != 0) {
        g_pop_warning(nullptr, "%s", "Internal error - could not construct formula string");
        return 1;
    }
    Stream *first = first_layer(si);
    if (!is_class_layer(first) || new_generic_formula(first, text.c_str()) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 1;
    }
    return 0;
}

// Works in three passes: reset the matching windows, turn each selected box or polygon into a
// region of every one of them, then build each window's class layer and formula and redraw.
void scatter_image_regions_changed(void *) {
    // The annotation that changed is the current image window's.
    DestStruct *window = app_current_window();
    std::vector<ScatterInfo *> matching;
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        if (matches_current(s, window)) {
            // The reset comes before the selection is read, so an empty selection drops the old
            // classes too.
            scatter_image_regions_reset(s);
            s->num_classes = 0;
            matching.push_back(s);
        }
    const VectorObject *selected = feature_links().annot_selected_objects(window);
    if (!selected || matching.empty())
        return;
    // One name list per window, handed to region_process_obj again for each shape and freed below
    // whether or not a shape failed.
    std::vector<RegionNameList *> names(matching.size(), nullptr);
    bool failed = false;
    for (const VectorObject *o = selected; o && !failed; o = o->next) {
        if (o->type != VOBJ_BOX && o->type != VOBJ_POLYGON)
            continue;
        for (size_t i = 0; i < matching.size() && !failed; i++) {
            ScatterInfo *w = matching[i];
            char *report = nullptr;
            const int rc = region_process_obj(&w->p_dshdr->coordspace, first_layer(w)->dshdr,
                                              const_cast<VectorObject *>(o), &names[i],
                                              w->num_classes, 1, &report);
            if (rc != 0) {
                if (report && *report)
                    g_pop_warning(nullptr, "Internal error: could not process region \n%s\n%s",
                                  report, KSS_error_text());
                else
                    g_pop_warning(nullptr, "%s", "Internal error: could not process region.");
                // The first failure ends both loops, and no window gets a class layer from this
                // selection.
                failed = true;
            } else {
                w->num_classes++;
            }
            free(report);
        }
    }
    for (RegionNameList *&n : names)
        region_free_names(&n);
    if (failed)
        return;
    scatter_busy_on();
    for (ScatterInfo *w : matching) {
        // The loop skips windows with continue and never returns, so the busy state set above is
        // always ended.
        if (w->num_classes <= 0)
            continue;
        if (!is_class_layer(first_layer(w)))
            scatter_inregion_layer_add(w);
        if (scatter_class_formula_apply(w) != 0)
            continue;
        // Without auto_display the layer and formula are in place but the picture is not
        // recomputed here; statistics and image follow only a successful computation.
        if (w->auto_display && scatter_compute(w) == 0) {
            scatter_update_statistics(w);
            scatter_show_image(w);
        }
    }
    scatter_busy_off();
}
