// Navigation with the mouse: rotate, twist, pan and zoom in the normal mode, and the steered
// flight of fly-through with its ticker. Only the window-system build of the library has it.
#include "ksm3d_internal.h"

#include <cstdlib>

namespace {

// A view mode of this value selects the steered flight; other values take the normal navigation.
constexpr int kFlythrough = 3;
// Half-width in pixels of the band around the centre of the view in which the pointer steers
// nothing.
constexpr int kDeadZone = 20;

// One mouse for the whole process.
struct MouseState {
    int x = 0, y = 0;
    int last_x = 0, last_y = 0;
    // Which drag is on. Normal mode: 0 none, 1 rotate, 3 twist, 4 pan, 5 zoom. Fly-through: 1
    // steering, 6 elevation, 2 both at once. The order of the presses decides between 3 and 4.
    int motion = 0;
    int dx = 0, dy = 0;
    // Steering offset from the centre after the dead zone. It outlives the mouse event because the
    // ticker steers from it between events.
    int across = 0, up = 0;
    // Number of the current ticker run. Raising it makes a tick posted earlier end itself, so it
    // is how flight is stopped as well as started.
    unsigned serial = 0;
} mouse;

// Heap data of one ticker run. The same object is posted again after each frame, and the tick that
// ends the run deletes it.
struct Tick {
    KSM3d_view *view;
    unsigned serial;
};

using PostCallback = void (*)(void (*)(void *), void *);
using IsWindowCallback = uint8_t (*)(KSM3d_view *);

// The band is subtracted outside it, so steering grows from zero without a jump: 15 gives 0, 20
// gives 0, 35 gives 15 and -35 gives -15.
int dead_zone(int v) {
    if (std::abs(v) < kDeadZone)
        return 0;
    return v > 0 ? v - kDeadZone : v + kDeadZone;
}

void steer_from(KSM3d_view *view, int x, int y) {
    mouse.across = dead_zone(x - view->width / 2);
    // Window y grows downwards, so the subtraction makes a pointer above the centre positive.
    mouse.up = dead_zone((view->height - view->height / 2) - y);
}

// Velocity, direction, turn and approach from the steering offset.
void steer(KSM3d_view *view) {
    KSM3d_view_state *s = view->view;
    // Speed has no sign here; forwards or backwards goes into direction. An offset of -70 gives
    // velocity 1.4 and direction -1.
    s->velocity = static_cast<float>(std::abs(mouse.up)) / 50;
    s->direction = mouse.up >= 0 ? 1 : -1;
    if (mouse.across != 0) {
        view->turn_request = 1;
        view->turn_amount = mouse.across * static_cast<double>(s->turn_rate);
    }
    view->approach_request = 1;
}

void fly_ticker_start(KSM3d_view *view);

// One frame of the flight: it steers, draws and posts itself again. Both tests come before the
// view is dereferenced, since the view may have gone while the tick waited.
void fly_ticker_tick(void *data) {
    auto *tick = static_cast<Tick *>(data);
    auto is_window = reinterpret_cast<IsWindowCallback>(ksm3d_callback(8));
    if (tick->serial != mouse.serial || !is_window || !is_window(tick->view)) {
        delete tick;
        return;
    }
    steer(tick->view);
    ksm3d_draw_scene_motion(tick->view);
    auto post = reinterpret_cast<PostCallback>(ksm3d_callback(7));
    if (!post) {
        delete tick;
        return;
    }
    post(&fly_ticker_tick, tick);
}

// Starting also ends the earlier run: with serial 7 current, the new tick carries 8 and a waiting
// 7 deletes itself. Two runs therefore don't fly the view at once.
void fly_ticker_start(KSM3d_view *view) {
    ++mouse.serial;
    auto post = reinterpret_cast<PostCallback>(ksm3d_callback(7));
    if (post)
        post(&fly_ticker_tick, new Tick{view, mouse.serial});
}

void elevate(KSM3d_view *view, int y) {
    view->elevation_request = 1;
    // A pointer moved up by 12 pixels gives 1.2. The caller must update last_y only afterwards, or
    // the difference is lost.
    view->elevation_amount = (mouse.last_y - y) * 0.1;
}

} // namespace

void ksm3d_mouse_down(KSM3d_view *view, int view_mode, int button, int x, int y) {
    // A higher button stops the refinement in the normal mode only; fly-through ignores it.
    if (view_mode != kFlythrough || button <= 2)
        ksm3d_autolevel(view, 0);
    if (view_mode == kFlythrough) {
        if (button == 0) {
            mouse.x = mouse.last_x = x;
            mouse.y = mouse.last_y = y;
            mouse.motion = mouse.motion == 6 ? 2 : 1;
            steer_from(view, x, y);
            fly_ticker_start(view);
        } else if (button == 1 || button == 2) {
            // last_y against itself gives an amount of 0, so the press raises the request without
            // moving the view.
            elevate(view, mouse.last_y);
            if (mouse.motion == 1) {
                mouse.motion = 2;
                fly_ticker_start(view);
            } else {
                mouse.motion = 6;
            }
        }
        return;
    }
    if (button > 2)
        return;
    mouse.x = mouse.last_x = x;
    mouse.y = mouse.last_y = y;
    // Button 0 after another button turns zoom into pan, while another button after button 0 turns
    // rotation into twist.
    if (button == 0)
        mouse.motion = mouse.motion == 5 ? 4 : 1;
    else
        mouse.motion = mouse.motion == 0 ? 5 : mouse.motion == 1 ? 3 : mouse.motion;
    // Ends a flight left running from fly-through.
    ++mouse.serial;
}

void ksm3d_mouse_move(KSM3d_view *view, int view_mode, int, int x, int y) {
    KSM3d_view_state *s = view->view;
    mouse.x = x, mouse.y = y;
    if (view_mode == kFlythrough) {
        ++mouse.serial;
        if (mouse.motion == 1 || mouse.motion == 2) {
            steer_from(view, x, y);
            steer(view);
            fly_ticker_start(view);
        }
        if (mouse.motion == 2 || mouse.motion == 6)
            elevate(view, y);
        // While steering, the ticker just started draws the frame; the other motions have no
        // ticker started here, so they draw at once.
        if (mouse.motion != 1 && mouse.motion != 2)
            ksm3d_draw_scene_motion(view);
        mouse.last_x = x, mouse.last_y = y;
        return;
    }
    // Last minus current: a move to the left or upwards is positive.
    const int dx = mouse.last_x - x, dy = mouse.last_y - y;
    mouse.dx = dx, mouse.dy = dy;
    switch (mouse.motion) {
    case 1:
        if (s->screen_axes_rotation) {
            s->rotate[0] = -dy * 0.4f;
            s->rotate[1] = -dx * 0.4f;
        } else if (std::abs(dx) < std::abs(dy)) {
            s->rotate[1] = -dy * 0.4f;
        } else {
            s->rotate[0] = dx * 0.4f;
        }
        view->model_update = 1;
        break;
    case 3:
        s->rotate[2] = 0.4f * static_cast<float>(std::abs(dx) >= std::abs(dy) ? dx : dy);
        view->model_update = 1;
        break;
    case 4: {
        // The window shifts against the pointer so the scene follows it: 10 pixels to the right
        // make dx -10, and left and right both fall by 10 pixels' worth.
        const float fx = dx * s->world_per_pixel_x, fy = dy * s->world_per_pixel_y;
        s->left += fx, s->right += fx;
        s->top -= fy, s->bottom -= fy;
        view->projection_update = 1;
        break;
    }
    case 5: {
        const float f =
            std::abs(dx) < std::abs(dy) ? dy * s->world_per_pixel_y : dx * s->world_per_pixel_x;
        // Dividing by the aspect changes the height in proportion to the width, so zooming doesn't
        // distort the scene.
        const float g = f / s->window_aspect;
        const float was[4] = {s->left, s->right, s->top, s->bottom};
        s->left -= f, s->right += f, s->top += g, s->bottom -= g;
        // A zoom that would close or invert the window is undone whole: with a width of 10, f = -5
        // brings left and right together, and all four edges go back.
        if (s->right <= s->left)
            s->left = was[0], s->right = was[1], s->top = was[2], s->bottom = was[3];
        view->projection_update = 1;
        break;
    }
    default:
        break;
    }
    ++mouse.serial;
    ksm3d_draw_scene_motion(view);
    mouse.last_x = x, mouse.last_y = y;
}

void ksm3d_mouse_up(KSM3d_view *view, int view_mode, int button, int, int) {
    if (button > 2) {
        // No motion changes; the normal mode's refinement, stopped by the press, goes on again.
        if (view_mode != kFlythrough && mouse.motion == 0)
            ksm3d_autolevel(view, 1);
        return;
    }
    if (view_mode == kFlythrough) {
        // The motion that the still-held button keeps when one of the two is released.
        const int continued = button == 0 ? 6 : 1;
        if (mouse.motion == 2) {
            mouse.motion = continued;
            fly_ticker_start(view);
        } else {
            mouse.motion = 0;
            ++mouse.serial;
        }
    } else {
        // Releasing one of two buttons falls back to the other's single motion, so twist without
        // its second button is rotation again.
        const bool pair = mouse.motion == 3 || mouse.motion == 4;
        mouse.motion = pair ? (button == 0 ? 5 : 1) : 0;
        ++mouse.serial;
    }
    // Refinement waits until the last motion has ended; with a button still held it would compete
    // with the drag.
    if (mouse.motion == 0)
        ksm3d_autolevel(view, 1);
}

extern "C" {

// The exported entry points ignore a null view; the internal ones dereference it.
void KSM3d_mouse_down(KSM3d_view *view, int view_mode, int button, int x, int y) {
    if (view)
        ksm3d_mouse_down(view, view_mode, button, x, y);
}

void KSM3d_mouse_up(KSM3d_view *view, int view_mode, int button, int x, int y) {
    if (view)
        ksm3d_mouse_up(view, view_mode, button, x, y);
}

void KSM3d_mouse_move(KSM3d_view *view, int view_mode, int button, int x, int y) {
    if (view)
        ksm3d_mouse_move(view, view_mode, button, x, y);
}

} // extern "C"
