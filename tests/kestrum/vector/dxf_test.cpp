// The DXF reader: a hand-written R12 drawing gives the coordinates OGR reads from it; colours,
// texts, solids, blocks inserted scaled and turned, flipping and the choice of layers.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/dxf.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::data_path;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// What one reading delivers through keep(). The object pointers are owned and must go through
// release(); the arcs are plain values.
struct Received {
    std::vector<VectorObject *> objects; // copies, owned here
    std::vector<DxfArc> arcs;
};
// keep() has no parameter for a destination, so read_drawing() sets this before it reads.
Received *g_received = nullptr;

// A call brings either an object or an arc; the arc's pointer is followed when the object is null,
// so one of them must be given.
void keep(VectorObject *object, const DxfArc *arc) {
    if (object) {
        VectorObject *copy = nullptr;
        vs_clone_obj(object, &copy, CoordSys_EN, 1);
        g_received->objects.push_back(copy);
    } else {
        g_received->arcs.push_back(*arc);
    }
}

// Reads a whole drawing as the drawing link does, section by section.
int read_drawing(const std::string &path, Received &out, int flip = 0, int select_all = 1) {
    // The reset comes before hdr.flip is set, so that it cannot undo the caller's choice.
    dxf_reset();
    hdr.flip = flip;
    dxf_file = fopen(path.c_str(), "re");
    if (!dxf_file)
        return -1;
    // The reader works in a buffer supplied by its caller. This one dies with the function, which
    // is why dxf_buffer is set back to null below.
    std::vector<char> buffer(DXF_LINE_SIZE);
    dxf_buffer = buffer.data();
    g_received = &out;
    int rc = 0;
    // The loop ends when no further SECTION is found or a section's handler returns an error. The
    // result of find_SECTION() is not passed on, so a drawing read to its end gives 0.
    while (rc == 0 && find_SECTION(0) == 0) {
        // Group 2 carries the section's name; without it the loop looks for the next section.
        if (next_group() != 2)
            continue;
        std::string name = dxf_group.value;
        if (name == "HEADER")
            rc = proc_HEADER();
        else if (name == "TABLES")
            rc = proc_TABLES(select_all);
        else if (name == "BLOCKS")
            rc = proc_BLOCK();
        else if (name == "ENTITIES")
            rc = proc_ENTITIES(keep, 0);
    }
    fclose(dxf_file);
    dxf_file = nullptr;
    dxf_buffer = nullptr;
    return rc;
}

void release(Received &r) {
    for (VectorObject *o : r.objects)
        vf_obj(o);
    r.objects.clear();
}

// The coordinates of each geometry that ogrinfo prints, feature by feature.
std::vector<std::vector<double>> ogr_coordinates(const std::string &path) {
    int status = 0;
    std::string out =
        kestrum_test::command_output("ogrinfo -al -q " + kestrum_test::shell_quote(path), status);
    // EXPECT, because a fatal assertion needs a function returning void; the callers' size checks
    // stop the test instead.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::vector<double>> features;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.find('(');
        // Keeps geometry lines such as "  LINESTRING Z (1 2 0,3 4 0)" and drops attribute lines,
        // which contain " = ". rfind() from position 0 tests the prefix; a line with two leading
        // spaces and a '(' has at least three characters, so line[2] exists.
        if (open == std::string::npos || line.find(" = ") != std::string::npos ||
            line.rfind("  ", 0) != 0 || !std::isupper(static_cast<unsigned char>(line[2])))
            continue;
        // "LINESTRING Z (x y z,...)": x and y of every tuple.
        std::vector<double> xy;
        std::string body = line.substr(open);
        // Turns "(1 2 0,3 4 0)" into ";1 2 0;3 4 0;", which gives {1, 2, 3, 4}. Geometry names
        // inside a collection vanish too, leaving its members' coordinates in one flat list.
        for (char &c : body)
            if (c == '(' || c == ')' || c == ',' || std::isalpha(static_cast<unsigned char>(c)))
                c = ';';
        std::istringstream tuples(body);
        std::string tuple;
        bool three = line.find(" Z ") != std::string::npos;
        while (std::getline(tuples, tuple, ';')) {
            std::istringstream t(tuple);
            double x, y, z;
            if (t >> x >> y) {
                xy.push_back(x);
                xy.push_back(y);
                if (three)
                    t >> z;
            }
        }
        features.push_back(xy);
    }
    return features;
}

// Same flat layout as ogr_coordinates(); an object that is neither polyline nor polygon is reduced
// to its anchor point.
std::vector<double> coordinates_of(const VectorObject *o) {
    std::vector<double> xy;
    if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) {
        for (int i = 0; i < o->poly.npts; ++i) {
            xy.push_back(o->poly.pts[i].x);
            xy.push_back(o->poly.pts[i].y);
        }
    } else {
        xy = {o->x, o->y};
    }
    return xy;
}

TEST(Dxf, DrawingMatchesOgr) {
    Received got;
    ASSERT_EQ(read_drawing(data_path("vector/drawing.dxf"), got), 0);
    ASSERT_EQ(got.objects.size(), 9u); // the circle is an oval; the arc no object
    ASSERT_EQ(got.arcs.size(), 1u);
    std::vector<std::vector<double>> ogr = ogr_coordinates(data_path("vector/drawing.dxf"));
    ASSERT_GE(ogr.size(), 7u);
    // OGR's features in order: the two polylines, the line, the point, the text, the solid,
    // then the insert as one collection of its line and its point.
    std::vector<double> insert(ogr[6]);
    // OGR gives the insert as one list, the reader as two objects, so its first four numbers go to
    // the line and the rest to the point. That makes eight entries for nine objects; the ninth,
    // the circle, is checked further down.
    std::vector<std::vector<double>> want = {
        ogr[0],
        ogr[1],
        ogr[2],
        ogr[3],
        ogr[4],
        ogr[5],
        std::vector<double>(insert.begin(), insert.begin() + 4),
        std::vector<double>(insert.begin() + 4, insert.end())};
    for (size_t i = 0; i < want.size(); ++i) {
        std::vector<double> mine = coordinates_of(got.objects[i]);
        ASSERT_EQ(mine.size(), want[i].size()) << "object " << i;
        for (size_t k = 0; k < mine.size(); ++k)
            EXPECT_NEAR(mine[k], want[i][k], 1e-9) << "object " << i << " value " << k;
    }
    const VectorObject *polyline = got.objects[0];
    EXPECT_EQ(polyline->type, VOBJ_POLY);
    EXPECT_STREQ(polyline->attrib, "ROADS");
    // Colour 7 of the layer ROADS; colour 1 of the line itself.
    EXPECT_EQ(polyline->poly.clr[0], 254);
    EXPECT_EQ(polyline->poly.clr[1], 254);
    EXPECT_EQ(polyline->poly.clr[2], 254);
    EXPECT_EQ(got.objects[2]->poly.clr[0], 255);
    EXPECT_EQ(got.objects[2]->poly.clr[1], 0);
    // A closed polyline of 3 vertices is a polygon of 4 points.
    EXPECT_EQ(got.objects[1]->type, VOBJ_POLYGON);
    EXPECT_EQ(got.objects[1]->poly.npts, 4);
    // A line's box: least corner first.
    EXPECT_EQ(got.objects[2]->x1, -3);
    EXPECT_EQ(got.objects[2]->y1, -4);
    EXPECT_EQ(got.objects[2]->x2, 1);
    EXPECT_EQ(got.objects[2]->y2, 2);
    // The text: trailing zeros after a point go, the height is 1.5 times group 40.
    const VectorObject *text = got.objects[4];
    EXPECT_EQ(text->type, VOBJ_VTEXT);
    EXPECT_STREQ(text->text.first_line->text, "Main St 12.5");
    EXPECT_FLOAT_EQ(text->text.size, 3);
    EXPECT_FLOAT_EQ(text->text.rotation, 30);
    EXPECT_STREQ(text->text.font, "STANDARD");
    // The width is estimated from the characters: 12 of them, each 0.714 of the size 3, make
    // 25.704, so the box ends at 37.704. The rotation does not enter into it.
    EXPECT_DOUBLE_EQ(text->x2, 12 + 12 * 3 * 0.714);
    EXPECT_DOUBLE_EQ(text->y2, 14 - 3);
    // The solid takes its layer's name; the insert's copies the block's.
    EXPECT_STREQ(got.objects[5]->attrib, "RIVERS");
    EXPECT_STREQ(got.objects[6]->attrib, "MARK");
    // The circle.
    const VectorObject *circle = got.objects[8];
    EXPECT_EQ(circle->type, VOBJ_OVAL);
    // An oval's y1 is its upper edge, unlike the line's box above, where y1 is the lower one.
    EXPECT_EQ(circle->x1, 65);
    EXPECT_EQ(circle->y1, 75);
    EXPECT_EQ(got.arcs[0].radius, 3);
    EXPECT_EQ(got.arcs[0].end, 90);
    // The header and the extents widened by the entities.
    EXPECT_EQ(hdr.extents_found, 1);
    EXPECT_DOUBLE_EQ(hdr.text_size, 2.5);
    EXPECT_EQ(have_entities, 1);
    EXPECT_LE(hdr.min_x, -3);
    EXPECT_GE(hdr.max_y, 66.25);
    release(got);
    dxf_reset();
}

std::string group(int code, const std::string &value) {
    return std::to_string(code) + "\n" + value + "\n";
}

TEST(Dxf, WindowsLineEndsReadTheSame) {
    TempDir dir;
    std::string text = kestrum_test::read_file(data_path("vector/drawing.dxf")), crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    write_file(dir.file("crlf.dxf"), crlf);
    Received a, b;
    ASSERT_EQ(read_drawing(data_path("vector/drawing.dxf"), a), 0);
    ASSERT_EQ(read_drawing(dir.file("crlf.dxf"), b), 0);
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (size_t i = 0; i < a.objects.size(); ++i) {
        EXPECT_EQ(a.objects[i]->x, b.objects[i]->x) << i;
        EXPECT_EQ(a.objects[i]->y2, b.objects[i]->y2) << i;
        EXPECT_STREQ(a.objects[i]->attrib, b.objects[i]->attrib) << i;
    }
    // A carriage return left at a line's end would show in strings, here after the 5.
    EXPECT_STREQ(b.objects[4]->text.first_line->text, "Main St 12.5");
    release(a);
    release(b);
    dxf_reset();
}

// One layer more than the reader takes, with a point on each side of the limit: L1024's arrives,
// L1025's does not. The surplus layer is reported, yet the reading returns 0.
TEST(Dxf, AtMost1024LayersAreChosen) {
    TempDir dir;
    std::string dxf = group(0, "SECTION") + group(2, "TABLES") + group(0, "TABLE") +
                      group(2, "LAYER") + group(70, "1025");
    for (int i = 1; i <= 1025; ++i)
        dxf += group(0, "LAYER") + group(2, "L" + std::to_string(i)) + group(70, "0");
    dxf += group(0, "ENDTAB") + group(0, "ENDSEC") + group(0, "SECTION") + group(2, "ENTITIES") +
           group(0, "POINT") + group(8, "L1024") + group(10, "1") + group(20, "1") +
           group(0, "POINT") + group(8, "L1025") + group(10, "2") + group(20, "2") +
           group(0, "ENDSEC") + group(0, "EOF");
    write_file(dir.file("many.dxf"), dxf);
    Received got;
    std::string err = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(read_drawing(dir.file("many.dxf"), got), 0); });
    ASSERT_EQ(got.objects.size(), 1u);
    EXPECT_STREQ(got.objects[0]->attrib, "L1024");
    EXPECT_NE(err.find("layer L1025 is left out"), std::string::npos) << err;
    release(got);
    dxf_reset();
}

TEST(Dxf, Colours) {
    // Beyond the ordinary colours: 0 gives -1 three times, which is no RGB value, so a caller has
    // to test for it; 256 gives 240s, 257 and 300 give 255s, and the negative -2 gives the same as
    // 7.
    struct Case {
        int aci, r, g, b;
    } cases[] = {{7, 254, 254, 254},   {21, 254, 127, 127},  {250, 0, 0, 0},
                 {0, -1, -1, -1},      {1, 255, 0, 0},       {255, 200, 200, 200},
                 {256, 240, 240, 240}, {257, 255, 255, 255}, {300, 255, 255, 255},
                 {-2, 254, 254, 254}};
    for (const Case &c : cases) {
        int r, g, b;
        acad_to_rgb(c.aci, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.aci;
        EXPECT_EQ(g, c.g) << c.aci;
        EXPECT_EQ(b, c.b) << c.aci;
    }
}

// The reference is the greatest y of the header's extents, 100, and a flipped y is the reference
// minus the drawn one: 100 - 30 = 70 for the point.
TEST(Dxf, FlipTurnsYDownFromTheTop) {
    TempDir dir;
    std::string dxf = group(0, "SECTION") + group(2, "HEADER") + group(9, "$EXTMIN") +
                      group(10, "0") + group(20, "0") + group(9, "$EXTMAX") + group(10, "50") +
                      group(20, "100") + group(0, "ENDSEC") + group(0, "SECTION") +
                      group(2, "ENTITIES") + group(0, "POINT") + group(8, "0") + group(10, "5") +
                      group(20, "30") + group(0, "TEXT") + group(8, "0") + group(10, "1") +
                      group(20, "2") + group(40, "1") + group(1, "100") + group(0, "ENDSEC") +
                      group(0, "EOF");
    write_file(dir.file("flip.dxf"), dxf);
    Received got;
    ASSERT_EQ(read_drawing(dir.file("flip.dxf"), got, 1), 0);
    ASSERT_EQ(got.objects.size(), 2u);
    EXPECT_EQ(got.objects[0]->y, 70);
    EXPECT_EQ(hdr.flip_reference, 100);
    EXPECT_STREQ(got.objects[1]->text.first_line->text, "100"); // no point: zeros stay
    release(got);
    dxf_reset();
}

TEST(Dxf, SequencesEndAtTheNextEntity) {
    // A polyline cut short of its SEQEND ends where the next entity begins.
    TempDir dir;
    std::string dxf = group(0, "SECTION") + group(2, "ENTITIES") + group(0, "POLYLINE") +
                      group(8, "0") + group(70, "0") + group(0, "VERTEX") + group(10, "1") +
                      group(20, "2") + group(0, "VERTEX") + group(10, "3") + group(20, "4") +
                      group(0, "LINE") + group(8, "0") + group(10, "5") + group(20, "6") +
                      group(11, "7") + group(21, "8") + group(0, "ENDSEC") + group(0, "EOF");
    write_file(dir.file("cut.dxf"), dxf);
    Received got;
    ASSERT_EQ(read_drawing(dir.file("cut.dxf"), got), 0);
    ASSERT_EQ(got.objects.size(), 2u);
    EXPECT_EQ(got.objects[0]->poly.npts, 2);
    // The group 0 that ends the polyline also begins the LINE, so it must not be swallowed; the
    // line arrives whole, with its far end at (7, 8).
    EXPECT_EQ(got.objects[1]->poly.pts[1].y, 8);
    release(got);
    dxf_reset();
}

// Answers the layer question from the environment at each call, ignoring the prompt, so one
// function serves the five cases. The variable must be set before the reading starts.
char *answer_of(const char *) {
    return strsave(getenv("KSM_TEST_DXF_ANSWER"));
}

TEST(Dxf, LayerChoice) {
    TempDir dir;
    std::string layers = group(0, "SECTION") + group(2, "TABLES") + group(0, "TABLE") +
                         group(2, "LAYER") + group(70, "4");
    for (const char *name : {"A", "B", "C", "D"})
        layers += group(0, "LAYER") + group(2, name) + group(70, "0") + group(62, "3");
    layers += group(0, "ENDTAB") + group(0, "ENDSEC") + group(0, "SECTION") + group(2, "ENTITIES");
    for (const char *name : {"A", "B", "C", "D"})
        layers += group(0, "POINT") + group(8, name) + group(10, "1") + group(20, "1");
    layers += group(0, "ENDSEC") + group(0, "EOF");
    write_file(dir.file("layers.dxf"), layers);
    // Set once, although read_drawing() begins with dxf_reset(): the question has to outlast the
    // reset.
    dxf_set_question(answer_of);
    // Answers count layers from 1. "1,3-4" picks the first, third and fourth; "0" picks the whole
    // table; in "2-1,2" the backward range adds nothing and the 2 picks B; an empty answer picks
    // none without an error; "1-5" is refused with 12.
    struct Case {
        const char *answer;
        std::vector<std::string> layers;
        int rc;
    } cases[] = {
        {"1,3-4", {"A", "C", "D"}, 0},
        {"0", {"A", "B", "C", "D"}, 0},
        {"2-1,2", {"B"}, 0},
        {"", {}, 0},
        {"1-5", {}, 12}, // more layers than the drawing has
    };
    for (const Case &c : cases) {
        kestrum_test::EnvGuard answer("KSM_TEST_DXF_ANSWER", c.answer);
        Received got;
        int rc = 0;
        // The final argument, select_all = 0, makes proc_TABLES() put the question. The list of
        // layers goes to the library's output, captured here.
        std::string shown = kestrum_test::capture_library_output(
            [&] { rc = read_drawing(dir.file("layers.dxf"), got, 0, 0); });
        EXPECT_EQ(rc, c.rc) << c.answer;
        std::vector<std::string> names;
        for (VectorObject *o : got.objects)
            names.push_back(o->attrib);
        if (c.rc == 0)
            EXPECT_EQ(names, c.layers) << c.answer;
        // The list is expected even when the answer is refused: number 2, name B, colour 3 from
        // group 62.
        EXPECT_NE(shown.find("2   :      B                    3"), std::string::npos) << shown;
        release(got);
    }
    dxf_set_question(nullptr);
    dxf_reset();
}

// Blocks that insert blocks ten times over, five deep, inserted ten times: the drawing stands
// for ten million objects; the reading stops with an error at the limit of inserted copies.
TEST(Dxf, NestedInsertsStopAtTheDrawingsLimit) {
    auto group = [](int code, const std::string &value) {
        return std::to_string(code) + "\n" + value + "\n";
    };
    std::string text = group(0, "SECTION") + group(2, "BLOCKS");
    // B0 holds ten lines and each later block inserts the one before it ten times, so B1 stands
    // for 100 objects and B5 for 1,000,000, already twice the limit. Inner blocks come first, so
    // that an INSERT names a block defined earlier.
    for (int level = 0; level <= 5; ++level) {
        text += group(0, "BLOCK") + group(2, "B" + std::to_string(level)) + group(10, "0") +
                group(20, "0");
        for (int i = 0; i < 10; ++i)
            text += level == 0 ? group(0, "LINE") + group(8, "0") + group(10, std::to_string(i)) +
                                     group(20, "0") + group(11, std::to_string(i)) + group(21, "1")
                               : group(0, "INSERT") + group(8, "0") +
                                     group(2, "B" + std::to_string(level - 1)) +
                                     group(10, std::to_string(i)) + group(20, "0");
        text += group(0, "ENDBLK");
    }
    text += group(0, "ENDSEC") + group(0, "SECTION") + group(2, "ENTITIES");
    for (int i = 0; i < 10; ++i)
        text += group(0, "INSERT") + group(8, "0") + group(2, "B5") + group(10, std::to_string(i)) +
                group(20, "0");
    text += group(0, "ENDSEC") + group(0, "EOF");
    TempDir dir;
    kestrum_test::write_file(dir.file("nested.dxf"), text);

    // A callback passed as a plain function can capture nothing, so the counter is static; it is
    // zeroed separately, as an initialiser would run once and not again if the test is repeated.
    static size_t objects;
    objects = 0;
    dxf_reset();
    dxf_file = fopen(dir.file("nested.dxf").c_str(), "re");
    ASSERT_NE(dxf_file, nullptr);
    std::vector<char> buffer(DXF_LINE_SIZE);
    dxf_buffer = buffer.data();
    int rc = 0;
    const std::string errors = kestrum_test::capture_library_errors([&] {
        // The loop of read_drawing() again, but with a callback that counts, where keep() would
        // clone each object delivered before the limit is met.
        while (rc == 0 && find_SECTION(0) == 0) {
            if (next_group() != 2)
                continue;
            const std::string name = dxf_group.value;
            if (name == "BLOCKS")
                rc = proc_BLOCK();
            else if (name == "ENTITIES")
                rc = proc_ENTITIES([](VectorObject *, const DxfArc *) { ++objects; }, 0);
        }
    });
    fclose(dxf_file);
    dxf_file = nullptr;
    dxf_buffer = nullptr;
    dxf_reset();
    EXPECT_EQ(rc, 1);
    EXPECT_LT(objects, size_t{500000});
    EXPECT_STREQ(KSS_error_text(),
                 "DXF: the drawing's inserts make more than 500000 objects; reading stopped");
    EXPECT_NE(errors.find("reading stopped"), std::string::npos) << errors;
}

// No drawing is opened here, so the check has to come before the first group is read.
TEST(Dxf, EntitiesWithoutACallbackAreRefused) {
    EXPECT_EQ(proc_ENTITIES(nullptr, 0), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"LIB: Library routine called incorrectly.\"");
}

// A circle of a block inserted scaled and turned stays a circle: its centre turns about the
// insertion point and its radius grows with the scale, where OGR puts the same circle.
TEST(Dxf, TurnedInsertsKeepCirclesRound) {
    TempDir dir;
    for (const char *rotation : {"0", "30", "45", "90", "180", "300"}) {
        SCOPED_TRACE(rotation);
        // The centre lies (3, 0) from the block's base point (1, 0.5). Scaled by 2 and turned by
        // 90 degrees that is (0, 6), so from the insertion point (10, 20) the centre lands on (10,
        // 26), with radius 2. At rotation 0 it is (16, 20).
        std::string dxf =
            group(0, "SECTION") + group(2, "HEADER") + group(9, "$ACADVER") + group(1, "AC1009") +
            group(0, "ENDSEC") + group(0, "SECTION") + group(2, "BLOCKS") + group(0, "BLOCK") +
            group(8, "0") + group(2, "RING") + group(70, "0") + group(10, "1") + group(20, "0.5") +
            group(0, "CIRCLE") + group(8, "0") + group(10, "4") + group(20, "0.5") +
            group(40, "1") + group(0, "ENDBLK") + group(0, "ENDSEC") + group(0, "SECTION") +
            group(2, "ENTITIES") + group(0, "INSERT") + group(8, "0") + group(2, "RING") +
            group(10, "10") + group(20, "20") + group(41, "2") + group(42, "2") +
            group(50, rotation) + group(0, "ENDSEC") + group(0, "EOF");
        const std::string path = dir.file("ring.dxf");
        write_file(path, dxf);
        std::vector<std::vector<double>> ogr = ogr_coordinates(path);
        ASSERT_EQ(ogr.size(), 1u);
        double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
        // k + 1 < size ends at once on an empty list, where size() - 1 would wrap round.
        for (size_t k = 0; k + 1 < ogr[0].size(); k += 2) {
            min_x = std::min(min_x, ogr[0][k]);
            max_x = std::max(max_x, ogr[0][k]);
            min_y = std::min(min_y, ogr[0][k + 1]);
            max_y = std::max(max_y, ogr[0][k + 1]);
        }
        Received got;
        ASSERT_EQ(read_drawing(path, got), 0);
        ASSERT_EQ(got.objects.size(), 1u);
        const VectorObject *oval = got.objects[0];
        EXPECT_EQ(oval->type, VOBJ_OVAL);
        // OGR draws the circle as a line through points a few degrees apart.
        const double tolerance = 0.01;
        EXPECT_NEAR((oval->x1 + oval->x2) / 2, (min_x + max_x) / 2, tolerance);
        EXPECT_NEAR((oval->y1 + oval->y2) / 2, (min_y + max_y) / 2, tolerance);
        EXPECT_NEAR(oval->x2 - oval->x1, max_x - min_x, tolerance);
        EXPECT_NEAR(oval->y1 - oval->y2, max_y - min_y, tolerance);
        EXPECT_EQ(oval->x, oval->x1);
        EXPECT_EQ(oval->y, oval->y1);
        release(got);
        dxf_reset();
    }
}

TEST(Dxf, ScaleObject) {
    VectorObject *o = nullptr;
    vs_poly(&o);
    KSVDPoint pts[2] = {{0, 0}, {1, 0}};
    vs_poly_pts(o, CoordSys_EN, 2, pts, 0, 0);
    // The arguments are base point, scales, insertion point and angle in degrees. (1, 0) scales to
    // (2, 0), turns to (0, 2) and moves to (10, 22); the comparison allows for a cosine of 90
    // degrees that is not exactly 0.
    ASSERT_EQ(scale_obj(o, 0, 0, 2, 2, 10, 20, 90), 0);
    EXPECT_NEAR(o->poly.pts[1].x, 10, 1e-12);
    EXPECT_NEAR(o->poly.pts[1].y, 22, 1e-12);
    EXPECT_EQ(scale_obj(nullptr, 0, 0, 1, 1, 0, 0, 0), 1);
    vf_obj(o);
}

} // namespace
