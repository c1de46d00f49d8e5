// The tablet-to-map transform through the session's first three control points, and the
// announcement of every digitized position as a pointer or digitizer change.
#include "dig_serial.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "notify.h"

namespace {

// Null when there is no session or it has no warp control, so callers test the result.
WarpControl *session_warp() {
    DigitizerState &s = dig_state();
    return s.session ? s.session->warp_control : nullptr;
}

// Works on a copy, so the session's own coordinate space keeps its type.
CoordSpace en_form(const CoordSpace &space) {
    CoordSpace en = space;
    en.coordinate_type = CoordSys_EN;
    return en;
}

} // namespace

// Does not touch transform_valid; dig_compute_transform turns the result into that flag.
int dig_fit_transform() {
    DigitizerState &s = dig_state();
    WarpControl *w = session_warp();
    if (!w || w->NrControlPoints < 3)
        return 0;
    const CoordSpace &space = w->CoordinateSpace;
    const CoordSpace en = en_form(space);
    double x[3], y[3], e[3], n[3];
    for (int i = 0; i < 3; ++i) {
        const ControlPoint &p = w->ControlPoints[i];
        // The cell position is the tablet side of a control point, the To position its map side.
        x[i] = p.CellX;
        y[i] = p.CellY;
        e[i] = p.ToX;
        n[i] = p.ToY;
        // Latitude and longitude are fitted as eastings and northings, and dig_process_record
        // converts the results back.
        if (space.coordinate_type == CoordSys_LL) {
            Dscoord ll{p.ToX, p.ToY, 0}, out{};
            if (cvt_any_coord_to_coord(&space, &ll, &en, &out) != 0) {
                dig_warning("Could not convert latlong to EN for coefficient calculation - "
                            "setting to zero");
                out = {};
            }
            e[i] = out.x;
            n[i] = out.y;
        }
    }
    if (!dig_fit_affine(x, y, e, n, s.TabletTransform)) {
        dig_warning(
            "Digitizer control points are collinear: the tablet transform cannot be computed.");
        return 0;
    }
    return 1;
}

int dig_compute_transform() {
    DigitizerState &s = dig_state();
    WarpControl *w = session_warp();
    if (!w || w->NrControlPoints < 3) {
        dig_warning("Not enough digitizer control points.");
        s.transform_valid = false;
        return 0;
    }
    // Collinear points leave the transform invalid as well: it would deliver no usable position.
    s.transform_valid = dig_fit_transform() != 0;
    return s.transform_valid ? 1 : 0;
}

// With the port closed this returns 0 and leaves the transform and its flag as they were.
int dig_update_transform() {
    if (!dig_state().port_open)
        return 0;
    return dig_compute_transform();
}

// Null as long as no valid transform exists, even if the session has control points.
WarpControl *dig_get_coordspace() {
    DigitizerState &s = dig_state();
    return s.transform_valid ? session_warp() : nullptr;
}

void dig_process_record(const TabletRecord &record) {
    DigitizerState &s = dig_state();
    // Without a status character no record can count as up, so each one is handled as a press.
    const bool has_status = s.format.status_offset >= 0;
    const bool up = has_status && record.status == s.format.up;
    // While a control point is selected, its readings go out in tablet units and the return below
    // keeps them from being announced as map positions.
    if (!up && s.selected_point >= 0 && s.show_point_reading)
        s.show_point_reading(s.selected_point, record.x, record.y);
    WarpControl *w = session_warp();
    if (!s.transform_valid || s.selected_point >= 0 || !w)
        return;
    CanvasPointerEvent &ev = s.event;
    ev.button = 0;
    ev.modifiers = record.flag;
    ev.pixel_x = ev.pixel_y = -1;
    double e = 0, n = 0;
    dig_apply_affine(s.TabletTransform, record.x, record.y, &e, &n);
    const CoordSpace &space = w->CoordinateSpace;
    DestStruct *window = app_current_window(); // the window the reading points into
    Algorithm *alg = window ? window->algorithm : nullptr;
    // For a raw space the transform yields cell positions; world coordinates are added only if the
    // window's algorithm has an active layer with a header.
    if (space.coordinate_type == CoordSys_RAW) {
        ev.cell_x = e;
        ev.cell_y = n;
        Stream *layer = alg ? first_active_stream_in_alg(alg) : nullptr;
        if (layer && layer->dshdr)
            cvt_cell_to_coord(layer->dshdr, e, n, &ev.world);
    } else if (space.coordinate_type == CoordSys_LL) {
        // The positions are those of the space dig_get_coordspace reports.
        const CoordSpace en = en_form(space);
        Dscoord p{e, n, 0}, out{};
        if (cvt_any_coord_to_coord(&en, &p, &space, &out) == 0) {
            ev.world.x = out.x;
            ev.world.y = out.y;
        }
    } else {
        ev.world.x = e;
        ev.world.y = n;
    }
    // Without an algorithm to compare against, the change stays a pointer change; a coordinate
    // space that differs from the algorithm's makes it a digitizer change.
    int flag = CHANGE_POINTER;
    if (alg && check_2_regs(&space, &alg->coordspace, 1) != 0)
        flag = CHANGE_DIGITIZER;
    // Each down record sends kind 0 and then kind 1, while only the first up after a down sends
    // kind 3. Down, down, up, up therefore gives 0, 1, 0, 1, 3.
    if (!up) {
        s.pen_down = true;
        ev.kind = 0;
        notify_change(flag, &ev);
        ev.kind = 1;
        notify_change(flag, &ev);
    } else if (s.pen_down) {
        s.pen_down = false;
        ev.kind = 3;
        notify_change(flag, &ev);
    }
}
