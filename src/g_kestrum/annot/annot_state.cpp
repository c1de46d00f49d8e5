// The annotation state of image windows in its least form: opening and closing on the current
// window, the undo record of deletions, the status line and the hooks of the dialogs and the
// palette that the later parts of the editor fill in.
#include "annot_state.h"
#include "ps_item.h"

#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_draw.h"
#include "annot_entry.h"
#include "annot_load.h"
#include "annot_tool.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// States taken off their windows that wait for the answer to the save question.
std::vector<AnnotDataStruct *> annot_awaiting;

// Cuts each link between the state and its window but keeps the state itself. It may run twice on
// one state, so pointers are tested before use and cleared afterwards.
void annot_state_detach(AnnotDataStruct *s) {
    annot_canvas_unbind(s);
    annot_remove_all_objects(s);
    // The second selection belongs to the state and needs the domain to be destroyed, so it goes
    // before the domain pointer is cleared.
    if (s->second_selection && s->domain)
        vdomainDestroySelection(s->domain, s->second_selection);
    s->second_selection = nullptr;
    // The domain may by now carry another state's pointer, which has to stay; the view gets the
    // same test.
    if (s->domain && vdomainGetData(s->domain) == s)
        vdomainSetData(s->domain, nullptr);
    if (s->view && vdialogItemGetData(s->view) == s)
        vdialogItemSetData(s->view, nullptr);
    s->domain = nullptr;
    s->view = nullptr;
    s->selection = nullptr;
    if (s->layer)
        s->layer->BeingAnnotated = 0;
    s->layer = nullptr;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->annotation == s) {
                // All windows are searched instead of just s->dest, so none keeps a pointer to a
                // state about to be deleted.
                w->annotation = nullptr;
                // The interpreter that drew the window's map items.
                ps_item_kill_gs(w->canvas);
            }
    s->dest = nullptr;
    if (annot_current() == s)
        annot_palette_set_state(nullptr);
}

// Takes the state out of the shared lists and its window first, then frees what it owns. If a
// loader holds it, this function is also the callback that finishes the job, so the steps before
// the hold must bear repeating.
void annot_state_free(AnnotDataStruct *s) {
    annot_state_forget(s);
    annot_awaiting.erase(std::remove(annot_awaiting.begin(), annot_awaiting.end(), s),
                         annot_awaiting.end());
    annot_tool_forget(s);
    annot_state_detach(s);
    // A loader still reading for the state is stopped; the state goes once it has ended.
    if (annot_load_hold_state(s, &annot_state_free))
        return;
    annot_free_objects(s);
    // The undo record owns its object copies; entries without an object are skipped.
    for (auto &entry : s->undo)
        if (entry.first)
            vf_obj(entry.first);
    s->undo.clear();
    if (s->space) {
        ef_coordspace(s->space);
        s->space = nullptr;
    }
    annot_frames_free(s);
    for (DatasetHeader *h : {s->dshdr, s->vector_header})
        if (h)
            ef_dshdr(h);
    free(s->file_name);
    free(s->save_target);
    free(s->font_name);
    delete s;
}

AnnotDataStruct *annot_state_of(const DestStruct *dest) {
    return dest ? static_cast<AnnotDataStruct *>(dest->annotation) : nullptr;
}

void annot_close_all() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (AnnotDataStruct *s = annot_state_of(w))
                annot_state_free(s);
    // Walks a copy, because annot_state_free erases each state from annot_awaiting and would upset
    // a loop over the list itself.
    for (AnnotDataStruct *s : std::vector<AnnotDataStruct *>(annot_awaiting))
        annot_state_free(s);
    annot_awaiting.clear();
    annot_palette_set_state(nullptr);
}

// The rebuild runs only when the view has changed, and before the canvas is invalidated, so the
// redraw uses the new layout. A window without annotation is still redrawn.
void annot_update_page_transform(DestStruct *dest) {
    if (dest && annot_size_view_changed(annot_state_of(dest)))
        annot_size_rebuild(dest);
    if (dest && dest->canvas_item)
        vdialogItemInval(dest->canvas_item);
}

void annot_post_redraw_rect(AnnotDataStruct *s, const vrect *rect) {
    if (!s || !s->view || !rect)
        return;
    vdomainviewInvalRect(s->view, rect, 0);
}

void annot_reset_groups(AnnotDataStruct *s) {
    if (s)
        s->group_tree = nullptr;
}

void annot_group_highlight(AnnotDataStruct *, const vrect *, int) {}

void annot_refresh_object_rect(AnnotDataStruct *, vdomainObject *, int) {}

// The empty rectangle also becomes the old area that annot_size_apply joins to the new one when it
// redraws.
void annot_selection_frame_clear(AnnotDataStruct *s) {
    if (s)
        s->selection_rect = {0, 0, 0, 0};
}

void annot_selection_frame_show(AnnotDataStruct *s, const vrect *rect) {
    if (s && rect)
        s->selection_rect = *rect;
}

void annot_refresh_cursor_bounds(vdialogItem *, vdomainview *) {}

void annot_set_current_colour(const vcolor *colour) {
    annot_set_layer_colour(annot_current(), colour);
}

// Brings 16-bit channels down to 0 to 255, dropping the fraction: 65535 gives 255 and 32768 gives
// 127. Multiplying before dividing keeps the precision.
void annot_set_layer_colour(AnnotDataStruct *s, const vcolor *colour) {
    if (!s || !colour)
        return;
    s->colour[0] = static_cast<int16_t>(colour->r * 255 / 65535);
    s->colour[1] = static_cast<int16_t>(colour->g * 255 / 65535);
    s->colour[2] = static_cast<int16_t>(colour->b * 255 / 65535);
}
