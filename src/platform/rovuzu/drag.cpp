// Drag and drop inside the application.
#include "rovuzu/vdrag.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vimage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {

// The drag under way, or null: vdragStart sets it, end clears it, and drag_filter sends events to
// it.
vdrag *g_active = nullptr;

QLabel *image_window(vdrag *d) {
    return static_cast<QLabel *>(d->peer);
}

// Undoes what vdragStart set up, for a drop, a cancel or a destroy alike. The drag keeps its
// image, procs and data, so it can be started again.
void end(vdrag *d) {
    if (g_active == d)
        g_active = nullptr;
    d->active = false;
    delete image_window(d);
    d->peer = nullptr;
    if (QWidget *g = QWidget::mouseGrabber())
        g->releaseMouse();
}

// The window and item under a screen point (y-up), not counting the drag's own image.
void locate(vdrag *d, short sx, short sy, vwindow **win, vdialogItem **item) {
    *win = nullptr;
    *item = nullptr;
    // Screen rows count from the bottom here and from the top in Qt: on a screen 1080 high, sy 0
    // becomes row 1079.
    QPoint q(sx, rovuzu::screen_height() - 1 - sy);
    QLabel *image = image_window(d);
    bool shown = image && image->isVisible();
    // The image lies under the pointer, where widgetAt could find it instead of the window below,
    // so it is hidden for the lookup.
    if (shown)
        image->hide();
    QWidget *w = QApplication::widgetAt(q);
    if (shown)
        image->show();
    if (!w)
        return;
    *item = rovuzu::item_of(w);
    vobject *top = rovuzu::object_of(w->window());
    *win = dynamic_cast<vwindow *>(top);
}

// Records the window and item under the pointer even when there is no proc, so that
// vdragGetTargetItem answers for the latest position.
void call(vdrag *d, vdragProc proc, short sx, short sy) {
    vwindow *to;
    vdialogItem *item;
    locate(d, sx, sy, &to, &item);
    d->over = to;
    d->overItem = item;
    if (!proc)
        return;
    vevent ev;
    ev.type = veventMOTION;
    ev.screenX = sx;
    ev.screenY = sy;
    ev.time = veventGetCurrentTime();
    ev.target = item ? static_cast<vobject *>(item) : to;
    // The item's coordinates are y-up too: in a widget 20 high, Qt's local row 0 becomes y 19.
    if (item && item->peer && item->peer->widget) {
        QPoint local =
            item->peer->widget->mapFromGlobal(QPoint(sx, rovuzu::screen_height() - 1 - sy));
        ev.x = short(local.x());
        ev.y = short(item->peer->widget->height() - 1 - local.y());
    }
    proc(d, d->from, to, &ev);
}

} // namespace

vdrag *vdragCreate() {
    return new vdrag;
}

void vdragDestroy(vdrag *d) {
    if (!d)
        return;
    // Ending first clears g_active, which would otherwise point at a deleted drag.
    if (d->active)
        end(d);
    vimageDestroy(d->image);
    delete d;
}

// The drag owns its image: a different one replaces and destroys it, while setting the same one
// again keeps it.
void vdragSetImage(vdrag *d, vimage *img) {
    if (d->image != img)
        vimageDestroy(d->image);
    d->image = img;
}
void vdragSetHotSpot(vdrag *d, int x, int y) {
    d->hotX = x;
    d->hotY = y;
}
void vdragSetDetailProc(vdrag *d, vdragProc proc) {
    d->detail = proc;
}
void vdragSetDropProc(vdrag *d, vdragProc proc) {
    d->drop = proc;
}
void vdragSetData(vdrag *d, void *data) {
    d->data = data;
}
void *vdragGetData(const vdrag *d) {
    return d ? d->data : nullptr;
}
void vdragSetDestroyOnDrop(vdrag *d, vbool destroy) {
    d->destroyOnDrop = destroy != 0;
}
vdrag *vdragGetActive() {
    return g_active;
}
vdialogItem *vdragGetTargetItem(const vdrag *d) {
    return d ? d->overItem : nullptr;
}

void vdragStart(vdrag *d, vdialogItem *from, vevent *buttonDown) {
    if (!d || !from)
        vexRaise(vexKind::BadArgument, "a drag starts from an item");
    if (g_active && g_active != d)
        vdragCancel(g_active);
    d->fromItem = from;
    d->from = from->dialog;
    d->active = true;
    g_active = d;
    if (d->image) {
        auto *label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                              Qt::WindowTransparentForInput);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setPixmap(QPixmap::fromImage(rovuzu::qt_image(d->image)));
        label->resize(vimageGetWidth(d->image), vimageGetHeight(d->image));
        d->peer = label;
    }
    // With the grab, moves and the release reach this widget even when the pointer is outside it;
    // end gives the grab up.
    if (from->peer && from->peer->widget)
        from->peer->widget->grabMouse();
    if (buttonDown)
        vdragMoveTo(d, buttonDown->screenX, buttonDown->screenY);
}

void vdragMoveTo(vdrag *d, short sx, short sy) {
    if (!d || !d->active)
        return;
    if (QLabel *l = image_window(d)) {
        // The hot spot (y-up from the image's bottom) sits under the pointer.
        int qx = sx - d->hotX;
        // With a screen 1080 high, sy 400, an image 32 high and hotY 10, the pointer is at row 679
        // and the hot spot 21 rows below the image's top, so the top goes to 658.
        int qy = (rovuzu::screen_height() - 1 - sy) - (l->height() - 1 - d->hotY);
        l->move(qx, qy);
        l->show();
    }
    call(d, d->detail, sx, sy);
}

void vdragDropAt(vdrag *d, short sx, short sy) {
    if (!d || !d->active)
        return;
    if (QLabel *l = image_window(d))
        l->hide();
    call(d, d->drop, sx, sy);
    end(d);
    // Only a drop destroys the drag; after vdragCancel it still belongs to the caller.
    if (d->destroyOnDrop)
        vdragDestroy(d);
}

void vdragCancel(vdrag *d) {
    if (!d || !d->active)
        return;
    end(d);
}

namespace rovuzu {
// Returns true for an event the drag has used up. Keys other than Escape, and everything when no
// drag is active, are left to normal handling.
bool drag_filter(QEvent *e) {
    vdrag *d = g_active;
    if (!d)
        return false;
    switch (e->type()) {
    case QEvent::MouseMove: {
        QPoint g = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        vdragMoveTo(d, short(g.x()), short(screen_height() - 1 - g.y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        QPoint g = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        vdragDropAt(d, short(g.x()), short(screen_height() - 1 - g.y()));
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            vdragCancel(d);
            return true;
        }
        return false;
    default:
        return false;
    }
}
} // namespace rovuzu
