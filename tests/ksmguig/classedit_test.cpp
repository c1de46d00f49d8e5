// The class editor: default colours from statistics (judged against python3's arithmetic), their
// failures, and the dialog: rows, band texts, generating, renaming, and OK handing the edited
// classes back while Cancel drops them.
#include "choosers_internal.h"
#include "glue_fixture.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/classedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BandStats {
    int n;
    double mean;
    double var; // the sample covariance of the band with itself
};

Stats *make_stats(const std::vector<BandStats> &bands) {
    Stats *s = nullptr;
    ea_msstats_spec(&s, static_cast<int32_t>(bands.size()));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        s->NumberOfNonNullCells[b] = bands[b].n;
        s->MeanValue[b] = bands[b].mean;
        s->CovarianceMatrix[b][b] = bands[b].var;
    }
    return s;
}

// Appends a region; null stats: none calculated.
RegionInfo *add_region(DatasetHeader *h, const char *name, int type, int number, Stats *stats) {
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->RegionName = name ? strsave(name) : nullptr;
    r->Type = type;
    r->ClassNumber = number;
    r->stats = stats;
    r->colour = RGBcolour{1, 2, 3};
    RegionInfo **tail = &h->rasterinfo.regions;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    return r;
}

DatasetHeader *make_header(int bands) {
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->DataType = DataType_Raster;
    h->Name = strsave("/data/classes.kss");
    h->rasterinfo.NrOfBands = bands;
    return h;
}

// The component as python3 computes it from the population standard deviation.
std::vector<int> python_components(const std::vector<BandStats> &all,
                                   const std::vector<std::vector<double>> &means) {
    std::ostringstream prog;
    prog.precision(17);
    prog << "import math\nA=[";
    for (const BandStats &b : all)
        prog << "(" << b.n << "," << b.mean << "," << b.var << "),";
    prog << "]\nM=[";
    for (const auto &m : means) {
        prog << "[";
        for (double v : m)
            prog << v << ",";
        prog << "],";
    }
    prog << "]\n"
            "for m in M:\n"
            "  for b,(n,mean,var) in enumerate(A):\n"
            "    s=math.sqrt((n-1)*var/n)\n"
            "    v=(2.5*s+(m[b]-mean))/(5*s)\n"
            "    print(math.floor(min(max(v,0.0),1.0)*65535+0.5))\n";
    kestrum_test::TempDir dir;
    const std::string script = dir.path() + "/c.py";
    kestrum_test::write_file(script, prog.str());
    std::vector<int> out;
    FILE *p = popen(("python3 " + kestrum_test::shell_quote(script)).c_str(), "r");
    if (!p)
        return out;
    int v = 0;
    while (std::fscanf(p, "%d", &v) == 1)
        out.push_back(v);
    pclose(p);
    return out;
}

TEST(DefaultColours, ComponentsMatchPythonOnTheImageSpread) {
    const std::vector<BandStats> all = {{1000, 100.0, 400.0}, {250, 40.0, 9.0}, {77, -5.0, 2.25}};
    // Class means per band (red band 1, green 2, blue 3): inside the spread, at the mean, far
    // above and far below, and just inside both ends.
    const std::vector<std::vector<double>> means = {
        {117.3, 38.2, -4.1}, {100.0, 40.0, -5.0}, {400.0, 0.0, 3.74}, {50.03, 47.49, -8.74}};
    DatasetHeader *h = make_header(3);
    add_region(h, "All", Region_Polygon, 0, make_stats(all));
    std::vector<RegionInfo *> classes;
    for (std::size_t k = 0; k < means.size(); ++k) {
        std::vector<BandStats> c;
        for (std::size_t b = 0; b < 3; ++b)
            c.push_back({10, means[k][b], 1.0});
        classes.push_back(add_region(h, ("c" + std::to_string(k)).c_str(), Region_Class, int(k) + 1,
                                     make_stats(c)));
    }
    char *message = nullptr;
    generate_default_colours(h, 1, 2, 3, &message);
    EXPECT_EQ(message, nullptr);
    const std::vector<int> want = python_components(all, means);
    ASSERT_EQ(want.size(), means.size() * 3);
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const RGBcolour &c = classes[k]->colour;
        EXPECT_EQ(c.Red, want[k * 3]) << k;
        EXPECT_EQ(c.Green, want[k * 3 + 1]) << k;
        EXPECT_EQ(c.Blue, want[k * 3 + 2]) << k;
    }
    // Equal means sit in the middle; 2.5 deviations or more either way reach the ends.
    EXPECT_EQ(classes[1]->colour.Red, 32768);
    EXPECT_EQ(classes[2]->colour.Red, 65535);
    EXPECT_EQ(classes[3]->colour.Green, 65535);
    EXPECT_EQ(classes[2]->colour.Green, 0);
    ef_dshdr(h);
}

TEST(DefaultColours, BandOrderZeroSpreadAndEmptyImage) {
    // Bands swapped: red takes band 3. A band without spread, or with no cells, gives 0.
    DatasetHeader *h = make_header(3);
    add_region(h, "All", Region_Polygon, 0,
               make_stats({{100, 10.0, 4.0}, {100, 7.0, 0.0}, {0, 0.0, 0.0}}));
    RegionInfo *c = add_region(h, "Water", Region_Class, 1,
                               make_stats({{5, 10.0, 1}, {5, 7.0, 1}, {5, 3.0, 1}}));
    RegionInfo *all_lower = add_region(h, "aLL", Region_Class, 2, nullptr); // skipped by name
    char *message = nullptr;
    generate_default_colours(h, 2, 1, 3, &message);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(c->colour.Red, 0);       // band 2: no spread
    EXPECT_EQ(c->colour.Green, 32768); // band 1: at the mean
    EXPECT_EQ(c->colour.Blue, 0);      // band 3: no cells
    EXPECT_EQ(all_lower->colour.Red, 1);
    ef_dshdr(h);
}

TEST(DefaultColours, FailuresAndWhatTheyLeave) {
    struct Case {
        const char *what;
        bool all_stats;
        int all_bands;
        int red, green, blue;
        const char *message;
        int coloured; // leading classes that took a new colour
    } cases[] = {
        {"too few bands", true, 3, 4, 3, 2, "Stats are for 3 bands (need 4)", 0},
        {"class without stats", true, 3, 1, 2, 3, "Stats not calculated", 1},
        {"image without stats", false, 3, 1, 2, 3, "Stats not calculated for /data/classes.kss", 0},
        // "All" with fewer bands than its classes is refused rather than read beyond its end.
        {"image with fewer bands", true, 2, 1, 2, 3, "Stats are for 2 bands (need 3)", 0},
    };
    for (const Case &k : cases) {
        DatasetHeader *h = make_header(3);
        std::vector<BandStats> a(std::size_t(k.all_bands), BandStats{100, 5.0, 4.0});
        add_region(h, "All", Region_Polygon, 0, k.all_stats ? make_stats(a) : nullptr);
        RegionInfo *first = add_region(h, "one", Region_Class, 1,
                                       make_stats({{5, 9.0, 1}, {5, 9.0, 1}, {5, 9.0, 1}}));
        add_region(h, "two", Region_Class, 2, nullptr);
        char *message = nullptr;
        generate_default_colours(h, k.red, k.green, k.blue, &message);
        ASSERT_NE(message, nullptr) << k.what;
        EXPECT_STREQ(message, k.message) << k.what;
        safe_free(message);
        EXPECT_EQ(first->colour.Red != 1, k.coloured == 1) << k.what;
        ef_dshdr(h);
    }
    // No "All" region at all: the finder's error text.
    DatasetHeader *h = make_header(1);
    add_region(h, "one", Region_Class, 1, make_stats({{5, 9.0, 1}}));
    char *message = nullptr;
    generate_default_colours(h, 1, 1, 1, &message);
    ASSERT_NE(message, nullptr);
    EXPECT_GT(std::strlen(message), 0u);
    safe_free(message);
    ef_dshdr(h);
}

TEST(DefaultColours, StatisticsOfTheSourceDataset) {
    kestrum_test::TempDir dir;
    // The source dataset's "All" spreads band 1 over 10 +- 5; the header's own "All" would put
    // the class at the mean.
    DatasetHeader *source = make_header(1);
    source->DataFile = strsave((dir.path() + "/source").c_str());
    source->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    source->rasterinfo.NrOfLines = 1;
    source->rasterinfo.NrOfCellsPerLine = 1;
    add_region(source, "All", Region_Polygon, 0, make_stats({{101, 10.0, 1.01 * 4.0}}));
    const std::string path = dir.path() + "/source.kss";
    ASSERT_EQ(ep_dshdr(source, path.c_str()), 0) << KSS_error_text();
    ef_dshdr(source);

    DatasetHeader *h = make_header(1);
    add_region(h, "All", Region_Polygon, 0, make_stats({{100, 12.0, 1.0}}));
    RegionInfo *c = add_region(h, "c", Region_Class, 1, make_stats({{5, 12.0, 1}}));
    h->SourceDataset = strsave(path.c_str());
    char *message = nullptr;
    generate_default_colours(h, 1, 1, 1, &message);
    EXPECT_EQ(message, nullptr) << message;
    // s = 2: v = (5 + 2) / 10.
    EXPECT_EQ(c->colour.Red, 45875);
    safe_free(h->SourceDataset);
    h->SourceDataset = strsave((dir.path() + "/missing.kss").c_str());
    generate_default_colours(h, 1, 1, 1, &message);
    EXPECT_NE(message, nullptr);
    safe_free(message);
    ef_dshdr(h);
}

// --- the dialog ---------------------------------------------------------------------------------
struct HandedBack {
    int calls = 0;
    const DatasetHeader *opened_on = nullptr;
    std::vector<std::string> names;
    std::vector<RGBcolour> colours;
};

void record(void *data, const DatasetHeader *opened_on, const DatasetHeader *edited) {
    auto *h = static_cast<HandedBack *>(data);
    ++h->calls;
    h->opened_on = opened_on;
    h->names.clear();
    h->colours.clear();
    for (const RegionInfo *r = edited->rasterinfo.regions; r; r = r->next) {
        h->names.emplace_back(r->RegionName ? r->RegionName : "(null)");
        h->colours.push_back(r->colour);
    }
}

class ClassEditorDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        header = make_header(3);
        add_region(header, "All", Region_Polygon, 0,
                   make_stats({{100, 50, 16}, {100, 50, 16}, {100, 50, 16}}));
        add_region(header, "Water", Region_Class, 4,
                   make_stats({{10, 55, 1}, {10, 50, 1}, {10, 45, 1}}));
        add_region(header, nullptr, Region_Class, 7,
                   make_stats({{10, 30, 1}, {10, 50, 1}, {10, 70, 1}}));
    }
    void TearDown() override {
        if (vdialog *d = ksmguig::classedit_dialog(0); d && vwindowIsOpen(d))
            press(0, "cancel_button");
        glue_test::pump(20);
        ef_dshdr(header);
    }
    static vdialogItem *item(int dialog, const char *name) {
        return g_item_recurse_plus(ksmguig::classedit_dialog(dialog), name, __FILE__, __LINE__);
    }
    static void press(int dialog, const char *name) {
        vbuttonPress(dynamic_cast<vbutton *>(item(dialog, name)));
    }
    static vcontainer *rows() { return dynamic_cast<vcontainer *>(item(0, "main_container")); }
    static vdialogItem *row_item(int row, const char *name) {
        auto *r = dynamic_cast<vcontainer *>(vcontainerGetItemAt(rows(), row));
        return r ? vcontainerFindItemRecursive(r, vnameInternGlobal(name)) : nullptr;
    }
    static std::string text(vdialogItem *i) {
        auto *t = dynamic_cast<vtextitem *>(i);
        return t ? vtextitemGetText(t) : "(none)";
    }
    static void type(vdialogItem *i, const char *t) {
        vtextitemSetText(dynamic_cast<vtextitem *>(i), t);
        vdialogItemNotifyCode(i, nullptr, vnotifyCOMMIT);
    }
    DatasetHeader *header = nullptr;
};

TEST_F(ClassEditorDialog, RowsShowNumberNameAndColourInRegionOrder) {
    ASSERT_EQ(g_ksm_classedit(header), 1);
    ASSERT_TRUE(ksmguig::classedit_dialog(0));
    EXPECT_TRUE(vwindowIsOpen(ksmguig::classedit_dialog(0)));
    ASSERT_EQ(vcontainerGetItemCount(rows()), 3);
    EXPECT_STREQ(vdialogItemGetTitle(row_item(0, "class_label")), " "); // a polygon
    EXPECT_STREQ(vdialogItemGetTitle(row_item(1, "class_label")), "4");
    EXPECT_EQ(text(row_item(1, "name_text")), "Water");
    EXPECT_EQ(text(row_item(2, "name_text")), "");
    EXPECT_EQ(text(row_item(1, "color_text")), "black"); // 1, 2, 3 of 65535
    // Rows stand top to bottom without gaps, 5 units from the left.
    glue_test::pump(20);
    const vrect *first = vdialogItemGetRect(vcontainerGetItemAt(rows(), 0));
    const vrect *second = vdialogItemGetRect(vcontainerGetItemAt(rows(), 1));
    EXPECT_EQ(first->x, 5);
    EXPECT_EQ(second->y + second->h, first->y);
    // Defaults of the band texts: 3, 2, 1 for three bands.
    EXPECT_EQ(text(item(1, "red_text")), "3");
    EXPECT_EQ(text(item(1, "green_text")), "2");
    EXPECT_EQ(text(item(1, "blue_text")), "1");
    // A one-band dataset opens with 1, 1, 1.
    header->rasterinfo.NrOfBands = 1;
    ASSERT_EQ(g_ksm_classedit(header), 1);
    EXPECT_EQ(text(item(1, "red_text")), "1");
    EXPECT_EQ(text(item(1, "green_text")), "1");
}

TEST_F(ClassEditorDialog, OkHandsTheEditsBackAndCancelDropsThem) {
    HandedBack back;
    ASSERT_EQ(g_ksm_classedit_cont(header, &record, &back), 1);
    type(row_item(1, "name_text"), "Lake");
    type(row_item(2, "name_text"), ""); // no name before, none now: no change
    press(0, "cancel_button");
    EXPECT_EQ(back.calls, 0);
    EXPECT_FALSE(vwindowIsOpen(ksmguig::classedit_dialog(0)));

    ASSERT_EQ(g_ksm_classedit_cont(header, &record, &back), 1);
    press(0, "ok_button"); // nothing changed: nothing handed back
    EXPECT_EQ(back.calls, 0);

    ASSERT_EQ(g_ksm_classedit_cont(header, &record, &back), 1);
    type(row_item(1, "name_text"), "Lake");
    type(row_item(2, "color_text"), "255,0,0");
    press(0, "ok_button");
    ASSERT_EQ(back.calls, 1);
    EXPECT_EQ(back.opened_on, header);
    EXPECT_EQ(back.names, (std::vector<std::string>{"All", "Lake", "(null)"}));
    EXPECT_EQ(back.colours[2].Red, 65535);
    EXPECT_EQ(back.colours[2].Green, 0);
    EXPECT_STREQ(header->rasterinfo.regions->next->RegionName, "Water"); // the caller's own
}

TEST_F(ClassEditorDialog, ApplyCopiesNamesAndColoursRegionByRegion) {
    DatasetHeader *edited = nullptr;
    ASSERT_EQ(cp_dshdr(&edited, header), 0);
    RegionInfo *water = edited->rasterinfo.regions->next;
    safe_free(water->RegionName);
    water->RegionName = strsave("Lake");
    water->next->colour = RGBcolour{9, 9, 9};
    EXPECT_EQ(g_classedit_apply(header, edited), 2);
    EXPECT_STREQ(header->rasterinfo.regions->next->RegionName, "Lake");
    EXPECT_EQ(header->rasterinfo.regions->next->next->colour.Blue, 9);
    EXPECT_EQ(g_classedit_apply(header, edited), 0);
    // Another number of regions: nothing is applied.
    add_region(edited, "extra", Region_Class, 9, nullptr);
    edited->rasterinfo.regions->colour = RGBcolour{5, 5, 5};
    EXPECT_EQ(g_classedit_apply(header, edited), -1);
    EXPECT_EQ(header->rasterinfo.regions->colour.Red, 1);
    ef_dshdr(edited);
}

TEST_F(ClassEditorDialog, GeneratingColoursTheRowsAndReportsFailures) {
    HandedBack back;
    ASSERT_EQ(g_ksm_classedit_cont(header, &record, &back), 1);
    press(0, "auto_gen_button");
    EXPECT_TRUE(vwindowIsOpen(ksmguig::classedit_dialog(1)));
    // Band texts that are not whole numbers of at least 1 become 1.
    vtextitemSetText(dynamic_cast<vtextitem *>(item(1, "red_text")), "abc");
    vtextitemSetText(dynamic_cast<vtextitem *>(item(1, "green_text")), "0");
    vtextitemSetText(dynamic_cast<vtextitem *>(item(1, "blue_text")), "3");
    press(1, "ok_button");
    EXPECT_EQ(text(item(1, "red_text")), "1");
    EXPECT_EQ(text(item(1, "green_text")), "1");
    EXPECT_STREQ(vdialogItemGetTitle(item(1, "cancel_button")), "Close");
    // Water: band 1 mean 55 over 50 +- 2.5 x 3.98 gives 49235 to red and green, band 3 mean 45
    // gives 16301 to blue.
    EXPECT_EQ(text(row_item(1, "color_text")), "192,192,63");
    // Saturated: the hue and value kept (through 8-bit hue, saturation and value), no grey left.
    vtoggleSetValue(dynamic_cast<vtoggle *>(item(1, "checkbox")), 1);
    press(1, "ok_button");
    EXPECT_EQ(text(row_item(1, "color_text")), "191,192,0");
    press(0, "ok_button");
    ASSERT_EQ(back.calls, 1);
    EXPECT_EQ(back.colours[1].Red, 191 * 257);
    EXPECT_EQ(back.colours[1].Green, 192 * 257);
    EXPECT_EQ(back.colours[1].Blue, 0);

    // Bands beyond the statistics: the message as a warning, colours left.
    glue_test::NoticeLog log;
    ASSERT_EQ(g_ksm_classedit(header), 1);
    vtextitemSetText(dynamic_cast<vtextitem *>(item(1, "red_text")), "4");
    press(1, "ok_button");
    ASSERT_FALSE(log.texts().empty());
    EXPECT_NE(log.texts().back().find("Stats are for 3 bands (need 4)"), std::string::npos);
    EXPECT_EQ(text(row_item(1, "color_text")), "black");
    EXPECT_STREQ(vdialogItemGetTitle(item(1, "cancel_button")), "Cancel");
}

} // namespace
