// The signature window's view controls: the canvas class with mouse rotation, zoom, twist and
// pan, the set-up dialog's draw modes, box, axes and height exaggeration, the list of signature
// records and the start of each drawing.

#include "polsig_view.h"

#include "polsig_window.h"
#include "radar_gui.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/matrix.h"
#include "ksmguig/chsr.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Null until polsig_register_classes spawns the class; once set, the pointer keeps a later call
// from spawning it again.
vclass *g_canvas_class = nullptr;
// slider_button also starts from this class to look up the inherited press and release methods.
vclass *g_slider_class = nullptr;
// Shown on a canvas that stops being current, g_pointer on one that becomes so;
// polsig_make_current skips a cursor that is null.
vcursor *g_harrow = nullptr;
vcursor *g_pointer = nullptr;
bool g_cursors_tried = false;

// The mouse, one for all canvases.
struct MouseState {
    int mode = 0; // 0 idle, 1 primary, 2 other, 3 primary then other, 4 other then primary
    // Origin of the drag offsets. A release moves it too, so a button still held goes on from
    // there without a jump.
    int press_x = 0, press_y = 0;
    int last_x[2] = {0, 0}, last_y[2] = {0, 0}; // primary group (modes 1, 3), other (2, 4)
    // True until the group's first drag after a press, which takes the press point as its last
    // position.
    bool unset[2] = {true, true};
    // View values at the last press or release. A drag applies its whole offset to them, so
    // skipped moves lose nothing and rounding does not build up.
    float alpha = 0, beta = 0, gamma = 0, scale = 0;
    int pan_x = 0, pan_y = 0;
};
MouseState g_mouse;

constexpr double kDegree = 0.5 * M_PI / 180.0; // radians per pixel of motion

vdialog *setup() {
    return polsig_setup_dialog();
}

// Null without a set-up dialog; the callers' dynamic_casts then give null as well, and they fall
// back to their defaults.
vdialogItem *setup_item(const char *name) {
    return setup() ? radar_item(setup(), name) : nullptr;
}

// Gives -1 for a missing menu, which the mode getters treat like an entry out of range.
int menu_entry(const char *name) {
    auto *o = dynamic_cast<voptionmenu *>(setup_item(name));
    return o ? voptionmenuGetSelection(o) : -1;
}

int toggle_value(const char *name) {
    auto *t = dynamic_cast<vtoggle *>(setup_item(name));
    return t && vtoggleGetValue(t) ? 1 : 0;
}

void set_z_scale_text(int v) {
    if (auto *t = dynamic_cast<vtextitem *>(setup_item("zscale_field"))) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", v);
        vtextitemSetText(t, text);
    }
}

// Relies on the dialog's data being a polsig_record, as polsig_create_record sets it; the cast
// checks nothing.
polsig_record *record_of(vdialogItem *item) {
    vdialog *d = item ? vdialogItemGetDialog(item) : nullptr;
    return d ? static_cast<polsig_record *>(vdialogGetData(d)) : nullptr;
}

void load_cursors() {
    if (g_cursors_tried)
        return;
    // Set before the attempt, so a missing dictionary is not looked for again at the next change
    // of record.
    g_cursors_tried = true;
    if (vresource *dict = g_dictionary_plus("Cursors", __FILE__, __LINE__)) {
        g_harrow = g_cursor_plus(dict, "Harrow_32", __FILE__, __LINE__);
        g_pointer = g_cursor_plus(dict, "Pointer", __FILE__, __LINE__);
    }
}

// Invalidation that the interaction asks for: none while the fallback is drawn at all times.
void interaction_redraw(polsig_record *r) {
    if (!r->fallback_always)
        polsig_invalidate(r);
}

// --- the z-scale field and slider ---------------------------------------------------------------

void z_field_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    // Text that is no number counts as 0, and 2500 becomes 2000; the clamped value is written back
    // to the field and the slider.
    const int v = std::clamp(t ? std::atoi(vtextitemGetText(t)) : 0, 0, 2000);
    set_z_scale_text(v);
    if (auto *s = dynamic_cast<vcontrol *>(setup_item("zscale_slider")))
        vcontrolSetValue(s, v);
    polsig_record *r = polsig_current();
    // On a 31 by 31 grid one unit in the field changes the scale by 0.001 * 31 / 300, about
    // 0.000103, so even the smallest edit passes this threshold.
    if (r && std::fabs(r->z_scale - polsig_read_z_scale()) > 0.0001f)
        polsig_invalidate(r);
}

void z_slider_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE && code != vnotifyTRACK)
        return;
    auto *s = dynamic_cast<vcontrol *>(item);
    set_z_scale_text(s ? vcontrolGetValue(s) : 0);
    if (polsig_record *r = polsig_current()) {
        // Makes polsig_start_drawing use the fallback mode while the slider moves; slider_release
        // sets it back to 0.
        r->interacting = 1;
        r->z_scale = polsig_read_z_scale();
        polsig_invalidate(r);
    }
}

// A press (interacting 1) or release (0) on the slider redraws the view, then goes to the slider.
int slider_button(vobject *object, vevent *event, int interacting, int slot) {
    if (polsig_record *r = polsig_current()) {
        r->interacting = interacting;
        interaction_redraw(r);
    }
    // The inherited method still has to run, or the slider would not react to the button; slot
    // must be the one the caller is installed in.
    auto super = vclassSuper<vobjectEventMethod>(g_slider_class, slot);
    return super ? super(object, event) : 0;
}

int slider_press(vobject *object, vevent *event) {
    return slider_button(object, event, 1, vobjectBUTTON_DOWN);
}

int slider_release(vobject *object, vevent *event) {
    return slider_button(object, event, 0, vobjectBUTTON_UP);
}

// --- the canvas ---------------------------------------------------------------------------------

// The toolkit keeps what the row events drew; a paint asks for a new drawing only when the
// canvas has another size than the last drawing's.
void canvas_draw(vobject *object) {
    auto *item = static_cast<vdialogItem *>(object);
    polsig_record *r = record_of(item);
    if (r == nullptr)
        return;
    const vrect rect = vdialogItemGetDialogRect(item);
    // polsig_start_drawing stores the new size, so the paint after it finds no difference and
    // posts nothing.
    if (rect.w != r->width || rect.h != r->height)
        polsig_post_draw(r);
}

int canvas_press(vobject *object, vevent *event) {
    // Runs before the press is handled, and also when the dialog has no record.
    polsig_drag_notify();
    if (polsig_record *r = record_of(static_cast<vdialogItem *>(object)))
        polsig_mouse_press(r, event->button, event->x, event->y);
    return 1;
}

int canvas_release(vobject *object, vevent *event) {
    if (polsig_record *r = record_of(static_cast<vdialogItem *>(object)))
        polsig_mouse_release(r, event->button, event->x, event->y);
    return 1;
}

int canvas_motion(vobject *object, vevent *event) {
    if (event->button == 0)
        return 0; // a pointer move without a button is no drag
    if (polsig_record *r = record_of(static_cast<vdialogItem *>(object)))
        polsig_mouse_drag(r, event->x, event->y);
    return 1;
}

// The event carries the bare record pointer, so a record must outlive the events posted for it.
int draw_event(vevent *event) {
    auto *r = static_cast<polsig_record *>(veventGetClientData(event));
    r->serial = 0;
    polsig_start_drawing(r);
    return 1;
}

// The second button turns a drag into a combined one: primary on top of mode 2 gives 4, the other
// on top of mode 1 gives 3. Other combinations, such as a repeated press, fall back to idle.
int next_mode_on_press(int mode, bool primary) {
    if (primary)
        return mode == 0 ? 1 : mode == 2 ? 4 : 0;
    return mode == 0 ? 2 : mode == 1 ? 3 : 0;
}

// Releasing one of two held buttons leaves the single mode of the other: from 3 or 4, letting go
// of the primary gives 2, letting go of the other gives 1.
int next_mode_on_release(int mode, bool primary) {
    if (primary)
        return mode == 1 ? 0 : (mode == 3 || mode == 4) ? 2 : 0;
    return mode == 2 ? 0 : (mode == 3 || mode == 4) ? 1 : 0;
}

// Row-major out = a . b. The product is built in t because out may be one of the inputs, as in
// model_matrix.
void multiply(const float a[16], const float b[16], float out[16]) {
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            t[i * 4 + j] = s;
        }
    std::memcpy(out, t, sizeof t);
}

// Computes Rz . Ry . Rx . base, so the drag's angles turn the view that base already holds. With
// all three at zero the result is base itself, which lets a release move the rotation into base
// and clear the angles.
void model_matrix(const polsig_record *r, float out[16]) {
    const float ca = std::cos(r->alpha), sa = std::sin(r->alpha);
    const float cb = std::cos(r->beta), sb = std::sin(r->beta);
    const float cg = std::cos(r->gamma), sg = std::sin(r->gamma);
    const float rx[16] = {1, 0, 0, 0, 0, ca, -sa, 0, 0, sa, ca, 0, 0, 0, 0, 1};
    const float ry[16] = {cb, 0, sb, 0, 0, 1, 0, 0, -sb, 0, cb, 0, 0, 0, 0, 1};
    const float rz[16] = {cg, -sg, 0, 0, sg, cg, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m[16];
    multiply(rx, r->base, m);
    multiply(ry, m, m);
    multiply(rz, m, out);
}

} // namespace

void polsig_register_classes() {
    if (g_slider_class == nullptr) {
        g_slider_class = vclassSpawn(vsliderGetDefaultClass(), 0, 0);
        vclassSetName(g_slider_class, "slider_button_up_class");
        vclassSet(g_slider_class, vobjectBUTTON_DOWN, &slider_press);
        vclassSet(g_slider_class, vobjectBUTTON_UP, &slider_release);
    }
    if (g_canvas_class == nullptr) {
        g_canvas_class = vclassSpawn(vdialogGetDefaultItemClass(), 0, 0);
        vclassSetName(g_canvas_class, "3D_image_domain");
        // These canvas methods do not call the inherited ones, unlike the slider's, which pass the
        // event on.
        vclassSet(g_canvas_class, vobjectDRAW, &canvas_draw);
        vclassSet(g_canvas_class, vobjectBUTTON_DOWN, &canvas_press);
        vclassSet(g_canvas_class, vobjectBUTTON_UP, &canvas_release);
        vclassSet(g_canvas_class, vobjectMOTION, &canvas_motion);
    }
}

void polsig_hook_z_scale(vdialog *d) {
    if (vdialogItem *f = d ? radar_item(d, "zscale_field") : nullptr)
        vdialogItemSetNotify(f, &z_field_notify);
    if (vdialogItem *s = d ? radar_item(d, "zscale_slider") : nullptr)
        vdialogItemSetNotify(s, &z_slider_notify);
}

polsig_record *polsig_create_record(vdialog *window) {
    polsig_record *r = polsig_create_record();
    if (r == nullptr)
        return nullptr;
    // The current record may stand anywhere in the list, so the walk goes on to the tail; without
    // a current record the new one starts a list of its own.
    polsig_record *last = polsig_current();
    while (last && last->next)
        last = last->next;
    if (last) {
        last->next = r;
        r->prev = last;
    }
    // Must come before the getters below, so that the record starts from the default settings and
    // not from those left by another record.
    polsig_reset_controls();
    r->draw_mode = polsig_get_draw_mode();
    r->fallback_mode = polsig_get_fallback_mode();
    // Set by hand because polsig_get_draw_mode updates the current record, which is not yet this
    // one.
    r->fallback_always = menu_entry("drawmode_menu") == 0;
    r->show_bound_box = polsig_get_show_bound_box();
    r->show_axes = polsig_get_show_axes();
    r->window = window;
    if (window) {
        // record_of reads this pointer; the canvas events reach the record through it.
        vdialogSetData(window, r);
        r->canvas = radar_item(window, "3D_image_item");
    }
    // The size the drawings have, taken when each starts.
    r->width = r->height = 0;
    polsig_make_current(r);
    // Read after the record is made current, since the scale depends on the current record's grid.
    // That grid is still 0 by 0 here, so the value is 0 until a signature is set up.
    r->z_scale = polsig_read_z_scale();
    return r;
}

// Swaps the cursors of the two canvases and then stores the pointer. Null is accepted and leaves
// no record current.
void polsig_make_current(polsig_record *r) {
    polsig_record *old = polsig_current();
    if (r == old)
        return;
    load_cursors();
    if (old && old->canvas && g_harrow)
        vdialogItemSetCursor(old->canvas, g_harrow);
    if (r && r->canvas && g_pointer)
        vdialogItemSetCursor(r->canvas, g_pointer);
    polsig_set_current(r);
}

namespace {

// Visits the signature window, the file chooser and the records' windows. The signature window is
// left out of the last loop, or f would run on it twice.
template <class F> void each_window(F f) {
    if (vdialog *w = polsig_window())
        f(w);
    if (vdialog *c = g_chsr_get_chsr())
        f(c);
    // Rewinds to the head of the list; without a current record no record's window is reached.
    polsig_record *first = polsig_current();
    while (first && first->prev)
        first = first->prev;
    for (polsig_record *r = first; r; r = r->next)
        if (r->window && r->window != polsig_window())
            f(r->window);
}

} // namespace

// Pair with polsig_unblock_windows. Both walk the list afresh, so a record or window that changes
// in between could be left blocked.
void polsig_block_windows() {
    each_window([](vdialog *d) { vwindowBlock(d); });
}

void polsig_unblock_windows() {
    each_window([](vdialog *d) { vwindowUnblock(d); });
}

// Changes the controls alone: no record is updated and no drawing is asked for, which is left to
// the caller.
void polsig_reset_controls() {
    if (auto *o = dynamic_cast<voptionmenu *>(setup_item("drawmode_menu")))
        voptionmenuSetSelection(o, 4);
    if (auto *o = dynamic_cast<voptionmenu *>(setup_item("fallback_menu")))
        voptionmenuSetSelection(o, 1);
    if (auto *s = dynamic_cast<vcontrol *>(setup_item("zscale_slider")))
        vcontrolSetValue(s, 500);
    // The field, not the slider, is what polsig_read_z_scale reads, so both have to be set.
    set_z_scale_text(500);
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("showboundbox_toggle")))
        vtoggleSetValue(t, 1);
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("showaxes_toggle")))
        vtoggleSetValue(t, 0);
}

int polsig_get_fallback_mode() {
    const int e = menu_entry("fallback_menu");
    return e >= 0 && e <= 6 ? e : 0;
}

// More than a getter: it also updates the current record. Entry 4 returns 4 and clears
// fallback_always; entry 0 sets fallback_always and interacting and returns the fallback menu's
// mode. A missing menu or an entry out of range counts as 1.
int polsig_get_draw_mode() {
    int e = menu_entry("drawmode_menu");
    if (e < 0 || e > 6)
        e = 1;
    polsig_record *r = polsig_current();
    if (e != 0) {
        if (r)
            r->fallback_always = 0;
        return e;
    }
    if (r)
        r->fallback_always = r->interacting = 1;
    return polsig_get_fallback_mode();
}

int polsig_get_show_bound_box() {
    return toggle_value("showboundbox_toggle");
}

int polsig_get_show_axes() {
    return toggle_value("showaxes_toggle");
}

// Thousandths from the field, scaled by the shorter grid side over 300 so that the relief keeps
// its proportion to the grid. For 500 and a 31 by 31 grid: 0.5 * 31 / 300, about 0.052.
float polsig_read_z_scale() {
    auto *t = dynamic_cast<vtextitem *>(setup_item("zscale_field"));
    float z = static_cast<float>(t ? std::atoi(vtextitemGetText(t)) : 0) / 1000.0f;
    if (polsig_record *r = polsig_current())
        z *= static_cast<float>(std::min(r->grid_x, r->grid_y)) / 300.0f;
    return z;
}

void polsig_invalidate(polsig_record *r) {
    if (r == nullptr || r->canvas == nullptr)
        return;
    polsig_post_draw(r);
    vdialogItemInval(r->canvas);
}

// Draws nothing itself: draw_event starts the drawing when the event is delivered. Without a
// height buffer the request is dropped.
void polsig_post_draw(polsig_record *r) {
    if (r == nullptr || r->heights == nullptr)
        return;
    // Taken from the field at each request, so callers that change the controls need not store the
    // scale themselves.
    r->z_scale = polsig_read_z_scale();
    vevent *e = veventCreateClient();
    veventSetHandler(e, &draw_event);
    veventSetClientData(e, r);
    veventPost(e);
}

// Without a current record any selector counts as handled; 0 is returned for an unknown or null
// selector when there is one.
int polsig_view_command(const char *selector) {
    polsig_record *r = polsig_current();
    if (r == nullptr)
        return 1;
    const std::string s = selector ? selector : "";
    if (s == "resetview_button") {
        polsig_reset_controls();
        polsig_invalidate(r);
    } else if (s == "showboundbox_toggle") {
        r->show_bound_box = polsig_get_show_bound_box();
        polsig_invalidate(r);
    } else if (s == "showaxes_toggle") {
        r->show_axes = polsig_get_show_axes();
        polsig_invalidate(r);
    } else if (s == "drawmode_menu") {
        r->draw_mode = polsig_get_draw_mode();
        polsig_invalidate(r);
    } else if (s == "fallback_menu") {
        r->fallback_mode = polsig_get_fallback_mode();
        // With the fallback always on, draw_mode holds a copy of the fallback mode and must be
        // read again. Otherwise the new mode shows at the next interaction and no redraw is
        // needed.
        if (r->fallback_always) {
            r->draw_mode = polsig_get_draw_mode();
            polsig_invalidate(r);
        }
    } else {
        return 0;
    }
    return 1;
}

// The input is copied before anything is written, so in and out may be the same array. The static
// work matrices make the function unfit for concurrent calls.
void polsig_inverse_transpose(const float in[16], float out[16]) {
    static double a[4][4], inv[4][4];
    double *rows[4] = {a[0], a[1], a[2], a[3]}, *irows[4] = {inv[0], inv[1], inv[2], inv[3]};
    for (int i = 0; i < 16; ++i)
        a[i / 4][i % 4] = in[i];
    if (KSM_get_matrix_inverse(4, rows, irows) != 0)
        std::memset(inv, 0, sizeof inv); // singular: every face counts as turned towards us
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = static_cast<float>(inv[j][i]);
}

void polsig_start_drawing(polsig_record *r) {
    // A grid of 0 by 0 means that no signature has been set up yet.
    if (r->grid_x == 0 && r->grid_y == 0)
        return;
    polsig_plot_block &p = r->plot;
    std::memset(&p, 0, sizeof p);
    if (r->canvas) {
        const vrect rect = vdialogItemGetDialogRect(r->canvas);
        // Stored for canvas_draw, which compares the canvas with the size of the last drawing.
        r->width = rect.w;
        r->height = rect.h;
        vdrawBeginItem(r->canvas);
        vdrawGSave();
        vdrawSetRGBColor(0, 0, 0);
        vdrawRectFill(0, 0, r->width, r->height);
        vdrawGRestore();
        vdrawEnd();
    }
    model_matrix(r, p.model);
    const float *m = p.model;
    // Depth of a point on the base plane: the third row of the model matrix with z = 0.
    auto d = [m](float x, float y) { return m[8] * x + m[9] * y + m[11]; };
    const float X = float(r->grid_x - 1), Y = float(r->grid_y - 1);
    const float corners[4] = {d(0, Y), d(X, Y), d(0, 0), d(X, 0)};
    // True when no other corner lies lower; on a tie the first corner tested below wins.
    auto least = [&](int k) {
        for (int o = 0; o < 4; ++o)
            if (o != k && corners[k] > corners[o])
                return false;
        return true;
    };
    int start = 0;
    // The sweep starts at the corner of least depth and steps away from it, so depth along the
    // base plane never falls on the way. With the initial orientation and 31 by 31 points, corner
    // (0, 30) has depth -17.6 against -7.7, 8.2 and 18.2: rows run from 30 down, columns from 0
    // up.
    p.col_step = p.row_step = 1;
    if (least(0)) {
        p.corner = 0, start = r->grid_y - 1, p.row_step = -1;
    } else if (least(1)) {
        p.corner = 1, start = r->grid_y - 1, p.row_step = -1, p.col_step = -1;
    } else if (least(2)) {
        p.corner = 1, start = 0;
    } else if (least(3)) {
        p.corner = 0, start = 0, p.col_step = -1;
    } else {
        p.corner = 0, start = 0;
    }
    // Marks p.model as valid for this record; polsig_mouse_release checks it before taking the
    // matrix as the new base.
    p.owner = r;
    p.first_row = 1;
    // Fallback entry 0 means no separate mode, so the draw mode stays during interaction. With
    // draw mode 4 and fallback 1, a drag is drawn in 1 and the final view in 4.
    p.mode = r->interacting && r->fallback_mode != 0 ? r->fallback_mode : r->draw_mode;
    // Every row is drawn: points reach back to no other row, so the start row is drawn too.
    p.row = start;
    // Hands over a pointer into the record, so the plot block must stay in place until the rows
    // are drawn.
    polsig_post_line_event(&p);
}

void polsig_mouse_press(polsig_record *r, int button, int x, int y) {
    // A press on another canvas does nothing; the release that follows makes its record current.
    if (r != polsig_current())
        return;
    const bool primary = button == 1;
    g_mouse.press_x = x, g_mouse.press_y = y;
    g_mouse.alpha = r->alpha, g_mouse.beta = r->beta, g_mouse.gamma = r->gamma;
    g_mouse.scale = r->scale, g_mouse.pan_x = r->pan_x, g_mouse.pan_y = r->pan_y;
    g_mouse.unset[primary ? 0 : 1] = true;
    g_mouse.mode = next_mode_on_press(g_mouse.mode, primary);
    r->interacting = 1;
    interaction_redraw(r);
}

void polsig_mouse_drag(polsig_record *r, int x, int y) {
    if (r != polsig_current())
        return;
    r->interacting = 1;
    const int mode = g_mouse.mode;
    if (mode == 0)
        return;
    const int g = (mode == 1 || mode == 3) ? 0 : 1;
    if (g_mouse.unset[g]) {
        g_mouse.last_x[g] = g_mouse.press_x, g_mouse.last_y[g] = g_mouse.press_y;
        g_mouse.unset[g] = false;
    }
    // Moves of less than 2 pixels on both axes are skipped without updating the last position, so
    // slow motion adds up until it counts.
    if (std::abs(x - g_mouse.last_x[g]) < 2 && std::abs(y - g_mouse.last_y[g]) < 2)
        return;
    // Press minus current position, so moving right or up gives negative values.
    const int dx = g_mouse.press_x - x, dy = g_mouse.press_y - y;
    switch (mode) {
    case 1:
        // Half a degree per pixel: 90 pixels up give dy = -90 and lower alpha by 45 degrees; 90
        // pixels to the right raise beta by 45.
        r->alpha = static_cast<float>(g_mouse.alpha + dy * kDegree);
        r->beta = static_cast<float>(g_mouse.beta - dx * kDegree);
        break;
    case 2:
        // 100 pixels down double the scale and 100 pixels up halve it; the factor is positive, so
        // the sign cannot flip.
        r->scale = static_cast<float>(g_mouse.scale * std::pow(2.0, dy / 100.0));
        break;
    case 3:
        // The axis with the larger offset drives the twist, dx on a tie. 40 right and 10 up give
        // dx = -40, dy = -10 and turn gamma by -20 degrees.
        r->gamma = static_cast<float>(std::abs(dx) < std::abs(dy) ? g_mouse.gamma - dy * kDegree
                                                                  : g_mouse.gamma + dx * kDegree);
        break;
    case 4:
        // Subtracting the reversed offset makes the pan follow the pointer pixel for pixel.
        r->pan_x = g_mouse.pan_x - dx;
        r->pan_y = g_mouse.pan_y - dy;
        break;
    }
    polsig_invalidate(r);
    g_mouse.last_x[g] = x, g_mouse.last_y[g] = y;
}

void polsig_mouse_release(polsig_record *r, int button, int x, int y) {
    if (r != polsig_current()) {
        polsig_make_current(r);
        return;
    }
    g_mouse.press_x = x, g_mouse.press_y = y;
    // The orientation last drawn becomes the base (before the first drawing, the current one).
    if (r->plot.owner == r)
        std::memcpy(r->base, r->plot.model, sizeof r->base);
    else
        model_matrix(r, r->base);
    // The base now holds the rotation; angles left in place would be applied a second time by
    // model_matrix.
    r->alpha = r->beta = r->gamma = 0;
    g_mouse.alpha = g_mouse.beta = g_mouse.gamma = 0;
    // A button still held goes on from the present zoom and pan, measured from the release point.
    g_mouse.scale = r->scale, g_mouse.pan_x = r->pan_x, g_mouse.pan_y = r->pan_y;
    g_mouse.mode = next_mode_on_release(g_mouse.mode, button == 1);
    if (g_mouse.mode == 0) {
        // With no button left in play the view is drawn once more, now in the full draw mode.
        r->interacting = 0;
        interaction_redraw(r);
    }
}
