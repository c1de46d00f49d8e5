// The layer clipboard: deep copies of the selected layers or surfaces, pasted at the current
// layer or after the current surface as often as asked.
#include "layer_clipboard.h"

#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"

#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies the selected tree rows into a single store and, on paste, copies the stored records once
// more into the current window's algorithm, so the store keeps its own set and can be pasted
// again. The store is allocated by the first copy and reused afterwards; its kind says which of
// the two arrays holds the entries. A copy empties the old contents before filling in the new
// ones. A paste makes the record it has just inserted the current one, and the notices that follow
// report that state.
LayerClipboard *clip = nullptr;

// Without a dialog, or without that item in it, this does nothing, so callers need not check for a
// window first.
void paste_button(bool on) {
    vdialog *w = alg_window_dialog();
    if (vdialogItem *b =
            w ? g_item_recurse_plus(w, "alg_toolbar_paste", __FILE__, __LINE__) : nullptr) {
        if (on)
            vdialogItemEnable(b);
        else
            vdialogItemDisable(b);
    }
}

// Loads a pasted layer's dataset; a layer whose dataset does not load stays, turned off.
void load(Algorithm *a, Stream *l) {
    if (g_load_data_source_into_layer(a, l, l->Dataset ? l->Dataset : "",
                                      {.show_errors = true,
                                       .this_layer_only = true,
                                       .adopt_registration = true,
                                       .reproject = pref_reproject_on_fly()}) != 0) {
        g_pop_warning(alg_window_dialog(), "%s", KSS_error_text());
        l->TurnedOff = 1;
    }
}

} // namespace

const LayerClipboard *layer_clipboard() {
    return clip;
}

// Frees the records and both arrays but not the struct itself. Afterwards the pointers are null
// and the counts 0, so a second call has nothing left to free.
void layer_clipboard_clear(LayerClipboard *c) {
    if (!c)
        return;
    if (c->kind == 0)
        for (int i = 0; i < c->layer_count; i++)
            if (c->layers[i])
                ef_stream(c->layers[i]);
    // layer_count is the length of both arrays, so it bounds this loop over surfaces too.
    if (c->kind == 1)
        for (int i = 0; i < c->layer_count; i++)
            if (c->surfaces[i])
                ef_surface(c->surfaces[i]);
    free(c->layers);
    free(c->surfaces);
    c->layers = nullptr;
    c->surfaces = nullptr;
    c->kind = 2;
    c->layer_count = c->surface_count = 0;
}

bool layer_clipboard_copy() {
    if (!clip) {
        clip = static_cast<LayerClipboard *>(malloc_or_die(sizeof(LayerClipboard)));
        std::memset(clip, 0, sizeof *clip);
        // Zeroed memory would read as kind 0, layers; 2 marks the new store as empty.
        clip->kind = 2;
        paste_button(false);
    }
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    // Tested before the clear below, so a copy with nothing selected leaves the earlier contents
    // in place.
    if (rows.empty()) {
        g_pop_warning(alg_window_dialog(), "%s", "Nothing selected to copy.\n");
        return false;
    }
    paste_button(true);
    layer_clipboard_clear(clip);
    const int n = static_cast<int>(rows.size());
    clip->layer_count = clip->surface_count = n;
    clip->layers = static_cast<Stream **>(malloc_or_die(sizeof(Stream *) * n));
    clip->surfaces = static_cast<Surface **>(malloc_or_die(sizeof(Surface *) * n));
    bool surfaces = false;
    for (int i = 0; i < n; i++) {
        // Null first: a record that cannot be copied leaves a null entry, which the clear and the
        // paste both skip.
        clip->layers[i] = nullptr;
        clip->surfaces[i] = nullptr;
        surfaces = rows[i]->is_surface != 0;
        if (!surfaces) {
            // The copy drops the mark of being edited, which would otherwise keep a pasted layer
            // from being deleted or turned off.
            if (rows[i]->layer && cp_stream(&clip->layers[i], rows[i]->layer) == 0 &&
                clip->layers[i])
                clip->layers[i]->BeingAnnotated = 0;
            clip->surface_count = 0;
        } else if (rows[i]->surface && cp_surface(&clip->surfaces[i], rows[i]->surface) == 0 &&
                   clip->surfaces[i]) {
            for (Stream *l = clip->surfaces[i]->streams; l; l = l->next)
                l->BeingAnnotated = 0;
        }
    }
    clip->kind = surfaces ? 1 : 0;
    return true;
}

// False when there is no store, no algorithm or an unsuitable selection. Entries that cannot be
// copied are passed over and do not change the result.
bool layer_clipboard_paste() {
    Algorithm *a = alg_window_algorithm();
    if (!clip) {
        g_pop_warning(alg_window_dialog(), "%s", "Nothing to paste.");
        return false;
    }
    if (!a)
        return false;
    // Several selected rows are accepted as long as they all belong to the current surface; one
    // row of another surface refuses the paste.
    if (clip->layer_count != 0)
        for (const AlgTreeRow *r : algtree_selected_rows())
            if (r->surface != a->current_surface) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "Select a single layer or surface to set paste location.\n");
                return false;
            }
    vdialog *w = alg_window_dialog();
    // The window stays blocked while datasets load. A return added between here and the unblock
    // would leave it blocked.
    if (w)
        vwindowBlock(w);
    if (clip->kind == 0) {
        Stream *target = a->current_layer;
        // With no current layer the current surface takes the copies; with no surface at all the
        // loop does not run.
        Surface *s = target ? surface_of_stream(a, target) : a->current_surface;
        for (int i = clip->layer_count - 1; s && i >= 0; i--) {
            Stream *copy = nullptr;
            if (!clip->layers[i] || cp_stream(&copy, clip->layers[i]) != 0 || !copy)
                continue;
            // A dynamic link copy starts without the PostScript file name it took over from its
            // source.
            if (copy->Type == Stream_DynamicLink) {
                safe_free(copy->PostScriptFilename);
                copy->PostScriptFilename = nullptr;
            }
            algtree_insert_layer(s, copy, target, 0);
            if (copy->Dataset && copy->Dataset[0])
                load(a, copy);
            a->current_layer = copy;
            a->current_surface = s;
            algtree_rebuild(algtree_view());
            notify_change(CHANGE_SURFACE, nullptr);
            notify_change(CHANGE_LAYER, nullptr);
        }
    } else if (clip->kind == 1) {
        // Each copy becomes the current surface and so the insert position of the next: with S
        // current and A, B stored, the order becomes S, A, B.
        for (int i = 0; i < clip->layer_count; i++) {
            Surface *copy = nullptr;
            if (!clip->surfaces[i] || cp_surface(&copy, clip->surfaces[i]) != 0 || !copy)
                continue;
            insert_surface_into_alg(a, copy, a->current_surface);
            copy->buffer_id = 0;
            // Only a layer with a dataset is loaded: a layer without one keeps its state.
            if (Stream *l = first_active_stream_in_surface(copy); l && l->Dataset && l->Dataset[0])
                load(a, l);
            a->current_surface = copy;
            a->current_layer = copy->streams;
            notify_change(CHANGE_VIEW, nullptr);
            notify_change(CHANGE_LAYERS, nullptr);
        }
    } else {
        g_pop_warning(alg_window_dialog(), "%s", "Nothing to Paste.\n");
    }
    if (w)
        vwindowUnblock(w);
    return true;
}
