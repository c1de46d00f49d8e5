// The public operations on windows, dialogs, items and containers.
#include "kit_private.h"
#include "rovuzu/vcolor.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vimage.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vmenu.h"
#include "rovuzu/vspring.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <unordered_map>

#include <algorithm>
#include <functional>

using namespace rovuzu;

namespace {
// Raises vexKind::BadArgument with a text such as "null window". Callers go on to use the pointer
// without testing it again, so the call has to come before the first access.
void need(const void *p, const char *what) {
    if (!p)
        vexRaise(vexKind::BadArgument, std::string("null ") + what);
}
// Gives null both for a null window and for one that has no peer or widget yet. Most setters below
// rely on this: they store the value in the object first and touch Qt only if a widget exists.
QWidget *widget_of(const vwindow *w) {
    return w && w->peer ? w->peer->widget : nullptr;
}
QWidget *widget_of(const vdialogItem *i) {
    return i && i->peer ? i->peer->widget : nullptr;
}
// The Qt icon of an image; an empty icon for none.
QIcon icon_of(const vimage *img) {
    return img ? QIcon(QPixmap::fromImage(qt_image(img))) : QIcon();
}

// The root is one shared object, built on the first call and never placed on the screen here. Its
// rectangle is refreshed on each call, so a caller that keeps the pointer sees a changed screen
// size only after asking again.
vwindow *root_window() {
    static vwindow *root = [] {
        auto *w = new vwindow;
        w->cls = vwindowGetDefaultClass();
        w->title = "root";
        return w;
    }();
    root->rect = vrect{0, 0, short(screen_width()), short(screen_height())};
    return root;
}
} // namespace

// --- windows ----------------------------------------------------------------------------------

void vwindowOpen(vwindow *w) {
    need(w, "window");
    if (auto open = vobjectMethod<vobjectInitMethod>(w, vwindowOPEN))
        open(w);
}

void vwindowClose(vwindow *w) {
    need(w, "window");
    if (auto close = vobjectMethod<vobjectInitMethod>(w, vwindowCLOSE))
        close(w);
}

vbool vwindowIsOpen(const vwindow *w) {
    return w && w->open;
}

void vwindowSetTitle(vwindow *w, const char *title) {
    need(w, "window");
    w->title = title ? title : "";
    if (QWidget *q = widget_of(w))
        q->setWindowTitle(QString::fromUtf8(w->title.c_str()));
}

// The pointer refers to the window's own string, so it holds only until the title is next set or
// the window is destroyed.
const char *vwindowGetTitle(const vwindow *w) {
    return w ? w->title.c_str() : "";
}

// Stores the rectangle, applies it to the widget and then reads back what Qt really accepted. For
// a dialog, the root container is resized to that final size and laid out again.
void vwindowSetRect(vwindow *w, const vrect *r) {
    need(w, "window");
    need(r, "rectangle");
    w->rect = *r;
    // Records that the window has been given a position explicitly, even when there is no widget
    // to move yet.
    w->placed = true;
    if (QWidget *q = widget_of(w)) {
        // The flag is up only while setGeometry runs, marking the geometry change as one made
        // here. It must be lowered again at once, or later changes would carry the same mark.
        w->peer->applyingGeometry = true;
        q->setGeometry(to_qt(*r, screen_height()));
        w->peer->applyingGeometry = false;
        // Below the window's minimum size Qt keeps the minimum (and the top-left corner).
        if (q->size() != QSize(r->w, r->h))
            w->rect = from_qt(q->geometry(), screen_height());
        // This must follow the correction above, since it uses w->rect and not *r. Asked for 50 by
        // 20 at y 500 with a minimum of 120 by 80, the top edge stays at 520, so w->rect gets y
        // 440 and the root container becomes 120 by 80.
        if (auto *d = dynamic_cast<vdialog *>(w); d && d->root) {
            d->root->rect = vrect{0, 0, w->rect.w, w->rect.h};
            d->root->peer->applyingGeometry = true;
            d->root->peer->widget->setGeometry(0, 0, w->rect.w, w->rect.h);
            d->root->peer->applyingGeometry = false;
            relayout_container(d->root);
            settle_layouts(d);
        }
    }
}

const vrect *vwindowGetRect(const vwindow *w) {
    return w ? &w->rect : nullptr;
}

// The leader is recorded in any case, but Qt can link the two windows only when both already have
// a native window handle.
void vwindowSetLeader(vwindow *w, vwindow *leader) {
    need(w, "window");
    w->leader = leader;
    QWidget *q = widget_of(w);
    QWidget *l = widget_of(leader);
    if (q && q->windowHandle() && l && l->windowHandle())
        q->windowHandle()->setTransientParent(l->windowHandle());
}

vwindow *vwindowGetLeader(const vwindow *w) {
    return w ? w->leader : nullptr;
}

void vwindowSetModal(vwindow *w, vbool modal) {
    need(w, "window");
    w->modal = modal != 0;
    // Qt does not apply a new modality to a widget that is already showing, so a visible one is
    // left alone and only w->modal changes.
    if (QWidget *q = widget_of(w); q && !q->isVisible())
        q->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void vwindowSetCloseHook(vwindow *w, vwindowCloseHook hook) {
    w->closeHook = hook;
}

void vwindowSetDropHook(vwindow *w, vwindowDropHook hook) {
    w->dropHook = hook;
}

// The hook is never run with an empty list, so it may rely on at least one path.
void vwindowDropFiles(vwindow *w, const std::vector<std::string> &paths) {
    if (w && w->dropHook && !paths.empty())
        w->dropHook(w, paths);
}

// The window takes ownership of the image: a replaced icon is destroyed here, so the caller must
// not destroy it as well. Setting the same image again keeps it, and null removes the icon.
void vwindowSetIcon(vwindow *w, vimage *icon) {
    need(w, "window");
    if (w->icon != icon)
        vimageDestroy(w->icon);
    w->icon = icon;
    if (QWidget *q = widget_of(w))
        q->setWindowIcon(icon_of(icon));
}

vimage *vwindowGetIcon(const vwindow *w) {
    return w ? w->icon : nullptr;
}

// Keeps the current image in a static and owns it, as a window owns its icon. The early return
// matters: without it, setting the same image twice would destroy the one still in use.
void vapplicationSetIcon(vimage *icon) {
    ensure_started();
    static vimage *current = nullptr;
    if (current == icon)
        return;
    QApplication::setWindowIcon(icon_of(icon));
    vimageDestroy(current);
    current = icon;
}

namespace {
// Works on its own copy of the icon, so the caller has to set the result back. The pixels are
// copied into the pixmap before the image is destroyed.
QIcon with_size(QIcon icon, vimage *image) {
    icon.addPixmap(QPixmap::fromImage(qt_image(image)));
    vimageDestroy(image);
    return icon;
}
} // namespace

// Takes over the image on every path: a refused one is destroyed at once, an accepted one after
// its pixels are copied. w->icon keeps pointing at the first image, so a later vwindowSetIcon with
// another image starts again with a single size.
void vwindowAddIconSize(vwindow *w, vimage *image) {
    need(w, "window");
    QWidget *q = widget_of(w);
    // An icon must have been set first. Without one, Qt's windowIcon falls back to the
    // application's icon, and the new size would be added to a copy of that.
    if (!image || !w->icon || !q) {
        vimageDestroy(image);
        return;
    }
    q->setWindowIcon(with_size(q->windowIcon(), image));
}

void vapplicationAddIconSize(vimage *image) {
    ensure_started();
    if (!image || QApplication::windowIcon().isNull()) {
        vimageDestroy(image);
        return;
    }
    QApplication::setWindowIcon(with_size(QApplication::windowIcon(), image));
}

// Qt renders the widget and its children into a pixmap, so the window need not be uncovered on the
// screen. The result is null without a widget or when the rendering is empty.
vimage *vwindowCreateSnapshot(vwindow *w) {
    QWidget *q = widget_of(w);
    if (!q)
        return nullptr;
    QImage img = q->grab().toImage();
    return img.isNull() ? nullptr : wrap_image(img);
}

// The flag is recorded even for a closed window, but only an open one is minimized, as
// showMinimized would otherwise bring a closed window up.
void vwindowIconify(vwindow *w) {
    need(w, "window");
    w->iconified = true;
    if (QWidget *q = widget_of(w); q && w->open)
        q->showMinimized();
}

void vwindowUniconify(vwindow *w) {
    need(w, "window");
    w->iconified = false;
    if (QWidget *q = widget_of(w); q && w->open)
        q->showNormal();
}

vbool vwindowIsIconified(const vwindow *w) {
    return w && w->iconified;
}

void vwindowEnable(vwindow *w) {
    need(w, "window");
    w->enabled = true;
    // Enabling does not override a block: with blockCount at 1 the widget stays disabled, and
    // vwindowUnblock turns it on later from w->enabled.
    if (QWidget *q = widget_of(w))
        q->setEnabled(w->blockCount == 0);
}

void vwindowDisable(vwindow *w) {
    need(w, "window");
    w->enabled = false;
    if (QWidget *q = widget_of(w))
        q->setEnabled(false);
}

// Reports the window's own setting and not the effect of blocking, so a blocked window can still
// count as enabled.
vbool vwindowIsEnabled(const vwindow *w) {
    return w && w->enabled;
}

void vwindowRaise(vwindow *w) {
    if (QWidget *q = widget_of(w)) {
        q->raise();
        q->activateWindow();
    }
}

void vwindowBeep() {
    ensure_started();
    QApplication::beep();
}

void vwindowLower(vwindow *w) {
    if (QWidget *q = widget_of(w))
        q->lower();
}

namespace {
// Holds, by window address, the style bits that were explicitly taken away, which w->styles alone
// cannot tell from bits that were never set.
std::unordered_map<const vwindow *, unsigned> &removed_styles() {
    static std::unordered_map<const vwindow *, unsigned> table;
    return table;
}
} // namespace

unsigned rovuzu::window_removed_styles(const vwindow *w) {
    // Uses find and not the index operator, so that asking about a window does not add an entry
    // for it.
    const auto it = removed_styles().find(w);
    return it == removed_styles().end() ? 0 : it->second;
}

// Entries are keyed by address, so one left behind by a destroyed window could be picked up by a
// new window allocated at the same place.
void rovuzu::window_forget_styles(const vwindow *w) {
    removed_styles().erase(w);
}

// Keeps a bit from being both set and removed. From styles 5, removing 4 gives styles 1 and
// removed 4; setting 4 again gives styles 5 and removed 0. Both tables are updated before
// apply_window_styles runs.
void vwindowSetStyle(vwindow *w, unsigned bits) {
    w->styles |= bits;
    removed_styles()[w] &= ~bits;
    apply_window_styles(w);
}
void vwindowRemoveStyle(vwindow *w, unsigned bits) {
    w->styles &= ~bits;
    removed_styles()[w] |= bits;
    apply_window_styles(w);
}

// Blocks nest, and only the first one disables the widget. After two blocks and one unblock the
// count is 1 and the window still takes no input.
void vwindowBlock(vwindow *w) {
    need(w, "window");
    if (w->blockCount++ == 0)
        if (QWidget *q = widget_of(w))
            q->setEnabled(false);
}

void vwindowUnblock(vwindow *w) {
    need(w, "window");
    // An unblock without a matching block is ignored, so the count cannot fall below zero. The
    // last one restores w->enabled, so a window disabled in the meantime stays disabled.
    if (w->blockCount > 0 && --w->blockCount == 0)
        if (QWidget *q = widget_of(w))
            q->setEnabled(w->enabled);
}

void vwindowSetCursor(vwindow *w, vcursor *cursor) {
    need(w, "window");
    w->cursor = cursor;
    if (QWidget *q = widget_of(w))
        rovuzu_apply_cursor(q, cursor);
}

void vwindowInval(vwindow *w) {
    if (QWidget *q = widget_of(w))
        q->update();
}

// The rectangle is in the window's own y-up coordinates, hence the conversion with the widget's
// height and not the screen's.
void vwindowInvalRect(vwindow *w, const vrect *r) {
    if (QWidget *q = widget_of(w))
        q->update(to_qt(*r, q->height()));
}

// Delivers posted events first and then handles what is pending, such as repaints. User input is
// left queued, so no click or key press is handled in the middle of the caller's work.
void vwindowFlushRequests() {
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

vwindow *vwindowGetRoot() {
    return root_window();
}

vwindow *vwindowGetFocusWindow() {
    QWidget *f = QApplication::activeWindow();
    // With no active window, the window holding the focus widget is used. The result is null if
    // the Qt window found does not belong to a vwindow.
    if (!f)
        f = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
    return f ? dynamic_cast<vwindow *>(object_of(f)) : nullptr;
}

// Either output pointer may be null. Qt counts y downwards from 0, so on a screen 1080 high the
// top row gives 1079 and the bottom row, 1079 in Qt, gives 0.
vwindow *vwindowGetPointerWindow(short *screenX, short *screenY) {
    QPoint p = QCursor::pos();
    if (screenX)
        *screenX = short(p.x());
    if (screenY)
        *screenY = short(screen_height() - 1 - p.y());
    QWidget *w = QApplication::widgetAt(p);
    return w ? dynamic_cast<vwindow *>(object_of(w->window())) : nullptr;
}

void vwindowGetFrameExtents(vwindow *w, int *border, int *caption) {
    int b = 0, c = 0;
    // Measures the left and top frame only. With the contents at (108, 131) and the frame at (100,
    // 100) the border is 8 and the caption 31; a window that is not visible gives 0 for both.
    if (QWidget *q = widget_of(w); q && q->isVisible()) {
        QRect inner = q->geometry(), outer = q->frameGeometry();
        b = inner.x() - outer.x();
        c = inner.y() - outer.y();
    }
    if (border)
        *border = b;
    if (caption)
        *caption = c;
}

unsigned long vwindowGetMSWWindow(vwindow *w) {
    QWidget *q = widget_of(w);
    // The handle is tested first because winId would otherwise create a native window as a side
    // effect of the question.
    return q && q->windowHandle() ? static_cast<unsigned long>(q->winId()) : 0;
}

int vwindowGetFontDeviceID(vwindow *w) {
    QWidget *q = widget_of(w);
    // The value is the widget's vertical logical resolution in dots per inch, with 96 standing in
    // when there is no widget.
    return q ? q->logicalDpiY() : 96;
}

// A colour set on the dialog itself wins, then comes the palette of the widget, or of the
// application if there is none. A null window is accepted and gets the application's colours. The
// attribute range is checked before it is used as an index.
const vcolor *vwindowDetermineColor(vwindow *w, int attribute) {
    if (auto *d = dynamic_cast<vdialog *>(w);
        d && attribute >= 0 && attribute < vcolorATTR_COUNT && d->colors[attribute])
        return d->colors[attribute];
    QWidget *q = widget_of(w);
    QPalette pal = q ? q->palette() : QApplication::palette();
    switch (attribute) {
    case vcolorATTR_FOREGROUND:
    case vcolorATTR_TEXT:
        return kit_color(pal.color(QPalette::WindowText));
    case vcolorATTR_BACKGROUND:
        return kit_color(pal.color(QPalette::Window));
    case vcolorATTR_BORDER:
        return kit_color(pal.color(QPalette::Dark));
    case vcolorATTR_LIGHT:
        return kit_color(pal.color(QPalette::Light));
    case vcolorATTR_SELECTION:
        return kit_color(pal.color(QPalette::Highlight));
    case vcolorATTR_SHADOW:
        return kit_color(pal.color(QPalette::Shadow));
    default:
        return vcolorGetBlack();
    }
}

void vrectPlace(vrect *r, const vrect *ref, int hplace, int vplace) {
    // Works on one axis at a time. For a size of 50 against a reference at 100 with size 200,
    // centre gives 175, left 100, right 250, before 50 and after 300. An unknown code leaves the
    // position as it was, so one axis can be placed alone.
    auto place = [](int pos, int size, int rpos, int rsize, int code) {
        switch (code) {
        case vrectPLACE_CENTER:
        case vrectPLACE_CENTRE:
            return rpos + (rsize - size) / 2;
        case vrectPLACE_LEFT:
            return rpos;
        case vrectPLACE_RIGHT:
            return rpos + rsize - size;
        case vrectPLACE_BEFORE:
            return rpos - size;
        case vrectPLACE_AFTER:
            return rpos + rsize;
        default:
            return pos;
        }
    };
    r->x = short(place(r->x, r->w, ref->x, ref->w, hplace));
    // The same arithmetic serves y, but y grows upwards, so vrectPLACE_AFTER puts the rectangle
    // above the reference and vrectPLACE_BEFORE below it.
    r->y = short(place(r->y, r->h, ref->y, ref->h, vplace));
}

void vwindowPlaceRect(vwindow *w, const vrect *ref, int hplace, int vplace) {
    need(w, "window");
    vrect r = w->rect;
    vrectPlace(&r, ref, hplace, vplace);
    // Placed beside or over another window, a window on the screen may reach past its edges; one
    // still to open is kept on it as it opens.
    if (QWidget *q = widget_of(w); q && q->isVisible()) {
        // fit_to_screen works on w->rect, so the new place is stored there first and the corrected
        // one read back. vwindowSetRect then moves the widget.
        w->rect = r;
        fit_to_screen(w);
        r = w->rect;
    }
    vwindowSetRect(w, &r);
}

void vwindowPlace(vwindow *w, vwindow *ref, int hplace, int vplace) {
    // With no reference window the screen itself serves, so a centre code on both axes centres the
    // window on the screen.
    const vrect *rr = ref ? &ref->rect : &vwindowGetRoot()->rect;
    vwindowPlaceRect(w, rr, hplace, vplace);
}

// --- dialogs ----------------------------------------------------------------------------------

vdialog *vdialogCreate() {
    ensure_started();
    return static_cast<vdialog *>(vobjectCreate(vdialogGetDefaultClass()));
}

void vdialogDestroy(vdialog *d) {
    vobjectDestroy(d);
}

vdialog *vdialogLoad(vresource *templ) {
    ensure_started();
    vobject *o = vobjectLoad(templ);
    auto *d = dynamic_cast<vdialog *>(o);
    if (!d) {
        // The loaded object is of another type and nobody else holds it, so it is destroyed before
        // the error is raised.
        vobjectDestroy(o);
        vexRaise(vexKind::NullResult, "the resource is not a dialog");
    }
    return d;
}

void vdialogOpen(vdialog *d) {
    vwindowOpen(d);
}
void vdialogClose(vdialog *d) {
    vwindowClose(d);
}
void vdialogSetNotify(vdialog *d, vdialogNotify notify) {
    d->notify = notify;
}
void vdialogSetData(vdialog *d, void *data) {
    d->data = data;
}
void *vdialogGetData(const vdialog *d) {
    return d ? d->data : nullptr;
}

void vdialogSetFont(vdialog *d, vfont *font) {
    d->font = font;
    if (QWidget *q = widget_of(d); q && font)
        q->setFont(qt_font(font));
}

// Counts only the items directly in the root container; vdialogGetAllItems also reaches the nested
// ones.
int vdialogGetItemCount(const vdialog *d) {
    return d ? int(d->root->items.size()) : 0;
}

vdialogItem *vdialogGetItemAt(const vdialog *d, int index) {
    if (!d || index < 0 || index >= int(d->root->items.size()))
        return nullptr;
    return d->root->items[index];
}

vdialogItem *vdialogFindItem(const vdialog *d, vname tag) {
    return d ? vcontainerFindItem(d->root, tag) : nullptr;
}

void vdialogAppendItem(vdialog *d, vdialogItem *item) {
    vcontainerAppendItem(d->root, item);
}
void vdialogRemoveItem(vdialog *d, vdialogItem *item) {
    vcontainerRemoveItem(d->root, item);
}
void vdialogDeleteItem(vdialog *d, vdialogItem *item) {
    vcontainerDeleteItem(d->root, item);
}
vcontainer *vdialogGetItemList(vdialog *d) {
    return d ? d->root : nullptr;
}
// A dialog has one default item. The old button loses its mark in both the object and the Qt
// button before the new one gets it. An item that is not a button is only remembered, and null
// just clears the default.
void vdialogSetDefaultItem(vdialog *d, vdialogItem *item) {
    if (d->defaultItem && d->defaultItem != item)
        if (auto *old = dynamic_cast<vbutton *>(d->defaultItem)) {
            old->isDefault = false;
            if (auto *q = dynamic_cast<QPushButton *>(widget_of(old)))
                q->setDefault(false);
        }
    d->defaultItem = item;
    if (auto *b = dynamic_cast<vbutton *>(item)) {
        b->isDefault = true;
        if (auto *q = dynamic_cast<QPushButton *>(widget_of(b)))
            q->setDefault(true);
    }
}
void vdialogSetCancelItem(vdialog *d, vdialogItem *item) {
    d->cancelItem = item;
}
// The item is recorded here as well as in vdialogItemSetFocus, which writes to the dialog the item
// belongs to. Null only clears the record and moves no Qt focus.
void vdialogSetFocusItem(vdialog *d, vdialogItem *item) {
    d->focus = item;
    if (item)
        vdialogItemSetFocus(item);
}
vdialogItem *vdialogGetFocusItem(const vdialog *d) {
    return d ? d->focus : nullptr;
}

void vdialogInvalItem(vdialog *, vdialogItem *item, int) {
    vdialogItemInval(item);
}

// Looks from the nearest source outwards: the item's own colour, then its widget's palette for
// background and text, then the dialog. The widget's own roles are used because different kinds of
// widget paint with different palette entries.
const vcolor *vdialogDetermineItemColor(vdialogItem *item, int attribute) {
    if (!item)
        return vcolorGetBlack();
    if (attribute >= 0 && attribute < vcolorATTR_COUNT && item->colors[attribute])
        return item->colors[attribute];
    QWidget *q = widget_of(item);
    if (!q)
        return vwindowDetermineColor(item->dialog, attribute);
    QPalette pal = q->palette();
    switch (attribute) {
    case vcolorATTR_BACKGROUND:
        return kit_color(pal.color(q->backgroundRole()));
    case vcolorATTR_FOREGROUND:
    case vcolorATTR_TEXT:
        return kit_color(pal.color(q->foregroundRole()));
    default:
        return vwindowDetermineColor(item->dialog, attribute);
    }
}

std::vector<vdialogItem *> vdialogGetAllItems(const vdialog *d) {
    std::vector<vdialogItem *> out;
    // Goes depth first and lists a container before its contents: a root holding A, a box with B
    // and C, and then D gives A, box, B, C, D. The root itself is not in the list.
    std::function<void(const vcontainer *)> walk = [&](const vcontainer *c) {
        for (auto *i : c->items) {
            out.push_back(i);
            if (auto *ic = dynamic_cast<const vcontainer *>(i))
                walk(ic);
        }
    };
    if (d)
        walk(d->root);
    return out;
}

// --- items ------------------------------------------------------------------------------------

vdialogItem *vdialogItemCreate(const vclass *cls) {
    ensure_started();
    vobject *o = vobjectCreate(cls ? cls : vdialogGetDefaultItemClass());
    auto *item = dynamic_cast<vdialogItem *>(o);
    // An object of a class that is no item is destroyed before the error is raised, so it does not
    // leak.
    if (!item) {
        vobjectDestroy(o);
        vexRaise(vexKind::BadArgument, "not a dialog item class");
    }
    return item;
}

void vdialogItemDestroy(vdialogItem *item) {
    vobjectDestroy(item);
}

void vdialogItemSetTitle(vdialogItem *item, const char *title) {
    need(item, "item");
    item->title = title ? title : "";
    rovuzu_item_title_changed(item);
}

const char *vdialogItemGetTitle(const vdialogItem *item) {
    return item ? item->title.c_str() : "";
}

void vdialogItemSetRect(vdialogItem *item, const vrect *r) {
    need(item, "item");
    need(r, "rectangle");
    // A class may have its own way of taking a rectangle; without one, only the stored value
    // changes and no widget is moved here.
    if (auto m = vobjectMethod<vobjectRectMethod>(item, vobjectSET_RECT))
        m(item, r);
    else
        item->rect = *r;
}

void *vdialogItemGetNativeWidget(vdialogItem *item) {
    return item && item->peer ? static_cast<void *>(item->peer->widget) : nullptr;
}

const vrect *vdialogItemGetRect(const vdialogItem *item) {
    // Inside a Qt layout the widgets are moved by Qt, so the stored rectangles are brought up to
    // date before one is handed out. The pointer leads to the item's own field, whose contents can
    // change with a later layout.
    if (item && item->container && has_layout(item->container))
        sync_item_rects(item->container);
    return item ? &item->rect : nullptr;
}

// Adds up the offsets of the enclosing containers until it reaches the one with no container of
// its own, whose offset is not added.
vrect vdialogItemGetDialogRect(const vdialogItem *item) {
    if (item->container && has_layout(item->container))
        sync_item_rects(item->container);
    vrect r = item->rect;
    for (vcontainer *c = item->container; c && c->container; c = c->container) {
        // Items of a notebook page or scroll container sit inside their container's inner area.
        QWidget *inner = container_inner(c);
        QWidget *outer = c->peer ? c->peer->widget : nullptr;
        if (inner && outer && inner != outer) {
            QPoint off = inner->mapTo(outer, QPoint(0, 0));
            r.x = short(r.x + off.x());
            // Turns Qt's offset from the top into one from the bottom. With an item at (10, 20)
            // and an inner area of 200 by 100 at (2, 25) in an outer widget 130 high, y grows by
            // 130 - 25 - 100 = 5, giving (12, 25). A container at (50, 60) then makes it (62, 85).
            r.y = short(r.y + (outer->height() - off.y() - inner->height()));
        }
        r.x = short(r.x + c->rect.x);
        r.y = short(r.y + c->rect.y);
    }
    return r;
}

void vdialogItemSetNotify(vdialogItem *item, vdialogItemNotify notify) {
    item->notify = notify;
}
vdialogItemNotify vdialogItemGetNotify(const vdialogItem *item) {
    return item->notify;
}
void vdialogItemSetData(vdialogItem *item, void *data) {
    item->data = data;
}
void *vdialogItemGetData(const vdialogItem *item) {
    return item ? item->data : nullptr;
}
vdialog *vdialogItemGetDialog(const vdialogItem *item) {
    return item ? item->dialog : nullptr;
}
vcontainer *vdialogItemGetContainer(const vdialogItem *item) {
    return item ? item->container : nullptr;
}

void vdialogItemEnable(vdialogItem *item) {
    item->enabled = true;
    if (QWidget *q = widget_of(item))
        q->setEnabled(true);
    rovuzu_item_enabled_changed(item);
}

void vdialogItemDisable(vdialogItem *item) {
    item->enabled = false;
    if (QWidget *q = widget_of(item))
        q->setEnabled(false);
    rovuzu_item_enabled_changed(item);
}

vbool vdialogItemIsEnabled(const vdialogItem *item) {
    return item && item->enabled;
}

void vdialogItemShow(vdialogItem *item) {
    item->shown = true;
    // An item outside a container is not shown, because Qt opens a widget without a parent as a
    // window of its own. Where the notebook governs visibility, only the flag changes.
    if (QWidget *q = widget_of(item); q && item->container && !shown_by_notebook(item))
        q->show();
}

void vdialogItemHide(vdialogItem *item) {
    item->shown = false;
    if (QWidget *q = widget_of(item); q && !shown_by_notebook(item))
        q->hide();
}

vbool vdialogItemIsShown(const vdialogItem *item) {
    return item && item->shown;
}

void vdialogItemSetFont(vdialogItem *item, vfont *font) {
    item->font = font;
    if (QWidget *q = widget_of(item); q && font)
        q->setFont(qt_font(font));
}

// The item's own font comes first, then the dialog's, then the default.
vfont *vdialogItemGetFont(const vdialogItem *item) {
    if (item->font)
        return item->font;
    if (item->dialog && item->dialog->font)
        return item->dialog->font;
    return vfontGetDefault();
}

void vdialogItemSetColor(vdialogItem *item, int attribute, const vcolor *color) {
    if (attribute < 0 || attribute >= vcolorATTR_COUNT)
        vexRaise(vexKind::BadArgument, "no such colour attribute");
    // The pointer itself is stored, so the colour must live as long as the item uses it. Null
    // removes the item's own colour, and vdialogDetermineItemColor falls back to the palette.
    item->colors[attribute] = color;
    sync_item_widget(item);
    vdialogItemInval(item);
}

void vdialogItemSetCursor(vdialogItem *item, vcursor *cursor) {
    item->cursor = cursor;
    if (QWidget *q = widget_of(item))
        rovuzu_apply_cursor(q, cursor);
}

void vdialogItemSetPopupMenu(vdialogItem *item, vmenu *menu) {
    // The item owns its menu: a replaced one is destroyed, while setting the same one again must
    // leave it alive.
    if (item->popup && item->popup != menu)
        vmenuDestroy(item->popup);
    item->popup = menu;
}

vmenu *vdialogItemGetPopupMenu(const vdialogItem *item) {
    return item ? item->popup : nullptr;
}

void vwindowSetMotionEvents(vwindow *w, vbool on) {
    w->motionEvents = on != 0;
}

void vdialogItemSetDrawProc(vdialogItem *item, vdialogItemDrawProc proc) {
    item->drawProc = proc;
    vdialogItemInval(item);
}

void vdialogItemSetFocus(vdialogItem *item) {
    // The dialog remembers the item even if there is no widget yet to receive the focus.
    if (item->dialog)
        item->dialog->focus = item;
    if (QWidget *q = widget_of(item)) {
        if (q->focusProxy())
            q->focusProxy()->setFocus(Qt::OtherFocusReason);
        else
            q->setFocus(Qt::OtherFocusReason);
    }
}

vbool vdialogItemHasFocus(const vdialogItem *item) {
    QWidget *q = widget_of(item);
    // In a composite widget an inner part may hold the focus as its proxy, and that counts as the
    // item having it.
    return q && (q->hasFocus() || (q->focusProxy() && q->focusProxy()->hasFocus()));
}

void vdialogItemInval(vdialogItem *item) {
    if (QWidget *q = widget_of(item))
        q->update();
}

void vdialogItemNaturalSize(vdialogItem *item, int *w, int *h) {
    // The current size is the starting value, so a class without the method reports the size the
    // item has now. vdialogItemMinSize starts from 0 instead.
    int ww = item->rect.w, hh = item->rect.h;
    if (auto m = vobjectMethod<vobjectSizeMethod>(item, vobjectNATURAL_SIZE))
        m(item, &ww, &hh);
    *w = ww;
    *h = hh;
}

void vdialogItemMinSize(vdialogItem *item, int *w, int *h) {
    int ww = 0, hh = 0;
    if (auto m = vobjectMethod<vobjectSizeMethod>(item, vobjectMIN_SIZE))
        m(item, &ww, &hh);
    *w = ww;
    *h = hh;
}

void vdialogItemSetMinSize(vdialogItem *item, int w, int h) {
    need(item, "item");
    QWidget *q = widget_of(item);
    if (!q)
        return;
    // Negative sizes are raised to 0. The layouts are then settled before the window's minimum is
    // applied, so that it is based on the item's new limit.
    q->setMinimumSize(std::max(0, w), std::max(0, h));
    if (vdialog *d = item->dialog; d && d->peer && d->peer->widget) {
        settle_layouts(d);
        apply_window_minimum(d);
    }
}

void vdialogItemNotifyCode(vdialogItem *item, vevent *ev, int code) {
    if (!item || !item->notify)
        return;
    // A caller without an event gets a substitute with the target and the current time filled in.
    // It lives only for this call, so the notify procedure must not keep the pointer.
    vevent local;
    if (!ev) {
        local.target = item;
        local.time = veventGetCurrentTime();
        ev = &local;
    }
    try {
        item->notify(item, ev, code);
    } catch (const vexception &e) {
        // An error of this kind ends here as a warning and does not travel up through the caller,
        // which may be Qt's event handling. Exceptions of other types still pass through.
        kit_warning("item notify raised: %s", e.what());
    }
}

// --- containers -------------------------------------------------------------------------------

vcontainer *vcontainerCreate() {
    return static_cast<vcontainer *>(vdialogItemCreate(vcontainerGetDefaultClass()));
}

int vcontainerGetItemCount(const vcontainer *c) {
    return c ? int(c->items.size()) : 0;
}

vdialogItem *vcontainerGetItemAt(const vcontainer *c, int index) {
    if (!c || index < 0 || index >= int(c->items.size()))
        return nullptr;
    return c->items[index];
}

int vcontainerGetItemIndex(const vcontainer *c, const vdialogItem *item) {
    if (!c)
        return -1;
    auto it = std::find(c->items.begin(), c->items.end(), item);
    return it == c->items.end() ? -1 : int(it - c->items.begin());
}

vdialogItem *vcontainerFindItem(const vcontainer *c, vname tag) {
    if (!c || !tag)
        return nullptr;
    // Names are compared by identity below, so the tag has to be brought to its interned form
    // first. If several items share a tag, the first in the list is returned.
    tag = vnameInternGlobal(tag);
    for (auto *i : c->items)
        if (i->tag == tag)
            return i;
    return nullptr;
}

// Checks all direct items before going into any nested container, so a match at this level wins
// over one inside an earlier box.
vdialogItem *vcontainerFindItemRecursive(const vcontainer *c, vname tag) {
    if (vdialogItem *i = vcontainerFindItem(c, tag))
        return i;
    if (!c)
        return nullptr;
    for (auto *i : c->items)
        if (auto *ic = dynamic_cast<const vcontainer *>(i))
            if (vdialogItem *found = vcontainerFindItemRecursive(ic, tag))
                return found;
    return nullptr;
}

void vcontainerAppendItem(vcontainer *c, vdialogItem *item) {
    need(c, "container");
    need(item, "item");
    // An item belongs to at most one container, so it leaves the old one first. This also holds
    // when that is c itself, in which case the item moves to the end.
    if (item->container)
        vcontainerRemoveItem(item->container, item);
    if (auto m = vobjectMethod<vcontainerItemMethod>(c, vcontainerAPPEND))
        m(c, item);
}

void vcontainerInsertItem(vcontainer *c, vdialogItem *item, int index) {
    vcontainerAppendItem(c, item);
    vcontainerSetItemIndex(c, item, index);
}

void vcontainerRemoveItem(vcontainer *c, vdialogItem *item) {
    // An item of another container is left alone, so a mistaken call cannot take it out of its
    // real place.
    if (!c || !item || item->container != c)
        return;
    if (auto m = vobjectMethod<vcontainerItemMethod>(c, vcontainerDELETE))
        m(c, item);
}

void vcontainerDeleteItem(vcontainer *c, vdialogItem *item) {
    // The item leaves the list before it is destroyed, so that the container keeps no pointer to a
    // dead object.
    vcontainerRemoveItem(c, item);
    vobjectDestroy(item);
}

// The index counts positions after the item has been taken out, so it is the final one: moving A
// to 2 in A, B, C, D gives B, C, A, D. A negative index means the front and a too large one the
// end. Only the order of the list changes here, not any widget.
void vcontainerSetItemIndex(vcontainer *c, vdialogItem *item, int index) {
    auto it = std::find(c->items.begin(), c->items.end(), item);
    if (it == c->items.end())
        return;
    c->items.erase(it);
    index = std::clamp(index, 0, int(c->items.size()));
    c->items.insert(c->items.begin() + index, item);
}

void vcontainerGetInnerSize(const vcontainer *c, int *w, int *h) {
    QWidget *inner = container_inner(const_cast<vcontainer *>(c));
    *w = inner ? inner->width() : c->rect.w;
    *h = inner ? inner->height() : c->rect.h;
}

void vcontainerSetArrangement(vcontainer *c, vspringSolution *s) {
    need(c, "container");
    // The container owns its arrangement, so a replaced one is destroyed, but not when the same
    // one is set again. The layout is redone at once.
    if (c->arrangement && c->arrangement != s)
        vspringSolutionDestroy(c->arrangement);
    c->arrangement = s;
    relayout_container(c);
}

vspringSolution *vcontainerGetArrangement(const vcontainer *c) {
    return c ? c->arrangement : nullptr;
}

// Solves the arrangement for the inner size, hands each item its rectangle and finally applies the
// geometry of every item to its widget.
void vcontainerArrange(vcontainer *c) {
    if (!c)
        return;
    if (c->arrangement) {
        int w, h;
        vcontainerGetInnerSize(c, &w, &h);
        int n = vspringSolutionGetObjectCount(c->arrangement);
        // The present rectangles go to the solver as input, in the order of its objects. An object
        // with no item attached gets an empty one, so that the indexes still match.
        std::vector<vrect> current(n);
        for (int k = 0; k < n; ++k) {
            auto *item =
                static_cast<vdialogItem *>(vspringSolutionGetObjectData(c->arrangement, k));
            current[k] = item ? item->rect : vrect{0, 0, 0, 0};
        }
        std::vector<vrect> rects = vspringSolutionSolve(c->arrangement, w, h, &current);
        for (int k = 0; k < n; ++k) {
            auto *item =
                static_cast<vdialogItem *>(vspringSolutionGetObjectData(c->arrangement, k));
            // The solution may still name an item that has since moved to another container; that
            // one must not be placed by this container.
            if (item && item->container == c)
                vdialogItemSetRect(item, &rects[k]);
        }
    }
    // Items the arrangement does not place keep their y-up rectangles.
    for (auto *i : c->items)
        apply_item_geometry(i);
}

vbool vcontainerIsExclusive(const vcontainer *c) {
    return c && c->exclusive;
}
void vcontainerSetExclusive(vcontainer *c, vbool exclusive) {
    c->exclusive = exclusive != 0;
}
