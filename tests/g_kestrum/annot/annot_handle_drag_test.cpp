// The rectangle a dragged selection handle gives: corners spanned from their anchor, edges moved
// to the pointer inside the reference and grown by the handle's displacement outside it, the
// centre carrying the reference, and a text's aspect lock keeping the width to the height.
#include "annot_handles.h"

#include <gtest/gtest.h>

namespace {

TEST(AnnotHandleDrag, RectangleFollowsTheHandleAndTheAspectLock) {
    const vrect ref{100, 100, 60, 30}; // x 100..159, y 100..129
    struct Case {
        const char *what;
        int kind;
        vpoint handle, now;
        bool lock;
        vrect want;
    } cases[] = {
        {"corner inside", 17, {156, 126}, {150, 120}, false, {100, 100, 50, 20}},
        {"corner inside, locked", 17, {156, 126}, {150, 120}, true, {100, 100, 40, 20}},
        {"corner outside, locked", 17, {156, 126}, {200, 140}, true, {100, 100, 80, 40}},
        {"object corner outside", 25, {160, 130}, {200, 140}, false, {100, 100, 100, 40}},
        {"top inside", 18, {130, 126}, {130, 120}, false, {100, 100, 60, 20}},
        {"top inside, locked", 18, {130, 126}, {130, 120}, true, {100, 100, 40, 20}},
        {"bottom inside", 19, {130, 104}, {130, 110}, false, {100, 110, 60, 20}},
        {"right inside", 20, {156, 115}, {150, 115}, false, {100, 100, 50, 30}},
        {"right inside, locked", 20, {156, 115}, {150, 115}, true, {100, 100, 60, 30}},
        {"left inside", 21, {104, 115}, {110, 115}, false, {110, 100, 50, 30}},
        {"left inside, locked", 21, {104, 115}, {110, 115}, true, {100, 100, 60, 30}},
        {"object left inside, locked", 29, {104, 115}, {110, 115}, true, {100, 100, 60, 30}},
        {"right outside", 20, {156, 115}, {176, 115}, false, {100, 100, 80, 30}},
        {"right outside, locked", 20, {156, 115}, {176, 115}, true, {100, 100, 60, 30}},
        {"left outside, locked", 21, {104, 115}, {84, 115}, true, {100, 100, 60, 30}},
        {"top outside", 18, {130, 126}, {130, 146}, false, {100, 100, 60, 50}},
        {"centre", 22, {130, 115}, {200, 200}, false, {170, 185, 60, 30}},
    };
    for (const Case &c : cases) {
        // The press was on the handle; the anchor of a corner is the opposite corner.
        const CornerHandleData data{100, 100, 160, 130, nullptr};
        const vrect r =
            annot_handle_drag_rect(c.kind, ref, data, c.handle, c.handle, c.now, c.lock, 2.0);
        EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
            << c.what << ": " << r.x << " " << r.y << " " << r.w << " " << r.h;
    }
}

} // namespace
