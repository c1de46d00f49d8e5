// The DLG reader on hand-made DLG-3 files in the standard format, the optional format in fixed
// records and the optional format with line ends: nodes become points and lines poly lines.

#include "kestrum/platform/memory.h"
#include "kestrum/vector/dlg.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::TempDir;

// A record with fields at fixed columns, numbers right-aligned in their width.
struct Record {
    std::string s;
    // Columns count from 0. A value longer than width is written whole and runs into the next
    // columns. The record grows with blanks as needed and text beyond the field stays, so fields
    // may be set in any order. As an example, num(8, 10) puts four blanks and 10 in columns 8 to
    // 13.
    Record &at(int column, const std::string &value, int width = 0) {
        std::string v = width > static_cast<int>(value.size())
                            ? std::string(width - value.size(), ' ') + value
                            : value;
        if (s.size() < column + v.size())
            s.resize(column + v.size(), ' ');
        s.replace(column, v.size(), v);
        return *this;
    }
    Record &num(int column, long value, int width = 6) {
        return at(column, std::to_string(value), width);
    }
};

enum class Layout { standard, fixed, line_ends, crlf_ends };

// A DLG file of the layout: records of 144 or 80 characters, or lines.
struct DlgFile {
    Layout layout;
    std::string text;
    void add(const Record &r) {
        std::string s = r.s;
        // Line layouts lose their trailing blanks, so an empty Record becomes an empty line and a
        // record can end before its last fields. The other layouts have no line ends and depend on
        // the exact length; resize also cuts longer text.
        if (layout == Layout::line_ends || layout == Layout::crlf_ends) {
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            text += s + (layout == Layout::crlf_ends ? "\r\n" : "\n");
        } else {
            s.resize(layout == Layout::standard ? 144 : 80, ' ');
            text += s;
        }
    }
};

// Four decimals keep the largest value used here, 15000.0000, at 10 characters, within the
// 12-column fields.
std::string real(double v) {
    char b[32];
    snprintf(b, sizeof b, "%.4f", v);
    return b;
}

// Header of the optional format: the transformation x' = x + 1000, y' = y + 2000.
void optional_header(DlgFile &f, bool identity = false) {
    // The order of these records matters. The transformation has to be the tenth, after four
    // heading records and five of zeros, and the four corners and the category come after it.
    f.add(Record().at(0, "USGS-NMD DLG DATA - CHARACTER FORMAT - 09-29-82 VERSION"));
    f.add(Record().at(0, "TEST QUAD, XX").at(41, "1982").at(52, "24000"));
    f.add(Record().at(0, "HYPSOGRAPHY OVERLAY"));
    // The record closes with 4 and 1, which agree with the four corner records and the one
    // category record below; they have to be changed together. 0.25000000000D+01 is 2.5 in D
    // notation.
    f.add(Record()
              .num(0, 3)
              .num(6, 1)
              .num(12, 55)
              .num(18, 2)
              .at(24, "0.25000000000D+01", 18)
              .num(42, 4)
              .num(48, 0)
              .num(54, 4)
              .num(60, 1));
    for (int r = 0; r < 5; ++r)
        f.add(Record().at(0, "0.0", 24).at(24, "0.0", 24).at(48, "0.0", 24));
    // With identity set, just the first of four 18-column fields is written, and the reader
    // answers such a short record with the identity. That needs a layout with line ends, since
    // fixed records are filled to 80. The other branch mixes notations: 0.1D+04 is 0.1 x 10000 =
    // 1000.
    if (identity)
        f.add(Record().at(0, "1.0", 18));
    else
        f.add(Record()
                  .at(0, "0.10000000000D+01", 18)
                  .at(18, "0.0", 18)
                  .at(36, "0.1D+04", 18)
                  .at(54, "2000.0", 18));
    for (const char *label : {"SW", "NW", "NE", "SE"})
        f.add(Record()
                  .at(0, label)
                  .at(6, "45.0", 12)
                  .at(18, "-120.0", 18)
                  .at(36, "0.0", 12)
                  .at(48, "0.0", 12));
    f.add(Record().at(0, "HYPSOGRAPHY").num(20, 20, 4).num(24, 3).num(30, 7).num(56, 9).num(62, 9));
}

// Header of the standard format: the transformation x' = 2x, y' = 2y + 10.
void standard_header(DlgFile &f) {
    // The year at column 41 is what makes dlg_gets settle on layout 1.
    f.add(Record().at(0, "TEST QUAD, XX").at(41, "1983,     ").at(52, "24000"));
    f.add(Record().num(0, 3).num(6, 1).num(12, 55));
    // A blank record still takes its 144 bytes and holds the place of those after it.
    f.add(Record());
    f.add(Record().num(96, 2).at(102, "2.5", 24));
    f.add(Record());
    f.add(Record());
    // Four 24-column numbers: scale 2, cross term 0, x shift 0 and y shift 10. Node (10, 20) lands
    // on (20, 50).
    f.add(Record().at(0, "2.0", 24).at(24, "0.0", 24).at(48, "0.0", 24).at(72, "10.0", 24));
    Record cp;
    // Each corner takes 14 columns, a two-letter label and two 6-column integers; the last one
    // covers columns 42 to 55.
    for (int i = 0; i < 4; ++i)
        cp.at(14 * i, "SW").num(14 * i + 2, 100 * i).num(14 * i + 8, 200 * i);
    f.add(cp);
    f.add(Record().num(0, 1));
    f.add(Record().at(0, "HYPSOGRAPHY").num(20, 20).num(26, 3));
}

// Data: node 700 with two lines, an area, a line of `pairs` points with attribute pairs (1, 2)
// and (3, 4), and the end.
void data(DlgFile &f, int pairs) {
    // Both branches write the same elements in different columns. Standard coordinates are
    // 6-column integers, optional ones 12-column reals.
    bool std_format = f.layout == Layout::standard;
    if (std_format) {
        // Column 20 announces the two lines listed in the next record, and the 0 in column 26 that
        // no attribute record follows. Such counts have to agree with the records added after
        // them.
        f.add(Record().at(0, "N").num(2, 700).num(8, 10).num(14, 20).num(20, 2).num(26, 0));
        f.add(Record().num(0, 1).num(6, 2));
        f.add(Record().at(0, "A").num(2, 1).num(8, 5).num(14, 5).num(20, 1).num(26, 0));
        f.add(Record().num(0, -1));
        // Column 32 holds the number of coordinate pairs and column 38 the number of attribute
        // pairs; their records follow in that order.
        f.add(Record()
                  .at(0, "L")
                  .num(2, 5)
                  .num(8, 700)
                  .num(14, 700)
                  .num(20, 1)
                  .num(26, 2)
                  .num(32, pairs)
                  .num(38, 2));
        // A 144-character record holds 12 pairs of 12 columns. 5000 pairs take 417 records, the
        // last with 8 pairs, where the second condition of the inner loop stops.
        for (int i = 0; i < pairs; i += 12) {
            Record r;
            for (int k = 0; k < 12 && i + k < pairs; ++k)
                r.num(12 * k, i + k).num(12 * k + 6, 3 * (i + k));
            f.add(r);
        }
        f.add(Record().num(0, 1).num(6, 2).num(12, 3).num(18, 4));
    } else {
        f.add(Record()
                  .at(0, "N")
                  .num(1, 700, 5)
                  .at(6, real(10), 12)
                  .at(18, real(20), 12)
                  .num(36, 2)
                  .num(48, 0));
        f.add(Record().num(0, 1).num(6, 2));
        // Unlike the standard area above, this one has 2 coordinate pairs (column 42), so their
        // record comes between the area and its line list.
        f.add(Record()
                  .at(0, "A")
                  .num(1, 1, 5)
                  .at(6, real(5), 12)
                  .at(18, real(5), 12)
                  .num(36, 1)
                  .num(42, 2)
                  .num(48, 0));
        f.add(Record()
                  .at(0, real(1), 12)
                  .at(12, real(1), 12)
                  .at(24, real(2), 12)
                  .at(36, real(2), 12));
        f.add(Record().num(0, -1));
        f.add(Record()
                  .at(0, "L")
                  .num(1, 5, 5)
                  .num(6, 700)
                  .num(12, 700)
                  .num(18, 1)
                  .num(24, 2)
                  .num(42, pairs)
                  .num(48, 2));
        // Three pairs of 24 columns fit in 80. Even 4 pairs run into a second record, so the short
        // files test continuation too; 5000 pairs need 1667 records.
        for (int i = 0; i < pairs; i += 3) {
            Record r;
            for (int k = 0; k < 3 && i + k < pairs; ++k)
                r.at(24 * k, real(i + k), 12).at(24 * k + 12, real(3 * (i + k)), 12);
            f.add(r);
        }
        f.add(Record().num(0, 1).num(6, 2).num(12, 3).num(18, 4));
    }
    // At the end record the reader returns 0, which stops the loop in read_file.
    f.add(Record().at(0, "E"));
}

// Collects what read_file finds and owns it: the destructor frees the objects, then what state
// holds. A copy would free them again, so it is passed by reference. A layout or header of -1
// means that read_file did not get that far.
struct Read {
    int layout = -1;
    int header = -1;
    std::vector<int> kinds;
    std::vector<VectorObject *> objects;
    std::string errors;
    // Zeroed from the start because the destructor calls free_dlg even if read_file gives up
    // before init_dlg.
    DlgInfo state{};
    ~Read() {
        for (VectorObject *o : objects)
            vf_obj(o);
        free_dlg(&state);
    }
};

// Takes a file through the whole sequence: reset, init_dlg, header, then elements until kind 0.
// Layouts 0 and 2 share their readers and layout 1 has its own. Results go into r because ASSERT
// needs a function that returns void.
void read_file(const std::string &path, Read &r) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Room for the longest record, 144 characters, and the terminator.
    std::vector<char> buffer(145);
    r.errors = kestrum_test::capture_library_errors([&] {
        ASSERT_NE(dlg_gets(buffer.data(), 0, fd), nullptr);
        r.layout = haveSTD;
        init_dlg(&r.state);
        r.header = haveSTD == 1 ? read_std_dlg_head(fd, &r.state) : read_dlg_head(fd, &r.state);
        // This leaves just the lambda: the descriptor is still closed below, and r.header tells
        // the caller of the failure.
        if (r.header != 0)
            return;
        // Kinds are 1 for a node, 2 for an area, 3 for a line and 4 for other records; 2 and 4
        // make no object here. The converters take the element from state, so it has to be
        // converted before the next read.
        for (;;) {
            int kind = haveSTD == 1 ? read_std_ascii_dlg(fd, &r.state, 0)
                                    : read_ascii_dlg(fd, &r.state, 0);
            if (kind == 0)
                break;
            r.kinds.push_back(kind);
            VectorObject *o = nullptr;
            if (kind == 1)
                convert_node2point(&o, &r.state, 0);
            else if (kind == 3)
                convert_line2poly(&o, &r.state, 0);
            if (o)
                r.objects.push_back(o);
        }
    });
    close(fd);
}

TEST(Dlg, ThreeLayoutsReadNodesAsPointsAndLinesAsPolys) {
    struct Case {
        Layout layout;
        int have_std;
        // No term links x to y, because both headers have zero there.
        double ax, bx, by; // ground x = ax * x + bx, ground y = ax * y + by
    } cases[] = {{Layout::standard, 1, 2, 0, 10},
                 {Layout::fixed, 0, 1, 1000, 2000},
                 {Layout::line_ends, 2, 1, 1000, 2000},
                 {Layout::crlf_ends, 2, 1, 1000, 2000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.have_std);
        DlgFile f{c.layout, {}};
        if (c.layout == Layout::standard)
            standard_header(f);
        else
            optional_header(f);
        data(f, 4);
        TempDir dir;
        kestrum_test::write_file(dir.file("t.dlg"), f.text);
        Read r;
        read_file(dir.file("t.dlg"), r);
        EXPECT_EQ(r.layout, c.have_std);
        ASSERT_EQ(r.header, 0) << r.errors;
        EXPECT_STREQ(r.state.name, "TEST QUAD, XX                           ");
        EXPECT_EQ(r.state.n_categories, 1);
        EXPECT_EQ(r.state.n_control_points, 4);
        // The end record's 0 is not stored. The area makes no object, hence two objects for three
        // kinds.
        EXPECT_EQ(r.kinds, (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(r.objects.size(), 2u);
        const VectorObject *node = r.objects[0];
        EXPECT_EQ(node->type, VOBJ_POINT);
        EXPECT_DOUBLE_EQ(node->x, c.ax * 10 + c.bx);
        EXPECT_DOUBLE_EQ(node->y, c.ax * 20 + c.by);
        EXPECT_STREQ(node->attrib, "Node #700");
        EXPECT_EQ(node->point.pen, 1);
        EXPECT_EQ(node->point.clr[0], -1);
        EXPECT_EQ(r.state.n_node_lines, 2);
        EXPECT_EQ(r.state.node_lines[1], 2);
        EXPECT_EQ(r.state.max_node_id, 700);
        EXPECT_EQ(r.state.node_id_capacity, 1024); // grown so that id 700 fits
        const VectorObject *line = r.objects[1];
        EXPECT_EQ(line->type, VOBJ_POLY);
        ASSERT_EQ(line->poly.npts, 4);
        // Point i was written as (i, 3i). Point 3 becomes (6, 28) in the standard file and (1003,
        // 2009) in the others.
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(line->poly.pts[i].x, c.ax * i + c.bx);
            EXPECT_DOUBLE_EQ(line->poly.pts[i].y, c.ax * 3 * i + c.by);
        }
        // Each attribute pair brings its own closing comma, so the text ends in one.
        EXPECT_STREQ(line->attrib,
                     "Line #5 - Attributes: (Major: 1 Minor: 2),(Major: 3 Minor: 4),");
        EXPECT_FLOAT_EQ(line->poly.width, 1);
        // Both coordinates rise along this line, so its first and last points are also the corners
        // of its box; the checks hold for either reading of x1 and y2.
        EXPECT_EQ(line->x1, line->poly.pts[0].x);
        EXPECT_EQ(line->y2, line->poly.pts[3].y);
    }
}

TEST(Dlg, LinesHoldAtMost5000Pairs) {
    for (Layout layout : {Layout::standard, Layout::fixed}) {
        for (int pairs : {5000, 5001}) {
            SCOPED_TRACE(pairs);
            DlgFile f{layout, {}};
            if (layout == Layout::standard)
                standard_header(f);
            else
                optional_header(f);
            data(f, pairs);
            TempDir dir;
            kestrum_test::write_file(dir.file("t.dlg"), f.text);
            Read r;
            // The refused line's coordinate records are announced as unknown lines.
            kestrum_test::capture_library_output([&] { read_file(dir.file("t.dlg"), r); });
            ASSERT_EQ(r.header, 0);
            if (pairs == 5000) {
                ASSERT_EQ(r.objects.size(), 2u);
                EXPECT_EQ(r.objects[1]->poly.npts, 5000);
                // The limit is inclusive. The last point has y = 3 x 4999 = 14997 in the file,
                // which maps to 30004 in the standard layout and 16997 in the fixed one.
                EXPECT_DOUBLE_EQ(r.objects[1]->poly.pts[4999].y,
                                 layout == Layout::standard ? 2 * 3 * 4999 + 10 : 3 * 4999 + 2000);
            } else {
                EXPECT_NE(r.errors.find(layout == Layout::standard
                                            ? "ERROR: Too many coordinates for a single line.L 5\n"
                                            : "ERROR: Too many coordinates for a single line.   "
                                              "L 5\n"),
                          std::string::npos)
                    << r.errors;
                // The refused line is no line: its coordinate records read as other records.
                EXPECT_EQ(r.objects.size(), 1u);
                // Entries 0 and 1 are the node and the area; an accepted line would give 3 here.
                EXPECT_EQ(r.kinds[2], 4);
            }
        }
    }
}

TEST(Dlg, ShortRecordsAndHeaders) {
    // A line announcing 3 pairs whose record holds 4 numbers keeps 2 pairs.
    DlgFile f{Layout::line_ends, {}};
    optional_header(f, true);
    // 3 pairs ask for 6 numbers. The next record has 4 and its line end stops the fields there, so
    // 2 numbers are missing and (6 - 2) / 2 = 2 pairs stay.
    f.add(Record().at(0, "L").num(1, 9, 5).num(42, 3).num(48, 0));
    f.add(Record().at(0, real(1), 12).at(12, real(2), 12).at(24, real(3), 12).at(36, real(4), 12));
    f.add(Record().at(0, "E"));
    TempDir dir;
    kestrum_test::write_file(dir.file("t.dlg"), f.text);
    Read r;
    // The notice of missing coordinates goes to the output, while read_file captures the errors,
    // so it needs a capture of its own.
    std::string out =
        kestrum_test::capture_library_output([&] { read_file(dir.file("t.dlg"), r); });
    ASSERT_EQ(r.header, 0);
    EXPECT_EQ(r.state.A1, 1); // a short record 10: the identity
    EXPECT_EQ(r.state.A3, 0);
    ASSERT_EQ(r.objects.size(), 1u);
    EXPECT_EQ(r.objects[0]->poly.npts, 2);
    EXPECT_NE(out.find("Error: Missing 2 coordinates for line 9\n"), std::string::npos) << out;

    // A header cut short.
    DlgFile cut{Layout::line_ends, {}};
    optional_header(cut);
    // Two records are left, so the read fails at the third; the message counts from 1.
    cut.text = cut.text.substr(0, cut.text.find("HYPSOGRAPHY OVERLAY"));
    kestrum_test::write_file(dir.file("cut.dlg"), cut.text);
    Read c;
    read_file(dir.file("cut.dlg"), c);
    EXPECT_EQ(c.header, 1);
    EXPECT_NE(c.errors.find("Header data read error - line 3\n"), std::string::npos) << c.errors;
}

TEST(Dlg, Helpers) {
    // Each expected value differs from the one before it, so a call that left v alone would fail
    // its check.
    double v = -1;
    EXPECT_EQ(_get_dtype("0.25D+03", &v), 0);
    EXPECT_EQ(v, 250);
    _get_dtype("0.5D+02", &v);
    EXPECT_EQ(v, 50);
    _get_dtype("0", &v);
    EXPECT_EQ(v, 0);
    _get_dtype("-1.5", &v);
    EXPECT_EQ(v, -1.5);
    // The minimum extent at 1:24000 is 30; a line 10 high becomes 30 high, centred.
    double pts[4] = {0, 100, 50, 110};
    double max_y, min_y, max_x, min_x;
    bound_box("24000", pts, 2, &max_y, &min_y, &max_x, &min_x);
    EXPECT_EQ(max_y, 120);
    EXPECT_EQ(min_y, 90);
    EXPECT_EQ(min_x, 0);
    EXPECT_EQ(max_x, 50);
    // Ten characters and the terminator. From the line feed on, everything up to length 10 turns
    // blank, the letters after it included.
    char text[11] = "ab\ncdefghi";
    EXPECT_EQ(pad(text, 10), 1);
    EXPECT_STREQ(text, "ab        ");
    // The capacity is passed by address and rises with the array. Growing may move the array, so
    // the returned pointer replaces the old one.
    int32_t capacity = 512;
    void *array = calloc_or_null(512, sizeof(int32_t));
    array = check_alloc(700, &capacity, array, sizeof(int32_t));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(capacity, 1024);
    safe_free(array);
}

} // namespace
