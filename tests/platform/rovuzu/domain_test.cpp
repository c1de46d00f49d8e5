// Domains and domain views: objects, selections, object sets, observers, selecting and dragging
// with the pointer.
#include "kit_fixture.h"
#include "kit_qt.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_changes;

void observed(vobject *, vdomain *, const vdomainObjectSet *set, int change) {
    g_changes.push_back(std::to_string(change) + ":" + std::to_string(set->objects.size()));
}

vrect rect(short x, short y, short w, short h) {
    return vrect{x, y, w, h};
}

TEST(Domains, ObjectsSelectionsAndSetsKeepTheDomainsOrder) {
    vdomain *d = vdomainCreate();
    vclass *cls = vclassSpawn(vdomainObserverGetDefaultClass());
    vclassSet(cls, vdomainObserverCHANGED, &observed);
    vdomainInstallObserver(d, vobjectCreate(cls));
    g_changes.clear();
    vrect ra = rect(0, 0, 10, 10), rb = rect(5, 5, 10, 10), rc = rect(50, 50, 5, 5);
    vdomainObject *a = vdomainAddObject(d, 1, &ra, nullptr);
    vdomainObject *b = vdomainAddObject(d, 2, &rb, nullptr);
    vdomainObject *c = vdomainAddObject(d, 3, &rc, nullptr);
    EXPECT_EQ(g_changes.size(), 3u);
    // Objects at a point, front first.
    vdomainObjectSet *hit = vdomainGetObjectsAtPoint(d, 7, 7);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->objects.size(), 2u);
    EXPECT_EQ(hit->objects[0], b);
    vdomainDestroyObjectSet(hit);
    EXPECT_EQ(vdomainGetObjectsAtPoint(d, 30, 30), nullptr);
    // A hit procedure decides instead of the bounds: here only type-2 objects, at any point,
    // given the point's 1 x 1 rectangle.
    vdomainSetHitProc(d, [](vdomain *, vdomainObject *o, const vrect *r) -> vbool {
        return o->type == 2 && r->w == 1 && r->h == 1;
    });
    hit = vdomainGetObjectsAtPoint(d, 30, 30);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->objects.size(), 1u);
    EXPECT_EQ(hit->objects[0], b);
    vdomainDestroyObjectSet(hit);
    vdomainSetHitProc(d, nullptr);
    EXPECT_EQ(vdomainGetObjectsAtPoint(d, 30, 30), nullptr);
    // A selection gives its objects in the domain's order, whatever the order of selecting.
    vdomainSelection *s = vdomainCreateSelection(d);
    EXPECT_EQ(vdomainGetObjectSet(d, s), nullptr);
    vdomainObjectSet *pick = vdomainCreateObjectSet(d);
    vdomainAddToObjectSet(pick, c);
    vdomainAddToObjectSet(pick, a);
    vdomainAddToObjectSet(pick, a);
    _vdomainSelectObjects(d, s, pick);
    vdomainObjectSet *sel = vdomainGetObjectSet(d, s);
    ASSERT_EQ(sel->objects.size(), 2u);
    EXPECT_EQ(sel->objects[0], a);
    EXPECT_EQ(sel->objects[1], c);
    vdomainObjectSetIterator it;
    vdomainInitObjectSetIterator(&it, sel);
    int n = 0;
    while (vdomainNextObjectSetIterator(&it))
        n += vdomainGetObjectSetIteratorObject(&it)->type;
    EXPECT_EQ(n, 4);
    vrect box;
    _vdomainBoundingRect(d, sel, &box);
    vrect whole{0, 0, 55, 55};
    EXPECT_TRUE(vrectEqual(&box, &whole));
    vdomainDestroyObjectSet(sel);
    // A filter; hidden objects are left out.
    sel = vdomainGetObjectSet(
        d, nullptr, [](vdomainObject *o, void *) -> vbool { return o->type >= 2; }, nullptr);
    EXPECT_EQ(sel->objects.size(), 2u);
    vdomainDestroyObjectSet(sel);
    vdomainSetObjectVisible(d, c, 0);
    sel = vdomainGetObjectSet(d, s);
    EXPECT_EQ(sel->objects.size(), 1u);
    vdomainDestroyObjectSet(sel);
    // Reordering: c directly after a; then removing a takes it out of the selection too.
    vdomainObjectSet only_c{d, {c}};
    _vdomainShuffleObjects(d, &only_c, a);
    EXPECT_EQ(vdomainGetObjectAt(d, 1), c);
    vdomainObjectSet only_a{d, {a}};
    g_changes.clear();
    _vdomainRemoveObjects(d, &only_a);
    EXPECT_EQ(g_changes, std::vector<std::string>{"2:1"});
    EXPECT_EQ(vdomainGetObjectCount(d), 2);
    vdomainSetObjectVisible(d, c, 1);
    sel = vdomainGetObjectSet(d, s);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->objects, std::vector<vdomainObject *>{c}); // a left the selection too
    vdomainDestroyObjectSet(sel);
    // Observers hear which operation ran: selecting, unselecting, moving, setting bounds; a
    // removed observer hears nothing more.
    g_changes.clear();
    _vdomainSelectObjects(d, s, &only_c);
    _vdomainUnselectObjects(d, s, &only_c);
    _vdomainMoveObjects(d, &only_c, 1, 2);
    _vdomainSetObjectBounds(d, &only_c, &rc);
    EXPECT_EQ(g_changes, (std::vector<std::string>{"4:1", "7:1", "8:1", "3:1"}));
    vobject *second = vobjectCreate(cls);
    vdomainInstallObserver(d, second);
    g_changes.clear();
    _vdomainMoveObjects(d, &only_c, 1, 2);
    vdomainRemoveObserver(d, second);
    _vdomainMoveObjects(d, &only_c, 1, 2);
    EXPECT_EQ(g_changes, (std::vector<std::string>{"8:1", "8:1", "8:1"}));
    vdomainDestroyObjectSet(pick);
    vdomainDestroy(d);
    vclassDestroy(cls);
}

TEST(Domains, ViewsSelectAndDragObjectsWithThePointer) {
    kit_test::start();
    vdialog *dlg = vdialogCreate();
    vrect dr{0, 0, 200, 150};
    vwindowSetRect(dlg, &dr);
    vdomainview *v = vdomainviewCreate();
    vrect vr{0, 0, 200, 150};
    vdialogItemSetRect(v, &vr);
    vdialogAppendItem(dlg, v);
    vdomain *d = vdomainviewGetDomain(v);
    vrect ra = rect(20, 20, 30, 20), rb = rect(100, 80, 30, 20);
    vdomainObject *a = vdomainAddObject(d, 0, &ra, nullptr);
    vdomainObject *b = vdomainAddObject(d, 0, &rb, nullptr);
    static int drawn = 0;
    vdomainviewSetDrawObjectProc(v, [](vdomainview *, vdomainObject *, const vrect *r) {
        ++drawn;
        vdrawSetRGBColor(0, 0, 65535);
        vdrawRectFill(r->x, r->y, r->w, r->h);
    });
    vdialogOpen(dlg);
    QWidget *w = rovuzu_widget_of(v);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(dlg)));
    EXPECT_TRUE(kit_test::wait_for([] { return drawn >= 2; }));
    QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.pixelColor(25, 150 - 1 - 25), QColor(0, 0, 255)); // a, y-up 25
    auto qpt = [&](int x, int y) { return QPoint(x, w->height() - 1 - y); };
    vdomainSelection *s = vdomainviewGetSelection(v);
    // A click selects; a shift-click adds; a click on empty ground clears.
    QTest::mouseClick(w, Qt::LeftButton, {}, qpt(25, 25));
    EXPECT_TRUE(vdomainIsSelected(d, s, a));
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, qpt(105, 85));
    EXPECT_TRUE(vdomainIsSelected(d, s, b));
    QTest::mouseClick(w, Qt::LeftButton, {}, qpt(5, 140));
    EXPECT_FALSE(vdomainIsSelected(d, s, a));
    EXPECT_FALSE(vdomainIsSelected(d, s, b));
    // A rubber band selects what it meets.
    QTest::mousePress(w, Qt::LeftButton, {}, qpt(10, 10));
    QTest::mouseMove(w, qpt(60, 50));
    QTest::mouseRelease(w, Qt::LeftButton, {}, qpt(60, 50));
    EXPECT_TRUE(vdomainIsSelected(d, s, a));
    EXPECT_FALSE(vdomainIsSelected(d, s, b));
    // Dragging a selected object moves it by the pointer's travel, y-up.
    QTest::mousePress(w, Qt::LeftButton, {}, qpt(30, 30));
    QTest::mouseMove(w, qpt(40, 45));
    QTest::mouseRelease(w, Qt::LeftButton, {}, qpt(40, 45));
    EXPECT_EQ(a->bounds.x, 30);
    EXPECT_EQ(a->bounds.y, 35);
    EXPECT_EQ(b->bounds.x, 100);
    // The view's origin shifts the domain within it.
    vdomainviewSetOrigin(v, 10, 10);
    short vx, vy;
    vdomainviewDomainToView(v, 30, 35, &vx, &vy);
    EXPECT_EQ(vx, 20);
    EXPECT_EQ(vy, 25);
    vdomainviewSetOrigin(v, 0, 0);
    // The pointer behaviour: without bit 1 a press on a selected object does not drag it;
    // without bit 0 a click neither selects nor clears.
    vdomainviewSetPointerBehaviour(v, 1);
    QTest::mousePress(w, Qt::LeftButton, {}, qpt(35, 40));
    QTest::mouseMove(w, qpt(55, 60));
    QTest::mouseRelease(w, Qt::LeftButton, {}, qpt(55, 60));
    EXPECT_TRUE(vdomainIsSelected(d, s, a));
    EXPECT_EQ(a->bounds.x, 30);
    vdomainviewSetPointerBehaviour(v, 0);
    QTest::mouseClick(w, Qt::LeftButton, {}, qpt(105, 85));
    QTest::mouseClick(w, Qt::LeftButton, {}, qpt(5, 140));
    EXPECT_TRUE(vdomainIsSelected(d, s, a));
    EXPECT_FALSE(vdomainIsSelected(d, s, b));
    // A second selection shown and changed by the view, then its own again.
    vdomainviewSetPointerBehaviour(v, 3);
    vdomainSelection *other = vdomainCreateSelection(d);
    vdomainviewSetSelection(v, other);
    QTest::mouseClick(w, Qt::LeftButton, {}, qpt(105, 85));
    EXPECT_TRUE(vdomainIsSelected(d, other, b));
    EXPECT_FALSE(vdomainIsSelected(d, s, b));
    vdomainviewSetSelection(v, nullptr);
    EXPECT_EQ(vdomainviewGetSelection(v), s);
    vdialogDestroy(dlg);
}

// A class of its own takes the view's area updates, selection band and scroll translation.
TEST(Domains, SpawnedViewsTakeAreaUpdatesBandsAndScrolling) {
    kit_test::start();
    static std::vector<vrect> updates, bands;
    static std::vector<int> flags;
    static int painted = 0, exposed_count = -1;
    static vrect exposed[8];
    static vclass *cls = nullptr;
    if (!cls) {
        cls = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
        vclassSet(
            cls, vdomainviewINVAL_RECT, +[](vobject *o, const vrect *r, int f) {
                updates.push_back(*r);
                flags.push_back(f);
                vclassSuper<vdomainviewInvalMethod>(cls, vdomainviewINVAL_RECT)(o, r, f);
            });
        vclassSet(
            cls, vdomainviewDRAW_BAND, +[](vobject *, const vrect *r) { bands.push_back(*r); });
        vclassSet(
            cls, vdomainviewSET_TRANSLATION, +[](vobject *o, short x, short) {
                vclassSuper<vdomainviewTranslateMethod>(cls, vdomainviewSET_TRANSLATION)(o, x, 0);
            });
        vclassSet(
            cls, vdomainviewDRAW_BACKGROUND, +[](vobject *) {
                ++painted;
                exposed_count = vdrawGetExposedRects(exposed, 8);
            });
    }
    vdialog *dlg = vdialogCreate();
    vrect dr{0, 0, 200, 150};
    vwindowSetRect(dlg, &dr);
    auto *v = static_cast<vdomainview *>(vdialogItemCreate(cls));
    vrect vr{0, 0, 200, 150};
    vdialogItemSetRect(v, &vr);
    vdialogAppendItem(dlg, v);
    vdialogOpen(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(dlg)));
    ASSERT_TRUE(kit_test::wait_for([] { return painted > 0; }));
    // An area update goes through the method, which hands it on: the paint then exposes that
    // area (a little grown), y-up.
    const int before = painted;
    const vrect area = rect(20, 30, 10, 10);
    vdomainviewInvalRect(v, &area, 4);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(flags[0], 4);
    ASSERT_TRUE(kit_test::wait_for([&] { return painted > before; }));
    ASSERT_EQ(exposed_count, 1);
    EXPECT_LE(exposed[0].x, 20);
    EXPECT_LE(exposed[0].y, 30);
    EXPECT_GE(exposed[0].x + exposed[0].w, 30);
    EXPECT_GE(exposed[0].y + exposed[0].h, 40);
    EXPECT_LT(exposed[0].w, 40);
    // The translation method decides the origin.
    vdomainviewSetOrigin(v, 15, 25);
    EXPECT_EQ(v->originX, 15);
    EXPECT_EQ(v->originY, 0);
    // A rubber band drawn by the view is handed to the band method.
    QWidget *w = rovuzu_widget_of(v);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, w->height() - 1 - 10));
    QTest::mouseMove(w, QPoint(60, w->height() - 1 - 50));
    ASSERT_TRUE(kit_test::wait_for([] { return !bands.empty(); }));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(60, w->height() - 1 - 50));
    EXPECT_GT(bands.back().w, 0);
    EXPECT_GT(bands.back().h, 0);
    vdialogDestroy(dlg);
}

} // namespace

// A class of its own hears the drop of dragged objects before they move and can refuse it.
TEST(Domains, SpawnedViewsHearAndRefuseDrops) {
    kit_test::start();
    static vclass *cls = nullptr;
    static std::vector<std::string> drops;
    static bool refuse = false;
    if (!cls) {
        cls = vclassSpawn(vdomainviewGetDefaultClass());
        vclassSet(
            cls, vdomainviewDROP, +[](vobject *, vdomainObjectSet *set, short dx, short dy) -> int {
                drops.push_back(std::to_string(set->objects.size()) + " " + std::to_string(dx) +
                                " " + std::to_string(dy));
                return refuse ? 0 : 1;
            });
    }
    vdialog *dlg = vdialogCreate();
    vrect dr{0, 0, 200, 150};
    vwindowSetRect(dlg, &dr);
    auto *v = static_cast<vdomainview *>(vdialogItemCreate(cls));
    vrect vr{0, 0, 200, 150};
    vdialogItemSetRect(v, &vr);
    vdialogAppendItem(dlg, v);
    vdomain *d = vdomainviewGetDomain(v);
    vrect ra = rect(20, 20, 30, 20);
    vdomainObject *a = vdomainAddObject(d, 0, &ra, nullptr);
    vdialogOpen(dlg);
    QWidget *w = rovuzu_widget_of(v);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(dlg)));
    auto qpt = [&](int x, int y) { return QPoint(x, w->height() - 1 - y); };
    for (bool no : {true, false}) {
        refuse = no;
        QTest::mousePress(w, Qt::LeftButton, {}, qpt(30, 30));
        QTest::mouseMove(w, qpt(40, 35));
        QTest::mouseRelease(w, Qt::LeftButton, {}, qpt(40, 35));
    }
    EXPECT_EQ(drops, (std::vector<std::string>{"1 10 5", "1 10 5"}));
    EXPECT_EQ(a->bounds.x, 30); // moved once, by the drop that was not refused
    EXPECT_EQ(a->bounds.y, 25);
    vdialogDestroy(dlg);
}

// A spawned domain class's RemoveObjects runs for every removal, sees the objects still in the
// domain and hands on to the default class, which removes them; an empty set reaches it too.
std::vector<std::string> g_removals;

TEST(Domains, SpawnedDomainClassesRemoveObjectsThroughTheirMethod) {
    static vclass *cls = nullptr;
    if (!cls) {
        cls = vclassSpawn(vdomainGetDefaultClass());
        vclassSet(
            cls, vdomainREMOVE_OBJECTS, +[](vdomain *d, vdomainObjectSet *set) {
                g_removals.push_back(std::to_string(set->objects.size()) + " of " +
                                     std::to_string(vdomainGetObjectCount(d)));
                vclassSuper<vdomainRemoveMethod>(cls, vdomainREMOVE_OBJECTS)(d, set);
            });
    }
    g_removals.clear();
    vdomain *d = vdomainCreate();
    EXPECT_EQ(vdomainGetClass(d), vdomainGetDefaultClass());
    vdomainSetClass(d, cls);
    vrect r = rect(0, 0, 10, 10);
    vdomainObject *a = vdomainAddObject(d, 0, &r, nullptr);
    vdomainAddObject(d, 1, &r, nullptr);
    vdomainObjectSet empty{d, {}};
    _vdomainRemoveObjects(d, &empty);
    vdomainObjectSet one{d, {a}};
    _vdomainRemoveObjects(d, &one);
    EXPECT_EQ(g_removals, (std::vector<std::string>{"0 of 2", "1 of 2"}));
    EXPECT_EQ(vdomainGetObjectCount(d), 1);
    EXPECT_EQ(vdomainGetObjectAt(d, 0)->type, 1);
    vdomainDestroy(d);
}
