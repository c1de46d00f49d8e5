// Map items: a new item's box fitted onto the page, the image size of a category's palette, the
// values carried over when an item switches rules, the stored text of each kind of parameter
// row, the titles of dynamic-link choosers and the yes of a YesNo default.
#include "annot_map_item.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/legendrule.h"
#include "ksmguig/widgets.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One row of a test rule in shorthand. The strings are literals, and rule_of copies each one, so a
// table can be a temporary. A null chooser means that the parameter gets no dlink record at all.
struct Param {
    const char *name;
    int type;
    const char *value;
    const char *chooser = nullptr; // a dynamic link's ChooserString
};

// Builds a rule from the rows, in their order. Each string is a strsave copy, so the rule holds no
// pointer into the caller's literals. The caller owns the result and hands it to ef_legendrule.
LegendRule *rule_of(const std::vector<Param> &params) {
    LegendRule *r = nullptr;
    ea_legendrule(&r);
    r->name = strsave("Legends/Test");
    r->nr_params = static_cast<int32_t>(params.size());
    // One slot more than the rows need, so the size asked for is not zero even for an empty list;
    // nr_params does not count it.
    r->params =
        static_cast<UserParameter *>(malloc_or_die(sizeof(UserParameter) * (params.size() + 1)));
    for (size_t i = 0; i < params.size(); i++) {
        UserParameter &p = r->params[i];
        // The block comes from malloc uninitialised. Resetting the whole record first keeps a row
        // without a chooser from carrying a garbage dlink pointer.
        p = UserParameter{};
        p.Name = strsave(params[i].name);
        p.Type = params[i].type;
        p.Default = strsave(params[i].value);
        if (params[i].chooser) {
            ea_dlinkparam(&p.dlink);
            p.dlink->ChooserString = strsave(params[i].chooser);
        }
    }
    return r;
}

} // namespace

// The input is a top-left corner and a size, in fractions of a page whose y grows upward, so the
// bottom is y0 - h. Size is settled before place: 0.5 x 4.0 at (0.2, 0.9) shrinks to 0.125 x 1,
// whose bottom would lie at -0.1, so the top moves up to 1 and x1 becomes 0.325.
TEST(MapItemPage, NewItemsAreFittedOntoThePage) {
    struct Case {
        double x0, y0, w, h;
        double want[4]; // x0, y0, x1, y1
    } cases[] = {
        {0.2, 0.8, 0.4, 0.08, {0.2, 0.8, 0.6, 0.72}}, // fits: unchanged
        {0.9, 0.5, 0.4, 0.08, {0.6, 0.5, 1.0, 0.42}}, // right edge onto 1, width kept
        {-0.1, 0.5, 0.4, 0.1, {0.0, 0.5, 0.4, 0.4}},  // left edge onto 0
        {0.3, 1.2, 0.2, 0.3, {0.3, 1.0, 0.5, 0.7}},   // top edge onto 1
        {0.3, 0.1, 0.2, 0.3, {0.3, 0.3, 0.5, 0.0}},   // bottom edge onto 0
        {0.5, 0.5, 2.0, 1.0, {0.0, 0.5, 1.0, 0.0}},   // twice the page: halved, both ways
        {0.2, 0.9, 0.5, 4.0, {0.2, 1.0, 0.325, 0.0}}, // four pages high: a quarter
        {0.0, 1.0, 1.0, 1.0, {0.0, 1.0, 1.0, 0.0}},   // the page itself
    };
    for (const Case &c : cases) {
        double out[4];
        map_item_fit_page(c.x0, c.y0, c.w, c.h, &out[0], &out[1], &out[2], &out[3]);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], c.want[i], 1e-12)
                << c.x0 << " " << c.y0 << " " << c.w << " " << c.h << " corner value " << i;
        // Inside the page, the size in proportion.
        EXPECT_GE(out[0], -1e-12);
        EXPECT_LE(out[2], 1 + 1e-12);
        // The proportion w : h is compared by cross-multiplying, which needs no division: for the
        // four-page case 0.125 x 4 equals 1 x 0.5.
        EXPECT_NEAR((out[2] - out[0]) * c.h, (out[1] - out[3]) * c.w, 1e-12);
    }
}

TEST(MapItemPalette, ImageSizeByRuleCount) {
    // The counts sit on both sides of each step: 9 and 10, 36 and 37, 64 and 65.
    const std::pair<int, int> with[] = {{0, 64},  {1, 64},  {9, 64},  {10, 48}, {36, 48},
                                        {37, 32}, {64, 32}, {65, 16}, {500, 16}};
    setenv("MAPCOMP_ICONS", "1", 1);
    for (const auto &[n, size] : with)
        EXPECT_EQ(map_palette_cell_size(n), size) << n;
    // With the variable gone, 64 is expected for the same counts. This holds only if the
    // environment is read on each call; a value cached during the first loop would still give 48,
    // 32 and 16.
    unsetenv("MAPCOMP_ICONS");
    for (const auto &[n, size] : with)
        EXPECT_EQ(map_palette_cell_size(n), 64) << n;
}

TEST(MapItemRules, SwitchingRulesCarriesValuesOfTheSameNameAndType) {
    LegendRule *previous = rule_of({{"Title", UserParam_String, "My map"},
                                    {"Count", UserParam_Number, "7"},
                                    {"Empty", UserParam_String, ""},
                                    {"Link", UserParam_DynamicLink, "roads.ksv", ".ksv"},
                                    {"Other", UserParam_DynamicLink, "a.alg", ".alg"},
                                    {"Twice", UserParam_String, "first"},
                                    {"Twice", UserParam_String, "second"}});
    LegendRule *next =
        rule_of({{"Title", UserParam_String, "Untitled"},
                 {"Count", UserParam_String, "1"},    // another type: not carried
                 {"Empty", UserParam_String, "kept"}, // an empty value is not carried
                 {"Link", UserParam_DynamicLink, "$$", ".ksv"},
                 {"Other", UserParam_DynamicLink, "b.kss", ".kss"}, // other chooser
                 {"Twice", UserParam_String, "x"},
                 {"title", UserParam_String, "case"}}); // names compare exactly
    // The first argument receives the values. A row takes one over when name and type agree, the
    // old value is not empty and, for a dynamic link, the chooser agrees too. With two old rows
    // called "Twice" the later one wins, so "second" is expected.
    carry_over_param_values(next, previous);
    const char *want[] = {"My map", "1", "kept", "roads.ksv", "b.kss", "second", "case"};
    for (int i = 0; i < next->nr_params; i++)
        EXPECT_STREQ(next->params[i].Default, want[i]) << next->params[i].Name;
    // Copies: the previous rule can go without touching the values carried.
    ef_legendrule(previous);
    EXPECT_STREQ(next->params[0].Default, "My map");
    // Without a previous rule there is nothing to carry, and the values already there must stay.
    carry_over_param_values(next, nullptr);
    EXPECT_STREQ(next->params[0].Default, "My map");
    ef_legendrule(next);
}

// The text comes from the row's widget or its kept font, not from the parameter's Default: "Show"
// has the default "yes" but must give "No" once its toggle is off.
TEST(MapItemRows, StoredTextOfEachKindOfRow) {
    LegendRule *r = rule_of({{"Show", UserParam_YesNo, "yes"},
                             {"Units", UserParam_List, "Meters"},
                             {"Font", UserParam_Font, "TrueType:Arial"},
                             {"Colour", UserParam_Color, "255,128,0"},
                             {"Hidden $$HIDDEN", UserParam_DynamicLink, "x", ".ksv"},
                             {"Text", UserParam_String, "a b"},
                             {"Number", UserParam_Number, "2.5"}});
    // rule_of has no column for list choices, so they are filled in by hand before the menu is
    // built from them.
    r->params[1].allowed_count = 2;
    r->params[1].allowed = static_cast<char **>(malloc_or_die(sizeof(char *) * 3));
    r->params[1].allowed[0] = strsave("Kilometers");
    r->params[1].allowed[1] = strsave("Meters");
    MapParamRow rows[7];
    vtoggle *yes = vtoggleCreate();
    vtoggle *no = vtoggleCreate();
    voptionmenu *menu = voptionmenuCreate();
    // Five fields serve seven rows, because "Show" uses two toggles and "Units" the option menu.
    vtextitem *texts[5];
    for (vtextitem *&t : texts)
        t = vtextitemCreate();
    // The rows point into the rule's own array, so the rule has to outlive their use and is freed
    // last.
    for (int i = 0; i < 7; i++)
        rows[i].parameter = &r->params[i];
    rows[0].value = yes;
    rows[0].value_no = no;
    rows[1].value = menu;
    rows[2].value = texts[0];
    rows[2].font_name = strsave("TrueType:Arial");
    rows[3].value = texts[1];
    rows[4].value = texts[2];
    rows[5].value = texts[3];
    rows[6].value = texts[4];
    vtextitemSetText(texts[0], "Arial");
    vtextitemSetText(texts[1], "255,128,0");
    vtextitemSetText(texts[2], "anything.ksv");
    vtextitemSetText(texts[3], "a b");
    vtextitemSetText(texts[4], "2.5");
    vtoggleSetValue(yes, 1);
    voptionmenuSetMenu(menu, g_menu_from_string_array(r->params[1].allowed, 2));
    // The selection is an index from 0 into the menu just set, so 1 is "Meters" and not
    // "Kilometers".
    voptionmenuSetSelection(menu, 1);
    EXPECT_STREQ(param_row_value(&rows[0]), "Yes");
    // Only the yes toggle is changed here; value_no is left alone, so the answer must follow from
    // value.
    vtoggleSetValue(yes, 0);
    EXPECT_STREQ(param_row_value(&rows[0]), "No");
    EXPECT_STREQ(param_row_value(&rows[1]), "Meters");
    // The font the row keeps, with its prefix, whatever the field shows.
    EXPECT_STREQ(param_row_value(&rows[2]), "TrueType:Arial");
    EXPECT_STREQ(param_row_value(&rows[3]), "255,128,0");
    // The marker in the parameter's name decides, and the field's "anything.ksv" is ignored.
    EXPECT_STREQ(param_row_value(&rows[4]), "$$HIDDEN");
    EXPECT_STREQ(param_row_value(&rows[5]), "a b");
    EXPECT_STREQ(param_row_value(&rows[6]), "2.5");
    // A missing row gives an empty string rather than a null pointer, so a caller can use the
    // result as text.
    EXPECT_STREQ(param_row_value(nullptr), "");
    safe_free(rows[2].font_name);
    for (vtextitem *t : texts)
        vobjectDestroy(t);
    vobjectDestroy(yes);
    vobjectDestroy(no);
    vobjectDestroy(menu);
    ef_legendrule(r);
}

TEST(MapItemRows, YesDefaultsAndChooserTitles) {
    // Surrounding white space and letter case do not matter, but only the words yes and true
    // count: "1" and "On" are a no, as are empty and null text.
    const std::pair<const char *, int> yes[] = {{"Yes", 1},      {" yes ", 1}, {"TRUE", 1},
                                                {"\ttrue\n", 1}, {"1", 0},     {"On", 0},
                                                {"no", 0},       {"", 0},      {nullptr, 0}};
    for (const auto &[text, want] : yes)
        EXPECT_EQ(map_yes_default(text), want) << (text ? text : "(null)");
    // The order of the title table decides, not the order within the chooser: "x.kss|.alg" names
    // the raster type first, yet gets the algorithm title. Among the unknown choosers, ".xyz" is
    // repeated in the title, while the longer ".abcd" and the dotless "abc" are not.
    const std::pair<const char *, const char *> titles[] = {
        {"$$ALG", "Get Algorithm"},       {".alg", "Get Algorithm"},
        {".frm", "Get Formula"},          {".ker", "Get Kernel"},
        {".lut", "Get Lookup Table"},     {".kss", "Get Raster Dataset"},
        {".ksv", "Get Vector Dataset"},   {".hc", "Get Hardcopy"},
        {".ps", "Get Postscript"},        {".stats", "Get Statsfile"},
        {".map", "Get Map Composition"},  {".ldd", "Get Legend Def"},
        {".sym", "Get Symbol"},           {".dtp", "Get Digitizer Type"},
        {".dcf", "Get Digitizer Config"}, {".dig", "Get Digitizer Session"},
        {"x.kss|.alg", "Get Algorithm"}, // the first row that occurs anywhere
        {".xyz", "Get Any File (.xyz)"},  {".abcd", "Get Any File"},
        {"abc", "Get Any File"},          {"", "Get Any File"}};
    for (const auto &[chooser, title] : titles)
        EXPECT_STREQ(map_dlink_chooser_title(chooser), title) << chooser;
}

// Only $NAME and a closed ${NAME} are references, and an unset one becomes empty text. Command
// substitutions, an unclosed brace and a digit after the dollar sign come back letter for letter.
TEST(MapItemRows, EnvironmentReferencesAreReplacedNeverRun) {
    setenv("MAPTEST_DIR", "/data/maps", 1);
    // Cleared first, so that a value inherited from the environment cannot alter the expected
    // "/a".
    unsetenv("MAPTEST_UNSET");
    const std::pair<const char *, const char *> cases[] = {
        {"$MAPTEST_DIR/a.alg", "/data/maps/a.alg"},
        {"${MAPTEST_DIR}x", "/data/mapsx"},
        {"$MAPTEST_UNSET/a", "/a"},
        {"$(rm -rf x)", "$(rm -rf x)"},
        {"`id`", "`id`"},
        {"${MAPTEST_DIR", "${MAPTEST_DIR"},
        {"cost $5", "cost $5"},
        {"", ""}};
    for (const auto &[in, want] : cases)
        EXPECT_EQ(map_expand_environment(in), want) << in;
}

TEST(MapItemCategories, ListingStaysInTheRuleFolder) {
    kestrum_test::TempDir rules;
    const std::string dir = rules.path();
    for (const char *d : {"/Grids", "/Legends", "/.hidden", "/rel4"})
        ASSERT_EQ(mkdir((dir + d).c_str(), 0700), 0) << d;
    // B is created before A, so the expected {"A", "B"} shows sorting. The loose .ldd files in the
    // root would turn up if a category name resolved to the rule folder itself.
    for (const char *f : {"/Grids/B.ldd", "/Grids/A.ldd", "/Grids/A.tif", "/Grids/notes.txt",
                          "/Legends/ScaleBar.ldd", "/loose.ldd", "/x.ldd"})
        kestrum_test::write_file(dir + f, "");
    EXPECT_EQ(map_rule_categories(dir.c_str()),
              (std::vector<std::string>{"Grids", "Legends", "rel4"}));
    // Only .ldd files count, and they are listed without their extension, so A.tif adds no second
    // "A".
    EXPECT_EQ(map_category_rules(dir.c_str(), "Grids"), (std::vector<std::string>{"A", "B"}));
    // Names are refused by their form, even where the path exists: "Grids/..", "." and "" all lead
    // back to the root, where a plain listing would find "loose" and "x".
    for (const char *outside : {"..", ".", "Grids/..", "/etc", "../x", ".hidden", ""})
        EXPECT_TRUE(map_category_rules(dir.c_str(), outside).empty()) << outside;
    EXPECT_TRUE(map_category_rules(dir.c_str(), nullptr).empty());
}
