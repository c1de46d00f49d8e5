// Navigation with the mouse; only the window-system build of the library has it.
#include "ksm3d/ksm3d.h"

extern "C" {
void KSM3d_mouse_down(KSM3d_view *, int, int, int, int) {}
void KSM3d_mouse_up(KSM3d_view *, int, int, int, int) {}
void KSM3d_mouse_move(KSM3d_view *, int, int, int, int) {}
} // extern "C"
