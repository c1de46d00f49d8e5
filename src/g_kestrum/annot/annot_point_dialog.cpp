// The point style dialog and the application of its style to the selected objects.
#include "annot_point_dialog.h"

#include "annot_classes.h"
#include "annot_handles.h"
#include "annot_page_relative.h"
#include "notify.h"

#include "kestrum/vector/vector_object.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

namespace {

// The point style dialog's object, kept by the dialog: the colour being edited.
struct AnnotPointDialog : g_single_dialog<AnnotPointDialog> {
    using g_single_dialog::g_single_dialog;
    // A working copy of the colour, which annot_point_style_apply copies into the state. A channel
    // of -1 stands for the default colour.
    int16_t edited[3] = {-1, -1, -1};
};

// Looks the item up afresh on each call, so no item pointer is held after the dialog has gone.
template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(AnnotPointDialog::the_dialog(), name);
}
vtoggle *toggle(const char *name) {
    return item<vtoggle>(name);
}
vtextitem *colour_text() {
    return item<vtextitem>("point_colour_text");
}
void set_toggle(const char *name, int on) {
    if (vtoggle *t = toggle(name))
        vtoggleSetValue(t, on ? 1 : 0);
}
// A toggle that can't be found reads as off.
int toggle_value(const char *name) {
    vtoggle *t = toggle(name);
    return t ? vtoggleGetValue(t) : 0;
}
void set_type(const char *text) {
    if (vdialogItem *i = item("point_type"))
        vdialogItemSetTitle(i, text);
}

// A channel of 0 to 255 (or -1) on the kit's 16-bit scale, truncated toward zero.
unsigned short to_kit(int c) {
    // 65535 / 255 is exactly 257, so 128 becomes 32896 and 255 becomes 65535. A channel of -1
    // gives -257, which wraps to 65279 in the unsigned result.
    return static_cast<unsigned short>(c * 65535 / 255);
}

// The chooser reports back through annot_point_colour_chosen, which ignores the state passed here
// as data and works through annot_current instead.
void init_chooser(AnnotDataStruct *s, const int16_t c[3]) {
    g_color_chooser_set_gui(colour_text(), item("point_colour"), &annot_point_colour_chosen,
                            to_kit(c[0]), to_kit(c[1]), to_kit(c[2]), s);
}

vbool close_hook(vwindow *) {
    annot_point_dialog_close();
    return 0;
}

// The case numbers are the selectors given in the table of annot_point_dialog_create; the two have
// to change together.
int command(vcommand *c, vobject *) {
    switch (vcommandGetSelector(c)) {
    case 0:
        annot_point_dialog_close();
        break;
    case 1:
        g_ksm_help(nullptr, "ANNOT_POINT");
        break;
    case 2:
        annot_point_default_colour_toggled();
        break;
    // The page-relative toggle needs no handler of its own, because applying the style reads the
    // toggle for each object.
    case 3:
        annot_point_style_apply();
        break;
    default:
        break;
    }
    return 1;
}

// Gives a pointer into the object itself, so writing through it changes the object. Null means the
// type has no colour handled here, and recolour then leaves it alone.
int16_t *colour_of(VectorObject *v) {
    switch (v->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        return v->poly.clr;
    case VOBJ_OVAL:
        return v->oval.clr;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        return v->text.clr;
    case VOBJ_POINT:
        return v->point.clr;
    default:
        return nullptr;
    }
}

// Groups, symbols and icons are walked member by member, to any depth, so a nested object takes
// the colour too. Channels of -1 are written like any others and put the members back on the
// default.
void recolour(AnnotDataStruct *s, VectorObject *v) {
    if (v->type == VOBJ_GROUP || v->type == VOBJ_SYMBOL || v->type == VOBJ_ICON) {
        for (VectorObject *m = v->group.first; m; m = m->next)
            recolour(s, m);
        return;
    }
    if (int16_t *c = colour_of(v))
        for (int i = 0; i < 3; i++)
            c[i] = s->style_colour[i];
}

} // namespace

vdialog *annot_point_dialog() {
    return AnnotPointDialog::the_dialog();
}

vdialog *annot_point_dialog_create() {
    g_opmenu_init();
    vdialog *d = g_dialog_plus("annot_point_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s",
                      "Unable to open point style window.\nNot located in resource file");
        return nullptr;
    }
    // Adopting makes the_dialog() return this window, and the item lookups depend on that.
    AnnotPointDialog::adopt(d);
    g_window_place(d, nullptr, 6, 6);
    g_show_raised(d);
    // The command table keeps the addresses of these names, so both are static and the names are
    // set up first.
    static vname names[4] = {vnameInternGlobal("point_close"), vnameInternGlobal("point_help"),
                             vnameInternGlobal("point_default_colour"),
                             vnameInternGlobal("point_page_relative")};
    static const g_command_entry table[] = {{&names[0], 0, ('c' << 16) | 8},
                                            {&names[1], 1, ('h' << 16) | 8},
                                            {&names[2], 2, 0},
                                            {&names[3], 3, 0},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, &command);
    vwindowSetCloseHook(d, &close_hook);
    g_set_icon(d, "Point", 0);
    vwindowSetTitle(d, "Point Style");
    return d;
}

int annot_point_dialog_show(AnnotDataStruct *s, VectorObject *o, int, int raise) {
    if (!s)
        return 0;
    // These kinds leave before the dialog is made, so asking for it never creates a window for
    // them.
    if (s->kind == 1 || s->kind == 2)
        return 1;
    if (!AnnotPointDialog::the() && !annot_point_dialog_create())
        return 0;
    AnnotPointDialog *pd = AnnotPointDialog::the();
    vdialog *dialog = pd->dialog;
    if (!app_current_window()) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return 0;
    }
    if (!vwindowIsOpen(dialog))
        g_show_raised(dialog);
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    if (raise == 1)
        vwindowRaise(dialog);
    if (!o) {
        set_toggle("point_page_relative", s->page_relative);
        if (s->current_object)
            set_type("point");
    } else {
        if (!s->domain)
            return 0;
        // The kit gives no set for an empty selection; the form is filled all the same.
        vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
        set_toggle("point_page_relative", s->page_relative);
        const VectorObject *c = s->current_object;
        // The type indexes the name table, so it is checked against 0 to 11 first; no object or
        // another type shows an empty text.
        set_type(c && c->type >= 0 && c->type <= 11 ? annot_object_type_names[c->type] : "");
        if (set)
            vdomainDestroyObjectSet(set);
    }
    // Loading the working copy here means that a later apply, for instance from the page-relative
    // toggle, writes back the colour that was current and not one left from an earlier object.
    for (int i = 0; i < 3; i++)
        pd->edited[i] = s->style_colour[i];
    // One channel of -1 is enough to count as the default. The chooser then starts from the
    // state's current colour, which is also what gets edited if the default is switched off.
    if (s->style_colour[0] == -1 || s->style_colour[1] == -1 || s->style_colour[2] == -1) {
        set_toggle("point_default_colour", 1);
        init_chooser(s, s->colour);
    } else {
        set_toggle("point_default_colour", 0);
        init_chooser(s, s->style_colour);
    }
    return 1;
}

void annot_point_dialog_refresh() {
    AnnotDataStruct *s = annot_current();
    vdialog *dialog = AnnotPointDialog::the_dialog();
    // annot_point_dialog_show would open a closed dialog and restore an iconified one, so a
    // refresh goes ahead only when the dialog is already on screen. Raise is 0 to leave the window
    // order alone.
    if (s && dialog && vwindowIsOpen(dialog) && !vwindowIsIconified(dialog))
        annot_point_dialog_show(s, s->current_object, -1, 0);
}

void annot_point_dialog_enable(int active) {
    vdialog *dialog = AnnotPointDialog::the_dialog();
    if (!dialog || !vwindowIsOpen(dialog))
        return;
    for (const char *n : {"point_page_relative", "point_default_colour", "point_colour"})
        g_item_set_enabled(item(n), active);
    if (vtextitem *t = colour_text()) {
        if (active) {
            vtextitemSetStatic(t, 0);
            vtextitemSetEditable(t, 1);
        } else {
            vtextitemSetStatic(t, 1);
        }
    }
}

void annot_point_dialog_close() {
    if (vdialog *dialog = AnnotPointDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
        vdialogClose(dialog);
}

// Switching the default on sets each channel to -1; switching it off starts from the state's
// current colour. Both ways end in annot_point_style_apply, so the selection changes at once.
void annot_point_default_colour_toggled() {
    AnnotDataStruct *s = annot_current();
    AnnotPointDialog *pd = AnnotPointDialog::the();
    if (!s || !pd)
        return;
    int16_t *edited = pd->edited;
    if (toggle_value("point_default_colour")) {
        for (int i = 0; i < 3; i++)
            edited[i] = s->style_colour[i] = -1;
        if (vtextitem *t = colour_text())
            vtextitemSetText(t, "default");
        init_chooser(s, edited);
        // The chooser's text shows the default, not the numbers it was given.
        if (vtextitem *t = colour_text())
            vtextitemSetText(t, "default");
    } else {
        for (int i = 0; i < 3; i++)
            edited[i] = s->colour[i];
        init_chooser(s, edited);
    }
    annot_point_style_apply();
}

void annot_point_colour_chosen(const vcolor *colour, void *) {
    AnnotPointDialog *pd = AnnotPointDialog::the();
    if (!colour || !pd)
        return;
    int16_t *edited = pd->edited;
    // Picking a colour ends the default, so the toggle has to follow.
    if (toggle_value("point_default_colour"))
        set_toggle("point_default_colour", 0);
    // Undoes to_kit exactly: 200 went out as 51400, and 51400 / 257 is 200 again. The largest
    // value, 65535, gives 255.
    edited[0] = static_cast<int16_t>(colour->r / 257);
    edited[1] = static_cast<int16_t>(colour->g / 257);
    edited[2] = static_cast<int16_t>(colour->b / 257);
    annot_point_style_apply();
}

void annot_point_style_apply() {
    AnnotDataStruct *s = annot_current();
    const AnnotPointDialog *pd = AnnotPointDialog::the();
    // The set belongs to this function, and each return after the null test destroys it first.
    // With no set nothing is changed, not even the state's style colour.
    vdomainObjectSet *set = pd ? annot_selection_set(s) : nullptr;
    if (!set)
        return;
    // The state's colour has to be set before the loop, because recolour reads it from there. It
    // is also kept when there is no current object to restyle.
    for (int i = 0; i < 3; i++)
        s->style_colour[i] = pd->edited[i];
    if (!s->current_object) {
        vdomainDestroyObjectSet(set);
        return;
    }
    // Kept because restyling can change the bounds: the redraw at the end covers the old and the
    // new rectangle together.
    const vrect old = s->selection_rect;
    bool first = true;
    for (vdomainObject *c : set->objects) {
        auto *data = static_cast<AnnotItemData *>(c->data);
        // Items without an object, or with a type above 11, are passed over and don't count
        // towards the new selection rectangle.
        if (!data || !data->object || c->type > 11)
            continue;
        if (s->kind != 0) {
            vdomainDestroyObjectSet(set);
            return;
        }
        annot_point_style_apply_to_object(s, c, data->object, 1);
        // The first styled item replaces the rectangle and the later ones extend it; otherwise the
        // old selection area would remain part of the union.
        if (first)
            s->selection_rect = c->bounds;
        else
            vrectUnion(&s->selection_rect, &c->bounds, &s->selection_rect);
        first = false;
    }
    vdomainDestroyObjectSet(set);
    // The handles are first cleared with null, then the area is invalidated, and only then are
    // handles set for the new rectangle.
    annot_selection_box_handles(s, nullptr);
    vrect area{};
    vrectUnion(&s->selection_rect, &old, &area);
    if (s->view)
        vdomainviewInvalRect(s->view, &area, 0);
    annot_selection_box_handles(s, &s->selection_rect);
    s->modified = 1;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

void annot_point_style_apply_to_object(AnnotDataStruct *s, vdomainObject *, VectorObject *v, int) {
    if (!s || !v || !s->current_object)
        return;
    s->page_relative = toggle_value("point_page_relative");
    // Objects already in the wanted mode are left out, so their coordinates aren't converted
    // again.
    if (v->page_flag != s->page_relative)
        annot_object_set_page_relative(s, v, s->page_relative);
    // Exact white is stored as 254, 254, 254, while (255, 255, 254) stays as it is. This comes
    // before recolour so that the objects get the changed value. The dialog's own copy keeps 255,
    // so each apply makes the change anew.
    if (s->style_colour[0] == 255 && s->style_colour[1] == 255 && s->style_colour[2] == 255)
        s->style_colour[0] = s->style_colour[1] = s->style_colour[2] = 254;
    recolour(s, v);
}
