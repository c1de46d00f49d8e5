#pragma once
// The page set-up dialog: the page of the current image window's algorithm edited through the
// page set-up model, its preview with a thumbnail of the picture, and how the page is printed
// (a printer or a hardcopy control file, and the sheets the page takes). GUI thread only.
#include "rovuzu/rovuzu.h"

struct DestStruct;
struct Hardcopyinfo;

// Opens (or refreshes, and on a non-zero raise raises) the dialog on the window (the current
// one; null: none).
void pagesize_open(DestStruct *window, int raise);
// Registered once at start-up: the dialog follows window, view, extents and processing changes.
void pagesize_register_listener();
// The dialog (null before its first opening).
vdialog *pagesize_dialog();

// A hardcopy control file chosen elsewhere (the batch engine's hardcopy item): shown in the
// dialog when it exists, the print mode becomes control file, and the file is taken.
int pagesize_set_position_text(void *chooser, const char *file, void *data);
// A printer described as a hardcopy device: type 0 the default destination, 2 the set-up
// dialog over `parent`, 6 the set-up kept in the preferences. 1 on success (*info allocated or
// reused), else 0.
int printer_to_hardcopyinfo(int type, vwindow *parent, Hardcopyinfo **info);

// The preview's layout in a view of view_w x view_h cells (y upward): the page rectangle, the
// contents' rectangle and the thumbnail's size. has_page / has_contents say which were laid out.
struct PagePreviewLayout {
    bool has_page = false, has_contents = false;
    vrect page{0, 0, 0, 0}, contents{0, 0, 0, 0};
    int image_w = 0, image_h = 0;
};
PagePreviewLayout page_preview_layout(int view_w, int view_h, double width, double height,
                                      double scale, double ground_w, double ground_h, double top,
                                      double bottom, double left, double right);

// For the test probe: the preview as drawn in the dialog (a new image of the layout view), the
// current layout, and whether a thumbnail render is running.
vimage *pagesize_preview_snapshot();
// Lays the preview out again when the view's size changed since its layout (true then).
bool pagesize_preview_follow_view();
PagePreviewLayout pagesize_preview_current();
int pagesize_render_running();
