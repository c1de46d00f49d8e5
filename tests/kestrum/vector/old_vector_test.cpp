// Older vector forms: the codes and records of the 4.2 layout, and datasets of old elements
// (binary and text) converted into vector objects.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"
#include "vector_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::read_file;
using kestrum_test::ReadDataset;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// The tables probe each conversion close to where its code changes, so a shifted comparison shows
// up here. Going to a code and back loses detail: width 8.9 gets code 3, which old_line_size turns
// into 7.
TEST(OldLayout, Codes) {
    struct Width {
        double width;
        int code;
    } widths[] = {{2.9, 0}, {3, 1}, {5, 2}, {8.9, 3}, {10, 4}, {11, 5}, {40, 5}};
    for (const Width &w : widths)
        EXPECT_EQ(line_size_to_old(w.width), w.code) << w.width;
    // The first two results fit twice the whole part plus one: 3 gives 7, and 6.7 counts as 6 and
    // gives 13. 20 comes back unchanged, so not every value is treated as a code.
    EXPECT_EQ(old_line_size(3), 7);
    EXPECT_EQ(old_line_size(6.7), 13);
    EXPECT_EQ(old_line_size(20), 20);
    struct Size {
        double size;
        int code;
    } sizes[] = {{9.5, 0}, {10, 1}, {13, 2}, {17, 3}, {21.9, 4}, {22, 5}};
    for (const Size &s : sizes)
        EXPECT_EQ(font_size_to_old(s.size), s.code) << s.size;
    // Size 13 gets code 2 above but comes back as 12. A code outside the table, such as 9, gives
    // 8.
    EXPECT_EQ(old_font_size(2), 12);
    EXPECT_EQ(old_font_size(9), 8);
    EXPECT_EQ(font_name_to_old("times"), 0);
    EXPECT_EQ(font_name_to_old("Helvetica"), 2);
    EXPECT_EQ(font_name_to_old("SYMBOLS"), 4);
    // A font without a code of its own gets 1, the code that reads back as Courier in
    // RecordsWrittenAndReadBack.
    EXPECT_EQ(font_name_to_old("Arial"), 1);
    EXPECT_STREQ(old_font_name(3), "NewCenturySchlbk");
    // An unknown font code gives a null name, so a caller has to test the result before using it
    // as a string.
    EXPECT_EQ(old_font_name(5), nullptr);
    struct Turn {
        double degrees;
        int code;
    } turns[] = {{45, 0}, {46, 1}, {134.5, 1}, {135, 2}, {224.5, 2}, {225, 3}, {314, 3}, {315, 0}};
    // The codes count quarter turns, and 315 wraps round to 0. The limits are not alike: 45 still
    // belongs to the lower code, while 135, 225 and 315 already belong to the next.
    for (const Turn &t : turns)
        EXPECT_EQ(degrees_to_old_rotate(t.degrees), t.code) << t.degrees;
    EXPECT_EQ(old_rotate_to_degrees(2), 180);
    EXPECT_EQ(old_rotate_to_degrees(7), 0);
    // Old elements hold radians.
    EXPECT_FLOAT_EQ(convert_rad_to_degrees(M_PI), 180.0f);
}

// Builds a header whose version selects the 4.2 layout for both writing and reading. The version
// has to survive ep_dshdr, because the tests read the dataset back through the saved header. The
// caller releases the result with ef_dshdr.
DatasetHeader *old_header(const TempDir &dir) {
    DatasetHeader *h =
        kestrum_test::vector_header(dir.file("old"), CoordSys_EN, "WGS84", "NUTM55", "METERS");
    safe_free(h->Version);
    h->Version = strsave("4.2");
    h->keep_version = 1;
    return h;
}

// Writes one object of each kind with a special rule in the 4.2 layout, checks the raw text, then
// reads it back to see which changes are undone and which are lost.
TEST(OldLayout, RecordsWrittenAndReadBack) {
    TempDir dir;
    DatasetHeader *h = old_header(dir);
    VectorObject *last = nullptr, *first = nullptr;
    auto add = [&](VectorObject *o) { v_add_obj(nullptr, last, o, &last, &first); };
    VectorObject *polygon = nullptr;
    vs_polygon(&polygon);
    KSVDPoint tri[3] = {{0, 0}, {4, 0}, {4, 3}};
    vs_poly_pts(polygon, CoordSys_EN, 3, tri, 0, 0);
    v_set_width(polygon, 5);
    add(polygon);
    VectorObject *p1 = nullptr, *p2 = nullptr;
    // The second corner is written slightly enlarged. The expected numbers fit a thousandth of the
    // larger coordinate of the pair, limited to 1: for 500 and 10 that is 0.5, so 10 becomes 10.5;
    // 8 becomes 8.008; 1200 becomes 1201, not 1201.2.
    vs_point(&p1, CoordSys_EN, 7, 8);
    p1->x2 = 1200;
    p1->y2 = 8;
    add(p1);
    vs_point(&p2, CoordSys_EN, 500, 8);
    p2->x2 = 10;
    add(p2);
    VectorObject *text = nullptr, *turned = nullptr, *vtext = nullptr;
    vs_text(&text, CoordSys_EN, 5, 100, 12);
    vs_string(text, CoordSys_EN, "t", 0);
    add(text);
    vs_text(&turned, CoordSys_EN, 5, 50, 12);
    vs_string(turned, CoordSys_EN, "r", 0);
    v_set_rotation(turned, CoordSys_EN, 90);
    add(turned);
    vs_vtext(&vtext, CoordSys_EN, 10, 20, 10);
    v_set_font(vtext, CoordSys_EN, "Courier", 0);
    vs_string(vtext, CoordSys_EN, "AB", 0);
    v_set_rotation(vtext, CoordSys_EN, 90);
    add(vtext);
    ASSERT_EQ(ep_ksvec(h, first), 0);
    std::string written = read_file(dir.file("old"));
    // Three points are written as four, with the first repeated at the end to close the ring, and
    // width 5 is written as code 2.
    EXPECT_NE(written.find("polygon(,4,[0,0,4,0,4,3,0,0],0,2,1,0)"), std::string::npos) << written;
    EXPECT_NE(written.find("point(,7,8,1201,8.008,0)"), std::string::npos) << written;
    EXPECT_NE(written.find("point(,500,8,10.5,8.008,0)"), std::string::npos) << written;
    // The text was placed at y 100 but is stored at 102, with font code 1 and size code 2. The
    // reader takes the shift back and turns size code 2 into 12.
    EXPECT_NE(written.find("text(,5,102,1,0,2,1,0,0,1[\n\t\"t\"])"), std::string::npos) << written;
    EXPECT_DOUBLE_EQ(text->y, 102); // the object itself moved
    EXPECT_NE(written.find("text(,5,52,1,0,2,1,0,90,1[\n"), std::string::npos) << written;
    ef_ksvec(&last, &first);

    // Read back: the polygon's repeated point goes, the text comes back to its place; a text
    // turned by 90 comes back unturned, a vtext keeps its rotation.
    write_file(dir.file("old.ksv"), "");
    // ep_ksvec wrote the data file alone. ReadDataset starts from the header, so the header must
    // be saved before it can find the records and their 4.2 layout.
    ep_dshdr(h, dir.file("old.ksv").c_str());
    ef_dshdr(h);
    ReadDataset in(dir.file("old.ksv"));
    ASSERT_EQ(in.rc, 0) << KSS_error_text();
    std::vector<VectorObject *> objects = in.objects();
    // Objects come back in the order they were added: polygon, two points, text, turned text,
    // vtext. The indexes below depend on it.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(objects[0]->poly.npts, 3);
    EXPECT_FLOAT_EQ(objects[0]->poly.width, 5);
    EXPECT_DOUBLE_EQ(objects[3]->y, 100);
    EXPECT_FLOAT_EQ(objects[3]->text.size, 12);
    EXPECT_STREQ(objects[3]->text.font, "Courier");
    EXPECT_FLOAT_EQ(objects[4]->text.rotation, 0);
    EXPECT_FLOAT_EQ(objects[5]->text.rotation, 90);
    EXPECT_STREQ(objects[5]->text.first_line->text, "AB");
}

// A record of the old layout has to fit on one line. This one declares five points but breaks
// after the third, so the dataset reports problems, yet the shortened object is still handed over.
TEST(OldLayout, PointsPastTheRecordLineAreRefused) {
    TempDir dir;
    DatasetHeader *h = old_header(dir);
    ep_dshdr(h, dir.file("old.ksv").c_str());
    ef_dshdr(h);
    write_file(dir.file("old"), "poly(,5,[1,1,2,2,3,0\n4,4,5,5],0,0,1,0,0,0).\n");
    ReadDataset in(dir.file("old.ksv"));
    EXPECT_EQ(in.rc, 140);
    ASSERT_NE(in.first, nullptr);
    // The points completed on the line but the last, and the one before when its y is 0.
    EXPECT_EQ(in.first->type, VOBJ_POLY);
    // The line completes (1,1), (2,2) and (3,0). The last is dropped, which leaves 2 instead of
    // the declared 5.
    EXPECT_EQ(in.first->poly.npts, 2);
}

// Little-endian bytes of old binary elements.
struct Bytes {
    std::string s;
    // Appends the low byte first, so 5 becomes 05 00. Bits above the sixteenth are lost. Returning
    // the object lets a whole element be written as one chain of calls.
    Bytes &i16(int v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
        return *this;
    }
    Bytes &i32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return *this;
    }
    Bytes &u8(int v) {
        s += static_cast<char>(v);
        return *this;
    }
    // Copies the double as the host holds it, unlike the integer methods, which fix the byte order
    // themselves. The result is little-endian only on a little-endian host.
    Bytes &f64(double v) {
        char b[8];
        memcpy(b, &v, 8);
        s.append(b, 8);
        return *this;
    }
    // A string is its 16-bit length followed by the characters, with no terminating zero: "label"
    // takes 7 bytes.
    Bytes &str(const std::string &t) {
        i16(static_cast<int>(t.size()));
        s += t;
        return *this;
    }
};

// Each element starts with its kind: 1, 2 or 3, with 5 as the end mark. text_elements holds the
// same elements, and one set of checks serves both, so a change here needs the same change there.
// The cut in EmptyAndDamagedDatasets also depends on these sizes.
std::string binary_elements() {
    Bytes b;
    b.i16(1).i16(0).i32(99).f64(5).f64(1).f64(2).f64(3);        // two-point vector
    b.i16(2).f64(10).f64(20).i16(0).f64(0).f64(0).str("label"); // text ...
    b.f64(M_PI / 2);                                            // ... turned a quarter
    b.i16(3).i16(0).i16(0).u8(1).i16(4);                        // closed chain of 4
    b.f64(0).f64(0).f64(4).f64(0).f64(4).f64(3).f64(0).f64(3);  //
    b.i16(3).i16(0).i16(0).u8(0).i16(1).f64(7).f64(8);          // open chain of one point
    b.i16(5);                                                   // end
    return b.s;
}

std::string text_elements() {
    // One value stands on each line. The comment lines, the blank line before the second element
    // and the remark after 7 are there to show that the reader skips them.
    return "# old elements as text\n"
           "1\n0\n99\n5\n1\n2\n3\n"
           "\n2\n10\n20\n0\n0\n0\n5\n\"label\"\n1.5707963267948966\n"
           "3\n0\n0\n1\n4\n0\n0\n4\n0\n4\n3\n0\n3\n"
           "3\n0\n0\n0\n1\n7 # a comment after the value\n8\n"
           "5\n";
}

TEST(OldElements, DatasetsConvertToObjects) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        DatasetHeader *h =
            kestrum_test::vector_header(dir.file("old"), CoordSys_EN, "WGS84", "NUTM55", "METERS");
        h->vectorinfo.Type = VecType_KSS;
        h->vectorinfo.FileFormat = binary ? VecFormat_BINARY : VecFormat_ASCII;
        write_file(dir.file("old"), binary ? binary_elements() : text_elements());
        VectorObject *last = nullptr, *first = nullptr;
        ASSERT_EQ(eg_ksvec(&last, &first, h, nullptr), 0) << KSS_error_text();
        // A successful read changes the header's type to that of the converted objects. It must be
        // set back to VecType_KSS before the same data file can be read as old elements again.
        EXPECT_EQ(h->vectorinfo.Type, VecType_KSVEC);
        std::vector<VectorObject *> objects;
        for (VectorObject *o = first; o; o = o->next)
            objects.push_back(o);
        // Five records give four objects, because the end mark yields none.
        ASSERT_EQ(objects.size(), 4u);
        const VectorObject *vector = objects[0];
        EXPECT_EQ(vector->type, VOBJ_POLY);
        EXPECT_EQ(vector->x1, 5); // the box as given, not ordered
        EXPECT_EQ(vector->y1, 1);
        EXPECT_EQ(vector->x2, 2);
        EXPECT_EQ(vector->y2, 3);
        EXPECT_EQ(vector->poly.pen, 1);
        EXPECT_EQ(vector->poly.clr[0], 0);
        const VectorObject *text = objects[1];
        EXPECT_EQ(text->type, VOBJ_TEXT);
        EXPECT_STREQ(text->text.first_line->text, "label");
        EXPECT_STREQ(text->text.font, "Courier");
        EXPECT_FLOAT_EQ(text->text.size, 12);
        EXPECT_EQ(text->text.text_tag, 1);
        EXPECT_FLOAT_EQ(text->text.rotation, 90);
        const VectorObject *polygon = objects[2];
        EXPECT_EQ(polygon->type, VOBJ_POLYGON);
        // The closed chain of 4 points becomes a polygon of 5, with the first point repeated at
        // the end.
        ASSERT_EQ(polygon->poly.npts, 5);
        EXPECT_EQ(polygon->poly.pts[4].x, polygon->poly.pts[0].x);
        EXPECT_EQ(polygon->x2, 4);
        EXPECT_EQ(polygon->y2, 3);
        // An open chain of a single point becomes a point object, not a line.
        EXPECT_EQ(objects[3]->type, VOBJ_POINT);
        EXPECT_EQ(objects[3]->x, 7);
        ef_ksvec(&last, &first);

        // Element by element through an open dataset; the end mark is error 140.
        h->vectorinfo.Type = VecType_KSS;
        VectorFile *f = nullptr;
        ASSERT_EQ(eo_vector(&f, h, "r"), 0);
        // clean starts at 0 so that the check for 1 in the loop proves that vg_obj sets it. The
        // sequence counter and the message are optional here and passed as null.
        int got = 0, clean = 0;
        VectorObject *o = nullptr;
        while (vg_obj(f, &o, nullptr, &clean, nullptr)) {
            ++got;
            EXPECT_EQ(clean, 1);
            vf_obj(o);
        }
        EXPECT_EQ(got, 4);
        // The last vg_obj call of the loop has already consumed the end mark, so this call finds
        // no bytes left.
        EXPECT_EQ(ksv_to_ksvec_object(f, &o), 15); // past the end: nothing can be read
        ec_vector(f);
        ef_dshdr(h);
    }
}

TEST(OldElements, EmptyAndDamagedDatasets) {
    TempDir dir;
    DatasetHeader *h =
        kestrum_test::vector_header(dir.file("old"), CoordSys_EN, "WGS84", "NUTM55", "METERS");
    h->vectorinfo.Type = VecType_KSS;
    h->vectorinfo.FileFormat = VecFormat_BINARY;
    // A lone end mark is a valid empty dataset: no error, no objects, and the type is still
    // converted.
    write_file(dir.file("old"), Bytes().i16(5).s);
    VectorObject *last = nullptr, *first = nullptr;
    EXPECT_EQ(eg_ksvec(&last, &first, h, nullptr), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(h->vectorinfo.Type, VecType_KSVEC);

    // Cut in the middle of an element: what came before it is kept, with error 15.
    std::string cut = binary_elements().substr(0, 60);
    // The first element takes 2 + 2 + 4 + 4 * 8 = 40 bytes, so 60 bytes keep it whole and stop 20
    // bytes into the text element, before its string.
    write_file(dir.file("old"), cut);
    h->vectorinfo.Type = VecType_KSS;
    EXPECT_EQ(eg_ksvec(&last, &first, h, nullptr), 15);
    ASSERT_NE(first, nullptr);
    // Equal ends mean that the list holds exactly one object.
    EXPECT_EQ(first, last);
    ef_ksvec(&last, &first);
    // An element kind that does not exist.
    write_file(dir.file("old"), Bytes().i16(4).i16(5).s);
    h->vectorinfo.Type = VecType_KSS;
    // The end mark behind the unknown kind 4 does not help: the read stops at the kind itself,
    // with the same error as a cut file.
    EXPECT_EQ(eg_ksvec(&last, &first, h, nullptr), 15);
    EXPECT_EQ(first, nullptr);
    // A missing data file.
    h->vectorinfo.Type = VecType_KSS;
    safe_free(h->DataFile);
    h->DataFile = strsave(dir.file("absent").c_str());
    EXPECT_EQ(eg_ksvec(&last, &first, h, nullptr), 1);
    // When the data file cannot be opened, the header keeps its old type.
    EXPECT_EQ(h->vectorinfo.Type, VecType_KSS);
    ef_dshdr(h);
}

TEST(OldElements, DeepCopiesOwnTheirBodies) {
    // Text: the copy's string is its own.
    auto *text = static_cast<Text *>(malloc_or_die(sizeof(Text)));
    text->position = {1.5, -2.5};
    text->attribute = 7;
    text->value1 = 3;
    text->value2 = 4;
    text->text = strsave("label");
    text->angle = 0.25;
    auto *source = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    source->type = VecObj_Text;
    source->body = text;
    source->word = 42;
    // The source points at itself, so a copy that took over the links would show up as non-null
    // next and prev below.
    source->next = source->prev = source; // links are never copied
    VecObj *copy = nullptr;
    cp_vecobj(&copy, source);
    source->next = source->prev = nullptr;
    // The source goes before the copy is examined, so a string shared between them would already
    // be released when it is compared. ef_vecobj also sets the caller's pointer to null.
    ef_vecobj(&source);
    EXPECT_EQ(source, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, VecObj_Text);
    EXPECT_EQ(copy->word, 42);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->prev, nullptr);
    const auto *t = static_cast<const Text *>(copy->body);
    EXPECT_STREQ(t->text, "label");
    EXPECT_EQ(t->position.x, 1.5);
    EXPECT_EQ(t->attribute, 7);
    EXPECT_EQ(t->angle, 0.25);
    ef_vecobj(&copy);

    // Line segments: three points in order, and an empty chain.
    for (int points : {3, 0}) {
        // Nothing below sets first for an empty chain, or next in the last node. The list ends
        // properly only because malloc_or_die is relied on to return zeroed memory.
        auto *segs = static_cast<LineSegs *>(malloc_or_die(sizeof(LineSegs)));
        segs->line_type = 2;
        segs->attribute = -3;
        segs->closed = 1;
        // tail holds the address of the link to fill next, first the head and then each node's
        // next, so nodes are appended in order without a special case for the first: (0,0),
        // (1,10), (2,20).
        Point2DNode **tail = &segs->first;
        for (int i = 0; i < points; ++i) {
            auto *n = static_cast<Point2DNode *>(malloc_or_die(sizeof(Point2DNode)));
            n->point = {double(i), double(10 * i)};
            *tail = n;
            tail = &n->next;
        }
        VecObj src{VecObj_LineSegs, segs, nullptr, nullptr, 0};
        VecObj *c = nullptr;
        cp_vecobj(&c, &src);
        const auto *cs = static_cast<const LineSegs *>(c->body);
        EXPECT_EQ(cs->line_type, 2);
        EXPECT_EQ(cs->attribute, -3);
        EXPECT_EQ(cs->closed, 1);
        int i = 0;
        for (const Point2DNode *n = cs->first; n; n = n->next, ++i) {
            EXPECT_EQ(n->point.x, i);
            EXPECT_EQ(n->point.y, 10 * i);
        }
        EXPECT_EQ(i, points);
        // ef_vecobj releases the element along with its body, so it cannot be given the local src.
        // A heap copy of src takes over segs and its nodes instead.
        VecObj *owned = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
        *owned = src;
        ef_vecobj(&owned);
        EXPECT_NE(c->body, segs);
        ef_vecobj(&c);
    }

    // Two-point vector copied byte for byte; an unknown type gets no body.
    Vector2D v{1, 99, {1, 2}, {3, 4}};
    // Source and body are both locals here, so only the copy may be passed to ef_vecobj.
    VecObj vsrc{VecObj_Vector2D, &v, nullptr, nullptr, 5};
    VecObj *vc = nullptr;
    cp_vecobj(&vc, &vsrc);
    EXPECT_EQ(memcmp(vc->body, &v, sizeof v), 0);
    EXPECT_NE(vc->body, &v);
    ef_vecobj(&vc);
    // The body is non-null but its type is unknown, so cp_vecobj keeps the type and leaves the
    // body null. ef_vecobj has to accept such an element, and a null argument as well.
    VecObj odd{4, &v, nullptr, nullptr, 0};
    cp_vecobj(&vc, &odd);
    EXPECT_EQ(vc->body, nullptr);
    EXPECT_EQ(vc->type, 4);
    ef_vecobj(&vc);
    ef_vecobj(nullptr);
}

} // namespace
