// The old element format in both types: binary and text forms of every element, the text
// stream's comments and blank lines, long lines and strings, the end of a stream, refused types
// and modes, and datasets opened for reading and writing.

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_file.h"
#include "test_support.h"
#include "vector/element_stream.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using kestrum::vector::eio_over_stream;
using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// A stream in memory: what a writing handle wrote, or a reading handle over a text.
struct Memory {
    // open_memstream() puts the buffer and its length into these two when the stream is flushed or
    // closed. A reader sets data itself and leaves size at 0, so text() is for writers.
    char *data = nullptr;
    size_t size = 0;
    EioHandle *h = nullptr;
    static Memory writer(int type, int coordtype) {
        Memory m;
        FILE *f = open_memstream(&m.data, &m.size);
        m.h = eio_over_stream(f, EIO_WRITE, type, coordtype);
        return m;
    }
    static Memory reader(const std::string &text, int type, int coordtype) {
        Memory m;
        // The text is copied because fmemopen() reads straight from the buffer, which has to last
        // as long as the handle. The extra byte keeps the allocation from being empty; the stream
        // ends at text.size(), and null bytes in binary data count like others.
        m.data = static_cast<char *>(malloc(text.size() + 1));
        memcpy(m.data, text.data(), text.size());
        FILE *f = fmemopen(m.data, text.size(), "r");
        m.h = eio_over_stream(f, EIO_READ, type, coordtype);
        return m;
    }
    std::string text() {
        fflush(h->file);
        return std::string(data, size);
    }
    ~Memory() {
        // The handle is closed first, since its stream still uses the buffer.
        ec_old_vector(h);
        free(data);
    }
};

// Zeroed C memory, because ef_vecobj() and ef_veclist() release these lists. Calls nest from the
// tail: node(1, 2, node(3, 4)) is the chain (1, 2), (3, 4).
Point2DNode *node(double x, double y, Point2DNode *next = nullptr) {
    auto *n = static_cast<Point2DNode *>(calloc(1, sizeof(Point2DNode)));
    n->point = {x, y};
    n->next = next;
    return n;
}

VecObj *element(int type, void *body) {
    auto *e = static_cast<VecObj *>(calloc(1, sizeof(VecObj)));
    e->type = type;
    e->body = body;
    return e;
}

// A list of one element of each kind, in EN coordinates whose six-decimal forms are exact.
VecList sample_list() {
    auto *v = static_cast<Vector2D *>(calloc(1, sizeof(Vector2D)));
    *v = Vector2D{3, -7, {500000.25, 6000000.5}, {500100.125, 6000100}};
    auto *t = static_cast<Text *>(calloc(1, sizeof(Text)));
    t->position = {500010, 6000020.75};
    t->attribute = -2;
    t->value1 = 1.5;
    t->value2 = -0.25;
    t->text = strdup("a \"quoted\" back\\slash");
    t->angle = 0.5;
    auto *l = static_cast<LineSegs *>(calloc(1, sizeof(LineSegs)));
    l->line_type = 1;
    l->attribute = 9;
    l->closed = 1;
    l->first = node(1, 2, node(3, 4, node(5, 6)));
    VecList list{};
    VecObj *elements[] = {element(VecObj_Vector2D, v), element(VecObj_Text, t),
                          element(VecObj_LineSegs, l)};
    // Appends in order. An empty list has no last element, so the first one becomes its head;
    // calloc() has already set the open ends to null.
    for (VecObj *e : elements) {
        e->prev = list.last;
        if (list.last)
            list.last->next = e;
        else
            list.first = e;
        list.last = e;
    }
    return list;
}

// A binary dataset "old" in an EN space holding `list`; its header.
DatasetHeader *old_dataset(const TempDir &dir, VecList &list) {
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, dir.file("old").c_str());
    h->coordspace.coordinate_type = CoordSys_EN;
    h->vectorinfo.FileFormat = VecFormat_BINARY;
    EioHandle *w = nullptr;
    // The conventions differ: opening and closing return 0 on success, the eio_ readers and
    // writers of values return 1. The caller keeps the list and releases the header with
    // ef_dshdr().
    EXPECT_EQ(eow_old_vector(&w, h), 0);
    EXPECT_EQ(eio_VecList(w, &list), 1);
    EXPECT_EQ(ec_old_vector(w), 0);
    return h;
}

TEST(ElementStream, BinaryToTextToBinaryIsByteForByteTheSame) {
    TempDir dir;
    VecList list = sample_list();
    DatasetHeader *h = old_dataset(dir, list);
    // From here the file alone holds the elements, so what is read back cannot come from the list
    // in memory.
    ef_veclist(&list);
    EioHandle *w = nullptr;
    const std::string first = read_file(dir.file("old"));
    // Binary to text.
    EioHandle *r = nullptr;
    ASSERT_EQ(eor_old_vector(&r, h), 0);
    VecList read{};
    ASSERT_EQ(eio_VecList(r, &read), 1);
    ec_old_vector(r);
    // The header's FileFormat decides the form for reading as well as writing, so it changes only
    // after the binary reader is closed.
    h->vectorinfo.FileFormat = VecFormat_ASCII;
    ASSERT_EQ(eow_old_vector(&w, h), 0);
    ASSERT_EQ(eio_VecList(w, &read), 1);
    ec_old_vector(w);
    ef_veclist(&read);
    const std::string text = read_file(dir.file("old"));
    EXPECT_NE(text.find("\"a \\\"quoted\\\" back\\\\slash\"\n"), std::string::npos) << text;
    // Six decimals are written and trailing zeros dropped: 500000.250000 becomes 500000.25.
    EXPECT_NE(text.find("500000.25\n6000000.5\n"), std::string::npos);
    // Text to binary.
    ASSERT_EQ(eor_old_vector(&r, h), 0);
    ASSERT_EQ(eio_VecList(r, &read), 1);
    ec_old_vector(r);
    h->vectorinfo.FileFormat = VecFormat_BINARY;
    ASSERT_EQ(eow_old_vector(&w, h), 0);
    ASSERT_EQ(eio_VecList(w, &read), 1);
    ec_old_vector(w);
    ef_veclist(&read);
    write_file(dir.file("first"), first);
    int status = -1;
    kestrum_test::command_output("cmp " + kestrum_test::shell_quote(dir.file("first")) + " " +
                                     kestrum_test::shell_quote(dir.file("old")),
                                 status);
    EXPECT_EQ(status, 0);
    ef_dshdr(h);
}

// A save whose writes fail part-way, or whose file cannot be completed, reports the failure and
// leaves the file it would have replaced as it was, with nothing beside it.
TEST(ElementStream, ASaveThatFailsLeavesThePreviousFile) {
    TempDir dir;
    VecList list = sample_list();
    DatasetHeader *h = old_dataset(dir, list);
    const std::string previous = read_file(dir.file("old"));
    // A chain of 20000 points: 320 KiB, where files may not grow past 64 KiB.
    Point2DNode *chain = static_cast<LineSegs *>(list.last->body)->first;
    // Each node goes in front of the last, so the original three points stay at the tail and the
    // new head is stored back below.
    for (int i = 0; i < 20000; ++i)
        chain = node(i, -i, chain);
    static_cast<LineSegs *>(list.last->body)->first = chain;
    for (int format : {VecFormat_BINARY, VecFormat_ASCII}) {
        SCOPED_TRACE(format);
        h->vectorinfo.FileFormat = format;
        const int rc = kestrum_test::run_with_file_size_limit(64 << 10, [&] {
            EioHandle *out = nullptr;
            if (eow_old_vector(&out, h) != 0)
                return 100;
            // The result is not looked at here: the failed writes must still be reported by
            // ec_old_vector(), as 5. A 100 would mean that the file did not open.
            eio_VecList(out, &list);
            return ec_old_vector(out);
        });
        EXPECT_EQ(rc, 5);
        EXPECT_EQ(read_file(dir.file("old")), previous);
        EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"old"});
    }
    ef_veclist(&list);
    ef_dshdr(h);
}

TEST(ElementStream, BinaryLineSegsOfTwoRawPointsTakeFortyOneBytes) {
    Memory m = Memory::writer(EIO_BINARY, CoordSys_RAW);
    auto *l = static_cast<LineSegs *>(calloc(1, sizeof(LineSegs)));
    l->first = node(1, 2, node(3, 4));
    VecObj *e = element(VecObj_LineSegs, l);
    ASSERT_EQ(eio_VecObj(m.h, e), 1);
    // The two points take 2 * 16 = 32 bytes; the other 9 hold the element type, the three fields
    // and the point count.
    EXPECT_EQ(m.text().size(), 41u);
    ef_vecobj(&e);
    EXPECT_EQ(e, nullptr);
    Memory empty = Memory::writer(EIO_BINARY, CoordSys_RAW);
    VecList none{};
    ASSERT_EQ(eio_VecList(empty.h, &none), 1);
    // An empty list is just the end mark 5, in two bytes with the low one first. The length is
    // given because the second byte is null.
    EXPECT_EQ(empty.text(), std::string("\x05\x00", 2));
}

TEST(ElementStream, TextFormsOfValues) {
    Memory m = Memory::writer(EIO_TEXT, CoordSys_RAW);
    // A whole number keeps one decimal, and 1e-7 vanishes at six decimals, leaving 0.0.
    for (double v : {3.0, 0.5, 1e-7, -0.25})
        eio_double(m.h, &v);
    int8_t small = -5;
    eio_INT8(m.h, &small);
    // Above the signed 32-bit maximum of 2147483647, so a signed conversion would show as a
    // negative number.
    uint32_t big = 4000000000u;
    eio_UINT32(m.h, &big);
    // The length line counts 3 characters, without the backslash added before the quote.
    char *s = strdup("a\"b");
    eio_STRING(m.h, &s);
    free(s);
    EXPECT_EQ(m.text(), "3.0\n0.5\n0.0\n-0.25\n-5\n4000000000\n3\n\"a\\\"b\"\n");
}

TEST(ElementStream, TextStreamSkipsBlankAndCommentLines) {
    Memory m = Memory::reader("\n   \n# a comment\n\t12 # the value\n#\n  0x1f\n\n\"x # y\"\n"
                              "  3.25e1\n",
                              EIO_TEXT, CoordSys_RAW);
    int32_t i = 0;
    uint8_t b = 0;
    double d = 0;
    ASSERT_EQ(eio_INT32(m.h, &i), 1);
    EXPECT_EQ(i, 12);
    ASSERT_EQ(eio_UINT8(m.h, &b), 1);
    EXPECT_EQ(b, 0x1f);
    // A quoted token keeps its "#"; a string needs its length line first, so read the token
    // as a string of length 5 by hand.
    char *text = nullptr;
    Memory s = Memory::reader("5\n\"x # y\"\n", EIO_TEXT, CoordSys_RAW);
    ASSERT_EQ(eio_STRING(s.h, &text), 1);
    EXPECT_STREQ(text, "x # y");
    free(text);
    int32_t skip = 0;
    // Reads past the quoted line so that the next value is 3.25e1; its own result does not matter.
    eio_INT32(m.h, &skip); // the quoted line
    ASSERT_EQ(eio_double(m.h, &d), 1);
    EXPECT_EQ(d, 32.5);
    // At the end of a text stream error 14 is recorded.
    EXPECT_EQ(eio_double(m.h, &d), 0);
    EXPECT_EQ(KSS_error.code, 14);
}

TEST(ElementStream, LongLinesAndStringsAreReadWhole) {
    const std::string long_text(3000, 'q');
    Memory m = Memory::reader("3000\n\"" + long_text + "\"\n" + std::string(900, ' ') + "7\n",
                              EIO_TEXT, CoordSys_RAW);
    char *s = nullptr;
    ASSERT_EQ(eio_STRING(m.h, &s), 1);
    EXPECT_EQ(std::string(s), long_text);
    free(s);
    int16_t v = 0;
    ASSERT_EQ(eio_INT16(m.h, &v), 1);
    EXPECT_EQ(v, 7);
}

TEST(ElementStream, LatLongPointsAreLongitudeFirstInMemory) {
    for (int type : {EIO_BINARY, EIO_TEXT}) {
        Memory w = Memory::writer(type, CoordSys_LL);
        // The stream holds latitude first; in memory x is the longitude, so the 10 read first ends
        // up in y.
        double lat = 10, lon = 20;
        eio_double(w.h, &lat);
        eio_double(w.h, &lon);
        Memory r = Memory::reader(w.text(), type, CoordSys_LL);
        Point2D p{};
        ASSERT_EQ(eio_Point2D(r.h, &p), 1);
        EXPECT_EQ(p.x, 20);
        EXPECT_EQ(p.y, 10);
    }
    // Both numbers could be read, but 7 is no known coordinate type, which is error 17.
    Memory odd = Memory::reader("1\n2\n", EIO_TEXT, 7);
    Point2D p{};
    EXPECT_EQ(eio_Point2D(odd.h, &p), 0);
    EXPECT_EQ(KSS_error.code, 17);
}

TEST(ElementStream, UnknownElementTypeIsErrorFifteen) {
    for (int type : {EIO_BINARY, EIO_TEXT}) {
        // The 4 is followed by the end mark 5. The reader must refuse it rather than skip on to
        // the end and report an empty list.
        const std::string data = type == EIO_BINARY ? std::string("\x04\x00\x05\x00", 4) : "4\n5\n";
        Memory m = Memory::reader(data, type, CoordSys_RAW);
        VecObj *e = nullptr;
        // get_vecobj() returns the error code itself, while eio_VecList() below turns the same
        // failure into 0.
        EXPECT_EQ(get_vecobj(m.h, &e), 15);
        EXPECT_EQ(e, nullptr);
        EXPECT_NE(strstr(KSS_error_text(), "4"), nullptr);
        Memory list = Memory::reader(data, type, CoordSys_RAW);
        VecList l{};
        EXPECT_EQ(eio_VecList(list.h, &l), 0);
        ef_veclist(&l);
    }
}

TEST(ElementStream, BinaryEndOfFileRecordsNothing) {
    Memory m = Memory::reader(std::string("\x01", 1), EIO_BINARY, CoordSys_RAW);
    // One byte is there where two are needed. The code is cleared first because it keeps the last
    // error; unlike the text stream's error 14, a short binary read leaves it at 0.
    KSS_error.code = 0;
    int16_t v = 0;
    EXPECT_EQ(eio_INT16(m.h, &v), 0);
    EXPECT_EQ(KSS_error.code, 0);
}

TEST(ElementStream, OpeningRefusesBadModesTypesAndFiles) {
    EioHandle *h = nullptr;
    // The mode and type are checked before the file is opened, and a refused call leaves the
    // handle null.
    EXPECT_EQ(eio_open(&h, "x", 3, EIO_BINARY), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Bad eio_open() mode"), nullptr);
    EXPECT_EQ(eio_open(&h, "x", EIO_READ, 3), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Bad eio_open() type"), nullptr);
    EXPECT_EQ(h, nullptr);
    TempDir dir;
    EXPECT_EQ(eio_open(&h, dir.file("missing").c_str(), EIO_READ, EIO_TEXT), 1);
    EXPECT_EQ(h, nullptr);
}

TEST(ElementDataset, ReadingLeavesTheFileAndWritingStartsEmpty) {
    TempDir dir;
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, dir.file("old").c_str());
    h->coordspace.coordinate_type = CoordSys_RAW;
    h->vectorinfo.Type = VecType_KSS;
    h->vectorinfo.FileFormat = VecFormat_ASCII;
    // Each element starts with its type. The vector is 1, two fields and two points; the chain is
    // 3, three fields, the count 2 and its points; 5 ends the list.
    const std::string data = "1\n0\n0\n0\n0\n10\n10\n"     // a two-point vector
                             "3\n0\n0\n0\n2\n1\n1\n2\n2\n" // an open chain
                             "5\n";
    write_file(dir.file("old"), data);
    VectorFile *f = nullptr;
    ASSERT_EQ(eo_vector(&f, h, "r"), 0);
    VectorObject *o = nullptr;
    ASSERT_EQ(vg_next_object(&o, f), 0);
    EXPECT_EQ(o->type, VOBJ_POLY);
    EXPECT_EQ(o->poly.pts[1].x, 10);
    vf_obj(o);
    ASSERT_EQ(vg_next_object(&o, f), 0);
    EXPECT_EQ(o->poly.npts, 2);
    vf_obj(o);
    EXPECT_EQ(vg_next_object(&o, f), 5);
    ec_vector(f);
    EXPECT_EQ(read_file(dir.file("old")), data);
    ASSERT_EQ(eo_vector(&f, h, "w"), 0);
    // Closing without having written an object leaves the file empty: opening to write discards
    // the old elements, and no end mark is added.
    ec_vector(f);
    EXPECT_EQ(read_file(dir.file("old")), "");
    h->vectorinfo.Type = VecType_UNKNOWN;
    EXPECT_EQ(eo_vector(&f, h, "r"), 8);
    ef_dshdr(h);
}

} // namespace
