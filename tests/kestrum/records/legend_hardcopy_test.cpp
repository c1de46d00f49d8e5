// Legend rules and map-item attribute texts, pair lists, hardcopy control files and PostScript
// include lists.

#include "kestrum/blocktext/pair_list.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/records/legendrule.h"
#include "records_test_util.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

// Holds the count of the last read_pslib call, because read_text takes a reader without a count
// argument. The next call overwrites it, so a test must use it or save it first.
int32_t g_last_count = -1;
int read_pslib(char ***files, const char *path) {
    int32_t n = -1;
    int rc = eg_pslibinclude_spec(files, path, &n);
    g_last_count = n;
    return rc;
}

// One parameter each of type Number, String and DynamicLink; the tests address them in this order
// as params[0] to params[2]. There is no MapHints block, so the hints take their defaults.
const char *const kGridRule = R"(LegendRule Begin
	Description	= "A grid"
	UserParameter Begin
		Name		= "Spacing"
		Type		= Number
		Default		= "500"
	UserParameter End
	UserParameter Begin
		Name		= "Line Colour"
		Type		= String
		Default		= "black"
	UserParameter End
	UserParameter Begin
		Name		= "Source"
		Type		= DynamicLink
		Default		= "first"
	UserParameter End
	PSLibIncludeFiles Begin
		File		= "grid/lib.ps"
	PSLibIncludeFiles End
LegendRule End
)";

// Rules of the test in the installation's rule folders, named after the process so that test
// programs running side by side do not meet.
class LegendRules : public ::testing::Test {
  protected:
    void SetUp() override {
        // The returned string belongs to the caller, so it is released once the path has been
        // built from it.
        char *home = KSM_get_kestrum_dir();
        rules = std::string(home) + "/legendrules";
        safe_free(home);
        std::filesystem::create_directories(rules + "/rel4");
        grid = "test_grid_" + std::to_string(getpid());
        old = "test_old_" + std::to_string(getpid());
        write_file(rules + "/" + grid + ".ldd", kGridRule);
        write_file(rules + "/rel4/" + old + ".ldd",
                   "LegendRule Begin\n\tDescription = \"older\"\nLegendRule End\n");
    }
    // Removes only the two files. The folders may be in use by other test programs and stay in
    // place.
    void TearDown() override {
        std::filesystem::remove(rules + "/" + grid + ".ldd");
        std::filesystem::remove(rules + "/rel4/" + old + ".ldd");
    }
    std::string rules, grid, old;
};

TEST_F(LegendRules, RulesAreFoundByNameOnly) {
    LegendRule *r = nullptr;
    ASSERT_EQ(eg_legendrule_standard(&r, grid.c_str()), 0) << error_text();
    EXPECT_EQ(std::string(r->name), grid);
    ASSERT_EQ(r->nr_params, 3);
    EXPECT_STREQ(r->params[1].Name, "Line Colour");
    ASSERT_EQ(r->nr_pslib, 1);
    EXPECT_STREQ(r->pslib[0], "grid/lib.ps");
    EXPECT_EQ(r->hints.WidthHint, 0.2); // defaults when the file has no MapHints
    ef_legendrule(r);
    // This rule exists only in the rel4 folder, yet it is found by its bare name.
    ASSERT_EQ(eg_legendrule_standard(&r, old.c_str()), 0) << error_text();
    EXPECT_STREQ(r->Description, "older");
    ef_legendrule(r);
    // A name may have at most one separator, and both slash and backslash count as one. Empty
    // parts, parts that begin with a dot and two dots in a row are refused, so "a..b" fails
    // although it names no parent folder. All of them give code 24, while a null name gives 9.
    for (const char *name :
         {"../legendrules/x", "/etc/passwd", "a/b/c", "a..b", "cat/../x", "cat//x", ".cat/x",
          "cat/.x", "cat/", "/x", "\\x", "cat\\..\\x", "", "a\\b/c"}) {
        r = nullptr;
        EXPECT_EQ(eg_legendrule_standard(&r, name), 24) << name;
        EXPECT_NE(error_text().find("refused"), std::string::npos) << name;
        ef_legendrule(r);
    }
    EXPECT_EQ(eg_legendrule_standard(&r, nullptr), 9);
}

TEST_F(LegendRules, CategoryRulesAreFoundInTheirFolder) {
    const std::string category = "test_cat_" + std::to_string(getpid());
    std::filesystem::create_directories(rules + "/" + category);
    write_file(rules + "/" + category + "/" + grid + ".ldd", kGridRule);
    // Both separators lead to the same file, and the path returned below has a slash in either
    // case.
    for (const std::string &name : {category + "/" + grid, category + "\\" + grid}) {
        LegendRule *r = nullptr;
        ASSERT_EQ(eg_legendrule_standard(&r, name.c_str()), 0) << name << ": " << error_text();
        EXPECT_EQ(r->nr_params, 3) << name;
        ef_legendrule(r);
        char *path = nullptr;
        ASSERT_EQ(KSS_legendrule_fspec(name.c_str(), &path), 0);
        EXPECT_EQ(std::string(path), rules + "/" + category + "/" + grid + ".ldd");
        safe_free(path);
    }
    // Only the form of the name is judged here, with 1 for acceptable and 0 for refused. Null is
    // allowed as an argument and gives 0.
    const struct {
        const char *name;
        int ok;
    } names[] = {{"Grids/ENLineGrid", 1},
                 {"ScaleBar", 1},
                 {"Legends\\ScaleBar", 1},
                 {"../x", 0},
                 {"/x/y", 0},
                 {"a/b/c", 0},
                 {"a/.b", 0},
                 {"", 0},
                 {"x/", 0}};
    for (const auto &c : names)
        EXPECT_EQ(KSS_legendrule_name_ok(c.name), c.ok) << c.name;
    EXPECT_EQ(KSS_legendrule_name_ok(nullptr), 0);
    // The whole folder can go, since its name contains the process id and no other test program
    // uses it.
    std::filesystem::remove_all(rules + "/" + category);
}

TEST_F(LegendRules, ItemTextsApplyValuesAndComeBack) {
    // A key without the spaces still finds its parameter: LineColour sets "Line Colour".
    // LinkChooser sets the dynamic link parameter, which is called "Source" in the rule. A quote
    // inside a value is written with a backslash.
    const std::string text = "Name = \"" + grid +
                             "\"\n\"Spacing\" = \"1000\"\n LineColour = \"dark \\\"red\\\"\"\n" +
                             "LinkChooser = \"chosen,rest\"  # the dynamic link's chooser\n";
    LegendRule *r = nullptr, *loaded = nullptr;
    // The call gives two rules, r with the new values and loaded with those of the rule file. The
    // second is what the attribute text is compared with later, and both must be released.
    ASSERT_EQ(KSS_create_legend_item_w_orig(&r, &loaded, text.c_str()), 0) << error_text();
    EXPECT_STREQ(r->params[0].Default, "1000");
    // The number is updated together with the Default text.
    EXPECT_EQ(r->params[0].value, 1000.0);
    EXPECT_STREQ(r->params[1].Default, "dark \"red\"");
    // The chooser text is split at its comma, as a dynamic link default is, so only "chosen"
    // becomes the default.
    EXPECT_STREQ(r->params[2].Default, "chosen");
    EXPECT_STREQ(loaded->params[0].Default, "500");
    char *attributes = nullptr;
    ASSERT_EQ(KSS_create_attributes_from_legend_item_w_orig(&attributes, r, loaded), 0);
    // Only parameters that differ from the loaded rule are listed, which here is all three. They
    // appear under their names from the rule, so LinkChooser comes back as "Source".
    EXPECT_EQ(std::string(attributes),
              "Name =  \"" + grid +
                  "\"\n\n\"Spacing\" = \"1000\"\n\"Line Colour\" = \"dark \\\"red\\\"\"\n"
                  "\"Source\" = \"chosen\"");
    // The attribute text reads back to the same values.
    LegendRule *back = nullptr;
    ASSERT_EQ(KSS_create_legend_item(&back, attributes), 0) << error_text();
    EXPECT_STREQ(back->params[1].Default, "dark \"red\"");
    ef_legendrule(back);
    safe_free(attributes);
    ef_legendrule(loaded);
    // Defaults alone give only the name line.
    ASSERT_EQ(KSS_create_attributes_from_legend_item(&attributes, r), 0);
    // Without the loaded rule as an argument, changed values are still noticed: r has overrides,
    // so more than the name line must appear. The untouched rule below gives exactly that line.
    EXPECT_NE(std::string(attributes), "Name =  \"" + grid + "\"\n");
    safe_free(attributes);
    ef_legendrule(r);
    LegendRule *plain = nullptr;
    ASSERT_EQ(eg_legendrule_standard(&plain, grid.c_str()), 0);
    ASSERT_EQ(KSS_create_attributes_from_legend_item(&attributes, plain), 0);
    EXPECT_EQ(std::string(attributes), "Name =  \"" + grid + "\"\n");
    safe_free(attributes);
    ef_legendrule(plain);

    // An override for an unknown parameter gives code 42. A text without a Name is not an error
    // but creates no rule, and a value without quotes is a syntax error whose message repeats the
    // text.
    struct Case {
        std::string text;
        int code;
        std::string message;
    } cases[] = {
        {"Name = \"" + grid + "\"\nWidth = \"3\"\n", 42,
         "There is no legend item parameter with name 'Width': invalid override"},
        {"Spacing = \"3\"\n", 0, ""},
        {"Name = " + grid + "\n", 7, ""},
    };
    for (const Case &c : cases) {
        r = nullptr;
        EXPECT_EQ(KSS_create_legend_item(&r, c.text.c_str()), c.code) << c.text;
        if (!c.message.empty())
            EXPECT_EQ(error_text(), c.message);
        if (c.code == 7)
            EXPECT_NE(error_text().find(c.text), std::string::npos) << error_text();
        // Only the unknown parameter may leave a rule behind, so null is not demanded in that
        // case. The release below has to cope with both.
        if (c.code != 42)
            EXPECT_EQ(r, nullptr) << c.text;
        ef_legendrule(r);
    }
}

TEST(PairLists, ReadAndWrittenBack) {
    KssPair *pairs = nullptr;
    ASSERT_EQ(
        kestrum::eg_from_buffer_of<eg_lr>("\n a = \"1\" \"b c\" = \"x\\\\y\"\n# note\n", &pairs),
        0);
    ASSERT_NE(pairs, nullptr);
    // Two pairs may share a line, and they stay in the order of the text. The blank line and the
    // note add no pair.
    EXPECT_STREQ(pairs->key, "a");
    ASSERT_NE(pairs->next, nullptr);
    EXPECT_STREQ(pairs->next->key, "b c");
    EXPECT_STREQ(pairs->next->value, "x\\y");
    char *text = nullptr;
    ASSERT_EQ(kestrum::ep_to_buffer_of<ep_lr>(pairs, &text), 0);
    // The writer puts quotes around every key, even one that was read without them, and doubles
    // the backslash again so that the text reads back to the same value.
    EXPECT_STREQ(text, "\"a\"\t\t\t= \"1\"\n\"b c\"\t\t= \"x\\\\y\"\n");
    KssPair *back = nullptr;
    ASSERT_EQ(kestrum::eg_from_buffer_of<eg_lr>(text, &back), 0);
    EXPECT_STREQ(back->next->value, "x\\y");
    ef_lr(back);
    safe_free(text);
    ef_lr(pairs);
    // In turn: a value without quotes, a missing equals sign, a missing key and a stray equals
    // sign after a complete pair. The last one shows that pairs already read are not handed out
    // when the text fails.
    for (const char *bad : {"a = 1\n", "a \"b\"\n", "= \"x\"\n", "a = \"x\" =\n"}) {
        KssPair *p = nullptr;
        EXPECT_EQ(kestrum::eg_from_buffer_of<eg_lr>(bad, &p), 7) << bad;
        EXPECT_EQ(p, nullptr);
    }
    KssPair *none = nullptr;
    // A file that cannot be opened gives 1, distinct from the 7 of a syntax error.
    EXPECT_EQ(eg_lr(&none, "/nonexistent/items.txt"), 1);
}

TEST(Hardcopy, DefaultsGammaAndSeparators) {
    Hardcopyinfo *h = nullptr;
    ea_hardcopyinfo(&h);
    ASSERT_EQ(read_text("Hardcopyinfo Begin\n\tName = \"dev\\\\pdf\"\nHardcopyinfo End\n", h,
                        eg_hardcopyinfo_noalloc),
              0);
    EXPECT_STREQ(h->Name, "dev/pdf");
    EXPECT_EQ(h->gamma.Red, 1.0);
    EXPECT_EQ(h->BackGroundColour.Blue, 65535);
    // The writer replaces 7.5 and 0.0 by 1, while 2.2 is kept. It appears with 17 significant
    // digits, which is why the text ends in 02.
    h->gamma.Green = 7.5;
    h->gamma.Blue = 0.0;
    h->gamma.Red = 2.2;
    const std::string written = write_text(h, ep_hardcopyinfo);
    EXPECT_NE(written.find("\tName\t\t= \"dev/pdf\"\n"), std::string::npos);
    EXPECT_NE(written.find("\tGamma Begin\n\t\tRed\t\t\t= 2.2000000000000002\n\t\tGreen\t\t= 1\n"
                           "\t\tBlue\t\t= 1\n\tGamma End\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("\tBackGroundColour Begin\n\t\tRed\t\t\t= 65535\n"), std::string::npos);
    Hardcopyinfo *back = nullptr;
    ea_hardcopyinfo(&back);
    ASSERT_EQ(read_text(written, back, eg_hardcopyinfo_noalloc), 0);
    // The gamma passes through single precision on reading, so the result is the float nearest to
    // 2.2, about 2.20000005, and a comparison with the double 2.2 would fail.
    EXPECT_EQ(back->gamma.Red, static_cast<double>(2.2f));
    EXPECT_EQ(back->gamma.Green, 1.0);
    ef_hardcopyinfo(back);
    ef_hardcopyinfo(h);

    char **files = nullptr;
    int32_t count = -1;
    ASSERT_EQ(read_text("PSLibIncludeFiles Begin\n\tFile = \"a.ps\"\n\tFile = \"b\\\\c.ps\"\n"
                        "\tFile = \"d.ps\"\nPSLibIncludeFiles End\n",
                        &files, read_pslib),
              0);
    // Saved at once, because the second read further down overwrites the shared count.
    count = g_last_count;
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(files[1], "b/c.ps");
    ef_psinclude(files, count);
    ASSERT_EQ(read_text("PSLibIncludeFiles Begin\nPSLibIncludeFiles End\n", &files, read_pslib), 0);
    // An empty block is valid and sets the count to 0, so the -1 preset in read_pslib has been
    // replaced.
    EXPECT_EQ(g_last_count, 0);
    ef_psinclude(files, 0);
}

} // namespace
