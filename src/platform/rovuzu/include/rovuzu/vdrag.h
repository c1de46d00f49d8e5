#pragma once
// Drag and drop inside the application. A drag starts from a button press; while the pointer
// moves, the detail handler runs with the window and item under the pointer; when the button
// is released, the drop handler runs with the window and item under it (both null outside the
// application's windows). The drag shows its image with the hot spot under the pointer.
#include "rovuzu/vwindow.h"

struct vdrag;
using vdragProc = void (*)(vdrag *, vwindow *from, vwindow *to, vevent *ev);
struct vdrag {
    vimage *image = nullptr; // owned
    int hotX = 0, hotY = 0;  // y-up from the image's bottom-left
    vdragProc detail = nullptr;
    vdragProc drop = nullptr;
    void *data = nullptr;
    vwindow *from = nullptr;
    vdialogItem *fromItem = nullptr;
    vdialogItem *overItem = nullptr; // the item under the pointer now
    vwindow *over = nullptr;
    bool active = false;
    bool destroyOnDrop = true;
    void *peer = nullptr;
};
vdrag *vdragCreate();
void vdragDestroy(vdrag *d);
void vdragSetImage(vdrag *d, vimage *img); // takes the image
void vdragSetHotSpot(vdrag *d, int x, int y);
void vdragSetDetailProc(vdrag *d, vdragProc proc);
void vdragSetDropProc(vdrag *d, vdragProc proc);
void vdragSetData(vdrag *d, void *data);
void *vdragGetData(const vdrag *d);
void vdragSetDestroyOnDrop(vdrag *d, vbool destroy);
// Starts dragging from an item (whose button-down event this is).
void vdragStart(vdrag *d, vdialogItem *from, vevent *buttonDown);
vdrag *vdragGetActive();
vdialogItem *vdragGetTargetItem(const vdrag *d);
// The pointer moved to, or was released at, a screen point (y-up); the toolkit calls these
// from pointer events, a test may call them directly.
void vdragMoveTo(vdrag *d, short screenX, short screenY);
void vdragDropAt(vdrag *d, short screenX, short screenY);
void vdragCancel(vdrag *d);
