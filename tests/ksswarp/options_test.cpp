// The command line of ksswarp: value words, rejections and their texts, dialog mode's
// tolerance, output kinds, the usage text and the run's end without an input.

#include "warp_test_util.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kestrum_test::capture_library_errors;
using kestrum_test::capture_library_output;
using ksswarp::WarpRun;
using warp_test::parse;

namespace {

// One command line and the run field it must set. The pointer to member lets a single table cover
// sampling, warp_type and poly_order, which are all int.
struct ValueCase {
    std::vector<std::string> words;
    int WarpRun::*field;
    int expected;
};

// The rows mix upper and lower case, and values joined to their switch or given as the next word.
// Orders are stored counting from zero, so -o3 and -oCubic both expect 2, while -o1 and -olinear
// expect 0. A single t after -t is enough for triangulation, but ortho and orthoadvanced share
// their beginning and need the whole word to be told apart as 5 and 6.
TEST(KsswarpOptions, ValueWordsSelectByTheirFirstCharacterOrWholeWord) {
    const ValueCase cases[] = {
        {{"-sBicubic"}, &WarpRun::sampling, 2},
        {{"-s", "near"}, &WarpRun::sampling, 1},
        {{"-sCUBIC"}, &WarpRun::sampling, 3},
        {{"-tt"}, &WarpRun::warp_type, 2},
        {{"-tTri"}, &WarpRun::warp_type, 2},
        {{"-t", "triangulation"}, &WarpRun::warp_type, 2},
        {{"-tpoly"}, &WarpRun::warp_type, 1},
        {{"-tRot"}, &WarpRun::warp_type, 3},
        {{"-tmap"}, &WarpRun::warp_type, 4},
        {{"-tORTHO"}, &WarpRun::warp_type, 5},
        {{"-tOrthoAdvanced"}, &WarpRun::warp_type, 6},
        {{"-o3"}, &WarpRun::poly_order, 2},
        {{"-oCubic"}, &WarpRun::poly_order, 2},
        {{"-o", "quadratic"}, &WarpRun::poly_order, 1},
        {{"-o1"}, &WarpRun::poly_order, 0},
        {{"-olinear"}, &WarpRun::poly_order, 0},
        {{"-tpoly", "-tmap"}, &WarpRun::warp_type, 4}, // the later one holds
    };
    for (const ValueCase &c : cases) {
        // A fresh run for each row, so that a value left by one row cannot satisfy the next.
        WarpRun run;
        EXPECT_EQ(parse(run, c.words), 0) << c.words[0];
        EXPECT_EQ(run.*c.field, c.expected) << c.words[0];
    }
}

// One long command line checks that switches do not disturb each other. It joins flags in one word
// (-vzbi), mixes joined and separate values, and gives values that are only partly numbers or not
// numbers at all.
TEST(KsswarpOptions, SwitchesFillTheRunState) {
    WarpRun run;
    ASSERT_EQ(parse(run, {"-vzbi", "-w10.5x", "-habc", "-n", "-1", "-e7", "-r30", "-cll", "-d",
                          " agd66 ", "-pnutm55", "-jA", "-k", "B", "-qtiffcompression=lzw",
                          "-qCompRatio=300", "-quiet", "-Q"}),
              0);
    EXPECT_EQ(run.overwrite, 1);
    EXPECT_EQ(run.fast_transform, 0);
    EXPECT_EQ(run.background, 1);
    EXPECT_EQ(run.extents_latlong, 1);
    // Text behind the number is dropped: 10.5x reads as 10.5.
    EXPECT_DOUBLE_EQ(run.cell_width, 10.5);
    // The abc of -habc holds no number and reads as 0, yet the height still counts as given, so
    // the flag has to be checked apart from the value.
    EXPECT_DOUBLE_EQ(run.cell_height, 0.0);
    EXPECT_EQ(run.cell_height_given, 1);
    // The value stands in a word of its own that begins with a dash; it must be taken as the null
    // value and not as another switch.
    EXPECT_DOUBLE_EQ(run.null_value, -1.0);
    EXPECT_EQ(run.has_null, 1);
    EXPECT_DOUBLE_EQ(run.tolerance, 7.0);
    EXPECT_DOUBLE_EQ(run.rotation, 30.0);
    EXPECT_EQ(run.to_space.coordinate_type, CoordSys_LL);
    // The datum was typed as " agd66 " with blanks around it: they are trimmed and the letters
    // raised, as they are for the projection.
    EXPECT_STREQ(run.to_space.datum, "AGD66");
    EXPECT_STREQ(run.to_space.projection, "NUTM55");
    // Extent texts are kept as typed at this stage; prepare_warp turns them into coordinates
    // later. Only -j and -k were given, so two of the four flags are set.
    EXPECT_EQ(run.extent_text[0], "A");
    EXPECT_EQ(run.extent_text[1], "B");
    EXPECT_EQ(run.tl_x_given + run.tl_y_given + run.br_x_given + run.br_y_given, 2);
    EXPECT_EQ(run.tiff_lzw, 1);
    EXPECT_EQ(run.compression_ratio, 44); // 300 in 8 bits
    // No separate value word, such as A, B or -1, may be mistaken for the input dataset.
    EXPECT_TRUE(run.from_path.empty());

    WarpRun other;
    // A compression ratio switch without a number, with or without the equals sign, ends at 20,
    // and NONE leaves LZW off.
    ASSERT_EQ(parse(other, {"-qtiffcompression=NONE", "-qCompRatio", "-qc="}), 0);
    EXPECT_EQ(other.tiff_lzw, 0);
    EXPECT_EQ(other.compression_ratio, 20);
}

// Each rejection must make parse return 1 with the exact text. The -x rows fix two limits of
// dialog mode: a wrong coordinate type is refused even after -x, and -sx is refused when it stands
// before -x, because the words are read in order.
TEST(KsswarpOptions, RejectedValuesEndTheRunWithTheirTexts) {
    struct Case {
        std::vector<std::string> words;
        const char *text;
    };
    // The word orthoadv is refused although orthoadvanced is a valid value: a shortened form is
    // not accepted here.
    const Case cases[] = {
        {{"-sx"},
         "KSSWARP: Invalid resampling type argument - must be one of; \nnearest, bilinear, "
         "cubic.\ntype ksswarp -u for usage information\n\n"},
        {{"-torthoadv"},
         "KSSWARP: Invalid rectification type argument - must be one of; "
         "\npolynomial,triangulation,rotation,map,ortho.\ntype ksswarp -u for usage "
         "information\n\n"},
        {{"-o4"},
         "KSSWARP: Invalid polynomial order - must be one of; \n1,linear,2,quadratic,3,cubic "
         "\ntype ksswarp -u for usage information\n\n"},
        {{"-x", "-cXY"},
         "KSSWARP: Invalid Coordinate Type - must be EN or LL.\nType ksswarp -u for usage "
         "information\n\n"},
        {{"-sx", "-x"},
         "KSSWARP: Invalid resampling type argument - must be one of; \nnearest, bilinear, "
         "cubic.\ntype ksswarp -u for usage information\n\n"},
    };
    for (const Case &c : cases) {
        WarpRun run;
        int rc = 0;
        std::string out;
        // The captures are nested because the same text is expected both as a library error and as
        // library output; the inner one fills out while the outer one returns the error text.
        const std::string err = capture_library_errors(
            [&] { out = capture_library_output([&] { rc = parse(run, c.words); }); });
        EXPECT_EQ(rc, 1) << c.words.back();
        EXPECT_EQ(err, c.text) << c.words.back();
        EXPECT_EQ(out, c.text) << c.words.back();
    }
}

// With -x in front, the unknown values of -s and -t leave their fields at 0 but still mark them as
// given. The final -v proves that reading went on past all three bad values.
TEST(KsswarpOptions, DialogModeKeepsAnUnknownValueAndGoesOn) {
    WarpRun run;
    ASSERT_EQ(parse(run, {"-x", "-sx", "-tzz", "-o9", "-v"}), 0);
    EXPECT_EQ(run.sampling, 0);
    EXPECT_EQ(run.sampling_given, 1);
    EXPECT_EQ(run.warp_type, 0);
    EXPECT_EQ(run.warp_type_given, 1);
    EXPECT_EQ(run.order_given, 1);
    EXPECT_EQ(run.overwrite, 1);
}

// Extensions are compared without regard to case, and a name without one becomes a native output
// with .kss added. The extra word "third" must change neither path.
TEST(KsswarpOptions, OutputKindFollowsTheExtension) {
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("in.kss"), "");
    struct Case {
        const char *name;
        int kind;
        const char *path;
    };
    const Case cases[] = {{"out.TIFF", ksswarp::kGeoTiffOutput, "out.TIFF"},
                          {"out.tif", ksswarp::kGeoTiffOutput, "out.tif"},
                          {"out.kwv", ksswarp::kKwvOutput, "out.kwv"},
                          {"out.KSS", ksswarp::kNativeOutput, "out.KSS"},
                          {"out", ksswarp::kNativeOutput, "out.kss"}};
    for (const Case &c : cases) {
        WarpRun run;
        ASSERT_EQ(parse(run, {"-tpoly", dir.file("in.kss"), dir.file(c.name), "third"}), 0);
        EXPECT_EQ(run.output_kind, c.kind) << c.name;
        EXPECT_EQ(run.to_path, dir.file(c.path));
        EXPECT_EQ(run.from_path, dir.file("in.kss"));
    }
}

// For a native name the header is the name itself and the data file is the name without its
// extension. For other extensions the data file keeps the name and the header takes .kss instead:
// out.TIFF gives out.kss and out.TIFF.
TEST(KsswarpOptions, OutputHeaderAndDataFileComeWithItsName) {
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("in.kss"), "");
    // The dot in this directory's name must not pass for the start of an extension: my.d/out has
    // none, so its header is my.d/out.kss.
    ASSERT_EQ(mkdir(dir.file("my.d").c_str(), 0700), 0);
    const struct {
        const char *name, *header, *data, *extension;
    } cases[] = {{"out.TIFF", "out.kss", "out.TIFF", ".TIFF"},
                 {"out.kwv", "out.kss", "out.kwv", ".kwv"},
                 {"out.img", "out.kss", "out.img", ".img"},
                 {"out.KSS", "out.KSS", "out", ".KSS"},
                 {"out", "out.kss", "out", ""},
                 {"my.d/out", "my.d/out.kss", "my.d/out", ""}};
    for (const auto &c : cases) {
        WarpRun run;
        ASSERT_EQ(parse(run, {"-tpoly", dir.file("in.kss"), dir.file(c.name)}), 0) << c.name;
        EXPECT_EQ(run.to_header_path, dir.file(c.header)) << c.name;
        EXPECT_EQ(run.to_data_path, dir.file(c.data)) << c.name;
        EXPECT_EQ(run.to_extension, c.extension) << c.name;
    }
}

TEST(KsswarpOptions, UsageTextIsTheGoldenOne) {
    WarpRun run;
    int rc = 0;
    // The u follows another flag in the same word. Asking for usage returns 1, as a rejection
    // does, so the caller ends the run.
    const std::string out = capture_library_output([&] { rc = parse(run, {"-vu", "-x"}); });
    EXPECT_EQ(rc, 1);
    // The whole text is compared byte for byte with the golden file, which must be updated along
    // with any change to the usage text. KESTRUM_SOURCE_DIR has to name the root of the source
    // tree.
    EXPECT_EQ(out, kestrum_test::read_file(std::string(std::getenv("KESTRUM_SOURCE_DIR")) +
                                           "/tests/ksswarp/usage.golden"));
    // The switch reader was left at a word boundary: the next parse starts afresh.
    WarpRun next;
    EXPECT_EQ(parse(next, {"-tmap"}), 0);
    EXPECT_EQ(next.warp_type, 4);
}

// A missing input is reported by the run and not by the parser, hence run_words in the first half.
// In dialog mode the same lack is no error, and prepare_warp returns 0.
TEST(KsswarpOptions, NoInputEndsWithItsMessageUnlessInDialogMode) {
    ksswarp::WarpOutcome outcome;
    WarpRun run;
    const std::string err =
        capture_library_errors([&] { outcome = warp_test::run_words(run, {"-tpoly"}); });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.pause);
    EXPECT_EQ(err, "Please specify input dataset.\n");
    WarpRun dialog;
    dialog.dialog_mode = 1;
    EXPECT_EQ(ksswarp::prepare_warp(dialog), 0);
}

} // namespace
