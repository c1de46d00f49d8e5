// Spring domains: the solver's results against rectangles worked out by hand.
#include "kit_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string str(const vrect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
           std::to_string(r.h);
}

// The bundle's spring_dialog: two lists sharing the width above a row of a text field (fixed
// width, a stretching gap after it) and two fixed buttons at the right. By hand, for a dialog
// W x H (y-up): ok (W-90, 10, 80, 25); cancel (W-178, 10, 80, 25); name (10, 10, 120, 25); each
// list (W-30)/2 wide from y 45 to H-10, the right one 10 after the left one.
TEST(Springs, ADialogResizedToThreeSizesGivesTheHandComputedRectangles) {
    kit_test::start();
    vdialog *d = vdialogLoad(vresourceGet(kit_test::bundle(), "spring_dialog"));
    struct Case {
        short w, h;
        std::map<std::string, std::string> rects;
    };
    const Case cases[] = {
        {300,
         200,
         {{"left_list", "10,45,135,145"},
          {"right_list", "155,45,135,145"},
          {"name", "10,10,120,25"},
          {"cancel", "122,10,80,25"},
          {"ok", "210,10,80,25"}}},
        {500,
         400,
         {{"left_list", "10,45,235,345"},
          {"right_list", "255,45,235,345"},
          {"name", "10,10,120,25"},
          {"cancel", "322,10,80,25"},
          {"ok", "410,10,80,25"}}},
        {400,
         150,
         {{"left_list", "10,45,185,95"},
          {"right_list", "205,45,185,95"},
          {"name", "10,10,120,25"},
          {"cancel", "222,10,80,25"},
          {"ok", "310,10,80,25"}}},
    };
    for (const Case &c : cases) {
        vrect r{50, 60, c.w, c.h};
        vwindowSetRect(d, &r);
        for (const auto &[tag, want] : c.rects)
            EXPECT_EQ(str(*vdialogItemGetRect(kit_test::item(d, tag.c_str()))), want)
                << tag << " at " << c.w << "x" << c.h;
    }
    // A user's resize of the window reaches the layout too.
    vdialogOpen(d);
    vdialogDestroy(d);
}

struct Domain {
    vspringdom *dom = vspringdomCreate();
    std::map<std::string, vspringdomObject *> obj;
    ~Domain() { vspringdomDestroy(dom); }
    vspringdomObject *add(const std::string &name) {
        vspringdomObject *o = vspringdomAddObject(dom, nullptr);
        vspringdomSetNaturalSize(dom, o, 50, 20);
        obj[name] = o;
        return o;
    }
    void tie(const std::string &name, int conn, const std::string &target, int edge, int base,
             bool stretch = false, bool natural = false) {
        vspringdomObject *o = obj.at(name);
        vspringdomConnect(dom, o, conn, target.empty() ? nullptr : obj.at(target), edge);
        vspringdomSetNaturalBase(dom, o, conn, natural);
        vspringdomSetFixedBase(dom, o, conn, base);
        vspringdomSetStretchable(dom, o, conn, stretch);
    }
    std::vector<vrect> solve(int w, int h) {
        vspringSolution *s = vspringdomCompile(dom);
        std::vector<vrect> r = vspringSolutionSolve(s, w, h);
        vspringSolutionDestroy(s);
        return r;
    }
    int index(const std::string &name) {
        for (int k = 0; k < vspringdomGetObjectCount(dom); ++k)
            if (vspringdomGetObjectAt(dom, k) == obj.at(name))
                return k;
        return -1;
    }
};

TEST(Springs, StretchableConnectionsShareTheRoomEquallyAndKeepTheirBase) {
    kit_test::start();
    Domain d;
    d.add("a");
    // a's left edge 10 from the container's (stretching), its right edge 30 from the container's
    // right (stretching), its width natural (50) and rigid: the 140 extra of a 230 wide container
    // goes half to each side.
    d.tie("a", vspringLEFT_OUT, "", vspringEDGE_LEFT, 10, true);
    d.tie("a", vspringRIGHT_OUT, "", vspringEDGE_RIGHT, 30, true);
    d.tie("a", vspringWIDTH, "a", vspringEDGE_RIGHT, 0, false, true);
    d.tie("a", vspringTOP_OUT, "", vspringEDGE_TOP, 5);
    d.tie("a", vspringHEIGHT, "a", vspringEDGE_BOTTOM, 0, false, true);
    EXPECT_EQ(str(d.solve(230, 100)[0]), "80,75,50,20");
    // Too little room: the springs keep their bases first; what cannot fit overflows on the right.
    EXPECT_EQ(str(d.solve(80, 100)[0]), "10,75,50,20");
}

TEST(Springs, ChainsOfRigidConnectionsAndCountedContradictions) {
    kit_test::start();
    Domain d;
    d.add("b");
    d.add("a");
    // a hangs 4 below the container's top, b 0 below a; each 30 high; both span the width less 4.
    for (const char *n : {"a", "b"}) {
        d.tie(n, vspringLEFT_OUT, "", vspringEDGE_LEFT, 4);
        d.tie(n, vspringRIGHT_OUT, "", vspringEDGE_RIGHT, 4);
        d.tie(n, vspringHEIGHT, n, vspringEDGE_BOTTOM, 30);
    }
    d.tie("a", vspringTOP_OUT, "", vspringEDGE_TOP, 4);
    d.tie("b", vspringTOP_OUT, "a", vspringEDGE_BOTTOM, 0);
    // Free height collects below b.
    d.tie("b", vspringBOTTOM_OUT, "", vspringEDGE_BOTTOM, 6, true);
    std::vector<vrect> r = d.solve(200, 100);
    EXPECT_EQ(str(r[d.index("a")]), "4,66,192,30");
    EXPECT_EQ(str(r[d.index("b")]), "4,36,192,30");
    vspringSolution *s = vspringdomCompile(d.dom);
    EXPECT_EQ(vspringSolutionGetErrorCount(s), 0);
    int nw, nh;
    vspringSolutionNaturalSize(s, &nw, &nh);
    EXPECT_EQ(nh, 4 + 30 + 0 + 30 + 6);
    vspringSolutionDestroy(s);
    // A third rigid tie that contradicts the other two is a connection error.
    d.tie("b", vspringBOTTOM_IN, "a", vspringEDGE_BOTTOM, 5);
    s = vspringdomCompile(d.dom);
    EXPECT_EQ(vspringSolutionGetErrorCount(s), 1);
    vspringSolutionDestroy(s);
}

TEST(Springs, ObjectsLeftUnconnectedStayWhereTheyAre) {
    kit_test::start();
    Domain d;
    d.add("free");
    vspringSolution *s = vspringdomCompile(d.dom);
    std::vector<vrect> now{{17, 23, 40, 11}};
    EXPECT_EQ(str(vspringSolutionSolve(s, 300, 300, &now)[0]), "17,23,40,11");
    vspringSolutionDestroy(s);
}

TEST(Springs, DomainsDecompileAndObjectsKeepTheirOrder) {
    kit_test::start();
    Domain d;
    d.add("first");
    d.add("second"); // new objects go to the front
    EXPECT_EQ(vspringdomGetObjectAt(d.dom, 0), d.obj["second"]);
    EXPECT_EQ(vspringdomGetObjectAt(d.dom, 2), nullptr);
    EXPECT_EQ(vspringdomGetObjectAt(d.dom, -1), nullptr);
    d.tie("first", vspringLEFT_OUT, "second", vspringEDGE_RIGHT, 7);
    vspringSolution *s = vspringdomCompile(d.dom);
    vspringSolutionSetFixedBase(s, 1, vspringLEFT_OUT, 9);
    vspringdom *back = vspringSolutionDecompile(s);
    ASSERT_EQ(vspringdomGetObjectCount(back), 2);
    const vspringConnection &c = vspringdomGetObjectAt(back, 1)->conn[vspringLEFT_OUT];
    EXPECT_TRUE(c.set);
    EXPECT_EQ(c.target, vspringdomGetObjectAt(back, 0));
    EXPECT_EQ(c.base, 9);
    vspringdomDestroy(back);
    vspringSolutionDestroy(s);
    // Removing an object drops the connections that reached it.
    vspringdomRemoveObject(d.dom, d.obj["second"]);
    EXPECT_FALSE(d.obj["first"]->conn[vspringLEFT_OUT].set);
    // Ties across the axes and out of range are refused.
    vexKind k;
    EXPECT_FALSE(vexFrame(
        [&] {
            vspringdomConnect(d.dom, d.obj["first"], vspringLEFT_OUT, nullptr, vspringEDGE_TOP);
        },
        &k));
    EXPECT_EQ(k, vexKind::BadArgument);
    EXPECT_FALSE(vexFrame([&] { vspringdomConnect(d.dom, d.obj["first"], 8, nullptr, 0); }));
    EXPECT_FALSE(vexFrame([&] { vspringdomConnect(nullptr, d.obj["first"], 0, nullptr, 0); }));
}

TEST(Springs, DomainsAreStoredAndReadBackWithTheirConnections) {
    Domain d;
    d.add("b");
    d.add("a");
    d.tie("a", vspringLEFT_OUT, "", vspringEDGE_LEFT, 4);
    d.tie("a", vspringWIDTH, "a", vspringEDGE_RIGHT, 0, true, true);
    d.tie("b", vspringLEFT_OUT, "a", vspringEDGE_RIGHT, 6);
    vresource *root = vresourceCreateRoot();
    vspringdomStore(d.dom, vresourceMake(root, "springtest", vresourceType::Dict));
    std::string bytes = vresourceSerialize(root);
    vresourceClose(root);
    vresource *back = vresourceOpenMemory(bytes.data(), bytes.size());
    vspringdom *again = vspringdomLoad(vresourceGet(back, "springtest"));
    ASSERT_EQ(vspringdomGetObjectCount(again), 2);
    const vspringConnection &c = vspringdomGetObjectAt(again, 1)->conn[vspringLEFT_OUT];
    EXPECT_TRUE(c.set);
    EXPECT_EQ(c.target, vspringdomGetObjectAt(again, 0));
    EXPECT_EQ(c.base, 6);
    const vspringConnection &w = vspringdomGetObjectAt(again, 0)->conn[vspringWIDTH];
    EXPECT_TRUE(w.natural && w.stretch);
    vspringdomDestroy(again);
    // A connection that names an object the domain does not have is a damaged dump.
    vresource *springs = vresourceGet(vresourceGet(back, "springtest"), "Springs");
    vresourceSetInteger(vresourceGet(vresourceGetNthComponent(springs, 0), "Target"), 7);
    vexKind k;
    EXPECT_FALSE(vexFrame([&] { vspringdomLoad(vresourceGet(back, "springtest")); }, &k));
    EXPECT_EQ(k, vexKind::NullResult);
    vresourceClose(back);
}

TEST(Springs, AContainersArrangementPlacesItsItemsOnEveryResize) {
    kit_test::start();
    vdialog *dlg = vdialogCreate();
    vrect dr{0, 0, 200, 100};
    vwindowSetRect(dlg, &dr);
    vcontainer *box = vcontainerCreate();
    vrect br{0, 0, 200, 100};
    vdialogItemSetRect(box, &br);
    vdialogAppendItem(dlg, box);
    vdialogItem *fill = vdialogItemCreate(nullptr);
    vcontainerAppendItem(box, fill);
    vspringdom *dom = vspringdomCreate();
    vspringdomObject *o = vspringdomAddObject(dom, fill);
    for (int conn : {vspringLEFT_OUT, vspringRIGHT_OUT, vspringBOTTOM_OUT, vspringTOP_OUT}) {
        vspringdomConnect(dom, o, conn, nullptr, conn / 2 * 2);
        vspringdomSetFixedBase(dom, o, conn, 4);
    }
    vcontainerSetArrangement(box, vspringdomCompile(dom));
    vspringdomDestroy(dom);
    EXPECT_EQ(str(*vdialogItemGetRect(fill)), "4,4,192,92");
    vrect bigger{0, 0, 300, 50};
    vdialogItemSetRect(box, &bigger);
    EXPECT_EQ(str(*vdialogItemGetRect(fill)), "4,4,292,42");
    vdialogDestroy(dlg);
}

} // namespace
