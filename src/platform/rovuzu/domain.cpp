// Domains of graphical objects, their selections, object sets and observers, and domain views.
#include "rovuzu/vdomain.h"

#include "peer_widget.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vrect.h"
#include "rovuzu/vresource.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <unordered_set>

struct vdomainSelection {
    std::vector<vdomainObject *> objects;
};

struct vdomain {
    std::vector<std::unique_ptr<vdomainObject>> objects; // back to front
    std::vector<std::unique_ptr<vdomainSelection>> selections;
    std::vector<vobject *> observers;
    std::vector<vdomainview *> views;
    void *data = nullptr;
    const vclass *cls = nullptr; // null: the default class
    vdomainHitProc hit = nullptr;
};

namespace {

// The default class's RemoveObjects.
void remove_objects(vdomain *d, vdomainObjectSet *set);

void announce(vdomain *d, const vdomainObjectSet *set, int change) {
    for (vobject *o : d->observers)
        if (auto m = vobjectMethod<vdomainObserverMethod>(o, vdomainObserverCHANGED))
            m(o, d, set, change);
    for (vdomainview *v : d->views)
        vdialogItemInval(v);
}

void announce_one(vdomain *d, vdomainObject *o, int change) {
    vdomainObjectSet set{d, {o}};
    announce(d, &set, change);
}

void check(const vdomain *d, const vdomainObject *o) {
    if (!d || !o || o->domain != d)
        vexRaise(vexKind::BadArgument, "the object is not in this domain");
}

std::size_t index_of(const vdomain *d, const vdomainObject *o) {
    for (std::size_t k = 0; k < d->objects.size(); ++k)
        if (d->objects[k].get() == o)
            return k;
    return d->objects.size();
}

// In the domain's order, whatever order the set came in.
std::vector<vdomainObject *> ordered(const vdomain *d, const std::vector<vdomainObject *> &v) {
    const std::unordered_set<vdomainObject *> wanted(v.begin(), v.end());
    std::vector<vdomainObject *> out;
    for (const auto &o : d->objects)
        if (wanted.count(o.get()))
            out.push_back(o.get());
    return out;
}

} // namespace

const vclass *vdomainObserverGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = vclassSpawn(vobjectGetDefaultClass(), 0, 1);
        vclassSetName(k, "vdomainObserver");
        return k;
    }();
    return c;
}

const vclass *vdomainGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = vclassSpawn(vobjectGetDefaultClass(), 0, 1);
        vclassSet(k, vdomainREMOVE_OBJECTS, &remove_objects);
        vclassSetName(k, "vdomain");
        return k;
    }();
    return c;
}

void vdomainSetClass(vdomain *d, const vclass *cls) {
    if (d)
        d->cls = cls;
}

const vclass *vdomainGetClass(const vdomain *d) {
    return d && d->cls ? d->cls : vdomainGetDefaultClass();
}

vdomain *vdomainCreate() {
    return new vdomain;
}

void vdomainDestroy(vdomain *d) {
    if (!d)
        return;
    for (vobject *o : d->observers)
        vobjectDestroy(o);
    for (vdomainview *v : d->views)
        if (v->domain == d) {
            v->domain = nullptr;
            v->selection = nullptr;
            v->ownSelection = nullptr;
        }
    delete d;
}

void vdomainSetData(vdomain *d, void *data) {
    d->data = data;
}
void *vdomainGetData(const vdomain *d) {
    return d ? d->data : nullptr;
}

vdomainObject *vdomainAddObject(vdomain *d, int type, const vrect *bounds, void *data) {
    if (!d)
        vexRaise(vexKind::BadArgument, "null domain");
    auto o = std::make_unique<vdomainObject>();
    o->domain = d;
    o->type = type;
    o->data = data;
    if (bounds)
        o->bounds = *bounds;
    vdomainObject *p = o.get();
    d->objects.push_back(std::move(o));
    announce_one(d, p, vdomainCHANGE_ADDED);
    return p;
}

int vdomainGetObjectCount(const vdomain *d) {
    return d ? int(d->objects.size()) : 0;
}

vdomainObject *vdomainGetObjectAt(const vdomain *d, int index) {
    return d && index >= 0 && index < int(d->objects.size()) ? d->objects[index].get() : nullptr;
}

void vdomainSetObjectType(vdomain *d, vdomainObject *o, int type) {
    check(d, o);
    o->type = type;
    announce_one(d, o, vdomainCHANGE_TYPE);
}

void vdomainSetObjectVisible(vdomain *d, vdomainObject *o, vbool visible) {
    check(d, o);
    o->visible = visible != 0;
    announce_one(d, o, vdomainCHANGE_BOUNDS);
}

void vdomainInstallObserver(vdomain *d, vobject *observer) {
    if (!d || !observer || !vobjectIsKindOf(observer, vdomainObserverGetDefaultClass()))
        vexRaise(vexKind::BadArgument, "not a domain observer");
    d->observers.push_back(observer);
}

void vdomainRemoveObserver(vdomain *d, vobject *observer) {
    if (!d || !observer)
        return;
    auto at = std::find(d->observers.begin(), d->observers.end(), observer);
    if (at == d->observers.end())
        return;
    d->observers.erase(at);
    vobjectDestroy(observer);
}

vdomainSelection *vdomainCreateSelection(vdomain *d) {
    if (!d)
        vexRaise(vexKind::BadArgument, "null domain");
    d->selections.push_back(std::make_unique<vdomainSelection>());
    return d->selections.back().get();
}

void vdomainDestroySelection(vdomain *d, vdomainSelection *s) {
    auto &v = d->selections;
    v.erase(std::remove_if(v.begin(), v.end(), [s](auto &p) { return p.get() == s; }), v.end());
}

vbool vdomainIsSelected(const vdomain *, const vdomainSelection *s, const vdomainObject *o) {
    return s && std::find(s->objects.begin(), s->objects.end(), o) != s->objects.end();
}

vdomainObjectSet *vdomainCreateObjectSet(vdomain *d) {
    return new vdomainObjectSet{d, {}};
}

void vdomainAddToObjectSet(vdomainObjectSet *set, vdomainObject *o) {
    if (o && std::find(set->objects.begin(), set->objects.end(), o) == set->objects.end())
        set->objects.push_back(o);
}

void vdomainDestroyObjectSet(vdomainObjectSet *set) {
    delete set;
}

vdomainObjectSet *vdomainGetObjectSet(vdomain *d, const vdomainSelection *s, vdomainFilter filter,
                                      void *arg) {
    if (!d)
        return nullptr;
    auto *set = new vdomainObjectSet{d, {}};
    for (const auto &o : d->objects) {
        if (!o->visible || (s && !vdomainIsSelected(d, s, o.get())))
            continue;
        if (filter && !filter(o.get(), arg))
            continue;
        set->objects.push_back(o.get());
    }
    if (set->objects.empty()) {
        delete set;
        return nullptr;
    }
    return set;
}

void vdomainSetHitProc(vdomain *d, vdomainHitProc proc) {
    if (d)
        d->hit = proc;
}

vdomainObjectSet *vdomainGetObjectsAtPoint(vdomain *d, short x, short y) {
    if (!d)
        return nullptr;
    auto *set = new vdomainObjectSet{d, {}};
    const vrect click{x, y, 1, 1};
    for (auto it = d->objects.rbegin(); it != d->objects.rend(); ++it)
        if ((*it)->visible && (d->hit ? d->hit(d, it->get(), &click) != 0
                                      : vrectContainsPoint(&(*it)->bounds, x, y) != 0))
            set->objects.push_back(it->get());
    if (set->objects.empty()) {
        delete set;
        return nullptr;
    }
    return set;
}

void vdomainInitObjectSetIterator(vdomainObjectSetIterator *it, const vdomainObjectSet *set) {
    it->set = set;
    it->next = 0;
    it->object = nullptr;
}

vbool vdomainNextObjectSetIterator(vdomainObjectSetIterator *it) {
    if (!it->set || it->next >= it->set->objects.size()) {
        it->object = nullptr;
        return 0;
    }
    it->object = it->set->objects[it->next++];
    return 1;
}

vdomainObject *vdomainGetObjectSetIteratorObject(const vdomainObjectSetIterator *it) {
    return it->object;
}

void _vdomainRemoveObjects(vdomain *d, vdomainObjectSet *set) {
    if (!d || !set)
        return;
    if (auto remove = vclassGet<vdomainRemoveMethod>(vdomainGetClass(d), vdomainREMOVE_OBJECTS))
        remove(d, set);
}

namespace {

void remove_objects(vdomain *d, vdomainObjectSet *set) {
    if (!d || !set)
        return;
    std::vector<vdomainObject *> gone = ordered(d, set->objects);
    if (gone.empty())
        return;
    vdomainObjectSet removed{d, gone};
    announce(d, &removed, vdomainCHANGE_REMOVED);
    const std::unordered_set<vdomainObject *> leaving(gone.begin(), gone.end());
    for (auto &s : d->selections)
        s->objects.erase(std::remove_if(s->objects.begin(), s->objects.end(),
                                        [&](vdomainObject *o) { return leaving.count(o) > 0; }),
                         s->objects.end());
    d->objects.erase(std::remove_if(d->objects.begin(), d->objects.end(),
                                    [&](auto &o) { return leaving.count(o.get()) > 0; }),
                     d->objects.end());
}

} // namespace

void _vdomainSetObjectBounds(vdomain *d, vdomainObjectSet *set, const vrect *bounds) {
    if (!d || !set || !bounds)
        return;
    for (vdomainObject *o : set->objects) {
        check(d, o);
        o->bounds = *bounds;
    }
    announce(d, set, vdomainCHANGE_BOUNDS);
}

void _vdomainMoveObjects(vdomain *d, vdomainObjectSet *set, short dx, short dy) {
    if (!d || !set)
        return;
    for (vdomainObject *o : set->objects) {
        check(d, o);
        vrectOffset(&o->bounds, dx, dy, &o->bounds);
    }
    announce(d, set, vdomainCHANGE_MOVED);
}

void _vdomainSelectObjects(vdomain *d, vdomainSelection *s, vdomainObjectSet *set) {
    if (!d || !s || !set)
        return;
    for (vdomainObject *o : set->objects)
        if (o->selectable && !vdomainIsSelected(d, s, o))
            s->objects.push_back(o);
    announce(d, set, vdomainCHANGE_SELECTION);
}

void _vdomainUnselectObjects(vdomain *d, vdomainSelection *s, vdomainObjectSet *set) {
    if (!d || !s || !set)
        return;
    for (vdomainObject *o : set->objects)
        s->objects.erase(std::remove(s->objects.begin(), s->objects.end(), o), s->objects.end());
    announce(d, set, vdomainCHANGE_UNSELECTED);
}

void _vdomainShuffleObjects(vdomain *d, vdomainObjectSet *set, vdomainObject *after) {
    if (!d || !set)
        return;
    std::vector<vdomainObject *> moving = ordered(d, set->objects);
    std::vector<std::unique_ptr<vdomainObject>> taken;
    for (auto it = d->objects.begin(); it != d->objects.end();) {
        if (std::find(moving.begin(), moving.end(), it->get()) != moving.end()) {
            taken.push_back(std::move(*it));
            it = d->objects.erase(it);
        } else {
            ++it;
        }
    }
    std::size_t at = after ? index_of(d, after) + 1 : 0;
    if (at > d->objects.size())
        at = d->objects.size();
    for (auto &o : taken)
        d->objects.insert(d->objects.begin() + std::ptrdiff_t(at++), std::move(o));
    announce(d, set, vdomainCHANGE_ORDER);
}

void _vdomainBoundingRect(vdomain *, const vdomainObjectSet *set, vrect *out) {
    *out = vrect{0, 0, 0, 0};
    if (!set)
        return;
    for (vdomainObject *o : set->objects)
        vrectUnion(out, &o->bounds, out);
}

// --- domain views -------------------------------------------------------------------------------

namespace {

class DomainViewWidget : public QWidget {
  public:
    explicit DomainViewWidget(vdomainview *v) : view(v) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
        setMouseTracking(false);
    }
    vdomainview *view;
    QScrollBar *hbar = nullptr, *vbar = nullptr;
};

DomainViewWidget *dvw(const vdomainview *v) {
    return v && v->peer ? dynamic_cast<DomainViewWidget *>(v->peer->widget) : nullptr;
}

vrect view_rect(const vdomainview *v, const vrect &domainRect) {
    vrect r = domainRect;
    r.x = short(r.x - v->originX + v->border);
    r.y = short(r.y - v->originY + v->border);
    return r;
}

vdomainObjectSet *selected(vdomainview *v) {
    return v->domain && v->selection ? vdomainGetObjectSet(v->domain, v->selection) : nullptr;
}

void draw_default_selection(vdomainview *, vdomainObject *, const vrect *r) {
    // Small squares at the corners, in complement so that they show on any colour.
    vdrawGSave();
    vdrawSetComplement();
    vrect handles[4] = {{short(r->x - 2), short(r->y - 2), 5, 5},
                        {short(r->x + r->w - 3), short(r->y - 2), 5, 5},
                        {short(r->x - 2), short(r->y + r->h - 3), 5, 5},
                        {short(r->x + r->w - 3), short(r->y + r->h - 3), 5, 5}};
    vdrawRectsFill(handles, 4);
    vdrawGRestore();
}

void view_draw(vobject *obj) {
    auto *v = static_cast<vdomainview *>(obj);
    int w, h;
    vdrawGetTargetSize(&w, &h);
    vdrawSetColor(vdialogDetermineItemColor(v, vcolorATTR_BACKGROUND));
    vdrawRectFill(0, 0, w, h);
    if (auto m = vobjectMethod<vobjectInitMethod>(v, vdomainviewDRAW_BACKGROUND))
        m(v);
    if (!v->domain)
        return;
    for (const auto &o : v->domain->objects) {
        if (!o->visible)
            continue;
        vrect r = view_rect(v, o->bounds);
        vdrawGSave();
        if (v->drawObject) {
            v->drawObject(v, o.get(), &r);
        } else {
            vdrawSetColor(vdialogDetermineItemColor(v, vcolorATTR_FOREGROUND));
            vdrawRectsStroke(&r, 1);
        }
        vdrawGRestore();
    }
    if (vdomainObjectSet *sel = selected(v)) {
        for (vdomainObject *o : sel->objects) {
            vrect r = view_rect(v, o->bounds);
            vdrawGSave();
            (v->drawSelection ? v->drawSelection : draw_default_selection)(v, o, &r);
            vdrawGRestore();
        }
        vdomainDestroyObjectSet(sel);
    }
    if (v->dragging && (v->last.x != v->press.x || v->last.y != v->press.y))
        if (auto m = vobjectMethod<vdomainviewOutlineMethod>(v, vdomainviewDRAW_OUTLINES))
            m(v, short(v->last.x - v->press.x), short(v->last.y - v->press.y));
    if (v->banding) {
        vrect band;
        short px, py, lx, ly;
        vdomainviewDomainToView(v, v->press.x, v->press.y, &px, &py);
        vdomainviewDomainToView(v, v->last.x, v->last.y, &lx, &ly);
        vrectSetPoints(px, py, lx, ly, &band);
        if (auto m = vobjectMethod<vdomainviewBandMethod>(v, vdomainviewDRAW_BAND))
            m(v, &band);
    }
}

void view_draw_band(vobject *, const vrect *band) {
    vdrawGSave();
    vdrawSetComplement();
    vdrawRectsStroke(band, 1);
    vdrawGRestore();
}

void view_inval_rect(vobject *obj, const vrect *r, int) {
    auto *v = static_cast<vdomainview *>(obj);
    QWidget *w = v->peer ? v->peer->widget : nullptr;
    if (!w || !r)
        return;
    vrect vr = view_rect(v, *r);
    // A little more than the rectangle, for strokes and handles on its edges.
    w->update(rovuzu::to_qt(vr, w->height()).adjusted(-3, -3, 3, 3));
}

void view_set_translation(vobject *obj, short x, short y) {
    auto *v = static_cast<vdomainview *>(obj);
    v->originX = x;
    v->originY = y;
    vdialogItemInval(v);
}

void translate(vdomainview *v, short x, short y) {
    if (auto m = vobjectMethod<vdomainviewTranslateMethod>(v, vdomainviewSET_TRANSLATION))
        m(v, x, y);
}

void view_draw_outlines(vobject *obj, short dx, short dy) {
    auto *v = static_cast<vdomainview *>(obj);
    vdomainObjectSet *sel = selected(v);
    if (!sel)
        return;
    vdrawGSave();
    vdrawSetComplement();
    for (vdomainObject *o : sel->objects) {
        if (!o->draggable)
            continue;
        vrect r = view_rect(v, o->bounds);
        r.x = short(r.x + dx);
        r.y = short(r.y + dy);
        vdrawRectsStroke(&r, 1);
    }
    vdrawGRestore();
    vdomainDestroyObjectSet(sel);
}

int track(vdomainview *v, vevent *ev) {
    auto m = vobjectMethod<vobjectEventMethod>(v, vdomainviewTRACK);
    return m && m(v, ev);
}

int view_button_down(vobject *obj, vevent *ev) {
    auto *v = static_cast<vdomainview *>(obj);
    if (track(v, ev) || !v->domain || ev->button != 1 || !(v->pointerBehaviour & 1))
        return 1;
    short x, y;
    vdomainviewViewToDomain(v, ev->x, ev->y, &x, &y);
    v->press = v->last = vpoint{x, y};
    bool extend = ev->modifiers & vkeySHIFT;
    vdomainObjectSet *hit = vdomainGetObjectsAtPoint(v->domain, x, y);
    vdomainObject *top = nullptr;
    if (hit)
        for (vdomainObject *o : hit->objects)
            if (o->selectable) {
                top = o;
                break;
            }
    vdomainObjectSet one{v->domain, {}};
    if (top)
        one.objects.push_back(top);
    if (!top) {
        if (!extend)
            if (vdomainObjectSet *all = selected(v)) {
                _vdomainUnselectObjects(v->domain, v->selection, all);
                vdomainDestroyObjectSet(all);
            }
        v->banding = true;
    } else if (extend && vdomainIsSelected(v->domain, v->selection, top)) {
        _vdomainUnselectObjects(v->domain, v->selection, &one);
    } else {
        if (!extend && !vdomainIsSelected(v->domain, v->selection, top))
            if (vdomainObjectSet *all = selected(v)) {
                _vdomainUnselectObjects(v->domain, v->selection, all);
                vdomainDestroyObjectSet(all);
            }
        _vdomainSelectObjects(v->domain, v->selection, &one);
        v->dragging = top->draggable && (v->pointerBehaviour & 2);
    }
    vdomainDestroyObjectSet(hit);
    vdialogItemInval(v);
    return 1;
}

int view_motion(vobject *obj, vevent *ev) {
    auto *v = static_cast<vdomainview *>(obj);
    if (track(v, ev))
        return 1;
    if (!v->dragging && !v->banding)
        return 0;
    short x, y;
    vdomainviewViewToDomain(v, ev->x, ev->y, &x, &y);
    v->last = vpoint{x, y};
    vdialogItemInval(v);
    return 1;
}

int view_button_up(vobject *obj, vevent *ev) {
    auto *v = static_cast<vdomainview *>(obj);
    if (track(v, ev))
        return 1;
    short x, y;
    vdomainviewViewToDomain(v, ev->x, ev->y, &x, &y);
    if (v->dragging && (x != v->press.x || y != v->press.y)) {
        if (vdomainObjectSet *sel = selected(v)) {
            vdomainObjectSet movable{v->domain, {}};
            for (vdomainObject *o : sel->objects)
                if (o->draggable)
                    movable.objects.push_back(o);
            const short dx = short(x - v->press.x), dy = short(y - v->press.y);
            auto drop = vobjectMethod<vdomainviewDropMethod>(v, vdomainviewDROP);
            if (!drop || drop(v, &movable, dx, dy))
                _vdomainMoveObjects(v->domain, &movable, dx, dy);
            vdomainDestroyObjectSet(sel);
        }
    }
    if (v->banding && v->domain) {
        vrect band;
        vrectSetPoints(v->press.x, v->press.y, x, y, &band);
        vdomainObjectSet inside{v->domain, {}};
        for (const auto &o : v->domain->objects) {
            vrect common;
            if (o->visible && o->selectable && vrectIntersect(&o->bounds, &band, &common))
                inside.objects.push_back(o.get());
        }
        if (!inside.objects.empty())
            _vdomainSelectObjects(v->domain, v->selection, &inside);
    }
    v->dragging = v->banding = false;
    vdialogItemInval(v);
    return 1;
}

void view_init(vobject *obj) {
    auto *v = static_cast<vdomainview *>(obj);
    vclassGet<vobjectInitMethod>(vdialogGetDefaultItemClass(), vobjectINIT)(obj);
    // The generic item widget becomes the view's own.
    vpeer *p = v->peer;
    delete p->widget;
    p->widget = nullptr;
    p->inner = nullptr;
    new rovuzu::Routed<DomainViewWidget>(p, v);
    p->widget->resize(v->rect.w, v->rect.h);
    p->widget->hide();
    v->domain = vdomainCreate();
    v->domain->views.push_back(v);
    v->selection = vdomainCreateSelection(v->domain);
}

void view_destroy(vobject *obj) {
    auto *v = static_cast<vdomainview *>(obj);
    if (v->domain) {
        auto &views = v->domain->views;
        views.erase(std::remove(views.begin(), views.end(), v), views.end());
        vdomainDestroy(v->domain);
        v->domain = nullptr;
    }
    rovuzu::item_base_destroy(obj);
}

void view_copy(vobject *src, vobject *dst) {
    rovuzu::item_base_copy(src, dst);
    auto *s = static_cast<vdomainview *>(src);
    auto *d = static_cast<vdomainview *>(dst);
    d->drawObject = s->drawObject;
    d->drawSelection = s->drawSelection;
    d->originX = s->originX;
    d->originY = s->originY;
    d->border = s->border;
    vdomainviewSetHorzBar(d, s->horzBar);
    vdomainviewSetVertBar(d, s->vertBar);
}

void view_load(vobject *obj, vresource *templ) {
    rovuzu::item_base_load(obj, templ);
    auto *v = static_cast<vdomainview *>(obj);
    v->border = int(vresourceGetIntegerOr(templ, "ViewBorder", 0));
    vdomainviewSetHorzBar(v, vresourceGetIntegerOr(templ, "HorzBar", 0) != 0);
    vdomainviewSetVertBar(v, vresourceGetIntegerOr(templ, "VertBar", 0) != 0);
}

void view_store(vobject *obj, vresource *templ) {
    rovuzu::item_base_store(obj, templ);
    auto *v = static_cast<vdomainview *>(obj);
    if (v->border)
        vresourceSetInteger(vresourceMake(templ, "ViewBorder", vresourceType::Integer), v->border);
    if (v->horzBar)
        vresourceSetInteger(vresourceMake(templ, "HorzBar", vresourceType::Integer), 1);
    if (v->vertBar)
        vresourceSetInteger(vresourceMake(templ, "VertBar", vresourceType::Integer), 1);
}

void set_bar(vdomainview *v, bool horizontal, bool on) {
    DomainViewWidget *w = dvw(v);
    (horizontal ? v->horzBar : v->vertBar) = on;
    if (!w)
        return;
    QScrollBar *&bar = horizontal ? w->hbar : w->vbar;
    if (on && !bar) {
        bar = new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, w);
        bar->setRange(-2000, 2000);
        QObject::connect(bar, &QScrollBar::valueChanged, w, [v, horizontal](int value) {
            if (horizontal)
                translate(v, short(value), v->originY);
            else
                translate(v, v->originX, short(-value)); // the bar runs down, the domain up
        });
    }
    if (bar) {
        bar->setVisible(on);
        int s = bar->sizeHint().height();
        if (horizontal)
            bar->setGeometry(0, w->height() - s, w->width(), s);
        else
            bar->setGeometry(w->width() - bar->sizeHint().width(), 0, bar->sizeHint().width(),
                             w->height());
    }
}

} // namespace

const vclass *vdomainviewGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = vclassSpawn(vdialogGetDefaultItemClass(), 0,
                                static_cast<int>(vdomainviewMETHOD_COUNT) -
                                    static_cast<int>(vobjectMETHOD_COUNT));
        k->kind = vobjectKind::DomainView;
        vclassSetName(k, "vdomainview");
        vclassSet(k, vobjectINIT, &view_init);
        vclassSet(k, vobjectDESTROY, &view_destroy);
        vclassSet(k, vobjectCOPY, &view_copy);
        vclassSet(k, vobjectLOAD, &view_load);
        vclassSet(k, vobjectSTORE, &view_store);
        vclassSet(k, vobjectDRAW, &view_draw);
        vclassSet(k, vobjectBUTTON_DOWN, &view_button_down);
        vclassSet(k, vobjectMOTION, &view_motion);
        vclassSet(k, vobjectBUTTON_UP, &view_button_up);
        vclassSet(k, vdomainviewDRAW_OUTLINES, &view_draw_outlines);
        vclassSet(k, vdomainviewINVAL_RECT, &view_inval_rect);
        vclassSet(k, vdomainviewDRAW_BAND, &view_draw_band);
        vclassSet(k, vdomainviewSET_TRANSLATION, &view_set_translation);
        return k;
    }();
    return c;
}

vdomainview *vdomainviewCreate() {
    return static_cast<vdomainview *>(vdialogItemCreate(vdomainviewGetDefaultClass()));
}
vdomain *vdomainviewGetDomain(const vdomainview *v) {
    return v ? v->domain : nullptr;
}
vdomainSelection *vdomainviewGetSelection(const vdomainview *v) {
    return v ? v->selection : nullptr;
}
void vdomainviewSetDrawObjectProc(vdomainview *v, vdomainviewObjectProc proc) {
    v->drawObject = proc;
    vdialogItemInval(v);
}
void vdomainviewSetDrawSelectionProc(vdomainview *v, vdomainviewObjectProc proc) {
    v->drawSelection = proc;
    vdialogItemInval(v);
}
void vdomainviewSetHorzBar(vdomainview *v, vbool on) {
    set_bar(v, true, on != 0);
}
void vdomainviewSetVertBar(vdomainview *v, vbool on) {
    set_bar(v, false, on != 0);
}
void vdomainviewSetSelection(vdomainview *v, vdomainSelection *selection) {
    if (!v || !v->domain)
        return;
    if (!selection) {
        if (v->ownSelection)
            v->selection = v->ownSelection;
    } else {
        if (!v->ownSelection)
            v->ownSelection = v->selection;
        v->selection = selection;
    }
    vdialogItemInval(v);
}

void vdomainviewSetPointerBehaviour(vdomainview *v, int bits) {
    if (v)
        v->pointerBehaviour = bits;
}

void vdomainviewSetOrigin(vdomainview *v, short x, short y) {
    translate(v, x, y);
}
void vdomainviewDomainToView(const vdomainview *v, short x, short y, short *vx, short *vy) {
    *vx = short(x - v->originX + v->border);
    *vy = short(y - v->originY + v->border);
}
void vdomainviewViewToDomain(const vdomainview *v, short vx, short vy, short *x, short *y) {
    *x = short(vx + v->originX - v->border);
    *y = short(vy + v->originY - v->border);
}
void vdomainviewInvalRect(vdomainview *v, const vrect *r, int flags) {
    if (!v || !r)
        return;
    if (auto m = vobjectMethod<vdomainviewInvalMethod>(v, vdomainviewINVAL_RECT))
        m(v, r, flags);
}
