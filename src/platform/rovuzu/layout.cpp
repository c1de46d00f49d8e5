// Designer layouts of containers: a template's "Layout" (grid, form and box layouts with
// spacers) built as Qt layouts over the container's items, the items' rectangles read back from
// where the layout put them, the Designer properties of items that Qt shows, and the tab order.
#include "kit_private.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>
#include <functional>

namespace rovuzu {
namespace {

long long int_at(vresource *array, std::size_t k) {
    return vresourceGetInteger(vresourceGetNthComponent(array, k));
}

std::vector<int> ints_of(vresource *dict, const char *name) {
    std::vector<int> out;
    vresource *a;
    if (vresourceTestGet(dict, name, &a))
        for (std::size_t k = 0; k < vresourceCountComponents(a); ++k)
            out.push_back(int(int_at(a, k)));
    return out;
}

// Re-reads the rectangles of a layout's container whenever Qt has laid it out again.
class LayoutWatcher : public QObject {
  public:
    explicit LayoutWatcher(vcontainer *c, QObject *parent) : QObject(parent), c_(c) {}
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize ||
            e->type() == QEvent::Show)
            sync_item_rects(c_);
        return false;
    }

  private:
    vcontainer *c_;
};

QWidget *item_widget(vcontainer *c, const char *tag) {
    vdialogItem *item = vcontainerFindItem(c, vnameInternGlobal(tag));
    if (!item || !item->peer || !item->peer->widget) {
        kit_warning("a layout names %s, which its container does not hold", tag);
        return nullptr;
    }
    item->peer->laidOut = true;
    return item->peer->widget;
}

QSpacerItem *make_spacer(vresource *s) {
    int w = int(vresourceGetIntegerOr(s, "W", 0)), h = int(vresourceGetIntegerOr(s, "H", 0));
    auto policy = QSizePolicy::Policy(vresourceGetIntegerOr(s, "Policy", QSizePolicy::Expanding));
    if (vresourceGetIntegerOr(s, "Vertical", 0))
        return new QSpacerItem(w, h, QSizePolicy::Minimum, policy);
    return new QSpacerItem(w, h, policy, QSizePolicy::Minimum);
}

QLayout *make_layout(vcontainer *c, vresource *spec) {
    std::string kind = vresourceGetStringOr(spec, "Kind", "vbox");
    QLayout *l;
    QGridLayout *grid = nullptr;
    QFormLayout *form = nullptr;
    QBoxLayout *box = nullptr;
    if (kind == "grid")
        l = grid = new QGridLayout;
    else if (kind == "form")
        l = form = new QFormLayout;
    else if (kind == "hbox")
        l = box = new QHBoxLayout;
    else
        l = box = new QVBoxLayout;
    std::vector<int> m = ints_of(spec, "Margins");
    if (m.size() == 4) {
        QMargins d = l->contentsMargins();
        l->setContentsMargins(m[0] >= 0 ? m[0] : d.left(), m[1] >= 0 ? m[1] : d.top(),
                              m[2] >= 0 ? m[2] : d.right(), m[3] >= 0 ? m[3] : d.bottom());
    }
    if (long long s = vresourceGetIntegerOr(spec, "Spacing", -1); s >= 0)
        l->setSpacing(int(s));
    if (long long s = vresourceGetIntegerOr(spec, "HSpacing", -1); s >= 0) {
        if (grid)
            grid->setHorizontalSpacing(int(s));
        if (form)
            form->setHorizontalSpacing(int(s));
    }
    if (long long s = vresourceGetIntegerOr(spec, "VSpacing", -1); s >= 0) {
        if (grid)
            grid->setVerticalSpacing(int(s));
        if (form)
            form->setVerticalSpacing(int(s));
    }
    l->setSizeConstraint(QLayout::SizeConstraint(vresourceGetIntegerOr(spec, "SizeConstraint", 0)));
    if (form) {
        if (long long a = vresourceGetIntegerOr(spec, "LabelAlign", 0))
            form->setLabelAlignment(Qt::Alignment(int(a)));
        if (long long g = vresourceGetIntegerOr(spec, "FieldGrowth", -1); g >= 0)
            form->setFieldGrowthPolicy(QFormLayout::FieldGrowthPolicy(g));
    }
    vresource *items;
    if (vresourceTestGet(spec, "Items", &items)) {
        for (std::size_t k = 0; k < vresourceCountComponents(items); ++k) {
            vresource *it = vresourceGetNthComponent(items, k);
            int row = int(vresourceGetIntegerOr(it, "Row", 0));
            int col = int(vresourceGetIntegerOr(it, "Column", 0));
            int rs = int(vresourceGetIntegerOr(it, "RowSpan", 1));
            int cs = int(vresourceGetIntegerOr(it, "ColumnSpan", 1));
            auto align = Qt::Alignment(int(vresourceGetIntegerOr(it, "Align", 0)));
            QWidget *w = nullptr;
            QLayout *sub = nullptr;
            QSpacerItem *sp = nullptr;
            vresource *r;
            if (vresourceTestGet(it, "Layout", &r))
                sub = make_layout(c, r);
            else if (vresourceTestGet(it, "Spacer", &r))
                sp = make_spacer(r);
            else if (const char *tag = vresourceGetStringOr(it, "Item", nullptr))
                w = item_widget(c, tag);
            if (!w && !sub && !sp)
                continue;
            if (grid) {
                if (w)
                    grid->addWidget(w, row, col, rs, cs, align);
                else if (sub)
                    grid->addLayout(sub, row, col, rs, cs, align);
                else
                    grid->addItem(sp, row, col, rs, cs, align);
            } else if (form) {
                auto role = cs > 1    ? QFormLayout::SpanningRole
                            : col > 0 ? QFormLayout::FieldRole
                                      : QFormLayout::LabelRole;
                if (w)
                    form->setWidget(row, role, w);
                else if (sub)
                    form->setLayout(row, role, sub);
                else
                    form->setItem(row, role, sp);
            } else {
                if (w)
                    box->addWidget(w, 0, align);
                else if (sub)
                    box->addLayout(sub);
                else
                    box->addSpacerItem(sp);
            }
        }
    }
    if (box) {
        std::vector<int> st = ints_of(spec, "Stretch");
        for (std::size_t k = 0; k < st.size() && int(k) < box->count(); ++k)
            box->setStretch(int(k), st[k]);
    }
    if (grid) {
        std::vector<int> v = ints_of(spec, "RowStretch");
        for (std::size_t k = 0; k < v.size(); ++k)
            grid->setRowStretch(int(k), v[k]);
        v = ints_of(spec, "ColumnStretch");
        for (std::size_t k = 0; k < v.size(); ++k)
            grid->setColumnStretch(int(k), v[k]);
        v = ints_of(spec, "RowMinimumHeight");
        for (std::size_t k = 0; k < v.size(); ++k)
            grid->setRowMinimumHeight(int(k), v[k]);
        v = ints_of(spec, "ColumnMinimumWidth");
        for (std::size_t k = 0; k < v.size(); ++k)
            grid->setColumnMinimumWidth(int(k), v[k]);
    }
    return l;
}

// Lays out a widget's tree now, from the top down, even while it is hidden (Qt would wait for
// the window to be shown). A notebook, which places its pages itself on a resize, gets the
// resize it is still owed first.
void settle(QWidget *w) {
    if (qobject_cast<QTabWidget *>(w) && w->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(w->size(), QSize());
        QCoreApplication::sendEvent(w, &resized);
        w->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    if (QLayout *l = w->layout()) {
        l->activate();
        l->setGeometry(w->contentsRect());
    }
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow())
            settle(c);
}

} // namespace

void build_layout(vcontainer *c) {
    vpeer *p = c->peer;
    QWidget *inner = container_inner(c);
    if (!p || !inner || !p->layoutSpec)
        return;
    delete inner->layout();
    vresource *spec = vresourceGet(p->layoutSpec.get(), "Layout");
    inner->setLayout(make_layout(c, spec));
    if (!p->layoutWatched) {
        inner->installEventFilter(new LayoutWatcher(c, inner));
        p->layoutWatched = true;
    }
}

void load_layout(vcontainer *c, vresource *templ) {
    vresource *spec;
    if (!c->peer || !vresourceTestGet(templ, "Layout", &spec))
        return;
    vresource *root = vresourceCreateRoot();
    vresourceCopy(spec, vresourceMake(root, "Layout", vresourceType::Dict));
    c->peer->layoutSpec.reset(root);
    build_layout(c);
}

void store_layout(vcontainer *c, vresource *templ) {
    if (c->peer && c->peer->layoutSpec)
        vresourceCopy(vresourceGet(c->peer->layoutSpec.get(), "Layout"),
                      vresourceMake(templ, "Layout", vresourceType::Dict));
}

void copy_layout(vcontainer *src, vcontainer *dst) {
    if (!src->peer || !src->peer->layoutSpec || !dst->peer)
        return;
    vresource *root = vresourceCreateRoot();
    vresourceCopy(vresourceGet(src->peer->layoutSpec.get(), "Layout"),
                  vresourceMake(root, "Layout", vresourceType::Dict));
    dst->peer->layoutSpec.reset(root);
    build_layout(dst);
}

bool has_layout(const vcontainer *c) {
    return c && c->peer && c->peer->layoutSpec;
}

void sync_item_rects(vcontainer *c) {
    if (!c)
        return;
    if (has_layout(c)) {
        int h = container_inner_height(c);
        for (auto *i : c->items) {
            if (!i->peer || !i->peer->widget || !i->peer->laidOut || i->peer->applyingGeometry)
                continue;
            const vrect r = from_qt(i->peer->widget->geometry(), h);
            // A container that arranges its own items (a split container) hears of its new size
            // through its class, which shares the change among them and arranges them again.
            auto *ic = dynamic_cast<vcontainer *>(i);
            if (ic && !has_layout(ic) && ic->arrangement && (r.w != i->rect.w || r.h != i->rect.h))
                vdialogItemSetRect(i, &r);
            else
                i->rect = r;
        }
    }
    for (auto *i : c->items)
        if (auto *ic = dynamic_cast<vcontainer *>(i))
            sync_item_rects(ic);
}

void settle_layouts(vdialog *d) {
    if (!d->peer || !d->peer->widget)
        return;
    settle(d->peer->widget);
    sync_item_rects(d->root);
    // A container that arranges its own items (a split container) has placed them only now, as
    // it heard of its size: the layouts inside those items are laid out again in their places.
    settle(d->peer->widget);
    sync_item_rects(d->root);
}

void apply_window_minimum(vdialog *d) {
    QWidget *q = d->peer ? d->peer->widget : nullptr;
    if (!q)
        return;
    QLayout *l = q->layout();
    QSize min = l ? l->totalMinimumSize() : QSize(0, 0);
    // Wrapped texts need more height at the least width than Qt's minimum gives them.
    if (l && l->hasHeightForWidth())
        min.setHeight(std::max(min.height(), l->totalHeightForWidth(min.width())));
    int mw = 0, mh = 0;
    if (auto m = vobjectMethod<vobjectSizeMethod>(d, vobjectMIN_SIZE))
        m(d, &mw, &mh);
    min = min.expandedTo(QSize(mw, mh));
    // Known before the window is placed: callers place it beside another by its width.
    if (l)
        min.setWidth(std::min(std::max(min.width(), title_width(d)), q->maximumWidth()));
    if (q->minimumSize() != min)
        q->setMinimumSize(min);
}

// --- Designer properties of items ---------------------------------------------------------------

void load_item_extras(vdialogItem *item, vresource *templ) {
    QWidget *w = item->peer ? item->peer->widget : nullptr;
    if (!w)
        return;
    vresource *r;
    if (const char *tip = vresourceGetStringOr(templ, "ToolTip", nullptr))
        w->setToolTip(QString::fromUtf8(tip));
    if (vresourceTestGet(templ, "SizePolicy", &r) && vresourceCountComponents(r) == 4) {
        QSizePolicy sp(QSizePolicy::Policy(int_at(r, 0)), QSizePolicy::Policy(int_at(r, 1)));
        sp.setHorizontalStretch(int(int_at(r, 2)));
        sp.setVerticalStretch(int(int_at(r, 3)));
        w->setSizePolicy(sp);
    }
    if (vresourceTestGet(templ, "MinSize", &r) && vresourceCountComponents(r) == 2)
        w->setMinimumSize(int(int_at(r, 0)), int(int_at(r, 1)));
    if (vresourceTestGet(templ, "MaxSize", &r) && vresourceCountComponents(r) == 2)
        w->setMaximumSize(int(int_at(r, 0)), int(int_at(r, 1)));
    if (auto *f = dynamic_cast<QFrame *>(w); f && vresourceTestGet(templ, "FrameShape", &r))
        f->setFrameStyle(int(vresourceGetInteger(r)) |
                         int(vresourceGetIntegerOr(templ, "FrameShadow", QFrame::Plain)));
    if (auto *l = dynamic_cast<QLabel *>(w)) {
        l->setWordWrap(vresourceGetIntegerOr(templ, "WordWrap", 0) != 0);
        if (long long a = vresourceGetIntegerOr(templ, "Alignment", 0))
            l->setAlignment(Qt::Alignment(int(a)));
        if (const char *b = vresourceGetStringOr(templ, "Buddy", nullptr))
            l->setProperty(kBuddyProperty, QString::fromUtf8(b));
    }
    if (auto *g = dynamic_cast<QGroupBox *>(w)) {
        g->setFlat(vresourceGetIntegerOr(templ, "Flat", 0) != 0);
        g->setCheckable(vresourceGetIntegerOr(templ, "Checkable", 0) != 0);
        if (g->isCheckable())
            g->setChecked(vresourceGetIntegerOr(templ, "Checked", 1) != 0);
    }
}

void store_item_extras(vdialogItem *item, vresource *templ) {
    QWidget *w = item->peer ? item->peer->widget : nullptr;
    if (!w)
        return;
    auto ints = [&](const char *k, std::initializer_list<int> v) {
        vresource *a = vresourceMake(templ, k, vresourceType::Array);
        for (int i : v)
            vresourceSetInteger(vresourceAppend(a, vresourceType::Integer), i);
    };
    auto put = [&](const char *k, long long v) {
        vresourceSetInteger(vresourceMake(templ, k, vresourceType::Integer), v);
    };
    if (!w->toolTip().isEmpty())
        vresourceSetString(vresourceMake(templ, "ToolTip", vresourceType::String),
                           w->toolTip().toUtf8().constData());
    QSizePolicy sp = w->sizePolicy();
    ints("SizePolicy", {int(sp.horizontalPolicy()), int(sp.verticalPolicy()),
                        sp.horizontalStretch(), sp.verticalStretch()});
    if (w->minimumSize() != QSize(0, 0))
        ints("MinSize", {w->minimumWidth(), w->minimumHeight()});
    if (w->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        ints("MaxSize", {w->maximumWidth(), w->maximumHeight()});
    if (auto *l = dynamic_cast<QLabel *>(w)) {
        if (l->wordWrap())
            put("WordWrap", 1);
        put("Alignment", int(l->alignment()));
        QString b = l->property(kBuddyProperty).toString();
        if (!b.isEmpty())
            vresourceSetString(vresourceMake(templ, "Buddy", vresourceType::String),
                               b.toUtf8().constData());
    }
    if (auto *g = dynamic_cast<QGroupBox *>(w)) {
        put("GroupBox", 1);
        if (g->isFlat())
            put("Flat", 1);
        if (g->isCheckable()) {
            put("Checkable", 1);
            put("Checked", g->isChecked());
        }
    } else if (auto *f = dynamic_cast<QFrame *>(w); f && f->frameShape() != QFrame::NoFrame) {
        put("FrameShape", f->frameShape());
        put("FrameShadow", f->frameShadow());
    }
}

void copy_item_extras(vdialogItem *src, vdialogItem *dst) {
    QWidget *s = src->peer ? src->peer->widget : nullptr;
    QWidget *d = dst->peer ? dst->peer->widget : nullptr;
    if (!s || !d)
        return;
    d->setToolTip(s->toolTip());
    d->setSizePolicy(s->sizePolicy());
    d->setMinimumSize(s->minimumSize());
    d->setMaximumSize(s->maximumSize());
    auto *sf = dynamic_cast<QFrame *>(s);
    auto *df = dynamic_cast<QFrame *>(d);
    if (sf && df && !dynamic_cast<QAbstractScrollArea *>(s))
        df->setFrameStyle(sf->frameStyle());
    auto *sl = dynamic_cast<QLabel *>(s);
    if (auto *dl = dynamic_cast<QLabel *>(d); sl && dl) {
        dl->setWordWrap(sl->wordWrap());
        dl->setAlignment(sl->alignment());
        dl->setProperty(kBuddyProperty, sl->property(kBuddyProperty));
    }
    auto *sg = dynamic_cast<QGroupBox *>(s);
    if (auto *dg = dynamic_cast<QGroupBox *>(d); sg && dg) {
        dg->setFlat(sg->isFlat());
        dg->setCheckable(sg->isCheckable());
        dg->setChecked(sg->isChecked());
    }
}

void resolve_buddies(vdialog *d) {
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        auto *l = dynamic_cast<QLabel *>(i->peer ? i->peer->widget : nullptr);
        QString b = l ? l->property(kBuddyProperty).toString() : QString();
        if (b.isEmpty())
            continue;
        vdialogItem *buddy =
            vcontainerFindItemRecursive(d->root, vnameInternGlobal(b.toUtf8().constData()));
        l->setBuddy(buddy && buddy->peer ? buddy->peer->widget : nullptr);
    }
}

// --- tab order
// ------------------------------------------------------------------------------------

namespace {
QWidget *focus_widget_of(vdialogItem *i) {
    QWidget *w = i->peer ? i->peer->widget : nullptr;
    if (!w)
        return nullptr;
    if (w->focusProxy())
        w = w->focusProxy();
    return w->focusPolicy() & Qt::TabFocus ? w : nullptr;
}

// A notebook is read as one block: its own item (the tab bar) first, then its pages in their
// index order, each page's items in reading order among themselves. Hidden pages lie over the
// current one, so reading all of them together would interleave their rows.
struct PageStep {
    QWidget *notebook; // the tab widget, or a stack of pages without tabs
    int page;          // -1 for the notebook's own item
};

// The pages that hold an item's widget, the outermost first.
std::vector<PageStep> pages_of(QWidget *w, QWidget *top) {
    std::vector<PageStep> path;
    if (auto *tabs = qobject_cast<QTabWidget *>(w))
        path.push_back({tabs, -1});
    for (QWidget *c = w; c && c != top; c = c->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(c->parentWidget());
        if (!stack)
            continue;
        QWidget *nb = stack;
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            nb = tabs;
        path.push_back({nb, stack->indexOf(c)});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

struct Focusable {
    QWidget *w;
    QRect r; // in the window's coordinates
    std::vector<PageStep> path;
};

// Appends to `chain` the items of `group` (all in the same page, `depth` pages deep) in reading
// order: rows from the top, and left to right within a row (items whose vertical extents overlap
// the row's first item share its row). A notebook within the page takes its place as one item.
void read_in_order(const std::vector<const Focusable *> &group, std::size_t depth, QWidget *top,
                   std::vector<QWidget *> &chain) {
    struct Entry {
        QRect r;
        const Focusable *item;                 // an item of this page, or
        std::vector<const Focusable *> inside; // the items of a notebook on it
    };
    std::vector<Entry> es;
    for (const Focusable *f : group) {
        if (f->path.size() == depth) {
            es.push_back({f->r, f, {}});
            continue;
        }
        QWidget *nb = f->path[depth].notebook;
        auto at = std::find_if(es.begin(), es.end(), [&](const Entry &e) {
            return !e.item && e.inside.front()->path[depth].notebook == nb;
        });
        if (at == es.end())
            es.push_back({QRect(nb->mapTo(top, QPoint(0, 0)), nb->size()), nullptr, {f}});
        else
            at->inside.push_back(f);
    }
    std::stable_sort(es.begin(), es.end(),
                     [](const Entry &a, const Entry &b) { return a.r.top() < b.r.top(); });
    std::vector<bool> used(es.size(), false);
    for (std::size_t k = 0; k < es.size(); ++k) {
        if (used[k])
            continue;
        std::vector<const Entry *> row;
        int bottom = es[k].r.top() + es[k].r.height() / 2;
        for (std::size_t j = k; j < es.size(); ++j)
            if (!used[j] && es[j].r.top() <= bottom) {
                row.push_back(&es[j]);
                used[j] = true;
            }
        std::stable_sort(row.begin(), row.end(),
                         [](const Entry *a, const Entry *b) { return a->r.left() < b->r.left(); });
        for (const Entry *e : row) {
            if (e->item) {
                chain.push_back(e->item->w);
                continue;
            }
            std::vector<const Focusable *> inside = e->inside;
            std::stable_sort(inside.begin(), inside.end(),
                             [depth](const Focusable *a, const Focusable *b) {
                                 return a->path[depth].page < b->path[depth].page;
                             });
            for (auto p = inside.begin(); p != inside.end();) {
                auto end = std::find_if(p, inside.end(), [&](const Focusable *f) {
                    return f->path[depth].page != (*p)->path[depth].page;
                });
                read_in_order(std::vector<const Focusable *>(p, end), depth + 1, top, chain);
                p = end;
            }
        }
    }
}
} // namespace

void apply_tab_order(vdialog *d) {
    QWidget *top = d->peer ? d->peer->widget : nullptr;
    if (!top || !d->root)
        return;
    std::vector<QWidget *> chain;
    if (!d->peer->tabStops.empty()) {
        for (const auto &tag : d->peer->tabStops)
            if (vdialogItem *i =
                    vcontainerFindItemRecursive(d->root, vnameInternGlobal(tag.c_str())))
                if (QWidget *w = focus_widget_of(i))
                    chain.push_back(w);
    } else {
        std::vector<Focusable> fs;
        for (vdialogItem *i : vdialogGetAllItems(d))
            if (QWidget *w = focus_widget_of(i))
                fs.push_back({w, QRect(w->mapTo(top, QPoint(0, 0)), w->size()),
                              pages_of(i->peer->widget, top)});
        std::vector<const Focusable *> all;
        for (const Focusable &f : fs)
            all.push_back(&f);
        read_in_order(all, 0, top, chain);
    }
    // The chain starts at the window: its first item is the first to take the focus when the
    // window opens. Qt leaves a widget where it is when the focusable widget before it, counted
    // round the circular chain past the window, is already the one asked for; the window takes
    // part in the chain for the moment of the moves so that the count stops at it.
    const Qt::FocusPolicy policy = top->focusPolicy();
    top->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = top;
    for (QWidget *w : chain) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    top->setFocusPolicy(policy);
}

} // namespace rovuzu
