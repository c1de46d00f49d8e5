// Vector datasets read and written as text records: a hand-written corpus of every kind comes back
// byte for byte, also from a copy with CR LF line ends and under a comma-decimal locale; damaged,
// garbage and cut records; the 4.2 layout of old headers.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"
#include "vector_test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using kestrum_test::data_path;
using kestrum_test::read_file;
using kestrum_test::ReadDataset;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// A copy of a fixture dataset in a temporary directory, its data file changed by `edit`.
std::string copy_dataset(const TempDir &dir, const std::string &name,
                         std::string (*edit)(std::string) = nullptr) {
    std::string header = read_file(data_path("vector/" + name + ".ksv"));
    std::string data = read_file(data_path("vector/" + name));
    size_t at = header.find("DataFile");
    if (at != std::string::npos)
        header.erase(at, header.find('\n', at) - at + 1);
    write_file(dir.file(name + ".ksv"), header);
    write_file(dir.file(name), edit ? edit(data) : data);
    return dir.file(name + ".ksv");
}

std::string crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TEST(KsvFile, CorpusComesBackByteForByte) {
    struct Case {
        const char *name;
        const char *expected; // the data file written back
    } cases[] = {
        {"corpus", "corpus"},
        {"corpus_ll", "corpus_ll"},
        // Font codes read as their fonts, which are then written by name.
        {"font_codes", "font_codes.golden"},
    };
    for (const Case &c : cases) {
        for (bool windows_line_ends : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (windows_line_ends ? " CR LF" : " LF"));
            TempDir dir;
            ReadDataset in(copy_dataset(dir, c.name, windows_line_ends ? crlf : nullptr));
            ASSERT_EQ(in.header_rc, 0) << KSS_error_text();
            ASSERT_EQ(in.rc, 0) << KSS_error_text();
            ASSERT_EQ(in.write_to(dir.file("out")), 0) << KSS_error_text();
            EXPECT_EQ(read_file(dir.file("out")),
                      read_file(data_path(std::string("vector/") + c.expected)));
        }
    }
}

TEST(KsvFile, CorpusObjectsAreWhatTheRecordsSay) {
    TempDir dir;
    ReadDataset in(copy_dataset(dir, "corpus"));
    ASSERT_EQ(in.rc, 0) << KSS_error_text();
    std::vector<VectorObject *> objects = in.objects();
    std::vector<int> kinds;
    for (VectorObject *o : objects)
        kinds.push_back(o->type);
    EXPECT_EQ(kinds, (std::vector<int>{8, 8, 8, 1, 10, 2, 0, 4, 4, 11, 3, 9, 5, 6, 8, 1, 3}));

    EXPECT_STREQ(objects[1]->attrib, "a\"b");
    EXPECT_STREQ(objects[2]->attrib, "tab\there\nnewline \\ back");
    EXPECT_EQ(objects[1]->point.clr[0], 255);
    EXPECT_EQ(objects[0]->point.clr[0], -1);

    const VectorObject *poly = objects[6];
    EXPECT_EQ(poly->poly.npts, 45);
    EXPECT_DOUBLE_EQ(poly->poly.pts[44].x, 66);
    EXPECT_DOUBLE_EQ(poly->poly.pts[44].y, 111);

    const VectorObject *curved = objects[8];
    EXPECT_EQ(curved->poly.curved, 1);
    EXPECT_GT(curved->poly.ncurve, 5);

    const VectorObject *text = objects[10];
    EXPECT_STREQ(text->text.font, "Times-Roman");
    EXPECT_EQ(text->text.nlines, 2);
    EXPECT_STREQ(text->text.last_line->text, "wor\"ld");

    // The group: a point, a nested group of a point and a line, an oval.
    const VectorObject *group = objects[12];
    EXPECT_STREQ(group->attrib, "g1");
    std::vector<int> members;
    for (const VectorObject *m = group->group.first; m; m = m->next)
        members.push_back(m->type);
    EXPECT_EQ(members, (std::vector<int>{8, 5, 2}));
    EXPECT_EQ(group->group.first->next->group.first->next->type, VOBJ_POLY);

    EXPECT_EQ(objects[14]->page_flag, 1);
    EXPECT_DOUBLE_EQ(objects[14]->x, 0.1234567);
}

TEST(KsvFile, FontCodesNameTheirFonts) {
    TempDir dir;
    ReadDataset in(copy_dataset(dir, "font_codes"));
    ASSERT_EQ(in.rc, 0);
    ASSERT_EQ(in.objects().size(), 2u);
    EXPECT_STREQ(in.first->text.font, "Helvetica");
    EXPECT_STREQ(in.last->text.font, "Courier");
}

// Records written under a comma-decimal locale read anywhere: the numbers are the C locale's.
TEST(KsvFile, NumbersIgnoreTheLocale) {
    TempDir locales;
    std::string make = "localedef -i de_DE -f UTF-8 " +
                       kestrum_test::shell_quote(locales.file("de_DE.UTF-8")) + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        KESTRUM_REQUIRE_INSTALLED("no de_DE locale can be made (package locales)");
    std::string old_locpath = getenv("LOCPATH") ? getenv("LOCPATH") : "";
    setenv("LOCPATH", locales.path().c_str(), 1);
    std::string old_locale = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the locale is in force

    TempDir dir;
    {
        ReadDataset in(copy_dataset(dir, "corpus"));
        EXPECT_EQ(in.rc, 0);
        EXPECT_EQ(in.write_to(dir.file("out")), 0);
    }
    setlocale(LC_ALL, old_locale.c_str());
    if (old_locpath.empty())
        unsetenv("LOCPATH");
    else
        setenv("LOCPATH", old_locpath.c_str(), 1);
    EXPECT_EQ(read_file(dir.file("out")), read_file(data_path("vector/corpus")));
}

struct Outcome {
    int rc;
    int objects;
    std::string error;
};

Outcome read_records(const std::string &records, const char *version = "7.1") {
    TempDir dir;
    std::string header = read_file(data_path("vector/corpus.ksv"));
    size_t at = header.find("\"7.1\"");
    header.replace(at, 5, std::string("\"") + version + "\"");
    write_file(dir.file("t.ksv"), header);
    write_file(dir.file("t"), records);
    ReadDataset in(dir.file("t.ksv"));
    return {in.rc, static_cast<int>(in.objects().size()), in.rc ? KSS_error_text() : std::string()};
}

TEST(KsvFile, DamagedGarbageAndCutRecords) {
    struct Case {
        const char *records;
        int rc;
        int objects;
    } cases[] = {
        // Too few values: the object is kept, the dataset has problems.
        {"point(,1,2,3,-1,-1,-1,0).\npoint(,1,2).\n", 140, 2},
        {"poly(,3,[0,0,1,1,2,2],0,1).\n", 140, 1},
        {"text(,1,2,Courier,0,10).\n", 140, 1},
        // Points that run past the end of the file.
        {"poly(,5,[0,0,1,1,\n", 140, 1},
        // A group without members.
        {"group(,[\n],).\n", 140, 1},
        // "icon(" is garbage: the read ends with what came before it, and says that the records
        // after it are lost.
        {"point(,1,2,0,-1,-1,-1,0).\nicon(,[\npoint(,1,2,0,-1,-1,-1,0)\n],\n).\npoint(,3,4,0,-1,-1,"
         "-1,0).\n",
         140, 1},
        {"line(,1).\npoint(,1,2,0,-1,-1,-1,0).\n", 140, 0},
        {"pt(,1).\n", 140, 0},
        // A last record without a line feed is not read.
        {"point(,1,2,0,-1,-1,-1,0).\npoint(,3,4,0,-1,-1,-1,0).", 0, 1},
        // Accepted shorter forms.
        {"point(,1,2,3,255,0).\nbox(,0,1,1,0,0,1,0).\n", 0, 2},
    };
    for (const Case &c : cases) {
        Outcome o = read_records(c.records);
        EXPECT_EQ(o.rc, c.rc) << c.records;
        EXPECT_EQ(o.objects, c.objects) << c.records;
        if (c.rc == 140)
            EXPECT_EQ(o.error, "Warning: Parsing error(s) in processing vector file") << c.records;
    }
}

// Groups are read by recursion: nesting deeper than any drawing ends the reading as a damaged
// file, however deep the file goes.
TEST(KsvFile, GroupsNestedTooDeeplyAreADamagedFile) {
    for (int depth : {256, 257, 200000}) {
        SCOPED_TRACE(depth);
        std::string records;
        for (int i = 0; i < depth; ++i)
            records += "group(,[\n";
        records += "point(,1,2,0,-1,-1,-1,0)\n";
        for (int i = 1; i < depth; ++i)
            records += "],)\n";
        records += "],).\npoint(,3,4,0,-1,-1,-1,0).\n";
        Outcome o = read_records(records.c_str());
        EXPECT_EQ(o.rc, depth <= 256 ? 0 : 140);
        EXPECT_EQ(o.objects, depth <= 256 ? 2 : 1);
    }
}

TEST(KsvFile, RecordProblemsAreDescribed) {
    TempDir dir;
    std::string header = read_file(data_path("vector/corpus.ksv"));
    write_file(dir.file("t.ksv"), header);
    write_file(dir.file("t"), "point(,1,2).\nicon(,[\n");
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, dir.file("t.ksv").c_str()), 0);
    VectorFile *f = nullptr;
    ASSERT_EQ(eo_vector(&f, h, "r"), 0);
    VectorObject *o = nullptr;
    int seq = 0, clean = 1;
    char *message = nullptr;
    EXPECT_EQ(vg_obj(f, &o, &seq, &clean, &message), 1);
    EXPECT_EQ(clean, 0);
    EXPECT_EQ(kestrum_test::take(message),
              "Invalid point record in file '1,2).' - 2 parameters recovered\n");
    vf_obj(o);
    EXPECT_EQ(vg_obj(f, &o, &seq, &clean, &message), 0);
    EXPECT_EQ(clean, 0);
    EXPECT_EQ(kestrum_test::take(message), "Garbage object in file. File read terminated.\n");
    ec_vector(f);
    ef_dshdr(h);
}

TEST(KsvFile, LongFontFieldsAreCut) {
    TempDir dir;
    write_file(dir.file("t.ksv"), read_file(data_path("vector/corpus.ksv")));
    std::string font(200, 'F');
    write_file(dir.file("t"), "text(,1,2," + font + ",0,10,1,0,0,0,-1,-1,-1,0,[\n\t\"x\"]).\n");
    ReadDataset in(dir.file("t.ksv"));
    ASSERT_EQ(in.rc, 0);
    ASSERT_NE(in.first, nullptr);
    EXPECT_EQ(std::string(in.first->text.font), font.substr(0, 127));
    EXPECT_STREQ(in.first->text.first_line->text, "x");
}

TEST(KsvFile, OldLayoutPolygonsLoseTheirRepeatedPoint) {
    TempDir dir;
    std::string header = read_file(data_path("vector/corpus.ksv"));
    header.replace(header.find("\"7.1\""), 5, "\"4.2\"");
    write_file(dir.file("t.ksv"), header);
    write_file(dir.file("t"), "polygon(,4,[0,0,10,0,10,10,0,0],1,3,1,0).\n"
                              "poly(,2,[0,0,5,5],0,2,1,0,0,0).\n");
    ReadDataset in(dir.file("t.ksv"));
    ASSERT_EQ(in.rc, 0) << KSS_error_text();
    ASSERT_EQ(in.objects().size(), 2u);
    const VectorObject *polygon = in.first;
    EXPECT_EQ(polygon->type, VOBJ_POLYGON);
    EXPECT_EQ(polygon->poly.npts, 3);
    EXPECT_FLOAT_EQ(polygon->poly.width, 7); // width code 3
    EXPECT_EQ(polygon->poly.pen, 0);
    EXPECT_FLOAT_EQ(in.last->poly.width, 5);
}

TEST(KsvFile, LineSequenceCounterPassesEveryLine) {
    Outcome o = read_records("poly(,2,[0,0,1,1],0,1,0,7,0,0,-1,-1,-1,0).\n");
    EXPECT_EQ(o.rc, 0);
    TempDir dir;
    write_file(dir.file("t.ksv"), read_file(data_path("vector/corpus.ksv")));
    write_file(dir.file("t"), "poly(,2,[0,0,1,1],0,1,0,7,0,0,-1,-1,-1,0).\n"
                              "poly(,2,[0,0,1,1],0,1,0,3,0,0,-1,-1,-1,0).\n");
    ReadDataset in(dir.file("t.ksv"));
    EXPECT_EQ(in.line_seq, 8);
    EXPECT_EQ(in.first->poly.line_seq, 0);
}

TEST(KsvFile, WriteRules) {
    TempDir dir;
    DatasetHeader *h =
        kestrum_test::vector_header(dir.file("w"), CoordSys_EN, "WGS84", "NUTM55", "METERS");
    VectorObject *last = nullptr, *first = nullptr;
    auto add = [&](VectorObject *o) { v_add_obj(nullptr, last, o, &last, &first); };
    VectorObject *o = nullptr;
    // A line of one point and a text without lines write nothing.
    vs_poly(&o);
    KSVDPoint one{1, 1};
    vs_poly_pts(o, CoordSys_EN, 1, &one, 0, 0);
    add(o);
    vs_text(&o, CoordSys_EN, 1, 2, 10);
    add(o);
    // A map box without an item text is not written either.
    vs_map_box(&o, CoordSys_EN, 0, 1, 1, 0);
    add(o);
    vs_point(&o, CoordSys_EN, 1.00049, -2.5);
    add(o);
    ASSERT_EQ(ep_ksvec_and_dshdr(h, dir.file("w.ksv").c_str(), first), 0) << KSS_error_text();
    EXPECT_EQ(read_file(dir.file("w")), "point(,1,-2.5,0,-1,-1,-1,0).\n");
    // The header's extents are the objects'.
    EXPECT_DOUBLE_EQ(h->vectorinfo.extents.TopLeftCorner.x, 0);
    EXPECT_DOUBLE_EQ(h->vectorinfo.extents.TopLeftCorner.y, 2);
    EXPECT_DOUBLE_EQ(h->vectorinfo.extents.BottomRightCorner.x, 1.00049);
    EXPECT_DOUBLE_EQ(h->vectorinfo.extents.BottomRightCorner.y, -2.5);

    VectorFile *f = nullptr;
    ASSERT_EQ(eo_vector(&f, h, "w"), 0);
    EXPECT_EQ(vp_poly(f, first, 0), 3);
    EXPECT_EQ(vp_text(f, first->next, 0), 1);
    EXPECT_EQ(vp_mbox(f, first->next->next, 0), 1);
    ec_vector(f);

    // A dataset type other than text storage is refused.
    h->vectorinfo.Type = VecType_NONE;
    EXPECT_EQ(ep_ksvec(h, first), 8);
    ef_ksvec(&last, &first);
    ef_dshdr(h);
}

// A map item's algorithm is stored relative to the dataset's folder and held absolute once read,
// with its extension ".alg"; a text that is not an item stays as it is.
TEST(KsvFile, MapItemPathsAreRelativeOnDiskAndAbsoluteInMemory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("maps/shade"));
    std::filesystem::create_directories(dir.file("other"));
    DatasetHeader *h =
        kestrum_test::vector_header(dir.file("maps/m"), CoordSys_EN, "WGS84", "NUTM55", "METERS");
    VectorObject *last = nullptr, *first = nullptr;
    auto add = [&](VectorObject *o) { v_add_obj(nullptr, last, o, &last, &first); };
    const std::string item = "Name =  \"Images/AlgorithmImage\"\n\n\"AlgorithmName\" = \"";
    VectorObject *o = nullptr;
    vs_map_box(&o, CoordSys_EN, 0, 10, 10, 0);
    v_set_attrib(o, (item + dir.file("other/relief.alg") + "\"").c_str(), 0);
    add(o);
    vs_map_box(&o, CoordSys_EN, 20, 10, 30, 0);
    v_set_attrib(o, "a plain note", 0);
    add(o);
    ASSERT_EQ(ep_ksvec_and_dshdr(h, dir.file("maps/m.ksv").c_str(), first), 0) << KSS_error_text();
    const std::string stored = read_file(dir.file("maps/m"));
    EXPECT_NE(stored.find("../other/relief.alg"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(dir.path()), std::string::npos) << stored;
    EXPECT_NE(stored.find("a plain note"), std::string::npos) << stored;
    // What is held in memory is not changed by the save.
    EXPECT_NE(std::string(first->attrib).find(dir.file("other/relief.alg")), std::string::npos);
    ef_ksvec(&last, &first);
    ef_dshdr(h);

    // Read back, and read from a text written by hand: a name relative to the folder without
    // its extension becomes the absolute algorithm file.
    {
        ReadDataset back(dir.file("maps/m.ksv"));
        ASSERT_EQ(back.rc, 0) << KSS_error_text();
        auto objects = back.objects();
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_NE(std::string(objects[0]->attrib).find("\"" + dir.file("other/relief.alg") + "\""),
                  std::string::npos)
            << objects[0]->attrib;
        EXPECT_STREQ(objects[1]->attrib, "a plain note");
    }
    std::string text = read_file(dir.file("maps/m"));
    const size_t at = text.find("../other/relief.alg");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("../other/relief.alg"), "shade/hills");
    write_file(dir.file("maps/m"), text);
    ReadDataset edited(dir.file("maps/m.ksv"));
    ASSERT_EQ(edited.rc, 0) << KSS_error_text();
    ASSERT_FALSE(edited.objects().empty());
    EXPECT_NE(std::string(edited.objects()[0]->attrib)
                  .find("\"" + dir.file("maps/shade/hills.alg") + "\""),
              std::string::npos)
        << edited.objects()[0]->attrib;
}

// A save that cannot write all its records leaves the dataset it would replace as it was: the
// header and the data file byte for byte, and nothing beside them. A name without an extension
// would make header and data one file, and is refused.
TEST(KsvFile, SavesThatFailLeaveThePreviousDatasetWhole) {
    TempDir dir;
    const std::string header = dir.file("w.ksv"), data = dir.file("w");
    DatasetHeader *h = kestrum_test::vector_header(data, CoordSys_EN, "WGS84", "NUTM55", "METERS");
    VectorObject *last = nullptr, *first = nullptr, *o = nullptr;
    vs_point(&o, CoordSys_EN, 1, 2);
    v_add_obj(nullptr, last, o, &last, &first);
    ASSERT_EQ(ep_ksvec_and_dshdr(h, header.c_str(), first), 0) << KSS_error_text();
    const std::string old_header = read_file(header), old_data = read_file(data);
    // More than 256 KiB of records, written where files may not grow past 128 KiB.
    for (int i = 0; i < 20000; ++i) {
        vs_point(&o, CoordSys_EN, 100000.125 + i, 2000000.5 - i);
        v_add_obj(nullptr, last, o, &last, &first);
    }
    const int rc = kestrum_test::run_with_file_size_limit(
        128 << 10, [&] { return ep_ksvec_and_dshdr(h, header.c_str(), first); });
    EXPECT_NE(rc, 0);
    EXPECT_EQ(read_file(header), old_header);
    EXPECT_EQ(read_file(data), old_data);
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()),
              (std::vector<std::string>{"w", "w.ksv"}));
    // The same through the data file alone.
    EXPECT_NE(kestrum_test::run_with_file_size_limit(128 << 10, [&] { return ep_ksvec(h, first); }),
              0);
    EXPECT_EQ(read_file(data), old_data);
    // Without the limit the save goes through.
    ASSERT_EQ(ep_ksvec_and_dshdr(h, header.c_str(), first), 0) << KSS_error_text();
    EXPECT_GT(read_file(data).size(), size_t{256} << 10);

    const std::string bare = dir.file("bare");
    EXPECT_NE(ep_ksvec_and_dshdr(h, bare.c_str(), first), 0);
    EXPECT_EQ(std::string(KSS_error_text()),
              "Vector dataset \"" + bare +
                  "\" has no extension: its header and data file would be the same file");
    EXPECT_FALSE(std::filesystem::exists(bare));
    ef_ksvec(&last, &first);
    ef_dshdr(h);
}

} // namespace
