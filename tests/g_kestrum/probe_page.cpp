// The probe's steps for the page set-up dialog.
#include "probe_page.h"
#include "current_window.h"

#include "annot_draw.h"
#include "annot_hit.h"
#include "annot_state.h"
#include "be_gui.h"
#include "pagesize.h"
#include "ps_item.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmde/driver.h"
#include "ksmde/roam.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace rovuzu {
// Declared by hand, so the signature must match the definition in the toolkit's namespace; a
// different parameter type would fail at link time.
void run_ready(bool budget);
}

namespace {

// The page-items step prints these in this order, and a name the dialog lacks is reported as
// missing instead of being left out, so the output has one line per name.
const char *const kItems[] = {"constraint",
                              "standard",
                              "page_width",
                              "page_height",
                              "border_top",
                              "border_bottom",
                              "border_left",
                              "border_right",
                              "scale",
                              "max_scale",
                              "snapshot",
                              "snapshot_button_label",
                              "annot_align_horz_center",
                              "annot_align_vert_center",
                              "extents_tl_x",
                              "extents_tl_y",
                              "extents_br_x",
                              "extents_br_y",
                              "color",
                              "color_name",
                              "default_color",
                              "apply",
                              "ok",
                              "reset",
                              "hardcopy_type_pc",
                              "hardcopy_type_hc",
                              "hardcopy",
                              "hc_chooser"};

// Gives null both when the dialog does not exist and when it has no such item; the steps below
// rely on this instead of checking the dialog themselves.
vdialogItem *page_item(const char *name) {
    vdialog *d = pagesize_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

// Never returns null, so the result can go straight to printf: an absent item, one that is not a
// text item and a null text all give an empty string.
const char *text_of(const char *name) {
    auto *t = dynamic_cast<vtextitem *>(page_item(name));
    const char *s = t ? vtextitemGetText(t) : nullptr;
    return s ? s : "";
}

// Turns a rectangle measured from the bottom into one measured from the top, to match the written
// picture. In a picture 200 high, y 30 and height 50 print as y 120.
void print_rect(const char *what, const vrect &r, int picture_h) {
    printf("%s: %d %d %d %d\n", what, r.x, picture_h - (r.y + r.h), r.w, r.h);
}

// Counts the map items rendered successfully in this process. Printed beside the interpreter's
// pid, it shows whether successive items came from the same interpreter process.
int items_drawn = 0;

// Pumps events and ready work in small slices until the render ends or 60 seconds pass, on a clock
// that system time changes don't affect. A timeout is not reported, so callers that care must ask
// pagesize_render_running again. The last slice of events lets work that follows the render run.
void wait_render() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pagesize_render_running() && std::chrono::steady_clock::now() < end) {
        veventProcessFor(10);
        rovuzu::run_ready(false);
    }
    veventProcessFor(100);
}

} // namespace

vdialog *page_probe_dialog(const std::string &name) {
    return name == "page_dialog" ? pagesize_dialog() : nullptr;
}

bool page_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "page-focus") {
        std::string name;
        words >> name;
        // Any word other than "main" means the page dialog, including none at all.
        vdialog *d = name == "main" ? app_main_window() : pagesize_dialog();
        if (d) {
            vwindowRaise(d);
            // The raise request is flushed first, then events run for five rounds of 20, since the
            // focus change comes back as an event.
            vwindowFlushRequests();
            for (int i = 0; i < 5; ++i)
                veventProcessFor(20);
        }
        // Reports where the focus really is, not what was asked for; after focusing the main
        // window the expected answer is "elsewhere".
        printf("focus: %s\n", pagesize_dialog() && vwindowGetFocusWindow() == pagesize_dialog()
                                  ? "page_dialog"
                                  : "elsewhere");
    } else if (step == "page-items") {
        for (const char *name : kItems) {
            vdialogItem *i = page_item(name);
            if (!i) {
                printf("item: %s missing\n", name);
                continue;
            }
            auto *t = dynamic_cast<vtextitem *>(i);
            // The "edit" or "fixed" word appears for text items only; other items end after on or
            // off.
            printf("item: %s %s%s\n", name, vdialogItemIsEnabled(i) ? "on" : "off",
                   t ? (t->editable ? " edit" : " fixed") : "");
        }
    } else if (step == "page-wait") {
        wait_render();
        printf("render: %s\n", pagesize_render_running() ? "running" : "done");
    } else if (step == "page-preview") {
        std::string path;
        std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
        // Pending events run first, so a view change still in the queue is seen by the call below.
        // The wait for a render happens only when that call returns true.
        veventProcessFor(100);
        if (pagesize_preview_follow_view())
            wait_render();
        // The snapshot is this step's to destroy, which it does below once its pixels are written,
        // whether or not the output file could be opened.
        vimage *shot = pagesize_preview_snapshot();
        if (!shot) {
            printf("preview: none\n");
            return true;
        }
        const int w = vimageGetWidth(shot), h = vimageGetHeight(shot);
        FILE *f = fopen(path.c_str(), "wb");
        if (f) {
            // A binary PPM: the header, then three bytes per pixel with the top row first. The
            // image counts rows from the bottom, so they are written from h - 1 down to 0.
            fprintf(f, "P6\n%d %d\n255\n", w, h);
            for (int y = h - 1; y >= 0; y--)
                for (int x = 0; x < w; x++) {
                    unsigned char px[3];
                    vimageGetPixel(shot, x, y, &px[0], &px[1], &px[2]);
                    fwrite(px, 1, 3, f);
                }
            fclose(f);
        }
        vimageDestroy(shot);
        const PagePreviewLayout l = pagesize_preview_current();
        if (l.has_page)
            print_rect("page", l.page, h);
        if (l.has_contents) {
            print_rect("contents", l.contents, h);
            // The thumbnail sits 2 pixels inside the contents box. With contents at 40, 30, an
            // image of 100 by 80 and a picture 200 high, it prints as 42 88 100 80.
            print_rect("thumbnail",
                       vrect{static_cast<short>(l.contents.x + 2),
                             static_cast<short>(l.contents.y + 2), static_cast<short>(l.image_w),
                             static_cast<short>(l.image_h)},
                       h);
        }
        printf("preview: %s\n", f ? "written" : "failed");
    } else if (step == "page-ask-button") {
        // The file button of a script's ask dialog (its hardcopy item), once the dialog is up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The dialog must both exist and be open, as it can exist while closed. The wait ends
        // after 60 seconds at the latest, and the button is then looked up with whatever dialog
        // there is.
        while (!(be_input_dialog() && vwindowIsOpen(be_input_dialog())) &&
               std::chrono::steady_clock::now() < end) {
            veventProcessFor(20);
            rovuzu::run_ready(false);
        }
        vdialog *d = be_input_dialog();
        auto *b = d ? dynamic_cast<vbutton *>(
                          g_item_recurse_plus(d, "be_input_file_button", __FILE__, __LINE__))
                    : nullptr;
        if (b)
            vbuttonPress(b);
        printf("ask button: %s\n", b ? "pressed" : "none");
    } else if (step == "map-item") {
        // A map box naming the legend rule, over the window pixels (x from the left, y from the
        // bottom), drawn at once with fast preview off.
        std::string rule;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        words >> rule >> x1 >> y1 >> x2 >> y2;
        AnnotDataStruct *st = current_dest ? annot_state_of(current_dest) : nullptr;
        double mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;
        VectorObject *o = nullptr;
        // Each part depends on the ones before it: no state, no conversion; no converted corners,
        // no box. The first failure ends the chain, and nothing has been added to the annotation
        // by then.
        if (!st || annot_point_convert(st, x1, y1, &mx1, &my1, 1, 0) != 0 ||
            annot_point_convert(st, x2, y2, &mx2, &my2, 1, 0) != 0 ||
            vs_map_box(&o, st->algorithm->coordspace.coordinate_type, mx1, my1, mx2, my2) != 0 ||
            !o) {
            printf("map-item: none\n");
            return true;
        }
        // The concatenated string lives only until the end of this statement, so the object is
        // given the result of strsave and not a pointer into the temporary. For the rule north the
        // text is Name =  "north" and a line feed.
        o->attrib = strsave(("Name =  \"" + rule + "\"\n").c_str());
        annot_render_map_item_set_fast_preview(o, false);
        // The object joins the end of the annotation's list before it is rendered, and stays there
        // even if rendering fails.
        v_add_obj(nullptr, st->last, o, &st->last, &st->first);
        const int rc = ps_item_render(current_dest->canvas, st->algorithm, st->layer, o);
        CanvasStruct *c = current_dest->canvas;
        if (rc == 0) {
            items_drawn++;
            // The window shows what the interpreter composited into its bitmap.
            if (c->roam_view && c->roam_view->driver && c->roam_view->driver->repaint_area)
                c->roam_view->driver->repaint_area(c->roam_view, 0, 0, c->width, c->height);
            veventProcessFor(50);
        } else
            annot_draw_map_item(st, o);
        // The error text is printed only for a non-zero result, as text left by an earlier failure
        // would mislead after a success.
        printf("map-item: %d%s%s\n", rc, rc ? " " : "", rc ? KSS_error_text() : "");
        printf("fast preview: %d\n", annot_map_item_fast_preview(o) ? 1 : 0);
        const KsmGsInfo *info = ps_item_info(current_dest->canvas);
        if (info && rc == 0)
            printf("item %d gs-pid %ld dpi %g %g size %d %d\n", items_drawn,
                   static_cast<long>(info->pid), info->dpi_x, info->dpi_y, info->width,
                   info->height);
    } else if (step == "map-window-size") {
        // The current image window resized as its frame would be, then its drawing settled.
        int w = 0, h = 0;
        words >> w >> h;
        CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
        if (c && c->window && w > 0 && h > 0) {
            // Starting from a copy of the current rectangle keeps the window's position; only the
            // size changes. It is stored as short, so sizes must stay within that range.
            vrect r = *vwindowGetRect(c->window);
            r.w = static_cast<short>(w), r.h = static_cast<short>(h);
            vwindowSetRect(c->window, &r);
            for (int i = 0; i < 20; ++i)
                veventProcessFor(25);
        }
        // The canvas's own size is printed after the events have run, so it shows whether the
        // resize reached the canvas. Without a canvas it is 0 0.
        printf("canvas: %d %d\n", c ? c->width : 0, c ? c->height : 0);
    } else if (step == "annot-hit") {
        // The objects of the current window's annotation a click at (x, y) hits (y upward).
        short x = 0, y = 0;
        words >> x >> y;
        AnnotDataStruct *st = current_dest ? annot_state_of(current_dest) : nullptr;
        std::string hits;
        // The click is tested as a one-pixel rectangle against every object, so overlapping
        // objects are all listed by index, not just the topmost. Without annotation the answer is
        // "none".
        const vrect r{x, y, 1, 1};
        for (int i = 0; st && st->domain && i < vdomainGetObjectCount(st->domain); i++)
            if (annot_hit_test(st, vdomainGetObjectAt(st->domain, i), &r))
                hits += " " + std::to_string(i);
        printf("hit:%s\n", hits.empty() ? " none" : hits.c_str());
    } else if (step == "gs-prologue") {
        std::string path;
        std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
        const KsmGsInfo *info = current_dest ? ps_item_info(current_dest->canvas) : nullptr;
        // The file is opened only when interpreter information exists, so a failed lookup neither
        // creates a file nor empties an existing one. Only the owner may read or write a new file.
        const int fd = info ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
        printf("gs-prologue: %s\n",
               fd >= 0 && ksmgs_send_gs_preview(fd, info) == 0 ? "written" : "none");
        if (fd >= 0)
            close(fd);
    } else if (step == "page-state") {
        // With the dialog missing this is null, and the mode then prints as "hc", the same as when
        // the toggle is off.
        auto *pc = dynamic_cast<vtoggle *>(page_item("hardcopy_type_pc"));
        auto *standard = dynamic_cast<voptionmenu *>(page_item("standard"));
        const char *shown = standard ? voptionmenuGetSelectionTitle(standard) : nullptr;
        printf("mode: %s\nhardcopy: %s\nsheets: %s %s\nstandard: %s\nrender: %s\n",
               pc && vtoggleGetValue(pc) ? "pc" : "hc", text_of("hardcopy"), text_of("hardcopy_x"),
               text_of("hardcopy_y"), shown ? shown : "",
               pagesize_render_running() ? "running" : "idle");
    } else {
        // The only false return: a step known here gives true even when it failed, and its printed
        // line carries the outcome.
        return false;
    }
    return true;
}
