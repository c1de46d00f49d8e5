// The Sun Angle dialog. The sky is drawn as a disc fitted into the view with a margin: the unit
// square maps onto an S x S square centred in the view (S the smaller of its width and height
// less 20), so the marker keeps its azimuth and elevation when the dialog is resized. Angles set
// on the current layer go to every layer of its surface of the same type.
#include "sunangle.h"
#include "current_window.h"

#include "canvas.h"
#include "notify.h"
#include "records.h"

#include "kestrum/geo/directions.h"
#include "kestrum/records/algorithm.h"
#include "ksmde/realtime.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Lets the user set a layer's sun azimuth and elevation with two spinners or by dragging a marker
// on a disc, and previews the shading in the current window. Opening the dialog registers a
// listener, and sunangle_update then loads the current layer into the dialog. Spinner commands and
// drags both store their result through set_angles, with sun_to_unit and unit_to_sun converting
// between angles and the unit square. The state sits in one SunAngleDialog reached through sun(),
// which callers test for null. Code that uses the fit calls refit first, since the view may have
// changed size.
constexpr double kHalfPi = std::numbers::pi / 2;

// The unit square in the view's domain: (u, v) -> (scale u + dx, scale v + dy).
struct Fit {
    double scale = 1, dx = 0, dy = 0;
    void to_point(double u, double v, double *x, double *y) const {
        *x = scale * u + dx;
        *y = scale * v + dy;
    }
    // Inverse of to_point. It divides by scale, which fit_for keeps at 1 or more.
    void to_unit(double x, double y, double *u, double *v) const {
        *u = (x - dx) / scale;
        *v = (y - dy) / scale;
    }
};

// The dialog's object, kept by the dialog: its items, the marker on the disc and its fit to the
// view, the layer shown and the drag under way.
struct SunAngleDialog : g_single_dialog<SunAngleDialog> {
    using g_single_dialog::g_single_dialog;
    vspinner *az_spinner = nullptr, *el_spinner = nullptr;
    vtoggle *checkbox = nullptr;
    vdomainview *view = nullptr;
    // Null until create_dialog adds it to the view's domain. Its bounds are a 10 x 10 box, so its
    // centre is the corner plus 5.
    vdomainObject *marker = nullptr;
    Fit fit;
    // The view size that fit was computed for; -1 means no fit yet, which makes the first refit
    // compute one without moving the marker.
    int fit_w = -1, fit_h = -1;
    // Both point into the current window's algorithm and are not owned here; sunangle_update sets
    // them again when the window, algorithm or layers change.
    Stream *layer = nullptr;
    Surface *surface = nullptr;
    // The last drag position after correction to the disc, kept for marker_drop, which runs after
    // the button is released.
    short drag_x = 0, drag_y = 0;
    bool dragging = false;
};
// The dialog's object; the dialog's items and listener act only while it is there.
SunAngleDialog *sun() {
    return SunAngleDialog::the();
}
// Spawned on the first creation and kept for later ones.
vclass *view_class = nullptr;

Fit fit_for(int w, int h) {
    const int W = w - 20, H = h - 20;
    // A 220 x 120 view gives W 200, H 100 and S 100, so dx is 58 and dy is 8: the square covers x
    // 58 to 158 and y 8 to 108. The lower bound of 1 keeps to_unit from dividing by zero in a tiny
    // or missing view.
    const int S = std::max(1, std::min(W, H));
    Fit f;
    f.scale = S;
    f.dx = (W - S) / 2.0 + 8;
    f.dy = (H - S) / 2.0 + 8;
    return f;
}

// Gives 0 x 0 when there is no dialog or view, a size that fit_for accepts.
void view_size(int *w, int *h) {
    SunAngleDialog *sd = sun();
    const vrect *r = sd && sd->view ? vdialogItemGetRect(sd->view) : nullptr;
    *w = r ? r->w : 0;
    *h = r ? r->h : 0;
}

CanvasStruct *current_canvas() {
    return current_dest ? current_dest->canvas : nullptr;
}

// Takes the marker's centre in domain coordinates and turns it into the 10 x 10 bounds around it.
// Does nothing before the marker exists.
void set_marker(short x, short y) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    if (!sd->marker)
        return;
    const vrect r{short(x - 5), short(y - 5), 10, 10};
    vdomainObjectSet one{sd->marker->domain, {sd->marker}};
    _vdomainSetObjectBounds(sd->marker->domain, &one, &r);
    vdialogItemInval(sd->view);
}

// Declared early because marker_place needs it. refit itself moves the marker through set_marker,
// not marker_place, so the two do not call each other in a loop.
void refit();

void marker_place(double azimuth, double elevation) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    refit();
    double u = 0, v = 0, x = 0, y = 0;
    sun_to_unit(azimuth, elevation, &u, &v);
    sd->fit.to_point(u, v, &x, &y);
    set_marker(static_cast<short>(x), static_cast<short>(y));
}

// Only displays: the layer is not written, so a fractional angle keeps its fraction although the
// spinners show it cut to a whole number.
void show(double azimuth, double elevation) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    marker_place(azimuth, elevation);
    vspinnerSetValue(sd->az_spinner, static_cast<int>(azimuth));
    vspinnerSetValue(sd->el_spinner, static_cast<int>(elevation));
}

// The current layer's angles on every layer of its surface of the same type.
void set_angles(double azimuth, double elevation) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    if (!sd->layer)
        return;
    sd->layer->SunAzimuth = azimuth;
    sd->layer->SunAngle = elevation;
    for (Stream *s = sd->surface ? sd->surface->streams : nullptr; s; s = s->next)
        if (s != sd->layer && s->Type == sd->layer->Type) {
            s->SunAzimuth = azimuth;
            s->SunAngle = elevation;
        }
}

// Starts a preview and draws its first update, so the new angles must be stored before this call.
// Each begin is meant to be matched by preview_end; a canvas without a roam_view is skipped in all
// three functions.
void preview_begin(CanvasStruct *c) {
    if (c && c->roam_view) {
        KSMrt_trans_init(c->roam_view);
        KSMrt_trans_update(c->roam_view);
    }
}
void preview_update(CanvasStruct *c) {
    if (c && c->roam_view)
        KSMrt_trans_update(c->roam_view);
}
void preview_end(CanvasStruct *c) {
    if (c && c->roam_view)
        KSMrt_trans_fini(c->roam_view);
}

// A 3-D window shows new shading only when it processes its algorithm again.
void update_3d(CanvasStruct *c) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    // Limited to view modes 1 to 4 with static shading on, so other windows avoid the
    // reprocessing.
    if (c && sd->layer && sd->layer->DoStaticShade == 1 && c->view_mode >= 1 && c->view_mode <= 4)
        canvas_update_algorithm(c);
}

// The angles of a point of the view (domain coordinates); the point moves to where the stored
// angles put the marker, on the disc.
void point_to_layer(short *x, short *y) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    refit();
    double u = 0, v = 0;
    sd->fit.to_unit(*x, *y, &u, &v);
    // Remembered separately because a clamped point can project back onto itself: u 1.2, v 0.5
    // becomes (1, 0.5), which lies on the rim, and comparing u2 and v2 alone would leave the
    // caller's point outside the disc.
    const bool clamped = u < 0 || u > 1 || v < 0 || v > 1;
    u = std::clamp(u, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    double azimuth = 0, elevation = 0;
    unit_to_sun(u, v, &azimuth, &elevation);
    set_angles(azimuth, elevation);
    vspinnerSetValue(sd->az_spinner, static_cast<int>(azimuth));
    vspinnerSetValue(sd->el_spinner, static_cast<int>(elevation));
    double u2 = 0, v2 = 0;
    sun_to_unit(azimuth, elevation, &u2, &v2);
    if (u2 != u || v2 != v || clamped) {
        double px = 0, py = 0;
        sd->fit.to_point(u2, v2, &px, &py);
        *x = static_cast<short>(px);
        *y = static_cast<short>(py);
    }
}

// Finishes a drag: the marker is set at the last corrected position, the preview is closed, and a
// 3-D window is then reprocessed with the final angles.
int marker_drop(vevent *) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return 1;
    set_marker(sd->drag_x, sd->drag_y);
    if (CanvasStruct *c = current_canvas()) {
        preview_end(c);
        update_3d(c);
    }
    return 1;
}

// Press on the marker, drag and release: the angles follow the pointer; the window previews the
// shading while the button is held.
int view_track(vobject *, vevent *ev) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return 1;
    short x = 0, y = 0;
    // The marker's bounds are in domain coordinates, so the pointer is converted before it is
    // compared with them.
    vdomainviewViewToDomain(sd->view, ev->x, ev->y, &x, &y);
    if (ev->type == veventBUTTON_DOWN) {
        const vrect &b = sd->marker ? sd->marker->bounds : vrect{};
        // A drag starts only with button 1 inside the marker's box; the right and bottom edges are
        // outside it. Other presses are ignored.
        if (ev->button != 1 || !sd->marker || x < b.x || x >= b.x + b.w || y < b.y ||
            y >= b.y + b.h)
            return 1;
        sd->dragging = true;
        // Must come before the position is stored, since it moves x and y onto the disc; storing
        // the raw pointer would let the marker leave it.
        point_to_layer(&x, &y);
        sd->drag_x = x, sd->drag_y = y;
        set_marker(x, y);
        // Begun after the angles are stored, so the first preview already shows them.
        preview_begin(current_canvas());
    } else if (ev->type == veventMOTION && sd->dragging) {
        point_to_layer(&x, &y);
        sd->drag_x = x, sd->drag_y = y;
        set_marker(x, y);
        preview_update(current_canvas());
    } else if (ev->type == veventBUTTON_UP && sd->dragging) {
        // Cleared at once so that later motion no longer changes the angles. The rest is posted as
        // a client event instead of being called here, and it uses the last drag position, not the
        // release point.
        sd->dragging = false;
        vevent *drop = veventCreateClient();
        veventSetHandler(drop, &marker_drop);
        veventPost(drop);
    }
    return 1;
}

void view_draw_background(vobject *) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    // Brings the fit up to date before drawing, so that the disc matches the size the view has
    // now.
    refit();
    vdrawSetColor(vdialogDetermineItemColor(sd->view, vcolorATTR_FOREGROUND));
    vdrawSetLineWidth(1);
    // Takes its end points in the unit square, so the cross below follows the fit.
    auto line = [sd](double u0, double v0, double u1, double v1) {
        double x0, y0, x1, y1;
        sd->fit.to_point(u0, v0, &x0, &y0);
        sd->fit.to_point(u1, v1, &x1, &y1);
        vdrawNewPath();
        vdrawFMoveTo(x0, y0);
        vdrawFLineTo(x1, y1);
        vdrawStroke();
    };
    line(0.5, 0, 0.5, 1);
    line(0, 0.5, 1, 0.5);
    // Rings for elevations 0, 18, 36, 54 and 72.
    for (int i = 0; i <= 4; i++) {
        // r is the ring's inset from the square's edge, leaving a radius of 0.5 - r. For i = 1 the
        // radius is 0.4, or 0.8 of the full disc, which is elevation (1 - 0.8) x 90 = 18.
        const double r = i / 10.0;
        double x0, y0, x1, y1;
        sd->fit.to_point(r, r, &x0, &y0);
        sd->fit.to_point(1 - r, 1 - r, &x1, &y1);
        vrect ring;
        vrectSetPoints(short(x0), short(y0), short(x1), short(y1), &ring);
        vdrawRectEllipsesStroke(&ring, 1);
    }
}

// Drawing callback for the marker: outlines an ellipse in the rectangle it is given, in the view's
// foreground colour like the disc.
void marker_draw(vdomainview *, vdomainObject *, const vrect *r) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    vdrawSetColor(vdialogDetermineItemColor(sd->view, vcolorATTR_FOREGROUND));
    vdrawSetLineWidth(1);
    vdrawRectEllipsesStroke(r, 1);
}

// The fit follows the view's size (however the layout changed it); the marker keeps its angles.
void refit() {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    int w = 0, h = 0;
    view_size(&w, &h);
    // An unchanged size returns here, which makes the call cheap enough to put before each use of
    // the fit.
    if (w == sd->fit_w && h == sd->fit_h)
        return;
    // The old fit is needed after the new one replaces it, to read the marker's place in the unit
    // square.
    const Fit old = sd->fit;
    const bool had = sd->fit_w >= 0;
    sd->fit_w = w, sd->fit_h = h;
    sd->fit = fit_for(w, h);
    if (sd->marker && had) {
        double u = 0, v = 0, x = 0, y = 0;
        // A marker centred at (108, 58) in a 220 x 120 view is at (0.5, 0.5). When the view grows
        // to 320 x 220, scale becomes 200 with dx 58 and dy 8, and the marker moves to (158, 108).
        old.to_unit(sd->marker->bounds.x + 5, sd->marker->bounds.y + 5, &u, &v);
        sd->fit.to_point(u, v, &x, &y);
        set_marker(static_cast<short>(x), static_cast<short>(y));
    }
}

void view_set_rect(vobject *obj, const vrect *r) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    // The superclass runs first because refit reads the view's rectangle back and must find the
    // new one.
    vclassSuper<vobjectRectMethod>(view_class, vobjectSET_RECT)(obj, r);
    if (obj == sd->view)
        refit();
}

void enable(bool on) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    // The items are cast to their common base so that one loop can handle them; an item that was
    // not found is skipped.
    for (vdialogItem *i :
         {static_cast<vdialogItem *>(sd->view), static_cast<vdialogItem *>(sd->az_spinner),
          static_cast<vdialogItem *>(sd->el_spinner), static_cast<vdialogItem *>(sd->checkbox)})
        if (i) {
            if (on)
                vdialogItemEnable(i);
            else
                vdialogItemDisable(i);
        }
}

// Reloads the dialog from the current window. It reads the layer's values and does not write them,
// so it can run on each notification without altering the algorithm.
void sunangle_update() {
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    sd->layer = a ? a->current_layer : nullptr;
    sd->surface = a ? a->current_surface : nullptr;
    // Layers outside types 2 to 11, or no layer at all, leave the controls disabled and showing
    // their previous values.
    if (sd->layer && sd->surface && sd->layer->Type >= 2 && sd->layer->Type <= 11) {
        enable(true);
        show(sd->layer->SunAzimuth, sd->layer->SunAngle);
        vtoggleSetValue(sd->checkbox, sd->layer->DoStaticShade == 1);
    } else {
        enable(false);
    }
}

// The flag is compared whole, so it is expected to carry one change at a time. CHANGE_SUN_ANGLE is
// not among those handled, so the dialog's own notification does not trigger a reload.
void sunangle_listener(int flag, void *) {
    if (flag == CHANGE_WINDOW || flag == CHANGE_ALGORITHM || flag == CHANGE_LAYERS ||
        flag == CHANGE_LAYER)
        sunangle_update();
}

void sunangle_close() {
    // Replaces the mask given on opening with 0 before the dialog is closed.
    notify_register(0, &sunangle_listener);
    vdialogClose(SunAngleDialog::the_dialog());
}

// Selectors come from the table in create_dialog. Returns 1 for a command it handled and 0 for an
// unknown one or when there is no dialog.
int sunangle_command(vcommand *cmd, vobject *) {
    SunAngleDialog *sd = sun();
    if (!sd)
        return 0;
    switch (vcommandGetSelector(cmd)) {
    case 0:
        sunangle_close();
        return 1;
    case 1:
        if (g_ksm_help(nullptr, "SUNANGLE") != 0)
            g_pop_warning(sd->dialog, "%s", "No Help Available");
        return 1;
    case 2:
    case 3: {
        if (!sd->layer || !sd->surface)
            return 1;
        // Either spinner leads here and both are read, because the two angles are stored together.
        const double azimuth = vspinnerGetValue(sd->az_spinner);
        const double elevation = vspinnerGetValue(sd->el_spinner);
        set_angles(azimuth, elevation);
        // Moves only the marker; the spinners already show the values the user entered.
        marker_place(azimuth, elevation);
        CanvasStruct *c = current_canvas();
        // A spinner change is a single step, so the preview is opened and closed at once;
        // preview_begin itself draws the one update.
        preview_begin(c);
        preview_end(c);
        update_3d(c);
        return 1;
    }
    case 4: {
        Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
        if (!a || !sd->layer || !sd->surface)
            return 1;
        sd->layer->DoStaticShade = vtoggleGetValue(sd->checkbox) ? 1 : 0;
        // Writes the layer's own angles back to it in order to copy them to the other layers of
        // its type. The shading switch itself is set on the current layer only.
        set_angles(sd->layer->SunAzimuth, sd->layer->SunAngle);
        notify_change(CHANGE_SUN_ANGLE, nullptr);
        canvas_redraw_transforms(current_canvas());
        return 1;
    }
    default:
        return 0;
    }
}

// Sends the window's own close through the same path as the OK button, so the listener's mask is
// reset there too.
vbool close_hook(vwindow *) {
    sunangle_close();
    return 0;
}

bool create_dialog() {
    if (!view_class) {
        view_class = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
        vclassSetName(view_class, "sdomainview");
        vclassSet(view_class, vdomainviewDRAW_BACKGROUND, &view_draw_background);
        vclassSet(view_class, vdomainviewTRACK, &view_track);
        vclassSet(view_class, vobjectSET_RECT, &view_set_rect);
    }
    vdialog *dialog = g_dialog_plus("sunangle_dialog", __FILE__, __LINE__);
    if (!dialog) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Sun Angle dialog");
        return false;
    }
    // From here on sun() finds the object, which refit and marker_place below depend on.
    SunAngleDialog *sd = SunAngleDialog::adopt(dialog);
    g_set_icon(dialog, "Sun Angle", 0);
    sd->az_spinner =
        dynamic_cast<vspinner *>(g_item_recurse_plus(dialog, "az_spinner", __FILE__, __LINE__));
    sd->el_spinner =
        dynamic_cast<vspinner *>(g_item_recurse_plus(dialog, "el_spinner", __FILE__, __LINE__));
    sd->checkbox =
        dynamic_cast<vtoggle *>(g_item_recurse_plus(dialog, "checkbox", __FILE__, __LINE__));
    vwindowSetCloseHook(dialog, &close_hook);
    static vname ok = vnameInternGlobal("ok_button"), help = vnameInternGlobal("help_button"),
                 az = vnameInternGlobal("az_spinner"), el = vnameInternGlobal("el_spinner"),
                 check = vnameInternGlobal("checkbox");
    // Pairs each item's name with the selector that sunangle_command switches on; the null entry
    // ends the table. The names are static because the table keeps their addresses.
    static const g_command_entry table[] = {{&ok, 0, 0}, {&help, 1, 0},  {&az, 2, 0},
                                            {&el, 3, 0}, {&check, 4, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &sunangle_command);
    sd->view =
        dynamic_cast<vdomainview *>(g_item_recurse_plus(dialog, "sunangle_dv", __FILE__, __LINE__));
    if (sd->view) {
        vdomainviewSetDrawObjectProc(sd->view, &marker_draw);
        // Computes the first fit while there is no marker to move.
        refit();
        const vrect r{0, 0, 10, 10};
        sd->marker = vdomainAddObject(vdomainviewGetDomain(sd->view), 1, &r, nullptr);
        // Elevation 90 puts the marker in the middle of the disc until sunangle_update supplies a
        // layer's angles.
        marker_place(360, 90);
    }
    return true;
}

} // namespace

void sun_to_unit(double azimuth, double elevation, double *u, double *v) {
    double a = 0, e = 0;
    geog_az_el_to_geom(azimuth, elevation, &a, &e);
    // Distance from the centre falls linearly as elevation rises: the horizon gives 0.5, the rim;
    // halfway up gives 0.25; overhead gives 0, the centre, whatever the azimuth.
    const double f = (1 - e / kHalfPi) * 0.5;
    *u = std::cos(a) * f + 0.5;
    *v = std::sin(a) * f + 0.5;
}

void unit_to_sun(double u, double v, double *azimuth, double *elevation) {
    double x = 2 * u - 1, y = 2 * v - 1;
    double r = std::sqrt(x * x + y * y);
    // Points beyond the disc are moved along their radius to the rim, which keeps their direction
    // and gives an elevation of about 0 instead of a negative one.
    if (r > 1) {
        x /= r;
        y /= r;
        r = std::sqrt(x * x + y * y);
    }
    // Reverses sun_to_unit: (1, 0.5) has radius 1 and angle 0, so its elevation is 0. At the
    // centre atan2(0, 0) gives 0, so the azimuth is still defined.
    geom_az_el_to_geog(std::atan2(y, x), (1 - r) * kHalfPi, azimuth, elevation);
}

// Creates the dialog only if there is none, so a repeated call refreshes and raises the existing
// one. The layer is loaded before the dialog opens, so it appears with current values.
void sunangle_open_cb(vobject *) {
    if (!sun() && !create_dialog())
        return;
    vdialog *dialog = SunAngleDialog::the_dialog();
    notify_register(CHANGE_LAYER | CHANGE_ALGORITHM | CHANGE_WINDOW, &sunangle_listener);
    sunangle_update();
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
}

vdialog *sunangle_dialog() {
    return SunAngleDialog::the_dialog();
}

// Converts with the fit for the view's present size, cutting to whole coordinates as marker_place
// does; gives (0, 0) without a dialog.
void sunangle_unit_to_point(double u, double v, short *x, short *y) {
    *x = *y = 0;
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    refit();
    double px = 0, py = 0;
    sd->fit.to_point(u, v, &px, &py);
    *x = static_cast<short>(px);
    *y = static_cast<short>(py);
}

// Undoes the offset of 5 that set_marker applies. Gives (0, 0) when there is no dialog or marker.
void sunangle_marker_centre(short *x, short *y) {
    *x = *y = 0;
    SunAngleDialog *sd = sun();
    if (!sd)
        return;
    refit();
    *x = sd->marker ? short(sd->marker->bounds.x + 5) : 0;
    *y = sd->marker ? short(sd->marker->bounds.y + 5) : 0;
}
