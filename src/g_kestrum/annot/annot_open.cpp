// Opening annotation on an image window: the program's one tool palette, the state of each
// annotated window, the layer that annotation edits, and the palette following the current
// window.
#include "annot_state.h"

#include "annot_entry.h"
#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"
#include "window_commands.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// annot_open stores the requested palette corner here and annot_open_on_layer reads it back as
// ints, possibly much later, once the chooser has been answered. A value of -1 means that no place
// was asked for.
double annot_palette_position[2] = {-1, -1};

namespace {

// The tool palette's object, kept by the palette: whether the palette was placed once.
struct AnnotPalette : g_single_dialog<AnnotPalette> {
    using g_single_dialog::g_single_dialog;
    // Stays true once the palette has been placed, also while it is closed. annot_palette_place
    // tests it together with the window being open, so a closed palette is placed afresh.
    bool placed = false;
};

// The warning that the algorithm's page follows the zoom, made on first use and kept by the
// notice.
struct AnnotPageModeNotice : g_single_dialog<AnnotPageModeNotice, vnotice> {
    using g_single_dialog::g_single_dialog;
};

// A missing window, canvas, device or device name counts as the primary display; only a non-empty
// device name gives false. Callers therefore test dest for null themselves.
bool primary_display(const DestStruct *dest) {
    const CanvasStruct *c = dest ? dest->canvas : nullptr;
    return !(c && c->device && c->device->name && c->device->name[0]);
}

bool is_ksm_vec(const char *program) {
    return program && strcasecmp(program, "ksm_vec") == 0;
}

// An edit program other than ksm_vec rules the layer out even when its filter is ksmps_ksvec; the
// filter decides only when no edit program is set. A null or turned-off layer is refused, so
// callers may pass a current layer that does not exist.
bool editable(const Stream *l) {
    if (!l || l->Type != 12 || l->TurnedOff)
        return false;
    if (is_ksm_vec(l->EditProgram))
        return true;
    return (!l->EditProgram || !l->EditProgram[0]) && l->FilterProgramName &&
           strcasecmp(l->FilterProgramName, "ksmps_ksvec") == 0;
}

void dispose_state(AnnotDataStruct *s) {
    annot_close_state(0, s);
}

// The state takes the window's new state's place on the window and its canvas.
void adopt(AnnotDataStruct *s, DestStruct *dest) {
    annot_palette_set_state(s);
    dest->annotation = s;
    s->dest = dest;
    if (dest->canvas)
        canvas_service().set_popup_menu(dest->canvas, 0);
    s->palette = annot_palette_dialog();
}

void palette_notify(vdialog *dialog, vevent *event) {
    if (!event)
        return;
    if (event->type == veventFOCUS_IN) {
        // The palette follows whichever window is current when it takes the focus.
        DestStruct *window = app_current_window();
        // With -1, -1 no position is asked for, so a palette that is open and already placed is
        // only raised and stays where the user put it.
        annot_palette_retarget(window, -1, -1);
        AnnotDataStruct *s = static_cast<AnnotDataStruct *>(vdialogGetData(dialog));
        // The state is read after the retarget, which can give the palette another one. The
        // palette is enabled only if that state works on the algorithm the window shows now;
        // without a state or a window it is disabled.
        annot_palette_enable(s, s && window && s->algorithm == window->algorithm);
    }
}

// Closing from the window frame takes the same route as the annot_main_close button: both go
// through annot_close_request.
int palette_close_hook(vwindow *) {
    annot_close_request();
    return 1;
}

// Ties the state to one algorithm and one layer. The state owns its coordinate space copy and its
// dshdr, so those of an earlier layer are released before new ones are made from the algorithm; a
// state can be attached repeatedly.
void attach(AnnotDataStruct *s, Algorithm *a, Stream *layer) {
    layer->BeingAnnotated = 1;
    s->domain_change = 1;
    s->algorithm = a;
    s->layer = layer;
    if (s->space) {
        ef_coordspace(s->space);
        // Cleared because cp_coordspace receives the address of this pointer and must not meet the
        // space just released.
        s->space = nullptr;
    }
    cp_coordspace(&s->space, &a->coordspace);
    if (s->dshdr)
        ef_dshdr(s->dshdr);
    s->dshdr = nullptr;
    KSS_create_fake_dshdr(&s->dshdr, a);
}

// Paths A and B: an editable layer that exists.
void attach_existing(AnnotDataStruct *s, Algorithm *a, Stream *layer, bool found) {
    // The name is copied on entry and stored only after notify_change, so the state ends up with
    // the layer's file as it was before the change was announced. The state owns the copy; a layer
    // without a Dataset leaves file_name null.
    char *name = layer->Dataset ? strdup(layer->Dataset) : nullptr;
    // Colour components run from 0 to 65535 and are scaled to 0 to 1: 65535, 32768, 0 becomes 1.0,
    // about 0.5, 0.0. The floating divisor matters, since an integer division would turn all but
    // full intensity into 0.
    if (layer->colour_count >= 1 && layer->colours)
        annot_set_layer_colour(s, g_get_color_from_rgb(layer->colours[0] / 65535.0,
                                                       layer->colours[1] / 65535.0,
                                                       layer->colours[2] / 65535.0));
    attach(s, a, layer);
    if (!found)
        s->kind = annot_kind_of_layer(layer);
    s->pending_action = 1;
    // When the layer was found by searching, the caller has just moved current_layer to it, so a
    // layer change is announced; otherwise the announcement is for the algorithm. pending_action
    // is 1 across this call and becomes 4 only when the file name is in place.
    notify_change(found ? CHANGE_LAYER : CHANGE_ALGORITHM, a);
    free(s->file_name);
    s->file_name = name;
    s->pending_action = 4;
    if (s->dest && s->dest->canvas_item)
        vdialogItemInval(s->dest->canvas_item);
    annot_palette_enable(s, 1);
}

// The current surface goes first, so a layer there wins over one on an earlier surface; then the
// surfaces are tried from the first. The test is narrower than editable(): a layer with only the
// ksmps_ksvec filter and no edit program is not found here.
Stream *search_layers(Algorithm *a) {
    auto scan = [](Surface *surface) -> Stream * {
        for (Stream *l = surface ? surface->streams : nullptr; l; l = l->next)
            if (l->Type == 12 && !l->TurnedOff && is_ksm_vec(l->EditProgram))
                return l;
        return nullptr;
    };
    if (Stream *l = scan(a->current_surface))
        return l;
    for (Surface *surface = a->surfaces; surface; surface = surface->next)
        if (Stream *l = scan(surface))
            return l;
    return nullptr;
}

// Answer 1 only asks the user to save and leaves the old state as it is. Other answers go on to
// annot_retarget_layer, which closes the old state, so s must not be used after that call.
void previous_layer_answer(int answer, void *data) {
    auto *s = static_cast<AnnotDataStruct *>(data);
    if (answer == 1)
        g_pop_warning(nullptr, "%s", "Please save the layer");
    else
        annot_retarget_layer(s, app_current_window());
}

void open_palette(vdialog *p) {
    g_vdialog_set_always_on_top(p, 1);
    g_show_raised(p);
    annot_register_listener();
}

} // namespace

// Null until annot_palette_prepare has built the dialog and adopted it.
vdialog *annot_palette_dialog() {
    return AnnotPalette::the_dialog();
}

// Judged by the filter program alone: 2 for ksmps_arc_info_full, 1 for either region filter, 0 for
// ksmps_ksvec, and -1 for a null layer, a missing filter or another one. annot_page_mode_warning
// acts only on kind 0.
int annot_kind_of_layer(const Stream *layer) {
    const char *f = layer ? layer->FilterProgramName : nullptr;
    if (!f)
        return -1;
    if (strcmp(f, "ksmps_arc_info_full") == 0)
        return 2;
    if (strcmp(f, "ksmps_region_outline") == 0 || strcmp(f, "ksmps_region_fill") == 0)
        return 1;
    if (strcmp(f, "ksmps_ksvec") == 0)
        return 0;
    return -1;
}

int annot_layer_is_editable(const Stream *layer) {
    return editable(layer) ? 1 : 0;
}

// The status tells the caller what the returned state is. 2: the window's own state, to go on
// with. 4: the window's own state, but another ksm_vec layer has become current. 3: the palette's
// current state, the window having none, useful as a source of style. 1: no state is returned,
// either after a refusal or because the palette was only just created.
AnnotDataStruct *annot_palette_prepare(DestStruct *dest, int, int, int *status) {
    *status = 1;
    if (!dest || !primary_display(dest)) {
        annot_palette_enable(annot_current(), 0);
        return nullptr;
    }
    vdialog *palette = annot_palette_dialog();
    if (!palette) {
        vdialog *p = g_dialog_plus("annot_dialog", __FILE__, __LINE__);
        if (!p) {
            g_pop_warning(nullptr, "%s",
                          "Unable to open annotation window.\nNot located in resource file.");
            return nullptr;
        }
        AnnotPalette::adopt(p);
        g_set_icon(p, "Vec Ed", 0);
        g_vdialog_set_update_notify(p, &palette_notify);
        vwindowSetCloseHook(p, &palette_close_hook);
        vwindowRemoveStyle(p, 0x30);
        g_vdialog_handle_set_tooltip_method(p, p);
        g_vdialog_handle_set_status_item_method(p, app_main_window(), nullptr);
        annot_palette_tooltips_init(p);
        if (vdialogItem *close = g_item_as(p, "annot_main_close"))
            vdialogItemSetNotify(close, [](vdialogItem *, vevent *, int code) {
                if (code == vnotifyACTIVATE)
                    annot_close_request();
            });
        // The call that creates the palette returns no state and leaves status at 1. annot_open
        // then passes its status branches, and annot_open_on_layer makes the window's state.
        return nullptr;
    }
    if (vwindowIsIconified(palette))
        vwindowUniconify(palette);
    if (AnnotDataStruct *s = annot_state_of(dest)) {
        Stream *current = dest->algorithm ? dest->algorithm->current_layer : nullptr;
        // Only a visible ksm_vec layer counts as a change of layer. If the user makes a layer of
        // another type current, the status stays 2 and the state keeps its layer.
        if (current && current != s->layer && current->Type == 12 && !current->TurnedOff &&
            is_ksm_vec(current->EditProgram))
            *status = 4;
        else
            *status = 2;
        return s;
    }
    if (current_device && current_device->first_dest) {
        AnnotDataStruct *p = annot_current();
        *status = p ? 3 : 1;
        return p;
    }
    annot_status("NULL output device - Unable to start annotation");
    g_pop_warning(nullptr, "%s", "NULL output device - Unable to start annotation");
    return nullptr;
}

void annot_palette_place(vdialog *p, DestStruct *window, int x, int y) {
    AnnotPalette *palette = vwindowObjectOf<AnnotPalette>(p);
    if (!palette)
        return;
    // A palette already on screen keeps its position and is only raised.
    if (vwindowIsOpen(p) && palette->placed) {
        vwindowRaise(p);
        feature_links().scatter_raise_windows();
        return;
    }
    // Set before the window opens. A second call ahead of the opening still works out a position,
    // because the test above also needs an open window.
    palette->placed = true;
    int ax = 0, ay = 0;
    // Under these two window managers a margin is reckoned on every side of the palette; elsewhere
    // it is 0.
    if (const char *wm = getenv("KSM_WM");
        wm && (strcmp(wm, "SUN4_OLWM") == 0 || strcmp(wm, "SUN5_OLWM") == 0)) {
        ax = 70;
        ay = 26;
    }
    const vrect *root = vwindowGetRect(vwindowGetRoot());
    const vrect *own = vwindowGetRect(p);
    if (x != -1 && y != -1) {
        // The requested place with its margins must lie wholly inside the root window. With x 100,
        // width 200 and margin 70, the span checked runs from 30 to 370. If it does not fit, -1,
        // -1 is passed on in place of the request.
        const vrect want{static_cast<short>(x - ax), static_cast<short>(y - ay),
                         static_cast<short>(own->w + 2 * ax), static_cast<short>(own->h + 2 * ay)};
        const bool fits = want.x >= root->x && want.y >= root->y &&
                          want.x + want.w <= root->x + root->w &&
                          want.y + want.h <= root->y + root->h;
        if (fits)
            g_size_and_place(p, x, y, -1, -1);
        else
            g_size_and_place(p, -1, -1, -1, -1);
        return;
    }
    vwindow *image = window && window->canvas ? window->canvas->window : nullptr;
    const int left = image ? vwindowGetRect(image)->x : 0;
    int horizontal = vrectPLACE_CENTER;
    // The palette goes before the image window when its width with margins is less than the free
    // space to the left: width 200 without margins and a left edge at 300 qualifies. Without an
    // image window left is 0, so this case cannot arise.
    if (own->w + 2 * ax < left)
        horizontal = vrectPLACE_BEFORE;
    else if (own->w + 2 * ax < 2 * ax - left + root->w)
        horizontal = vrectPLACE_AFTER;
    vwindowPlace(p, image, horizontal, vrectPLACE_CENTER);
}

void annot_open(DestStruct *dest, int x, int y, int show_chooser) {
    annot_palette_position[0] = x;
    annot_palette_position[1] = y;
    if (!dest || !primary_display(dest) || !dest->algorithm) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    const int view = dest->algorithm->ViewMode;
    if (view == ViewMode_Perspective3D || view == ViewMode_Flythrough) {
        g_pop_warning(nullptr, "%s",
                      "You cannot open the Map Composition system while you are viewing your "
                      "data in 3D Perspective or Flythrough.\n\nChoose Normal or Page Layout "
                      "from the View menu before attempting to annotate your map.");
        return;
    }
    int status = 1;
    AnnotDataStruct *s = annot_palette_prepare(dest, x, y, &status);
    if (status == 2) {
        s->palette = annot_palette_dialog();
        annot_palette_set_state(s);
        annot_state_bind_window(s, dest, 1);
        annot_palette_place(annot_palette_dialog(), dest, x, y);
    } else if (status == 3) {
        // The state returned with status 3 belongs to another window, so this window gets its own
        // and takes over only the style.
        AnnotDataStruct *n = annot_state_new();
        adopt(n, dest);
        if (s)
            annot_state_copy_style(n, s, dest);
        else
            annot_state_first_init(n, dest);
        annot_palette_place(annot_palette_dialog(), dest, x, y);
    } else if (status == 4) {
        // The question is answered later through previous_layer_answer, so nothing is retargeted
        // yet when annot_open returns. Without unsaved changes the switch happens at once. Either
        // way the retarget opens the layer itself, which is why the code below is skipped.
        if (s->modified)
            g_getyn(nullptr,
                    "The annotation system has updated the objects for previous layer.\nDo you "
                    "wish to save the file before exiting.",
                    &previous_layer_answer, s);
        else
            annot_retarget_layer(s, dest);
        return;
    }
    if (show_chooser == 0)
        annot_open_on_layer(dest);
    else
        annot_open_dialog_show(dest);
}

// Picks the layer in three steps: the current layer (or the first of the first surface) if it is
// editable, else a ksm_vec layer found anywhere in the algorithm, else a new layer. It makes the
// window's state if there is none, so it also serves the first opening.
void annot_open_on_layer(DestStruct *dest) {
    vdialog *p = annot_palette_dialog();
    if (!p || !dest)
        return;
    if (!primary_display(dest)) {
        g_pop_warning(nullptr, "%s",
                      "Unable to open annotation on a display other than the primary display");
        return;
    }
    Algorithm *a = dest->algorithm;
    if (!a)
        return;
    if (!vwindowIsOpen(p)) {
        annot_palette_place(p, dest, static_cast<int>(annot_palette_position[0]),
                            static_cast<int>(annot_palette_position[1]));
        open_palette(p);
        g_vdialog_set_motion_notify(p, &annot_palette_status);
    }
    if (vwindowIsIconified(p))
        vwindowUniconify(p);
    AnnotDataStruct *s = annot_state_of(dest);
    if (!s) {
        s = annot_state_new();
        adopt(s, dest);
        annot_state_first_init(s, dest);
    }
    annot_size_setup_matrices(s);
    Stream *layer = a->current_layer;
    if (!layer)
        layer = a->surfaces ? a->surfaces->streams : nullptr;
    if (editable(layer)) {
        attach_existing(s, a, layer, false);
        return;
    }
    if (Stream *found = search_layers(a)) {
        a->current_layer = found;
        attach_existing(s, a, found, true);
        return;
    }
    Stream *fresh = nullptr;
    if (df_stream(&fresh, 12) != 0 || !fresh)
        return;
    Surface *surface = a->current_surface ? a->current_surface : a->surfaces;
    if (surface && surface->streams) {
        Stream *last = surface->streams;
        while (last->next)
            last = last->next;
        // Both links are set, because the layer chooser walks the list backwards through previous.
        last->next = fresh;
        fresh->previous = last;
    } else if (a->surfaces) {
        a->surfaces->streams = fresh;
    } else {
        // With no surface to hold it, the new layer is linked nowhere and has to be released here.
        ef_stream(fresh);
        return;
    }
    a->current_layer = fresh;
    // A new default layer starts turned off; shown, the next opening finds it again.
    fresh->TurnedOff = 0;
    fresh->BeingAnnotated = 1;
    KSS_setup_annot_stream(fresh, a, 0, pref_reproject_on_fly() ? 1 : 0);
    attach(s, a, fresh);
    s->pending_action = 1;
    notify_change(CHANGE_ALGORITHM, a);
    if (dest->canvas_item)
        vdialogItemInval(dest->canvas_item);
    canvas_service().set_pointer_mode_all(get_pointer_mode());
    annot_palette_restore_tool(s);
    annot_page_mode_warning(s, a, dest);
    annot_palette_enable(s, 1);
}

// Never makes a state: a window without one only disables the palette, and the previous state
// remains for when its window is current again.
void annot_palette_retarget(DestStruct *window, int x, int y) {
    if (!window) {
        if (AnnotDataStruct *c = annot_current())
            annot_palette_enable(c, 0);
        return;
    }
    vdialog *p = annot_palette_dialog();
    if (!p)
        return;
    int status = 1;
    annot_palette_prepare(window, x, y, &status);
    // Read before annot_palette_set_state replaces it, since its style is carried over when the
    // window has a different state.
    AnnotDataStruct *previous = annot_current();
    AnnotDataStruct *s = annot_state_of(window);
    if (s) {
        s->palette = p;
        if (s == previous || !previous)
            annot_state_bind_window(s, window, 0);
        else
            annot_state_copy_style(s, previous, window);
        annot_palette_set_state(s);
        // The window's view may have changed while another window was current.
        if (annot_size_view_changed(s))
            annot_size_rebuild(window);
        if (vwindowIsIconified(p))
            return;
        annot_palette_place(p, window, x, y);
        if (!vwindowIsOpen(p)) {
            annot_palette_enable(s, 0);
            open_palette(p);
        }
        annot_palette_enable(s, 1);
        annot_palette_restore_tool(s);
    } else if (previous) {
        annot_palette_enable(previous, 0);
    }
}

void annot_retarget_layer(AnnotDataStruct *old, DestStruct *dest) {
    if (!old || !dest)
        return;
    AnnotDataStruct *n = annot_state_new();
    n->palette = annot_palette_dialog();
    // The style must be copied before the old state is closed on the next line.
    annot_state_copy_style(n, old, dest);
    dispose_state(old);
    adopt(n, dest);
    annot_state_bind_window(n, dest, 1);
    annot_open_on_layer(dest);
}

void annot_page_mode_warning(AnnotDataStruct *s, Algorithm *a, DestStruct *window) {
    // The flag is tested here but set only after the file test below, so a layer that already has
    // a file does not use up the one warning each state can give.
    if (!window || !s || !a || s->kind != 0 || a->pagesize.PageConstraint != 0 ||
        s->page_mode_warned)
        return;
    if (a->current_layer && a->current_layer->Dataset && a->current_layer->Dataset[0])
        return;
    s->page_mode_warned = 1;
    vnotice *notice = AnnotPageModeNotice::the_dialog();
    if (!notice) {
        const std::string text =
            std::string("Warning: The Algorithm for this window is in the default mode:-\n") +
            "\"Fixed Page: Extents from Zoom\"" +
            "\n\nAnnotation is not recommended in this mode. This is because the page size "
            "varies with the current zoom extents, this can effect line thickness and text "
            "size. The result is that some objects may change in appearance as the user changes "
            "the current zoom extents.\n\nYou can change the current page mode to a more "
            "suitable one via the Page Setup window.";
        vnotice *n = vnoticeCreate();
        vnoticeSetTitle(n, g_get_title());
        vnoticeSetText(n, text.c_str());
        vnoticeSetOkTitle(n, "&Page Setup ...");
        vnoticeSetCancelTitle(n, "&Close");
        vnoticeShowCancel(n, 1);
        // The OK button runs the page setup command.
        vnoticeSetOkHook(n, [](vnotice *, vevent *) -> vbool {
            window_command_run(window_commands::pagesize);
            return 0;
        });
        AnnotPageModeNotice::adopt(n);
        notice = n;
    }
    vwindowPlace(notice, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    vnoticeOpen(notice);
    g_notice_shown(notice->text.c_str());
}
