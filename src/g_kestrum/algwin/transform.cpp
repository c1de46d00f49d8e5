// The Transform dialog: building and opening it, following the current layer, the four limit
// fields and their labels, enabling its items, the colour strip, the pointer read-out, closing,
// and its commands.
#include "transform.h"

#include "alg_window.h"
#include "layer_type_buttons.h"
#include "trans_edit.h"
#include "trans_internal.h"

#include "canvas_service.h"
#include "diagram.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"
#include "ksmde/realtime.h"
#include "ksmguig/colors.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/tooltip.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the one Transform dialog of the process. The record tw is made by build at the first
// opening and then kept, also while the window is closed. Commands reach tr_command by their row
// in the command table, change the shown transform or its chain and announce the change;
// transform_logic_notify receives announcements and brings the dialog up to date. Pointer edits of
// the curve arrive in trdom_track_handler and keep their state in `drag` from press to release.
// The record's transform, layer and input follow the algorithm's current ones, and
// tr_show_new_transform puts a new set on display.
constexpr int kListenFlags = 0x13c860;

// Null until build succeeds, which is why the callbacks and the public functions test it first.
TransformWindowStruct *tw = nullptr;
int default_histogram_style = 3;
// Once set, the histogram match question is not asked again while the program runs.
bool hist_match_agreed = false;
// The slider value at which the running drag began; scroll_slider measures its shift from here.
double drag_start_value = 50;
const vcolor *red = nullptr, *green = nullptr, *blue = nullptr;

struct StandardLut {
    const char *name;
    LookUpTable *table;
};
StandardLut standard_luts[3] = {{"red", nullptr}, {"green", nullptr}, {"blue", nullptr}};

const LookUpTable *standard_lut(int i) {
    // A table is loaded at its first use and kept. After a failure a partly made one is freed and
    // the entry stays null, so the next call tries again.
    if (!standard_luts[i].table) {
        LookUpTable *t = nullptr;
        if (eg_lut_standard(&t, standard_luts[i].name) == 0)
            standard_luts[i].table = t;
        else if (t)
            ef_lut(t);
    }
    return standard_luts[i].table;
}

vdialogItem *item(const char *name) {
    return tw && tw->dialog ? g_item_recurse_plus(tw->dialog, name, __FILE__, __LINE__) : nullptr;
}

// The position in this list is the number that tr_command switches on, so the order must not
// change on one side alone. Row 14 is unused and keeps its place as a null; rows 15 to 23 also
// pair with kShapeTips, and row 27 gets the F1 key.
const char *const kCommandNames[] = {"hist_style_opmenu",
                                     "grid_toggle",
                                     "slider",
                                     "ok_button",
                                     "append_button",
                                     "insert_button",
                                     "delete_button",
                                     "copy_button",
                                     "paste_button",
                                     "paste_all_button",
                                     "limits_actual_button",
                                     "limits_999_button",
                                     "limits_99_button",
                                     "output_limits_button",
                                     nullptr,
                                     "reset_default_button",
                                     "autoclip_button",
                                     "step_button",
                                     "hist_match_button",
                                     "hist_eq_button",
                                     "gauss_eq_button",
                                     "log_button",
                                     "exp_button",
                                     "hist_only_button",
                                     "prev_button",
                                     "next_button",
                                     "reprocess_button",
                                     "help_button"};
constexpr int kCommandCount = sizeof(kCommandNames) / sizeof(kCommandNames[0]);

// The tips of rows 15 to 23 of the command table.
const char *const kShapeTips[] = {"Create default linear transform",
                                  "Create autoclip transform",
                                  "Create level-slice transform",
                                  "Histogram match",
                                  "Histogram equalize",
                                  "Gaussian equalize",
                                  "Create default logarithmic transform",
                                  "Create default exponential transform",
                                  "Display histogram only"};

const g_command_entry *command_table() {
    // Static because the command space of the dialog goes on using the entries after this call.
    static const g_command_table table(kCommandNames, kCommandCount,
                                       [](int i) { return i == 27 ? vkeyStroke(vkeyF1, 0) : 0; });
    return table.entries();
}

void register_tip(const char *tag, const char *tip) {
    xtooltipInitTip(vnameInternGlobal(tag), vnameInternGlobal(tip), nullptr, nullptr, nullptr,
                    nullptr);
}

void register_walk_tips() {
    register_tip("prev_button", "Move to previous Transform/Filter in layer");
    register_tip("next_button", "Move to next Transform/Filter in layer");
    register_tip("reprocess_button", "Refresh Image and Histograms");
}

DestStruct *current_window() {
    return alg_window_dest();
}
Algorithm *current_algorithm() {
    return alg_window_algorithm();
}

bool histogram_usable(const Transform *t) {
    return t && t->histogram && !t->histogram->out_of_date;
}

void set_slider_centre() {
    // The slider expresses a shift from its middle and not a property of the transform, so it goes
    // back to 50 whenever another command or transform comes up.
    auto *s = dynamic_cast<vcontrol *>(item("slider"));
    if (s && vcontrolGetValue(s) != 50)
        vcontrolSetValue(s, 50);
    if (tw)
        tw->slider_value = 50;
}

// A limit as the fields show it: 6 decimals, trailing zeros dropped, scrolled to its start.
void show_number(const char *name, double value) {
    auto *t = dynamic_cast<vtextitem *>(item(name));
    if (!t)
        return;
    char text[KSM_FLOAT_TEXT_SIZE];
    format_float2(text, value, 6);
    vtextitemSetText(t, text);
    vtextitemSetSelection(t, 0, 0);
}

void tr_show_limits(const Transform *t, bool forced) {
    vdialogItem *label = item("limits_label");
    if (!t) {
        // Without a transform the fields are emptied rather than left with the numbers of the
        // previous one.
        for (const char *name : {"minx", "maxx", "miny", "maxy"})
            if (auto *f = dynamic_cast<vtextitem *>(item(name)))
                vtextitemSetText(f, "");
        g_item_set_label(label, "");
        return;
    }
    show_number("minx", t->MinimumInputValue);
    show_number("maxx", t->MaximumInputValue);
    show_number("miny", t->MinimumOutputValue);
    show_number("maxy", t->MaximumOutputValue);
    const Histogram *h = t->histogram;
    char text[80];
    // `forced` accepts the stored limits of an out-of-date histogram, which tr_limits_changed asks
    // for. A minimum above the maximum means that no values were found and has its own text, out
    // of date or not. What is left is a histogram that is missing or waits for recalculation.
    if (h && (!h->out_of_date || forced) && h->MinimumValue <= h->MaximumValue) {
        snprintf(text, sizeof text, "%.10g to %.10g", h->MinimumValue, h->MaximumValue);
        g_item_set_label(label, text);
    } else if (h && h->MaximumValue < h->MinimumValue) {
        g_item_set_label(label, "(no data in image layer)");
    } else {
        g_item_set_label(label, pref_auto_refresh() ? "(Recalculating...)"
                                                    : "(Auto refresh turned off...)");
    }
}

void set_state(const char *name, bool on) {
    // This only notes the state in the dictionary; tr_update_items applies the whole set at its
    // end.
    vdictStore(tw->command_states, vnameInternGlobal(name),
               const_cast<char *>(on ? vname_Enabled : vname_Disabled));
}

void tr_update_items() {
    if (!tw || !tw->dialog)
        return;
    const Transform *t = tw->transform;
    const bool shown = t != nullptr;
    const bool usable = shown && histogram_usable(t);
    // The items fall into groups by what they need: a shown transform, a current histogram, a
    // filled clipboard, or a layer of a known type.
    for (const char *n :
         {"transform_dv", "append_button", "insert_button", "delete_button", "copy_button",
          "output_limits_button", "minx", "maxx", "miny", "maxy", "step_button"})
        set_state(n, shown);
    for (const char *n :
         {"limits_actual_button", "limits_999_button", "limits_99_button", "autoclip_button",
          "hist_eq_button", "gauss_eq_button", "hist_match_button"})
        set_state(n, usable);
    set_state("paste_button", shown && tw->clipboard);
    set_state("paste_all_button", shown && tw->clipboard);
    // These commands need just a layer, not a transform, since tr_set_type appends one when none
    // is shown.
    const bool typed =
        tw->layer && tw->layer->Type >= Stream_Red && tw->layer->Type <= Stream_Classification;
    for (const char *n : {"reset_default_button", "log_button", "exp_button", "hist_only_button"})
        set_state(n, typed);
    // The walk functions are called for their answer alone; the transforms they find are not used
    // here.
    Transform *found = nullptr;
    StreamInput *found_input = nullptr;
    set_state("prev_button", typed && transform_prev(tw->layer, tw->layer_input, tw->transform,
                                                     &found, &found_input));
    set_state("next_button", typed && transform_next(tw->layer, tw->layer_input, tw->transform,
                                                     &found, &found_input));
    set_state("reprocess_button", typed && current_window());
    set_state("slider", shown && t->Type == Transform_Linear);
    // The states in one step, on the dialog's items of those names.
    for (int i = 0; i < vdictCount(tw->command_states); i++) {
        vname name = vdictGetKeyAt(tw->command_states, i);
        // Comparing pointers is enough, because set_state stores the interned names themselves.
        const bool on = vdictGetValueAt(tw->command_states, i) == vname_Enabled;
        if (vdialogItem *it = item(name)) {
            if (on)
                vdialogItemEnable(it);
            else
                vdialogItemDisable(it);
        }
    }
}

void tr_show_new_transform(TransformWindowStruct *w, Transform *t, StreamInput *input,
                           Stream *layer) {
    set_slider_centre();
    // The old objects go before the record changes, as their indexes belong to the points of the
    // old transform.
    tdomain_remove_all(w);
    delete w->input_outline;
    w->input_outline = nullptr;
    // Both a layer and a transform are needed; with either missing, the dialog shows the empty
    // state.
    if (layer && t) {
        w->output_outline_valid = 0;
        w->transform = t;
        switch (t->Type) {
        case Transform_Linear:
        case Transform_Exponential:
        case Transform_Logarithmic:
            break;
        case Transform_HistogramOnly:
            break;
        default:
            fprintf(ksm_ReturnStdErr(), "DEBUG tr_show_new_transform unsupported type %d\n",
                    t->Type);
            break;
        }
        // The three colours are made together, so testing one is enough. The green is darkened:
        // 0.8 * 65535 gives 52428.
        if (!red) {
            red = vcolorInternRGB(65535, 0, 0);
            green = vcolorInternRGB(0, static_cast<unsigned short>(0.8 * 65535), 0);
            blue = vcolorInternRGB(0, 0, 65535);
        }
        w->curve_colour = layer->Type == Stream_Red     ? red
                          : layer->Type == Stream_Green ? green
                          : layer->Type == Stream_Blue  ? blue
                                                        : vcolorGetBlack();
    } else {
        t = nullptr;
    }
    w->layer_input = input;
    w->layer = layer;
    // Stored before the calls below, which read the transform and the layer from the record.
    w->transform = t;
    tdomain_build_objects(w);
    tr_show_limits(t, false);
    tdomain_prepare(w);
    if (w->view)
        vdialogItemInval(w->view);
    tr_update_items();
}

void tr_refresh_histograms() {
    if (!tw)
        return;
    // This replaces the input outline by one of the new histogram, or by none while it is out of
    // date. The objects stay, since the points have not moved.
    tdomain_prepare(tw);
    tw->output_outline_valid = 0;
    if (tw->view)
        vdialogItemInval(tw->view);
    tr_update_items();
    tr_show_limits(tw->transform, false);
}

void tr_limits_changed() {
    Transform *t = tw->transform;
    tr_show_limits(t, true);
    // The new limits made the histogram out of date, so its outline no longer fits and is dropped.
    // tdomain_prepare is then needed for the grid alone, as it builds no outline from such a
    // histogram.
    if (t && t->histogram && t->histogram->out_of_date && tw->input_outline) {
        delete tw->input_outline;
        tw->input_outline = nullptr;
        if (tw->grid_shown)
            tdomain_prepare(tw);
        if (tw->view)
            vdialogItemInval(tw->view);
        tw->output_outline_valid = 0;
    } else {
        tdomain_prepare(tw);
        if (tw->grid_shown && tw->view)
            vdialogItemInval(tw->view);
    }
    // The objects follow the new ranges.
    tdomain_remove_all(tw);
    tdomain_build_objects(tw);
    if (tw->view)
        vdialogItemInval(tw->view);
    notify_change(CHANGE_TRANSFORM, nullptr);
}

void tr_follow_current(Stream *layer) {
    Algorithm *a = current_algorithm();
    Transform *t = a ? a->current_transform : nullptr;
    StreamInput *input = a ? a->current_transform_input : nullptr;
    // Without an algorithm there is no current layer either, whatever the caller passed.
    if (!a)
        layer = nullptr;
    if (tw->dialog && vwindowIsOpen(tw->dialog)) {
        tr_show_new_transform(tw, t, input, layer);
        transform_dialog_update_lut();
    } else {
        // A closed dialog just takes note of the new selection; refresh_pending makes window_event
        // do the display work when the window opens.
        tw->transform = t;
        tw->layer_input = input;
        tw->layer = layer;
        tw->refresh_pending = 1;
    }
}

void tr_limits_cb(vdialogItem *field, vevent *, int code) {
    // Other notices of the field, such as those while typing, are ignored; a limit changes on
    // commit alone.
    if (code != vnotifyCOMMIT || !tw)
        return;
    set_slider_centre();
    Transform *t = tw->transform;
    auto *text = dynamic_cast<vtextitem *>(field);
    if (!t || !text)
        return;
    const std::string tag = vobjectGetTag(field) ? vobjectGetTag(field) : "";
    // The tag picks the limit whose old value is needed. The new value is not written through this
    // pointer but handed to trans_set_limits with the other three.
    double *slot = tag == "minx"   ? &t->MinimumInputValue
                   : tag == "maxx" ? &t->MaximumInputValue
                   : tag == "miny" ? &t->MinimumOutputValue
                   : tag == "maxy" ? &t->MaximumOutputValue
                                   : nullptr;
    if (!slot) {
        fprintf(ksm_ReturnStdErr(), "DEBUG tr_limits_cb unknown tag 0x%lx\n",
                reinterpret_cast<unsigned long>(vobjectGetTag(field)));
        return;
    }
    const double old = *slot;
    // The old limit is passed as the fallback value, and an unchanged result ends here without an
    // announcement.
    const double value = g_get_as_float(text, old);
    if (value == old)
        return;
    double ilo = t->MinimumInputValue, ihi = t->MaximumInputValue;
    double olo = t->MinimumOutputValue, ohi = t->MaximumOutputValue;
    // Each test runs before the comma replaces the limit, against the opposite end. Equal ends are
    // refused: with an input range of 0 to 255, entering 255 as minimum fails, since 255 < 255 is
    // false, and the field shows 0 again.
    bool ok = false;
    if (tag == "minx")
        ok = value < ihi, ilo = value;
    else if (tag == "maxx")
        ok = value > ilo, ihi = value;
    else if (tag == "miny")
        ok = value < ohi, olo = value;
    else
        ok = value > olo, ohi = value;
    if (!ok) {
        show_number(tag.c_str(), old);
        return;
    }
    trans_set_limits(t, tw->layer, ilo, ihi, olo, ohi);
    tr_limits_changed();
}

void tr_close() {
    // Registering with no flags stops the announcements while the dialog is closed;
    // transform_open_cb registers the full set again.
    notify_register(0, &transform_logic_notify);
    vdialogClose(tw->dialog);
    diagram_clear_transform_selection();
}

vbool close_hook(vwindow *) {
    tr_close();
    return 0;
}

// The layers-changed announcement of the chain edits.
void layers_changed() {
    // The guard is up just while the two announcements go out, and the diagram is rebuilt once
    // afterwards.
    alg_change_guard = 1;
    notify_change(CHANGE_TRANSFORM_SELECTED, nullptr);
    notify_change(CHANGE_LAYER_TYPE, nullptr);
    alg_change_guard = 0;
    diagram_rebuild(1, 0);
}

Transform **chain_of(Stream *layer, StreamInput *input) {
    // The address of the chain's head is returned, not the first transform, so that inserting or
    // freeing at the front can replace the head. An input's chain takes precedence over the
    // layer's own.
    return input ? &input->transforms : layer ? &layer->transforms : nullptr;
}

bool live_update_possible() {
    // Live display is limited to the last transform in the chain of the layer itself, with the
    // layer turned on. A transform on an input, or one followed by another, does not qualify.
    return tw->transform && !tw->layer_input && !tw->transform->next && tw->layer &&
           !tw->layer->TurnedOff;
}

void tr_shape_done() {
    // The record's own values are passed in again: the type or points may have changed, so
    // objects, limits and item states are rebuilt for the same transform.
    if (tw->transform)
        tr_show_new_transform(tw, tw->transform, tw->layer_input, tw->layer);
    DestStruct *d = current_window();
    if (live_update_possible() && d && d->canvas) {
        canvas_service().redraw_transforms(d->canvas);
        if (d->canvas->view_mode >= 1 && d->canvas->view_mode <= 4)
            canvas_service().update_algorithm(d->canvas);
    }
}

void tr_force_linear() {
    Transform *t = tw->transform;
    if (t && t->Type != Transform_Linear) {
        // The definition is replaced in place, so pointers to the transform held by the chain and
        // the record stay valid.
        df_transform_noalloc(t, Transform_Linear, 1, 1, 1);
        notify_change(CHANGE_TRANSFORM, nullptr);
    }
}

void mark_downstream() {
    // The transform's own histogram describes its input, which a new shape leaves alone. Marking
    // therefore starts at the next one in the chain.
    if (tw->transform)
        mark_histograms_invalid(tw->transform->next, tw->layer);
}

void tr_set_type(int type) {
    // A shown transform is converted in place and keeps its position. Without one, a new transform
    // of the type is appended to the current chain.
    if (tw->transform) {
        trans_set_type(tw->transform, tw->layer, type);
        tr_shape_done();
        notify_change(CHANGE_TRANSFORM, nullptr);
        return;
    }
    Algorithm *a = current_algorithm();
    if (a && tw->layer) {
        Transform *t = trans_append(a->current_transform,
                                    chain_of(a->current_layer, a->current_transform_input),
                                    a->current_layer, type);
        if (t) {
            // Made current before the announcement, so that listeners find the new transform
            // selected.
            a->current_transform = t;
            alg_change_guard = 1;
            notify_change(CHANGE_LAYER, nullptr);
            alg_change_guard = 0;
            diagram_rebuild(1, 0);
        }
    }
    notify_change(CHANGE_TRANSFORM, nullptr);
}

enum Shape { SHAPE_AUTOCLIP, SHAPE_STEP, SHAPE_GAUSSIAN };

void apply_shape(Shape shape) {
    if (!tw->transform)
        return;
    // The shapes below are put on a Linear transform, so another type is converted first.
    tr_force_linear();
    // The stored percentage is the part to keep, while the call gets the rest: 99 passes 1. For
    // the Gaussian, a half-width of 3 passes 1 / 6, so three times that on either side of 0.5
    // reaches 0 and 1.
    if (shape == SHAPE_AUTOCLIP)
        autoclip_trans(tw->transform, 100.0 - tw->autoclip_percentage);
    else if (shape == SHAPE_STEP)
        trans_step(tw->transform, tw->layer, tw->step_count);
    else
        gaussian_equalise(tw->transform, 128, 1, 0.5, 1.0 / (2.0 * tw->gaussian_half_width));
    // Later histograms are marked before tr_shape_done redraws, so the redraw already meets them
    // as out of date.
    mark_downstream();
    tr_shape_done();
}

int autoclip_entered(vdialog *, const char *text, int accepted, void *) {
    // A cancelled prompt counts as dealt with and returns 1 without a change; 0 is returned for a
    // refused entry alone.
    if (!accepted || !tw || !tw->transform)
        return 1;
    // Text without a number reads as 0 and so falls below 25. Both 25 and 100 are accepted.
    const double v = atof(text);
    if (v < 25.0 || v > 100.0) {
        g_pop_warning(tw->dialog,
                      "Invalid autoclip percentage \"%s\"; must fall between 25.0 and 100.0.",
                      text);
        return 0;
    }
    tw->autoclip_percentage = v;
    apply_shape(SHAPE_AUTOCLIP);
    return 1;
}

int step_entered(vdialog *, const char *text, int accepted, void *) {
    if (!accepted || !tw || !tw->transform)
        return 1;
    // atoi stops at the first character that is no digit: "2.7" reads as 2, and text without a
    // number as 0, which is refused.
    const int v = atoi(text);
    if (v < 1) {
        g_pop_warning(tw->dialog, "Invalid step value \"%s\"; must be an integer greater than 0.",
                      text);
        return 0;
    }
    tw->step_count = v;
    apply_shape(SHAPE_STEP);
    return 1;
}

int gaussian_entered(vdialog *, const char *text, int accepted, void *) {
    if (!accepted || !tw || !tw->transform)
        return 1;
    const double v = atof(text);
    // Written as a negated test so that NaN is refused along with 0 and negative numbers.
    if (!(v > 0)) {
        g_pop_warning(tw->dialog, "Invalid half-width value \"%s\"; must be greater than 0.", text);
        return 0;
    }
    tw->gaussian_half_width = v;
    apply_shape(SHAPE_GAUSSIAN);
    return 1;
}

void run_hist_match() {
    Algorithm *a = current_algorithm();
    if (trans_hist_match(a, tw->layer) != 0) {
        g_pop_warning(tw->dialog, "%s", "Unable to perform histogram matching");
        return;
    }
    if (!current_window()) {
        g_pop_warning(nullptr, "%s", "No current destination");
        return;
    }
    // The other layers' transforms changed: the windows and editors follow.
    layers_changed();
}

void hist_match_answer(int yes, void *) {
    if (!yes || !tw)
        return;
    // The consent is noted before the run, so it also holds when the match itself fails.
    hist_match_agreed = true;
    run_hist_match();
}

// The click count of the last button press on the dialog: the press that issues a command.
int last_clicks = 0;

bool double_clicked(vobject *) {
    // Reading the count also clears it, so a command that comes without a new press on the dialog
    // is not taken for a double click.
    const bool twice = last_clicks == 2;
    last_clicks = 0;
    return twice;
}

void prompt(const char *text, const char *dflt, g_getval_callback callback) {
    g_getval_with_default(tw->dialog, text, dflt, callback, tw);
}

void scroll_slider() {
    auto *s = dynamic_cast<vcontrol *>(item("slider"));
    Transform *t = tw->transform;
    if (!s || !t)
        return;
    DestStruct *d = current_window();
    CanvasStruct *c = d ? d->canvas : nullptr;
    const bool live = live_update_possible() && c && c->roam_view;
    // State 1 means that a button went down; the first slider move after it turns the state to 2,
    // starts the live display if possible and saves a copy of the transform. Later moves of the
    // same drag find state 2.
    if (tw->slider_drag_state == 1) {
        tw->slider_drag_state = 2;
        if (live) {
            KSMrt_trans_init(c->roam_view);
            KSMrt_trans_update(c->roam_view);
        }
        // A copy left from an earlier drag is freed, and the pointer cleared, before cp_transform
        // makes a new one.
        if (tw->saved_transform)
            ef_transform(tw->saved_transform);
        tw->saved_transform = nullptr;
        cp_transform(&tw->saved_transform, t);
        drag_start_value = tw->slider_value;
    } else if (tw->slider_drag_state == 2 && tw->saved_transform) {
        // Each move starts again from the saved copy, so the shifts do not add up and returning
        // the slider brings back the original transform.
        cp_transform_noalloc(t, tw->saved_transform);
    }
    const int v = vcontrolGetValue(s);
    tw->slider_value = v;
    // The shift is a fraction of the half scale: a drag that began at 50 and stands at 75 gives
    // 0.5, at 0 it gives -1.
    trans_scroll(t, tw->layer, (v - drag_start_value) / 50.0);
    mark_downstream();
    // The transform was changed in place, so its markers and segments are taken out and built
    // again at the shifted positions.
    tdomain_remove_all(tw);
    tdomain_invalidate_output(tw, 1);
    tdomain_build_objects(tw);
    if (tw->view)
        vdialogItemInval(tw->view);
    if (tw->slider_drag_state == 2 && live)
        KSMrt_trans_update(c->roam_view);
}

void end_slider_drag() {
    // A press that never moved the slider is still in state 1 and has nothing to finish; the state
    // goes back to 0 in either case.
    if (tw->slider_drag_state == 2) {
        DestStruct *d = current_window();
        CanvasStruct *c = d ? d->canvas : nullptr;
        if (live_update_possible() && c && c->roam_view)
            KSMrt_trans_fini(c->roam_view);
        if (tw->saved_transform)
            ef_transform(tw->saved_transform);
        tw->saved_transform = nullptr;
    }
    tw->slider_drag_state = 0;
}

void walk(bool next) {
    Transform *found = nullptr;
    StreamInput *found_input = nullptr;
    const bool ok =
        next ? transform_next(tw->layer, tw->layer_input, tw->transform, &found, &found_input)
             : transform_prev(tw->layer, tw->layer_input, tw->transform, &found, &found_input);
    if (!ok)
        return;
    // Just the algorithm's selection is changed here. The announcement below makes the dialog
    // follow, through tr_follow_current, in the same way as for a selection made elsewhere.
    if (Algorithm *a = current_algorithm()) {
        a->current_transform = found;
        a->current_transform_input = found_input;
    }
    notify_change(CHANGE_TRANSFORM_SELECTED, nullptr);
}

// --- editing the curve with the pointer ---------------------------------------------------------

struct CurveDrag {
    bool active = false;
    // Whether this drag updates the image as it goes; decided at the press and kept until
    // live_end.
    bool live = false;
    bool curve = false; // an exponential or logarithmic curve
    // The points at the press and those passed since, as trans_edit_drag needs them.
    TransDrag points;
};
CurveDrag drag;

CanvasStruct *live_canvas() {
    DestStruct *d = current_window();
    return d && d->canvas && d->canvas->roam_view ? d->canvas : nullptr;
}

void live_begin() {
    // Asked once per drag, so that a change of conditions during the drag does not separate the
    // start of the live display from its end.
    drag.live = live_update_possible() && live_canvas();
    if (drag.live) {
        KSMrt_trans_init(live_canvas()->roam_view);
        KSMrt_trans_update(live_canvas()->roam_view);
    }
}
void live_update() {
    // The canvas is looked up at each update instead of being kept, since the current window may
    // change or go during the drag.
    if (drag.live && live_canvas())
        KSMrt_trans_update(live_canvas()->roam_view);
}
void live_end() {
    if (drag.live && live_canvas()) {
        CanvasStruct *c = live_canvas();
        KSMrt_trans_fini(c->roam_view);
        if (c->view_mode >= 1 && c->view_mode <= 4)
            canvas_service().update_algorithm(c);
    }
    // Cleared even when the canvas has gone, so the next drag starts fresh.
    drag.live = false;
}

std::vector<TransformPoint> points_of(const Transform *t) {
    // The result is a copy, so edits reach the transform through set_points alone. A transform
    // without a linear definition gives an empty list.
    const LinearDef *def = transform_lineardef(t);
    return def ? std::vector<TransformPoint>(def->Points, def->Points + def->NumberOfPoints)
               : std::vector<TransformPoint>{};
}

void set_points(Transform *t, const std::vector<TransformPoint> &p) {
    LinearDef *def = transform_lineardef(t);
    // A line needs two points; a shorter list leaves the transform as it is.
    if (!def || p.size() < 2)
        return;
    if (static_cast<int>(p.size()) != def->NumberOfPoints) {
        auto *fresh =
            static_cast<TransformPoint *>(realloc(def->Points, p.size() * sizeof(TransformPoint)));
        // A failed realloc leaves the old block valid, so returning here keeps both the points and
        // their count unchanged.
        if (!fresh)
            return;
        def->Points = fresh;
        def->NumberOfPoints = static_cast<int32_t>(p.size());
    }
    std::copy(p.begin(), p.end(), def->Points);
}

void redraw_objects() {
    // An object's bounds are fixed when it is added, so moved points need new objects and not just
    // a new drawing.
    tdomain_remove_all(tw);
    tdomain_build_objects(tw);
    if (tw->view)
        vdialogItemInval(tw->view);
}

// The unit point of a view point clamped to the plot.
void unit_of(vevent *ev, double *u, double *v) {
    const vpoint in{ev->x, ev->y};
    vpoint at{};
    // The clamped position is cut to whole pixels, and converting it back can miss 0 or 1 by a
    // rounding error; the last two lines take that off.
    tdomain_clamp_point(tw, &in, &at);
    tr_view_to_unit(tw, at.x, at.y, u, v);
    *u = std::clamp(*u, 0.0, 1.0);
    *v = std::clamp(*v, 0.0, 1.0);
}

// The marker under a view point, or -1.
int marker_at(const vevent *ev) {
    const std::vector<TransformPoint> p = points_of(tw->transform);
    for (size_t i = 0; i < p.size(); i++) {
        double x = 0, y = 0;
        tr_unit_to_view(tw, p[i].x, p[i].y, &x, &y);
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        // The hit area reaches 4 pixels to each side: a marker at 158 takes x 154 to 162. Where
        // markers overlap, the one with the lower index wins.
        if (ev->x >= px - 4 && ev->x <= px + 4 && ev->y >= py - 4 && ev->y <= py + 4)
            return static_cast<int>(i);
    }
    return -1;
}

void point_track_done() {
    if (!tw || !tw->transform || drag.curve)
        return;
    // The passed and clustered points are removed now, while drag.points still knows which were
    // passed; the drag is cleared after that.
    set_points(tw->transform, trans_edit_finish(drag.points, points_of(tw->transform)));
    drag.points = TransDrag{};
    redraw_objects();
    tdomain_invalidate_output(tw, 1);
    // Ended last, so that the final image update sees the tidied points.
    live_end();
}

// A press adds a point between two others (or picks the marker it hits) and starts dragging it.
void trdom_select_handler(vevent *ev) {
    set_slider_centre();
    drag.points = TransDrag{};
    // Markers are tried before the plot test, so one on the edge can be picked from just outside
    // the plot.
    int index = marker_at(ev);
    if (index < 0) {
        const vrect &p = tw->plot;
        // Returning before drag.active is set means that the motion and release after this press
        // change nothing.
        if (ev->x < p.x || ev->x > p.x + p.w || ev->y < p.y || ev->y > p.y + p.h)
            return;
        double u = 0, v = 0;
        tr_view_to_unit(tw, ev->x, ev->y, &u, &v);
        // The point goes into a copy first; the transform is touched only after an index has been
        // found.
        std::vector<TransformPoint> pts = points_of(tw->transform);
        index = trans_edit_insert(pts, u, v);
        if (index < 0)
            return;
        set_points(tw->transform, pts);
        redraw_objects();
        if (DestStruct *d = current_window())
            canvas_service().redraw_transforms(d->canvas);
    }
    // Read again after a possible insertion, so that the saved list contains the new point and the
    // index fits it.
    drag.points.start = points_of(tw->transform);
    drag.points.dragged = index;
    drag.active = true;
    live_begin();
}

void curve_move(vevent *ev) {
    Transform *t = tw->transform;
    double u = 0, v = 0;
    unit_of(ev, &u, &v);
    // Kept off the edges of the square before solving, because the curve has to run through both
    // corners as well as through this point.
    u = std::clamp(u, 0.01, 0.99);
    v = std::clamp(v, 0.01, 0.99);
    double a = 0, b = 0, c = 0;
    // A point on or above the diagonal gets a logarithmic curve, one below it an exponential one:
    // (0.3, 0.6) gives the first, (0.6, 0.3) the second. Crossing the diagonal in a drag thus
    // changes the type.
    if (u <= v) {
        solve_log(u, v, &a, &b, &c);
        if (t->Type != Transform_Logarithmic)
            df_transform_noalloc(t, Transform_Logarithmic, 1, 1, 1);
        // The definition is fetched after the conversion, which is what gives the transform one of
        // this kind.
        if (LogDef *l = transform_logdef(t))
            l->A = a, l->B = b, l->C = c;
    } else {
        solve_exp(u, v, &a, &b, &c, 1e-5);
        if (t->Type != Transform_Exponential)
            df_transform_noalloc(t, Transform_Exponential, 1, 1, 1);
        if (ExpDef *e = transform_expdef(t))
            e->A = a, e->B = b, e->C = c;
    }
    // Recalculated once the coefficients are in place, and before the objects are rebuilt.
    calc_scaled_any(t);
    redraw_objects();
}

} // namespace

int trdom_track_handler(vevent *ev) {
    // The event is reported as taken on each path, also when it is ignored.
    if (!tw || !tw->transform)
        return 1;
    Transform *t = tw->transform;
    const int type = t->Type;
    const bool curve = type == Transform_Exponential || type == Transform_Logarithmic;
    if (type != Transform_Linear && !curve) {
        if (type != Transform_HistogramOnly)
            fprintf(ksm_ReturnStdErr(), "Internal Error: trdom_track_handler unsupported type %d\n",
                    type);
        return 1;
    }
    if (ev->type == veventBUTTON_DOWN) {
        if (ev->button != 1)
            return 1;
        // Settled at the press for the whole drag. A curve may change between exponential and
        // logarithmic on the way, but it stays a curve.
        drag.curve = curve;
        if (curve) {
            drag.active = true;
            live_begin();
            curve_move(ev);
        } else {
            trdom_select_handler(ev);
        }
    } else if (ev->type == veventMOTION && drag.active) {
        if (drag.curve) {
            curve_move(ev);
        } else {
            double u = 0, v = 0;
            unit_of(ev, &u, &v);
            // The new points come from the list saved at the press, not from the last move;
            // drag.points carries over just the passed ones.
            set_points(t, trans_edit_drag(drag.points, u, v));
            redraw_objects();
        }
        live_update();
    } else if (ev->type == veventBUTTON_UP && drag.active) {
        // Cleared first, so that motion after the release no longer edits anything.
        drag.active = false;
        mark_downstream();
        if (drag.curve) {
            live_end();
            tdomain_invalidate_output(tw, 1);
        } else {
            // The view tracks the pointer itself: the tracking has finished with the release.
            point_track_done();
        }
    }
    return 1;
}

namespace {

int tr_command(int tag, vobject *context) {
    if (!tw)
        return 0;
    // The slider command is the exception, as centring would wipe out the value it is about to
    // read.
    if (tag != 2)
        set_slider_centre();
    Transform *t = tw->transform;
    Algorithm *a = current_algorithm();
    char text[64];
    switch (tag) {
    case 0: {
        auto *o = dynamic_cast<voptionmenu *>(item("hist_style_opmenu"));
        const int e = o ? voptionmenuGetSelection(o) : -1;
        // Entries 0, 1 and 2 stand for styles 1, 2 and 3. Without a selection the style is 0, for
        // which no histogram outline is built.
        tw->histogram_style = e >= 0 && e <= 2 ? e + 1 : 0;
        tw->output_outline_valid = 0;
        tdomain_prepare(tw);
        if (tw->view)
            vdialogItemInval(tw->view);
        notify_change(CHANGE_TRANSFORM, nullptr);
        return 1;
    }
    case 1:
        if (t) {
            // tdomain_prepare reads the toggle itself and works out the grid lines, so nothing is
            // passed on here.
            tdomain_prepare(tw);
            if (tw->view)
                vdialogItemInval(tw->view);
        }
        return 1;
    case 2:
        scroll_slider();
        return 1;
    case 3:
        tr_close();
        return 1;
    case 4:
    case 5:
        if (current_window() && a && a->current_layer) {
            // A new transform on an input's chain starts as histogram only, one on the layer's own
            // chain as linear.
            const int type =
                a->current_transform_input ? Transform_HistogramOnly : Transform_Linear;
            Transform **chain = chain_of(a->current_layer, a->current_transform_input);
            Transform *made =
                tag == 4 ? trans_append(a->current_transform, chain, a->current_layer, type)
                         : trans_insert(a->current_transform, chain, a->current_layer, type);
            if (made) {
                // Selected before the announcement so that the dialog and the diagram show the new
                // transform.
                a->current_transform = made;
                layers_changed();
            }
        }
        return 1;
    case 6:
        if (current_window() && a && a->current_layer) {
            if (Transform *cur = a->current_transform) {
                // The successor is read before the transform is freed and becomes the current one;
                // deleting the last in the chain leaves none selected.
                Transform *successor = cur->next;
                trans_free(cur, chain_of(a->current_layer, a->current_transform_input),
                           a->current_layer);
                a->current_transform = successor;
            }
            layers_changed();
        }
        return 1;
    case 7:
        if (!t)
            return 1;
        // The first copy makes the clipboard, and only then do the paste buttons need enabling.
        // Later copies overwrite it in place.
        if (!tw->clipboard) {
            cp_transform(&tw->clipboard, t);
            tr_update_items();
        } else {
            cp_transform_noalloc(tw->clipboard, t);
        }
        return 1;
    case 8:
        if (tw->clipboard && t) {
            trans_paste(t, tw->clipboard, tw->layer);
            layers_changed();
        }
        return 1;
    case 9:
        if (current_window() && a && a->current_layer) {
            if (tw->clipboard && t) {
                // The position counts the transforms before this one, so the third in its chain
                // has position 2.
                int position = 0;
                for (Transform *p = t->prev; p; p = p->prev)
                    position++;
                trans_paste_all(tw->clipboard, position, tw->layer, a);
            }
            layers_changed();
        }
        return 1;
    case 10:
        if (t) {
            trans_set_limits_actual(t, tw->layer);
            tr_limits_changed();
        }
        return 1;
    case 11:
    case 12:
        if (t) {
            trans_set_limits_percent(t, tw->layer, tag == 11 ? 99.9 : 99.0);
            tr_limits_changed();
        }
        return 1;
    case 13:
        if (t) {
            // The input limits are handed over twice, which makes the output range equal to the
            // input range.
            trans_set_limits(t, tw->layer, t->MinimumInputValue, t->MaximumInputValue,
                             t->MinimumInputValue, t->MaximumInputValue);
            tr_limits_changed();
        }
        return 1;
    case 15:
        tr_set_type(Transform_Linear);
        return 1;
    case 16:
        // A double click asks for the percentage first, offering the last one as default;
        // otherwise the stored value is applied at once. Commands 17 and 20 work the same way.
        if (double_clicked(context)) {
            snprintf(text, sizeof text, "%lg", tw->autoclip_percentage);
            prompt("Enter an autoclip percentage:", text, &autoclip_entered);
        } else {
            apply_shape(SHAPE_AUTOCLIP);
        }
        return 1;
    case 17:
        if (double_clicked(context)) {
            snprintf(text, sizeof text, "%d", tw->step_count);
            prompt("Enter a number of steps:", text, &step_entered);
        } else {
            apply_shape(SHAPE_STEP);
        }
        return 1;
    case 18:
        // The question is answered through hist_match_answer, which runs the match itself, so
        // nothing more is done here after asking.
        if (!hist_match_agreed)
            transform_ask(
                tw->dialog,
                "The Histogram Match operation alters the final transform of other layers of "
                "the same type as the current layer.  The output histogram produced by all "
                "these layers will then match the output histogram for the current layer.  "
                "Note that the Histogram Match operation does not alter the transform "
                "currently being edited.  \n\nDo you wish to continue?\n\nOnce you have "
                "selected \"Yes,\" you will not see this message again.",
                &hist_match_answer, tw);
        else
            run_hist_match();
        return 1;
    case 19:
        if (t) {
            // The equalising works on a Linear transform, so the type is changed first, as in
            // apply_shape.
            tr_force_linear();
            histogram_equalise(tw->transform, 128, 1);
            mark_downstream();
            tr_shape_done();
        }
        return 1;
    case 20:
        if (double_clicked(context)) {
            snprintf(text, sizeof text, "%lg", tw->gaussian_half_width);
            prompt("Enter half-width (in standard deviations) of Gaussian envelope:", text,
                   &gaussian_entered);
        } else {
            apply_shape(SHAPE_GAUSSIAN);
        }
        return 1;
    case 21:
        tr_set_type(Transform_Logarithmic);
        return 1;
    case 22:
        tr_set_type(Transform_Exponential);
        return 1;
    case 23:
        tr_set_type(Transform_HistogramOnly);
        return 1;
    case 24:
    case 25:
        walk(tag == 25);
        return 1;
    case 26:
        if (DestStruct *d = current_window())
            canvas_service().update_algorithm(d->canvas);
        return 1;
    case 27:
        if (g_ksm_help(nullptr, "TRANSFORM") != 0)
            g_pop_warning(tw->dialog, "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

int command_handler(vcommand *cmd, vobject *sender) {
    return tr_command(vcommandGetSelector(cmd), sender);
}

vclass *dialog_class = nullptr;

int pass_on(vobject *obj, vevent *ev, int slot) {
    // The inherited method is looked up from dialog_class, and a class without one reports the
    // event as not taken.
    auto super = vclassSuper<vobjectEventMethod>(dialog_class, slot);
    return super ? super(obj, ev) : 0;
}

void pointer_moved(vevent *ev);

int button_down(vobject *obj, vevent *ev) {
    // Click count and drag state are set before the event is passed on, because the inherited
    // handling may issue the command that reads them.
    last_clicks = ev ? ev->clicks : 0;
    if (tw)
        tw->slider_drag_state = 1;
    return pass_on(obj, ev, vobjectBUTTON_DOWN);
}

int button_up(vobject *obj, vevent *ev) {
    if (tw)
        end_slider_drag();
    return pass_on(obj, ev, vobjectBUTTON_UP);
}

int motion(vobject *obj, vevent *ev) {
    pointer_moved(ev);
    return pass_on(obj, ev, vobjectMOTION);
}

void pointer_moved(vevent *ev) {
    if (!tw || !ev || !tw->position_label)
        return;
    const Transform *t = tw->transform;
    // With a button held, the read-out goes on outside the view, so a drag can be followed past
    // the edge; the values are then clamped to the range.
    const bool dragged = ev->button != 0;
    const vrect vr = tw->view ? vdialogItemGetDialogRect(tw->view) : vrect{};
    const bool inside =
        ev->x >= vr.x && ev->x < vr.x + vr.w && ev->y >= vr.y && ev->y < vr.y + vr.h;
    // The plot's size is tested as it is the divisor below.
    if (!t || (!dragged && !inside) || tw->plot.w <= 0 || tw->plot.h <= 0) {
        g_item_set_label(tw->position_label, "");
        return;
    }
    const double fx = static_cast<double>(ev->x - tw->plot.x - vr.x - 3) / tw->plot.w;
    const double fy = static_cast<double>(ev->y - tw->plot.y - vr.y - 2) / tw->plot.h;
    const double ilo = t->MinimumInputValue, ihi = t->MaximumInputValue;
    const double olo = t->MinimumOutputValue, ohi = t->MaximumOutputValue;
    // The bounds are sorted because clamp needs the lower one first, also for a reversed range.
    // For 0 to 255, a fraction of 0.5 gives 127.5, and 1.2 gives 306, clamped to 255.
    const double x = std::clamp(ilo + fx * (ihi - ilo), std::min(ilo, ihi), std::max(ilo, ihi));
    const double y = std::clamp(olo + fy * (ohi - olo), std::min(olo, ohi), std::max(olo, ohi));
    char text[128];
    snprintf(text, sizeof text, "(%lg,%lg)", x, y);
    g_item_set_label(tw->position_label, text);
}

// The window reports itself opened (state 0) or closed (state 1).
void window_event(vdialog *, vevent *ev) {
    if (!ev || ev->type != veventWINDOW_STATE || !tw)
        return;
    if (ev->state == 1) {
        // Closing by other means than the dialog's own button comes through here and gets the same
        // cleaning up.
        tr_close();
    } else if (ev->state == 0 && tw->refresh_pending) {
        // The selection changed while the window was closed and tr_follow_current merely stored
        // it, so the display is made up for now.
        tr_show_new_transform(tw, tw->transform, tw->layer_input, tw->layer);
        transform_dialog_update_lut();
        tw->refresh_pending = 0;
    }
}

bool build() {
    g_ksmguig_init();
    // The classes are made once, even if obtaining the dialog fails and a later opening runs build
    // again.
    static bool classes = false;
    if (!classes) {
        // Presses on the dialog start a slider drag, releases end it, pointer motion updates
        // the read-out.
        dialog_class = vclassSpawn(vdialogGetDefaultClass());
        vclassSet(dialog_class, vobjectBUTTON_DOWN, &button_down);
        vclassSet(dialog_class, vobjectBUTTON_UP, &button_up);
        vclassSet(dialog_class, vobjectMOTION, &motion);
        vclassSetName(dialog_class, "tdialog");
        // The view and strip classes are set up before the dialog that contains such items is
        // obtained.
        tdomainview_class();
        g_lut_displayGetDefaultClass();
        classes = true;
    }
    vdialog *d = g_dialog_plus("transform_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Transform dialog");
        return false;
    }
    g_set_icon(d, "Transform", 0);
    // The nothrow form returns null on failure, which allows the test below to destroy the dialog
    // and report the failure.
    tw = new (std::nothrow) TransformWindowStruct;
    if (!tw) {
        g_pop_warning(nullptr, "%s", "Unable to allocate space for Transform Window");
        vdialogDestroy(d);
        return false;
    }
    // item() searches through tw->dialog, so this has to be set before the first item is asked
    // for.
    tw->dialog = d;
    tw->histogram_style = default_histogram_style;
    vdialogSetData(d, tw);
    vdialogSetNotify(d, &window_event);
    vwindowSetCloseHook(d, &close_hook);
    tw->position_label = item("pos_label");
    g_create_dialog_command_space(d, command_table(), &command_handler);
    for (const char *name : {"minx", "maxx", "miny", "maxy"})
        if (vdialogItem *f = item(name)) {
            vdialogItemSetData(f, tw);
            vdialogItemSetNotify(f, &tr_limits_cb);
        }
    layer_type_buttons_attach(d);
    tdomain_setup(tw);
    // The reverse of command 0: style 1 is entry 0, style 2 entry 1, and anything else entry 2.
    if (auto *o = dynamic_cast<voptionmenu *>(item("hist_style_opmenu")))
        voptionmenuSetSelection(o, tw->histogram_style == 1 ? 0 : tw->histogram_style == 2 ? 1 : 2);
    // tr_update_items writes to this dictionary without a test, so it must exist before a
    // transform is shown.
    tw->command_states = vdictCreate();
    if (vcommandSpace *space = vwindowGetSpace(d))
        vcommandSpaceAddDict(space, vname_State, tw->command_states);
    for (int i = 0; i < 9; i++)
        register_tip(kCommandNames[15 + i], kShapeTips[i]);
    init_layer_button_tips();
    register_walk_tips();
    return true;
}

// Returns true even for a null transform: an empty chain still counts as a place to go, named by
// its input.
bool next_found(Transform *t, StreamInput *in, Transform **found, StreamInput **found_input) {
    *found = t;
    *found_input = in;
    return true;
}

Transform *last_of(Transform *chain) {
    // An empty chain gives null, which the walk passes on as it is.
    while (chain && chain->next)
        chain = chain->next;
    return chain;
}

} // namespace

// A pointer, so that other code can put its own question in place of the standard yes or no box.
void (*transform_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

bool transform_prev(Stream *layer, StreamInput *input, Transform *transform, Transform **found,
                    StreamInput **found_input) {
    if (!layer)
        return false;
    // Backwards runs from the layer's own chain into the last transform of its first input, then
    // on through the following inputs. With inputs A and B the order is the layer's chain, A, B.
    // The results are left untouched when false is returned.
    if (transform && transform->prev)
        return next_found(transform->prev, input, found, found_input);
    if (!input) {
        if (!layer->inputs)
            return false;
        return next_found(last_of(layer->inputs->transforms), layer->inputs, found, found_input);
    }
    if (!input->next)
        return false;
    return next_found(last_of(input->next->transforms), input->next, found, found_input);
}

bool transform_next(Stream *layer, StreamInput *input, Transform *transform, Transform **found,
                    StreamInput **found_input) {
    if (!layer)
        return false;
    if (transform && transform->next)
        return next_found(transform->next, input, found, found_input);
    if (!input)
        return false;
    // The mirror of transform_prev: from B the walk goes to A, and from A, the first input, to the
    // layer's own chain, where it ends.
    if (input == layer->inputs)
        return next_found(layer->transforms, nullptr, found, found_input);
    return next_found(input->previous ? input->previous->transforms : nullptr, input->previous,
                      found, found_input);
}

int transform_open_cb() {
    if (!tw && !build())
        return -1;
    // Opening a window may supply an algorithm, so the current one is read after this.
    if (!current_window())
        open_image_window(nullptr);
    Algorithm *a = current_algorithm();
    if (a)
        tr_show_new_transform(tw, a->current_transform, a->current_transform_input,
                              a->current_layer);
    else
        tr_show_new_transform(tw, nullptr, nullptr, nullptr);
    transform_dialog_update_lut();
    if (!vwindowIsOpen(tw->dialog)) {
        vrect r{};
        // Without a rectangle resource the dialog is centred: on a screen 1600 wide, a dialog of
        // 400 starts at 600.
        if (!g_get_rect_resource(tw->dialog, &r)) {
            const vrect *now = vwindowGetRect(tw->dialog);
            const vrect *screen = vwindowGetRect(vwindowGetRoot());
            if (now && screen)
                g_size_and_place(tw->dialog, (screen->w - now->w) / 2, (screen->h - now->h) / 2,
                                 now->w, now->h);
        }
    }
    transform_dialog_raise();
    // Listening starts after the dialog has been filled and opened, and tr_close ends it.
    notify_register(kListenFlags, &transform_logic_notify);
    diagram_show_transform_selection();
    return 0;
}

void transform_dialog_raise() {
    if (!tw || !tw->dialog)
        return;
    // An iconified window is brought back first, before it is opened and raised.
    if (vwindowIsIconified(tw->dialog))
        vwindowUniconify(tw->dialog);
    vdialogOpen(tw->dialog);
    g_set_title_icon(tw->dialog);
    vwindowRaise(tw->dialog);
}

void transform_dialog_update_lut() {
    if (!tw || !tw->dialog)
        return;
    vdialogItem *strip = item("lut");
    if (!strip)
        return;
    const Stream *layer = tw->layer;
    const int type = layer ? layer->Type : 0;
    // A pseudocolour layer shows the table of its own surface; if no surface is found, the strip
    // keeps what it had. Red, green and blue layers use the standard tables, and other types pass
    // null.
    if (type == Stream_Pseudo) {
        Surface *s = surface_of_stream(current_algorithm(), layer);
        if (!s)
            return;
        g_lut_displaySetLut(strip, s->lut);
        return;
    }
    const LookUpTable *table = type == Stream_Red     ? standard_lut(0)
                               : type == Stream_Green ? standard_lut(1)
                               : type == Stream_Blue  ? standard_lut(2)
                                                      : nullptr;
    g_lut_displaySetLut(strip, table);
}

void init_layer_button_tips() {
    const char *const tips[] = {"Move to next Red layer in surface",
                                "Move to next Green layer in surface",
                                "Move to next Blue layer in surface",
                                "Move to next Hue layer in surface",
                                "Move to next Saturation layer in surface",
                                "Move to next Intensity layer in surface",
                                "Move to next Pseudocolor layer in surface",
                                "Move to next Height layer in surface",
                                "Move to next Classification layer in surface",
                                "Move to next Classification Display layer in surface"};
    // The tips pair with the button names by position, so the list must have an entry for each
    // index below kLayerTypeButtonCount.
    for (int i = 0; i < kLayerTypeButtonCount; i++)
        register_tip(layer_type_button_name(i), tips[i]);
    register_walk_tips();
}

void transform_logic_notify(int flag, void *data) {
    if (!tw)
        return;
    Algorithm *a = current_algorithm();
    Stream *layer = a ? a->current_layer : nullptr;
    switch (flag) {
    case CHANGE_WINDOW:
    case CHANGE_ALGORITHM:
    case CHANGE_LAYERS:
    case CHANGE_LAYER:
    case CHANGE_TRANSFORM_SELECTED:
        tr_follow_current(layer);
        break;
    case CHANGE_VIEW:
        transform_dialog_update_lut();
        break;
    case CHANGE_EXTENTS:
        break;
    // The strip is renewed here as well because tr_follow_current leaves it alone while the dialog
    // is closed.
    case CHANGE_LAYER_TYPE:
        transform_dialog_update_lut();
        tr_follow_current(layer);
        break;
    case CHANGE_DATASET:
        // New data makes the histograms of the current layer stale, those on its inputs as well as
        // its own. They are marked before the refresh, which then drops the outline and changes
        // the label.
        if (current_window() && layer) {
            for (StreamInput *in = layer->inputs; in; in = in->next)
                for (Transform *t = in->transforms; t; t = t->next)
                    if (t->histogram)
                        t->histogram->out_of_date = 1;
            for (Transform *t = layer->transforms; t; t = t->next)
                if (t->histogram)
                    t->histogram->out_of_date = 1;
            tr_refresh_histograms();
        }
        break;
    case CHANGE_TRANSFORM:
        // The data names the canvas whose transform changed, and one that is not in the dialog's
        // window is ignored. An announcement without data counts for the current window.
        if (data) {
            DestStruct *d = canvas_find_dest(static_cast<const CanvasStruct *>(data));
            if (!d || d != alg_window_dest())
                break;
        }
        tr_refresh_histograms();
        break;
    case CHANGE_FORMULA:
        // For a formula just the layer's own chain is marked; the histograms on its inputs stay as
        // they are.
        if (current_window() && layer)
            for (Transform *t = layer->transforms; t; t = t->next)
                if (t->histogram)
                    t->histogram->out_of_date = 1;
        tr_follow_current(layer);
        break;
    default:
        fprintf(ksm_ReturnStdErr(), "kestrum: unknown event in transform logic\n");
        break;
    }
}

vdialog *transform_dialog() {
    // Null until the dialog has been built; afterwards it is returned also while the window is
    // closed.
    return tw ? tw->dialog : nullptr;
}

TransformWindowStruct *transform_window() {
    return tw;
}
