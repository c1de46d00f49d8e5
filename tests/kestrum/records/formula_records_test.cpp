// Formula files and the formulae of layers: bindings rebuilt from the text, dataset names made
// absolute and relative, installing formulae and binding bands; dataset arguments and the band
// look-ups of dataset headers.

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/transform.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

// Releases the formula at the end of the scope, also when an ASSERT leaves the test early. It must
// not be copied, since both copies would release the same record.
struct Frm {
    Formula *f = nullptr;
    ~Frm() { ef_formula(f); }
    Formula *operator->() const { return f; }
};

std::string formula_block(const std::string &members) {
    return "Formula Begin\n" + members + "Formula End\n";
}

// The formula text decides which inputs, variables and regions exist; the blocks in the file
// merely supply values for them. The file is therefore written with a wrong count, blocks out of
// order, a repeated input and entries the text does not use.
TEST(FormulaFiles, BindingsComeFromTheText) {
    TempDir dir;
    const std::string path = dir.file("f.frm");
    write_file(path, formula_block("\tFormula = \"I1 * x + I2 * y + INREGION(R1)\"\n"
                                   "\tNumberOfArgs = 9\n"
                                   "\tFormulaArg Begin\n\t\tStreamInput = 2\n\t\tBandNumber = 5\n"
                                   "\tFormulaArg End\n"
                                   "\tFormulaArg Begin\n\t\tStreamInput = 1\n\t\tBandNumber = 3\n"
                                   "\tFormulaArg End\n"
                                   "\tFormulaArg Begin\n\t\tStreamInput = 3\n\t\tBandNumber = 9\n"
                                   "\tFormulaArg End\n"
                                   "\tFormulaArg Begin\n\t\tStreamInput = 1\n\t\tBandNumber = 8\n"
                                   "\tFormulaArg End\n"
                                   "\tVariableArg Begin\n\t\tVariableName = \"X\"\n\t\tValue = 4\n"
                                   "\tVariableArg End\n"
                                   "\tVariableArg Begin\n\t\tVariableName = \"z\"\n\t\tValue = 5\n"
                                   "\tVariableArg End\n"
                                   "\tRegionArg Begin\n\t\tRegionNumber = 1\n\t\tRegionName = "
                                   "\"lake\"\n\tRegionArg End\n"));
    Frm f;
    ASSERT_EQ(eg_formula(&f.f, path.c_str()), 0) << error_text();
    // The text uses I1 and I2, so there are two arguments in spite of NumberOfArgs = 9. They are
    // ordered by input number, although the block for input 2 comes first in the file.
    ASSERT_EQ(f->nr_args, 2);
    EXPECT_EQ(f->args[0].StreamInput, 1);
    EXPECT_STREQ(f->args[0].BandNumber, "3"); // the second block for input 1 is ignored
    EXPECT_STREQ(f->args[1].BandNumber, "5"); // input 3 is dropped
    ASSERT_EQ(f->nr_variables, 2);
    // The block named "X" supplies the value of x, as case is ignored, while the name keeps the
    // spelling of the text. The block for z is dropped, and y, which has no block, gets 0.
    EXPECT_STREQ(f->variables[0].VariableName, "x");
    EXPECT_EQ(f->variables[0].Value, 4.0);
    EXPECT_STREQ(f->variables[1].VariableName, "y");
    EXPECT_EQ(f->variables[1].Value, 0.0);
    ASSERT_EQ(f->nr_region_args, 1);
    EXPECT_STREQ(f->region_args[0].RegionName, "lake");
    EXPECT_EQ(f->nr_dataset_args, 0);

    // I3 without I2 breaks the rule that inputs are numbered from 1 without gaps.
    write_file(path, formula_block("\tFormula = \"I1 + I3\"\n\tDescription = \"gap\"\n"));
    Formula bad{};
    EXPECT_EQ(eg_formula_noalloc(&bad, path.c_str()), 87);
    EXPECT_EQ(error_text(),
              "Syntax error in generic formula:  Missing input(s) before I3.  (Inputs must "
              "start with 1 and be consecutive.)");
    // After a failed read the record holds no strings, not even the Description that the file did
    // give, so there is nothing to release.
    EXPECT_EQ(bad.text, nullptr);
    EXPECT_EQ(bad.Description, nullptr);
}

TEST(FormulaFiles, DatasetNamesAreStoredRelativeAndReadAbsolute) {
    TempDir dir;
    // The files have to exist, because a name that cannot be found is not converted, as the end of
    // this test shows.
    write_file(dir.file("a.kss"), "");
    write_file(dir.file("ab.kss"), "");
    const std::string a = dir.file("a.kss"), ab = dir.file("ab.kss");
    Frm f;
    df_formula(&f.f);
    safe_free(f->text);
    // One name occurs twice and the two file names begin alike, so the conversion has to replace
    // each occurrence and match whole names.
    f->text = strsave(("MEAN('" + a + "',R1,B1) + MEAN('" + ab + "') + MEAN('" + a + "')").c_str());
    const std::string path = dir.file("f.frm");
    ASSERT_EQ(ep_formula(f.f, path.c_str()), 0);
    EXPECT_NE(read_file(path).find("\"MEAN('a.kss',R1,B1) + MEAN('ab.kss') + MEAN('a.kss')\""),
              std::string::npos)
        << read_file(path);
    // The record in memory keeps its absolute names.
    EXPECT_NE(std::string(f->text).find("'" + a + "'"), std::string::npos);
    // Reading from the same directory must give back the very text that was written, with the
    // absolute names restored.
    Frm back;
    ASSERT_EQ(eg_formula(&back.f, path.c_str()), 0) << error_text();
    EXPECT_EQ(std::string(back->text), f->text);
    // A name that cannot be found stays as written.
    safe_free(f->text);
    f->text = strsave("MEAN('nowhere.kss')");
    KSMfrm_convert_to_abs(f.f, dir.path().c_str());
    EXPECT_STREQ(f->text, "MEAN('nowhere.kss')");
}

TEST(FormulaFiles, NamesFromDirectoryAndName) {
    TempDir dir;
    // A plain Name is joined to Directory and gets ".frm": "ndvi" becomes ndvi.frm in the
    // temporary directory. An absolute Name wins even if Directory follows it, and Directory alone
    // is taken as the name.
    struct Case {
        std::string members;
        std::string name;
    } cases[] = {
        {"\tDirectory = \"" + dir.path() + "\"\n\tName = \"ndvi\"\n", dir.file("ndvi.frm")},
        {"\tName = \"/x/y.frm\"\n\tDirectory = \"/other\"\n", "/x/y.frm"},
        {"\tDirectory = \"" + dir.path() + "\"\n", dir.path()},
    };
    for (const Case &c : cases) {
        Frm f;
        // The reader fills an existing record and does not allocate one, so the record is made
        // first.
        ea_formula(&f.f);
        ASSERT_EQ(
            read_text(formula_block(c.members + "\tFormula = \"1\"\n"), f.f, eg_formula_noalloc), 0)
            << error_text();
        EXPECT_EQ(std::string(f->Name), c.name) << c.members;
    }
}

TEST(DatasetArgs, DirectoryAndNameInAnyOrder) {
    // Rows one and three hold the same two members in opposite order and must give the same path.
    // An absolute DatasetName is not joined to the directory, and either member may be missing.
    struct Case {
        const char *members;
        const char *path;
    } cases[] = {
        {"\tDatasetDirectory = \"/data\"\n\tDatasetName = \"/abs/x.kss\"\n", "/abs/x.kss"},
        {"\tDatasetDirectory = \"/data\"\n", "/data"},
        {"\tDatasetName = \"/abs/x.kss\"\n\tDatasetDirectory = \"/data\"\n", "/abs/x.kss"},
        {"\tDatasetName = \"x.kss\"\n", "x.kss"},
    };
    for (const Case &c : cases) {
        DatasetArg a{};
        ASSERT_EQ(read_text(std::string("DatasetArg Begin\n\tDatasetNumber = 2\n") + c.members +
                                "DatasetArg End\n",
                            &a, eg_dsarg_noalloc),
                  0);
        EXPECT_EQ(a.DatasetNumber, 2);
        EXPECT_STREQ(a.path, c.path) << c.members;
        // The struct itself is on the stack, so just its contents are released.
        ef_dsarg_contents(&a);
    }
    // A dataset in the directory of the file written is named by its file name alone.
    TempDir dir;
    write_file(dir.file("x.kss"), "");
    DatasetArg a{3, strsave(dir.file("x.kss").c_str())};
    ASSERT_EQ(ep_dsarg(&a, dir.file("args.txt").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("args.txt")),
              "DatasetArg Begin\n\tDatasetNumber\t= 3\n\tDatasetName\t= \"x.kss\"\nDatasetArg "
              "End\n");
    ef_dsarg_contents(&a);

    // Both records are released below, which requires the copy to hold strings of its own.
    DlinkParam d{strsave("a"), strsave("b"), strsave("c"), strsave("d")}, c{};
    cp_dlinkparam_noalloc(&c, &d);
    EXPECT_STREQ(c.InitProgram, "d");
    EXPECT_STREQ(c.DefaultString, "a");
    ef_dlinkparam_contents(&c);
    ef_dlinkparam_contents(&d);
}

// A raster header of bands with the given identities (Value, Width; units "um").
DatasetHeader *raster(std::initializer_list<std::pair<const char *, double>> bands) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/tmp/none", 10, 10, static_cast<int32_t>(bands.size()),
                    CellType_Unsigned8BitInteger);
    int i = 0;
    for (const auto &b : bands) {
        // The strings are heap copies because the band identities own them; a test may free and
        // replace one, as is done with Units further down.
        h->rasterinfo.bandids[i] = BandId{strsave(b.first), b.second, strsave("um"), strsave("")};
        ++i;
    }
    return h;
}

TEST(LayerFormulae, BandsAreBoundByIdentityWindowAndNumber) {
    DatasetHeader *h = raster({{"0.485", 0.07}, {"0.56", 0.08}, {"0.65", 0.0}, {"Red", 0.06}});
    // The rows follow the order in which a band is sought: the same identity, then a value inside
    // the window, then the stored band number, and at last band 1. With 0.66 and width 0.06 the
    // window runs from 0.63 to 0.69, which takes in 0.65, the third band, but not 0.56.
    struct Case {
        const char *value;
        double width;
        const char *band_number;
        // Band numbers are text and count from 1, so "4" is bandids[3].
        const char *bound;
    } cases[] = {
        {"Red", 0.06, "1", "4"},  // the very band
        {"red", 0.06, "1", "1"},  // case counts: falls to the number
        {"0.66", 0.06, "1", "3"}, // within 0.66 +- 0.03
        {"0.66", 0.0, "2", "2"},  // no window: the number
        {"0.66", 0.0, "9", "1"},  // no band of that number: band 1
        {"", 0.0, "3", "3"},
    };
    for (const Case &c : cases) {
        Formula f{};
        df_formula_noalloc(&f);
        // The default formula already holds an identity and a band number, so both are released
        // before they are replaced.
        ef_bandid_contents(&f.args[0].bandid);
        f.args[0].bandid = BandId{strsave(c.value), c.width, strsave("um"), strsave("")};
        safe_free(f.args[0].BandNumber);
        f.args[0].BandNumber = strsave(c.band_number);
        ASSERT_EQ(KSS_merge_new_d_with_f(&f, h), 0);
        EXPECT_STREQ(f.args[0].BandNumber, c.bound) << c.value << " " << c.width;
        ef_formula_contents(&f);
    }
    Formula f{};
    df_formula_noalloc(&f);
    // The arguments after the formula are the input number and the band number, both counted from
    // 1. The header has four bands, so 0 and 5 are refused with 122, while input 0 gives 90.
    EXPECT_EQ(new_formula_band(&f, 1, 0, h), 122);
    EXPECT_EQ(new_formula_band(&f, 1, 5, h), 122);
    EXPECT_EQ(new_formula_band(&f, 0, 1, h), 90);
    // A null header, formula and layer have an error code each: 117, 91 and 123.
    EXPECT_EQ(new_formula_band(&f, 1, 1, nullptr), 117);
    EXPECT_EQ(new_formula_band(nullptr, 1, 1, h), 91);
    EXPECT_EQ(new_band(nullptr, 1, 1, h), 123);
    ASSERT_EQ(new_formula_band(&f, 1, 2, h), 0);
    EXPECT_STREQ(f.args[0].BandNumber, "2");
    // Binding a band sets its identity along with its number, so the band can later be found again
    // by value.
    EXPECT_STREQ(f.args[0].bandid.Value, "0.56");
    ef_formula_contents(&f);

    // Band descriptions and look-ups.
    char *desc = find_band_desc(h, 0);
    // A description is the value, an underscore and the units. The index counts from 0 here,
    // unlike band numbers, so 4 is already past the last band.
    EXPECT_STREQ(desc, "0.485_um");
    safe_free(desc);
    EXPECT_EQ(find_band_desc(h, 4), nullptr);
    // The look-up ignores case, takes a blank for the underscore and disregards a blank at the
    // end. The units are part of the name, so "0.56" alone finds nothing.
    EXPECT_EQ(find_band_index(h, "RED_UM"), 3);
    EXPECT_EQ(find_band_index(h, "0.56 um "), 1);
    EXPECT_EQ(find_band_index(h, "0.56"), -1);
    EXPECT_EQ(find_band_index(h, nullptr), -1);
    ef_dshdr(h);
    DatasetHeader *one = raster({{"B1", 0.0}});
    safe_free(one->rasterinfo.bandids[0].Units);
    one->rasterinfo.bandids[0].Units = nullptr;
    // With one band in the header a null name means that band, whereas with four it gave -1. A
    // band without units is found by its value alone.
    EXPECT_EQ(find_band_index(one, nullptr), 0);
    EXPECT_EQ(find_band_index(one, "b1"), 0);
    ef_dshdr(one);
}

TEST(LayerFormulae, InstallingAFormulaKeepsOrReplacesInputsVariablesAndArguments) {
    DatasetHeader *h = raster({{"a", 0}, {"b", 0}, {"c", 0}});
    Stream *l = nullptr;
    df_stream(&l, Stream_Pseudo);
    safe_free(l->Dataset);
    l->Dataset = strsave("/data/own.kss");
    // New inputs take their bands from this header: input 3 is later bound to band 3 with the
    // identity "c".
    l->dshdr = h;
    ASSERT_EQ(new_generic_formula(l, "I1 + I2 * k"), 0) << error_text();
    ASSERT_EQ(count_stream_inputs(l), 2);
    // The transform marks the first input, so that the next formula can be seen to keep that input
    // and not to build a new one.
    Transform *first_transform = nullptr;
    df_transform(&first_transform, Transform_Linear);
    l->inputs->transforms = first_transform;
    ASSERT_EQ(l->formula.nr_args, 2);
    EXPECT_STREQ(l->formula.args[1].BandNumber, "2");
    // The only variable is k. Its changed value must survive the next formula, which spells it K.
    l->formula.variables[0].Value = 7.5;

    // Three inputs: the two old ones (with their transforms) and a new third; k keeps 7.5.
    ASSERT_EQ(new_generic_formula(l, "MEAN(D1) + I1 + I2 + I3 * K + INREGION(R1)"), 0);
    ASSERT_EQ(count_stream_inputs(l), 3);
    EXPECT_EQ(l->inputs->transforms, first_transform);
    EXPECT_EQ(nth_stream_input(l, 3)->StreamInputID, 3);
    // The inputs form a doubly linked list, so the back link of the appended input is checked too.
    EXPECT_EQ(nth_stream_input(l, 3)->previous, nth_stream_input(l, 2));
    EXPECT_STREQ(l->formula.args[2].BandNumber, "3");
    EXPECT_STREQ(l->formula.args[2].bandid.Value, "c");
    ASSERT_EQ(l->formula.nr_variables, 1);
    EXPECT_EQ(l->formula.variables[0].Value, 7.5);
    ASSERT_EQ(l->formula.nr_dataset_args, 1);
    // D1 has no dataset of its own yet and gets the one of the layer. In the same way R1 starts
    // with the region "All".
    EXPECT_STREQ(l->formula.dataset_args[0].path, "/data/own.kss");
    ASSERT_EQ(l->formula.nr_region_args, 1);
    EXPECT_STREQ(l->formula.region_args[0].RegionName, "All");

    // One input: the others are freed.
    ASSERT_EQ(new_generic_formula(l, "I1 * 2"), 0);
    EXPECT_EQ(count_stream_inputs(l), 1);
    EXPECT_EQ(l->formula.nr_variables, 0);
    // A formula that fails to parse, or a null one, returns 87 and must leave the installed
    // formula as it was, which the check of the text below confirms.
    EXPECT_EQ(new_generic_formula(l, "I1 +"), 87);
    EXPECT_EQ(error_text(), "Syntax error in generic formula:  parse error - near end of formula.");
    EXPECT_EQ(new_generic_formula(l, nullptr), 87);
    EXPECT_EQ(error_text(), "Syntax error in generic formula:  Generic formula is NULL");
    EXPECT_STREQ(l->formula.text, "I1 * 2");
    ef_stream(l);
}

} // namespace
