// The annotation state record: allocation, binding to the current window, copying a drawing
// style between states, and the accessors of the palette's current state.
#include "annot_classes.h"
#include "annot_font.h"
#include "annot_state.h"

#include "annot_canvas.h"
#include "annot_draw.h"
#include "canvas_service.h"
#include "preferences.h"

#include "kestrum/records/algorithm.h"
#include "ksmguig/colors.h"
#include "ksmguig/resources.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Creates annotation states, ties them to a window and its canvas, and carries a drawing style
// from one state to another. The palette's dialog data holds the current state, while a separate
// set of live pointers lets other code test a kept pointer without reading through it. A full
// binding resets the style and takes over the window's view, domain and selections, so both first
// initialisation and style copying bind first and set their own values afterwards.
vpalette *find_palette(vdialog *window, const char *name) {
    vdialogItem *item = window ? g_item_recurse_plus(window, name, __FILE__, __LINE__) : nullptr;
    return dynamic_cast<vpalette *>(item);
}

} // namespace

AnnotDataStruct *annot_current() {
    vdialog *palette = annot_palette_dialog();
    // Null means either that there is no palette or that it has no state.
    return palette ? static_cast<AnnotDataStruct *>(vdialogGetData(palette)) : nullptr;
}

int annot_is_open() {
    vdialog *palette = annot_palette_dialog();
    return palette && vwindowIsOpen(palette) ? 1 : 0;
}

void annot_palette_set_state(AnnotDataStruct *state) {
    if (vdialog *palette = annot_palette_dialog())
        vdialogSetData(palette, state);
}

namespace {
// Holds the address of each state made by annot_state_new until it is forgotten. Only addresses
// are compared, so asking about a freed state is allowed.
std::set<const AnnotDataStruct *> live;
}

AnnotDataStruct *annot_state_new() {
    auto *s = new AnnotDataStruct{};
    live.insert(s);
    return s;
}

void annot_state_forget(const AnnotDataStruct *s) {
    // Only ends the tracking; the memory is not released here.
    live.erase(s);
}

int annot_state_alive(const AnnotDataStruct *s) {
    return s && live.count(s) ? 1 : 0;
}

void annot_state_bind_window(AnnotDataStruct *s, DestStruct *dest, int full) {
    if (!s || !dest)
        return;
    s->dest = dest;
    s->algorithm = dest->algorithm;
    s->window_dialog = dest->canvas ? dest->canvas->window : nullptr;
    s->object_count = 0;
    s->domain_change = 1;
    if (s->algorithm)
        s->points_to_pixels =
            (s->algorithm->DotsPerInchAcross + s->algorithm->DotsPerInchDown) / 144.0;
    s->mode_palette = find_palette(s->palette, "mode_palette");
    s->object_palette = find_palette(s->palette, "object_palette");
    s->change_palette = find_palette(s->palette, "change_palette");
    s->special_palette = find_palette(s->palette, "special_palette");
    for (vpalette *p : {s->mode_palette, s->object_palette, s->change_palette, s->special_palette})
        if (p)
            vdialogItemSetData(p, s);
    const int w = dest->canvas ? dest->canvas->width : 0,
              h = dest->canvas ? dest->canvas->height : 0;
    s->page_rect = {0, 0, static_cast<short>(w), static_cast<short>(h)};
    s->visible_rect = s->page_rect;
    // A partial binding stops here and leaves style, view and selections alone.
    if (!full)
        return;
    s->colour[0] = s->colour[1] = s->colour[2] = 255;
    s->style_colour[0] = s->style_colour[1] = s->style_colour[2] = -1;
    s->object_tool = 5;
    unsigned short r = 0, g = 0, b = 0;
    g_get_color_values_255("yellow", &r, &g, &b);
    s->handle_colour[0] = static_cast<int16_t>(r);
    s->handle_colour[1] = static_cast<int16_t>(g);
    s->handle_colour[2] = static_cast<int16_t>(b);
    // A canvas item that is not a domain view gives null, and the state then keeps the view it
    // had.
    if (auto *view = dynamic_cast<vdomainview *>(dest->canvas_item); view && view != s->view) {
        // The old second selection belongs to the old domain, so it is destroyed before the domain
        // pointer is replaced.
        if (s->second_selection && s->domain)
            vdomainDestroySelection(s->domain, s->second_selection);
        s->view = view;
        s->domain = vdomainviewGetDomain(view);
        vdomainSetClass(s->domain, annot_draw_domain_get_class());
        s->selection = vdomainviewGetSelection(view);
        s->second_selection = vdomainCreateSelection(s->domain);
    }
    if (s->view) {
        // The domain's data has to be this state before the canvas is bound, because the hit test
        // reads it from there.
        vdomainSetData(s->domain, s);
        vdialogItemSetData(s->view, s);
        annot_canvas_bind(s);
    }
    s->line_width = 1.0f;
    s->pens.clear();
    s->patterns.clear();
    // Zero means success. Patterns are loaded only after the pens, so a failed pen load leaves the
    // line style, fill style and page_relative as they were.
    if (annot_pen_set_load(s) == 0) {
        s->line_style = 0;
        if (annot_pattern_set_load(s) == 0) {
            s->fill_style = 0;
            s->page_relative = 0;
        }
    }
}

void annot_state_first_init(AnnotDataStruct *s, DestStruct *window) {
    if (!s)
        return;
    annot_font_table_init();
    annot_state_bind_window(s, window, 1);
    annot_palette_install_notifies(s);
    canvas_service().set_pointer_mode_all(2);
    s->tool_class = s->saved_tool_class = s->edit_submode = 1;
    s->loading = 0;
    s->pending_handle_redraw = 0;
    pref_set_auto_refresh_on();
    s->domain_change = 1;
    canvas_service().set_pointer_mode_all(2);
}

void annot_state_copy_style(AnnotDataStruct *s, AnnotDataStruct *other, DestStruct *window) {
    if (!s || !other)
        return;
    // Binding comes first because it resets the style colours and line width and may reset the
    // line and fill styles; values copied earlier would be lost.
    annot_state_bind_window(s, window, 1);
    s->page_relative = other->page_relative;
    for (int i = 0; i < 3; i++)
        s->style_colour[i] = other->style_colour[i];
    s->fill_style = other->fill_style;
    s->line_style = other->line_style;
    s->arrowheads = other->arrowheads;
    s->curve = other->curve;
    s->line_width = other->line_width;
    s->text_size = other->text_size;
    s->text_rotation = other->text_rotation;
    s->text_justification = other->text_justification;
    if (other->font_name) {
        free(s->font_name);
        // Each state owns its own copy of the name, so freeing one does not affect the other. When
        // the other state has no font name, this one keeps its own.
        s->font_name = strdup(other->font_name);
    }
    s->tool_class = other->tool_class;
    s->saved_tool_class = other->saved_tool_class;
}
