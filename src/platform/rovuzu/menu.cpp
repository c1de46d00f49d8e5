// Menus, option-menu entries and menu bars.
#include "rovuzu/vmenu.h"

#include "peer_widget.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vexception.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <set>

namespace {

std::set<vmenu *> &live_menus() {
    static auto *s = new std::set<vmenu *>;
    return *s;
}

void menu_destroy(vobject *obj) {
    auto *m = static_cast<vmenu *>(obj);
    live_menus().erase(m);
    for (auto *i : m->items)
        vobjectDestroy(i);
    m->items.clear();
    rovuzu::object_destroy(obj);
}

void menu_item_destroy(vobject *obj) {
    auto *i = static_cast<vmenuItem *>(obj);
    if (i->submenu) {
        vmenuDestroy(i->submenu);
        i->submenu = nullptr;
    }
    rovuzu::object_destroy(obj);
}

QMenu *build_qmenu(vmenu *m, QWidget *parent);

// The widget gives a menu's native window its type (drop-down under a menu bar, pop-up
// otherwise) when it makes that window. A menu closed from the keyboard lets its native window
// go, and the one made for its next showing would come up as a plain window, which window
// managers neither place nor draw as a menu: each native window made afterwards is given the
// menu's types again, before it is mapped.
class MenuWindowType : public QObject {
  public:
    explicit MenuWindowType(QMenu *menu) : QObject(menu), menu_(menu) {}

    // Watches the menu's window, once it has one.
    void watch() {
        QWindow *h = menu_->windowHandle();
        if (!h || window_ == h)
            return;
        if (window_)
            window_->removeEventFilter(this);
        window_ = h;
        h->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent *>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            retype();
        return false;
    }

  private:
    // An attribute set again to its value changes nothing; turned off and on, the widget hands
    // all its window types to the native window once more.
    void retype() {
        for (Qt::WidgetAttribute a :
             {Qt::WA_X11NetWmWindowTypeDropDownMenu, Qt::WA_X11NetWmWindowTypePopupMenu})
            if (menu_->testAttribute(a)) {
                menu_->setAttribute(a, false);
                menu_->setAttribute(a, true);
                return;
            }
    }

    QMenu *menu_;
    QPointer<QWindow> window_;
};

// The Qt text of an entry: its own "&" doubled, and the entry's key stroke, when it is a letter
// of the title (the same case first), marked as the mnemonic.
QString menu_text(const vmenuItem *i) {
    QString title = QString::fromUtf8(i->title.c_str());
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const int key = i->keyStroke;
    if (key <= ' ' || key > 0x7e)
        return title;
    const QChar letter(key);
    qsizetype at = -1;
    for (qsizetype k = 0; k < title.size() && at < 0; ++k)
        if (title[k] == letter && (k == 0 || title[k - 1] != QLatin1Char('&')))
            at = k;
    for (qsizetype k = 0; k < title.size() && at < 0; ++k)
        if (title[k].toLower() == letter.toLower() && (k == 0 || title[k - 1] != QLatin1Char('&')))
            at = k;
    if (at >= 0 && letter != QLatin1Char('&'))
        title.insert(at, QLatin1Char('&'));
    return title;
}

// The kit menu a Qt menu was built from.
constexpr const char *kMenuProperty = "rovuzu_menu";

void add_entries(vmenu *m, QMenu *q) {
    for (auto *i : m->items) {
        if (i->separator) {
            q->addSeparator();
            continue;
        }
        if (i->submenu) {
            // A sub-menu built before is kept: its torn-off window, if any, belongs to it.
            QMenu *sub = nullptr;
            for (QMenu *child : q->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
                if (child->property(kMenuProperty).value<void *>() == i->submenu)
                    sub = child;
            if (!sub)
                sub = build_qmenu(i->submenu, q);
            sub->setTitle(menu_text(i));
            q->addMenu(sub);
            continue;
        }
        QAction *a = q->addAction(menu_text(i));
        a->setEnabled(i->enabled);
        a->setCheckable(i->toggle);
        a->setChecked(i->on);
        QObject::connect(a, &QAction::triggered, a, [m, i] { vmenuChoose(m, i); });
    }
}

// The entries are read again each time the menu opens, so that entries added, removed or
// retitled since it was built show (a window menu follows the open windows).
QMenu *build_qmenu(vmenu *m, QWidget *parent) {
    auto *q = new QMenu(parent);
    q->setProperty(kMenuProperty, QVariant::fromValue<void *>(m));
    q->setTitle(QString::fromUtf8(m->title.c_str()));
    q->setTearOffEnabled(m->pinnable);
    add_entries(m, q);
    auto *type = new MenuWindowType(q);
    QObject::connect(q, &QMenu::aboutToShow, q, [m, q, type] {
        type->watch();
        if (!live_menus().count(m))
            return;
        q->setTearOffEnabled(m->pinnable);
        q->clear();
        add_entries(m, q);
        // Sub-menus whose entries went away (a torn-off window, also a child, stays).
        for (QMenu *child : q->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
            if (child->property(kMenuProperty).isValid() &&
                !q->actions().contains(child->menuAction()))
                child->deleteLater();
    });
    return q;
}

void rebuild_bar(vmenubar *b) {
    auto *bar = dynamic_cast<QMenuBar *>(b->peer ? b->peer->widget : nullptr);
    if (!bar)
        return;
    bar->clear();
    for (vmenu *m : b->menus)
        bar->addMenu(build_qmenu(m, bar));
}

void menubar_destroy(vobject *obj) {
    auto *b = static_cast<vmenubar *>(obj);
    for (vmenu *m : b->menus)
        vmenuDestroy(m);
    b->menus.clear();
    rovuzu::item_base_destroy(obj);
}

} // namespace

vmenu::~vmenu() = default;

namespace rovuzu {

void build_qmenu_entries(vmenu *m, QComboBox *combo) {
    // A disabled entry shows greyed and cannot be chosen.
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    for (auto *i : m->items) {
        if (i->separator) {
            combo->insertSeparator(combo->count());
        } else {
            combo->addItem(QString::fromUtf8(i->title.c_str()));
            if (model && !i->enabled)
                model->item(combo->count() - 1)->setEnabled(false);
        }
    }
}

void make_menubar_peer(vdialogItem *item) {
    new Routed<QMenuBar>(item->peer);
    rebuild_bar(static_cast<vmenubar *>(item));
}

void menus_propagate(vname name, vname value) {
    for (vmenu *m : live_menus())
        for (vmenuItem *i : m->items)
            if (i->tag == name) {
                if (value == vname_Enabled || value == vname_Disabled)
                    i->enabled = value == vname_Enabled;
                else if (value == vname_On || value == vname_Off)
                    i->on = value == vname_On;
            }
}

} // namespace rovuzu

const vclass *vmenuGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = rovuzu::builtin_class("vmenu", vobjectGetDefaultClass(), vobjectKind::Menu);
        vclassSet(k, vobjectDESTROY, &menu_destroy);
        return k;
    }();
    return c;
}

const vclass *vmenuItemGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k =
            rovuzu::builtin_class("vmenuItem", vobjectGetDefaultClass(), vobjectKind::MenuItem);
        vclassSet(k, vobjectDESTROY, &menu_item_destroy);
        return k;
    }();
    return c;
}

const vclass *vmenubarGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k =
            rovuzu::builtin_class("vmenubar", vdialogGetDefaultItemClass(), vobjectKind::MenuBar);
        vclassSet(k, vobjectDESTROY, &menubar_destroy);
        return k;
    }();
    return c;
}

vmenu *vmenuCreate() {
    auto *m = static_cast<vmenu *>(vobjectCreate(vmenuGetDefaultClass()));
    live_menus().insert(m);
    return m;
}

void vmenuDestroy(vmenu *m) {
    vobjectDestroy(m);
}
void vmenuSetTitle(vmenu *m, const char *title) {
    m->title = title ? title : "";
}

vbool vmenuPinnableSupported() {
    return 1; // every Qt style on X11 and Wayland draws a tear-off handle
}

void vmenuSetPinnable(vmenu *m, vbool pinnable) {
    m->pinnable = pinnable != 0;
}

vmenuItem *vmenuItemCreate(const char *title) {
    auto *i = static_cast<vmenuItem *>(vobjectCreate(vmenuItemGetDefaultClass()));
    i->title = title ? title : "";
    return i;
}

vmenuItem *vmenuSeparatorCreate() {
    vmenuItem *i = vmenuItemCreate("");
    i->separator = true;
    i->enabled = false;
    return i;
}

void vmenuAppendItem(vmenu *m, vmenuItem *item) {
    vmenuInsertItem(m, item, int(m->items.size()));
}

void vmenuInsertItem(vmenu *m, vmenuItem *item, int index) {
    if (!m || !item)
        vexRaise(vexKind::BadArgument, "null menu or menu entry");
    if (item->menu)
        vmenuRemoveItem(item->menu, item);
    index = std::clamp(index, 0, int(m->items.size()));
    m->items.insert(m->items.begin() + index, item);
    item->menu = m;
}

void vmenuRemoveItem(vmenu *m, vmenuItem *item) {
    auto it = std::find(m->items.begin(), m->items.end(), item);
    if (it != m->items.end()) {
        m->items.erase(it);
        item->menu = nullptr;
    }
}

int vmenuGetItemCount(const vmenu *m) {
    return m ? int(m->items.size()) : 0;
}
vmenuItem *vmenuGetItemAt(const vmenu *m, int index) {
    return m && index >= 0 && index < int(m->items.size()) ? m->items[index] : nullptr;
}
int vmenuGetItemIndex(const vmenu *m, const vmenuItem *item) {
    auto it = std::find(m->items.begin(), m->items.end(), item);
    return it == m->items.end() ? -1 : int(it - m->items.begin());
}
vmenuItem *vmenuFindItem(const vmenu *m, vname tag) {
    tag = vnameInternGlobal(tag);
    for (auto *i : m->items)
        if (i->tag == tag)
            return i;
    return nullptr;
}
void vmenuSetNotify(vmenu *m, vmenuNotify notify) {
    m->notify = notify;
}
void vmenuItemSetTitle(vmenuItem *i, const char *title) {
    i->title = title ? title : "";
}
void vmenuItemSetToggle(vmenuItem *i, vbool toggle) {
    i->toggle = toggle != 0;
}
void vmenuItemSetOn(vmenuItem *i, vbool on) {
    i->on = on != 0;
}
void vmenuItemEnable(vmenuItem *i, vbool enabled) {
    i->enabled = enabled != 0;
}
void vmenuItemSetSubmenu(vmenuItem *i, vmenu *submenu) {
    if (i->submenu && i->submenu != submenu)
        vmenuDestroy(i->submenu);
    i->submenu = submenu;
}

void vmenuChoose(vmenu *m, vmenuItem *item) {
    if (!m || !item || !item->enabled || item->separator)
        return;
    if (item->toggle)
        item->on = !item->on;
    if (m->notify)
        m->notify(m, item);
    if (item->tag)
        vcommandIssueNamed(item, item->tag);
}

void vmenuPopup(vmenu *m, vwindow *w, short x, short y) {
    rovuzu::ensure_started();
    QWidget *parent = w && w->peer ? w->peer->widget : nullptr;
    QMenu *q = build_qmenu(m, parent);
    q->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = parent ? parent->mapToGlobal(QPoint(x, parent->height() - 1 - y))
                       : QPoint(x, rovuzu::screen_height() - 1 - y);
    q->popup(at);
}

vmenubar *vmenubarCreate() {
    return static_cast<vmenubar *>(vdialogItemCreate(vmenubarGetDefaultClass()));
}

void vmenubarAppendMenu(vmenubar *b, vmenu *m) {
    b->menus.push_back(m);
    m->owner = b->dialog;
    rebuild_bar(b);
}
