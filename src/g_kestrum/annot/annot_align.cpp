// The Map Composition Alignment dialog.
#include "annot_align.h"

#include "annot_entry.h"
#include "notify.h"

#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Aligns the selected annotation objects by moving each until its edge or centre meets that of the
// rectangle around them all. A toggle stores its choice in the dialog's object and applies it at
// once; a completed alignment puts the toggles back to "as is", so a choice acts once.
// annot_align_update counts the selection, enables the controls from two objects upward and fills
// these extents in object coordinates, while the moves use the items' own bounds. Opening the
// dialog again reuses the existing one, and annot_align_refresh takes the same route.
AnnotSelectionExtents annot_selection_extents{};

namespace {

// The Map Composition Alignment dialog's object, kept by the dialog: the alignment chosen since
// the last one applied (0 as is; 1 top or left, 2 bottom or right, 3 centre).
struct AnnotAlignDialog : g_single_dialog<AnnotAlignDialog> {
    using g_single_dialog::g_single_dialog;
    int vertical = 0, horizontal = 0;
};

// The order matters: vertical toggles come first, and reset_toggles relies on the "as is" ones
// being at 0 and 4.
constexpr const char *kToggles[8] = {"annot_align_vert_as_is", "annot_align_vert_top",
                                     "annot_align_vert_bot",   "annot_align_vert_center",
                                     "annot_align_horz_as_is", "annot_align_horz_left",
                                     "annot_align_horz_right", "annot_align_horz_center"};

template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(AnnotAlignDialog::the_dialog(), name);
}

// Covers OK and the two toggle groups only, so Cancel and Help keep working with too small a
// selection.
void annot_align_enable(int on) {
    for (const char *n : {"annot_align_ok", "annot_align_vertical", "annot_align_horizontal"})
        g_item_set_enabled(item(n), on);
}

void annot_align_update() {
    AnnotDataStruct *s = annot_current();
    vdomainObjectSet *set = annot_selection_set(s);
    if (!set)
        return;
    char text[32];
    snprintf(text, sizeof text, "%d", static_cast<int>(set->objects.size()));
    if (vdialogItem *num = item("annot_align_num"))
        vdialogItemSetTitle(num, text);
    // One object has nothing to be aligned to. The extents keep their earlier values in this case.
    if (set->objects.size() < 2) {
        annot_align_enable(0);
        vdomainDestroyObjectSet(set);
        return;
    }
    annot_align_enable(1);
    AnnotSelectionExtents &e = annot_selection_extents;
    bool first = true;
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        // Items of type 12 and above, or without a vector object, add nothing to the extents,
        // though they are part of the number shown.
        if (o->type >= 12 || !data || !data->object)
            continue;
        const VectorObject *v = data->object;
        // The first usable object starts the extents and settles the page flag. Objects with a
        // different flag are left out below.
        if (first) {
            e.page_flag = v->page_flag;
            e.left = v->x1;
            e.top = v->y1;
            e.right = v->x2;
            e.bottom = v->y2;
            first = false;
        } else if (v->page_flag == e.page_flag) {
            e.left = std::min(e.left, v->x1);
            // Object y grows upward, so the top is the largest value and the bottom the smallest:
            // objects spanning 10 to 40 and 20 to 55 give top 55 and bottom 10.
            e.top = std::max(e.top, v->y1);
            e.right = std::max(e.right, v->x2);
            e.bottom = std::min(e.bottom, v->y2);
        }
    }
    e.origin_x = e.left;
    e.origin_y = e.top;
    vdomainDestroyObjectSet(set);
}

// Tells whether a vector object may be aligned, and renews the bounds of composite objects on the
// way. Members are handled before the object that holds them, so nested groups are done from the
// inside out. Their own results are not used: the composite is accepted in any case.
int accept_object(AnnotDataStruct *s, VectorObject *o, int v, int h) {
    switch (o->type) {
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        for (VectorObject *m = o->group.first; m; m = m->next)
            accept_object(s, m, v, h);
        if (v)
            v_set_rotated_bounds(o, s->dshdr);
        if (h)
            v_set_rotated_bounds(o, s->dshdr);
        return 1;
    default:
        return o->type >= 0 && o->type <= 11 ? 1 : 0;
    }
}

int accept_feature(AnnotDataStruct *s, vdomainObject *o, AnnotItemData *data) {
    return s && o && data && o->type == ANNOT_ITEM_ARC ? 1 : 0;
}

// Moves the items so that their edges or centres meet those of their bounding rectangle.
void align_items(AnnotDataStruct *s, const std::vector<vdomainObject *> &items, int vcode,
                 int hcode) {
    // A lone item is its own reference rectangle and could not move.
    if (items.size() < 2)
        return;
    // The reference is complete before the first move, so it stays the same for every item.
    vrect ref = items[0]->bounds;
    for (vdomainObject *o : items)
        vrectUnion(&ref, &o->bounds, &ref);
    for (vdomainObject *o : items) {
        const vrect &b = o->bounds;
        int dx = 0, dy = 0;
        // With items at x 10, width 20, and x 50, width 30, the reference runs from 10 to 80. Code
        // 3 moves the first by 80 - 30 = 50 and leaves the second; code 5 aims at 45 and moves
        // them by 25 and -20.
        if (hcode == 1)
            dx = ref.x - b.x;
        else if (hcode == 3)
            dx = (ref.x + ref.w) - (b.x + b.w);
        else if (hcode == 5)
            dx = (ref.x + ref.w / 2) - (b.x + b.w / 2);
        // Window y grows upward: the top edge is y + h.
        if (vcode == 2)
            dy = (ref.y + ref.h) - (b.y + b.h);
        else if (vcode == 4)
            dy = ref.y - b.y;
        else if (vcode == 5)
            dy = (ref.y + ref.h / 2) - (b.y + b.h / 2);
        if (dx == 0 && dy == 0)
            continue;
        // Each item has its own distance to go, so it is moved in a set that holds only itself.
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, o);
        _vdomainMoveObjects(s->domain, one, static_cast<short>(dx), static_cast<short>(dy));
        vdomainDestroyObjectSet(one);
    }
}

// The toggles and the stored choice are reset together, so what the dialog shows and what the next
// apply would do agree.
void reset_toggles() {
    for (int i = 0; i < 8; i++)
        if (auto *t = item<vtoggle>(kToggles[i]))
            vtoggleSetValue(t, i == 0 || i == 4);
    if (AnnotAlignDialog *ad = AnnotAlignDialog::the())
        ad->vertical = ad->horizontal = 0;
}

void annot_align_apply() {
    AnnotDataStruct *s = annot_current();
    const AnnotAlignDialog *ad = AnnotAlignDialog::the();
    // With both directions "as is" there is nothing to do, so OK after an alignment has already
    // been applied merely closes the dialog.
    if (!s || !s->domain || !ad || (ad->vertical == 0 && ad->horizontal == 0))
        return;
    const int vertical = ad->vertical, horizontal = ad->horizontal;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    std::vector<vdomainObject *> accepted;
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        // Kinds 0 and 1 hold vector objects. Kind 2 needs a coverage, and only its arcs are
        // accepted.
        if ((s->kind == 0 || s->kind == 1) && data && data->object) {
            if (accept_object(s, data->object, vertical, horizontal))
                accepted.push_back(o);
        } else if (s->kind == 2 && s->cover && accept_feature(s, o, data)) {
            accepted.push_back(o);
        }
    }
    // Translates the dialog's choices to the codes of align_items: vertical 1, 2, 3 become 2, 4, 5
    // and horizontal 1, 2, 3 become 1, 3, 5. The 0 for "as is" matches no case there, so that
    // direction stays put.
    const int vcode = vertical == 1 ? 2 : vertical == 2 ? 4 : vertical == 3 ? 5 : 0;
    const int hcode = horizontal == 1 ? 1 : horizontal == 2 ? 3 : horizontal == 3 ? 5 : 0;
    vrect all{0, 0, 0, 0};
    // Measured before the move. Aligned items stay within the rectangle around them, so the same
    // area serves for the redraw afterwards.
    annot_selection_rect(s->domain, &all, set);
    annot_selection_frame_clear(s);
    s->batch_move = 1;
    align_items(s, accepted, vcode, hcode);
    // The flag is forced on only while the handles are added and the area is invalidated; the
    // caller's value is put back after that.
    const int update = s->canvas_update;
    s->canvas_update = 1;
    // Grown before it is stored and invalidated, so both take in the handles as well as the
    // objects.
    annot_grow_handles(&all);
    s->selection_rect = all;
    if (s->view)
        vdomainviewInvalRect(s->view, &all, 0);
    s->canvas_update = update;
    annot_post_selection_update(s);
    vdomainDestroyObjectSet(set);
    notify_change(CHANGE_ANNOTATION, nullptr);
    reset_toggles();
}

int annot_align_command(vcommand *cmd, vobject *) {
    const int index = vcommandGetSelector(cmd);
    switch (index) {
    case 0:
        annot_align_apply();
        annot_align_close();
        break;
    case 1:
        annot_align_close();
        break;
    case 2:
        g_ksm_help(nullptr, "ANNOTATION");
        break;
    default:
        if (AnnotAlignDialog *ad = AnnotAlignDialog::the()) {
            // Selectors follow the command table: 5 stores vertical 2 (bottom) and 10 stores
            // horizontal 3 (centre). The other direction keeps its value, and the choice is
            // applied straight away below.
            if (index >= 3 && index <= 6)
                ad->vertical = index - 3;
            else if (index >= 7 && index <= 10)
                ad->horizontal = index - 7;
        }
        annot_align_apply();
        break;
    }
    return 1;
}

vbool close_hook(vwindow *) {
    annot_align_close();
    return 0;
}

} // namespace

vdialog *annot_align_dialog() {
    return AnnotAlignDialog::the_dialog();
}

void annot_align_open(DestStruct *window) {
    if (!window) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    // A window whose canvas device has a name gets no dialog, and no warning either.
    if (window->canvas && window->canvas->device && window->canvas->device->name &&
        window->canvas->device->name[0])
        return;
    // An existing dialog already has its commands and close hook, so it is only shown, raised and
    // brought up to date.
    if (vdialog *dialog = AnnotAlignDialog::the_dialog()) {
        vdialogOpen(dialog);
        g_set_title_icon(dialog);
        vwindowRaise(dialog);
        vwindowRaise(dialog);
        annot_align_update();
        return;
    }
    AnnotAlignDialog *ad =
        AnnotAlignDialog::adopt(g_dialog_plus("annot_align_dialog", __FILE__, __LINE__));
    if (!ad)
        return;
    vdialog *dialog = ad->dialog;
    g_window_place(dialog, nullptr, 6, 6);
    g_set_icon(dialog, "Align", 0);
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
    vwindowSetTitle(dialog, "Map Composition Alignment");
    // Static because the command table below stores the addresses of these names.
    static vname names[11] = {
        vnameInternGlobal("annot_align_ok"),          vnameInternGlobal("annot_align_cancel"),
        vnameInternGlobal("annot_align_help"),        vnameInternGlobal("annot_align_vert_as_is"),
        vnameInternGlobal("annot_align_vert_top"),    vnameInternGlobal("annot_align_vert_bot"),
        vnameInternGlobal("annot_align_vert_center"), vnameInternGlobal("annot_align_horz_as_is"),
        vnameInternGlobal("annot_align_horz_left"),   vnameInternGlobal("annot_align_horz_right"),
        vnameInternGlobal("annot_align_horz_center")};
    // The numbers must agree with annot_align_command, which takes 3 to 6 as vertical and 7 to 10
    // as horizontal choices. The null entry ends the table.
    static const g_command_entry table[] = {
        {&names[0], 0, 'o'}, {&names[1], 1, 'c'}, {&names[2], 2, 'h'}, {&names[3], 3, 0},
        {&names[4], 4, 0},   {&names[5], 5, 0},   {&names[6], 6, 0},   {&names[7], 7, 0},
        {&names[8], 8, 0},   {&names[9], 9, 0},   {&names[10], 10, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &annot_align_command);
    vwindowSetCloseHook(dialog, &close_hook);
    annot_align_update();
}

// A closed or iconified dialog is left as it is, so a change of window does not bring it up.
void annot_align_refresh(DestStruct *window) {
    vdialog *dialog = AnnotAlignDialog::the_dialog();
    if (annot_current() && dialog && vwindowIsOpen(dialog) && !vwindowIsIconified(dialog))
        annot_align_open(window);
}

// The dialog is closed but its object is not dropped here, so annot_align_open can show it again.
void annot_align_close() {
    if (vdialog *dialog = AnnotAlignDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
        vdialogClose(dialog);
}
