// The entry points that start annotation on an image window and the change listener through
// which the annotation editor follows the main program.
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_map_item.h"
#include "annot_objset.h"
#include "annot_text_dialog.h"

#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_extent_dialog.h"
#include "annot_info_dialog.h"
#include "annot_line_dialog.h"
#include "annot_new_dialog.h"
#include "annot_palette.h"
#include "annot_point_dialog.h"
#include "annot_pointer.h"
#include "canvas_service.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/colors.h"
#include "ksmguig/notices.h"
#include "rovuzu/vexception.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kListenerFlags = 0x80651b;

bool in_current_device(const DestStruct *dest) {
    if (!current_device || !dest)
        return false;
    // The window is only compared with those in the list and not followed, so the answer depends
    // on nothing stored in it.
    for (const DestStruct *w = current_device->first_dest; w; w = w->next)
        if (w == dest)
            return true;
    return false;
}

void refresh_extent_and_attrib(int flag) {
    annot_extent_units_update();
    annot_attrib_selection_changed(flag);
}

// The layer's colour, when it has one, becomes the current colour.
void take_layer_colour(const Stream *layer) {
    // A layer without colours leaves the current colour as it was. Otherwise the first colour is
    // used, its 16-bit components divided down to 0..1.
    if (!layer || layer->colour_count < 1 || !layer->colours)
        return;
    annot_set_current_colour(g_get_color_from_rgb(
        layer->colours[0] / 65535.0, layer->colours[1] / 65535.0, layer->colours[2] / 65535.0));
}

void replace_dshdr(AnnotDataStruct *s, Algorithm *a) {
    // The old header is freed and the pointer cleared before the new one is made, so the state
    // does not hold a freed header if none is created.
    if (s->dshdr)
        ef_dshdr(s->dshdr);
    s->dshdr = nullptr;
    KSS_create_fake_dshdr(&s->dshdr, a);
}

void drawing_finished(AnnotDataStruct *s, void *data, DestStruct *current) {
    DestStruct *target = nullptr;
    // "data" is the canvas that finished drawing. For a state on the current window the current
    // window stands in when that canvas has no window on the current device; for any other state
    // the canvas must belong to a window carrying this very state, or the notice is ignored.
    if (s->dest == current) {
        DestStruct *w = data && current_device
                            ? canvas_find_dest(static_cast<const CanvasStruct *>(data))
                            : nullptr;
        target = w && in_current_device(w) ? w : current;
    } else {
        DestStruct *w = data ? canvas_find_dest(static_cast<const CanvasStruct *>(data)) : nullptr;
        if (!w || !in_current_device(w) || annot_state_of(w) != s)
            return;
        target = w;
    }
    // The pending action says what was waiting for this drawing to end: 1 only swallows the
    // notice, 2 redraws all objects, and 4 loads the file named in the state. Without one of these
    // the groups are reset and the page transform is updated.
    switch (s->pending_action) {
    case 1:
        s->pending_action = 0;
        break;
    case 2: {
        s->pending_action = 0;
        // The redraw covers the rectangle around every item of the domain; with no set to measure
        // it stays empty.
        vrect all{0, 0, 0, 0};
        if (vdomainObjectSet *set = vdomainGetObjectSet(s->domain, nullptr)) {
            annot_selection_rect(s->domain, &all, set);
            vdomainDestroyObjectSet(set);
        }
        annot_post_redraw_rect(s, &all);
        annot_update_page_transform(target);
        break;
    }
    case 4: {
        // The name is taken out of the state so that it lasts through the load that reads it, and
        // is freed here afterwards.
        char *name = s->file_name;
        s->file_name = nullptr;
        annot_load_file(name, 0);
        annot_palette_enable(s, 1);
        free(name);
        canvas_service().set_pointer_mode_all(get_pointer_mode());
        annot_palette_restore_tool(s);
        annot_page_mode_warning(s, s->algorithm, current);
        // Cleared last: while the load runs the action is still 4, so algorithm_changed and
        // layer_colour_changed ignore the notices it may cause.
        s->pending_action = 0;
        break;
    }
    default:
        annot_reset_groups(s);
        annot_update_page_transform(target);
        break;
    }
}

// A state whose window closes or changes its coordinate system while it has unsaved changes
// asks the closing-window question first; without changes it closes at once.
void close_for_new_space(AnnotDataStruct *s) {
    if (s->modified) {
        // The window may be gone before the answer comes: the state leaves it now.
        s->closing = 1;
        s->orphaned = 1;
        annot_state_detach(s);
        // The state is entered in the waiting list once only, however often the closing is asked
        // for, and before the question is put.
        if (std::find(annot_awaiting.begin(), annot_awaiting.end(), s) == annot_awaiting.end())
            annot_awaiting.push_back(s);
        annot_close_ask(s, 0);
    } else {
        annot_close_state(0, s);
    }
}

void algorithm_changed(AnnotDataStruct *s, int flag, DestStruct *current) {
    if (!current) {
        if (!s->closing)
            annot_close_state(0, s);
        return;
    }
    // A pending action of 1 is used up by this one notice; other values stay for drawing_finished
    // to handle.
    if (s->pending_action != 0) {
        if (s->pending_action == 1)
            s->pending_action = 0;
        return;
    }
    if (s->dest != current)
        return;
    Algorithm *a = current->algorithm;
    // The algorithm is the same, so either its marked layer or its coordinate system may have
    // changed. No marked layer means there is nothing left to annotate, and the state closes.
    if (a && a == s->algorithm) {
        refresh_extent_and_attrib(flag);
        Stream *layer = annot_first_marked_layer(a);
        if (!layer) {
            annot_close_state(0, s);
            return;
        }
        if (layer == s->layer) {
            // The state's own record of the coordinate system is compared with the algorithm's
            // present one. Without a record there is nothing to compare, and annotation carries
            // on.
            if (!s->space || coordspaces_equal(&a->coordspace, s->space))
                return;
            g_pop_warning(nullptr, "%s",
                          "The Coordinate System of the current Algorithm has been changed.\n\n"
                          "It is not valid to do this while the Annotation system is active.\n\n"
                          "Annotation has been closed on the current window and all unsaved "
                          "changes have been lost.");
            close_for_new_space(s);
            return;
        }
        // Another layer of the same algorithm was marked: the state moves over to it, with a new
        // header and that layer's colour.
        s->layer = layer;
        replace_dshdr(s, a);
        take_layer_colour(layer);
        refresh_extent_and_attrib(flag);
        return;
    }
    if (s->closing)
        return;
    Stream *layer = a ? annot_first_marked_layer(a) : nullptr;
    if (!layer) {
        // Both pointers are cleared before closing, so the closing code does not find the
        // algorithm or layer the window no longer shows.
        s->algorithm = nullptr;
        s->layer = nullptr;
        annot_close_state(0, s);
        refresh_extent_and_attrib(flag);
        return;
    }
    s->algorithm = a;
    s->layer = layer;
    // The earlier record is freed before the new one is taken; later notices compare the algorithm
    // with this record to detect a change.
    if (s->space) {
        ef_coordspace(s->space);
        s->space = nullptr;
    }
    cp_coordspace(&s->space, &a->coordspace);
    replace_dshdr(s, a);
    take_layer_colour(layer);
    refresh_extent_and_attrib(flag);
}

void layer_colour_changed(AnnotDataStruct *s, DestStruct *current) {
    if (s->pending_action != 0) {
        if (s->pending_action == 1)
            s->pending_action = 0;
        return;
    }
    const Algorithm *a = current ? current->algorithm : nullptr;
    // Only a change to the layer being annotated matters, and only while it is the current layer
    // of the current window.
    if (!a || !s->layer || s->layer != a->current_layer)
        return;
    if (s->layer->TurnedOff) {
        annot_remove_all_objects(s);
        if (s->view)
            vdialogItemInval(s->view);
    } else {
        annot_remove_all_objects(s);
        const Stream *l = s->layer;
        if (l->colour_count >= 1 && l->colours)
            for (int i = 0; i < 3; i++)
                s->colour[i] = static_cast<int16_t>(l->colours[i] * 255 / 65535);
        if (KSS_strcasecmp(l->Dataset, s->file_name) != 0)
            annot_load_file(l->Dataset, 0);
        annot_update_page_transform(current);
    }
    annot_point_dialog_refresh();
    annot_line_dialog_refresh();
    annot_text_changed_cb();
    annot_align_refresh(current);
    annot_extent_units_update();
    annot_attrib_selection_changed(0);
}

void window_closing(void *data) {
    if (!current_device)
        return;
    DestStruct *w = current_device->first_dest;
    // The notice passes the algorithm, not the window, so the window is found by the algorithm it
    // shows. Only windows on the current device are searched.
    while (w && w->algorithm != data)
        w = w->next;
    if (AnnotDataStruct *s = annot_state_of(w))
        close_for_new_space(s);
}

int selection_update_handler(vevent *ev) {
    auto *s = static_cast<AnnotDataStruct *>(veventGetClientData(ev));
    // The state may have closed in between: only a live one is refreshed.
    bool alive = false;
    // The pointer from the event is looked up among the windows of all devices before anything is
    // read through it, since the state may have been freed while the event was waiting.
    for (DeviceStruct *d = device_list; d && !alive; d = d->next)
        for (DestStruct *w = d->first_dest; w && !alive; w = w->next)
            alive = w->annotation == s;
    if (!alive)
        return 1;
    // The drawing state is saved around the refresh when something is being drawn.
    const bool saved = vexFrame([] { vdrawGSave(); });
    annot_refresh_cursor_bounds(s->view, s->view);
    annot_update_selection_bounds(s);
    s->batch_move = 0;
    if (saved)
        vexFrame([] { vdrawGRestore(); });
    return 1;
}

} // namespace

Stream *annot_first_marked_layer(Algorithm *a) {
    if (!a)
        return nullptr;
    // The order is that of the lists: surfaces first, then the layers within each. If several
    // layers are marked, the first one found counts.
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l->BeingAnnotated)
                return l;
    return nullptr;
}

int annotate_cb(DestStruct *window) {
    if (!window) {
        // Opening a window returns nothing usable here, so the current window is asked for
        // afterwards; if there is still none, the result is -1.
        open_image_window(nullptr);
        window = app_current_window(); // the window just opened, if any
    }
    if (!window) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return -1;
    }
    annot_open(window, -1, -1, 1);
    return 0;
}

int annotate_vector_cb(DestStruct *window) {
    // The kind is set before the window is opened for annotation, so that it is already in place
    // when annot_open runs: 0 for vector, 1 for region and 2 for ArcInfo.
    annot_new_set_kind(0);
    return annotate_cb(window);
}

int annotate_region_cb(DestStruct *window) {
    annot_new_set_kind(1);
    return annotate_cb(window);
}

int annotate_arcinfo_cb(DestStruct *window) {
    annot_new_set_kind(2);
    return annotate_cb(window);
}

void annot_open_for_layer(DestStruct *window, int x, int y, int ask) {
    // If either coordinate is -1 the position counts as not given: (-1, 40) with ask 0 is passed
    // on as (-1, -1) with ask 1.
    if (x != -1 && y != -1)
        annot_open(window, x, y, ask);
    else
        annot_open(window, -1, -1, 1);
}

void annot_register_listener() {
    notify_register(kListenerFlags, &annot_change_listener);
}

void annot_change_listener(int flag, void *data) {
    // The notices say what changed, not on which window: the palette works on the current one.
    DestStruct *current = app_current_window();
    AnnotDataStruct *s = annot_current();
    // Without a current window and a state for the palette every notice is dropped, so the
    // handlers called from here receive both.
    if (!current || !s)
        return;
    switch (flag) {
    case CHANGE_WINDOW:
        annot_palette_retarget(current, -1, -1);
        annot_extent_units_update();
        annot_attrib_selection_changed(1);
        break;
    case CHANGE_WINDOW_SIZE:
        if (s->dest == current)
            s->canvas_update = 0;
        break;
    case CHANGE_PROCESSING_DONE:
        drawing_finished(s, data, current);
        break;
    case CHANGE_ALGORITHM:
    case CHANGE_LAYERS:
        algorithm_changed(s, flag, current);
        break;
    case CHANGE_POINTER: {
        // Pointer events count only while the state belongs to the current window. Kind 0 is a
        // press, 1 a release and 3 a double click; other kinds are ignored.
        s = annot_current();
        if (!s || s->dest != current || !data)
            break;
        const auto *event = static_cast<const CanvasPointerEvent *>(data);
        if (event->kind == 0)
            annot_pointer_press(event);
        else if (event->kind == 1)
            annot_pointer_release(event);
        else if (event->kind == 3)
            annot_pointer_double_click(event);
        break;
    }
    case CHANGE_ANNOTATION: {
        // For this notice the pointer itself carries a small number. Code 2 leaves out the
        // attribute rebuild and code 1 the map item widget; with any other code, such as 0, both
        // are refreshed.
        const int code = static_cast<int>(reinterpret_cast<intptr_t>(data));
        annot_point_dialog_refresh();
        annot_line_dialog_refresh();
        annot_text_changed_cb();
        annot_align_refresh(current);
        annot_info_refresh();
        annot_extent_dialog_fill();
        if (code != 2)
            annot_attrib_rebuild(code);
        if (code != 1)
            refresh_map_item_widget(code);
        break;
    }
    // Listed although nothing is done, so that it does not end up in the error message of the
    // default case.
    case CHANGE_LAYER:
        break;
    case CHANGE_LAYER_TYPE:
        layer_colour_changed(s, current);
        break;
    case CHANGE_WINDOW_CLOSING:
        window_closing(data);
        break;
    default:
        fprintf(ksm_ReturnStdErr(), "kestrum: illegal event in annotation system: %d\n", flag);
        fflush(ksm_ReturnStdErr());
        break;
    }
}

// The refresh is posted and not run at once, so it happens when the event is handled. The state
// may be gone by then, which is why the handler looks it up first.
void annot_post_selection_update(AnnotDataStruct *s) {
    vevent *ev = veventCreateClient();
    if (!ev) {
        g_pop_warning(nullptr, "%s", "Unable to post annotation client event");
        return;
    }
    veventSetHandler(ev, &selection_update_handler);
    veventSetClientData(ev, s);
    veventPost(ev);
}

void annot_refresh_window(DestStruct *dest) {
    if (dest && dest->canvas)
        canvas_service().redraw_transforms(dest->canvas);
}

void annot_remove_all_objects(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    // Undo records and handles are dealt with before the items are counted, so the count below
    // matches what the domain then holds.
    annot_undo_clear(s);
    annot_refresh_handles(s);
    const int n = vdomainGetObjectCount(s->domain);
    if (n > 0) {
        // All items are gathered into a set first and removed in one call; removing them one at a
        // time while counting upward would shift the positions still to be read.
        vdomainObjectSet *set = vdomainCreateObjectSet(s->domain);
        for (int i = 0; i < n; i++)
            vdomainAddToObjectSet(set, vdomainGetObjectAt(s->domain, i));
        // The domain's class frees the items' data records.
        _vdomainRemoveObjects(s->domain, set);
        vdomainDestroyObjectSet(set);
    }
    // These pointers would otherwise still refer to items that have just been removed.
    s->current_object = nullptr;
    s->current_item = nullptr;
    s->last_object = nullptr;
    s->object_count = 0;
    annot_palette_update_undo(s);
}

void annot_free_objects(AnnotDataStruct *s) {
    if (!s)
        return;
    // Each part is tested and cleared, so a second call does nothing. The items in the domain are
    // not touched here; annot_remove_all_objects takes care of those.
    if (s->first) {
        ef_ksvec(&s->last, &s->first);
        s->first = s->last = nullptr;
    }
    // The coverage is unloaded before the workspace is closed.
    if (s->cover)
        ksmarc_unload_cover(&s->cover);
    s->cover = nullptr;
    if (s->workspace)
        ksmarc_close_ws(&s->workspace);
    s->workspace = nullptr;
}
