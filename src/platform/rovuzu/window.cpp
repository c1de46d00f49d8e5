// Windows, dialogs, dialog items and containers: the records, their Qt widgets and the routing of
// Qt events through the class methods.
#include "kit_qt.h"
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vcolor.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vdrag.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vimage.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vmenu.h"
#include "rovuzu/vresource.h"
#include "rovuzu/vspring.h"
#include "rovuzu/vwindow_object.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace rovuzu {
namespace {

// The dynamic Qt property under which a widget carries a raw pointer to its object. set_owner
// writes it, and object_of and item_of read it back, so these three have to agree on both the name
// and the pointer type stored.
const char *kOwnerProperty = "_kit_owner";

// The list is made on first use and never deleted, so a window that goes while the program's
// statics are being destroyed can still take itself out of it.
std::vector<vwindow *> &windows() {
    static auto *w = new std::vector<vwindow *>;
    return *w;
}

// The objects each window keeps for its client, by window.
using Objects = std::vector<std::unique_ptr<vwindowObject>>;
// Keyed by the window's address alone, and kept for the life of the program like the window list.
// An entry must be gone before its window's memory is, or a later window at the same address would
// inherit the objects.
std::map<const vwindow *, Objects> &objects() {
    static auto *o = new std::map<const vwindow *, Objects>;
    return *o;
}

// Destroys a window's objects, the last given first; one that gives the window another object
// while it goes sees that one go too.
void release_objects(const vwindow *w) {
    // The map is searched afresh on each pass because a destructor run below may adopt another
    // object, which can move the vector's storage. With A and B kept, and B's destructor giving
    // the window C, the order of destruction is B, C, A.
    for (auto it = objects().find(w); it != objects().end(); it = objects().find(w)) {
        if (it->second.empty()) {
            objects().erase(it);
            return;
        }
        // Taken out of the list before it is destroyed, so code called from its destructor no
        // longer finds it there and no reference into the vector is held across the call.
        std::unique_ptr<vwindowObject> last = std::move(it->second.back());
        it->second.pop_back();
        last.reset();
    }
}

// The dialog's top-level widget, a Qt dialog: Return presses the default button, Escape the
// cancel item (or closes the dialog as its frame would); closing asks the dialog, state changes
// reach its notify.
class DialogWidget : public Routed<QDialog> {
  public:
    explicit DialogWidget(vpeer *p) : Routed<QDialog>(p, nullptr, Qt::Dialog) {
        setAcceptDrops(true); // taken only by a window with a drop hook
    }
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

// The static cast holds because a DialogWidget is created in one place, dialog_init, with the peer
// of a vdialog. The result is null once release_peer has cleared the owner, while the widget may
// still live on for a while.
vdialog *dialog_of_peer(vpeer *p) {
    return static_cast<vdialog *>(p->owner);
}

// QDialog calls this for Escape. The base version is not called, so Qt does not hide the dialog by
// itself: either the cancel button's command runs or close() leads to closeEvent, where the close
// hook has its say.
void DialogWidget::reject() {
    vdialog *d = dialog_of_peer(peer());
    if (!d)
        return;
    // A cancel item that is missing, is not a button, or is disabled or hidden does not count, and
    // Escape then acts as the frame's close button.
    if (auto *b = dynamic_cast<vbutton *>(d->cancelItem); b && b->enabled && b->shown) {
        vbuttonPress(b);
        return;
    }
    close();
}

void DialogWidget::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (vdialog *d = dialog_of_peer(peer()); d && d->root)
        sync_item_rects(d->root);
}

// Files from other programs: accepted when the window has a drop hook.
void DialogWidget::dragEnterEvent(QDragEnterEvent *e) {
    // Qt sends the later drop only to a widget that accepted the drag on entry, so the hook is
    // tested here as well as in dropEvent.
    vwindow *w = dialog_of_peer(peer());
    if (w && w->dropHook && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void DialogWidget::dropEvent(QDropEvent *e) {
    vwindow *w = dialog_of_peer(peer());
    // URLs that name no local file are left out: a drop of one local file and one web address
    // hands over a single path. When no path remains, neither the drop is accepted nor the window
    // told.
    std::vector<std::string> paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths.push_back(u.toLocalFile().toStdString());
    if (w && w->dropHook && !paths.empty()) {
        e->acceptProposedAction();
        vwindowDropFiles(w, paths);
    }
}

// Only dialogs have a notify procedure, so other windows are passed over here. The state depends
// on the type: for veventWINDOW_STATE it is 1 when minimised and 0 when restored, while the
// closing and geometry events in this code pass 1.
void notify_window_event(vwindow *w, int type, int state) {
    auto *d = dynamic_cast<vdialog *>(w);
    if (d && d->notify) {
        vevent ev;
        ev.type = type;
        ev.state = state;
        ev.target = w;
        d->notify(d, &ev);
    }
}

void DialogWidget::closeEvent(QCloseEvent *e) {
    // Ignored at once so that Qt does not hide the widget on its own. The window closes through
    // vwindowClose, and just when there is no close hook or the hook returns nonzero; otherwise it
    // stays as it is.
    e->ignore();
    vwindow *w = dialog_of_peer(peer());
    if (!w)
        return;
    // The notify procedure hears of the request before the hook decides, so it is told even when
    // the hook then keeps the window open.
    notify_window_event(w, veventWINDOW_CLOSED, 1);
    if (!w->closeHook || w->closeHook(w))
        vwindowClose(w);
}

void DialogWidget::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        // Qt sends the same event for gaining and losing activation, so the direction is read from
        // the widget's present state and turned into a focus method and a focus event type.
        bool active = isActiveWindow();
        route_event(peer(), e, active ? vobjectFOCUS_ACQUIRE : vobjectFOCUS_LOSE,
                    active ? veventFOCUS_IN : veventFOCUS_OUT);
    }
    if (e->type() == QEvent::WindowStateChange) {
        vwindow *w = dialog_of_peer(peer());
        bool iconic = isMinimized();
        // Qt sends this event for maximising and other state changes too. Comparing with the
        // record lets through just a change of the minimised state, and keeps a window that was
        // opened with iconified already set from being announced again.
        if (iconic != w->iconified) {
            w->iconified = iconic;
            notify_window_event(w, veventWINDOW_STATE, iconic ? 1 : 0);
        }
    }
}

void DialogWidget::moveEvent(QMoveEvent *e) {
    QWidget::moveEvent(e);
    vwindow *w = dialog_of_peer(peer());
    // Moves made while applyingGeometry is set come from the program, which has set the record
    // itself. Other moves are copied back into the rect and reported with the same veventRESIZE
    // that a change of size uses.
    if (!peer()->applyingGeometry) {
        w->rect = from_qt(geometry(), screen_height());
        notify_window_event(w, veventRESIZE, 1);
    }
}

// --- base methods -----------------------------------------------------------------------------

int base_event(vobject *obj, vevent *ev) {
    // The end of the chain for the event methods: route_event leaves the Qt event in the peer's
    // pending field, and a class method that calls down to here lets Qt's own handling happen. One
    // that does not call it suppresses that handling. Called with no event being routed, it does
    // nothing and returns 0.
    vpeer *p = nullptr;
    if (auto *item = dynamic_cast<vdialogItem *>(obj))
        p = item->peer;
    else if (auto *w = dynamic_cast<vwindow *>(obj))
        p = w->peer;
    // The Qt event being routed is passed on only to the object it came to: an event about
    // another object (the focus of an item, which its containers hear of) has none of this
    // object's. A notebook told of the focus that its Ctrl+Tab moved to its new page would
    // otherwise take that key again, and turn its pages without end.
    if (!p || !p->pending || (ev && ev->target && ev->target != obj))
        return 0;
    // A right click on an item with a popup opens the menu instead of reaching the widget. The
    // click is relative to the item, so the item's place in the dialog is added: an item at (10,
    // 20) clicked at (5, 3) opens its menu at (15, 23).
    if (ev && ev->type == veventBUTTON_DOWN && ev->button == 3) {
        auto *item = dynamic_cast<vdialogItem *>(obj);
        if (item && item->popup && item->dialog) {
            vrect r = vdialogItemGetDialogRect(item);
            vmenuPopup(item->popup, item->dialog, short(r.x + ev->x), short(r.y + ev->y));
            return 1;
        }
    }
    // Key commands are tried before the widget sees the key; once one has taken it, Qt's handling
    // is skipped, so a shortcut is not also typed into a text field.
    if (ev && ev->type == veventKEY_DOWN) {
        if (auto *w = window_of(obj); w && issue_key_command(w, ev))
            return 1;
    }
    p->pw->baseEvent(p->pending);
    // route_event marked the event accepted before calling the method, so it reads as unaccepted
    // here if the widget's own handler ignored it. That is how a key the widget has no use for is
    // left to its dialog.
    return p->pending->isAccepted() ? 1 : 0;
}

void base_draw(vobject *obj) {
    vpeer *p = nullptr;
    if (auto *item = dynamic_cast<vdialogItem *>(obj))
        p = item->peer;
    else if (auto *w = dynamic_cast<vwindow *>(obj))
        p = w->peer;
    // Painting can be handed to the widget just while a paint event is being routed to it; a call
    // at another time has no event to pass on and draws nothing.
    if (p && p->pending && p->pending->type() == QEvent::Paint) {
        draw_close_painter(); // the widget's own painting opens a painter of its own
        p->pw->baseEvent(p->pending);
    }
}

// A peer's widget and record go at once, unless an event of theirs is being routed (a key that
// presses a dialog's OK button, whose command destroys the dialog): both are still in use up the
// call stack then, so the widget is hidden and goes, with its record, once the event loop runs
// again.
void release_peer(vpeer *p) {
    // Cleared before anything is deleted, so events that still reach the widget find no object:
    // route_event and route_paint then hand them straight to Qt, and dialog_of_peer gives null.
    p->owner = nullptr;
    if (p->pending && p->widget) {
        QWidget *widget = p->widget;
        widget->hide();
        // The record has to outlast the widget, whose handlers read it, so it is deleted from the
        // widget's destroyed signal and not here.
        QObject::connect(widget, &QObject::destroyed, [p] { delete p; });
        widget->deleteLater();
        return;
    }
    // The same order as in the deferred case: the widget first, then the record that it refers to.
    delete p->widget;
    delete p;
}

void window_init(vobject *obj) {
    auto *w = static_cast<vwindow *>(obj);
    // The peer starts with an owner but no widget; dialog_init adds one. A plain window can
    // therefore have a peer without a widget, which is why the window methods test for both.
    w->peer = new vpeer;
    w->peer->owner = w;
}

void window_destroy(vobject *obj) {
    auto *w = static_cast<vwindow *>(obj);
    // The client's objects go first, while the window still has its peer, its icon and its place
    // in the window list, so their destructors can still use it. For a dialog, dialog_destroy has
    // already done this and the call finds just what was adopted since.
    release_objects(w);
    // A drag that started in this window keeps a pointer to it, so it is cancelled before the
    // window is gone.
    if (vdragGetActive() && vdragGetActive()->from == w)
        vdragCancel(vdragGetActive());
    unregister_window(w);
    window_forget_styles(w);
    if (w->space) {
        vcommandSpaceDestroy(w->space);
        w->space = nullptr;
    }
    vimageDestroy(w->icon);
    w->icon = nullptr;
    if (w->peer) {
        release_peer(w->peer);
        w->peer = nullptr;
    }
    object_destroy(obj);
}

// Lays the dialog out and makes it at least as large as its layout needs (the top edge stays).
void fit_to_minimum(vdialog *d) {
    // The layouts must be settled before the minimum is read, since the minimum is derived from
    // them.
    settle_layouts(d);
    apply_window_minimum(d);
    QSize min = d->peer->widget->minimumSize();
    if (d->rect.w >= min.width() && d->rect.h >= min.height())
        return;
    // The rect's origin is its lower left corner, so growth in height is taken off y to keep the
    // top in place. With y 300, height 100 and a minimum of 140, grow is 40 and the rect becomes y
    // 260, height 140: the top stays at 400.
    int grow = std::max(0, min.height() - d->rect.h);
    d->rect.w = short(std::max<int>(d->rect.w, min.width()));
    d->rect.h = short(std::max<int>(d->rect.h, min.height()));
    d->rect.y = short(d->rect.y - grow);
    // The flag makes peer_resized skip this resize; the record already holds the new size. The
    // root container, which peer_resized would otherwise have updated, is therefore set by hand
    // below, and the layouts are settled again for the larger space.
    d->peer->applyingGeometry = true;
    d->peer->widget->resize(d->rect.w, d->rect.h);
    d->peer->applyingGeometry = false;
    d->root->rect = vrect{0, 0, d->rect.w, d->rect.h};
    d->root->peer->widget->setGeometry(0, 0, d->rect.w, d->rect.h);
    settle_layouts(d);
}

// The window a dialog opened from: the active window of the program, if not the dialog itself.
vwindow *opener_of(vwindow *w) {
    QWidget *a = QApplication::activeWindow();
    // object_of climbs from the active widget to the nearest owner. If that owner is not a window,
    // or is the very window being opened, the result is null and the dialog gets no opener.
    auto *o = a ? dynamic_cast<vwindow *>(object_of(a)) : nullptr;
    return o != w ? o : nullptr;
}

void set_transient_parent(vwindow *w, vwindow *owner) {
    QWidget *q = w->peer ? w->peer->widget : nullptr;
    QWidget *l = owner && owner->peer ? owner->peer->widget : nullptr;
    if (!q || !q->isWindow())
        return;
    // A transient parent must be a top-level window, so a widget embedded in another one is
    // replaced by the window that contains it.
    if (l && !l->isWindow())
        l = l->window();
    // windowHandle() is null until a native window exists, and asking for winId() creates it. The
    // same is done for the owner before its handle is taken.
    q->winId(); // the native window, told its owner before it is mapped
    if (QWindow *h = q->windowHandle()) {
        if (l)
            l->winId();
        // With no owner the parent is null, and setting that below clears a transient parent left
        // from an earlier opening.
        QWindow *parent = l ? l->windowHandle() : nullptr;
        // A window never belongs to one that belongs to it (a dialog opened again from its own
        // notice): the chain of owners would have no end.
        for (QWindow *p = parent; p; p = p->transientParent())
            if (p == h) {
                parent = nullptr;
                break;
            }
        h->setTransientParent(parent);
    }
}

// The frame the window manager puts round a window, as it framed a window of the program that
// shows (every one of them is framed alike); before any shows, room for a title bar.
QMargins frame_margins(const QWidget *except) {
    for (QWidget *t : QApplication::topLevelWidgets()) {
        if (t == except || !t->isVisible() || t->windowType() == Qt::Popup ||
            t->windowType() == Qt::ToolTip || t->windowType() == Qt::SplashScreen)
            continue;
        QRect inner = t->geometry(), outer = t->frameGeometry();
        // Equal rectangles mean that a window has no frame, or none known yet, so it teaches
        // nothing and the search goes on. With an inner corner at (104, 128) and an outer one at
        // (100, 100), the left margin is 4 and the top margin 28.
        if (outer != inner)
            return {inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }
    return {4, 28, 4, 4};
}

} // namespace

// Keeps a window that opens wholly on the screen it is on, its frame and title bar too: the
// screen under its centre (else its leader's, else the first) gives the room left free of panels;
// a window larger than that room is made as small as its layout allows, and one that still does
// not fit keeps its top left corner, and with it its title, on the screen.
void fit_to_screen(vwindow *w) {
    QWidget *q = w->peer ? w->peer->widget : nullptr;
    if (!q || !q->isWindow() || w->peer->kind == vpeer::Kind::Splash)
        return;
    const int sh = screen_height();
    // The work is done in Qt's coordinates, where y runs downwards from the top, and converted
    // back at the end. The same screen height must serve both conversions or the window would
    // shift vertically.
    QRect r = to_qt(w->rect, sh);
    QScreen *screen = QGuiApplication::screenAt(r.center());
    if (!screen && w->leader && w->leader->peer && w->leader->peer->widget)
        screen = w->leader->peer->widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Panels and the frame are both taken off, so it is the content rectangle that is kept inside
    // the room and the frame falls into the margin round it.
    const QRect room = screen->availableGeometry().marginsRemoved(frame_margins(q));
    if (room.width() <= 0 || room.height() <= 0)
        return;
    QSize least =
        q->minimumSize().expandedTo(q->layout() ? q->layout()->totalMinimumSize() : QSize(0, 0));
    // The size is first cut to the room and then raised to the least the layout allows, so the
    // layout wins when the two conflict.
    r.setWidth(std::max(std::min(r.width(), room.width()), least.width()));
    r.setHeight(std::max(std::min(r.height(), room.height()), least.height()));
    // QRect::right() is one less than left plus width, hence the 1. In a room from 4 to 1915, a
    // window 600 wide at 1500 moves to 1916 - 600 = 1316. One 2000 wide would come to -84, and the
    // outer max puts it back to 4.
    const int x = std::max(room.left(), std::min(r.left(), room.right() + 1 - r.width()));
    const int y = std::max(room.top(), std::min(r.top(), room.bottom() + 1 - r.height()));
    r.moveTo(x, y);
    w->rect = from_qt(r, sh);
}

// Gives the content width at which the title fits in the title bar, or 0 where the title makes no
// demand: no top-level widget, no title, or a picture in the window.
int title_width(vdialog *d) {
    QWidget *q = d->peer ? d->peer->widget : nullptr;
    if (!q || !q->isWindow() || d->title.empty())
        return 0;
    // A window that shows a picture (an image window, say) keeps the size the picture asks for.
    for (vdialogItem *i : vdialogGetAllItems(d))
        if (dynamic_cast<vdomainview *>(i))
            return 0;
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QMargins frame = frame_margins(q);
    // The bar is taken as at least the bold font's height plus 4, in case the known frame is lower
    // than that.
    const int bar = std::max(frame.top(), QFontMetrics(bold).height() + 4);
    // Eight bar heights are allowed beside the text. The side frames are subtracted because the
    // frame is that much wider than the content: a title of 200 with a bar of 28 and sides of 4
    // gives 200 + 224 - 8 = 416.
    return QFontMetrics(bold).horizontalAdvance(QString::fromStdString(d->title)) + 8 * bar -
           frame.left() - frame.right();
}

namespace {

void window_open(vobject *obj) {
    auto *w = static_cast<vwindow *>(obj);
    ensure_started();
    w->open = true;
    // Registering twice has no effect, so a window may be closed and opened again; window_close
    // leaves it in the list, and window_destroy takes it out.
    register_window(w);
    if (auto *d = dynamic_cast<vdialog *>(w); d && d->peer && d->peer->widget) {
        // The laid-out size is the least the dialog takes; its tab order is set once its items
        // have their places.
        fit_to_minimum(d);
        resolve_buddies(d);
        apply_tab_order(d);
    }
    // A window is centred once, over its leader or else the root window. Later openings keep the
    // rect it has then, as does a window whose placed flag was set beforehand.
    if (!w->placed) {
        vrect r = w->rect;
        vrectPlace(&r, w->leader ? &w->leader->rect : &vwindowGetRoot()->rect, vrectPLACE_CENTER,
                   vrectPLACE_CENTER);
        w->rect = r;
        w->placed = true;
    }
    if (w->peer && w->peer->widget) {
        // The styles come before the window is shown because changing window flags creates a new
        // native window; doing it afterwards would hide and show it again.
        apply_window_styles(w);
        // Only a hidden window is fitted to the screen. One that is already visible, and is opened
        // again, stays where the user has put it.
        if (!w->peer->widget->isVisible())
            fit_to_screen(w);
        vwindowSetRect(w, &w->rect);
        bool dialog = w->peer->kind == vpeer::Kind::Dialog;
        // An explicit leader comes first. A dialog without one belongs to the window that was
        // active when it opened, while main and splash windows then belong to none.
        set_transient_parent(w, w->leader ? w->leader : dialog ? opener_of(w) : nullptr);
        // Without mouse tracking Qt reports moves only while a button is held down, and tracking
        // is a setting of each widget by itself, so the children are set one by one.
        if (w->motionEvents)
            for (QWidget *c : w->peer->widget->findChildren<QWidget *>())
                c->setMouseTracking(true);
        w->peer->widget->setMouseTracking(w->motionEvents);
        // Set before show() because Qt does not apply a change of modality to a window that is
        // already visible.
        if (w->modal)
            w->peer->widget->setWindowModality(Qt::ApplicationModal);
        w->peer->widget->show();
        if (w->iconified)
            w->peer->widget->showMinimized();
    }
}

// Closing just hides the widget. The record, the items and the window's objects remain, so the
// window can be opened again; freeing them is the work of the destroy method.
void window_close(vobject *obj) {
    auto *w = static_cast<vwindow *>(obj);
    w->open = false;
    if (w->peer && w->peer->widget)
        w->peer->widget->hide();
}

void window_copy(vobject *src, vobject *dst) {
    object_copy(src, dst);
    auto *s = static_cast<vwindow *>(src);
    auto *d = static_cast<vwindow *>(dst);
    vwindowSetTitle(d, s->title.c_str());
    d->rect = s->rect;
    d->placed = s->placed;
    if (s->peer && d->peer)
        d->peer->kind = s->peer->kind;
    // Each window destroys its own icon, so the copy needs a clone; sharing the pointer would free
    // the image twice. The leader, in contrast, is a plain reference and is shared.
    d->icon = s->icon ? vimageClone(s->icon) : nullptr;
    d->cursor = s->cursor;
    d->styles = s->styles;
    d->modal = s->modal;
    d->closeHook = s->closeHook;
    d->leader = s->leader;
    if (QWidget *q = d->peer ? d->peer->widget : nullptr)
        q->setWindowIcon(s->peer && s->peer->widget ? s->peer->widget->windowIcon() : QIcon());
}

void window_load(vobject *obj, vresource *templ) {
    object_load(obj, templ);
    auto *w = static_cast<vwindow *>(obj);
    vresource *r;
    // A missing title or rect leaves the value that the window already has, whereas a missing
    // Modal or Styles entry sets it to 0.
    if (vresourceTestGet(templ, "Title", &r))
        vwindowSetTitle(w, vresourceGetString(r));
    if (vresourceTestGet(templ, "Rect", &r))
        w->rect = vresourceGetRect(r);
    w->modal = vresourceGetIntegerOr(templ, "Modal", 0) != 0;
    w->styles = unsigned(vresourceGetIntegerOr(templ, "Styles", 0));
    if (w->peer) {
        std::string kind = vresourceGetStringOr(templ, "WindowKind", "");
        // Any other value, or none, gives a dialog. window_store relies on this and writes the
        // kind just for main and splash windows.
        w->peer->kind = kind == "splash" ? vpeer::Kind::Splash
                        : kind == "main" ? vpeer::Kind::Main
                                         : vpeer::Kind::Dialog;
    }
}

void window_store(vobject *obj, vresource *templ) {
    object_store(obj, templ);
    auto *w = static_cast<vwindow *>(obj);
    vresourceSetString(vresourceMake(templ, "Title", vresourceType::String), w->title.c_str());
    vresourceSetRect(vresourceMake(templ, "Rect", vresourceType::Rect), &w->rect);
    if (w->modal)
        vresourceSetInteger(vresourceMake(templ, "Modal", vresourceType::Integer), 1);
    if (w->styles)
        vresourceSetInteger(vresourceMake(templ, "Styles", vresourceType::Integer), w->styles);
    if (w->peer && w->peer->kind != vpeer::Kind::Dialog)
        vresourceSetString(vresourceMake(templ, "WindowKind", vresourceType::String),
                           w->peer->kind == vpeer::Kind::Main ? "main" : "splash");
}

void set_event_methods(vclass *k) {
    // One function serves all eight slots because it works from the pending Qt event and not from
    // the slot it was called through. A class that overrides one of them can still call base_event
    // to get the default.
    for (int slot : {vobjectBUTTON_DOWN, vobjectBUTTON_UP, vobjectMOTION, vobjectKEY_DOWN,
                     vobjectKEY_UP, vobjectFOCUS_ACQUIRE, vobjectFOCUS_LOSE, vobjectUPDATE})
        vclassSet(k, slot, &base_event);
    vclassSet(k, vobjectDRAW, &base_draw);
}

// --- dialogs ----------------------------------------------------------------------------------

void dialog_init(vobject *obj) {
    // Comes first because it makes the peer that the dialog's widget is constructed with.
    window_init(obj);
    auto *d = static_cast<vdialog *>(obj);
    auto *w = new DialogWidget(d->peer);
    w->resize(d->rect.w, d->rect.h);
    d->root = static_cast<vcontainer *>(vobjectCreate(vcontainerGetDefaultClass()));
    // The root is not appended to any container, so its dialog is set here by hand. Items appended
    // to it later take their dialog from this field.
    d->root->dialog = d;
    d->root->rect = vrect{0, 0, d->rect.w, d->rect.h};
    d->root->peer->widget->setParent(w);
    d->root->peer->widget->setGeometry(0, 0, d->rect.w, d->rect.h);
    d->root->peer->widget->show();
    // The item list fills the window; its layout's minimum is the window's.
    auto *fill = new QVBoxLayout(w);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(d->root->peer->widget);
}

void dialog_destroy(vobject *obj) {
    auto *d = static_cast<vdialog *>(obj);
    release_objects(d); // they hold the items, which go next
    if (d->root) {
        // Hidden first: removing the items of a window on the screen one by one would pass the
        // focus along them, and each would notify that it took the focus and committed.
        if (d->peer && d->peer->widget)
            d->peer->widget->hide();
        vobjectDestroy(d->root);
        d->root = nullptr;
    }
    window_destroy(obj);
}

// Goes down through nested containers, so a whole subtree joins a dialog or, with null, leaves it
// along with its topmost item.
void set_dialog_of(vdialogItem *item, vdialog *d) {
    item->dialog = d;
    if (auto *c = dynamic_cast<vcontainer *>(item))
        for (auto *i : c->items)
            set_dialog_of(i, d);
}

void dialog_copy(vobject *src, vobject *dst) {
    window_copy(src, dst);
    auto *s = static_cast<vdialog *>(src);
    auto *d = static_cast<vdialog *>(dst);
    d->notify = s->notify;
    d->font = s->font;
    std::copy(std::begin(s->colors), std::end(s->colors), std::begin(d->colors));
    d->root->rect = vrect{0, 0, d->rect.w, d->rect.h};
    d->root->peer->widget->setGeometry(0, 0, d->rect.w, d->rect.h);
    // The clones are appended in the source's order, so item k of the copy corresponds to item k
    // of the source. The translation of the arrangement below depends on that.
    for (auto *i : s->root->items)
        vcontainerAppendItem(d->root, static_cast<vdialogItem *>(vobjectClone(i)));
    if (s->root->arrangement)
        vcontainerSetArrangement(d->root, vspringSolutionCopy(s->root->arrangement));
    // The copy's arrangement refers to the source's items: point it at the copies.
    if (d->root->arrangement) {
        vspringdom *dom = vspringSolutionDecompile(d->root->arrangement);
        for (auto *o : dom->objects) {
            // An object that stands for the source's third item has index 2 and is pointed at the
            // third clone. One whose data is not an item of the source, which gives a negative
            // index, gets null.
            int k = vcontainerGetItemIndex(s->root, static_cast<vdialogItem *>(o->data));
            o->data = k >= 0 ? d->root->items[k] : nullptr;
        }
        vcontainerSetArrangement(d->root, vspringdomCompile(dom));
        vspringdomDestroy(dom);
    }
    copy_layout(s->root, d->root);
    if (s->peer && d->peer)
        d->peer->tabStops = s->peer->tabStops;
    // The source's pointers name the source's own items, so the counterparts are looked up by tag
    // in the copy's tree. The clones have to be in place by then.
    if (s->defaultItem)
        vdialogSetDefaultItem(d, vcontainerFindItemRecursive(d->root, s->defaultItem->tag));
    if (s->cancelItem)
        d->cancelItem = vcontainerFindItemRecursive(d->root, s->cancelItem->tag);
    // Left to the end because the minimum size depends on the items, the arrangement and the
    // layout copied above.
    fit_to_minimum(d);
}

void dialog_load(vobject *obj, vresource *templ) {
    window_load(obj, templ);
    auto *d = static_cast<vdialog *>(obj);
    const char *font = vresourceGetStringOr(templ, "Font", nullptr);
    if (font)
        d->font = vfontFindScribed(font);
    d->peer->applyingGeometry = true;
    d->peer->widget->resize(d->rect.w, d->rect.h);
    d->peer->applyingGeometry = false;
    d->root->rect = vrect{0, 0, d->rect.w, d->rect.h};
    d->root->peer->widget->setGeometry(0, 0, d->rect.w, d->rect.h);
    // The items are loaded first: the springs and the layout are loaded onto the container that
    // holds them, and the default and cancel items below are found by tag among them.
    load_items(d->root, templ);
    load_springs(d->root, templ);
    load_layout(d->root, templ);
    vresource *stops;
    if (vresourceTestGet(templ, "TabStops", &stops))
        for (std::size_t k = 0; k < vresourceCountComponents(stops); ++k)
            d->peer->tabStops.emplace_back(vresourceGetString(vresourceGetNthComponent(stops, k)));
    const char *def = vresourceGetStringOr(templ, "DefaultItem", nullptr);
    if (def)
        vdialogSetDefaultItem(d, vcontainerFindItemRecursive(d->root, vnameInternGlobal(def)));
    const char *cancel = vresourceGetStringOr(templ, "CancelItem", nullptr);
    if (cancel)
        d->cancelItem = vcontainerFindItemRecursive(d->root, vnameInternGlobal(cancel));
    fit_to_minimum(d);
}

void dialog_store(vobject *obj, vresource *templ) {
    window_store(obj, templ);
    auto *d = static_cast<vdialog *>(obj);
    if (d->font)
        vresourceSetString(vresourceMake(templ, "Font", vresourceType::String),
                           vfontGetSpec(d->font));
    store_items(d->root, templ);
    store_layout(d->root, templ);
    // An item is recorded by its tag, by which dialog_load searches for it, so a default or cancel
    // item without a tag is not written.
    if (d->defaultItem && d->defaultItem->tag)
        vresourceSetString(vresourceMake(templ, "DefaultItem", vresourceType::String),
                           d->defaultItem->tag);
    if (d->cancelItem && d->cancelItem->tag)
        vresourceSetString(vresourceMake(templ, "CancelItem", vresourceType::String),
                           d->cancelItem->tag);
    if (!d->peer->tabStops.empty()) {
        vresource *t = vresourceMake(templ, "TabStops", vresourceType::Array);
        for (const auto &tag : d->peer->tabStops)
            vresourceSetString(vresourceAppend(t, vresourceType::String), tag.c_str());
    }
}

int dialog_key_down(vobject *obj, vevent *ev) {
    auto *d = static_cast<vdialog *>(obj);
    // Key commands and the dialog widget's own handling come first. The default and cancel buttons
    // are tried with a key that neither of them took.
    if (base_event(obj, ev))
        return 1;
    // Return presses the default item, Escape the cancel item.
    if (ev->key == vkeyRETURN && d->defaultItem && d->defaultItem->enabled) {
        // Only a button can be pressed, so a default item of another class leaves the key
        // unhandled.
        if (auto *b = dynamic_cast<vbutton *>(d->defaultItem)) {
            vbuttonPress(b);
            return 1;
        }
    }
    if (ev->key == vkeyESCAPE && d->cancelItem && d->cancelItem->enabled) {
        if (auto *b = dynamic_cast<vbutton *>(d->cancelItem)) {
            vbuttonPress(b);
            return 1;
        }
    }
    return 0;
}

// --- items ------------------------------------------------------------------------------------

void item_init(vobject *obj) {
    make_item_peer(static_cast<vdialogItem *>(obj));
}

void item_destroy(vobject *obj) {
    auto *item = static_cast<vdialogItem *>(obj);
    if (item->popup) {
        vmenuDestroy(item->popup);
        item->popup = nullptr;
    }
    // A drag may have started at this item or be over it now; in both cases it holds a pointer
    // that is about to become invalid.
    if (auto *d = vdragGetActive(); d && (d->fromItem == item || d->overItem == item))
        vdragCancel(d);
    if (item->container)
        vcontainerRemoveItem(item->container, item);
    // Removal from a container already clears the dialog's focus. The test here serves an item
    // that has a dialog but no container, such as a dialog's root.
    if (item->dialog && item->dialog->focus == item)
        item->dialog->focus = nullptr;
    if (item->peer) {
        release_peer(item->peer);
        item->peer = nullptr;
    }
    object_destroy(obj);
}

void item_copy(vobject *src, vobject *dst) {
    object_copy(src, dst);
    auto *s = static_cast<vdialogItem *>(src);
    auto *d = static_cast<vdialogItem *>(dst);
    d->title = s->title;
    d->rect = s->rect;
    d->notify = s->notify;
    d->drawProc = s->drawProc;
    d->font = s->font;
    std::copy(std::begin(s->colors), std::end(s->colors), std::begin(d->colors));
    d->cursor = s->cursor;
    d->enabled = s->enabled;
    d->shown = s->shown;
    d->focusable = s->focusable;
    d->border = s->border;
    // The clone has no container yet, so its widget is kept hidden whatever its shown flag says;
    // container_append shows it later.
    sync_item_widget(d);
    copy_item_extras(s, d);
}

void item_load(vobject *obj, vresource *templ) {
    object_load(obj, templ);
    auto *item = static_cast<vdialogItem *>(obj);
    vresource *r;
    if (vresourceTestGet(templ, "Title", &r))
        item->title = vresourceGetString(r);
    if (vresourceTestGet(templ, "Rect", &r))
        item->rect = vresourceGetRect(r);
    // Items are enabled, shown and focusable unless the resource says otherwise. The focus entry
    // is stored inverted, as NoFocus, so that leaving it out means focusable, and item_store
    // writes just the departures from these defaults.
    item->enabled = vresourceGetIntegerOr(templ, "Enabled", 1) != 0;
    item->shown = vresourceGetIntegerOr(templ, "Shown", 1) != 0;
    item->border = int(vresourceGetIntegerOr(templ, "Border", 0));
    item->focusable = vresourceGetIntegerOr(templ, "NoFocus", 0) == 0;
    const char *font = vresourceGetStringOr(templ, "Font", nullptr);
    if (font)
        item->font = vfontFindScribed(font);
    if (vresourceTestGet(templ, "Background", &r) && r->type == vresourceType::Color)
        item->colors[vcolorATTR_BACKGROUND] = vcolorInternRGB(r->c[0], r->c[1], r->c[2]);
    if (vresourceTestGet(templ, "Foreground", &r) && r->type == vresourceType::Color)
        item->colors[vcolorATTR_FOREGROUND] = vcolorInternRGB(r->c[0], r->c[1], r->c[2]);
    sync_item_widget(item);
    load_item_extras(item, templ);
}

void item_store(vobject *obj, vresource *templ) {
    object_store(obj, templ);
    auto *item = static_cast<vdialogItem *>(obj);
    if (!item->title.empty())
        vresourceSetString(vresourceMake(templ, "Title", vresourceType::String),
                           item->title.c_str());
    vresourceSetRect(vresourceMake(templ, "Rect", vresourceType::Rect), &item->rect);
    if (!item->enabled)
        vresourceSetInteger(vresourceMake(templ, "Enabled", vresourceType::Integer), 0);
    if (!item->shown)
        vresourceSetInteger(vresourceMake(templ, "Shown", vresourceType::Integer), 0);
    if (item->border)
        vresourceSetInteger(vresourceMake(templ, "Border", vresourceType::Integer), item->border);
    if (!item->focusable)
        vresourceSetInteger(vresourceMake(templ, "NoFocus", vresourceType::Integer), 1);
    if (item->font)
        vresourceSetString(vresourceMake(templ, "Font", vresourceType::String),
                           vfontGetSpec(item->font));
    if (const vcolor *c = item->colors[vcolorATTR_BACKGROUND]) {
        unsigned short v[3] = {c->r, c->g, c->b};
        vresourceSetColor(vresourceMake(templ, "Background", vresourceType::Color), 0, v);
    }
    store_item_extras(item, templ);
}

void item_set_rect(vobject *obj, const vrect *r) {
    auto *item = static_cast<vdialogItem *>(obj);
    item->rect = *r;
    apply_item_geometry(item);
    // The items inside a container depend on its size, so a new rect for the container is followed
    // by a new layout of its contents.
    if (auto *c = dynamic_cast<vcontainer *>(item))
        relayout_container(c);
}

void item_natural_size(vobject *obj, int *w, int *h) {
    auto *item = static_cast<vdialogItem *>(obj);
    // A widget with no opinion returns an invalid or zero hint, and each dimension then falls back
    // on its own to the item's rect: a hint of 80 by 0 with a rect 24 high gives 80 by 24.
    QSize s = item->peer && item->peer->widget ? item->peer->widget->sizeHint() : QSize();
    *w = s.isValid() && s.width() > 0 ? s.width() : item->rect.w;
    *h = s.isValid() && s.height() > 0 ? s.height() : item->rect.h;
}

void item_min_size(vobject *obj, int *w, int *h) {
    auto *item = static_cast<vdialogItem *>(obj);
    QSize s = item->peer && item->peer->widget ? item->peer->widget->minimumSizeHint() : QSize();
    *w = s.isValid() ? s.width() : 0;
    *h = s.isValid() ? s.height() : 0;
}

// --- containers -------------------------------------------------------------------------------

void container_destroy(vobject *obj) {
    auto *c = static_cast<vcontainer *>(obj);
    // The loop ends because destroying an item takes it out of its container's list. Working from
    // the back means that no remaining items are shifted.
    while (!c->items.empty())
        vobjectDestroy(c->items.back());
    if (c->arrangement) {
        vspringSolutionDestroy(c->arrangement);
        c->arrangement = nullptr;
    }
    item_destroy(obj);
}

// A container shown as a group box: a frame with its title.
void make_group_box(vcontainer *c) {
    // Replaces the container's widget while keeping its peer, and so its owner. Qt deletes a
    // widget's children with it, so this must run before the container has items; container_load
    // and container_copy both call it ahead of adding them.
    vpeer *p = c->peer;
    if (!p || dynamic_cast<QGroupBox *>(p->widget))
        return;
    QWidget *parent = p->widget ? p->widget->parentWidget() : nullptr;
    // The inner widget may be the one deleted next. It is then cleared too, so that
    // container_inner does not return a dangling pointer but falls back to the new group box.
    bool inner = p->inner == p->widget;
    delete p->widget;
    p->widget = nullptr;
    if (inner)
        p->inner = nullptr;
    auto *g = new Routed<QGroupBox>(p);
    g->setTitle(QString::fromUtf8(c->title.c_str()));
    if (parent)
        g->setParent(parent);
    // The new widget starts with Qt's defaults, so the record's enabled state, font, colours and
    // geometry are applied to it again.
    sync_item_widget(c);
    apply_item_geometry(c);
}

void container_copy(vobject *src, vobject *dst) {
    auto *s = static_cast<vcontainer *>(src);
    auto *d = static_cast<vcontainer *>(dst);
    // Done before item_copy, so the copied state is applied to the widget that stays.
    if (s->peer && dynamic_cast<QGroupBox *>(s->peer->widget))
        make_group_box(d);
    item_copy(src, dst);
    d->exclusive = s->exclusive;
    for (auto *i : s->items)
        vcontainerAppendItem(d, static_cast<vdialogItem *>(vobjectClone(i)));
    if (s->arrangement) {
        vspringdom *dom = vspringSolutionDecompile(s->arrangement);
        for (auto *o : dom->objects) {
            int k = vcontainerGetItemIndex(s, static_cast<vdialogItem *>(o->data));
            o->data = k >= 0 ? d->items[k] : nullptr;
        }
        vcontainerSetArrangement(d, vspringdomCompile(dom));
        vspringdomDestroy(dom);
    }
    copy_layout(s, d);
}

void container_load(vobject *obj, vresource *templ) {
    auto *c = static_cast<vcontainer *>(obj);
    if (vresourceGetIntegerOr(templ, "GroupBox", 0))
        make_group_box(c);
    item_load(obj, templ);
    // The box was made before the title had been read from the resource, so the title is given to
    // it now.
    if (auto *g = dynamic_cast<QGroupBox *>(c->peer ? c->peer->widget : nullptr))
        g->setTitle(QString::fromUtf8(c->title.c_str()));
    // Without an entry the container keeps the value it already has, which lets a class choose its
    // own default.
    c->exclusive = vresourceGetIntegerOr(templ, "Exclusive", c->exclusive) != 0;
    // Items are placed upwards from the container's bottom edge, so its widget needs its final
    // height before they are loaded.
    apply_item_geometry(c);
    load_items(c, templ);
    load_springs(c, templ);
    load_layout(c, templ);
}

void container_store(vobject *obj, vresource *templ) {
    item_store(obj, templ);
    auto *c = static_cast<vcontainer *>(obj);
    if (c->exclusive)
        vresourceSetInteger(vresourceMake(templ, "Exclusive", vresourceType::Integer), 1);
    store_items(c, templ);
    store_layout(c, templ);
}

// The container destroys the items appended to it along with itself. The container field is set
// before the widget is attached because the placing of the widget reads it.
void container_append(vobject *obj, vdialogItem *item) {
    auto *c = static_cast<vcontainer *>(obj);
    c->items.push_back(item);
    item->container = c;
    set_dialog_of(item, c->dialog);
    attach_item_widget(c, item);
}

// The item is detached but not destroyed, so it is up to the caller to destroy it or append it
// elsewhere. An item that is not in this container is left alone.
void container_delete(vobject *obj, vdialogItem *item) {
    auto *c = static_cast<vcontainer *>(obj);
    auto it = std::find(c->items.begin(), c->items.end(), item);
    if (it == c->items.end())
        return;
    c->items.erase(it);
    item->container = nullptr;
    // Has to come before set_dialog_of, which clears the dialog pointer needed here.
    if (item->dialog && item->dialog->focus == item)
        item->dialog->focus = nullptr;
    set_dialog_of(item, nullptr);
    if (item->peer && item->peer->widget) {
        // A widget without a parent is a top-level window in Qt, hence the hiding. Taking the
        // parent away matters as well: otherwise deleting the container's widget would delete this
        // one while the item still refers to it.
        item->peer->widget->hide();
        item->peer->widget->setParent(nullptr);
    }
}

} // namespace

// The methods above are local to their namespace. These forwarders give item, container and dialog
// classes defined elsewhere a way to call the base behaviour from their own methods.
void item_base_load(vobject *obj, vresource *templ) {
    item_load(obj, templ);
}
void item_base_store(vobject *obj, vresource *templ) {
    item_store(obj, templ);
}
void item_base_copy(vobject *src, vobject *dst) {
    item_copy(src, dst);
}
void container_base_load(vobject *obj, vresource *templ) {
    container_load(obj, templ);
}
void container_base_store(vobject *obj, vresource *templ) {
    container_store(obj, templ);
}
void container_base_copy(vobject *src, vobject *dst) {
    container_copy(src, dst);
}
void container_base_append(vobject *obj, vdialogItem *item) {
    container_append(obj, item);
}
void container_base_delete(vobject *obj, vdialogItem *item) {
    container_delete(obj, item);
}
void item_base_destroy(vobject *obj) {
    item_destroy(obj);
}
void dialog_base_load(vobject *obj, vresource *templ) {
    dialog_load(obj, templ);
}
void dialog_base_init(vobject *obj) {
    dialog_init(obj);
}
void dialog_base_destroy(vobject *obj) {
    dialog_destroy(obj);
}
int object_base_event(vobject *obj, vevent *ev) {
    return base_event(obj, ev);
}

void peer_resized(vpeer *peer) {
    // Sizes that the program sets itself are skipped, as their callers update the record. Of the
    // rest, just those of dialogs matter here.
    if (!peer || !peer->owner || peer->applyingGeometry)
        return;
    if (auto *d = dynamic_cast<vdialog *>(peer->owner)) {
        QWidget *w = peer->widget;
        d->rect = from_qt(w->geometry(), screen_height());
        if (d->root) {
            d->root->rect = vrect{0, 0, short(w->width()), short(w->height())};
            d->root->peer->applyingGeometry = true;
            d->root->peer->widget->setGeometry(0, 0, w->width(), w->height());
            d->root->peer->applyingGeometry = false;
            // The items are laid out and their rects brought up to date before the notify
            // procedure runs, so it finds the new geometry and not the old one.
            relayout_container(d->root);
            sync_item_rects(d->root);
        }
        notify_window_event(d, veventRESIZE, 1);
    }
}

void apply_window_styles(vwindow *w) {
    QWidget *q = w->peer ? w->peer->widget : nullptr;
    if (!q || !q->isWindow())
        return;
    // The flags managed here. The comparison and the replacement below touch these alone, so other
    // hints on the widget are kept.
    const Qt::WindowFlags ours = Qt::WindowType_Mask | Qt::FramelessWindowHint |
                                 Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    Qt::WindowFlags want = w->peer->kind == vpeer::Kind::Main ? Qt::Window
                           : w->peer->kind == vpeer::Kind::Splash
                               ? Qt::SplashScreen | Qt::FramelessWindowHint
                               : Qt::Dialog;
    constexpr unsigned kMinMax = 0x30; // minimise and maximise
    // Both bits must be set: 0x10 alone gives 0x10 after the mask, not 0x30, and the window stays
    // as its kind made it. Main windows are exempt.
    if (w->peer->kind != vpeer::Kind::Main && (window_removed_styles(w) & kMinMax) == kMinMax)
        want = Qt::Tool;
    // Replaces whatever the kind chose, while staying on top is added to the result, so a window
    // can have both styles.
    if (w->styles & vwindowSTYLE_FLOATING)
        want = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (w->styles & vwindowSTYLE_STAY_ON_TOP)
        want |= Qt::WindowStaysOnTopHint;
    // Setting window flags hides a window and creates it anew, so nothing is touched when they are
    // already right.
    if ((q->windowFlags() & ours) == want)
        return;
    bool shown = q->isVisible();
    q->setAttribute(Qt::WA_ShowWithoutActivating, (w->styles & vwindowSTYLE_FLOATING) != 0);
    // New flags make a new native window: it is shown again and told its leader again.
    q->setWindowFlags((q->windowFlags() & ~ours) | want);
    if (shown) {
        q->show();
        if (w->leader)
            vwindowSetLeader(w, w->leader);
    }
}

void set_owner(QWidget *w, vobject *obj) {
    // Stored as a void pointer made from a vobject pointer. Readers must cast it back to vobject
    // first and only then to a derived class, since a void pointer carries no type to convert
    // from.
    w->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<void *>(obj)));
}

vobject *object_of(QWidget *w) {
    // Climbs from an inner widget, such as an item view's viewport, to the nearest one with an
    // object. A property holding null, as an owner that has been cleared, does not stop the
    // search.
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(kOwnerProperty);
        if (v.isValid()) {
            auto *o = static_cast<vobject *>(v.value<void *>());
            if (o)
                return o;
        }
    }
    return nullptr;
}

// Unlike object_of, passes over owners that are not items, so a widget inside a dialog but in none
// of its items gives null.
vdialogItem *item_of(QWidget *w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(kOwnerProperty);
        if (v.isValid())
            if (auto *i = dynamic_cast<vdialogItem *>(static_cast<vobject *>(v.value<void *>())))
                return i;
    }
    return nullptr;
}

// May well be null: for an item not yet in a dialog, a menu item without a menu, or an object that
// is none of these kinds.
vwindow *window_of(vobject *obj) {
    if (auto *w = dynamic_cast<vwindow *>(obj))
        return w;
    if (auto *i = dynamic_cast<vdialogItem *>(obj))
        return i->dialog;
    if (auto *m = dynamic_cast<vmenuItem *>(obj))
        return m->menu ? m->menu->owner : nullptr;
    if (auto *m = dynamic_cast<vmenu *>(obj))
        return m->owner;
    return nullptr;
}

const std::vector<vwindow *> &all_windows() {
    return windows();
}
void register_window(vwindow *w) {
    if (std::find(windows().begin(), windows().end(), w) == windows().end())
        windows().push_back(w);
}
void unregister_window(vwindow *w) {
    auto &v = windows();
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

void fill_event(vevent &ev, QEvent *e, QWidget *w) {
    ev.time = veventGetCurrentTime();
    auto mods = [](Qt::KeyboardModifiers m) {
        int r = 0;
        if (m & Qt::ShiftModifier)
            r |= vkeySHIFT;
        // The Control key sets both bits, so a key command defined with either modifier recognises
        // it.
        if (m & Qt::ControlModifier)
            r |= vkeyCONTROL | vkeyCOMMAND;
        if (m & Qt::AltModifier)
            r |= vkeyALT;
        return r;
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        QPoint p = m->position().toPoint();
        // An item view has its pointer events from its viewport, in the viewport's coordinates.
        if (auto *area = dynamic_cast<QAbstractScrollArea *>(w))
            p += area->viewport()->pos();
        ev.x = short(p.x());
        // Qt counts y from the top, the event from the bottom: in a widget 100 high, Qt's 0
        // becomes 99 and 99 becomes 0.
        ev.y = short(w->height() - 1 - p.y());
        QPoint g = m->globalPosition().toPoint();
        ev.screenX = short(g.x());
        ev.screenY = short(screen_height() - 1 - g.y());
        // A move has no button of its own in Qt, so the set of held buttons is used for it. If
        // several are held, the left one wins, then the middle one: left and right together give
        // 1.
        Qt::MouseButton b =
            e->type() == QEvent::MouseMove ? Qt::MouseButton(int(m->buttons())) : m->button();
        ev.button = (b & Qt::LeftButton)     ? 1
                    : (b & Qt::MiddleButton) ? 2
                    : (b & Qt::RightButton)  ? 3
                                             : 0;
        ev.modifiers = mods(m->modifiers());
        // Qt sends the double-click event in place of the second press, so that press arrives with
        // 2; the releases and the first press have 1.
        ev.clicks = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(e);
        int key = k->key();
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ev.key = vkeyRETURN;
            break;
        case Qt::Key_Escape:
            ev.key = vkeyESCAPE;
            break;
        case Qt::Key_Tab:
            ev.key = vkeyTAB;
            break;
        case Qt::Key_Backspace:
            ev.key = vkeyBACKSPACE;
            break;
        case Qt::Key_Delete:
            ev.key = vkeyDELETE;
            break;
        case Qt::Key_Left:
            ev.key = vkeyLEFT;
            break;
        case Qt::Key_Right:
            ev.key = vkeyRIGHT;
            break;
        case Qt::Key_Up:
            ev.key = vkeyUP;
            break;
        case Qt::Key_Down:
            ev.key = vkeyDOWN;
            break;
        case Qt::Key_Home:
            ev.key = vkeyHOME;
            break;
        case Qt::Key_End:
            ev.key = vkeyEND;
            break;
        case Qt::Key_PageUp:
            ev.key = vkeyPAGE_UP;
            break;
        case Qt::Key_PageDown:
            ev.key = vkeyPAGE_DOWN;
            break;
        default:
            // Function keys count on from F1, so F3 becomes vkeyF1 + 2. Otherwise the typed
            // character is used, which respects Shift and the keyboard layout. With Control the
            // text is no printable character, so the key code is used and its letters are lowered:
            // Ctrl+S gives 's'.
            if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
                ev.key = vkeyF1 + (key - Qt::Key_F1);
            else if (!k->text().isEmpty() && k->text()[0].unicode() >= 0x20 &&
                     !(k->modifiers() & Qt::ControlModifier))
                ev.key = k->text()[0].unicode();
            else if (key >= 0x20 && key < 0x7f)
                ev.key = (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
            else
                ev.key = key & 0xffff;
        }
        ev.modifiers = mods(k->modifiers());
        break;
    }
    case QEvent::Paint: {
        auto *p = static_cast<QPaintEvent *>(e);
        ev.rect = from_qt(p->rect(), w->height());
        break;
    }
    default:
        break;
    }
}

// The containers around an item that gained the keyboard focus hear of it through their own
// FOCUS_ACQUIRE methods, the event's target being the item.
static void tell_containers_of_focus(vobject *obj, const vevent &ev) {
    auto *item = dynamic_cast<vdialogItem *>(obj);
    for (vcontainer *c = item ? item->container : nullptr; c; c = c->container) {
        auto m = vobjectMethod<vobjectEventMethod>(c, vobjectFOCUS_ACQUIRE);
        if (!m || !c->peer)
            continue;
        // Each container gets a copy, so changes one method makes to the event do not reach the
        // next. An exception is likewise caught for each container, and those further out still
        // hear of the focus.
        vevent ce = ev;
        ce.target = item;
        try {
            m(c, &ce);
        } catch (const vexception &x) {
            kit_warning("focus method raised: %s", x.what());
        }
    }
}

bool route_event(vpeer *peer, QEvent *e, int slot, int type) {
    vobject *obj = peer ? peer->owner : nullptr;
    // The object is gone but its widget has not yet been deleted; Qt alone handles the event.
    if (!obj) {
        if (peer && peer->pw)
            peer->pw->baseEvent(e);
        return true;
    }
    auto method = vobjectMethod<vobjectEventMethod>(obj, slot);
    if (!method) {
        peer->pw->baseEvent(e);
        return e->isAccepted();
    }
    vevent ev;
    ev.type = type;
    ev.target = obj;
    fill_event(ev, e, peer->widget);
    // Events nest: a method may cause another one for the same widget before it returns. The outer
    // event is kept and put back, so base_event called afterwards passes on the right one. A
    // nonnull pending field also tells release_peer to defer the deletion.
    QEvent *saved = peer->pending;
    peer->pending = e;
    e->setAccepted(true);
    int r = 0;
    try {
        r = method(obj, &ev);
    } catch (const vexception &x) {
        kit_warning("event method raised: %s", x.what());
    }
    // The peer is still valid here even if the method destroyed the object, because release_peer
    // saw the pending event and put off the deletion. The object itself may not be, so the next
    // test compares its address without following it.
    peer->pending = saved;
    // An object destroyed by its own event has left its peer.
    if (type == veventFOCUS_IN && peer->owner == obj)
        tell_containers_of_focus(obj, ev);
    // A change of focus has already happened and cannot be declined, so it counts as handled
    // whatever the method returned.
    if (type == veventFOCUS_OUT || type == veventFOCUS_IN)
        return true;
    return r != 0;
}

void route_paint(vpeer *peer, QEvent *e) {
    vobject *obj = peer->owner;
    if (!obj) {
        peer->pw->baseEvent(e);
        return;
    }
    QEvent *saved = peer->pending;
    peer->pending = e;
    peer->inDraw = true;
    draw_begin_paint(obj, peer->widget);
    try {
        // The class's draw method comes first, then the backing if there is one, and an item's own
        // draw procedure last, so what it draws lies on top.
        if (auto draw = vobjectMethod<vobjectInitMethod>(obj, vobjectDRAW))
            draw(obj);
        else
            peer->pw->baseEvent(e);
        if (!peer->backing.isNull())
            draw_backing(peer);
        if (auto *item = dynamic_cast<vdialogItem *>(obj)) {
            if (item->drawProc)
                item->drawProc(item);
        }
    } catch (const vexception &x) {
        // Caught here so that the painting is ended and the peer's fields are restored below even
        // when a draw method raises.
        kit_warning("draw method raised: %s", x.what());
    }
    draw_end_paint();
    peer->inDraw = false;
    peer->pending = saved;
}

// The widget that the items are children of. Their coordinates are relative to it, so its height
// and not the outer widget's is used to turn their rects into Qt's.
QWidget *container_inner(vcontainer *c) {
    return c->peer ? (c->peer->inner ? c->peer->inner : c->peer->widget) : nullptr;
}

int container_inner_height(const vcontainer *c) {
    QWidget *w = container_inner(const_cast<vcontainer *>(c));
    return w ? w->height() : c->rect.h;
}

void apply_item_geometry(vdialogItem *item) {
    // An item marked as laidOut keeps the geometry it has; setting its rect here would work
    // against whatever placed it.
    if (!item->peer || !item->peer->widget || item->peer->laidOut)
        return;
    QWidget *w = item->peer->widget;
    item->peer->applyingGeometry = true;
    if (item->container)
        w->setGeometry(to_qt(item->rect, container_inner_height(item->container)));
    else
        w->resize(item->rect.w, item->rect.h);
    item->peer->applyingGeometry = false;
}

// Which page shows is left to the notebook, so the callers do not change the visibility of its
// direct items.
bool shown_by_notebook(const vdialogItem *item) {
    return item->container && item->container->cls &&
           item->container->cls->kind == vobjectKind::Notebook;
}

void attach_item_widget(vcontainer *c, vdialogItem *item) {
    QWidget *inner = container_inner(c);
    if (!inner || !item->peer || !item->peer->widget)
        return;
    item->peer->widget->setParent(inner);
    apply_item_geometry(item);
    // Qt hides a widget when its parent changes, so an item that is meant to be seen has to be
    // shown again.
    if (item->shown && !shown_by_notebook(item))
        item->peer->widget->show();
    if (item->peer->overlay)
        item->peer->overlay->raise();
}

void relayout_container(vcontainer *c) {
    // A container class with an arrange method of its own takes over the layout completely; the
    // others use the common one.
    if (auto layout = vobjectMethod<vobjectInitMethod>(c, vobjectARRANGE))
        layout(c);
    else
        vcontainerArrange(c);
}

void sync_item_widget(vdialogItem *item) {
    if (!item->peer || !item->peer->widget)
        return;
    QWidget *w = item->peer->widget;
    w->setEnabled(item->enabled);
    // An item that only shows something (a picture on a button, say) takes no Tab stop.
    if (!item->focusable)
        w->setFocusPolicy(Qt::NoFocus);
    // An item without a container is hidden whatever its flag says, for its widget has no parent
    // and would appear as a window of its own.
    if (!shown_by_notebook(item))
        w->setVisible(item->shown && item->container);
    if (item->font)
        w->setFont(qt_font(item->font));
    if (item->colors[vcolorATTR_BACKGROUND] || item->colors[vcolorATTR_FOREGROUND]) {
        QPalette pal = w->palette();
        if (const vcolor *b = item->colors[vcolorATTR_BACKGROUND]) {
            pal.setColor(QPalette::Window, qt_color(b));
            pal.setColor(QPalette::Button, qt_color(b));
            pal.setColor(QPalette::Base, qt_color(b));
            // Qt does not by default fill a plain child widget with its palette's background, so
            // the colour would not show without this.
            w->setAutoFillBackground(true);
        }
        if (const vcolor *f = item->colors[vcolorATTR_FOREGROUND]) {
            pal.setColor(QPalette::WindowText, qt_color(f));
            pal.setColor(QPalette::ButtonText, qt_color(f));
            pal.setColor(QPalette::Text, qt_color(f));
        } else if (const vcolor *b = item->colors[vcolorATTR_BACKGROUND]) {
            // A background of the program's own without a text colour: the text takes black or
            // white, whichever reads on that background, so that no palette (the one in use now
            // or one the user switches to later) hides it.
            QColor bg = qt_color(b);
            // Lightness runs from 0 to 255, the mean of the strongest and the weakest component. A
            // pale yellow of (255, 255, 200) has 227 and takes black text; a navy of (0, 0, 128)
            // has 64 and takes white.
            QColor text = bg.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
            for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                pal.setColor(role, text);
        }
        w->setPalette(pal);
    }
}

void load_items(vcontainer *c, vresource *templ) {
    vresource *items;
    if (!vresourceTestGet(templ, "Items", &items))
        return;
    std::size_t n = vresourceCountComponents(items);
    for (std::size_t k = 0; k < n; ++k) {
        vobject *o = vobjectLoad(vresourceGetNthComponent(items, k));
        auto *item = dynamic_cast<vdialogItem *>(o);
        if (!item) {
            // Nothing owns the object yet, so it is destroyed before the exception is raised.
            // Items appended on earlier passes belong to the container and go with it.
            vobjectDestroy(o);
            vexRaise(vexKind::NullResult, "a dialog's item is not a dialog item");
        }
        vcontainerAppendItem(c, item);
    }
}

void store_items(vcontainer *c, vresource *templ) {
    vresource *items = vresourceMake(templ, "Items", vresourceType::Array);
    for (auto *i : c->items)
        vobjectStore(i, vresourceAppend(items, vresourceType::Dict));
    // The springs are written here, so dialog_store and container_store need no call of their own,
    // whereas the load methods call load_springs themselves after load_items.
    store_springs(c, templ);
}

} // namespace rovuzu

using namespace rovuzu;

vwindow::~vwindow() {
    // Covers a window deleted without its destroy method having run. After window_destroy there is
    // normally nothing left to find, and the call does nothing.
    rovuzu::release_objects(this);
}
vdialogItem::~vdialogItem() = default;
vcontainer::~vcontainer() = default;
vdialog::~vdialog() = default;

const vclass *vwindowGetDefaultClass() {
    // Built on the first call and kept; C++ guarantees that the initialiser of a local static runs
    // once even if several threads arrive together.
    static const vclass *c = [] {
        vclass *k = builtin_class("vwindow", vobjectGetDefaultClass(), vobjectKind::Window);
        vclassSet(k, vobjectINIT, &window_init);
        vclassSet(k, vobjectDESTROY, &window_destroy);
        vclassSet(k, vobjectCOPY, &window_copy);
        vclassSet(k, vobjectLOAD, &window_load);
        vclassSet(k, vobjectSTORE, &window_store);
        vclassSet(k, vwindowOPEN, &window_open);
        vclassSet(k, vwindowCLOSE, &window_close);
        set_event_methods(k);
        return k;
    }();
    return c;
}

const vclass *vdialogGetDefaultClass() {
    static const vclass *c = [] {
        // Based on the window class, so just the slots that differ are set; opening, closing and
        // drawing remain the window's. The dialog methods call their window counterparts by name,
        // so each decides where in its own work the base step happens.
        vclass *k = builtin_class("vdialog", vwindowGetDefaultClass(), vobjectKind::Dialog);
        vclassSet(k, vobjectINIT, &dialog_init);
        vclassSet(k, vobjectDESTROY, &dialog_destroy);
        vclassSet(k, vobjectCOPY, &dialog_copy);
        vclassSet(k, vobjectLOAD, &dialog_load);
        vclassSet(k, vobjectSTORE, &dialog_store);
        vclassSet(k, vobjectKEY_DOWN, &dialog_key_down);
        return k;
    }();
    return c;
}

const vclass *vdialogGetDefaultItemClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vdialogItem", vobjectGetDefaultClass(), vobjectKind::Item);
        vclassSet(k, vobjectINIT, &item_init);
        vclassSet(k, vobjectDESTROY, &item_destroy);
        vclassSet(k, vobjectCOPY, &item_copy);
        vclassSet(k, vobjectLOAD, &item_load);
        vclassSet(k, vobjectSTORE, &item_store);
        vclassSet(k, vobjectSET_RECT, &item_set_rect);
        vclassSet(k, vobjectNATURAL_SIZE, &item_natural_size);
        vclassSet(k, vobjectMIN_SIZE, &item_min_size);
        set_event_methods(k);
        return k;
    }();
    return c;
}

const vclass *vcontainerGetDefaultClass() {
    static const vclass *c = [] {
        // Neither an init nor a set-rect method is given: those of the item class serve, and
        // item_set_rect checks for containers itself.
        vclass *k =
            builtin_class("vcontainer", vdialogGetDefaultItemClass(), vobjectKind::Container);
        vclassSet(k, vobjectDESTROY, &container_destroy);
        vclassSet(k, vobjectCOPY, &container_copy);
        vclassSet(k, vobjectLOAD, &container_load);
        vclassSet(k, vobjectSTORE, &container_store);
        vclassSet(k, vcontainerAPPEND, &container_append);
        vclassSet(k, vcontainerDELETE, &container_delete);
        return k;
    }();
    return c;
}

QWidget *rovuzu_widget_of(vobject *obj) {
    if (auto *i = dynamic_cast<vdialogItem *>(obj))
        return i->peer ? i->peer->widget : nullptr;
    if (auto *w = dynamic_cast<vwindow *>(obj))
        return w->peer ? w->peer->widget : nullptr;
    return nullptr;
}

vobject *rovuzu_object_of(QWidget *w) {
    return object_of(w);
}

vwindowObject *vwindowAdoptObject(vwindow *w, std::unique_ptr<vwindowObject> object) {
    // The parameter owns the object, so one offered with a null window is destroyed on return and
    // the caller gets null.
    if (!w || !object)
        return nullptr;
    // The window now owns the object. The pointer returned is a borrowed one, valid until the
    // object is released or the window goes.
    return objects()[w].emplace_back(std::move(object)).get();
}

vwindowObject *vwindowFindObject(const vwindow *w, bool (*visit)(vwindowObject *)) {
    auto it = w ? objects().find(w) : objects().end();
    if (it == objects().end())
        return nullptr;
    // Tries the objects in the order they were given and returns the first that visit accepts. The
    // visitor must not adopt or release objects of the same window, since that would change the
    // list being walked.
    for (const auto &o : it->second)
        if (visit(o.get()))
            return o.get();
    return nullptr;
}

void vwindowReleaseObject(vwindow *w, vwindowObject *object) {
    auto it = w ? objects().find(w) : objects().end();
    if (it == objects().end())
        return;
    Objects &kept = it->second;
    auto found =
        std::find_if(kept.begin(), kept.end(), [&](const auto &o) { return o.get() == object; });
    if (found == kept.end())
        return;
    // Moved out and erased before it is destroyed, as in release_objects, so its destructor may
    // adopt or release other objects of the window. A list left empty stays in the map until
    // release_objects removes it.
    std::unique_ptr<vwindowObject> gone = std::move(*found);
    kept.erase(found);
    gone.reset();
}
