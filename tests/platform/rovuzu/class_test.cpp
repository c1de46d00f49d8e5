// The object model: spawned classes with fields and methods, overrides calling their base,
// classes instantiated by name from resources, copies and stored templates.
#include "kit_fixture.h"
#include "kit_qt.h"
#include "rovuzu/vwindow_object.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// The tests spawn a button class whose overrides count and log calls in per-object fields, then
// hand on to the button's own methods. That class is made once, kept in a global and shared by the
// tests that drive it with the mouse or load it by name from a resource. Others store a dialog to
// bytes and load it back, and check how style bits decide the window type. The last one attaches
// objects to a dialog and follows their destruction through a log.
struct Fields {
    int draws;
    int presses;
    int custom;
};

std::vector<std::string> g_log;
// The overrides use this pointer to locate their fields and their base methods, so it must be set
// before any object of the class draws or is pressed.
vclass *g_cls = nullptr;

void logged_draw(vobject *o) {
    g_log.push_back("draw");
    ++vobjectFields<Fields>(o, g_cls)->draws;
    // The base is looked up from g_cls, the class that holds this override, and not from the
    // object's own class. With the object's class, an object of a further subclass would find this
    // same function again and recurse.
    vclassSuper<vobjectInitMethod>(g_cls, vobjectDRAW)(o);
}

int logged_press(vobject *o, vevent *ev) {
    g_log.push_back("press " + std::to_string(ev->x) + "," + std::to_string(ev->y));
    ++vobjectFields<Fields>(o, g_cls)->presses;
    // The base's result is returned unchanged, so the override adds logging without altering how
    // the press is handled.
    return vclassSuper<vobjectEventMethod>(g_cls, vobjectBUTTON_DOWN)(o, ev);
}

void added_method(vobject *o, int v) {
    vobjectFields<Fields>(o, g_cls)->custom = v;
}

const vclass *counting_button_class() {
    if (!g_cls) {
        // The last two arguments reserve room for Fields in each object and one extra method slot.
        // That slot is filled below through vclassFirstAddedMethod, as its index depends on how
        // many methods the button class has.
        g_cls = vclassSpawn(vbuttonGetDefaultClass(), sizeof(Fields), 1);
        // The name is what vclassFindByName and the "Class" entry of a resource look up.
        vclassSetName(g_cls, "counting_button");
        vclassSet(g_cls, vobjectDRAW, &logged_draw);
        vclassSet(g_cls, vobjectBUTTON_DOWN, &logged_press);
        vclassSet(g_cls, vclassFirstAddedMethod(g_cls), &added_method);
    }
    return g_cls;
}

TEST(Classes, SpawnedClassesAddFieldsAndMethodsAndOverridesReachTheirBase) {
    kit_test::start();
    const vclass *cls = counting_button_class();
    EXPECT_EQ(vclassFindByName("counting_button"), cls);
    EXPECT_TRUE(vclassIsKindOf(cls, vdialogGetDefaultItemClass()));
    EXPECT_EQ(cls->methodCount, vbuttonGetDefaultClass()->methodCount + 1);

    vdialog *d = vdialogCreate();
    vrect dr{0, 0, 200, 100};
    vwindowSetRect(d, &dr);
    auto *b = static_cast<vbutton *>(vdialogItemCreate(cls));
    vrect br{10, 10, 80, 30};
    vdialogItemSetRect(b, &br);
    vdialogItemSetTitle(b, "Press");
    // A lambda without captures can reach only static or global variables, so the counter is
    // static, and it is reset because its value would survive into a repeated run.
    static int activated = 0;
    activated = 0;
    vdialogItemSetNotify(b, [](vdialogItem *, vevent *, int code) {
        if (code == vnotifyACTIVATE)
            ++activated;
    });
    vdialogAppendItem(d, b);
    vdialogOpen(d);
    QWidget *w = rovuzu_widget_of(b);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rovuzu_widget_of(d)));
    Fields *f = vobjectFields<Fields>(b, cls);
    EXPECT_TRUE(kit_test::wait_for([&] { return f->draws > 0; }));
    // Waiting for the first draw and then clearing the log makes the press the first entry, not an
    // earlier draw.
    g_log.clear();
    // The press reaches the override with y-up coordinates, then the base presses the button.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 25));
    // An exact count of one also relies on the fields of a new object starting at zero.
    EXPECT_EQ(f->presses, 1);
    ASSERT_FALSE(g_log.empty());
    // The item is 30 high, so a click at y 25 from the top is 30 - 1 - 25 = 4 from the bottom.
    EXPECT_EQ(g_log[0], "press 5,4");
    // The activation shows that the base method ran, since the override itself never notifies.
    EXPECT_EQ(activated, 1);
    // The method is fetched by index and called through a function type that must match
    // added_method's parameters, an object and an int.
    vclassGet<vcontrolValueMethod>(cls, vclassFirstAddedMethod(cls))(b, 42);
    EXPECT_EQ(f->custom, 42);
    // A copy keeps the class, its fields and its title.
    auto *copy = static_cast<vbutton *>(vobjectClone(b));
    EXPECT_EQ(copy->cls, cls);
    EXPECT_EQ(vobjectFields<Fields>(copy, cls)->custom, 42);
    EXPECT_EQ(copy->title, "Press");
    // The copy was never appended to a dialog here, so the test destroys it itself.
    vobjectDestroy(copy);
    vdialogDestroy(d);
}

TEST(Classes, ResourcesInstantiateRegisteredClassesByNameAndFallBackOnTheirBase) {
    kit_test::start();
    // The class has to be registered before the dialog is loaded, and calling this here keeps the
    // test independent of whether the previous one ran.
    counting_button_class();
    vresource *root = vresourceCreateRoot();
    vresource *dlg = vresourceMake(root, "d", vresourceType::Dict);
    vresourceSetString(vresourceMake(dlg, "Class", vresourceType::String), "vdialog");
    vrect r{0, 0, 120, 80};
    vresourceSetRect(vresourceMake(dlg, "Rect", vresourceType::Rect), &r);
    vresource *items = vresourceMake(dlg, "Items", vresourceType::Array);
    // Each call appends one item dictionary, and a null base leaves the "Base" entry out
    // altogether, which the failing case further down needs.
    auto add = [&](const char *cls, const char *base, const char *tag) {
        vresource *i = vresourceAppend(items, vresourceType::Dict);
        vresourceSetString(vresourceMake(i, "Class", vresourceType::String), cls);
        if (base)
            vresourceSetString(vresourceMake(i, "Base", vresourceType::String), base);
        vresourceSetString(vresourceMake(i, "Tag", vresourceType::String), tag);
        return i;
    };
    add("counting_button", "vbutton", "known");
    add("not_registered_yet", "vtoggle", "unknown");
    vdialog *d = vdialogLoad(dlg);
    EXPECT_EQ(kit_test::item(d, "known")->cls, g_cls);
    // The unknown name is passed over and the item gets the class named by its "Base" entry.
    EXPECT_EQ(kit_test::item(d, "unknown")->cls, vtoggleGetDefaultClass());
    vdialogDestroy(d);
    // The broken item is added only after the first load, because one item with neither a known
    // class nor a base makes the whole load fail.
    add("no_class_at_all", nullptr, "broken");
    vexKind k;
    // vexFrame returns false when the callback raises, and k then tells which kind was raised.
    EXPECT_FALSE(vexFrame([&] { vdialogLoad(dlg); }, &k));
    EXPECT_EQ(k, vexKind::NullResult);
    vresourceClose(root);
}

TEST(Classes, ADialogStoredAsATemplateLoadsBackTheSame) {
    kit_test::start();
    vdialog *d = vdialogLoad(vresourceGet(kit_test::bundle(), "test_dialog"));
    vrect r{0, 0, 500, 360};
    vwindowSetRect(d, &r);
    // The text is changed on the live dialog, so finding it again below proves that the current
    // state was stored.
    vtextitemSetText(static_cast<vtextitem *>(kit_test::item(d, "name_text")), "stored");
    vresource *root = vresourceCreateRoot();
    vobjectStore(d, vresourceMake(root, "test", vresourceType::Dict));
    std::string bytes = vresourceSerialize(root);
    // The tree is closed before the bytes are reopened, so the second dialog can be built only
    // from the serialised form.
    vresourceClose(root);
    vresource *back = vresourceOpenMemory(bytes.data(), bytes.size());
    vdialog *again = vdialogLoad(vresourceGet(back, "test"));
    std::vector<vdialogItem *> a = vdialogGetAllItems(d), b = vdialogGetAllItems(again);
    // The sizes must match before the loop, which indexes b by a's length.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k]->tag, b[k]->tag);
        EXPECT_EQ(a[k]->cls, b[k]->cls);
        vrect ra = vdialogItemGetDialogRect(a[k]), rb = vdialogItemGetDialogRect(b[k]);
        EXPECT_TRUE(vrectEqual(&ra, &rb)) << a[k]->tag;
    }
    EXPECT_STREQ(vtextitemGetText(static_cast<vtextitem *>(kit_test::item(again, "name_text"))),
                 "stored");
    auto *list = static_cast<vlistview *>(kit_test::item(again, "item_list"));
    EXPECT_STREQ(vlistviewGetCellText(list, 3, 0), "delta");
    EXPECT_NE(static_cast<vbutton *>(kit_test::item(again, "image_button"))->image, nullptr);
    // A clone is a dialog of its own with copies of the items.
    auto *clone = static_cast<vdialog *>(vobjectClone(d));
    EXPECT_NE(kit_test::item(clone, "item_list"), kit_test::item(d, "item_list"));
    EXPECT_EQ(vdialogGetAllItems(clone).size(), a.size());
    vdialogDestroy(clone);
    vdialogDestroy(again);
    vdialogDestroy(d);
    vresourceClose(back);
}

} // namespace

TEST(Windows, WithoutMinimiseAndMaximiseADialogIsAToolWindow) {
    // Only 0x30 removes both bits, 0x10 and 0x20. Removing either one alone leaves an ordinary
    // dialog.
    struct Case {
        unsigned removed;
        bool tool;
    } cases[] = {{0, false}, {0x10, false}, {0x20, false}, {0x30, true}};
    for (const Case &c : cases) {
        vdialog *d = vdialogCreate();
        if (c.removed)
            vwindowRemoveStyle(d, c.removed);
        vdialogOpen(d);
        QWidget *w = rovuzu_widget_of(d);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowType() == Qt::Tool, c.tool) << c.removed;
        // Setting one of the two again makes it an ordinary dialog.
        vwindowSetStyle(d, 0x10);
        // The widget is looked up afresh, so the check doesn't depend on the window keeping the
        // same widget after a style change.
        EXPECT_EQ(rovuzu_widget_of(d)->windowType(), Qt::Dialog) << c.removed;
        vdialogDestroy(d);
    }
}

namespace {

// A dialog's object: it notes what it found of its item when the dialog destroys it.
struct Held : vwindowObject {
    // The log, dialog and item are borrowed. The destructor reads all three, so they must still be
    // alive when the object is destroyed.
    std::vector<std::string> *log;
    vdialog *dialog;
    vdialogItem *item;
    std::string name;
    Held(std::vector<std::string> *l, vdialog *d, vdialogItem *i, std::string n)
        : log(l), dialog(d), item(i), name(std::move(n)) {}
    // An object named "held" logs "held with item" in the expected order. " still found" would be
    // appended if the dialog still listed the object while it was being destroyed.
    ~Held() override {
        // The items are still there; a callback they make now no longer finds the object.
        log->push_back(name + (item->dialog == dialog ? " with item" : " without item") +
                       (vwindowObjectOf<Held>(dialog) ? " still found" : ""));
    }
};
struct Other : vwindowObject {
    std::vector<std::string> *log;
    explicit Other(std::vector<std::string> *l) : log(l) {}
    ~Other() override { log->push_back("other"); }
};

} // namespace

TEST(Windows, ADialogKeepsItsObjectsAndDestroysThemBeforeItsItems) {
    // The log is a local that both objects write to from their destructors, so the dialog must be
    // destroyed before this function returns.
    std::vector<std::string> log;
    vdialog *d = vdialogCreate();
    vdialogItem *b = vbuttonCreate();
    vdialogAppendItem(d, b);
    EXPECT_EQ(vwindowObjectOf<Held>(d), nullptr);
    EXPECT_EQ(vwindowObjectOf<Held>(nullptr), nullptr);
    // Ownership passes to the dialog, and the returned pointer is only for comparing and for
    // naming the object to release.
    Held *held = vwindowAdopt(d, std::make_unique<Held>(&log, d, b, "held"));
    Other *other = vwindowAdopt(d, std::make_unique<Other>(&log));
    // Found by type, each dialog its own.
    EXPECT_EQ(vwindowObjectOf<Held>(d), held);
    EXPECT_EQ(vwindowObjectOf<Other>(d), other);
    vdialog *e = vdialogCreate();
    EXPECT_EQ(vwindowObjectOf<Held>(e), nullptr);
    vdialogDestroy(e);
    // Released early, an object goes alone.
    vwindowReleaseObject(d, other);
    EXPECT_EQ(log, std::vector<std::string>{"other"});
    EXPECT_EQ(vwindowObjectOf<Other>(d), nullptr);
    vdialogDestroy(d);
    // "other" appears once, so the object released early was not destroyed a second time along
    // with the dialog.
    EXPECT_EQ(log, (std::vector<std::string>{"other", "held with item"}));
    // A window destroyed before it was ever opened, and one made again at the same place,
    // keep nothing of the last.
    vdialog *again = vdialogCreate();
    EXPECT_EQ(vwindowObjectOf<Held>(again), nullptr);
    vdialogDestroy(again);
}
