// The file chooser's records and filter rules: titles and names at creation, the 42 types'
// first filters and open modes, adding filters, "All Supported Files ", the listing rule,
// extension completion, names set and typed, and the remembered filter.
#include "chsr_internal.h"
#include "glue_fixture.h"
#include "kestrum/platform/registry.h"
#include "ksmguig/chsr.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

std::vector<std::string> g_notified;
int accept(g_chsr_info *, const char *name, void *, int) {
    g_notified.push_back(name ? name : "(null)");
    return 1;
}
int refuse(g_chsr_info *, const char *name, void *, int) {
    g_notified.push_back(name ? name : "(null)");
    return 0;
}

std::vector<std::string> rows(const g_chsr_info *r) {
    std::vector<std::string> out;
    for (const g_chsr_ext *e = r->filters; e; e = e->next)
        out.push_back(ksmguig::chsr_filter_row(e));
    return out;
}

struct Record {
    g_chsr_info *r;
    explicit Record(int type, const char *title = nullptr, const char *name = nullptr,
                    g_chsr_notify notify = &accept)
        : r(g_chsr_create_info(type, title, name, notify, nullptr)) {}
    ~Record() { g_chsr_free_info(r); }
    g_chsr_info *operator->() const { return r; }
};

class Chsr : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_notified.clear();
    }
    glue_test::PrivateStore store;
};

TEST_F(Chsr, CreationTakesTitlesAbsoluteNamesAndKnownTypesOnly) {
    Record batch(2, "$$BATCH::Load Algorithm", "rel/a.alg");
    ASSERT_TRUE(batch.r);
    EXPECT_STREQ(batch->title, "Load Algorithm");
    EXPECT_EQ(batch->batch, 1);
    EXPECT_EQ(batch->file_name, nullptr);
    Record extractor(0, "$$PTEXTRACT::Points", "/d/a.txt");
    EXPECT_STREQ(extractor->title, "Points");
    EXPECT_EQ(extractor->point_extractor, 1);
    EXPECT_STREQ(g_chsr_get_fn(extractor.r), "/d/a.txt");

    glue_test::NoticeLog notices;
    EXPECT_EQ(g_chsr_create_info(2, nullptr, nullptr, nullptr, nullptr), nullptr);
    glue_test::pump(30);
    EXPECT_TRUE(notices.texts().empty()) << "a null notify is refused silently";
    for (int type : {42, -1}) {
        EXPECT_EQ(g_chsr_create_info(type, nullptr, nullptr, &accept, nullptr), nullptr);
    }
    glue_test::pump(30);
    ASSERT_EQ(notices.texts().size(), 2u);
    EXPECT_EQ(notices.texts()[0], "Unrecognized chooser type");
}

TEST_F(Chsr, TypesGiveTheirFirstFilterOpenModeAndDirectoryFlag) {
    struct Case {
        int type;
        const char *first_row;
        int open_mode, directory;
    } cases[] = {
        {0, "All Files (*.*)", 1, 0},           {1, "All Files (*.*)", 0, 0},
        {3, "Kestrum Algorithm (.alg)", 0, 0},  {4, "Formula (.frm)", 1, 0},
        {9, "Look up Table (.lut)", 0, 0},      {13, "Kestrum Raster Dataset (.kss)", 0, 0},
        {14, "Vector Map (.ksv)", 1, 0},        {21, "Postscript (.ps)", 0, 0},
        {35, "Digitizer Session (.dig)", 0, 0}, {38, "Any Directory (dir)", 1, 1},
        {39, "Any Directory (dir)", 0, 1},      {41, "Arc/Info Image (.hdr)", 0, 0},
    };
    for (const Case &c : cases) {
        Record r(c.type);
        ASSERT_TRUE(r.r) << c.type;
        EXPECT_EQ(rows(r.r).front(), c.first_row) << c.type;
        EXPECT_EQ(r->open_mode, c.open_mode) << c.type;
        EXPECT_EQ(r->directory_chooser, c.directory) << c.type;
    }
    // Type 2: one filter, and it starts on All Supported Files; type 3 keeps its one filter.
    Record two(2), three(3);
    EXPECT_EQ(rows(two.r), std::vector<std::string>{"Kestrum Algorithm (.alg)"});
    EXPECT_STREQ(g_chsr_get_ext(two.r), ".all files");
    EXPECT_STREQ(g_chsr_get_ext_description(two.r), "All Supported Files ");
    EXPECT_STREQ(g_chsr_get_ext(three.r), ".alg");
}

TEST_F(Chsr, AddingFiltersSplitsFromTheEndAndKeepsOneEntryPerDescription) {
    Record r(4); // open mode, ".frm" only
    g_chsr_add_extents(r.r, ".tiff;.tif", "GeoTIFF ", nullptr);
    EXPECT_EQ(rows(r.r), (std::vector<std::string>{"Formula (.frm)", "GeoTIFF (.tif, .tiff)"}));
    g_chsr_add_extents(r.r, ".tif", "GeoTIFF ", "", "ignored ", nullptr);
    EXPECT_EQ(rows(r.r).size(), 2u);
    // The third entry brings All Supported Files to the front; All Files goes before it.
    g_chsr_add_extents(r.r, ".img", "Imagine ", nullptr);
    g_chsr_add_extents(r.r, "*.*", "All Files ", nullptr);
    EXPECT_EQ(rows(r.r), (std::vector<std::string>{
                             "All Files (*.*)", "All Supported Files (.all files)",
                             "Formula (.frm)", "GeoTIFF (.tif, .tiff)", "Imagine (.img)"}));
    // Within one call, All Supported Files comes in front after every pair is placed.
    Record one_call(4);
    g_chsr_add_extents(one_call.r, ".img", "Imagine ", "*.*", "All Files ", nullptr);
    EXPECT_EQ(rows(one_call.r).front(), "All Supported Files (.all files)");
    // A null description makes an entry per extension.
    g_chsr_add_extents(r.r, ".a;.b", nullptr, nullptr);
    EXPECT_EQ(rows(r.r).size(), 7u);
    // A caller's entry described as All Supported Files is the only one of that description.
    Record own(4);
    g_chsr_add_extents(own.r, ".a", "A ", ".b", "All Supported Files ", ".c", "C ", nullptr);
    EXPECT_EQ(rows(own.r), (std::vector<std::string>{"Formula (.frm)", "A (.a)",
                                                     "All Supported Files (.b)", "C (.c)"}));
    // A save record never gets All Supported Files.
    Record save(5);
    g_chsr_add_extents(save.r, ".a", "A ", ".b", "B ", ".c", "C ", nullptr);
    for (const std::string &row : rows(save.r))
        EXPECT_EQ(row.find("All Supported"), std::string::npos);
}

TEST_F(Chsr, ListingRule) {
    Record r(12); // .kss, then the translators, then All Files
    struct Case {
        const char *current, *description;
        const char *name;
        bool directory, listed;
    } cases[] = {
        {".kss", "Kestrum Raster Dataset ", "A.KSS", false, true},
        {".kss", "Kestrum Raster Dataset ", "A.kss.bak", false, false},
        {".kss", "Kestrum Raster Dataset ", "sub", true, true},
        {".kss", "Kestrum Raster Dataset ", "kss", false, false},
        {"*.*", "All Files ", "anything", false, true},
        {".all files", "All Supported Files ", "b.KsS", false, true},
        {".all files", "All Supported Files ", "b.txt", false, false},
        {".all files", "All Supported Files ", ".kss", false, true},
        {".all files", "All Supported Files ", "ss", false, false},
    };
    for (const Case &c : cases) {
        const char *one[] = {c.current, nullptr};
        ksmguig::chsr_set_current(r.r, one, c.description);
        EXPECT_EQ(ksmguig::chsr_lists(r.r, c.name, c.directory), c.listed)
            << c.current << " " << c.name;
    }
}

TEST_F(Chsr, CompletionTriesTheDiskInOpenModeAndAppendsTheFilterOtherwise) {
    TempDir dir;
    write_file(dir.file("only.alg"), "");
    Record open2(2), save3(3), vec(14), dirs(38);
    const std::string bare = dir.file("only"), other = dir.file("new");
    struct Case {
        const g_chsr_info *r;
        std::string name, want;
    } cases[] = {
        {open2.r, bare, bare + ".alg"},   // exists with .alg
        {open2.r, other, other + ".alg"}, // All Supported Files of .alg alone: .alg appended
        {open2.r, "/d/a.ALG", "/d/a.ALG"},
        {open2.r, "/d/", "/d/"},
        {save3.r, other, other + ".alg"},
        {vec.r, other, other + ".ksv"},
        {dirs.r, other, other},
        {open2.r, ".alg", ".alg.alg"}, // an extension as long as the name does not count
    };
    for (const Case &c : cases)
        EXPECT_EQ(ksmguig::chsr_complete(c.r, c.name.c_str()), c.want) << c.name;
}

TEST_F(Chsr, UnderAllSupportedFilesANameKeepsASupportedExtensionOrGetsOneTheChooserTakes) {
    TempDir dir;
    write_file(dir.file("found.dat"), "");
    // File > Open's shape: datasets, vectors and a translator after the algorithms.
    Record data(2), algorithms(2), vectors(14), texts(36);
    g_chsr_add_extents(data.r, "*.*", "All Files ", ".kss", "Kestrum Raster Dataset ", ".ksv",
                       "Vector Map ", ".tiff;.tif", "GeoTIFF ", nullptr);
    g_chsr_add_extents(texts.r, ".txt", "Text ", ".csv", "Table ", ".dat", "Data ", nullptr);
    const char *all[] = {".all files", nullptr};
    ksmguig::chsr_set_current(texts.r, all, "All Supported Files ");
    for (const Record *r : {&data, &algorithms, &vectors, &texts})
        ASSERT_STREQ(g_chsr_get_ext(r->r), ".all files");
    // A name without a supported extension gets what the chooser's own filter alone would give
    // it: ".kss" (".ksv" for vectors) where an entry takes it, else the first entry's extension.
    struct Case {
        const Record &r;
        const char *name, *want;
    } cases[] = {
        {data, "a.kss", "a.kss"},
        {data, "a.ksv", "a.ksv"},
        {data, "a.alg", "a.alg"},
        {data, "a.tiff", "a.tiff"},
        {data, "picture.TIF", "picture.TIF"},
        {data, "new", "new.kss"},
        {data, "notes.xyz", "notes.xyz.kss"},
        {data, "pic.", "pic..kss"},
        {data, "v1.2/new", "v1.2/new.kss"},
        {data, "sub/", "sub/"},
        {algorithms, "a.ALG", "a.ALG"},
        {algorithms, "new", "new.alg"},
        {algorithms, "picture.tif", "picture.tif.alg"},
        {algorithms, "m.kss", "m.kss.alg"},
        {algorithms, "pic.", "pic..alg"},
        {algorithms, "v1.2/new", "v1.2/new.alg"},
        {vectors, "ROADS.KSV", "ROADS.KSV"},
        {vectors, "roads", "roads.ksv"},
        {vectors, "m.kss", "m.kss.ksv"},
        {texts, "r.csv", "r.csv"},
        {texts, "R.DAT", "R.DAT"},
        {texts, "report", "report.txt"},
        {texts, "notes.xyz", "notes.xyz.txt"},
        {texts, "pic.", "pic..txt"},
        {texts, "found", "found.dat"}, // the disk first
        {texts, "sub/", "sub/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ksmguig::chsr_complete(c.r.r, dir.file(c.name).c_str()), dir.file(c.want))
            << "type " << c.r->type << " " << c.name;
}

TEST_F(Chsr, NamesSetAndTypedIntoTheTextItem) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("y").c_str(), 0700), 0);
    write_file(dir.file("y/a.alg"), "");
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    const std::string list = dir.file("x") + ";" + dir.file("y");
    ASSERT_EQ(ksm_reg_set_value(key, "DatasetSearchPath", KSM_REG_SZ, list.c_str(),
                                uint32_t(list.size() + 1)),
              0);
    ksm_reg_close_key(key);

    Record r(2);
    ASSERT_STREQ(r->start_directories, list.c_str());
    vdialog *d = vdialogCreate();
    vtextitem *item = vtextitemCreate();
    vdialogAppendItem(d, item);
    g_chsr_set_gui(r.r, item, nullptr);
    vdialogOpen(d);
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowGetFocusWindow() == d; }));
    auto type = [&](const char *text) {
        vtextitemSetText(item, text);
        vdialogItemNotifyCode(item, nullptr, vnotifyCOMMIT);
    };

    // A relative name is ignored; an absolute one is shown; an empty one clears.
    g_chsr_set_fn(r.r, "data/a.kss");
    EXPECT_EQ(g_chsr_get_fn(r.r), nullptr);
    g_chsr_set_fn(r.r, "/d/b.alg");
    EXPECT_STREQ(vtextitemGetText(item), "/d/b.alg");
    g_chsr_set_fn(r.r, "");
    EXPECT_EQ(g_chsr_get_fn(r.r), nullptr);
    EXPECT_STREQ(vtextitemGetText(item), "");

    type("a");
    ASSERT_EQ(g_notified, std::vector<std::string>{dir.file("y/a.alg")});
    EXPECT_STREQ(g_chsr_get_fn(r.r), dir.file("y/a.alg").c_str());
    EXPECT_STREQ(vtextitemGetText(item), dir.file("y/a.alg").c_str());

    // A refusing notify leaves the record and the item as they were; a directory does not
    // reach the notify.
    g_chsr_reset_chsr_notify_function(r.r, &refuse);
    g_notified.clear();
    type("/");
    EXPECT_TRUE(g_notified.empty());
    EXPECT_STREQ(vtextitemGetText(item), dir.file("y/a.alg").c_str());
    type(dir.file("y/a").c_str());
    EXPECT_EQ(g_notified, std::vector<std::string>{dir.file("y/a.alg")});
    EXPECT_STREQ(g_chsr_get_fn(r.r), dir.file("y/a.alg").c_str());
    EXPECT_STREQ(vtextitemGetText(item), dir.file("y/a.alg").c_str());
    g_chsr_reset_chsr_notify_function(r.r, &accept);

    // Not found: the notice names the directory part and the start directories (it takes the
    // focus, so this comes last).
    glue_test::NoticeLog notices;
    type("sub/b");
    glue_test::pump(30);
    ASSERT_EQ(notices.texts().size(), 1u);
    EXPECT_EQ(notices.texts()[0], "Could not find:\nsub in following directories: " + list);
    EXPECT_STREQ(g_chsr_get_fn(r.r), dir.file("y/a.alg").c_str()) << "the record keeps its name";
    EXPECT_STREQ(vtextitemGetText(item), dir.file("y/a.alg").c_str());

    // The cancel notify is kept when given null.
    g_chsr_set_cancel(r.r, &refuse);
    g_chsr_set_cancel(r.r, nullptr);
    EXPECT_EQ(r->cancel_notify, &refuse);
    vdialogDestroy(d);
}

TEST_F(Chsr, TheChosenFilterIsRememberedForItsType) {
    {
        Record first(3);
        EXPECT_STREQ(g_chsr_get_ext(first.r), ".alg");
        g_chsr_set_current_extent(first.r, ".kss", "Kestrum Raster Dataset ");
    }
    Record next(3);
    EXPECT_STREQ(g_chsr_get_ext(next.r), ".kss");
    EXPECT_STREQ(g_chsr_get_ext_description(next.r), "Kestrum Raster Dataset ");
    // Other types neither read nor store it.
    Record formula(5);
    g_chsr_set_current_extent(formula.r, ".txt", "Text ");
    Record formula2(5);
    EXPECT_STREQ(g_chsr_get_ext(formula2.r), ".frm");
}

TEST_F(Chsr, TheSharedDialogIsShownFromOpenToClose) {
    EXPECT_EQ(g_chsr_get_chsr(), nullptr);
    Record r(2);
    g_chsr_open(r.r);
    EXPECT_NE(g_chsr_get_chsr(), nullptr);
    g_chsr_close();
    EXPECT_EQ(g_chsr_get_chsr(), nullptr);
}

} // namespace
