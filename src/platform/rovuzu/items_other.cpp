// Notebooks, sliders and scroll bars, option menus, palettes, scroll containers, canvases,
// boxes and exclusive groups.
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vimage.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vmenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>

#include <algorithm>

namespace rovuzu {
void build_qmenu_entries(vmenu *m, QComboBox *combo);
void make_menubar_peer(vdialogItem *item);
} // namespace rovuzu

using namespace rovuzu;

namespace {

// Declared ahead because NotebookWidget's resize handler calls it, while its body needs the
// complete NotebookWidget.
void notebook_arrange(vobject *obj);

// --- notebooks --------------------------------------------------------------------------------
// A notebook is a tab widget whose pages are the notebook's page containers. The kit places the
// page stack where the tab widget's style puts it, so that pages have their size (and their
// items their places) before the tab widget is first shown.
class NotebookWidget : public QTabWidget {
  public:
    // A tab picked by the user reaches the notebook here: the handler goes through
    // vnotebookSetCurrentPage, so the class's SET_PAGE method stores the index and sends the
    // notification. The bounds test covers Qt's index of -1, reported when no tab is left.
    explicit NotebookWidget(vnotebook *n) : nb(n) {
        QObject::connect(this, &QTabWidget::currentChanged, this, [this](int i) {
            // While notebook_sync_tabs inserts and removes tabs, Qt moves its current index by
            // itself. Without the syncing test those moves would be taken for user choices and
            // overwrite n->current halfway through the rebuild.
            if (syncing || i < 0 || i >= vnotebookGetPageCount(nb))
                return;
            vnotebookSetCurrentPage(nb, vnotebookGetPageAt(nb, i));
        });
    }
    QStackedWidget *stack() const {
        // The search stops at direct children because a page may itself hold a notebook, whose own
        // stack must not be found. An empty name matches a child of any name.
        return findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    }
    QRect page_area() const {
        // The style is asked for the contents rectangle from a freshly filled option, so the
        // answer does not depend on Qt having laid out the tab widget yet.
        QStyleOptionTabWidgetFrame opt;
        initStyleOption(&opt);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, this);
    }
    // Set once in the constructor; the signal handler and the resize handler both use it without a
    // null test, so it must outlive their calls.
    vnotebook *nb;
    // True while notebook_sync_tabs changes the tabs; mutes the currentChanged handler.
    bool syncing = false;

  protected:
    // Qt places the page stack only once the tab widget is shown: the kit places it at every
    // resize, also of a hidden notebook whose window lays out its items before it is shown.
    void resizeEvent(QResizeEvent *e) override {
        QTabWidget::resizeEvent(e);
        // Arranging may change the tabs and so resize this widget again; the flag ends that
        // recursion after one level.
        if (!arranging) {
            arranging = true;
            notebook_arrange(nb);
            arranging = false;
        }
    }

  private:
    bool arranging = false;
};

// Gives null for a null notebook, a notebook without a peer, or a peer with another kind of
// widget. Callers take null to mean that there are no tabs to update yet.
NotebookWidget *nbw(const vnotebook *n) {
    return n && n->peer ? dynamic_cast<NotebookWidget *>(n->peer->widget) : nullptr;
}

// Makes the tabs match n->items in order, title and enabled state, then brings n->current into
// range and shows that page. It changes tabs in place where it can, so repeated calls with
// unchanged pages insert and remove nothing.
void notebook_sync_tabs(vnotebook *n) {
    NotebookWidget *w = nbw(n);
    if (!w)
        return;
    w->syncing = true;
    // k is the next tab position to settle. It advances only for pages that have a widget, so
    // pages without one leave no gap in the tabs.
    int k = 0;
    for (vdialogItem *p : n->items) {
        QWidget *page = p->peer ? p->peer->widget : nullptr;
        if (!page)
            continue;
        QString title = QString::fromUtf8(p->title.c_str());
        // Positions below k are already settled, so a page found elsewhere lies further right.
        // With tabs A, B, C and items A, C, B, page C is found at 2 while k is 1: it is removed
        // from 2 and inserted at 1, which pushes B to 2. An index of -1 means a new page, which is
        // just inserted.
        if (int at = w->indexOf(page); at != k) {
            if (at >= 0)
                w->removeTab(at);
            w->insertTab(k, page, title);
        } else {
            w->setTabText(k, title);
        }
        w->setTabEnabled(k, p->enabled);
        ++k;
    }
    // What remains beyond k belongs to pages no longer in the notebook. removeTab takes the tab
    // away but does not delete the page widget.
    while (w->count() > k)
        w->removeTab(w->count() - 1);
    // With 2 pages left, a current index of 3 becomes 1; with none left, it becomes -1.
    if (n->current >= int(n->items.size()))
        n->current = int(n->items.size()) - 1;
    // The first page added to an empty notebook becomes the current one here.
    if (n->current < 0 && !n->items.empty())
        n->current = 0;
    if (n->current >= 0 && n->current < w->count())
        w->setCurrentIndex(n->current);
    w->syncing = false;
}

// The ARRANGE method, also run after each change to the pages and from the widget's resize event.
// Tabs are synchronised first, since the tab bar's size affects the area left for the pages; then
// the stack and all pages, hidden ones too, get that area.
void notebook_arrange(vobject *obj) {
    auto *n = static_cast<vnotebook *>(obj);
    NotebookWidget *w = nbw(n);
    if (!w)
        return;
    notebook_sync_tabs(n);
    QStackedWidget *stack = w->stack();
    QRect area = w->page_area();
    if (stack && stack->geometry() != area)
        stack->setGeometry(area);
    // Page coordinates start at the stack's own corner, so the origin is 0,0 and just the size is
    // taken from the area.
    vrect page{0, 0, short(area.width()), short(area.height())};
    for (vdialogItem *p : n->items) {
        // The page's items keep their distance from its top, as in the page that the template
        // drew (the tab bar of the style in use may be taller or lower than the template's).
        if (auto *pc = dynamic_cast<vcontainer *>(p); pc && p->rect.h != page.h)
            for (vdialogItem *i : pc->items)
                i->rect.y = short(i->rect.y + page.h - p->rect.h);
        vdialogItemSetRect(p, &page);
    }
}

// The type is checked before the base class takes the item. vnotebookGetPageAt relies on this
// check for its static cast.
void notebook_append(vobject *obj, vdialogItem *item) {
    if (!dynamic_cast<vnotebookPage *>(item))
        vexRaise(vexKind::BadArgument, "a notebook holds notebook pages");
    container_base_append(obj, item);
    notebook_arrange(obj);
}

void notebook_delete(vobject *obj, vdialogItem *item) {
    container_base_delete(obj, item);
    notebook_arrange(obj);
}

// Serves both user clicks and calls from code. The index is stored before arranging, because
// notebook_sync_tabs shows whatever page n->current names.
void notebook_set_page(vobject *obj, vobject *pageObj) {
    auto *n = static_cast<vnotebook *>(obj);
    int k = vcontainerGetItemIndex(n, static_cast<vdialogItem *>(pageObj));
    if (k < 0)
        vexRaise(vexKind::BadArgument, "not a page of this notebook");
    // Compared before n->current is overwritten. Choosing the page already shown arranges again
    // but sends no notification.
    bool changed = k != n->current;
    n->current = k;
    notebook_arrange(n);
    if (changed)
        vdialogItemNotifyCode(n, nullptr, vnotifyPAGE);
}

// The base load runs first because the stored index can be checked only once the pages exist. An
// index out of range, such as 5 with 3 pages, is ignored.
void notebook_load(vobject *obj, vresource *templ) {
    container_base_load(obj, templ);
    auto *n = static_cast<vnotebook *>(obj);
    int cur = int(vresourceGetIntegerOr(templ, "Current", 0));
    if (cur >= 0 && cur < int(n->items.size()))
        n->current = cur;
    notebook_arrange(n);
}

void notebook_store(vobject *obj, vresource *templ) {
    container_base_store(obj, templ);
    vresourceSetInteger(vresourceMake(templ, "Current", vresourceType::Integer),
                        static_cast<vnotebook *>(obj)->current);
}

// The index is copied after the pages, so that the arrange that follows finds the page it refers
// to.
void notebook_copy(vobject *src, vobject *dst) {
    container_base_copy(src, dst);
    static_cast<vnotebook *>(dst)->current = static_cast<vnotebook *>(src)->current;
    notebook_arrange(dst);
}

// --- sliders and scroll bars ------------------------------------------------------------------
QAbstractSlider *slider_of(const vcontrol *c) {
    return c && c->peer ? dynamic_cast<QAbstractSlider *>(c->peer->widget) : nullptr;
}

// Pushes the whole state of the control to its widget. Setters change the vcontrol first and then
// call this; without a widget the values simply stay in the vcontrol.
void control_apply(vcontrol *c) {
    QAbstractSlider *s = slider_of(c);
    if (!s)
        return;
    // setRange may move the widget's old value and report it. If the widget stands at 90 and the
    // range becomes 0 to 50, the handler in make_other_peer would store 50 in c->value before
    // setValue reads it. Blocking prevents that, and also keeps changes made by code from sending
    // notifications.
    QSignalBlocker block(s);
    s->setOrientation(c->vertical ? Qt::Vertical : Qt::Horizontal);
    // The range goes in before the value, since Qt limits setValue to the range then in force.
    s->setRange(c->minimum, c->maximum);
    s->setSingleStep(c->step);
    s->setPageStep(c->page);
    // The y-up convention: a vertical control's minimum is at the bottom.
    s->setInvertedAppearance(c->inverted);
    s->setValue(c->value);
}

void control_set_value(vobject *obj, int value) {
    auto *c = static_cast<vcontrol *>(obj);
    // With a range of 0 to 100, a value of 130 is stored as 100 and -5 as 0.
    c->value = std::clamp(value, c->minimum, c->maximum);
    control_apply(c);
}

void control_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *c = static_cast<vcontrol *>(obj);
    c->minimum = int(vresourceGetIntegerOr(templ, "Min", 0));
    c->maximum = int(vresourceGetIntegerOr(templ, "Max", 100));
    // std::clamp requires that the lower bound not exceed the upper. A template with Min 50 and
    // Max 10 therefore gets 50 for both, instead of the error that vcontrolSetRange raises.
    if (c->maximum < c->minimum)
        c->maximum = c->minimum;
    c->step = int(vresourceGetIntegerOr(templ, "Step", 1));
    c->page = int(vresourceGetIntegerOr(templ, "Page", 10));
    c->vertical = vresourceGetIntegerOr(templ, "Vertical", 0) != 0;
    c->inverted = vresourceGetIntegerOr(templ, "Inverted", 0) != 0;
    // A template without a value starts the control at its minimum.
    c->value =
        std::clamp(int(vresourceGetIntegerOr(templ, "Value", c->minimum)), c->minimum, c->maximum);
    control_apply(c);
}

void control_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *c = static_cast<vcontrol *>(obj);
    auto put = [&](const char *k, long long v) {
        vresourceSetInteger(vresourceMake(templ, k, vresourceType::Integer), v);
    };
    put("Min", c->minimum);
    put("Max", c->maximum);
    put("Value", c->value);
    put("Step", c->step);
    put("Page", c->page);
    // The two flags are written only when set; control_load reads a missing one as 0.
    if (c->vertical)
        put("Vertical", 1);
    if (c->inverted)
        put("Inverted", 1);
}

void control_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vcontrol *>(src);
    auto *d = static_cast<vcontrol *>(dst);
    d->minimum = s->minimum;
    d->maximum = s->maximum;
    d->value = s->value;
    d->step = s->step;
    d->page = s->page;
    d->vertical = s->vertical;
    d->inverted = s->inverted;
    control_apply(d);
}

// --- option menus -----------------------------------------------------------------------------
QComboBox *combo_of(const voptionmenu *o) {
    return o && o->peer ? dynamic_cast<QComboBox *>(o->peer->widget) : nullptr;
}

// Fills the combo box from the menu again; it is called after any change of menu or selection made
// through this interface. Without a combo box it returns early, leaving o->selected as it is.
void option_rebuild(voptionmenu *o) {
    QComboBox *c = combo_of(o);
    if (!c)
        return;
    QSignalBlocker block(c);
    c->clear();
    if (o->menu)
        build_qmenu_entries(o->menu, c);
    // A selection past the end falls back to the last entry: 5 with 3 entries becomes 2. With no
    // entries it becomes -1, which Qt shows as no selection.
    if (o->selected >= c->count())
        o->selected = c->count() - 1;
    c->setCurrentIndex(o->selected);
}

void option_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *o = static_cast<voptionmenu *>(obj);
    vresource *r;
    // When the template has no entries, the option menu keeps the menu it has.
    if (vresourceTestGet(templ, "Entries", &r)) {
        vmenu *m = vmenuCreate();
        std::size_t n = vresourceCountComponents(r);
        for (std::size_t k = 0; k < n; ++k)
            vmenuAppendItem(m, vmenuItemCreate(vresourceGetString(vresourceGetNthComponent(r, k))));
        // The option menu owns the new menu from here on and destroys any earlier one. It must be
        // set before the selection, which is checked against the menu's item count.
        voptionmenuSetMenu(o, m);
    }
    voptionmenuSetSelection(o, int(vresourceGetIntegerOr(templ, "Selection", o->menu ? 0 : -1)));
}

void option_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *o = static_cast<voptionmenu *>(obj);
    // The array is made even without a menu, so loading such a template gives an empty menu and a
    // selection of -1. Titles are the only part of the menu items stored.
    vresource *e = vresourceMake(templ, "Entries", vresourceType::Array);
    if (o->menu)
        for (auto *i : o->menu->items)
            vresourceSetString(vresourceAppend(e, vresourceType::String), i->title.c_str());
    vresourceSetInteger(vresourceMake(templ, "Selection", vresourceType::Integer), o->selected);
}

void option_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<voptionmenu *>(src);
    auto *d = static_cast<voptionmenu *>(dst);
    if (s->menu) {
        // Each option menu destroys its own menu, so the copy needs separate items; sharing the
        // menu would have it destroyed twice. Tag, selector and enabled state are carried over
        // along with the title.
        vmenu *m = vmenuCreate();
        for (auto *i : s->menu->items) {
            vmenuItem *c = vmenuItemCreate(i->title.c_str());
            c->tag = i->tag;
            c->selector = i->selector;
            c->enabled = i->enabled;
            vmenuAppendItem(m, c);
        }
        voptionmenuSetMenu(d, m);
    }
    voptionmenuSetSelection(d, s->selected);
}

void option_destroy(vobject *obj) {
    auto *o = static_cast<voptionmenu *>(obj);
    // The menu is owned by the option menu and goes before the base class destroys the item
    // itself. Clearing the pointer leaves nothing stale for the base call to find.
    if (o->menu) {
        vmenuDestroy(o->menu);
        o->menu = nullptr;
    }
    item_base_destroy(obj);
}

// --- palettes ---------------------------------------------------------------------------------
void palette_arrange(vobject *obj) {
    auto *p = static_cast<vpalette *>(obj);
    int w, h;
    vcontainerGetInnerSize(p, &w, &h);
    // A column count of zero or less counts as one, which keeps the division below defined.
    int cols = std::max(1, p->columns);
    for (std::size_t k = 0; k < p->items.size(); ++k) {
        int col = int(k) % cols, row = int(k) / cols;
        vrect r{short(col * p->cell), short(h - (row + 1) * p->cell), short(p->cell),
                short(p->cell)};
        vdialogItemSetRect(p->items[k], &r);
    }
}

// Common end of a mouse click and of vpaletteChoose. Click count and chosen index are stored
// before the notification, so a handler can already read them from the palette.
void palette_choose(vpalette *p, int index, int clicks) {
    p->clicks = clicks;
    vpaletteSetChosen(p, index);
    vevent ev;
    ev.target = p;
    ev.time = veventGetCurrentTime();
    ev.clicks = clicks;
    vdialogItemNotifyCode(p, &ev, vnotifyVALUE);
}

// Installed as the notify procedure of each entry: it turns the button's activation into a VALUE
// notification from the palette. Other codes are dropped.
void palette_button_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    auto *p = dynamic_cast<vpalette *>(item->container);
    if (!p || !p->enabled || !item->enabled)
        return;
    int index = vcontainerGetItemIndex(p, item);
    vtimestamp now = veventGetCurrentTime();
    // Qt gives the interval in milliseconds; the factor brings it to the scale of the timestamps,
    // so 400 ms becomes 400,000,000.
    vtimestamp interval = vtimestamp(QApplication::doubleClickInterval()) * 1000000u;
    // The count goes up while the same entry is hit again within the interval of the previous hit,
    // so three quick clicks report 1, 2 and 3. Another entry or a longer pause starts again at 1.
    int clicks = index == p->lastEntry && now - p->lastTime <= interval ? p->clicks + 1 : 1;
    p->lastEntry = index;
    p->lastTime = now;
    palette_choose(p, index, clicks);
}

// Each entry's own look is drawn by its button; then the palette's class draws over it.
void palette_entry_draw(vdialogItem *item) {
    auto *p = dynamic_cast<vpalette *>(item->container);
    if (!p)
        return;
    // Does nothing more if the class has no DRAW_ENTRY method. The rectangle handed over is in the
    // entry's own coordinates, hence the origin of 0,0.
    if (auto draw = vobjectMethod<vpaletteEntryMethod>(p, vpaletteDRAW_ENTRY)) {
        vrect r{0, 0, item->rect.w, item->rect.h};
        draw(p, vcontainerGetItemIndex(p, item), &r);
    }
}

// Needed for every entry, whether loaded or added: without it a click would not reach the palette
// and the palette's class could not draw over the entry.
void palette_take_entry(vdialogItem *item) {
    item->notify = palette_button_notify;
    item->drawProc = palette_entry_draw;
}

void palette_load(vobject *obj, vresource *templ) {
    auto *p = static_cast<vpalette *>(obj);
    p->columns = int(vresourceGetIntegerOr(templ, "PaletteColumns", 4));
    p->cell = int(vresourceGetIntegerOr(templ, "Cell", 28));
    container_base_load(obj, templ);
    // The entries exist only after the base load, so they are hooked up here; arranging then
    // replaces their template positions with cells of the grid.
    for (auto *i : p->items)
        palette_take_entry(i);
    palette_arrange(p);
}

// --- scroll containers ------------------------------------------------------------------------
class ScrollWidget : public QScrollArea {
  public:
    // The scroll area takes ownership of the content widget. Both scroll bars report into the
    // container, so scrollX and scrollY follow the user's scrolling as well as
    // vscrollContainerScrollTo.
    explicit ScrollWidget(vscrollContainer *s) : sc(s), content(new QWidget) {
        setWidget(content);
        // The content keeps the size that scroll_arrange gives it instead of being stretched to
        // the viewport by Qt.
        setWidgetResizable(false);
        QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
                         [this](int v) { sc->scrollX = v; });
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
                         [this](int v) { sc->scrollY = v; });
    }
    vscrollContainer *sc;
    QWidget *content;
};

void scroll_arrange(vobject *obj) {
    auto *s = static_cast<vscrollContainer *>(obj);
    auto *w = dynamic_cast<ScrollWidget *>(s->peer->widget);
    if (w) {
        // A content size of 0 means as large as the view in that direction. With a view of 300 by
        // 200, a content width of 0 and a height of 800, the content becomes 300 by 800. The
        // maximum viewport size is the one without scroll bars.
        QSize view = w->maximumViewportSize();
        w->content->resize(std::max(s->contentW, s->contentW ? 0 : view.width()),
                           std::max(s->contentH, s->contentH ? 0 : view.height()));
    }
    // Items are arranged last, when the content widget has its final size.
    vcontainerArrange(s);
}

} // namespace

namespace rovuzu {
// Creates the Qt widget that matches the item's kind and connects its signals to the item. Where
// children belong in a nested widget, p->inner is set to that one: the page stack of a notebook,
// the content of a scroll container.
void make_other_peer(vdialogItem *item) {
    vpeer *p = item->peer;
    switch (item->cls->kind) {
    case vobjectKind::Notebook: {
        auto *w = new Routed<NotebookWidget>(p, static_cast<vnotebook *>(item));
        p->inner = w->stack();
        break;
    }
    case vobjectKind::Control: {
        auto *c = static_cast<vcontrol *>(item);
        // Sliders and scroll bars share one kind, so the class decides; classes derived from the
        // scroll bar class also count as scroll bars.
        c->scrollbar = vclassIsKindOf(c->cls, vscrollbarGetDefaultClass());
        QAbstractSlider *s;
        if (c->scrollbar)
            s = new Routed<QScrollBar>(p);
        else
            s = new Routed<QSlider>(p);
        // Fires for the user's changes; control_apply blocks signals, so values set by code do not
        // come back through here.
        QObject::connect(s, &QAbstractSlider::valueChanged, s, [c](int v) {
            c->value = v;
            item_changed(c, vnotifyVALUE);
        });
        QObject::connect(s, &QAbstractSlider::sliderMoved, s,
                         [c](int) { vdialogItemNotifyCode(c, nullptr, vnotifyTRACK); });
        // The new widget starts with Qt's defaults and takes over the control's range, steps and
        // value here.
        control_apply(c);
        break;
    }
    case vobjectKind::OptionMenu: {
        auto *o = static_cast<voptionmenu *>(item);
        auto *c = new Routed<QComboBox>(p);
        // Qt emits activated when the user picks an entry, even the one already selected, and not
        // for setCurrentIndex, so option_rebuild causes no notification.
        QObject::connect(c, &QComboBox::activated, c, [o](int i) {
            o->selected = i;
            item_changed(o, vnotifyVALUE);
            // The menu is tested after item_changed has returned, so the index is checked against
            // the menu in place at that moment.
            if (o->menu && i >= 0 && i < int(o->menu->items.size()))
                vmenuChoose(o->menu, o->menu->items[i]);
        });
        break;
    }
    case vobjectKind::ScrollContainer: {
        auto *w = new Routed<ScrollWidget>(p, static_cast<vscrollContainer *>(item));
        p->inner = w->content;
        break;
    }
    case vobjectKind::MenuBar:
        make_menubar_peer(item);
        break;
    case vobjectKind::Container:
    case vobjectKind::Palette:
    case vobjectKind::NotebookPage: {
        auto *w = new Routed<QFrame>(p);
        if (item->border)
            w->setFrameStyle(QFrame::Box | QFrame::Plain);
        break;
    }
    // Canvases arrive here, among others: they need a plain widget without signals to connect.
    default:
        new Routed<QWidget>(p);
        break;
    }
}
} // namespace rovuzu

// The class is built on the first call and kept in a static, so later calls return the same
// pointer, which may be compared. The other class functions below work the same way.
const vclass *vnotebookGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vnotebook", vcontainerGetDefaultClass(), vobjectKind::Notebook);
        vclassSet(k, vobjectARRANGE, &notebook_arrange);
        vclassSet(k, vcontainerAPPEND, &notebook_append);
        vclassSet(k, vcontainerDELETE, &notebook_delete);
        vclassSet(k, vnotebookSET_PAGE, &notebook_set_page);
        vclassSet(k, vobjectLOAD, &notebook_load);
        vclassSet(k, vobjectSTORE, &notebook_store);
        vclassSet(k, vobjectCOPY, &notebook_copy);
        return k;
    }();
    return c;
}

const vclass *vnotebookPageGetDefaultClass() {
    static const vclass *c =
        builtin_class("vnotebookPage", vcontainerGetDefaultClass(), vobjectKind::NotebookPage);
    return c;
}

const vclass *vsliderGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vslider", vdialogGetDefaultItemClass(), vobjectKind::Control);
        vclassSet(k, vobjectLOAD, &control_load);
        vclassSet(k, vobjectSTORE, &control_store);
        vclassSet(k, vobjectCOPY, &control_copy);
        vclassSet(k, vcontrolSET_VALUE, &control_set_value);
        return k;
    }();
    return c;
}

// Adds no methods to those of the slider class. It exists as a class of its own so that
// make_other_peer can choose a QScrollBar.
const vclass *vscrollbarGetDefaultClass() {
    static const vclass *c =
        builtin_class("vscrollbar", vsliderGetDefaultClass(), vobjectKind::Control);
    return c;
}

const vclass *vboxGetDefaultClass() {
    static const vclass *c =
        builtin_class("vbox", vcontainerGetDefaultClass(), vobjectKind::Container);
    return c;
}

const vclass *vexclusiveGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k =
            builtin_class("vexclusive", vcontainerGetDefaultClass(), vobjectKind::Container);
        vclassSet(
            k, vobjectINIT, +[](vobject *o) {
                // The parent's initialiser runs first, so that it cannot overwrite the flag set
                // after it. The plus before the lambda turns it into a plain function pointer.
                vclassGet<vobjectInitMethod>(vcontainerGetDefaultClass(), vobjectINIT)(o);
                static_cast<vcontainer *>(o)->exclusive = true;
            });
        return k;
    }();
    return c;
}

const vclass *vscrollContainerGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vscrollContainer", vcontainerGetDefaultClass(),
                                  vobjectKind::ScrollContainer);
        vclassSet(k, vobjectARRANGE, &scroll_arrange);
        return k;
    }();
    return c;
}

const vclass *voptionmenuGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k =
            builtin_class("voptionmenu", vdialogGetDefaultItemClass(), vobjectKind::OptionMenu);
        vclassSet(k, vobjectLOAD, &option_load);
        vclassSet(k, vobjectSTORE, &option_store);
        vclassSet(k, vobjectCOPY, &option_copy);
        // Overridden because the option menu owns a menu that the base class knows nothing about.
        vclassSet(k, vobjectDESTROY, &option_destroy);
        return k;
    }();
    return c;
}

const vclass *vpaletteGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vpalette", vcontainerGetDefaultClass(), vobjectKind::Palette);
        vclassSet(k, vobjectARRANGE, &palette_arrange);
        vclassSet(k, vobjectLOAD, &palette_load);
        return k;
    }();
    return c;
}

const vclass *vcanvasGetDefaultClass() {
    static const vclass *c =
        builtin_class("vcanvas", vdialogGetDefaultItemClass(), vobjectKind::Canvas);
    return c;
}

// --- operations -------------------------------------------------------------------------------

vnotebook *vnotebookCreate() {
    return static_cast<vnotebook *>(vdialogItemCreate(vnotebookGetDefaultClass()));
}
vnotebookPage *vnotebookPageCreate() {
    return static_cast<vnotebookPage *>(vdialogItemCreate(vnotebookPageGetDefaultClass()));
}
void vnotebookAppendPage(vnotebook *n, vnotebookPage *p) {
    vcontainerAppendItem(n, p);
}
int vnotebookGetPageCount(const vnotebook *n) {
    return n ? int(n->items.size()) : 0;
}
vnotebookPage *vnotebookGetPageAt(const vnotebook *n, int index) {
    return static_cast<vnotebookPage *>(vcontainerGetItemAt(n, index));
}
vnotebookPage *vnotebookGetCurrentPage(const vnotebook *n) {
    return vnotebookGetPageAt(n, n->current);
}
int vnotebookGetCurrentIndex(const vnotebook *n) {
    return n ? n->current : -1;
}
// Goes through the class's method, so a derived class can replace notebook_set_page. If the class
// has no such method, nothing happens.
void vnotebookSetCurrentPage(vnotebook *n, vnotebookPage *p) {
    if (auto m = vobjectMethod<vnotebookPageMethod>(n, vnotebookSET_PAGE))
        m(n, p);
}
// Useful after a page's title or enabled state was changed directly, since the tabs take these
// over only when the notebook is arranged.
void vnotebookReset(vnotebook *n) {
    notebook_arrange(n);
}

vcontrol *vsliderCreate() {
    return static_cast<vcontrol *>(vdialogItemCreate(vsliderGetDefaultClass()));
}
vcontrol *vscrollbarCreate() {
    return static_cast<vcontrol *>(vdialogItemCreate(vscrollbarGetDefaultClass()));
}
void vcontrolSetRange(vcontrol *c, int minimum, int maximum) {
    // Checked before anything is stored, so a reversed range leaves the control as it was.
    if (maximum < minimum)
        vexRaise(vexKind::BadArgument, "a control's maximum is below its minimum");
    c->minimum = minimum;
    c->maximum = maximum;
    // The old value is pulled into the new range: 80 becomes 50 when the range changes to 0 to 50.
    // No notification is sent.
    c->value = std::clamp(c->value, minimum, maximum);
    control_apply(c);
}
void vcontrolSetValue(vcontrol *c, int value) {
    if (auto m = vobjectMethod<vcontrolValueMethod>(c, vcontrolSET_VALUE))
        m(c, value);
}
int vcontrolGetValue(const vcontrol *c) {
    return c->value;
}
int vcontrolGetMin(const vcontrol *c) {
    return c->minimum;
}
int vcontrolGetMax(const vcontrol *c) {
    return c->maximum;
}
void vcontrolSetIncrements(vcontrol *c, int step, int page) {
    c->step = step;
    c->page = page;
    control_apply(c);
}
void vcontrolSetVertical(vcontrol *c, vbool vertical) {
    c->vertical = vertical != 0;
    control_apply(c);
}
void vcontrolSetValueInverted(vcontrol *c, vbool inverted) {
    c->inverted = inverted != 0;
    control_apply(c);
}

voptionmenu *voptionmenuCreate() {
    return static_cast<voptionmenu *>(vdialogItemCreate(voptionmenuGetDefaultClass()));
}
void voptionmenuSetMenu(voptionmenu *o, vmenu *menu) {
    // Takes ownership of the new menu and destroys the old one, unless the same menu is set again,
    // which merely refreshes the combo box.
    if (o->menu && o->menu != menu)
        vmenuDestroy(o->menu);
    o->menu = menu;
    if (menu)
        menu->owner = o->dialog;
    // A first non-empty menu selects its first entry; an existing selection is kept, and
    // option_rebuild limits it to the new entries.
    if (o->selected < 0 && menu && !menu->items.empty())
        o->selected = 0;
    option_rebuild(o);
}
vmenu *voptionmenuGetMenu(const voptionmenu *o) {
    return o->menu;
}
void voptionmenuSetSelection(voptionmenu *o, int index) {
    int n = o->menu ? int(o->menu->items.size()) : 0;
    // An index out of range selects the first entry, or -1 if there is none: 7 with 3 entries
    // becomes 0. This differs from option_rebuild, which falls back to the last entry when a menu
    // has become shorter.
    o->selected = index >= 0 && index < n ? index : (n ? 0 : -1);
    option_rebuild(o);
}
int voptionmenuGetSelection(const voptionmenu *o) {
    return o->selected;
}
const char *voptionmenuGetSelectionTitle(const voptionmenu *o) {
    if (!o->menu || o->selected < 0 || o->selected >= int(o->menu->items.size()))
        return nullptr;
    // The pointer refers to the item's own string and is valid until that title changes or the
    // menu is destroyed.
    return o->menu->items[o->selected]->title.c_str();
}

vpalette *vpaletteCreate() {
    return static_cast<vpalette *>(vdialogItemCreate(vpaletteGetDefaultClass()));
}
vbutton *vpaletteAddImage(vpalette *p, vname tag, vimage *image) {
    vbutton *b = vbuttonCreateImage();
    b->tag = vnameInternGlobal(tag);
    vbuttonSetImage(b, image);
    // The entry is hooked up before it joins the palette; the arrange after the append gives it
    // its cell.
    palette_take_entry(b);
    vcontainerAppendItem(p, b);
    palette_arrange(p);
    return b;
}
void vpaletteSetChosen(vpalette *p, int index) {
    // An index out of range, such as -1, clears the choice. The loop then sets all entries, so the
    // one chosen before is unchecked.
    p->chosen = index >= 0 && index < int(p->items.size()) ? index : -1;
    for (std::size_t k = 0; k < p->items.size(); ++k)
        if (auto *b = dynamic_cast<QAbstractButton *>(p->items[k]->peer->widget)) {
            // Qt ignores setChecked on a button that is not checkable, so this has to come first.
            // Signals are blocked so that marking an entry does not look like a click on it.
            b->setCheckable(true);
            QSignalBlocker block(b);
            b->setChecked(int(k) == p->chosen);
        }
}
int vpaletteGetChosen(const vpalette *p) {
    return p->chosen;
}
int vpaletteGetEntryCount(const vpalette *p) {
    return p ? int(p->items.size()) : 0;
}
// The bounds check that the entry functions below rely on: null for a null palette, a bad index or
// an entry that is not a button.
vbutton *vpaletteGetEntry(const vpalette *p, int index) {
    if (!p || index < 0 || index >= int(p->items.size()))
        return nullptr;
    return dynamic_cast<vbutton *>(p->items[std::size_t(index)]);
}
void vpaletteSetEntryEnabled(vpalette *p, int index, vbool enabled) {
    if (vbutton *b = vpaletteGetEntry(p, index)) {
        if (enabled)
            vdialogItemEnable(b);
        else
            vdialogItemDisable(b);
    }
}
vbool vpaletteIsEntryEnabled(const vpalette *p, int index) {
    vbutton *b = vpaletteGetEntry(p, index);
    return b && b->enabled;
}
void vpaletteSetEntryImage(vpalette *p, int index, vimage *image) {
    vbutton *b = vpaletteGetEntry(p, index);
    if (b && image)
        vbuttonSetImage(b, image);
}
vimage *vpaletteGetEntryImage(const vpalette *p, int index) {
    vbutton *b = vpaletteGetEntry(p, index);
    return b ? b->image : nullptr;
}
vrect vpaletteGetEntryRect(const vpalette *p, int index) {
    vbutton *b = vpaletteGetEntry(p, index);
    // A missing entry gives an empty rectangle rather than an error.
    return b ? b->rect : vrect{};
}
int vpaletteChoose(vpalette *p, int index, int clicks) {
    vbutton *b = vpaletteGetEntry(p, index);
    // Applies the same conditions as a mouse click: a disabled entry or palette returns 0 and
    // sends nothing. Otherwise the choice is made, the notification sent, and 1 returned.
    if (!b || !b->enabled || !p->enabled)
        return 0;
    palette_choose(p, index, clicks);
    return 1;
}
int vpaletteGetClicks(const vpalette *p) {
    return p ? p->clicks : 0;
}

vscrollContainer *vscrollContainerCreate() {
    return static_cast<vscrollContainer *>(vdialogItemCreate(vscrollContainerGetDefaultClass()));
}
// A width or height of 0 makes the content follow the view in that direction, as scroll_arrange
// works out.
void vscrollContainerSetContentSize(vscrollContainer *s, int w, int h) {
    s->contentW = w;
    s->contentH = h;
    scroll_arrange(s);
}
void vscrollContainerScrollTo(vscrollContainer *s, int x, int yFromTop) {
    if (auto *w = dynamic_cast<ScrollWidget *>(s->peer->widget)) {
        // Moving the bars triggers their valueChanged handlers, which update scrollX and scrollY.
        // Qt limits each value to the bar's range, so 900 on a bar that ends at 600 scrolls to
        // 600. The vertical value counts down from the top, unlike item rectangles.
        w->horizontalScrollBar()->setValue(x);
        w->verticalScrollBar()->setValue(yFromTop);
    }
}

vcanvas *vcanvasCreate() {
    return static_cast<vcanvas *>(vdialogItemCreate(vcanvasGetDefaultClass()));
}
void vcanvasClear(vcanvas *c) {
    // The backing picture is dropped before the canvas is invalidated, so the redraw starts from a
    // null image instead of the old contents.
    c->peer->backing = QImage();
    vdialogItemInval(c);
}
