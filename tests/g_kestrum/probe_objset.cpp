// The probe's steps for the annotation object-set services and palette status (probe_objset.h).
#include "probe_objset.h"
#include "current_window.h"

#include "annot_items.h"
#include "annot_objset.h"
#include "annot_state.h"
#include "annot_toolbar.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vevent.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vwindow.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <thread>

// The widget behind a toolkit object (the toolkit's test hook).
QWidget *rovuzu_widget_of(vobject *obj);

namespace {

// Any index outside the domain's objects gives null, including the -1 that the steps start from
// when no number was given.
vdomainObject *item_at(AnnotDataStruct *s, int index) {
    if (!s || !s->domain || index < 0 || index >= vdomainGetObjectCount(s->domain))
        return nullptr;
    return vdomainGetObjectAt(s->domain, index);
}

// Null passes through at each stage, so an index that found no item ends as a null object and
// prints as "text: none".
VectorObject *object_of(vdomainObject *item) {
    auto *data = item ? static_cast<AnnotItemData *>(item->data) : nullptr;
    return data ? data->object : nullptr;
}

void print_text(AnnotDataStruct *s, const VectorObject *o) {
    if (!o) {
        printf("text: none\n");
        return;
    }
    double cells = 0;
    if (o->type == VOBJ_VTEXT) {
        // The top of a vertical text starts as the anchor raised by the text size. For a text not
        // tied to the page, the height routine gets this point by address before it is used, so
        // that rotation and coordinate space can be taken into account.
        Dscoord top{o->x, o->y + o->text.size, 0};
        if (!o->page_flag) {
            const Dscoord anchor{o->x, o->y, 0};
            double cell = 0;
            v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, o->text.size, &cell);
        }
        double ax = 0, ay = 0, tx = 0, ty = 0;
        annot_point_convert(s, o->x, o->y, &ax, &ay, 0, o->page_flag);
        annot_point_convert(s, top.x, top.y, &tx, &ty, 0, o->page_flag);
        // The height is the distance between the converted anchor and top: window rows 100 and
        // 136.5 give 36.5 cells. The absolute value makes it independent of the direction in which
        // rows count.
        cells = std::fabs(ty - ay);
    } else if (o->type == VOBJ_TEXT && s->algorithm) {
        // A plain text is sized in points, 72 to the inch, so 12 points at 96 dots per inch down
        // make 16 cells. Without an algorithm the height stays 0.
        cells = o->text.size * s->algorithm->DotsPerInchDown / 72;
    }
    // An empty or null attribute prints as "-", so the line keeps the same number of words before
    // the text lines.
    printf("text: type %d size %.6g cells %.6g at %.10g %.10g page %d attrib %s lines", o->type,
           o->text.size, cells, o->x, o->y, o->page_flag,
           o->attrib && o->attrib[0] ? o->attrib : "-");
    for (const TextLine *l = o->text.first_line; l; l = l->next)
        printf(" %s", l->text);
    printf("\n");
}

void motion(AnnotDataStruct *s, const std::string &which, int entry, bool real) {
    vdialogItem *item = which == "mode"      ? s->mode_palette
                        : which == "object"  ? s->object_palette
                        : which == "change"  ? s->change_palette
                        : which == "special" ? s->special_palette
                                             : nullptr;
    vdialog *palette = annot_palette_dialog();
    // The close button and the separators are not palettes, so they are looked up by name in the
    // palette window. For a separator the entry number becomes part of the name: 3 gives
    // "annot_separator_3".
    if (which == "close" && palette)
        item = vdialogFindItem(palette, vnameInternGlobal("annot_main_close"));
    const bool separator = which == "separator";
    if (separator && palette)
        item = vdialogFindItem(
            palette, vnameInternGlobal(("annot_separator_" + std::to_string(entry)).c_str()));
    if (!item || !palette) {
        printf("objset-motion: no such palette\n");
        return;
    }
    vrect r = vdialogItemGetDialogRect(item);
    // For a palette the rectangle is narrowed to the one entry; the close button and separators
    // keep the rectangle of the whole item.
    if (which != "close" && !separator) {
        vbutton *b = vpaletteGetEntry(static_cast<vpalette *>(item), entry);
        if (!b) {
            printf("objset-motion: no such entry\n");
            return;
        }
        r = vdialogItemGetDialogRect(b);
    }
    if (real) {
        // Through the window system: the pointer moved onto the entry's widget, given to the
        // palette's own window (the platform without a window manager finds the window under a
        // pointer position in no stacking order, and the palette may lie over the image window).
        vdialogItem *target = item;
        if (which != "close" && !separator)
            target = vpaletteGetEntry(static_cast<vpalette *>(item), entry);
        QWidget *w = rovuzu_widget_of(target);
        if (!w) {
            printf("objset-motion: no widget\n");
            return;
        }
        QWidget *top = w->window();
        // The window is shown before its handle is used, because Qt has no window handle for a
        // widget whose native window has not been created.
        top->show();
        const QPoint centre = w->mapTo(top, w->rect().center());
        QTest::mouseMove(top->windowHandle(), centre);
        // The move is delivered here, so its effect on the status is in place before the step
        // returns.
        QApplication::processEvents();
        printf("objset-motion: moved\n");
        return;
    }
    vevent ev;
    ev.type = veventMOTION;
    ev.target = palette;
    // The centre is in the palette window's coordinates, with integer halving: x 10 and width 25
    // give 22. The handler is then called directly, without the event loop.
    ev.x = static_cast<short>(r.x + r.w / 2);
    ev.y = static_cast<short>(r.y + r.h / 2);
    annot_palette_status(palette, &ev);
    printf("objset-motion: %d %d\n", ev.x, ev.y);
}

} // namespace

bool objset_probe_step(const std::string &step, std::istringstream &words) {
    // Every step with this prefix is claimed, even an unknown one, which is reported at the end;
    // only other names return false. All the steps need annotation state for the current window.
    if (step.rfind("objset-", 0) != 0)
        return false;
    AnnotDataStruct *s = annot_state_of(current_dest);
    if (!s) {
        printf("%s: no annotation\n", step.c_str());
        return true;
    }
    const int ct = s->algorithm ? s->algorithm->coordspace.coordinate_type : 0;
    if (step == "objset-text") {
        double x = 0, y = 0, points = 0;
        std::string line;
        words >> x >> y >> points >> line;
        VectorObject *o = nullptr;
        // The order of the tests matters: the string is added only once the text object exists. A
        // non-zero result from either call counts as failure.
        if (vs_text(&o, ct, x, y, points) != 0 || !o || vs_string(o, ct, line.c_str(), 0) != 0) {
            printf("objset-text: cannot make\n");
            return true;
        }
        v_set_attrib(o, "label=1", 0);
        // Attribute and bounds are set before the object is linked behind the last one in the
        // list, and the canvas item is made last, from a complete object.
        v_set_rotated_bounds(o, s->dshdr);
        v_add_obj(nullptr, s->last, o, &s->last, &s->first);
        printf("objset-text: item %d dpi %g %g\n", annot_add_object_item(s, o, 1, 1),
               s->algorithm ? s->algorithm->DotsPerInchAcross : 0,
               s->algorithm ? s->algorithm->DotsPerInchDown : 0);
    } else if (step == "objset-convert") {
        int index = -1;
        std::string to;
        words >> index >> to;
        vdomainObject *item = item_at(s, index);
        const int r = annot_text_convert(s, item, object_of(item), to == "vertical" ? 1 : 0);
        printf("objset-convert: %d\n", r);
        // The object is looked up from the item again instead of reusing the one passed in, so the
        // print reflects whatever the item holds after the conversion.
        print_text(s, object_of(item));
    } else if (step == "objset-undo") {
        printf("undo: count %zu capacity %d\n", s->undo.size(), annot_undo_capacity(s));
    } else if (step == "objset-map-item") {
        int index = -1;
        words >> index;
        vdomainObject *item = item_at(s, index);
        VectorObject *o = object_of(item);
        const int r = annot_make_map_item(o);
        printf("objset-map-item: %d type %d kind %d\n", r, o ? o->type : -1,
               item ? item->type : -1);
    } else if (step == "objset-motion") {
        std::string which;
        int entry = 0;
        std::string how;
        words >> which >> entry >> how;
        motion(s, which, entry, how == "real");
    } else if (step == "objset-post") {
        std::string what;
        words >> what;
        // Numbers not given end as 0, so a guard post fills only the first value and an inval post
        // with too few numbers gets zeros for the rest.
        int v[4] = {};
        for (int &n : v)
            words >> n;
        const vrect rect{static_cast<short>(v[0]), static_cast<short>(v[1]),
                         static_cast<short>(v[2]), static_cast<short>(v[3])};
        // The load thread's side: posted from another thread.
        std::thread poster([&] {
            if (what == "guard")
                annot_post_guard(s, v[0]);
            else
                annot_post_inval_rect(s, &rect);
        });
        // The thread must be joined before this scope ends: it uses rect, v and what by reference,
        // and destroying a thread that is still joinable terminates the program. Joining only
        // waits for the posting, not for the events to run.
        poster.join();
        printf("objset-post: %s\n", what.c_str());
    } else if (step == "objset-guard") {
        // The steps run inside a client event: the posted events run when flushed.
        for (int i = 0; i < 100 && veventPendingCount() > 0; i++) {
            veventFlushProcessing();
            veventProcessFor(10);
        }
        printf("guard: %d\n", s->domain_change);
    } else if (step == "objset-clear") {
        annot_canvas_clear(current_dest->canvas ? current_dest->canvas->window : nullptr, s->view);
        printf("objset-clear: done\n");
    } else {
        printf("%s: unknown step\n", step.c_str());
    }
    return true;
}
