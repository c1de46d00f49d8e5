// Scatter regions: boxes of data values drawn on a scattergram, mirrored in every scattergram of
// the same dataset and shown as Classification layers of the current image window's algorithm.
#include "scatter.h"
#include "scatter_internal.h"

#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Letter case in the path is ignored, and two windows with no input chosen yet compare equal.
bool same_dataset(const ScatterInfo *a, const ScatterInfo *b) {
    return strcasecmp(a->dataset_name.c_str(), b->dataset_name.c_str()) == 0;
}

// Tests the id list, not own_object_id, so a region answers to the ids of its mirrors in other
// windows too. An id of 0 is refused at once, because 0 marks an empty slot and would otherwise
// match regions that have nothing in common. A null region gives false, which lets callers pass a
// failed lookup straight on.
bool has_id(const ScatterRegion *r, int id) {
    if (!r || id == 0)
        return false;
    for (size_t i = 0; i < r->object_id_array.size() && i < size_t(scatter_window_count); i++)
        if (r->object_id_array[i] == id)
            return true;
    return false;
}

// Gives the id of a mirror in another window, the first in list order, or 0 when the region has
// none left. scatter_regions_remirror uses it to choose who inherits a layer.
int other_id(const ScatterRegion &r) {
    for (int id : r.object_id_array)
        if (id != 0 && id != r.own_object_id)
            return id;
    return 0;
}

// The regions' layers are those of the current image window's algorithm at each gesture and
// notice: the scattergram follows whichever window is current.
Algorithm *window_algorithm() {
    DestStruct *window = app_current_window();
    return window ? window->algorithm : nullptr;
}

// A region layer makes sense in the image window only when both share a coordinate space; a result
// of 0 from check_2_regs is taken as agreement. Without a current window or a loaded header the
// answer is false.
bool in_window_space(const ScatterInfo *si) {
    const Algorithm *a = window_algorithm();
    return a && si->p_dshdr && check_2_regs(&si->p_dshdr->coordspace, &a->coordspace, 1) == 0;
}

// A layer carries the object id of one mirror in IsScattergramRegion, and has_id accepts the id of
// any mirror, so each window showing the region finds the same layer. This depends on
// object_id_array being filled: a region fresh from append_region has zeros there and finds
// nothing until ids_rebuild has run.
Stream *layer_of(const ScatterRegion *r) {
    const Algorithm *a = window_algorithm();
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l->IsScattergramRegion && has_id(r, l->IsScattergramRegion))
                return l;
    return nullptr;
}

// Inputs count from 1, as i1 and i2 do in the formula text, hence the index input - 1. The
// arguments belong to the installed formula, so callers set the bands after new_generic_formula;
// an input the formula does not have is ignored.
void set_input_band(Stream *l, int input, const std::string &band) {
    if (l->formula.nr_args < input)
        return;
    FormulaArg &arg = l->formula.args[input - 1];
    free(arg.BandNumber);
    arg.BandNumber = strsave(band.c_str());
    free(arg.bandid.Value);
    arg.bandid.Value = strsave("");
}

// Layer colours hold 16 bits a channel with the 8-bit value in the high byte: 255 is stored as
// 65280 and 128 as 32768. scatter_import_regions shifts right by 8 to get the same value back.
void set_colour(Stream *l, const uint8_t c[3]) {
    if (l->colour_count < 1 || !l->colours)
        return;
    for (int i = 0; i < 3; i++) {
        l->colours[i] = static_cast<uint16_t>(c[i] << 8);
        // The engine paints with the run-time copy.
        if (l->colours24)
            l->colours24[i] = c[i];
    }
}

// The pointer goes into p_sf, so it is good only until a region is added to or erased from that
// window.
ScatterRegion *region_by_own_id(ScatterInfo *w, int id) {
    for (ScatterRegion &r : w->p_sf)
        if (r.own_object_id == id)
            return &r;
    return nullptr;
}

int index_holding(ScatterInfo *w, int id) {
    for (size_t i = 0; i < w->p_sf.size(); i++)
        if (has_id(&w->p_sf[i], id))
            return static_cast<int>(i);
    return -1;
}

// Adds the entry with an id list of one zero per open window. Callers run ids_rebuild once the
// mirrors exist, since an own id can be listed only after its region has been appended.
void append_region(ScatterInfo *w, const std::string &xb, const std::string &yb,
                   const ScatterBox &box, const uint8_t colour[3], int id) {
    ScatterRegion r;
    r.x_band_name = xb;
    r.y_band_name = yb;
    r.box = box;
    std::copy(colour, colour + 3, r.colour);
    r.own_object_id = id;
    r.object_id_array.assign(static_cast<size_t>(scatter_window_count), 0);
    // The bands are mapped on the local copy, so this has to come before the push, which stores a
    // copy of r.
    scatter_map_region_bands(w, &r, 1);
    w->p_sf.push_back(r);
}

// Entry k of every mirror at the index: the id of the same-index region of the k-th window when
// it shows the same dataset, else 0.
void ids_rebuild(const ScatterInfo *of, size_t index) {
    // Mirrors are matched by position alone, so windows of one dataset must keep their regions in
    // the same order. With three windows where the first and third show the dataset and their
    // regions at this index own ids 7 and 9, both lists become 7, 0, 9; the second window's list
    // is left as it was.
    for (ScatterInfo *w = scatter_list; w; w = w->p_next) {
        if (!same_dataset(w, of) || index >= w->p_sf.size())
            continue;
        ScatterRegion &r = w->p_sf[index];
        r.object_id_array.assign(static_cast<size_t>(scatter_window_count), 0);
        int k = 0;
        for (ScatterInfo *v = scatter_list; v && k < scatter_window_count; v = v->p_next, k++)
            if (same_dataset(v, of) && index < v->p_sf.size())
                r.object_id_array[static_cast<size_t>(k)] = v->p_sf[index].own_object_id;
    }
}

// With auto_display on, a failed computation leaves the old picture and statistics in place. With
// it off nothing is computed and the objects alone are redrawn.
void rebuild_and_redraw(ScatterInfo *w) {
    if (w->auto_display && scatter_compute(w) == 0) {
        scatter_update_statistics(w);
        scatter_show_image(w);
    } else if (!w->auto_display) {
        scatter_redraw_objects(w->p_dialog);
    }
}

// Works on work_box, so the caller must have put the new box there. New limits change the scale
// from data values to pixels, which moves each region's rectangle, not just that of the new one.
void widen(ScatterInfo *w) {
    if (!scatter_box_outside_limits(w))
        return;
    scatter_extend_limits(w);
    for (int i = 0; i < static_cast<int>(w->p_sf.size()); i++)
        scatter_region_place(w, i);
}

// The region's Classification layer in front of the current surface's first layer.
void add_layer(Algorithm *a, const std::string &formula, const std::string &dataset,
               const uint8_t colour[3], const std::string &xb, const std::string &yb, int id) {
    // Without an active layer or a current surface there is nowhere to put the region, and the
    // call ends without a warning.
    if (!first_active_stream_in_alg(a) || !a->current_surface)
        return;
    Stream *l = nullptr;
    if (df_stream(&l, Stream_Classification) != 0 || !l) {
        g_pop_warning(nullptr, "%s", "Could not add new layer to algorithm");
        return;
    }
    Surface *s = a->current_surface;
    l->next = s->streams;
    if (s->streams)
        s->streams->previous = l;
    s->streams = l;
    a->current_layer = l;
    free(l->Dataset);
    l->Dataset = strsave(dataset.c_str());
    if (new_generic_formula(l, formula.c_str()) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    set_input_band(l, 1, xb);
    set_input_band(l, 2, yb);
    free(l->Description);
    l->Description = strsave("Scatter region");
    // This id is the sole link from the layer back to its region; layer_of searches by it.
    l->IsScattergramRegion = id;
    l->TurnedOff = 0;
    set_colour(l, colour);
    g_load_data_source_into_layer(a, l, dataset.c_str(),
                                  {.show_errors = true,
                                   .this_layer_only = true,
                                   .reuse_loaded_headers = true,
                                   .reproject = pref_reproject_on_fly()});
}

// The image window's algorithm changed; the announcement refreshes it (with Auto Refresh).
void window_layers_changed(void *source) {
    notify_change(CHANGE_ALGORITHM, source);
}

void remove_entry(ScatterInfo *w, int index) {
    // The object is deleted before the entry is erased, because both calls take the same index and
    // erasing shifts the later regions down by one.
    scatter_region_object_delete(w, index);
    scatter_remove_region(w, index);
    rebuild_and_redraw(w);
}

} // namespace

void scatter_remove_region(ScatterInfo *si, int index) {
    if (index >= 0 && index < static_cast<int>(si->p_sf.size()))
        si->p_sf.erase(si->p_sf.begin() + index);
}

// Takes the box from work_box and the id of a rectangle object already made in w. It adds the
// image layer, then the entry in w, then a mirror in each other window of the dataset, and links
// them by id last.
void scatter_region_add(ScatterInfo *w, int id) {
    if (id == 0)
        return;
    if (in_window_space(w)) {
        add_layer(window_algorithm(), scatter_region_formula(w->work_box), w->dataset_name,
                  w->region_colour, w->x_band, w->y_band, id);
        window_layers_changed(w);
    }
    const ScatterBox box = w->work_box;
    append_region(w, w->x_band, w->y_band, box, w->region_colour, id);
    widen(w);
    rebuild_and_redraw(w);
    for (ScatterInfo *v = scatter_list; v; v = v->p_next) {
        if (v == w || !same_dataset(v, w))
            continue;
        // The mirror is created in windows plotting other bands as well, but hidden there, so that
        // the region keeps the same index in each window of the dataset.
        const int vid =
            scatter_object_create(v, scatter_region_rect(v, box), false, box, w->x_band, w->y_band,
                                  scatter_is_axis_pair(v, w->x_band, w->y_band));
        append_region(v, w->x_band, w->y_band, box, w->region_colour, vid);
        if (v->auto_display && scatter_compute(v) == 0) {
            scatter_update_statistics(v);
            scatter_show_image(v);
        }
    }
    // Runs after the loop, when each window of the dataset has its region at this last index and
    // its own id can be read.
    ids_rebuild(w, w->p_sf.size() - 1);
}

void scatter_region_update(ScatterInfo *w, int id) {
    ScatterRegion *own = region_by_own_id(w, id);
    if (own)
        own->box = w->work_box;
    // layer_of accepts the null that a failed lookup gives, and the layer step is then skipped.
    if (Stream *l = layer_of(own)) {
        if (new_generic_formula(l, scatter_region_formula(w->work_box).c_str()) != 0) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            return;
        }
        // The formula has just been replaced, so its two inputs are tied to the window's bands
        // again.
        set_input_band(l, 1, w->x_band);
        set_input_band(l, 2, w->y_band);
        window_layers_changed(w);
    }
    widen(w);
    rebuild_and_redraw(w);
    for (ScatterInfo *v = scatter_list; v; v = v->p_next) {
        if (v == w)
            continue;
        v->work_box = w->work_box;
        // The id belongs to w's object, but the mirrors list it too, which is how the matching
        // entry is found here; windows without one are passed over.
        const int i = index_holding(v, id);
        if (i < 0)
            continue;
        v->p_sf[static_cast<size_t>(i)].box = w->work_box;
        if (v->auto_display && scatter_compute(v) == 0) {
            scatter_update_statistics(v);
            scatter_show_image(v);
        }
        scatter_region_place(v, i);
    }
}

// Finds the surface that holds the layer, then unlinks and frees it. A null algorithm, or a layer
// it does not contain, changes nothing.
void scatter_delete_layer(Algorithm *a, Stream *layer) {
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next) {
        for (Stream *l = s->streams; l; l = l->next) {
            if (l != layer)
                continue;
            // A surface keeps its last layer: it just loses its region mark, so layer_of no longer
            // finds it.
            if (!l->previous && !l->next) {
                l->IsScattergramRegion = 0;
                return;
            }
            // The neighbour is read while the layer is still linked, and current_layer is moved
            // off it before it is freed. The function returns straight after, since the loop would
            // otherwise step through freed memory.
            a->current_layer = l->previous ? l->previous : l->next;
            scatter_unlink_layer(s, l);
            ef_stream(l);
            return;
        }
    }
}

void scatter_delete_selected(ScatterInfo *w) {
    const int id = scatter_selected_object_id(w);
    if (id == 0) {
        g_pop_warning(w->p_dialog, "%s", "No objects selected");
        return;
    }
    // The layer is looked up first, because the search needs the region's id list, which
    // disappears with the entry below.
    if (Stream *l = layer_of(region_by_own_id(w, id))) {
        scatter_delete_layer(window_algorithm(), l);
        window_layers_changed(w);
    }
    const int index = index_holding(w, id);
    if (index >= 0)
        remove_entry(w, index);
    for (ScatterInfo *v = scatter_list; v; v = v->p_next)
        if (v != w) {
            const int i = index_holding(v, id);
            if (i >= 0)
                remove_entry(v, i);
        }
}

void scatter_region_set_colour(ScatterInfo *w, int id) {
    if (ScatterRegion *own = region_by_own_id(w, id)) {
        std::copy(w->region_colour, w->region_colour + 3, own->colour);
        if (Stream *l = layer_of(own)) {
            set_colour(l, w->region_colour);
            window_layers_changed(w);
        }
    }
    if (w->auto_display && scatter_compute(w) == 0) {
        scatter_update_statistics(w);
        scatter_show_image(w);
    }
    for (ScatterInfo *v = scatter_list; v; v = v->p_next) {
        if (v == w)
            continue;
        const int i = index_holding(v, id);
        if (i < 0)
            continue;
        std::copy(w->region_colour, w->region_colour + 3, v->p_sf[static_cast<size_t>(i)].colour);
        if (v->auto_display && scatter_compute(v) == 0) {
            scatter_update_statistics(v);
            scatter_show_image(v);
        }
    }
}

// The window's colour is set before the loop because scatter_region_set_colour reads it from
// there. Selected markers and ellipses give an id of 0, which has_id refuses, so no mirror is
// recoloured for them.
void scatter_region_colour_chosen(const uint8_t colour[3]) {
    ScatterInfo *w = p_current_si;
    if (!w)
        return;
    std::copy(colour, colour + 3, w->region_colour);
    for (int id : scatter_selected_object_ids(w)) {
        scatter_busy_on();
        scatter_region_set_colour(w, id);
        scatter_busy_off();
    }
}

// Expects n to be in the list already, in last place, and counted in scatter_window_count, since
// its ids go into the last slot. When n is the third window and its region owns id 9, a mirror's
// list of 4, 6 becomes 4, 6, 9; windows of another dataset get 0 there.
void scatter_sync_object_ids(ScatterInfo *n) {
    int k = 0;
    for (ScatterInfo *w = scatter_list; w; w = w->p_next, k++)
        for (size_t i = 0; i < w->p_sf.size(); i++) {
            ScatterRegion &r = w->p_sf[i];
            r.object_id_array.resize(static_cast<size_t>(scatter_window_count), 0);
            r.object_id_array.back() =
                same_dataset(w, n) && i < n->p_sf.size() ? n->p_sf[i].own_object_id : 0;
        }
    for (size_t i = 0; i < n->p_sf.size() && p_current_si; i++)
        if (i < p_current_si->p_sf.size())
            n->p_sf[i].object_id_array = p_current_si->p_sf[i].object_id_array;
}

// Empties the slot for this id in the lists of the other mirrors and keeps the slot itself,
// because positions stand for windows. The region that owns the id is left alone.
void scatter_object_id_forget(int id) {
    for (ScatterInfo *w = scatter_list; w; w = w->p_next)
        for (ScatterRegion &r : w->p_sf)
            if (r.own_object_id != id)
                for (int &e : r.object_id_array)
                    if (e == id) {
                        e = 0;
                        break;
                    }
}

void scatter_regions_readd_layers(void *source) {
    Algorithm *a = window_algorithm();
    for (ScatterInfo *w = scatter_list; w; w = w->p_next) {
        if (w->dataset_name.empty()) {
            scatter_use_current_layer(w, a);
            continue;
        }
        // A non-null source ends the work for this window here. window_layers_changed announces
        // with a window as source, which tells this file's own changes from others.
        if (source || !a || !in_window_space(w))
            continue;
        // A layer carrying any mirror's id counts as present, so a second window of the same
        // dataset does not add the region's layer again.
        for (const ScatterRegion &r : w->p_sf)
            if (!layer_of(&r))
                add_layer(a, scatter_region_formula(r.box), w->dataset_name, r.colour,
                          r.x_band_name, r.y_band_name, r.own_object_id);
        window_layers_changed(w);
    }
}

// Detaches the window's regions from layers and mirrors, then copies those of the first other
// window with the same dataset. The choice goes by w->dataset_name, so a caller changing the
// dataset must store the new name first.
void scatter_regions_remirror(ScatterInfo *w) {
    for (int i = static_cast<int>(w->p_sf.size()) - 1; i >= 0; i--) {
        ScatterRegion &r = w->p_sf[static_cast<size_t>(i)];
        if (Stream *l = layer_of(&r)) {
            if (!other_id(r)) {
                scatter_delete_layer(window_algorithm(), l);
                window_layers_changed(scatter_list);
            } else {
                // Other windows still show the region, so the layer stays and is handed to one of
                // their ids; otherwise it would be lost with this window's object.
                l->IsScattergramRegion = other_id(r);
            }
        }
        // The id is wiped from the lists only after the layer search above, which may depend on
        // it.
        const int own = r.own_object_id;
        for (ScatterInfo *v = scatter_list; v; v = v->p_next)
            for (ScatterRegion &o : v->p_sf)
                for (int &e : o.object_id_array)
                    if (e == own)
                        e = 0;
        scatter_region_object_delete(w, i);
    }
    w->p_sf.clear();
    ScatterInfo *v = scatter_list;
    while (v && (v == w || !same_dataset(v, w)))
        v = v->p_next;
    if (!v)
        return;
    // Appending to w does not disturb this loop, since v is a different window. As w starts empty
    // and follows v's order, the indices agree, which ids_rebuild needs.
    for (const ScatterRegion &r : v->p_sf) {
        w->work_box = r.box;
        const int id = scatter_object_create(w, scatter_region_rect(w, r.box), false, r.box,
                                             r.x_band_name, r.y_band_name,
                                             scatter_is_axis_pair(w, r.x_band_name, r.y_band_name));
        append_region(w, r.x_band_name, r.y_band_name, r.box, r.colour, id);
        ids_rebuild(w, w->p_sf.size() - 1);
    }
}

// Turns the region layers of the current image window into regions of this window, using work_box
// as scratch space, so its earlier contents are lost.
void scatter_import_regions(ScatterInfo *si) {
    Algorithm *a = window_algorithm();
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->Type != Stream_Classification || !l->IsScattergramRegion)
                continue;
            // A region formula that cannot be read ends the whole import; regions taken before it
            // stay.
            if (scatter_read_region_formula(l->formula.text, &si->work_box) != 0)
                return;
            const std::string xb = l->formula.nr_args > 0 && l->formula.args[0].BandNumber
                                       ? l->formula.args[0].BandNumber
                                       : "1";
            const std::string yb = l->formula.nr_args > 1 && l->formula.args[1].BandNumber
                                       ? l->formula.args[1].BandNumber
                                       : "1";
            // Black stands in when the layer has no colours.
            uint8_t colour[3] = {0, 0, 0};
            for (int i = 0; i < 3 && l->colours && l->colour_count > 0; i++)
                colour[i] = static_cast<uint8_t>(l->colours[i] >> 8);
            const int id =
                scatter_object_create(si, scatter_region_rect(si, si->work_box), false,
                                      si->work_box, xb, yb, scatter_is_axis_pair(si, xb, yb));
            append_region(si, xb, yb, si->work_box, colour, id);
            // The layer takes the id of the new object, and ids_rebuild then puts that id in the
            // region's list, so layer_of can find the layer from here on.
            l->IsScattergramRegion = id;
            ids_rebuild(si, si->p_sf.size() - 1);
        }
}
