// Reading workspaces and coverage files: damaged files whose bad elements load marked, the byte
// order mark, table lists, index entries, text layouts, projection lines, bounds from tics and
// the bounds of ksmarc_read.
#include "coverage_fixture.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

void patch(const std::string &path, long offset, const std::string &bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::string be32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    return std::string(b, 4);
}

std::string le32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    return std::string(b, 4);
}

class Fixture : public ::testing::Test {
  protected:
    void SetUp() override { arcinfo_test::make_coverage(ws, "plain", "big", "single"); }
    std::string file(const char *name) const { return ws + "/roads/" + name; }
    ArcCoverage *load() {
        ArcCoverage *c = nullptr;
        EXPECT_EQ(ksmarc_load_cover(ws.c_str(), "roads", &c), 0) << KSS_error_text();
        return c;
    }
    TempDir dir;
    std::string ws = dir.file("ws");
};

TEST_F(Fixture, DamagedElementsLoadMarkedAndTheRestIntact) {
    // Arc 2's index entry points past the end of its file.
    patch(file("arx"), 100 + 8, be32(1 << 20));
    // Arc 3 becomes a whole record of 600 vertices at the end of the file.
    const long at = static_cast<long>(read_file(file("arc")).size());
    std::string record = be32(3) + be32((24 + 600 * 8) / 2);
    for (int v : {7, 5, 6, 0, 0, 600})
        record += be32(v);
    record += std::string(600 * 8, '\0');
    patch(file("arc"), at, record);
    patch(file("arx"), 100 + 16, be32(static_cast<int32_t>(at / 2)) + be32((24 + 600 * 8) / 2));
    // Text 2 announces more characters than its record holds.
    const std::string txx = read_file(file("txx"));
    const long text2 =
        2 * ((static_cast<unsigned char>(txx[108]) << 24) |
             (static_cast<unsigned char>(txx[109]) << 16) |
             (static_cast<unsigned char>(txx[110]) << 8) | static_cast<unsigned char>(txx[111]));
    patch(file("txt"), text2 + 88, be32(600));
    ArcCoverage *c = load();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->arc_count, 3);
    EXPECT_EQ(c->arcs[1].vertex_count, 5);
    EXPECT_EQ(c->arcs[2].vertex_count, -1);
    EXPECT_EQ(c->arcs[2].vertices, nullptr);
    EXPECT_EQ(c->arcs[3].vertex_count, -1);
    EXPECT_EQ(c->texts[1].placement_count, 2);
    EXPECT_EQ(c->texts[2].placement_count, -1);
    EXPECT_EQ(c->labels[2].x, 25.5);
    ksmarc_unload_cover(&c);
}

TEST_F(Fixture, AnItemPastItsRecordMarksTheElementsOfItsTable) {
    // The AAT's last item (CODE, width 2) moved to byte 40 of a 40-byte record.
    patch(ws + "/info/arc000nit", 144 * 8 + 20, std::string("\x00\x28", 2));
    ArcCoverage *c = load();
    ASSERT_NE(c, nullptr);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(c->arcs[k].vertex_count, -1) << k;
    EXPECT_EQ(c->aat_items[7].values[1].text, nullptr);
    EXPECT_EQ(c->polygons[2].arc_count, 1); // the PAT is sound
    ksmarc_unload_cover(&c);
}

TEST_F(Fixture, AnUnreadablePolygonMarksItsCentroidToo) {
    patch(file("pax"), 100 + 8, be32(0)); // entry position 0: no polygon 2
    ArcCoverage *c = load();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->polygons[2].arc_count, -1);
    EXPECT_EQ(c->centroids[2].label_count, -1);
    EXPECT_EQ(c->polygons[1].arc_count, 1);
    ksmarc_unload_cover(&c);
}

TEST_F(Fixture, ByteOrderMarkOfTheFirstFile) {
    struct Case {
        std::string magic;
        int result, swap;
    } cases[] = {{std::string("\x00\x00\x27\x0a", 4), 0, 1},
                 {std::string("\x0a\x27\x00\x00", 4), 0, 0},
                 {std::string("\x12\x34\x56\x78", 4), 1, -1}};
    for (const Case &k : cases) {
        patch(file("arc"), 0, k.magic);
        int swap = -1, ext = -1, dbl = -1;
        EXPECT_EQ(ksmarc_ws_cover_type(ws.c_str(), "roads", &swap, &ext, &dbl), k.result);
        if (k.result == 0) {
            EXPECT_EQ(swap, k.swap);
            EXPECT_EQ(ext, 0);
            EXPECT_EQ(dbl, 0);
        } else {
            EXPECT_STREQ(KSS_error_text(), "ksmarc_lib: ksmarc_open_cover() 'roads' is not a valid "
                                           "cover, bad 'magic number'\n");
        }
    }
}

TEST_F(Fixture, TableListsDecideNamingAndAttributes) {
    // Both lists: "arcdr9" decides (plain naming), so the tables load.
    write_file(ws + "/info/arc.dir", read_file(ws + "/info/arcdr9"));
    ArcCoverage *c = load();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->arc_attributes);
    ksmarc_unload_cover(&c);
    // A list without "AR" or "RA": no INFO tables; arcs load without attributes.
    patch(ws + "/info/arcdr9", 32, "XY");
    c = load();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->arc_attributes);
    EXPECT_EQ(c->arcs[3].vertex_count, 3);
    ksmarc_unload_cover(&c);
}

TEST_F(Fixture, ReadBoundsAndCurrentValues) {
    ArcWorkspace *w = nullptr;
    ASSERT_EQ(ksmarc_open_ws(ws.c_str(), &w), 0);
    ArcCoverHandle *h = nullptr;
    ASSERT_EQ(ksmarc_open_cover("roads", w, &h), 0);
    ASSERT_EQ(ksmarc_open_cover_file(h, ARC_KIND_ARC, 1), 0);
    EXPECT_EQ(ksmarc_read(h, ARC_KIND_ARC, 0), 1);
    EXPECT_EQ(ksmarc_read(h, ARC_KIND_ARC, h->arc_count + 1), 1);
    ASSERT_EQ(ksmarc_read(h, ARC_KIND_ARC, h->arc_count), 0);
    EXPECT_EQ(h->arc_id, 7);
    EXPECT_STREQ(h->aat_items[7].value.text, "");
    EXPECT_EQ(h->aat_items[8].value.integer, 300);
    ASSERT_EQ(ksmarc_open_cover_file(h, ARC_KIND_PRJ, 0), 0);
    EXPECT_EQ(h->prj_count, 3);
    EXPECT_EQ(ksmarc_read(h, ARC_KIND_TXT, 1), 1); // not open
    EXPECT_EQ(ksmarc_open_cover_file(h, ARC_KIND_AAT, 0), 1);
    ArcCoverHandle *second = h;
    EXPECT_EQ(ksmarc_open_cover("roads", w, &second), 1);
    EXPECT_STREQ(KSS_error_text(), "ksmarc_lib: ksmarc_open_cover() handed a non-NULL cover ptr\n");
    ksmarc_close_ws(&w); // closes the handle too
    EXPECT_EQ(w, nullptr);
}

TEST_F(Fixture, ProjectionLinesAndBoundsFromTics) {
    write_file(file("prj"), "AB\nCD");
    unlink(file("bnd").c_str());
    ArcCoverage *c = load();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->prj_count, 2);
    EXPECT_EQ(std::string(c->prj_lines[1].bytes, 3), "AB\n");
    EXPECT_EQ(c->prj_lines[2].length, 2);
    EXPECT_EQ(c->xmax, 100);
    EXPECT_EQ(c->ymax, 100);
    ksmarc_unload_cover(&c);
    // One tic only: bounds all zero. A line over the record buffer loads as an empty line.
    write_file(file("tic"), read_file(file("tic")).substr(0, 12));
    write_file(file("prj"), std::string(1200, 'x') + "\nend\n");
    c = load();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->xmax, 0);
    EXPECT_EQ(c->ymax, 0);
    EXPECT_EQ(c->prj_lines[1].length, 0);
    EXPECT_EQ(c->prj_lines[2].length, 4);
    ksmarc_unload_cover(&c);
}

TEST(ReadText, LayoutACountsAboveTheSlotsAreCut) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    arcinfo_test::make_coverage(ws, "ext", "big", "double");
    // Text 1 (layout A): 2 placement points after 0 leader points. Announce 6 and 5: they are
    // read as 4 and 3, and the points then lie past the record, which fails the read.
    const std::string txt = ws + "/roads/txt.adf";
    patch(txt, 100 + 24, be32(6));
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_load_cover(ws.c_str(), "roads", &c), 0);
    EXPECT_EQ(c->texts[1].placement_count, -1);
    EXPECT_EQ(c->texts[2].placement_count, 1);
    ksmarc_unload_cover(&c);
    patch(txt, 100 + 24, be32(2));
    ASSERT_EQ(ksmarc_load_cover(ws.c_str(), "roads", &c), 0);
    EXPECT_EQ(c->texts[1].placement_count, 2);
    ksmarc_unload_cover(&c);
}

TEST(ReadText, LayoutBCountsBeyondTheSlotsMarkTheText) {
    // Text 1 (layout B, single precision): placement count at 12, leader count at 48 of its
    // record. Counts beyond the 4 and 3 slots, or below 0, mark the text; the slots' own counts
    // read.
    struct Case {
        long offset;
        int32_t count, placement_count;
    } cases[] = {{12, 5, -1}, {12, -1, -1}, {48, 4, -1}, {48, -2, -1}, {12, 4, 4}, {48, 3, 2}};
    for (const Case &k : cases) {
        TempDir dir;
        const std::string ws = dir.file("ws");
        arcinfo_test::make_coverage(ws, "plain", "big", "single");
        patch(ws + "/roads/txt", 100 + k.offset, be32(k.count));
        ArcCoverage *c = nullptr;
        ASSERT_EQ(ksmarc_load_cover(ws.c_str(), "roads", &c), 0);
        EXPECT_EQ(c->texts[1].placement_count, k.placement_count) << k.offset << " " << k.count;
        EXPECT_EQ(c->texts[2].placement_count, 1);
        ksmarc_unload_cover(&c);
    }
}

TEST(OpenWorkspace, FailuresAreRecorded) {
    TempDir dir;
    ArcWorkspace *w = nullptr;
    struct Case {
        std::string path, message;
    } cases[] = {
        {dir.file("missing"), "ksmarc_lib: ksmarc_open_ws() workspace directory does not exist\n"},
        {dir.path(), "ksmarc_lib: ksmarc_open_ws() workspace has no coverages\n"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(ksmarc_open_ws(k.path.c_str(), &w), 1);
        EXPECT_EQ(KSS_error_text(), k.message);
        EXPECT_EQ(KSS_error.code, 1);
    }
    write_file(dir.file("plainfile"), "x");
    EXPECT_EQ(ksmarc_open_ws(dir.file("plainfile").c_str(), &w), 1);
    EXPECT_STREQ(KSS_error_text(),
                 "ksmarc_lib: ksmarc_open_ws() workspace path is not all directories\n");
    mkdir(dir.file("cov").c_str(), 0755);
    EXPECT_EQ(ksmarc_open_ws(dir.path().c_str(), &w), 1);
    EXPECT_STREQ(KSS_error_text(),
                 "ksmarc_lib: ksmarc_open_ws() workspace is not a dbf coverage\n");
    // An "INFO" directory in upper case serves, and the cover list skips it and non-coverages.
    mkdir(dir.file("INFO").c_str(), 0755);
    write_file(dir.file("cov/tic.adf"), std::string(12, '\0'));
    mkdir(dir.file("Other").c_str(), 0755);
    write_file(dir.file("Other/tic"), std::string(12, '\0'));
    ASSERT_EQ(ksmarc_open_ws(dir.path().c_str(), &w), 0) << KSS_error_text();
    EXPECT_TRUE(w->has_info);
    ASSERT_EQ(ksmarc_get_cover_name_list(w), 0);
    ASSERT_EQ(w->cover_count, 1); // plain naming: "Other" only
    EXPECT_STREQ(w->cover_names[0], "Other");
    ksmarc_close_ws(&w);
}

TEST(DbaseRead, CountsBeyondTheFileMarkTheMissingRecords) {
    TempDir dir;
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_new_cover(&c), 0);
    c->dbase = 1;
    for (int k = 1; k <= 4; ++k) {
        ksmarc_add_tic(c);
        c->tics[k].x = k;
    }
    const std::string ws = dir.file("pc");
    ASSERT_EQ(ksmarc_save_cover(ws.c_str(), "cov", c), 0) << KSS_error_text();
    ksmarc_unload_cover(&c);
    patch(ws + "/cov/tic.dbf", 4, le32(10));
    ASSERT_EQ(ksmarc_load_cover(ws.c_str(), "cov", &c), 0) << KSS_error_text();
    ASSERT_EQ(c->tic_count, 10);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(c->tics[k].x, k);
    for (int k = 5; k <= 10; ++k)
        EXPECT_EQ(c->tics[k].deleted, 1) << k;
    ksmarc_unload_cover(&c);
    // A header length past the file: no field can be had.
    patch(ws + "/cov/tic.dbf", 8, std::string("\xff\x7f", 2));
    ASSERT_EQ(ksmarc_load_cover(ws.c_str(), "cov", &c), 0) << KSS_error_text();
    EXPECT_EQ(c->tics[1].deleted, 1);
    ksmarc_unload_cover(&c);
}

} // namespace
