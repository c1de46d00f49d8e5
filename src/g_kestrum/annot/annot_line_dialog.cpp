// The line style dialog and the application of its style to the selected objects.
#include "annot_line_dialog.h"

#include "annot_classes.h"
#include "annot_handles.h"
#include "annot_objset.h"
#include "annot_page_relative.h"
#include "annot_pen_set.h"
#include "notify.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"

#include <cmath>
#include <cstdio>

// Runs a single modeless style dialog and carries its settings to the selected annotation objects.
// Showing it copies the style of the selected object, or of the state when there is none, into the
// widgets and clears the change flags. An edit then sets its flag and calls annot_line_apply,
// which reads the widgets back into the current AnnotDataStruct, restyles the selected objects and
// sends a change notice. The flag has to be set before that call, because with several objects
// selected only flagged properties are written. The dialog's own object holds the edited colour,
// the flags and the refresh control shared by these steps.
const double annot_line_preset_widths[10] = {0.5, 1, 2, 3, 4, 5, 7.5, 10, 15, 20};

namespace {

// What the user changed since the last apply that restyled objects.
struct StyleChangeFlags {
    bool colour = false, width = false, fill = false, pen = false, curved = false, page = false,
         arrows = false, closed = false;
};

// The line style dialog's object, kept by the dialog: the colour being edited, what changed since
// the last apply, whether the dialog applies its style, and the refresh an apply makes needless.
struct AnnotLineDialog : g_single_dialog<AnnotLineDialog> {
    using g_single_dialog::g_single_dialog;
    // Components run from 0 to 255, and -1 stands for the default colour. annot_line_apply copies
    // them over the state's style_colour, so code that changes that colour for the dialog must
    // change these too.
    int16_t edited[3] = {-1, -1, -1};
    StyleChangeFlags changed;
    // While this is 0 annot_line_apply returns at once, so nothing reaches the state or the
    // objects.
    int enabled = 0;
    // Set by annot_line_apply just before its change notice and used up by the next
    // annot_line_dialog_refresh, so one apply suppresses one refill at most.
    int skip_next_refresh = 0;
    // Set by the colour handlers before they apply. It makes annot_line_apply leave
    // skip_next_refresh alone, so the next refresh does refill the form.
    int colour_change = 0;
};

// The limit is inclusive: a line of 250 points can still be curved, one of 251 is kept straight.
constexpr int kMaxCurvePoints = 250;

// Looks an item up by name in the one adopted dialog, so it is of use only after
// AnnotLineDialog::adopt has run.
template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(AnnotLineDialog::the_dialog(), name);
}
vtoggle *toggle(const char *name) {
    return item<vtoggle>(name);
}
vtextitem *text(const char *name) {
    return item<vtextitem>(name);
}
vlistview *list(const char *name) {
    return item<vlistview>(name);
}
voptionmenu *width_menu() {
    return item<voptionmenu>("line_width_list");
}

void set_title(const char *name, const char *title) {
    g_item_set_label(item(name), title);
}
void set_toggle(const char *name, int on) {
    if (vtoggle *t = toggle(name))
        vtoggleSetValue(t, on ? 1 : 0);
}
// A missing toggle reads as 0, the same as one switched off.
int toggle_value(const char *name) {
    vtoggle *t = toggle(name);
    return t ? vtoggleGetValue(t) : 0;
}
void enable(const char *name, bool on) {
    g_item_set_enabled(item(name), on);
}
void editable(const char *name, bool on) {
    if (vtextitem *t = text(name))
        vtextitemSetEditable(t, on ? 1 : 0);
}

const char *type_name(int type) {
    return type >= 0 && type <= 11 ? annot_object_type_names[type] : "";
}

// Scales 0..255 to 0..65535. The factor is exactly 257, so 128 becomes 32896, and
// annot_line_colour_chosen gets 128 back by dividing by 257.
unsigned short to_kit(int c) {
    return static_cast<unsigned short>(c * 65535 / 255);
}

// Ties the colour text and the colour item to annot_line_colour_chosen. The state goes along as
// callback data, but that callback ignores it and works through annot_line_apply, which looks up
// the current state itself.
void init_chooser(AnnotDataStruct *s, const int16_t c[3]) {
    g_color_chooser_set_gui(text("line_color_text"), item("line_colour"), &annot_line_colour_chosen,
                            to_kit(c[0]), to_kit(c[1]), to_kit(c[2]), s);
}

void redraw(const char *name) {
    if (vdialogItem *i = item(name))
        vdialogItemInval(i);
}

// The old selection is cleared first, so a row of -1 or one past the end leaves the list with
// nothing selected. The form for several objects relies on this.
void select_row(const char *name, int row) {
    vlistview *l = list(name);
    if (!l)
        return;
    vlistviewClearSelection(l);
    if (row >= 0 && row < vlistviewGetRowCount(l))
        vlistviewSelectRow(l, row, 1);
}

// Keeps the text and the preset menu in step. A width of 2 selects entry 3, while 2.2 matches no
// preset and selects the blank entry 0.
void show_width(double w) {
    if (vtextitem *t = text("line_width"))
        g_set_as_float(t, w, 5);
    if (voptionmenu *m = width_menu())
        voptionmenuSetSelection(m, annot_line_preset_entry(w));
}

void print_width(double w) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.1lf", w);
    set_title("line_width", buf);
}

double read_width() {
    vtextitem *t = text("line_width");
    return t ? g_get_as_float(t, 1.0) : 1.0;
}

// Bit 1 is the arrow at the end and bit 2 the arrow at the start, so 3 lights both toggles.
// apply_by_type packs the value the same way.
void set_arrow_toggles(int arrows) {
    set_toggle("line_arrow_start", arrows == 2 || arrows == 3);
    set_toggle("line_arrow_end", arrows == 1 || arrows == 3);
}

// Any type but an oval is read through the poly member, so callers pass only polylines, polygons,
// boxes and ovals. Width, fill and colour go straight into the state; the pen is handed back for
// the caller to store.
void take_style(AnnotDataStruct *s, const VectorObject *v, int *pen, float *width) {
    const bool oval = v->type == VOBJ_OVAL;
    *width = oval ? v->oval.width : v->poly.width;
    *pen = oval ? v->oval.pen : v->poly.pen;
    s->line_width = *width;
    s->fill_style = oval ? v->oval.fill : v->poly.fill;
    const int16_t *c = oval ? v->oval.clr : v->poly.clr;
    // The dialog's copy must follow the object's colour. The next apply writes `edited` to the
    // state, and a colour left from an earlier object would otherwise replace this one.
    AnnotLineDialog *ld = AnnotLineDialog::the();
    for (int i = 0; i < 3; i++) {
        s->style_colour[i] = c[i];
        if (ld)
            ld->edited[i] = c[i];
    }
}

// The creation form: the style prepared for a new object of the type.
void fill_creation(AnnotDataStruct *s, int type) {
    set_title("line_type", type < 1 ? "" : type_name(type));
    if (type == VOBJ_POLY) {
        enable("line_spline", true);
        enable("line_polyclose", true);
        enable("line_arrow_start", false);
        enable("line_arrow_end", false);
        set_toggle("line_polyclose", 0);
    } else if (type == VOBJ_POLYGON) {
        for (const char *n :
             {"line_spline", "line_polyclose", "line_arrow_start", "line_arrow_end"})
            enable(n, true);
        set_toggle("line_polyclose", 1);
    } else {
        set_toggle("line_polyclose", 0);
        for (const char *n :
             {"line_spline", "line_polyclose", "line_arrow_start", "line_arrow_end"})
            enable(n, false);
    }
    set_toggle("line_spline", 0);
    // The current object, if there is one, supplies the width shown. For a type with no width here
    // the function returns, and the page toggle keeps its value.
    if (const VectorObject *c = s->current_object) {
        switch (c->type) {
        case VOBJ_POLY:
        case VOBJ_BOX:
        case VOBJ_POLYGON:
            show_width(c->poly.width);
            break;
        case VOBJ_OVAL:
            show_width(c->oval.width);
            break;
        default:
            return;
        }
    }
    set_toggle("line_page_relative", s->page_relative);
}

// The selection form; false when the fill ends early (no set).
bool fill_selection(AnnotDataStruct *s, int *pen, float *width) {
    // The set belongs to this function, so each way out has to destroy it.
    vdomainObjectSet *set = s->domain ? vdomainGetObjectSet(s->domain, s->selection) : nullptr;
    const size_t n = set ? set->objects.size() : 0;
    if (n == 1) {
        auto *data = static_cast<AnnotItemData *>(set->objects[0]->data);
        VectorObject *v = data ? data->object : nullptr;
        // An item without a vector object has no style to show, so the creation form with a blank
        // type name takes its place.
        if (!v) {
            vdomainDestroyObjectSet(set);
            fill_creation(s, 0);
            return true;
        }
        set_title("line_type", type_name(v->type));
        set_toggle("line_page_relative", v->page_flag);
        switch (v->type) {
        case VOBJ_POLY:
        case VOBJ_POLYGON:
            enable("line_polyclose", true);
            enable("line_spline", true);
            // These two toggles are read from the state and not from `v`: the curve flag that
            // annot_line_apply stores, and the type of the current object.
            set_toggle("line_spline", s->curve);
            set_toggle("line_polyclose",
                       s->current_object && s->current_object->type == VOBJ_POLYGON);
            show_width(v->poly.width);
            take_style(s, v, pen, width);
            s->line_style = *pen;
            if (v->type == VOBJ_POLY) {
                enable("line_arrow_start", true);
                enable("line_arrow_end", true);
                set_arrow_toggles(v->poly.line_tag);
            } else {
                // Arrowheads are offered only for an open polyline; for a polygon both toggles are
                // switched off and cleared.
                enable("line_arrow_start", false);
                enable("line_arrow_end", false);
                set_arrow_toggles(0);
            }
            break;
        case VOBJ_BOX:
        case VOBJ_OVAL:
            set_arrow_toggles(0);
            for (const char *i :
                 {"line_spline", "line_polyclose", "line_arrow_start", "line_arrow_end"})
                enable(i, false);
            show_width(v->type == VOBJ_OVAL ? v->oval.width : v->poly.width);
            take_style(s, v, pen, width);
            s->line_style = *pen;
            break;
        // No style is taken from the remaining types, such as text or groups. Pen and width keep
        // the values the caller passed in, and the preset menu is disabled as well.
        default:
            set_arrow_toggles(0);
            for (const char *i : {"line_spline", "line_polyclose", "line_width_list",
                                  "line_arrow_start", "line_arrow_end"})
                enable(i, false);
            break;
        }
    } else {
        set_title("line_type", "multiple objects");
        enable("line_spline", true);
        enable("line_polyclose", false);
        enable("line_arrow_start", false);
        enable("line_arrow_end", false);
        if (n == 0) {
            // With nothing selected the stored width is shown, as it is the one an edit will go on
            // changing.
            print_width(s->line_width);
            if (voptionmenu *m = width_menu())
                voptionmenuSetSelection(m, annot_line_preset_entry(s->line_width));
        } else {
            // Objects of differing style have no common row, so fill and pen become -1 and
            // select_row leaves both lists empty. annot_line_apply takes over a list row only when
            // it is 0 or more, so the -1 stays until the user picks something.
            set_title("line_width", "0 (various)");
            s->fill_style = -1;
            *pen = -1;
        }
        set_toggle("line_page_relative", s->page_relative);
    }
    if (set)
        vdomainDestroyObjectSet(set);
    return true;
}

vbool close_hook(vwindow *) {
    annot_line_dialog_close();
    return 0;
}

// A row chosen in the pen or pattern list becomes the state's `style`; its detail item is
// redrawn and the change applied.
void style_selected(vdialogItem *i, int code, int AnnotDataStruct::*style, const char *detail,
                    bool StyleChangeFlags::*flag) {
    // The member pointers let the pen and pattern lists share this code. Notices other than a
    // selection are ignored, as is a selection that leaves no row chosen.
    AnnotDataStruct *s = annot_current();
    AnnotLineDialog *ld = AnnotLineDialog::the();
    auto *l = dynamic_cast<vlistview *>(i);
    if (!s || !ld || !l || code != vnotifySELECT)
        return;
    const int row = vlistviewGetSelectedRow(l);
    if (row < 0)
        return;
    s->*style = row;
    redraw(detail);
    // Has to precede the apply: apply_by_type writes pen and fill only when their flag is set,
    // even for a single object.
    ld->changed.*flag = true;
    annot_line_apply();
}

void pen_selected(vdialogItem *i, vevent *, int code) {
    style_selected(i, code, &AnnotDataStruct::line_style, "pen_detail", &StyleChangeFlags::pen);
}

void pattern_selected(vdialogItem *i, vevent *, int code) {
    style_selected(i, code, &AnnotDataStruct::fill_style, "pattern_detail",
                   &StyleChangeFlags::fill);
}

void width_entered(vdialogItem *i, vevent *, int code) {
    AnnotLineDialog *ld = AnnotLineDialog::the();
    // A commit counts only while this dialog has the focus; one that arrives when another window
    // has it changes nothing.
    if (code != vnotifyCOMMIT || !ld || vwindowGetFocusWindow() != ld->dialog)
        return;
    auto *t = dynamic_cast<vtextitem *>(i);
    if (!t)
        return;
    // The value read here only moves the preset menu. annot_line_apply reads the text item again
    // through read_width.
    const double w = g_get_as_float(t, 1.0);
    if (voptionmenu *m = width_menu())
        voptionmenuSetSelection(m, annot_line_preset_entry(w));
    ld->changed.width = true;
    annot_line_apply();
}

// Switching the default on stores -1 in all three components of both the dialog's and the state's
// colour. Switching it off starts again from the state's `colour`. The caller has already set the
// colour flag that lets the apply reach the objects.
void default_colour_toggled(AnnotLineDialog *ld, AnnotDataStruct *s) {
    int16_t *edited = ld->edited;
    if (toggle_value("line_default_colour")) {
        for (int i = 0; i < 3; i++)
            edited[i] = s->style_colour[i] = -1;
        set_title("line_color_text", "default");
        init_chooser(s, edited);
    } else {
        for (int i = 0; i < 3; i++)
            edited[i] = s->colour[i];
        init_chooser(s, edited);
    }
    ld->colour_change = 1;
    annot_line_apply();
}

// The selectors are the numbers in the command table of annot_line_dialog_create, so the two must
// be changed together; line_polyclose, for example, sends 6.
int command(vcommand *c, vobject *) {
    AnnotDataStruct *s = annot_current();
    AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!ld)
        return 1;
    StyleChangeFlags &changed = ld->changed;
    switch (vcommandGetSelector(c)) {
    case 0:
        changed = {};
        vdialogClose(ld->dialog);
        break;
    case 1:
        g_ksm_help(nullptr, "ANNOT_LINE");
        break;
    case 2: {
        const int n = width_menu() ? voptionmenuGetSelection(width_menu()) : 0;
        // Entry 0 is the blank one and leaves the width text alone. Entry 7 prints widths[6], 7.5,
        // into the text item, which is where annot_line_apply reads the width from.
        if (n > 0 && n <= 10)
            print_width(annot_line_preset_widths[n - 1]);
        changed.width = true;
        annot_line_apply();
        break;
    }
    case 3:
        changed.curved = true;
        annot_line_apply();
        break;
    case 4:
    case 5:
        // Both arrow toggles share one flag, because the object stores them as one value that is
        // rebuilt from both.
        changed.arrows = true;
        annot_line_apply();
        break;
    case 6:
        changed.closed = true;
        annot_line_apply();
        break;
    case 7:
        changed.colour = true;
        if (s)
            default_colour_toggled(ld, s);
        break;
    case 8:
        changed.page = true;
        annot_line_apply();
        break;
    default:
        break;
    }
    return 1;
}

// The white rule: pure white is stored as 254, 254, 254.
void avoid_white(int16_t c[3]) {
    if (c[0] == 255 && c[1] == 255 && c[2] == 255)
        c[0] = c[1] = c[2] = 254;
}

void write_colour(AnnotDataStruct *s, int16_t out[3]) {
    // The state's own colour is adjusted, not just the copy, so state and object agree. Only 255,
    // 255, 255 is altered; 255, 255, 254 and the default of -1 pass through as they are.
    avoid_white(s->style_colour);
    for (int i = 0; i < 3; i++)
        out[i] = s->style_colour[i];
}

// The caller ensures that `v` is a polyline, polygon or box, since everything is written through
// the poly member. Colour, fill, pen and width need their flag, while closing and curving are also
// written whenever a single object is selected (`full`).
void restyle_line(AnnotDataStruct *s, vdomainObject *c, VectorObject *v, int top, bool full,
                  const StyleChangeFlags &changed) {
    if (changed.colour)
        write_colour(s, v->poly.clr);
    if (changed.fill)
        v->poly.fill = s->fill_style;
    if (changed.pen)
        v->poly.pen = s->line_style;
    if (changed.width)
        v->poly.width = s->line_width;
    if (v->type == VOBJ_BOX)
        return;
    // The closed toggle decides the type as well: on makes a polygon, off a polyline. Only v->type
    // changes here, so it can differ from c->type, and apply_by_type therefore tests v->type
    // before it writes poly fields.
    if (full || changed.closed) {
        const int closed = toggle_value("line_polyclose");
        v->poly.closed = closed;
        v->type = closed ? VOBJ_POLYGON : VOBJ_POLY;
    }
    // Members of a group arrive with `top` 0 and stop here, so the curve and the domain bounds are
    // worked out only for a selected object itself.
    if (top != 1 || !(full || changed.curved))
        return;
    v->poly.curved = toggle_value("line_spline");
    const int ct = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    if (s->curve && v->poly.npts > kMaxCurvePoints)
        g_pop_warning(nullptr,
                      "Warning: there are too many points in one of the selected objects for the "
                      "object to be splined.\n\nNumber of point in object %d, maximum permitted "
                      "for curve generation %d.\n\nThe curved toggle has been ignored for this "
                      "object.",
                      v->poly.npts, kMaxCurvePoints);
    // A line of too many points gets no curve and stays straight.
    if (v->poly.npts > kMaxCurvePoints)
        v->poly.curved = 0;
    v_set_spline(v, ct, v->poly.curved);
    // The object's own bounds are renewed first, because their corners are read below to build the
    // rectangle in the domain. With a dshdr the rotated form is used, otherwise the plain one in
    // the coordinate type chosen above.
    if (s->dshdr)
        v_set_rotated_bounds(v, s->dshdr);
    else
        v_set_bounds(v, ct);
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, v->x1, v->y1, &ax, &ay, 0, v->page_flag);
    annot_point_convert(s, v->x2, v->y2, &bx, &by, 0, v->page_flag);
    // The rectangle grows by the line width in pixels on each side, so a thick line fits. Corners
    // converted to (100, 200) and (160, 140), with width 2 and 1.5 pixels a point, give grow 3 and
    // the rectangle x 97, y 137, 66 wide, 66 high. The second corner supplies the top, as y runs
    // downwards after conversion.
    const int grow = static_cast<int>(v->poly.width * s->points_to_pixels);
    vrect r{static_cast<short>(static_cast<int>(ax) - grow),
            static_cast<short>(static_cast<int>(by) - grow),
            static_cast<short>(static_cast<int>(bx - ax) + 2 * grow),
            static_cast<short>(static_cast<int>(ay - by) + 2 * grow)};
    // domain_change is 0 only during this call. It is then set to 1 outright, not restored to its
    // earlier value.
    s->domain_change = 0;
    annot_set_object_bounds(s, c, r);
    s->domain_change = 1;
}

// `type` picks the case and may differ from v->type for a selected object. `top` is 1 for the
// selected object and 0 for group members, and `count` is the size of the selection.
void apply_by_type(AnnotDataStruct *s, vdomainObject *c, VectorObject *v, int type, int top,
                   int count, const StyleChangeFlags &changed) {
    const bool full = count == 1;
    switch (type) {
    case VOBJ_POLY:
        if (full || changed.arrows) {
            const int first = toggle_value("line_arrow_start"),
                      last = toggle_value("line_arrow_end");
            // Start alone gives 2, end alone 1 and both 3, the coding set_arrow_toggles reads. The
            // state keeps the value too, even when `v` is no line and cannot take it.
            const int arrows = (first ? 2 : 0) | (last ? 1 : 0);
            if (v->type == VOBJ_POLY || v->type == VOBJ_POLYGON)
                v->poly.line_tag = arrows;
            s->arrowheads = arrows;
        }
        // A polyline still needs the styling that boxes and polygons get.
        [[fallthrough]];
    case VOBJ_BOX:
    case VOBJ_POLYGON:
        if (v->type == VOBJ_POLY || v->type == VOBJ_POLYGON || v->type == VOBJ_BOX)
            restyle_line(s, c, v, top, full, changed);
        break;
    case VOBJ_OVAL:
        if (changed.colour)
            write_colour(s, v->oval.clr);
        if (changed.fill)
            v->oval.fill = s->fill_style;
        if (changed.pen)
            v->oval.pen = s->line_style;
        if (changed.width)
            v->oval.width = s->line_width;
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        if (changed.colour)
            write_colour(s, v->text.clr);
        break;
    case VOBJ_POINT:
        if (changed.colour)
            write_colour(s, v->point.clr);
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // Groups can nest, so each member goes through the same function under its own type. With
        // `top` 0 the members skip the curve, bounds and page steps.
        for (VectorObject *m = v->group.first; m; m = m->next)
            apply_by_type(s, c, m, m->type, 0, count, changed);
        break;
    default:
        return;
    }
    // The flag is compared first so that the conversion runs only when the setting really differs.
    // Types that hit the default case above have returned and never get here.
    if (top == 1 && (full || changed.page) && v->page_flag != s->page_relative)
        annot_object_set_page_relative(s, v, s->page_relative);
}

} // namespace

// Returns the menu entry, which is one more than the table index because a blank entry comes
// first: 0.5 gives 1, 20 gives 10, and 2.2 gives 0. Both sides are compared as floats, the
// precision in which annot_line_apply stores the width.
int annot_line_preset_entry(double width) {
    for (int i = 0; i < 10; i++)
        if (static_cast<float>(width) == static_cast<float>(annot_line_preset_widths[i]))
            return i + 1;
    return 0;
}

vdialog *annot_line_dialog() {
    return AnnotLineDialog::the_dialog();
}

// The state may be null: the lists then start with no rows, and annot_line_dialog_show sizes them
// later. Returns null, after a warning, when the dialog cannot be loaded.
vdialog *annot_line_dialog_create(AnnotDataStruct *s) {
    annot_style_item_classes_init();
    vdialog *d = g_dialog_plus("annot_line_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s",
                      "Unable to open line style window.\nNot located in resource file.");
        return nullptr;
    }
    // Must come before the first lookup, since list, item and width_menu all search the adopted
    // dialog.
    AnnotLineDialog::adopt(d);
    if (vlistview *pens = list("PenList")) {
        vdialogItemSetNotify(pens, &pen_selected);
        vlistviewSetCellDrawProc(pens, &annot_pen_list_draw_row);
        vlistviewSetSelectMode(pens, vlistviewSELECT_SINGLE);
        vlistviewSetDimensions(pens, s ? static_cast<int>(s->pens.size()) : 0, 1);
    }
    if (vlistview *patterns = list("PatList")) {
        vdialogItemSetNotify(patterns, &pattern_selected);
        vlistviewSetCellDrawProc(patterns, &annot_pattern_list_draw_row);
        vlistviewSetSelectMode(patterns, vlistviewSELECT_SINGLE);
        vlistviewSetDimensions(patterns, s ? static_cast<int>(s->patterns.size()) : 0, 1);
    }
    if (voptionmenu *m = width_menu()) {
        vmenu *menu = vmenuCreate();
        // The blank item stands for a width outside the presets and shifts the others by one, so
        // entry n holds widths[n - 1]. The initial entry 2 is therefore width 1.0.
        vmenuAppendItem(menu, vmenuItemCreate(""));
        for (double w : annot_line_preset_widths) {
            char buf[32];
            snprintf(buf, sizeof buf, "%.1lf", w);
            vmenuAppendItem(menu, vmenuItemCreate(buf));
        }
        voptionmenuSetMenu(m, menu);
        voptionmenuSetSelection(m, 2);
    }
    g_window_place(d, nullptr, 6, 6);
    // These are static because the static command table keeps their addresses beyond this call.
    static vname names[9] = {
        vnameInternGlobal("line_close"),        vnameInternGlobal("line_help"),
        vnameInternGlobal("line_width_list"),   vnameInternGlobal("line_spline"),
        vnameInternGlobal("line_arrow_start"),  vnameInternGlobal("line_arrow_end"),
        vnameInternGlobal("line_polyclose"),    vnameInternGlobal("line_default_colour"),
        vnameInternGlobal("line_page_relative")};
    static const g_command_entry table[] = {
        {&names[0], 0, ('c' << 16) | 8}, {&names[1], 1, ('h' << 16) | 8},
        {&names[2], 2, ('w' << 16) | 8}, {&names[3], 3, ('u' << 16) | 8},
        {&names[4], 4, ('s' << 16) | 8}, {&names[5], 5, ('e' << 16) | 8},
        {&names[6], 6, ('o' << 16) | 8}, {&names[7], 7, 0},
        {&names[8], 8, ('p' << 16) | 8}, {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, &command);
    if (vdialogItem *w = item("line_width"))
        vdialogItemSetNotify(w, &width_entered);
    vwindowSetCloseHook(d, &close_hook);
    g_set_icon(d, "Line", 0);
    vwindowSetTitle(d, "Line Style");
    g_show_raised(d);
    return d;
}

// Creates the dialog on first use and reopens or restores it as needed, for states of kind 0 or 1
// only. `o` merely chooses between the two forms; the selection form reads its object from the
// selection set. `type` matters only when `o` is null.
void annot_line_dialog_show(AnnotDataStruct *s, VectorObject *o, int type, int raise) {
    if (!s || (s->kind != 0 && s->kind != 1))
        return;
    if (!AnnotLineDialog::the() && !annot_line_dialog_create(s))
        return;
    AnnotLineDialog *ld = AnnotLineDialog::the();
    vdialog *dialog = ld->dialog;
    if (!vwindowIsOpen(dialog))
        g_show_raised(dialog);
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    if (raise == 1)
        vwindowRaise(dialog);
    // The lists follow the tables of the annotation shown.
    if (vlistview *pens = list("PenList");
        pens && vlistviewGetRowCount(pens) != static_cast<int>(s->pens.size()))
        vlistviewSetDimensions(pens, static_cast<int>(s->pens.size()), 1);
    if (vlistview *pats = list("PatList");
        pats && vlistviewGetRowCount(pats) != static_cast<int>(s->patterns.size()))
        vlistviewSetDimensions(pats, static_cast<int>(s->patterns.size()), 1);
    // Comes before the fill, because it enables items wholesale and the fill then switches off
    // those that do not suit the object.
    annot_line_dialog_enable(1);
    for (int i = 0; i < 3; i++)
        ld->edited[i] = s->style_colour[i];
    // Refilling the form drops changes that were flagged but never reached an object.
    ld->changed = {};
    // Both start from the state, so a fill that finds no single styled object leaves the width
    // unchanged; the pen alone may come back as -1.
    int pen = s->line_style;
    float width = s->line_width;
    if (o)
        fill_selection(s, &pen, &width);
    else
        fill_creation(s, type);
    select_row("PatList", s->fill_style);
    redraw("pattern_detail");
    s->line_style = pen;
    select_row("PenList", pen);
    redraw("pen_detail");
    s->line_width = width;
    // One component of -1 is enough to mean the default. The chooser then shows the state's
    // `colour`, while `edited` keeps its -1 so that a later apply does not turn the default into a
    // fixed colour.
    if (s->style_colour[0] == -1 || s->style_colour[1] == -1 || s->style_colour[2] == -1) {
        set_toggle("line_default_colour", 1);
        init_chooser(s, s->colour);
    } else {
        set_toggle("line_default_colour", 0);
        for (int i = 0; i < 3; i++)
            ld->edited[i] = s->style_colour[i];
        init_chooser(s, ld->edited);
    }
}

void annot_line_dialog_refresh() {
    AnnotLineDialog *ld = AnnotLineDialog::the();
    // The request is used up here even when the dialog is closed, so it cannot linger and swallow
    // a later refresh.
    if (ld && ld->skip_next_refresh) {
        ld->skip_next_refresh = 0;
        return;
    }
    AnnotDataStruct *s = annot_current();
    vdialog *dialog = ld ? ld->dialog : nullptr;
    // A closed or iconified dialog is left alone, because annot_line_dialog_show would open or
    // restore it. The type of -1 gives a blank type name when there is no current object.
    if (s && dialog && vwindowIsOpen(dialog) && !vwindowIsIconified(dialog))
        annot_line_dialog_show(s, s->current_object, -1, 0);
}

// Has three outcomes: everything off when inactive or of another kind, everything on for kind 0,
// and only the colour items on for kind 1.
void annot_line_dialog_enable(int active) {
    AnnotDataStruct *s = annot_current();
    AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!s || !ld)
        return;
    ld->enabled = active;
    static const char *const all[] = {"line_polyclose",
                                      "line_page_relative",
                                      "line_arrow_start",
                                      "line_arrow_end",
                                      "line_default_colour",
                                      "line_width_list",
                                      "line_spline",
                                      "line_colour",
                                      "line_arrow_label",
                                      "PenList",
                                      "PatList"};
    if (!active || (s->kind != 0 && s->kind != 1)) {
        set_title("line_type", "");
        set_title("line_width", "");
        for (const char *n : all)
            enable(n, false);
        editable("line_width", false);
        editable("line_color_text", false);
        ld->enabled = 0;
        return;
    }
    if (s->kind == 0) {
        for (const char *n : all)
            enable(n, true);
        editable("line_width", true);
        editable("line_color_text", true);
        return;
    }
    // The call to itself turns every item off and also clears `enabled`, so that field must be set
    // again afterwards or no region colour would be applied.
    annot_line_dialog_enable(0);
    ld->enabled = 1;
    enable("line_default_colour", true);
    enable("line_colour", true);
    editable("line_color_text", true);
}

// Only closes the window. The dialog stays adopted, and annot_line_dialog_show opens it again.
void annot_line_dialog_close() {
    if (vdialog *dialog = AnnotLineDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
        vdialogClose(dialog);
}

void annot_line_colour_chosen(const vcolor *colour, void *) {
    AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!colour || !ld)
        return;
    // Picking a colour ends the default, so the toggle is cleared before the new components
    // replace any -1.
    if (toggle_value("line_default_colour"))
        set_toggle("line_default_colour", 0);
    ld->edited[0] = static_cast<int16_t>(colour->r / 257);
    ld->edited[1] = static_cast<int16_t>(colour->g / 257);
    ld->edited[2] = static_cast<int16_t>(colour->b / 257);
    ld->colour_change = 1;
    ld->changed.colour = true;
    annot_line_apply();
}

// Works in two stages: the widgets are stored in the state, then the selected objects are restyled
// from it. The first stage happens without a selection too, so the style is ready for later use.
void annot_line_apply() {
    AnnotDataStruct *s = annot_current();
    // The dialog applies to the palette's state while it is the current window's.
    const DestStruct *current = app_current_window();
    AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!s || !ld || !ld->enabled || !current || s->dest != current || !s->domain)
        return;
    // The kit gives no set for an empty selection: the style is still stored.
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    for (int i = 0; i < 3; i++)
        s->style_colour[i] = ld->edited[i];
    s->line_width = static_cast<float>(read_width());
    s->page_relative = toggle_value("line_page_relative");
    s->curve = toggle_value("line_spline");
    // An empty list selection keeps the stored style instead of overwriting it with a negative
    // row.
    if (vlistview *l = list("PatList"); l && vlistviewGetSelectedRow(l) >= 0)
        s->fill_style = vlistviewGetSelectedRow(l);
    if (vlistview *l = list("PenList"); l && vlistviewGetSelectedRow(l) >= 0)
        s->line_style = vlistviewGetSelectedRow(l);
    // The change flags survive this exit, since no object has received them yet.
    if (!set || !s->current_object) {
        if (set)
            vdomainDestroyObjectSet(set);
        return;
    }
    annot_refresh_handles(s);
    const int count = static_cast<int>(set->objects.size());
    vrect area{0, 0, 0, 0};
    bool first = true;
    for (vdomainObject *c : set->objects) {
        auto *data = static_cast<AnnotItemData *>(c->data);
        // Items without a vector object are passed over, as are types above 11, the last one
        // type_name knows.
        if (!data || !data->object || c->type > 11)
            continue;
        if (count == 1)
            set_title("line_type", type_name(s->current_object->type));
        if (s->kind == 0) {
            annot_line_apply_to_object(s, c, data->object, 1, count);
        } else if (s->kind == 1) {
            annot_line_apply_region_colour(s, c, data->object, count);
        } else {
            vdomainDestroyObjectSet(set);
            return;
        }
        // The bounds are read after the restyling, which may have moved them. Taking the first
        // object's bounds whole keeps the initial zero rectangle at the origin out of the union.
        if (first)
            area = c->bounds;
        else
            vrectUnion(&area, &c->bounds, &area);
        first = false;
    }
    vdomainDestroyObjectSet(set);
    s->domain_change = 1;
    // A negative inset enlarges: a 20 by 20 area at (10, 10) becomes 28 by 28 at (6, 6).
    vrectInset(&area, -4, -4, &area);
    if (s->view)
        vdomainviewInvalRect(s->view, &area, 0);
    annot_selection_marks_refresh(s);
    s->modified = 1;
    // Cleared only after the loop, because every object of the selection reads the same flags.
    ld->changed = {};
    // This must be settled before notify_change, so that a refresh set off by the notice already
    // finds the right value.
    if (ld->colour_change)
        ld->colour_change = 0;
    else
        ld->skip_next_refresh = 1;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

void annot_line_apply_to_object(AnnotDataStruct *s, vdomainObject *c, VectorObject *v, int top,
                                int count) {
    const AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!s || !c || !v || !s->current_object || !ld)
        return;
    // A selected object is handled by its domain type, a member by its vector type, since a member
    // has no domain object of its own and `c` is the enclosing one.
    apply_by_type(s, c, v, top == 1 ? c->type : v->type, top, count, ld->changed);
}

void annot_line_apply_region_colour(AnnotDataStruct *s, vdomainObject *c, VectorObject *v,
                                    int count) {
    const AnnotLineDialog *ld = AnnotLineDialog::the();
    if (!s || !v || !s->current_object || !c || !ld)
        return;
    // Regions take nothing but the colour, and only boxes and polygons count. A single region gets
    // it on every apply; with several, an unchanged colour is not written, so they keep their
    // different colours.
    if ((c->type == VOBJ_BOX || c->type == VOBJ_POLYGON) && (count == 1 || ld->changed.colour))
        write_colour(s, v->poly.clr);
}
