// Small services: names, rectangles and placement, preference arguments, numbers, dates,
// character classes, comm handles and directory listings.
#include "kit_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace {

// Each thread writes its own element of seen, so the vector needs no lock, and the joins come
// before the first read. Eight interns of the same text must give the one pointer vname_Enabled,
// which is what lets names be compared by address.
TEST(Services, NamesAreOnePointerPerTextFromAnyThread) {
    std::vector<vname> seen(8);
    std::vector<std::thread> t;
    for (int k = 0; k < 8; ++k)
        t.emplace_back([&seen, k] { seen[k] = vnameInternGlobal("Enabled"); });
    for (auto &x : t)
        x.join();
    for (vname n : seen)
        EXPECT_EQ(n, vname_Enabled);
    // The length decides the text, not the terminator: the first 7 characters of "Enabledxx" are
    // "Enabled".
    EXPECT_EQ(vnameInternGlobalN("Enabledxx", 7), vname_Enabled);
    EXPECT_EQ(vcharScribe("Key"), vname_Key);
    EXPECT_EQ(vnameFind("never interned here 1234"), nullptr);
    EXPECT_EQ(vnameInternGlobal(nullptr), nullptr);
}

TEST(Services, RectanglesAndPlacementInYUp) {
    vrect a{0, 0, 10, 10}, b{5, 20, 10, 5}, u, i;
    vrectUnion(&a, &b, &u);
    // The cast turns the temporary into an lvalue so that & may be applied; it lives until the end
    // of the full expression. The union runs from 0 to 15 across and from 0 to 25 up.
    EXPECT_TRUE(vrectEqual(&u, &(const vrect &)vrect{0, 0, 15, 25}));
    // The x ranges overlap, but a ends at y 10 and b starts at y 20.
    EXPECT_FALSE(vrectIntersect(&a, &b, &i));
    vrect c{5, 5, 10, 10};
    EXPECT_TRUE(vrectIntersect(&a, &c, &i));
    EXPECT_TRUE(vrectEqual(&i, &(const vrect &)vrect{5, 5, 5, 5}));
    vrect in;
    // The inset comes off both sides: 10 - 2*2 = 6 wide and 10 - 2*3 = 4 high.
    vrectInset(&a, 2, 3, &in);
    EXPECT_TRUE(vrectEqual(&in, &(const vrect &)vrect{2, 3, 6, 4}));
    vrect p;
    // The two corners may come in either order: x runs from 2 to 10, y from 3 to 8.
    vrectSetPoints(10, 3, 2, 8, &p);
    EXPECT_TRUE(vrectEqual(&p, &(const vrect &)vrect{2, 3, 8, 5}));
    EXPECT_TRUE(vrectContainsPoint(&a, 9, 9));
    // The right edge is exclusive: x 10 equals x + w and lies outside.
    EXPECT_FALSE(vrectContainsPoint(&a, 10, 0));
    // Pinning keeps a rectangle on the screen; a too tall one keeps its top on the top.
    vrect screen{0, 0, 100, 100}, off{90, -5, 20, 20}, tall{0, 0, 20, 150};
    // The size is kept and just the origin moves: x 90 becomes 100 - 20 = 80, y -5 becomes 0.
    vrectPin(&off, &screen);
    EXPECT_TRUE(vrectEqual(&off, &(const vrect &)vrect{80, 0, 20, 20}));
    vrectPin(&tall, &screen);
    // A height of 150 on a screen of 100 puts y at -50, so the overflow is at the bottom.
    EXPECT_EQ(tall.y + tall.h, 100);
    // Placement codes: centred, inside edges, outside edges; y-up "after" is above.
    vrect ref{100, 100, 200, 100}, w{0, 0, 50, 20};
    // Centred: x = 100 + (200 - 50) / 2 = 175, y = 100 + (100 - 20) / 2 = 140.
    vrectPlace(&w, &ref, vrectPLACE_CENTER, vrectPLACE_CENTER);
    EXPECT_TRUE(vrectEqual(&w, &(const vrect &)vrect{175, 140, 50, 20}));
    // RIGHT aligns inside the right edge, 300 - 50 = 250; ABOVE starts at the top edge of ref, 100
    // + 100 = 200.
    vrectPlace(&w, &ref, vrectPLACE_RIGHT, vrectPLACE_ABOVE);
    EXPECT_TRUE(vrectEqual(&w, &(const vrect &)vrect{250, 200, 50, 20}));
    // BEFORE ends where ref begins, 100 - 50 = 50. NONE leaves its axis alone, so y is still 200
    // from the call above; the order of these calls matters.
    vrectPlace(&w, &ref, vrectPLACE_BEFORE, vrectPLACE_NONE);
    EXPECT_TRUE(vrectEqual(&w, &(const vrect &)vrect{50, 200, 50, 20}));
}

TEST(Services, TheToolkitTakesItsOwnArgumentsAndLeavesTheProgramsWords) {
    const char *words[] = {"prog",      "-laf",
                           "Win95",     "file.alg",
                           "-font",     "family:x-size:9",
                           "-help",     "-nonativemenubar",
                           "-mincube",  "4",
                           "-visualid", "33",
                           "-laf"};
    std::vector<char *> argv;
    for (const char *w : words)
        argv.push_back(const_cast<char *>(w));
    vprefSetArgs(int(argv.size()), argv.data());
    vprefReadArgs();
    int argc;
    char **left;
    vprefGetArgs(&argc, &left);
    std::vector<std::string> got(left, left + argc);
    // -help and the colour-map options stay for the program to remove; "-laf" without a value
    // at the end is no option.
    std::vector<std::string> want{"prog", "file.alg",  "-help", "-mincube",
                                  "4",    "-visualid", "33",    "-laf"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(left[argc], nullptr);
    EXPECT_STREQ(vprefLoadString("laf"), "Win95");
    EXPECT_STREQ(vprefLoadString("font"), "family:x-size:9");
    // An option that takes no value is stored as the string "1".
    EXPECT_STREQ(vprefLoadString("nonativemenubar"), "1");
    // Preferences of a resource merge into the root dictionary.
    vresource *prefs = vresourceCreateRoot();
    vresourceSetString(vresourceMake(prefs, "laf", vresourceType::String), "windows");
    // The merged value replaces "Win95" from the arguments, and it is read after prefs is closed,
    // so it must outlive its source.
    vprefMergeDict(prefs);
    vresourceClose(prefs);
    EXPECT_STREQ(vprefLoadString("laf"), "windows");
}

TEST(Services, NumbersDatesAndCharacters) {
    const vnumFormat *f = vnumGetNormalFormat();
    EXPECT_STREQ(vnumGetDecimalDigitSet(f), "0123456789");
    EXPECT_EQ(vnumScribeLongFormatted(1234567, f), "1,234,567");
    EXPECT_EQ(vnumScribeLongFormatted(-1000, f), "-1,000");
    EXPECT_EQ(vnumScribeLongFormatted(999, f), "999");
    // LONG_MIN has no positive counterpart in a long, so a formatter that simply negates its input
    // would overflow here. The expected prefix is that of a 64-bit long.
    EXPECT_EQ(vnumScribeLongFormatted(LONG_MIN, f).substr(0, 3), "-9,");
    EXPECT_EQ(vnumParseLong(" 42 "), 42);
    EXPECT_DOUBLE_EQ(vnumParseFloat("1.5e3"), 1500.0);
    // vexFrame gives false when its body raises. Spaces around a number are accepted above, but
    // trailing letters or an empty string are errors.
    EXPECT_FALSE(vexFrame([] { vnumParseLong("42x"); }));
    EXPECT_FALSE(vexFrame([] { vnumParseFloat(""); }));

    struct Case {
        const char *text;
        bool ok;
        int y, m, d;
    };
    // Both year-first and day-first texts are read. 29 February passes in 2024, a leap year, and
    // fails in 2023; "ma" begins both March and May and is refused.
    for (Case c : {Case{"2024-02-29", true, 2024, 2, 29}, Case{"29/2/2023", false, 0, 0, 0},
                   Case{"31/12/1999", true, 1999, 12, 31}, Case{"5 Mar 2001", true, 2001, 3, 5},
                   Case{"5 september 2001", true, 2001, 9, 5}, Case{"5 ma 2001", false, 0, 0, 0},
                   Case{"1 Foo 2001", false, 0, 0, 0}, Case{"2001-13-01", false, 0, 0, 0},
                   Case{"", false, 0, 0, 0}}) {
        vdate d;
        EXPECT_EQ(bool(vdateParse(c.text, &d)), c.ok) << c.text;
        // After a refusal d may hold nothing useful, so its fields are compared on success alone.
        if (c.ok) {
            EXPECT_EQ(d.year, c.y);
            EXPECT_EQ(d.month, c.m);
            EXPECT_EQ(d.day, c.d);
        }
    }
    vdate d{2001, 3, 5};
    EXPECT_EQ(vdateFormat(&d, "%Y/%m/%d"), "2001/03/05");
    EXPECT_TRUE(vcharIsDigit('7'));
    EXPECT_FALSE(vcharIsAlpha(0xe9)); // Latin-1 letters are not ASCII letters here
    EXPECT_TRUE(vcharIsPunct('#'));
    EXPECT_EQ(vcharToUpper('q'), 'Q');
    EXPECT_EQ(vcharCompareInsensitive("Openlook", "OPENLOOK"), 0);
    // With case ignored "a" sorts before "B"; by plain character codes it would come after.
    EXPECT_LT(vcharCompareInsensitive("a", "B"), 0);
}

TEST(Services, CommHandlesAndDirectoryListings) {
    kit_test::start();
    vcomm *c = vcommCreate();
    int data = 3;
    vcommSetData(c, &data);
    EXPECT_EQ(vcommGetData(c), &data);
    vcommDestroyLater(c);
    // Flushing here lets pending work run while data, the local whose address the handle was
    // given, still exists.
    veventFlushProcessing();

    kestrum_test::TempDir dir;
    // The files are made out of order, so the comparison below needs a sorted listing, and one
    // without "." and "..".
    for (const char *n : {"b.txt", "a.alg", "c"})
        std::ofstream(dir.file(n)) << "x";
    vfsDir *d = vfsOpenDir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (const char *n = vfsReadDir(d))
        names.emplace_back(n);
    vfsCloseDir(d);
    EXPECT_EQ(names, (std::vector<std::string>{"a.alg", "b.txt", "c"}));
    EXPECT_EQ(vfsOpenDir(dir.file("missing").c_str()), nullptr);
    EXPECT_TRUE(vfsIsDirectory(dir.path().c_str()));
}

} // namespace

namespace {

TEST(Services, AWindowNeverPlacedOpensCentredOnItsLeaderOrTheScreen) {
    kit_test::start();
    vdialog *leader = vdialogCreate();
    vrect lr{100, 200, 300, 200};
    vwindowSetRect(leader, &lr);
    vdialog *d = vdialogCreate();
    vrect size{0, 0, 100, 50};
    // The field is written directly because vwindowSetRect would give the window a place.
    d->rect = size; // as a resource gives it: a size, no place
    vwindowSetLeader(d, leader);
    vdialogOpen(d);
    // Centred on the leader: x = 100 + (300 - 100) / 2 = 200, y = 200 + (200 - 50) / 2 = 275.
    EXPECT_EQ(vwindowGetRect(d)->x, 200);
    EXPECT_EQ(vwindowGetRect(d)->y, 275);
    vdialogClose(d);
    vrect moved{10, 10, 300, 200};
    vwindowSetRect(leader, &moved);
    vdialogOpen(d); // opened again, it stays where it was, wherever its leader went
    // Centring again on the moved leader would give 10 + (300 - 100) / 2 = 110 instead.
    EXPECT_EQ(vwindowGetRect(d)->x, 200);
    vdialogDestroy(d);
    vdialog *alone = vdialogCreate();
    alone->rect = size;
    vdialogOpen(alone);
    const vrect *root = vwindowGetRect(vwindowGetRoot());
    EXPECT_EQ(vwindowGetRect(alone)->x, (root->w - 100) / 2);
    vdialogDestroy(alone);
    vdialogDestroy(leader);
}

} // namespace
