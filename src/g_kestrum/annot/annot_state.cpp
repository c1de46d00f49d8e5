// The annotation state of image windows in its least form: opening and closing on the current
// window, the undo record of deletions, the status line and the hooks of the dialogs and the
// palette that the later parts of the editor fill in.
#include "annot_state.h"

#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_draw.h"
#include "annot_entry.h"
#include "annot_tool.h"
#include "canvas.h"
#include "notify.h"
#include "startup.h"
#include "zoom.h"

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

int annot_kind = 0;

namespace {

AnnotState *current_state = nullptr;
// States taken off their windows that wait for the answer to the save question.
std::vector<AnnotState *> awaiting;
void (*status_observer)(const char *) = nullptr;

// The layer a new annotation edits: the one already marked, else the algorithm's current layer,
// else its first layer.
Stream *layer_to_annotate(Algorithm *a) {
    if (Stream *marked = annot_first_marked_layer(a))
        return marked;
    if (a->current_layer)
        return a->current_layer;
    for (Surface *s = a->surfaces; s; s = s->next)
        if (s->streams)
            return s->streams;
    return nullptr;
}

// Takes the state off its window: the canvas becomes a plain image canvas again and loses the
// state's objects; the vector objects stay with the state.
void detach(AnnotState *s) {
    annot_canvas_unbind(s);
    annot_remove_all_objects(s);
    if (s->second_selection && s->domain)
        vdomainDestroySelection(s->domain, s->second_selection);
    s->second_selection = nullptr;
    s->domain = nullptr;
    s->view = nullptr;
    s->selection = nullptr;
    if (s->layer)
        s->layer->BeingAnnotated = 0;
    s->layer = nullptr;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->annotation == s)
                w->annotation = nullptr;
    s->dest = nullptr;
    if (current_state == s)
        current_state = nullptr;
}

void free_state(AnnotState *s) {
    annot_tool_forget(s);
    detach(s);
    annot_free_objects(s);
    annot_undo_discard(s);
    if (s->space) {
        ef_coordspace(s->space);
        s->space = nullptr;
    }
    if (s->dshdr)
        ef_dshdr(s->dshdr);
    free(s->file_name);
    delete s;
}

void save_prompt_answer(int, void *data) {
    // Saving into a chosen file comes with the file commands; both answers end the annotation.
    auto *s = static_cast<AnnotState *>(data);
    const auto at = std::find(awaiting.begin(), awaiting.end(), s);
    if (at == awaiting.end())
        return;
    awaiting.erase(at);
    free_state(s);
    annot_status_line("Map Composition system closed");
}

} // namespace

AnnotState *annot_current() {
    return current_state;
}

AnnotState *annot_state_of(const DestStruct *dest) {
    return dest ? static_cast<AnnotState *>(dest->annotation) : nullptr;
}

void annot_set_status_observer(void (*observer)(const char *text)) {
    status_observer = observer;
}

void annot_open(int, int, int) {
    DestStruct *dest = current_dest;
    if (!dest || !dest->algorithm || !dest->canvas_item ||
        (dest->canvas && dest->canvas->device && dest->canvas->device->name &&
         dest->canvas->device->name[0])) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    Algorithm *a = dest->algorithm;
    if (a->ViewMode == ViewMode_Perspective3D || a->ViewMode == ViewMode_Flythrough) {
        g_pop_warning(nullptr, "%s",
                      "You cannot open the Map Composition system while you are viewing your "
                      "data in 3D Perspective or Flythrough.\n\nChoose Normal or Page Layout "
                      "from the View menu before attempting to annotate your map.");
        return;
    }
    if (AnnotState *s = annot_state_of(dest)) {
        current_state = s;
        annot_register_listener();
        return;
    }
    Stream *layer = layer_to_annotate(a);
    if (!layer) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    auto *s = new AnnotState;
    s->kind = annot_kind;
    s->dest = dest;
    s->window_dialog = dest->canvas ? dest->canvas->window : nullptr;
    s->algorithm = a;
    s->layer = layer;
    layer->BeingAnnotated = 1;
    cp_coordspace(&s->space, &a->coordspace);
    KSS_create_fake_dshdr(&s->dshdr, a);
    s->view = static_cast<vdomainview *>(dest->canvas_item);
    s->domain = vdomainviewGetDomain(s->view);
    s->selection = vdomainviewGetSelection(s->view);
    s->second_selection = vdomainCreateSelection(s->domain);
    const int w = dest->canvas ? dest->canvas->width : 0,
              h = dest->canvas ? dest->canvas->height : 0;
    s->page_rect = {0, 0, static_cast<short>(w), static_cast<short>(h)};
    s->visible_rect = s->page_rect;
    if (dest->canvas && dest->canvas->device)
        s->points_to_pixels = (dest->canvas->device->hres + dest->canvas->device->vres) / 144.0;
    if (layer->Dataset && layer->Dataset[0])
        s->file_name = strdup(layer->Dataset);
    annot_draw_tables_init(s);
    dest->annotation = s;
    current_state = s;
    annot_canvas_bind(s);
    annot_register_listener();
}

void annot_follow_current_window(int, int) {
    AnnotState *s = annot_state_of(current_dest);
    if (s)
        current_state = s;
}

void annot_close_window(int, AnnotState *s) {
    if (!s)
        return;
    free_state(s);
    annot_status_line("Map Composition system closed");
}

void annot_close_all() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (AnnotState *s = annot_state_of(w))
                free_state(s);
    for (AnnotState *s : awaiting)
        free_state(s);
    awaiting.clear();
    current_state = nullptr;
}

void annot_close_with_save_prompt(AnnotState *s, int) {
    // The window may be gone before the answer comes: the state leaves it now.
    detach(s);
    if (std::find(awaiting.begin(), awaiting.end(), s) == awaiting.end())
        awaiting.push_back(s);
    g_getyn(nullptr,
            "The annotation system has updated the objects for this layer.\nDo you wish to "
            "select a file to save the changes into before exiting.",
            &save_prompt_answer, s);
}

void annot_palette_update(AnnotState *, int flag) {
    annot_attrib_set_sensitive(flag);
}
void annot_palette_refresh_tools(AnnotState *) {}

void annot_check_page_mode(AnnotState *, Algorithm *) {}

void annot_update_page_transform(DestStruct *dest) {
    if (dest && dest->canvas_item)
        vdialogItemInval(dest->canvas_item);
}

void annot_post_redraw_rect(AnnotState *s, const vrect *rect) {
    if (!s || !s->view || !rect)
        return;
    vdomainviewInvalRect(s->view, rect, 0);
}

void annot_load_file(const char *, int) {}
void annot_reset_groups(AnnotState *s) {
    if (s)
        s->group_tree = nullptr;
}

void annot_status_line(const char *text) {
    const std::string line = std::string("Annotation: ") + (text ? text : "");
    status_message(line.c_str());
    if (status_observer)
        status_observer(line.c_str());
}

void annot_group_highlight(AnnotState *, const vrect *, int) {}

vrect annot_object_rect(vdomain *, vdomainObject *object) {
    return object ? object->bounds : vrect{0, 0, 0, 0};
}

void annot_refresh_object_rect(AnnotState *, vdomainObject *, int) {}

void annot_selection_frame_clear(AnnotState *s) {
    if (s)
        s->selection_rect = {0, 0, 0, 0};
}

void annot_selection_frame_show(AnnotState *s, const vrect *rect) {
    if (s && rect)
        s->selection_rect = *rect;
}

void annot_update_extents(AnnotState *) {}

void annot_undo_begin(AnnotState *s) {
    if (!s)
        return;
    annot_undo_discard(s);
    s->undo_open = s->kind == 0 || s->kind == 1;
}

void annot_undo_add(AnnotState *s, const VectorObject *object) {
    if (!s || !s->undo_open || !object)
        return;
    int position = 0;
    for (const VectorObject *o = s->first; o && o != object; o = o->next)
        position++;
    VectorObject *copy = nullptr;
    const int type = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    if (vs_clone_obj(object, &copy, type, 1) == 0 && copy)
        s->undo.emplace_back(copy, position);
}

void annot_undo_discard(AnnotState *s) {
    if (!s)
        return;
    for (auto &[object, position] : s->undo)
        vf_obj(object);
    s->undo.clear();
    s->undo_open = false;
}

void annot_rect_of_set(vdomain *domain, vrect *out, const vdomainObjectSet *set) {
    *out = {0, 0, 0, 0};
    if (domain && set && !set->objects.empty())
        _vdomainBoundingRect(domain, set, out);
}

void annot_rect_grow8(vrect *r) {
    r->x = static_cast<short>(r->x - 8);
    r->y = static_cast<short>(r->y - 8);
    r->w = static_cast<short>(r->w + 16);
    r->h = static_cast<short>(r->h + 16);
}

void annot_refresh_cursor_bounds(vdialogItem *, vdomainview *) {}
void rwl_window_draw_rect(DestStruct *, const vrect *) {}
void gcp_draw_overlay(DestStruct *) {}
void annot_point_style_refresh(int) {}
void annot_line_style_refresh(int) {}
void annot_text_style_refresh(int) {}
void annot_info_refresh(int) {}
void annot_extent_refresh(int) {}
void annot_map_item_refresh(int) {}
void annot_pointer_handler(int, CanvasPointerEvent *) {}
void annot_draw_text(AnnotState *, VectorObject *, vrect *, int) {}
void annot_draw_vtext(AnnotState *, VectorObject *, vrect *, int) {}

void annot_set_current_colour(const vcolor *colour) {
    AnnotState *s = current_state;
    if (!s || !colour)
        return;
    s->colour[0] = static_cast<int16_t>(colour->r * 255 / 65535);
    s->colour[1] = static_cast<int16_t>(colour->g * 255 / 65535);
    s->colour[2] = static_cast<int16_t>(colour->b * 255 / 65535);
}
