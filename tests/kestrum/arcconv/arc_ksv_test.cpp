// Coverage and vector dataset conversion: a coverage written independently of the library goes to
// a vector dataset on disk and back, and the coverage saved from it reads with GDAL's AVCBin driver
// as the original does; long lines split into arcs, text angles, outlines and element numbers.
#include "coverage_fixture.h"
#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "vector_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using kestrum_test::TempDir;

namespace {

// A list of objects built by a test, freed with it.
struct List {
    // The vector functions used here take the last object before the first; swapping the two would
    // compile without a warning.
    VectorObject *last = nullptr, *first = nullptr;
    ~List() { ef_ksvec(&last, &first); }
    void add(VectorObject *o) {
        // The bounds are set before the object joins the list, so each object is complete when the
        // conversion sees it.
        v_set_bounds(o, CoordSys_EN);
        v_add_obj(nullptr, last, o, &last, &first);
    }
    // Returns plain pointers for access by index. The list still owns the objects, so the result
    // is of no use once the list is gone.
    std::vector<VectorObject *> objects() const {
        std::vector<VectorObject *> out;
        for (VectorObject *o = first; o; o = o->next)
            out.push_back(o);
        return out;
    }
};

const VectorFile *any_file() {
    static int dummy;
    // Only the address counts. It must not be null, because the conversion refuses a null file, as
    // the last test shows.
    return reinterpret_cast<const VectorFile *>(&dummy); // it plays no part in the conversion
}

// A header whose Comments put the conversion into coverage mode (with no tics).
DatasetHeader *coverage_mode_header() {
    DatasetHeader *header = nullptr;
    df_vector_dshdr(&header, "x");
    // The leading "INFO tic" is what switches the mode. Without it the conversion numbers the
    // elements in list order and reads no numbers from the attributes. strsave() is needed as
    // ef_dshdr() frees the text.
    header->Comments = strsave("INFO tic\nEND\n");
    return header;
}

// The attribute carries the element number and values that the conversion reads back, for example
// "arc 2 7 0" for label 2 with id 7.
VectorObject *point_with_text(double x, double y, const char *attrib) {
    VectorObject *p = nullptr;
    vs_point(&p, CoordSys_EN, x, y);
    v_set_attrib(p, attrib, 0);
    return p;
}

std::string counts(const std::string &report) {
    std::string out;
    // Takes each layer name and the first feature count after it, skipping as few lines as
    // possible between the two. The result reads "ARC=3 CNT=2 ", in the order of the report and
    // with a space after every entry.
    std::regex re("Layer name: (\\w+)\\n(?:[^\\n]*\\n)*?Feature Count: (\\d+)");
    for (std::sregex_iterator it(report.begin(), report.end(), re), end; it != end; ++it)
        out += (*it)[1].str() + "=" + (*it)[2].str() + " ";
    return out;
}

// The coverage c is turned into objects and a header, written to disk, read again and converted to
// a second coverage, back. Both are then saved, and GDAL's reports on the two are compared.
TEST(ArcKsv, CoverageThroughAVectorDatasetAndBack) {
    TempDir dir;
    arcinfo_test::make_coverage(dir.file("src"), "plain", "big", "single");
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_load_cover(dir.file("src").c_str(), "roads", &c), 0);

    List objects;
    DatasetHeader *header = nullptr;
    const std::string ksv = dir.file("roads.ksv");
    // The 3 asks for polygons and arcs together; the outline test below passes 2 and gets no arcs.
    ASSERT_EQ(ksmarc_arc_cover_to_ksv(c, &objects.last, &objects.first, &header, 1.0, 3,
                                      ksv.c_str(), nullptr),
              0)
        << KSS_error_text();
    // The header's Comments carry what no vector object can hold: tics, projection lines and the
    // layout of the attribute tables. The way back depends on this text.
    const std::string comments = header->Comments;
    // rfind() with position 0 matches only at the very start, so this tests a prefix.
    EXPECT_EQ(comments.rfind("INFO tic\n\t1\t0.000\t0.000\n\t2\t100.000\t0.000\n", 0), 0u)
        << comments;
    EXPECT_NE(comments.find("INFO prj\n\t17 Projection    UTM\n"), std::string::npos);
    EXPECT_NE(comments.find("INFO aat\n\t9 40\n"), std::string::npos);
    EXPECT_NE(comments.find("INFO pat\n\t6 32 2\n"), std::string::npos);
    EXPECT_NE(comments.find("\t4 NAME 10 29 10 -1 2\n"), std::string::npos) << comments;
    EXPECT_EQ(comments.substr(comments.size() - 4), "END\n");
    // Polygon 2 (the outer polygon 1 left out), three arcs, two labels and two texts.
    const std::vector<VectorObject *> list = objects.objects();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0]->type, VOBJ_POLYGON);
    // The attribute starts with the element number. Text values are preceded by their length, as
    // in "6 forest".
    EXPECT_STREQ(list[0]->attrib,
                 "arc 2 0.00000 0.00000 100.00000 100.00000 1 1 3 4 50.00000 50.00000 1 1 "
                 "10000.000 400.000 2 1 6 forest 2.75000");
    EXPECT_EQ(list[1]->type, VOBJ_POLY);
    // The length of 10 before "Short road" is what lets a value contain a space without being cut
    // at it.
    EXPECT_STREQ(list[2]->attrib, "arc 2 2 3 4 0 0 3 4 0 0 22.900 2 2 10 Short road -12");
    EXPECT_EQ(list[4]->type, VOBJ_POINT);
    EXPECT_EQ(list[6]->type, VOBJ_TEXT);
    EXPECT_STREQ(list[6]->text.font, "Times-Roman");
    EXPECT_EQ(list[6]->text.rotation, 0.0f);
    EXPECT_STREQ(list[7]->attrib, "arc 2 2 1 60.00000 60.00000 1 55.00000 55.00000 1.50000 3");
    // Text 2 has no height: 0.03 of the coverage's height.
    EXPECT_FLOAT_EQ(list[7]->text.size, 3.0f);

    // Through the files of a vector dataset.
    ASSERT_EQ(ep_ksvec_and_dshdr(header, ksv.c_str(), objects.first), 0) << KSS_error_text();
    // The header is already on disk, and the conversion back uses the one that was read.
    ef_dshdr(header);
    kestrum_test::ReadDataset read(ksv);
    ASSERT_EQ(read.header_rc, 0);
    ASSERT_EQ(read.rc, 0);
    ArcCoverage *back = nullptr;
    ASSERT_EQ(ksmarc_ksv_to_arc_cover(read.header, any_file(), read.first, &back), 0)
        << KSS_error_text();
    // Elements count from 1, so index 3 is the last of three arcs. A wrong count would make the
    // accesses below run past the array, hence the fatal check.
    ASSERT_EQ(back->arc_count, 3);
    EXPECT_EQ(back->arcs[3].id, 7);
    EXPECT_EQ(back->arcs[3].vertices[2], 70);
    EXPECT_STREQ(back->aat_items[7].values[2].text, "Short road");
    EXPECT_EQ(back->aat_items[8].values[3].integer, 300);
    // Two polygons although only polygon 2 was an object: polygon 1 is rebuilt from the arcs and
    // the tables.
    ASSERT_EQ(back->pal_count, 2);
    EXPECT_EQ(back->polygons[1].arc_count, 2); // the outer polygon's standard entries
    EXPECT_EQ(back->pat_items[0].values[1].real, -1.0);
    EXPECT_EQ(back->polygons[2].arcs[1], 3);
    EXPECT_EQ(back->centroids[2].labels[0], 1);
    EXPECT_STREQ(back->pat_items[4].values[2].text, "forest");
    ASSERT_EQ(back->lab_count, 2);
    EXPECT_EQ(back->labels[2].x, 25.5);
    ASSERT_EQ(back->tic_count, 4);
    EXPECT_EQ(back->tics[3].y, 100);
    ASSERT_EQ(back->prj_count, 3);
    // A projection line is a fixed record of 81 bytes: 20 characters of text, 60 blanks and a
    // newline. It is compared by length, as a shorter string would hide lost padding.
    EXPECT_EQ(std::string(back->prj_lines[3].bytes, 81),
              std::string("Units         METERS") + std::string(60, ' ') + "\n");
    ASSERT_EQ(back->txt_count, 2);
    EXPECT_STREQ(back->texts[2].chars, "Yo world!");
    EXPECT_EQ(back->texts[2].leader_count, 1);
    EXPECT_EQ(back->texts[1].placement_count, 2);

    // Saved, the round trip shows the same layers and counts to GDAL as the original's copy.
    ASSERT_EQ(ksmarc_save_cover(dir.file("direct").c_str(), "roads", c), 0) << KSS_error_text();
    // The first copy, saved straight from c, is the yardstick: whatever saving itself changes
    // shows up in both.
    ASSERT_EQ(ksmarc_save_cover(dir.file("trip").c_str(), "roads", back), 0) << KSS_error_text();
    const std::string direct = arcinfo_test::ogrinfo(dir.file("direct/roads"));
    const std::string trip = arcinfo_test::ogrinfo(dir.file("trip/roads"));
    // A saved coverage shows no PAL layer to GDAL under its own file names. The renamed view below
    // is needed before the polygon can be counted.
    EXPECT_EQ(counts(trip), "ARC=3 CNT=2 LAB=2 TXT=2 ");
    EXPECT_EQ(counts(trip), counts(direct));
    // With its polygon files under the names GDAL reads, the round trip counts as the original.
    const std::string original = arcinfo_test::ogrinfo(dir.file("src/roads"));
    const std::string seen =
        arcinfo_test::ogrinfo(arcinfo_test::gdal_view(dir.file("trip"), dir.file("view"), "roads"));
    EXPECT_EQ(counts(original), "ARC=3 CNT=2 LAB=2 PAL=1 TXT=2 ");
    EXPECT_EQ(counts(seen), counts(original));
    // More than the counts: the whole text of the arc layer must agree.
    EXPECT_EQ(arcinfo_test::ogr_layer(trip, "ARC"), arcinfo_test::ogr_layer(direct, "ARC"));
    ksmarc_unload_cover(&back);
    ksmarc_unload_cover(&c);
}

// Covers the conversion without coverage mode, where a line and a box both become arcs, and then
// the angle of a text on the way to objects.
TEST(ArcKsv, LongLinesSplitIntoArcsAndTextsTakeTheirAngle) {
    List objects;
    VectorObject *line = nullptr;
    vs_poly(&line);
    std::vector<KSVDPoint> points(1200);
    // x equals the index of the point, so the first vertex of an arc tells where the line was cut.
    for (int i = 0; i < 1200; ++i)
        points[static_cast<size_t>(i)] = {static_cast<double>(i), 0.5 * i};
    vs_poly_pts(line, CoordSys_EN, 1200, points.data(), 0, 0);
    objects.add(line);
    VectorObject *box = nullptr;
    vs_box(&box, CoordSys_EN, 0, 10, 4, 2);
    objects.add(box);
    DatasetHeader *header = nullptr;
    df_vector_dshdr(&header, "x");
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_ksv_to_arc_cover(header, any_file(), objects.first, &c), 0)
        << KSS_error_text();
    // Three pieces of the long line and one arc for the box.
    ASSERT_EQ(c->arc_count, 4);
    // An arc holds at most 500 points here, and neighbouring pieces share the point where they
    // meet. The sizes add up to 1202, two more than the line has, and the pieces start at 0, 499
    // and 998.
    const int sizes[] = {500, 500, 202}, starts[] = {0, 499, 998};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(c->arcs[k].vertex_count, sizes[k - 1]) << k;
        EXPECT_EQ(c->arcs[k].vertices[0], starts[k - 1]) << k;
    }
    // The bounds belong to the piece: the last one ends at point 1199.
    EXPECT_EQ(c->arcs[3].xmax, 1199);
    EXPECT_FALSE(c->arc_attributes); // no "INFO tic": arcs numbered in list order, no tables
    // The box has four corners; the first is repeated to close the ring.
    ASSERT_EQ(c->arcs[4].vertex_count, 5);
    const double ring[] = {0, 10, 4, 10, 4, 2, 0, 2, 0, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(c->arcs[4].vertices[i], ring[i]) << i;
    ksmarc_unload_cover(&c);

    // A text from (0, 0) to (-1, -1) gets rotation 225.
    ArcCoverage *t = nullptr;
    ASSERT_EQ(ksmarc_new_cover(&t), 0);
    ksmarc_add_text(t);
    // Only the second placement point is set. The first stays at (0, 0), so the text runs down to
    // the left: -135 degrees, given as 225.
    t->texts[1].placement_count = 2;
    t->texts[1].placement[1][0] = -1;
    t->texts[1].placement[1][1] = -1;
    t->texts[1].height = 1;
    List out;
    DatasetHeader *h2 = nullptr;
    ASSERT_EQ(ksmarc_arc_cover_to_ksv(t, &out.last, &out.first, &h2, 1, 3, "t", nullptr), 0);
    ASSERT_NE(out.first, nullptr);
    EXPECT_FLOAT_EQ(out.first->text.rotation, 225.0f);
    ef_dshdr(h2);
    ef_dshdr(header);
    ksmarc_unload_cover(&t);
}

TEST(ArcKsv, OutlinesWalkReversedArcsBackwards) {
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_new_cover(&c), 0);
    // Each row is the start and end of an arc. Arc 3 runs from (0, 0) to (10, 10), against the
    // direction of the outline.
    const double xy[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {0, 0, 10, 10}};
    for (const auto &a : xy) {
        const int k = ksmarc_add_arc(c);
        ksmarc_insert_arc_point(c, k, 0, a[0], a[1], 1);
        ksmarc_insert_arc_point(c, k, 1, a[2], a[3], 1);
    }
    // Two polygons are added because number 1 is the outer polygon, which gives no object; the
    // triangle has to be number 2.
    ksmarc_add_polygon(c);
    ksmarc_add_polygon(c);
    ksmarc_insert_polygon_arc(c, 2, 0, 1);
    ksmarc_insert_polygon_arc(c, 2, 1, 2);
    // The arguments are polygon, position in its list and arc number. The minus sign means that
    // arc 3 is walked from its end, (10, 10) back to (0, 0).
    ksmarc_insert_polygon_arc(c, 2, 2, -3);
    List out;
    DatasetHeader *h = nullptr;
    ASSERT_EQ(ksmarc_arc_cover_to_ksv(c, &out.last, &out.first, &h, 1, 2, "p", nullptr), 0);
    ASSERT_NE(out.first, nullptr);
    ASSERT_EQ(out.first->type, VOBJ_POLYGON);
    const double want[] = {0, 0, 10, 0, 10, 10, 0, 0};
    // Three arcs of two points make six, less the two joints that are shared. The closing point
    // stays, so the ring ends where it began.
    ASSERT_EQ(out.first->poly.npts, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.first->poly.pts[i].x, want[2 * i]) << i;
        EXPECT_EQ(out.first->poly.pts[i].y, want[2 * i + 1]) << i;
    }
    EXPECT_EQ(out.first->next, nullptr); // flags 2: no arcs
    ef_dshdr(h);
    ksmarc_unload_cover(&c);
}

// Element numbers that no object takes are empty: they come back as no object at all.
TEST(ArcKsv, UnusedNumbersComeBackAsNothing) {
    // The text comes first in the list and the point second; the way back must not depend on that
    // order.
    List objects;
    VectorObject *text = nullptr;
    vs_text(&text, CoordSys_EN, 4, 5, 2);
    vs_string(text, CoordSys_EN, "third", 1);
    // The text takes number 3, which leaves 1 and 2 without an object.
    v_set_attrib(text, "arc 3 5 1 4.00000 5.00000 0 0.00000 0", 0);
    objects.add(text);
    objects.add(point_with_text(1, 2, "arc 2 7 0"));
    DatasetHeader *header = coverage_mode_header();
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_ksv_to_arc_cover(header, any_file(), objects.first, &c), 0)
        << KSS_error_text();
    // The count follows the highest number used and not the number of objects.
    ASSERT_EQ(c->txt_count, 3);
    // A placement count of -1 marks a text number that nothing uses. Labels have a deleted flag
    // for the same purpose.
    EXPECT_EQ(c->texts[1].placement_count, -1);
    EXPECT_EQ(c->texts[2].placement_count, -1);
    EXPECT_EQ(c->texts[3].placement_count, 1);
    EXPECT_EQ(c->texts[3].value_a, 5);
    ASSERT_EQ(c->lab_count, 2);
    EXPECT_EQ(c->labels[1].deleted, 1);
    List back;
    DatasetHeader *h = nullptr;
    ASSERT_EQ(ksmarc_arc_cover_to_ksv(c, &back.last, &back.first, &h, 1, 3, "x", nullptr), 0);
    const std::vector<VectorObject *> list = back.objects();
    // Two objects, not five: the empty numbers are passed over. Labels come before texts, so the
    // order is now the reverse of the one built above.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->attrib, "arc 2 7 0");
    EXPECT_STREQ(list[1]->attrib, "arc 3 5 1 4.00000 5.00000 0 0.00000 0");
    ef_dshdr(h);
    ef_dshdr(header);
    ksmarc_unload_cover(&c);
}

TEST(ArcKsv, FailuresAreRecordedAsWarnings) {
    List objects;
    // The number is far beyond what is accepted, and has to be refused before it sets the size of
    // a table.
    VectorObject *p = point_with_text(1, 2, "arc 99999999 1 2");
    objects.add(p);
    DatasetHeader *header = coverage_mode_header();
    ArcCoverage *c = nullptr;
    // A failed conversion returns 1 and leaves c null, so there is no half-built coverage to
    // release.
    EXPECT_EQ(ksmarc_ksv_to_arc_cover(header, any_file(), objects.first, &c), 1);
    EXPECT_EQ(KSS_error.code, 144);
    EXPECT_STREQ(KSS_error_text(),
                 "ksmarc_lib: ksmarc_ksv_to_arc_cover() element number 99999999 is out of range\n");
    EXPECT_EQ(c, nullptr);
    // Within range, and without the rest of its values: the point keeps what it has.
    v_set_attrib(p, "arc 3", 0);
    ASSERT_EQ(ksmarc_ksv_to_arc_cover(header, any_file(), objects.first, &c), 0);
    // The number 3 sets the count, as before, so labels 1 and 2 are marked deleted.
    ASSERT_EQ(c->lab_count, 3);
    EXPECT_EQ(c->labels[1].deleted, 1);
    EXPECT_EQ(c->labels[3].deleted, 0);
    // The position comes from the point itself and not from the attribute, so it survives the
    // missing values.
    EXPECT_EQ(c->labels[3].y, 2);
    // c still holds the coverage from the last call. It is refused and not replaced, as the old
    // one would be lost.
    EXPECT_EQ(ksmarc_ksv_to_arc_cover(header, any_file(), objects.first, &c), 1);
    EXPECT_STREQ(KSS_error_text(),
                 "ksmarc_lib: ksmarc_ksv_to_arc_cover() handed a NON NULL cover ptr\n");
    // Unloaded ahead of the next call, where a pointer still in use would be refused for that
    // reason and the null file would go untested.
    ksmarc_unload_cover(&c);
    EXPECT_EQ(ksmarc_ksv_to_arc_cover(header, nullptr, objects.first, &c), 1);
    // This list stays empty, since the null coverage is refused before any object is made.
    List none;
    DatasetHeader *h = nullptr;
    EXPECT_EQ(ksmarc_arc_cover_to_ksv(nullptr, &none.last, &none.first, &h, 1, 3, "x", nullptr), 1);
    EXPECT_STREQ(KSS_error_text(),
                 "ksmarc_lib: ksmarc_arc_cover_to_ksv() handed a NULL cover ptr\n");
    ef_dshdr(header);
}

} // namespace
