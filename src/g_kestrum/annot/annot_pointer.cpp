// Pointer input of an annotated window: the shell's pointer reports draw new objects through
// the object builder, the canvas item shows rubber bands while the pointer is dragged.
#include "annot_pointer.h"

#include "annot_classes.h"
#include "annot_handles.h"
#include "annot_observer.h"
#include "annot_palette.h"
#include "annot_tool.h"
#include "canvas_service.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Set when annot_canvas_press hits a handle. annot_canvas_release does its tool handling only
// while this is true.
bool annot_handle_gesture = false;

namespace {

bool release_suppressed = false; // a press with Ctrl or Alt: its release report is ignored
bool modifier_gesture = false;   // the canvas item pressed with Ctrl or Alt
bool extend_marquee = false;     // the canvas item pressed on empty canvas with Shift

constexpr int kCtrl = 0x2, kShift = 0x4, kAlt = 0x8;

// The drag the canvas item is tracking: where it was pressed and what was drawn last.
struct Drag {
    bool pressed = false;
    // Tells a drag from a plain click: until the first motion nothing has been drawn, so there is
    // nothing to remove.
    bool moved = false;
    // The last position is needed because complement drawing is removed by drawing the same shape
    // again in the same place.
    vpoint press{0, 0}, last{0, 0};
    const vevent *event = nullptr;
} drag;

AnnotDataStruct *state_of(vdomainview *item) {
    return item ? static_cast<AnnotDataStruct *>(vdialogItemGetData(item)) : nullptr;
}

// A report's map position on the canvas, from its left (offset taken off) and bottom.
AnnotPoint16 report_point(AnnotDataStruct *s, const CanvasPointerEvent *e) {
    // The report carries map coordinates. They are converted to the canvas, rounded, and then
    // shifted: x 120.6 with an offset of 20 gives 121 - 20 = 101. If the conversion fails, x and y
    // stay 0.
    double x = 0, y = 0;
    annot_point_convert(s, e->world.x, e->world.y, &x, &y, 0, 0);
    return {static_cast<int16_t>(std::lround(x) - s->canvas_offset_x),
            static_cast<int16_t>(std::lround(y))};
}

bool repeated(const CanvasPointerEvent *e) {
    return e->repeated != 0 || e->clicks > 1;
}

// Ends the line or polygon being built without adding a point, then goes back to class 4 so that
// the next press begins a new object.
void finish_line(AnnotDataStruct *s) {
    annot_tool_event(s, nullptr, ANNOT_TOOL_FINISH);
    s->tool_class = 4;
}

void set_behaviour(AnnotDataStruct *s, int bits) {
    annot_set_pointer_behaviour(s, bits);
}

vrect spanned(vpoint a, vpoint b) {
    vrect r;
    vrectSetPoints(a.x, a.y, b.x, b.y, &r);
    return r;
}

// The image window's own feedback: the overview cross-hair or the zoom box.
int image_feedback(vdomainview *item, int kind, const vevent *event, vpoint press, vpoint now) {
    CanvasStruct *c = canvas_service().of_item(item);
    // Only the current window's canvas shows the gesture.
    const DestStruct *current = app_current_window();
    if (!c || !current || current->canvas != c || c->view_mode >= 2)
        return 1;
    // The keys were let go in the middle of the drag: the tool's own pointer mode comes back now
    // and not only at the button's release.
    if (kind == 2 && modifier_gesture && !(event->modifiers & (kCtrl | kAlt))) {
        modifier_gesture = false;
        annot_pointer_gesture_end();
        return 1;
    }
    // Kind 2 repeats the drawing at the last position to remove it, and kind 3 draws at the new
    // one. The other kinds draw nothing.
    if (kind != 2 && kind != 3)
        return 1;
    const int mode = get_pointer_mode();
    vdrawBeginItem(item);
    vdrawGSave();
    // In complement mode a second identical drawing restores the pixels, so both kinds must run
    // through the same code with the same colours and widths.
    vdrawSetComplement();
    if (mode == 0 && canvas_service().get_geolink_mode(c) == 5) {
        // Each line is drawn 2 wide in the item's colour and then 1 wide in white, across the
        // whole width and height of the canvas.
        for (int pass = 0; pass < 2; pass++) {
            vdrawFSetLineWidth(pass == 0 ? 2.0 : 1.0);
            if (pass == 0)
                vdrawSetColor(vdialogDetermineItemColor(item, 2));
            else
                vdrawSetRGBColor(65535, 65535, 65535);
            vdrawNewPath();
            vdrawMoveTo(now.x, 0);
            vdrawLineTo(now.x, c->height);
            vdrawMoveTo(0, now.y);
            vdrawLineTo(c->width, now.y);
            vdrawStroke();
        }
    } else if (mode == 3) {
        vdrawFSetLineWidth(0);
        vdrawSetRGBColor(65535, 65535, 65535);
        const vrect r = spanned(press, now);
        vdrawRectsStroke(&r, 1);
    }
    vdrawGRestore();
    vdrawEnd();
    return 1;
}

// The rubber band of a drawing tool, drawn in complement: a second drawing removes it.
int tool_feedback(vdomainview *item, AnnotDataStruct *s, int kind, vpoint press, vpoint now) {
    // The start and the end of a drag have nothing to draw, but they count as handled.
    if (kind == 1 || kind == 4)
        return 1;
    if (kind != 2 && kind != 3)
        return 0;
    vdrawBeginItem(item);
    vdrawGSave();
    vdrawFSetLineWidth(0);
    vdrawSetRGBColor(65535, 65535, 65535);
    vdrawSetComplement();
    const vrect r = spanned(press, now);
    int result = 1;
    switch (s->object_tool) {
    case ANNOT_TOOL_TEXT:
    case ANNOT_TOOL_RECTANGLE:
    case ANNOT_TOOL_MAP_RECTANGLE:
        vdrawRectsStroke(&r, 1);
        break;
    case ANNOT_TOOL_OVAL:
        vdrawRectEllipsesStroke(&r, 1);
        break;
    default:
        // The other tools show no band. A number from 1 to 8 still counts as handled, and anything
        // else gives 0.
        result = s->object_tool >= 1 && s->object_tool <= 8 ? 1 : 0;
        break;
    }
    vdrawGRestore();
    vdrawEnd();
    return result;
}

// The canvas position of a kit event on the canvas item (its own y-up pixels).
vpoint canvas_position(const vevent *e) {
    return {e->x, e->y};
}

} // namespace

void annot_set_pointer_behaviour(AnnotDataStruct *s, int bits) {
    if (!s)
        return;
    // The bits are stored even when there is no view, so the state records the behaviour wanted in
    // either case.
    s->canvas_behaviour = bits;
    if (s->view)
        vdomainviewSetPointerBehaviour(s->view, bits);
}

// Returns 0 only when a new object is due but the tool number lies outside 1 to 8; in every other
// case the result is 1.
int annot_pointer_press(const CanvasPointerEvent *e) {
    if (!e)
        return 1;
    if (e->modifiers & (kCtrl | kAlt)) {
        // Without this the matching release could finish an object that this press never began.
        release_suppressed = true;
        return 1;
    }
    AnnotDataStruct *s = annot_current();
    if (!s)
        return 1;
    // A repeated press ends the line before any vertex is added, so the second click of a double
    // click leaves no extra point.
    if (s->tool_class == 5 && repeated(e)) {
        finish_line(s);
        return 1;
    }
    AnnotPoint16 p = report_point(s, e);
    // Classes 1 and 2 pick the object under the pointer, class 4 begins a new object, and class 5
    // adds vertices to the one being built.
    switch (s->tool_class) {
    case 1:
    case 2: {
        vdomainObjectSet *hit = s->domain ? vdomainGetObjectsAtPoint(s->domain, p.x, p.y) : nullptr;
        vdomainObject *o = hit && !hit->objects.empty() ? hit->objects.front() : nullptr;
        // Items with a type above 11 are not taken as the current object, and a press on empty
        // canvas keeps the previous one.
        if (o && o->type <= 11) {
            s->current_item = o;
            if (auto *data = static_cast<AnnotItemData *>(o->data))
                s->current_object = data->object;
        }
        if (hit)
            vdomainDestroyObjectSet(hit);
        break;
    }
    case 4: {
        if (s->object_tool < 1 || s->object_tool > 8)
            return 0;
        // The range test above also guards the lookup in kTypes, whose slot 0 is a filler because
        // tools count from 1.
        const int tool = s->object_tool;
        // The event gets p by pointer, so the status text below shows the position as the call
        // left it.
        annot_tool_event(s, &p, ANNOT_TOOL_BEGIN);
        // The tool's object type: text, rectangle, oval, polygon, polyline, point, map ones.
        static constexpr int kTypes[] = {-1,         VOBJ_VTEXT,   VOBJ_BOX,
                                         VOBJ_OVAL,  VOBJ_POLYGON, VOBJ_POLY,
                                         VOBJ_POINT, VOBJ_MAP_BOX, VOBJ_MAP_POLYGON};
        char text[96];
        if (tool == ANNOT_TOOL_TEXT)
            snprintf(text, sizeof text, "Adding %s/%s object at (%d,%d)",
                     annot_object_type_names[VOBJ_TEXT], annot_object_type_names[VOBJ_VTEXT], p.x,
                     p.y);
        else
            snprintf(text, sizeof text, "Adding %s object at (%d,%d)",
                     annot_object_type_names[kTypes[tool]], p.x, p.y);
        annot_status(text);
        break;
    }
    case 5:
        annot_tool_event(s, &p,
                         s->add_point_op == 1 ? ANNOT_TOOL_ADD_VERTEX : ANNOT_TOOL_INSERT_VERTEX);
        break;
    default:
        break;
    }
    return 1;
}

int annot_pointer_release(const CanvasPointerEvent *e) {
    if (release_suppressed) {
        // The mark covers one release only and is cleared before the state is looked at, so it
        // can't swallow a later release.
        release_suppressed = false;
        return 1;
    }
    AnnotDataStruct *s = annot_current();
    if (!s || !e)
        return 1;
    AnnotPoint16 p = report_point(s, e);
    const int tool = s->object_tool;
    // These tools are complete after one press and release. Polygons and polylines are absent
    // because they take further clicks and end through finish_line.
    if (s->tool_class == 4 &&
        (tool == ANNOT_TOOL_TEXT || tool == ANNOT_TOOL_RECTANGLE || tool == ANNOT_TOOL_OVAL ||
         tool == ANNOT_TOOL_POINT || tool == ANNOT_TOOL_MAP_RECTANGLE))
        annot_tool_event(s, &p, ANNOT_TOOL_FINISH);
    return 1;
}

int annot_pointer_double_click(const CanvasPointerEvent *e) {
    AnnotDataStruct *s = annot_current();
    if (!s || !e)
        return 1;
    if (s->tool_class == 5) {
        AnnotPoint16 first{0, 0};
        // The event fills in the first point of the line, which the double click is then compared
        // with.
        annot_tool_event(s, &first, ANNOT_TOOL_START_POINT);
        const AnnotPoint16 p = report_point(s, e);
        // The line ends only if the click falls within 2 pixels of its first point on each axis:
        // for a start at (100, 50), a click at (102, 49) ends it and one at (103, 50) does not.
        if (std::abs(p.x - first.x) <= 2.0 && std::abs(p.y - first.y) <= 2.0)
            finish_line(s);
    } else {
        annot_selection_double_click(s, e);
    }
    return 1;
}

int annot_canvas_press(vdomainview *item, const vevent *e, vdomainObject *) {
    AnnotDataStruct *s = state_of(item);
    if (!s || !e)
        return 1;
    if (e->clicks > 1) {
        if (s->tool_class == 5)
            finish_line(s);
        return 0;
    }
    if (e->modifiers & (kCtrl | kAlt)) {
        // Behaviour 0 holds while the modifier gesture lasts; annot_pointer_gesture_end puts back
        // the tool's own.
        set_behaviour(s, 0);
        modifier_gesture = true;
    }
    if (s->tool_class == 3) {
        set_behaviour(s, 0);
    } else if (s->tool_class == 1 || s->tool_class == 2) {
        // Shift matters only for class 1; for class 2 the value is always 0.
        const int keep = s->tool_class == 2 ? 0 : (e->modifiers & kShift) != 0;
        if (annot_handle_hit(s, e->x, e->y, 1, keep)) {
            set_behaviour(s, 0);
            // From here the drag belongs to the handle. Class 6 sends feedback to
            // annot_handle_drag_feedback and the release to annot_handle_drag_release, while the
            // former class is saved. The press position serves as the end point if the release
            // comes without an event.
            s->handle_hit = 1;
            s->press_x = e->x;
            s->press_y = e->y;
            s->saved_tool_class = s->tool_class;
            s->tool_class = 6;
            if (s->view && s->second_selection)
                vdomainviewSetSelection(s->view, s->second_selection);
            annot_handle_gesture = true;
            return 1;
        }
        vdomainObjectSet *hit =
            s->domain ? vdomainGetObjectsAtPoint(s->domain, e->x, e->y) : nullptr;
        if (!hit && (e->modifiers & kShift))
            extend_marquee = true;
        if (hit)
            vdomainDestroyObjectSet(hit);
        annot_selection_press(s, e);
    }
    return 1;
}

int annot_canvas_release(vdomainview *item, const vevent *e) {
    // Both marks are dealt with before the handle test, because these gestures need their pointer
    // mode restored even when no handle was hit.
    if (modifier_gesture) {
        modifier_gesture = false;
        annot_pointer_gesture_end();
    }
    if (extend_marquee) {
        extend_marquee = false;
        annot_pointer_gesture_end();
    }
    if (!annot_handle_gesture)
        return 1;
    AnnotDataStruct *s = state_of(item);
    if (s && s->tool_class == 1)
        set_behaviour(s, 1);
    else if (s && s->tool_class == 2)
        set_behaviour(s, 3);
    else if (s && s->tool_class == 6) {
        // The handle's drag ends: what it did is applied, the edit tool and the state's own
        // selection come back.
        annot_handle_drag_release(
            s, e ? canvas_position(e)
                 : vpoint{static_cast<short>(s->press_x), static_cast<short>(s->press_y)});
        return 1;
    }
    annot_handle_gesture = false;
    return 1;
}

int annot_canvas_double_click(vdomainview *item, const vevent *e) {
    if (!item || !e)
        return 1;
    CanvasStruct *c = canvas_service().of_item(item);
    // The shell counts y from the top and the kit from the bottom: with a height of 600, y 10 is
    // passed on as 600 - 1 - 10 = 589.
    if (DestStruct *dest = c ? canvas_find_dest(c) : nullptr)
        canvas_service().pointer_event(dest, 3, 0, e->x, c->height - 1 - e->y, e->modifiers, 0,
                                       e->clicks);
    return 1;
}

int annot_canvas_drag_feedback(vdomainview *item, int kind, const vevent *e, vpoint press,
                               vpoint now) {
    if (!item || !e)
        return 1;
    // The window's own pointer modes, and a Ctrl or Alt gesture, go before the annotation tool, so
    // no tool band is drawn during them.
    if (get_pointer_mode() == 3 || get_pointer_mode() == 0 || modifier_gesture)
        return image_feedback(item, kind, e, press, now);
    AnnotDataStruct *s = state_of(item);
    if (!s)
        return 1;
    switch (s->tool_class) {
    case 1:
        set_behaviour(s, 1);
        return 1;
    case 2:
        set_behaviour(s, 3);
        return 1;
    case 4:
        return tool_feedback(item, s, kind, press, now);
    case 6:
        return annot_handle_drag_feedback(item, s, kind, press, now);
    default:
        return 1;
    }
}

// Turns raw button and motion events into the numbered feedback steps. A press at (10, 10) moved
// to (20, 20) and (30, 30) gives kinds 1 and 3, then 2 at (20, 20) and 3 at (30, 30), and on
// release 2 at (30, 30) and 4.
int annot_canvas_track(vdomainview *item, vevent *e) {
    AnnotDataStruct *s = state_of(item);
    if (!item || !e || !s)
        return 0;
    const vpoint at = canvas_position(e);
    switch (e->type) {
    case veventBUTTON_DOWN:
        if (e->clicks > 1)
            annot_canvas_double_click(item, e);
        annot_canvas_press(item, e, nullptr);
        // Starting from a blank record means a drag whose button release never arrived can't carry
        // over into this one.
        drag = Drag{};
        drag.pressed = e->button == 1;
        drag.press = drag.last = at;
        // Read after annot_canvas_press, which may just have changed the behaviour bits.
        return !(item->pointerBehaviour & 1);
    case veventMOTION:
        if (!drag.pressed)
            return 0;
        if (!drag.moved) {
            drag.moved = true;
            annot_canvas_drag_feedback(item, 1, e, drag.press, at);
        } else {
            // The old band has to be removed at its own position before the new one is drawn and
            // before last is moved on.
            annot_canvas_drag_feedback(item, 2, e, drag.press, drag.last);
        }
        annot_canvas_drag_feedback(item, 3, e, drag.press, at);
        drag.last = at;
        return item->pointerBehaviour == 0;
    case veventBUTTON_UP:
        // The last band is removed before annot_canvas_release runs, since the release can change
        // the tool class and the feedback would then go to a different handler from the one that
        // drew it.
        if (drag.pressed && drag.moved) {
            annot_canvas_drag_feedback(item, 2, e, drag.press, drag.last);
            annot_canvas_drag_feedback(item, 4, e, drag.press, at);
        }
        drag = Drag{};
        annot_canvas_release(item, e);
        return item->pointerBehaviour == 0;
    default:
        return 0;
    }
}

// Puts back the pointer mode and the behaviour bits that fit the current tool class after a
// passing gesture. The bits are 1 for class 1, 3 for class 2 and 0 for classes 3 and 4, matching
// the other places that set them.
void annot_pointer_gesture_end() {
    AnnotDataStruct *s = annot_current();
    if (!s) {
        // With no annotation state there is no tool to go back to, so the current mode is simply
        // set again on the canvases.
        canvas_service().set_pointer_mode_all(get_pointer_mode());
        return;
    }
    switch (s->tool_class) {
    case 1:
        canvas_service().set_pointer_mode_all(2);
        set_behaviour(s, 1);
        break;
    case 2:
        canvas_service().set_pointer_mode_all(2);
        set_behaviour(s, 3);
        break;
    case 4:
        canvas_service().set_cursor_hcursor();
        set_behaviour(s, 0);
        break;
    case 3:
        set_behaviour(s, 0);
        break;
    default:
        canvas_service().set_pointer_mode_all(2);
        // The remaining classes, 5 and 6 among them, have no bits of their own here; the palette
        // selects one of the two edit tools according to the submode.
        if (s->edit_submode == 2)
            annot_palette_select_move_resize(s);
        else
            annot_palette_select_edit_points(s);
        break;
    }
}
