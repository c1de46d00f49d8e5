// The legend links: the histogram link's definitions against python3's counts of the dataset
// and under Ghostscript, the z-scale links' colour arrays against python3's reading of the look-up
// table, and the classification key drawn and shown by stock Ghostscript.
#include "../dlinks/dlinks_support.h"

#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/legendrule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// The map runs from 0,0 to 200,200 on 200 x 200 device units, so one cell of the test dataset
// falls on one unit. The last word is the file the link works on.
std::vector<std::string> args(const std::string &command, const std::string &parameters) {
    return {command, "RAW", "RAW", "RAW", "METERS", "0",  "0",       "0",
            "200",   "200", "200", "200", "72",     "72", parameters};
}

// The regions are inserted inside the RasterInfo block, so they must be complete RegionInfo blocks
// with their own indentation. The 200 lines of 200 cells must agree with the bytes write_identity
// produces.
std::string raster_header(const char *cell_type, const std::string &regions = "") {
    return "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
           "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
           "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= " +
           std::string(cell_type) +
           "\n\t\tNrOfLines\t= 200\n\t\tNrOfCellsPerLine\t= 200\n\t\tNrOfBands\t= 1\n" + regions +
           "\tRasterInfo End\nDatasetHeader End\n";
}

// A 200 x 200 byte dataset of uneven values and its identity algorithm.
void write_identity(const TempDir &dir) {
    std::string bytes;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    unsigned seed = 7;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on;
            // a signed seed would overflow.
            seed = seed * 1103515245u + 12345u;
            // A slope in x and y plus a disturbance of 0 to 40, wrapped into a byte. For the first
            // cell the seed becomes 3429651764, its upper half is 52332, and 52332 % 41 = 16, so
            // the byte is 16.
            bytes += static_cast<char>((x * 7 + y * 3 + (seed >> 16) % 41) % 256);
        }
    // The cell data has the header's name without the extension, so the two files must be renamed
    // together.
    kestrum_test::write_file(dir.file("b8"), bytes);
    kestrum_test::write_file(dir.file("b8.kss"), raster_header("Unsigned8BitInteger"));
    // The transform maps 0..255 onto 0..255 in a straight line, so the layer's output histogram
    // has to equal the plain counts of the bytes. The dataset is named by its full path, which
    // makes the algorithm independent of the working directory.
    kestrum_test::write_file(
        dir.file("b8.alg"),
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"identity\"\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 200\n\t\tMetersY\t= 200\n"
        "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"grey\"\n\t\tColorMode\t= PSEUDO\n"
        "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDescription\t= \"Band (1)\"\n"
        "\t\t\tDataset\t= \"" +
            dir.file("b8.kss") +
            "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
            "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
            "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n"
            "\t\t\tFormula End\n\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n"
            "\t\t\t\tMinimumInputValue\t= 0\n\t\t\t\tMaximumInputValue\t= 255\n"
            "\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
            "\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n\t\t\t\t\tPoints\t= {0 0 1 "
            "1}\n"
            "\t\t\t\tLinearDef End\n\t\t\tTransform End\n\t\tStream End\n\tSurface End\n"
            "Algorithm End\n");
}

// Stops at the first thing that is not a whole number, so callers check the size before they
// index. Text such as "255.0" would give 255 and then end the reading.
std::vector<long> numbers(const std::string &text) {
    std::vector<long> v;
    std::istringstream in(text);
    for (long n; in >> n;)
        v.push_back(n);
    return v;
}

// Ghostscript's answer to a program that runs after the link's output.
std::string gs_answer(const TempDir &dir, const std::string &program) {
    // The same file is overwritten by each call, so each question has to carry the link's whole
    // output with it; no definitions survive from one call to the next.
    kestrum_test::write_file(dir.file("ask.ps"), program);
    int rc = -1;
    // Standard error is merged in, so a PostScript error appears in the answer and makes the
    // comparison fail with its text. Without a display device the program can only answer by
    // printing.
    const std::string out =
        kestrum_test::command_output("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE " +
                                         kestrum_test::shell_quote(dir.file("ask.ps")) + " 2>&1",
                                     rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

TEST(HistogramLink, BinsAreTheCountsOfTheBand) {
    TempDir dir;
    write_identity(dir);
    const Result r = dlinks_test::run_program(dir.path(), "dl_histogram",
                                              args("POSTSCRIPT", dir.file("b8.alg")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The flag is False from the first lines and turns True only after the definitions, so output
    // that breaks off half way still tells the legend that there is no histogram.
    EXPECT_EQ(r.out.rfind(
                  "\n%start of dlink_hist generation\n\n/KSM_ALG_HISTOGRAM_VALID (False) def\n", 0),
              0u);
    EXPECT_NE(
        r.out.find("\n/KSM_ALG_HISTOGRAM_VALID (True) def\n\n%end of dlink_hist generation\n"),
        std::string::npos);
    int rc = -1;
    // An independent count: Python reads the raw bytes and prints how often each value from 0 to
    // 255 occurs, in order, zeros included.
    const std::string counts = kestrum_test::command_output(
        "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); "
        "print(' '.join(str(d.count(bytes([v]))) for v in range(256)))\" " +
            kestrum_test::shell_quote(dir.file("b8")),
        rc);
    ASSERT_EQ(rc, 0);
    const std::vector<long> want = numbers(counts);
    // Guards the later comparison: a short list here would point to the counting command and not
    // to the link.
    ASSERT_EQ(want.size(), 256u);
    // The layer's output histogram, as the legend asks for it.
    const std::string answer = gs_answer(
        dir, r.out +
                 "/LayerNumber 1 def /InputOrOutput (Output) def /StreamNumber 1 def\n"
                 "/HistogramNumber 1 def KSM_ALG_HISTOGRAM_FUNC\n"
                 "KSM_ALG_HISTOGRAM_CHECK = KSM_ALG_HISTOGRAM_DESC = KSM_ALG_HISTOGRAM_BELOW_MIN = "
                 "KSM_ALG_HISTOGRAM_ABOVE_MAX = KSM_ALG_HISTOGRAM_NR_CELLS = "
                 "KSM_ALG_HISTOGRAM_BINS =\n"
                 "[ KSM_ALG_HISTOGRAM ] { = } forall\n");
    // The operator = prints one value to a line, so the answer holds the check word, the
    // description, below minimum, above maximum, number of cells, number of bins, and then the
    // bins themselves.
    std::istringstream in(answer);
    std::string check, desc;
    // Read as whole lines, because the description "Band (1)" contains a space and would fall
    // apart as words.
    std::getline(in, check);
    std::getline(in, desc);
    EXPECT_EQ(check, "Valid");
    EXPECT_EQ(desc, "Band (1)");
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<long> got = numbers(rest);
    // Four single values and 256 bins; anything else, such as an error message, ends the test here
    // before the indexing below.
    ASSERT_EQ(got.size(), 4u + 256u) << answer;
    // 200 x 200 cells.
    EXPECT_EQ(got[2], 40000);
    EXPECT_EQ(got[3], 256);
    EXPECT_EQ(std::vector<long>(got.begin() + 4, got.end()), want);
    // Cells outside the transform's range are counted apart from the bins, so the two counts and
    // the bins must add up to the dataset. As the bins alone already give 40000, both outside
    // counts have to be 0.
    long sum = got[0] + got[1];
    for (size_t i = 4; i < got.size(); ++i)
        sum += got[i];
    EXPECT_EQ(sum, 40000);

    // With the mapinfo command the link stops after its opening lines, leaving the flag False and
    // defining no histogram.
    const Result info = dlinks_test::run_program(dir.path(), "dl_histogram",
                                                 args("mapinfo", dir.file("b8.alg")), "");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out,
              "\n%start of dlink_hist generation\n\n/KSM_ALG_HISTOGRAM_VALID (False) def\n");
    // The error is written to standard output as a PostScript comment, so what was produced
    // remains a program that runs. The question below runs it and finds the flag still False.
    const Result missing = dlinks_test::run_program(dir.path(), "dl_histogram",
                                                    args("POSTSCRIPT", dir.file("none")), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("\n%Fatal error in dlink_hist:"), std::string::npos);
    EXPECT_EQ(gs_answer(dir, missing.out + "KSM_ALG_HISTOGRAM_VALID =\n"), "False\n");
}

// Three layers of the band: a pseudocolour one, a classification display, which gets no layer
// number, and a height layer whose input has a transform of its own. The height layer is layer
// 2, and its input is stream 2, the numbers running on from the first layer's input.
TEST(HistogramLink, ClassLayersTakeNoNumberAndStreamNumbersRunOn) {
    TempDir dir;
    write_identity(dir);
    // Builds one linear transform block at a given depth. Only the upper input limit varies,
    // because that is what tells the input's histogram from the output's in the answers.
    auto transform = [](const char *indent, int top) {
        const std::string i = indent;
        return i + "Transform Begin\n" + i + "\tType\t= Linear\n" + i +
               "\tMinimumInputValue\t= 0\n" + i + "\tMaximumInputValue\t= " + std::to_string(top) +
               "\n" + i + "\tMinimumOutputValue\t= 0\n" + i + "\tMaximumOutputValue\t= 255\n" + i +
               "\tLinearDef Begin\n" + i + "\t\tNumberOfPoints\t= 2\n" + i +
               "\t\tPoints\t= {0 0 1 1}\n" + i + "\tLinearDef End\n" + i + "Transform End\n";
    };
    // The input text lands inside the StreamInput block, where a transform belongs to the input;
    // the one added at the end belongs to the layer's output and always reaches to 255. An empty
    // input text gives an input without a transform.
    auto layer = [&](const char *type, const char *description, const std::string &input) {
        return std::string("\t\tStream Begin\n\t\t\tType\t= ") + type +
               "\n\t\t\tDescription\t= \"" + description + "\"\n\t\t\tDataset\t= \"" +
               dir.file("b8.kss") + "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n" +
               input +
               "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
               "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n"
               "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n" +
               transform("\t\t\t", 255) + "\t\tStream End\n";
    };
    // All three layers read the same band, so their output counts cannot tell them apart; the type
    // and the description do.
    kestrum_test::write_file(
        dir.file("three.alg"),
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"three\"\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 200\n\t\tMetersY\t= 200\n"
        "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"grey\"\n\t\tColorMode\t= "
        "PSEUDO\n" +
            layer("Pseudo", "first", "") + layer("ClassificationDisplay", "classes", "") +
            layer("Height", "relief", transform("\t\t\t\t", 127)) +
            "\tSurface End\nAlgorithm End\n");
    const Result r = dlinks_test::run_program(dir.path(), "dl_histogram",
                                              args("POSTSCRIPT", dir.file("three.alg")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    int rc = -1;
    // Counts the bytes over 127 separately. The printed number keeps its newline, so it can be
    // joined directly to the end of an expected answer.
    const std::string above = kestrum_test::command_output(
        "python3 -c \"import sys; print(sum(v > 127 for v in open(sys.argv[1], 'rb').read()))\" " +
            kestrum_test::shell_quote(dir.file("b8")),
        rc);
    ASSERT_EQ(rc, 0);
    // What the legend finds for a layer, a side, a stream and a histogram number.
    auto ask = [&](int layer, const char *side, int stream) {
        // Sets the four values the legend's lookup reads, then runs it. The details are printed
        // only after "Valid", so an answer of "Default" alone means that the histogram asked for
        // does not exist.
        return gs_answer(dir, r.out + "/LayerNumber " + std::to_string(layer) +
                                  " def /InputOrOutput (" + side + ") def /StreamNumber " +
                                  std::to_string(stream) +
                                  " def /HistogramNumber 1 def\n"
                                  "KSM_ALG_HISTOGRAM_FUNC\nKSM_ALG_HISTOGRAM_CHECK = "
                                  "KSM_ALG_HISTOGRAM_CHECK (Valid) eq { KSM_ALG_HISTOGRAM_TYPE = "
                                  "KSM_ALG_HISTOGRAM_DESC = KSM_ALG_TRANSFORM_MAX_X = "
                                  "KSM_ALG_HISTOGRAM_ABOVE_MAX = } if\n");
    };
    // The transform's limit is printed as a real number, hence 255.0, while the count of cells
    // above it is an integer.
    EXPECT_EQ(ask(1, "Output", 1), "Valid\nPseudo\nfirst\n255.0\n0\n");
    // The classification display stands second in the file but is passed over, so number 2 goes to
    // the height layer.
    EXPECT_EQ(ask(2, "Output", 1), "Valid\nHeight\nrelief\n255.0\n0\n");
    // The input's transform ends at 127, so each byte from 128 up counts as above the maximum,
    // which is the number Python gave.
    EXPECT_EQ(ask(2, "Input", 2), "Valid\nHeight\nrelief\n127.0\n" + above);
    // The first layer's input has no transform and there is no third layer: only the default
    // (the first layer's output) is defined.
    EXPECT_EQ(ask(1, "Input", 1), "Default\n");
    // The height layer has an input transform, but its stream is number 2, so asking for stream 1
    // finds nothing.
    EXPECT_EQ(ask(2, "Input", 1), "Default\n");
    EXPECT_EQ(ask(3, "Output", 1), "Default\n");
}

// A record cut short fails to read; the link ends with its error and frees what it had read
// (the test build's leak check reports anything left).
TEST(LegendLinks, ACutRecordFailsAndLeavesNothingAllocated) {
    TempDir dir;
    write_identity(dir);
    // Both cut files are made from complete ones, so they are valid up to the point where they
    // end.
    const std::string alg = kestrum_test::read_file(dir.file("b8.alg"));
    const std::string lut =
        kestrum_test::read_file(dlinks_test::installation() + "/lut/pseudocolor.lut");
    // Ends just before the stream is closed, when the stream, its surface and the algorithm are
    // all still open. That is the state with the most to release.
    kestrum_test::write_file(dir.file("cut.alg"), alg.substr(0, alg.find("\t\tStream End")));
    // Half the file by length, wherever in the table that happens to fall.
    kestrum_test::write_file(dir.file("cut.lut"), lut.substr(0, lut.size() / 2));
    struct Case {
        const char *program, *file, *error;
    } cases[] = {{"dl_histogram", "cut.alg", "\n%Fatal error in dlink_hist:"},
                 {"dl_zscale", "cut.lut", "Unable to get look up table: "}};
    for (const Case &c : cases) {
        const Result r = dlinks_test::run_program(dir.path(), c.program,
                                                  args("POSTSCRIPT", dir.file(c.file)), "");
        EXPECT_EQ(r.status, 1) << c.program;
        // The histogram link reports its fatal error on standard output, so both streams are
        // searched and one check serves the two programs.
        EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << c.program << ": " << r.err;
        // The leak checker writes its report to standard error as the program ends, so its name
        // there means that something was left allocated.
        EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.program << ": " << r.err;
    }
}

// The colour components are 16-bit, 0 to 65535, and are written as given. The name goes between
// quotes without escaping, so it must not contain a quote itself.
std::string class_region(const char *name, int r, int g, int b, int number) {
    return std::string("\t\tRegionInfo Begin\n\t\t\tType = Class\n\t\t\tRegionName = \"") + name +
           "\"\n\t\t\tRGBcolour Begin\n\t\t\t\tRed = " + std::to_string(r) +
           "\n\t\t\t\tGreen = " + std::to_string(g) + "\n\t\t\t\tBlue = " + std::to_string(b) +
           "\n\t\t\tRGBcolour End\n\t\t\tClassNumber = " + std::to_string(number) +
           "\n\t\tRegionInfo End\n";
}

// The legend item's prologue: the macro file, the box, the item's title and the class key
// template's settings (RejectBlackClasses true among them).
std::string key_item() {
    // The macros and the library come first because the later parts are run on top of them, and
    // the box and the label stand before the template. The link's output follows this text, since
    // the drawing is done by the link's own program with the settings made here. The box is 200
    // wide and 150 high, with its lower left corner at 100,100.
    const std::string ps = dlinks_test::installation() + "/legendps/";
    return kestrum_test::read_file(dlinks_test::installation() + "/config/ksvecmacro.ksm") +
           kestrum_test::read_file(ps + "ksmlegend.ps") +
           "/KSM_BBOX_BLX 100 def /KSM_BBOX_BLY 100 def /KSM_BBOX_TRX 300 def "
           "/KSM_BBOX_TRY 250 def\n/Label (Land cover) def\n" +
           kestrum_test::read_file(ps + "classkey.ps");
}

TEST(ClassKeyLink, BoxesInTheClassColoursWithTheirNamesAndTitle) {
    TempDir dir;
    // Only the header is written, with no cell data beside it: the key is made from the region
    // entries alone. The names and colours cover an escape, a black class and the three pure
    // primaries.
    kestrum_test::write_file(
        dir.file("classes.kss"),
        raster_header("Unsigned8BitInteger", class_region("water", 0, 0, 65535, 1) +
                                                 class_region("forest (old)", 0, 65535, 0, 2) +
                                                 class_region("unclassified", 0, 0, 0, 3) +
                                                 class_region("urban", 65535, 0, 0, 4)));
    const Result r = dlinks_test::run_program(dir.path(), "dl_classkey",
                                              args("POSTSCRIPT", dir.file("classes.kss")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // The class names are PostScript strings, so the parentheses inside "forest (old)" must come
    // out with backslashes. The colours keep their 16-bit values.
    EXPECT_EQ(r.out.rfind("(\"water\")\n{ 0 0 65535 }\n(\"forest \\(old\\)\")\n", 0), 0u) << r.out;
    // The link counts the black class as well; it is the item's setting that leaves it out when
    // the key is drawn.
    EXPECT_NE(r.out.find("/Classes 4 def\n"), std::string::npos);
    const std::string page = key_item() + r.out + "showpage\n";
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), page, 400, 400);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.width, 400);
    // Cells of each pure colour, all inside the item's box (rows from the top).
    int colour[3] = {0, 0, 0}, outside = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t *c = p.cell(x, y);
            // Tries each channel in turn as the full one, with the other two at zero; for k = 2
            // they are 3 % 3 = 0 and 4 % 3 = 1. White background and black lines or text match
            // none of the three.
            for (int k = 0; k < 3; ++k)
                if (c[k] == 255 && c[(k + 1) % 3] == 0 && c[(k + 2) % 3] == 0) {
                    ++colour[k];
                    // Rows count from the top of a page 400 high, so the box from 100 to 250 above
                    // the bottom covers rows 400 - 250 = 150 up to, but not including, 400 - 100 =
                    // 300.
                    outside += x < 100 || x >= 300 || y < 150 || y >= 300;
                }
        }
    // One check for each primary, because a missing colour would not show in the count of strays.
    EXPECT_GT(colour[0], 50);
    EXPECT_GT(colour[1], 50);
    EXPECT_GT(colour[2], 50);
    EXPECT_EQ(outside, 0);
    // The names and the title as text; the black class is left out.
    kestrum_test::write_file(dir.file("key.ps"), page);
    int rc = -1;
    // The txtwrite device gives the page's text and not its picture, so the names are checked as
    // they were shown, with the escapes resolved.
    const std::string text = kestrum_test::command_output(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -g400x400 -sOutputFile=- " +
            kestrum_test::shell_quote(dir.file("key.ps")) + " 2>&1",
        rc);
    ASSERT_EQ(rc, 0) << text;
    for (const char *word : {"water", "forest (old)", "urban", "Land cover"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    EXPECT_EQ(text.find("unclassified"), std::string::npos);
    // The operand stack is left as it was.
    EXPECT_EQ(gs_answer(dir, key_item() + r.out + "count =\n"), "0\n");

    // A key is made for 8-bit data only. The header has a valid class, so the cell type is the
    // only thing to refuse, and nothing may have been printed by then.
    kestrum_test::write_file(dir.file("wide.kss"),
                             raster_header("Unsigned16BitInteger", class_region("a", 1, 2, 3, 1)));
    const Result wide = dlinks_test::run_program(dir.path(), "dl_classkey",
                                                 args("POSTSCRIPT", dir.file("wide.kss")), "");
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.out, "");
    EXPECT_NE(wide.err.find(" Error: Unable to create classification key for datafile, incorrect "
                            "type:\n"),
              std::string::npos);
}

// Forty classes do not fit the item's box at the first size: the boxes shrink until every column
// fits, and they are laid out from the bottom of the first column up, the last class first. No
// classes at all still give the title.
TEST(ClassKeyLink, ManyClassesShrinkIntoTheBoxAndNoneGiveOnlyTheTitle) {
    TempDir dir;
    // The colour scheme below holds for 40 classes: at i = 39 the red is 250 - 195 = 55 and the
    // green 234, both still within a byte.
    constexpr int kClasses = 40;
    std::string regions;
    // Each class gets a colour from which its number can be read back. The factor 257 widens a
    // byte to 16 bits exactly, 255 x 257 = 65535, so class 3 is drawn as 235, 18, 128.
    for (int i = 0; i < kClasses; ++i)
        regions += class_region(("class " + std::to_string(i)).c_str(), (250 - i * 5) * 257,
                                i * 6 * 257, 128 * 257, i + 1);
    kestrum_test::write_file(dir.file("many.kss"), raster_header("Unsigned8BitInteger", regions));
    const Result r = dlinks_test::run_program(dir.path(), "dl_classkey",
                                              args("POSTSCRIPT", dir.file("many.kss")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const dlinks_test::Picture p =
        dlinks_test::stock_gs(dir.path(), key_item() + r.out + "showpage\n", 400, 400);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.width, 400);
    // Each class's cells: their count and their centre, rows counted from the bottom.
    struct Seen {
        // The coordinates are sums while the page is scanned and become the centre after the
        // division below.
        int cells = 0, outside = 0;
        double x = 0, y = 0;
    } seen[kClasses];
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t *c = p.cell(x, row);
            // The green value gives the class and the other two confirm it: 18 / 6 = 3, and the
            // red must then be 250 - 15 = 235. Blue has to be 128, which rules out the white page
            // and black text.
            const int i = c[1] / 6;
            if (c[2] != 128 || c[1] % 6 != 0 || i >= kClasses || c[0] != 250 - i * 5)
                continue;
            Seen &s = seen[i];
            // Turned to count from the bottom, as PostScript does, so the limits below are the
            // box's own numbers.
            const int y = p.height - 1 - row;
            ++s.cells;
            s.x += x;
            s.y += y;
            s.outside += x < 100 || x >= 300 || y < 100 || y >= 250;
        }
    for (int i = 0; i < kClasses; ++i) {
        // Asks that each class is really visible, and being fatal it also keeps the division below
        // from dividing by zero.
        ASSERT_GT(seen[i].cells, 4) << i;
        EXPECT_EQ(seen[i].outside, 0) << i;
        seen[i].x /= seen[i].cells;
        seen[i].y /= seen[i].cells;
    }
    // The last class at the bottom of the first column, the one before it above.
    EXPECT_LT(seen[kClasses - 1].x, 120);
    // Together with the x check, this puts the centre of the last box within 20 units of the
    // corner of the item's box at 100,100.
    EXPECT_LT(seen[kClasses - 1].y, 120);
    // Centres that agree to half a unit mean the same column, so the higher y in the next check
    // means directly above.
    EXPECT_NEAR(seen[kClasses - 2].x, seen[kClasses - 1].x, 0.5);
    EXPECT_GT(seen[kClasses - 2].y, seen[kClasses - 1].y);
    // The first class stands in a later column than the last.
    EXPECT_GT(seen[0].x, seen[kClasses - 1].x + 10);

    // A header without any region is valid input: the link succeeds and reports a count of 0.
    kestrum_test::write_file(dir.file("none.kss"), raster_header("Unsigned8BitInteger"));
    const Result none = dlinks_test::run_program(dir.path(), "dl_classkey",
                                                 args("POSTSCRIPT", dir.file("none.kss")), "");
    ASSERT_EQ(none.status, 0) << none.err;
    // The output begins with the count because no names or colours stand before it, unlike in the
    // key with classes.
    EXPECT_EQ(none.out.rfind("/Classes 0 def\n", 0), 0u);
    kestrum_test::write_file(dir.file("none.ps"), key_item() + none.out + "showpage\n");
    int rc = -1;
    const std::string text = kestrum_test::command_output(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -g400x400 -sOutputFile=- " +
            kestrum_test::shell_quote(dir.file("none.ps")) + " 2>&1",
        rc);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("Land cover"), std::string::npos) << text;
    // The operand stack must come out empty here too, where the drawing program has no class
    // entries to take from it.
    EXPECT_EQ(gs_answer(dir, key_item() + none.out + "count =\n"), "0\n");
}

// The legend item around a link's output: the library file, the box, the item's settings, the
// link's PostScript and the template that draws from it.
std::string template_page(const std::string &settings, const std::string &link,
                          const std::string &exec) {
    // The template comes last, because it reads the settings and the link's definitions as it
    // runs. The box is 306 - 50 = 256 units wide, one for each histogram bin, and 200 high.
    const std::string ps = dlinks_test::installation() + "/legendps/";
    return kestrum_test::read_file(ps + "ksmlegend.ps") +
           "/KSM_BBOX_BLX 50 def /KSM_BBOX_BLY 50 def /KSM_BBOX_TRX 306 def "
           "/KSM_BBOX_TRY 250 def\n" +
           settings + link + kestrum_test::read_file(ps + exec) + "showpage\n";
}

TEST(LegendRules, EveryLinkHasARuleAndItsTemplatesDrawFromTheLink) {
    struct Rule {
        // The name finds the rule, and the program is what its link parameter has to call.
        const char *name, *link;
    } rules[] = {{"ContourLink", "dl_contour"},
                 {"GifImageLink", "dl_gif"},
                 {"XbmImageLink", "dl_xbm"},
                 {"PcxImageLink", "dl_pcx"},
                 {"TiffImageLink", "dl_tiff"},
                 {"DatasetImageLink", "dl_mapeps"},
                 {"KoreanTextLink", "dl_korean"},
                 {"HistogramLink", "dl_histogram"},
                 {"ClassKeyLink", "dl_classkey"},
                 {"GriddingInputLink", "dl_gridding"},
                 {"SymbolLink", "dl_symbol"},
                 {"GeoImageLink", "dl_geoimage"},
                 {"AsciiTableLink", "dl_asciitext"},
                 {"ProjectionLabelsLink", "dl_labels"},
                 {"DateTextLink", "dl_pstext"},
                 {"ZScaleLink", "dl_zscale"},
                 {"ZScaleListLink", "dl_zscale2"},
                 {"TableOutlineLink", "ksmps_table_outline"},
                 {"TableCircleLink", "ksmps_table_circle"}};
    const std::string home = dlinks_test::installation();
    // Only asks whether the path is there; it does not check that a program can be executed.
    auto exists = [](const std::string &path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    };
    for (const Rule &r : rules) {
        LegendRule *rule = nullptr;
        // The rule is handed back through the pointer and belongs to the caller, who releases it
        // with ef_legendrule at the end of the pass.
        ASSERT_EQ(eg_legendrule_standard(&rule, r.name), 0) << r.name;
        int links = 0;
        // A rule may have other parameters besides its link. They are passed over, and the count
        // checked below makes sure that exactly one link was found.
        for (int i = 0; i < rule->nr_params; ++i)
            if (rule->params[i].Type == UserParam_DynamicLink) {
                ++links;
                // Fatal, since the next lines read through the pointer.
                ASSERT_NE(rule->params[i].dlink, nullptr);
                EXPECT_STREQ(rule->params[i].dlink->LinkProgram, r.link);
                // The initialisation program must be installed beside the link itself, in the same
                // directory.
                EXPECT_TRUE(exists(home + "/bin/linux/" + rule->params[i].dlink->InitProgram))
                    << r.name;
            }
        EXPECT_EQ(links, 1) << r.name;
        EXPECT_TRUE(exists(home + "/bin/linux/" + r.link)) << r.link;
        // Both lists name files in the legendps directory; a rule that lists a file not installed
        // there is caught here and not when a legend is drawn.
        for (int i = 0; i < rule->nr_pslib; ++i)
            EXPECT_TRUE(exists(home + "/legendps/" + rule->pslib[i])) << rule->pslib[i];
        for (int i = 0; i < rule->nr_psexec; ++i)
            EXPECT_TRUE(exists(home + "/legendps/" + rule->psexec[i])) << rule->psexec[i];
        ef_legendrule(rule);
    }

    TempDir dir;
    // Histogram bars: 256 of them across the box's 256 cells, the tallest to its top.
    write_identity(dir);
    const Result h = dlinks_test::run_program(dir.path(), "dl_histogram",
                                              args("POSTSCRIPT", dir.file("b8.alg")), "");
    ASSERT_EQ(h.status, 0) << h.err;
    // The link only defines the counts; the settings choose layer 1 and black bars, and the
    // template draws them. The page is 400 wide and 300 high.
    const dlinks_test::Picture bars = dlinks_test::stock_gs(
        dir.path(),
        template_page("/HistogramLayer 1 def /Color { 0 0 0 } def\n", h.out, "histogram.ps"), 400,
        300);
    ASSERT_EQ(bars.status, 0);
    // Counts the columns with any ink, the painted cells outside the box and the painted cells in
    // its top row.
    int columns = 0, outside = 0, top = 0;
    for (int x = 0; x < 400; ++x) {
        bool any = false;
        for (int y = 0; y < 300; ++y)
            if (bars.painted(x, y)) {
                any = true;
                // The box from 50 to 250 on a page 300 high covers rows 50 to 249 from the top as
                // well, so the same two numbers serve in this direction.
                outside += x < 50 || x >= 306 || y < 50 || y >= 250;
                // Row 50 is the highest one inside the box; ink there shows that the tallest bar
                // is scaled to the full height.
                top += y == 50;
            }
        columns += any;
    }
    // Six short of the 256 bins, so a few values with no visible bar do not fail the test.
    EXPECT_GE(columns, 250);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(top, 0);
    // The z-scale bar: the table's first colour at the left, its last at the right.
    const Result z = dlinks_test::run_program(
        dir.path(), "dl_zscale",
        args("POSTSCRIPT", dlinks_test::installation() + "/lut/pseudocolor.lut"), "");
    ASSERT_EQ(z.status, 0);
    const dlinks_test::Picture bar =
        dlinks_test::stock_gs(dir.path(), template_page("", z.out, "zscalebar.ps"), 400, 300);
    ASSERT_EQ(bar.status, 0);
    // Row 150 is half way up the page and the box. The columns lie 5 units inside the left edge
    // and 6 inside the right one, away from the border but still in the end colours.
    const uint8_t *left = bar.cell(55, 150), *right = bar.cell(300, 150);
    EXPECT_TRUE(left[2] > 200 && left[0] < 50) << int(left[0]) << " " << int(left[2]);     // blue
    EXPECT_TRUE(right[0] > 200 && right[2] < 50) << int(right[0]) << " " << int(right[2]); // red
    // The ASCII table's rows as text.
    kestrum_test::write_file(dir.file("rows.txt"), "Site\tHeight\nRidge (north)\t812\n");
    const Result t = dlinks_test::run_program(dir.path(), "dl_asciitext",
                                              args("POSTSCRIPT", dir.file("rows.txt")), "");
    ASSERT_EQ(t.status, 0);
    kestrum_test::write_file(dir.file("rows.ps"), template_page("", t.out, "asciitable.ps"));
    int rc = -1;
    const std::string text = kestrum_test::command_output(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -g400x300 -sOutputFile=- " +
            kestrum_test::shell_quote(dir.file("rows.ps")) + " 2>&1",
        rc);
    ASSERT_EQ(rc, 0) << text;
    // Each table cell is looked for separately, so the spacing the text device puts between
    // columns does not matter.
    for (const char *word : {"Site", "Height", "Ridge (north)", "812"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

} // namespace
