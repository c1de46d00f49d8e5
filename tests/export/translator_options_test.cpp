// exp_translator's rules without a dataset: the options, the output size and the compressor's
// argument vector.
#include "translator_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrum::exp;

namespace {

// Puts the program's name in front as argv[0] and parses with "/d" as the directory for relative
// names. The options come back even when parsing is refused, so a caller that cares must pass rc.
// The words are taken by value because argv needs writable strings.
TranslatorOptions parsed(std::vector<std::string> words, int *rc = nullptr) {
    words.insert(words.begin(), "exp_translator");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    TranslatorOptions o;
    const int r = parse_translator_options(static_cast<int>(words.size()), argv.data(), "/d", &o);
    if (rc)
        *rc = r;
    return o;
}

} // namespace

TEST(TranslatorOptions, SwitchesAndTheirLimits) {
    int rc = 1;
    // The target gains a dot and upper case, and with no -z the output takes the input's name with
    // the target as extension: in.alg gives /d/in.TIF.
    TranslatorOptions o = parsed({"-t", "tif", "-f", "in.alg"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(o.target, ".TIF");
    EXPECT_EQ(o.input, "/d/in.alg");
    EXPECT_EQ(o.input_extension, ".ALG");
    EXPECT_EQ(o.output, "/d/in.TIF");
    o = parsed({"-t", "ntf", "-f", "/a/x.kss", "-z", "o.ntf", "-o", "q",
                "-u", "c",   "-b", "0",        "-m", "z",     "-c", "101",
                "-e", "l",   "-l", "ieee4",    "-n", "none",  "-a"},
               &rc);
    EXPECT_EQ(rc, 0);
    // A relative -z is resolved against "/d", not against the input's directory /a.
    EXPECT_EQ(o.output, "/d/o.ntf");
    EXPECT_EQ(o.output_type, 'R');
    EXPECT_EQ(o.units, 'C');
    // Values outside the limits don't refuse the command line: -b 0 ends as 20 and -m z as 'F',
    // both marked as not given, while -c 101 is cut to 100.
    EXPECT_EQ(o.ratio, 20);
    EXPECT_FALSE(o.ratio_given);
    EXPECT_EQ(o.method, 'F');
    EXPECT_FALSE(o.method_given);
    EXPECT_EQ(o.quality, 100);
    EXPECT_EQ(o.compression_type, 'L');
    EXPECT_EQ(o.cell_type, 8);
    EXPECT_TRUE(o.null_given && o.no_null);
    // Refused: no -t, no -f, an unknown letter.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"-f", "x.kss"}, {"-t", "tif"}, {"-t", "tif", "-f", "x", "-q"}}) {
        parsed(words, &rc);
        EXPECT_EQ(rc, 1) << words.back();
    }
}

TEST(TranslatorOptions, OutputSizeRules) {
    // In each case the size and cell size still cover the input's 1600 m by 1200 m. With -w 100 a
    // cell is 1600 / 100 = 16 m across, and the height follows as 1200 / 16 = 75. In centimetres,
    // -w 254 is 100 inches, which at -x 10 makes 1000 cells. A -p of 0 or below counts as absent,
    // so "-p -3 -r 4" uses 4 both ways.
    struct Case {
        std::vector<std::string> words;
        int32_t width, height;
        double across, down;
    } cases[] = {
        // 160 x 120 cells of 10 m.
        {{}, 160, 120, 10, 10},
        {{"-w", "100"}, 100, 75, 16, 16},
        {{"-h", "60"}, 80, 60, 20, 20},
        {{"-w", "50", "-h", "40"}, 50, 40, 32, 30},
        {{"-w", "2", "-u", "I", "-x", "100", "-y", "100"}, 200, 150, 8, 8},
        {{"-w", "2", "-u", "I", "-x", "100"}, 200, 144, 8, 1200.0 / 144},
        {{"-w", "254", "-h", "127", "-u", "C", "-x", "10", "-y", "20"}, 1000, 1000, 1.6, 1.2},
        {{"-p", "20", "-r", "40"}, 80, 30, 20, 40},
        {{"-p", "5"}, 320, 240, 5, 5},
        {{"-r", "8"}, 200, 150, 8, 8},
        // -p and -r have no effect with inches; -w takes precedence over them.
        {{"-p", "5", "-u", "I"}, 160, 120, 10, 10},
        {{"-w", "100", "-p", "5"}, 100, 75, 16, 16},
        // No size below 1, no division by a cell size of 0.
        {{"-w", "0", "-h", "0"}, 1, 1, 1600, 1200},
        {{"-p", "0"}, 160, 120, 10, 10},
        {{"-p", "-3", "-r", "4"}, 400, 300, 4, 4},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words{"-t", "tif", "-f", "x.kss"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const OutputLayout l = output_layout(parsed(words), 160, 120, 10, 10);
        // Relies on each non-empty case holding at least a switch and its value. Cases that begin
        // with the same pair, such as the two with "-w 100", share a name in the failure text.
        const std::string name = c.words.empty() ? "natural" : c.words[0] + c.words[1];
        EXPECT_EQ(l.width, c.width) << name;
        EXPECT_EQ(l.height, c.height) << name;
        EXPECT_DOUBLE_EQ(l.cell_across, c.across) << name;
        EXPECT_DOUBLE_EQ(l.cell_down, c.down) << name;
    }
}

TEST(TranslatorOptions, CompressorArguments) {
    // Spaces, quotes and shell syntax in a file name must reach the compressor as one unchanged
    // argument; the vector holds plain words with no quoting added.
    const std::string in = "/d/$(touch x) \"a\".kss";
    // The tail lists what follows the fixed arguments. -rc takes the height before the width, the
    // reverse of -w and -h order, with 0 for a side not given; -cellsz does the same for -p and
    // -r, across first. The 17 digits of 0.10000000000000001 bring back exactly the double parsed
    // from "0.1", whereas 0.5 is exact and stays short.
    struct Case {
        std::vector<std::string> words, tail;
    } cases[] = {
        {{}, {"-rgb"}},
        {{"-o", "G", "-b", "10", "-m", "best"}, {"-g", "-c", "10", "-e", "best"}},
        {{"-o", "M", "-m", "i", "-w", "30", "-h", "20"},
         {"-multi", "-e", "internet", "-rc", "20", "30"}},
        {{"-o", "C", "-w", "30"}, {"-rgb", "-rc", "0", "30"}},
        {{"-h", "20"}, {"-rgb", "-rc", "20", "0"}},
        {{"-p", "0.5", "-r", "2"}, {"-rgb", "-cellsz", "0.5", "2"}},
        {{"-p", "0.1"}, {"-rgb", "-cellsz", "0.10000000000000001", "0"}},
        {{"-r", "3"}, {"-rgb", "-cellsz", "0", "3"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words{"-t", "kwv", "-f", in, "-z", "o.jp2"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<std::string> want{"kwv_compress", in, "-o", "/d/o.jp2", "-nowait"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        // Comparing whole vectors checks order and count too, so an extra -c or -e for an option
        // that wasn't given fails.
        EXPECT_EQ(compressor_arguments(parsed(words), "kwv_compress"), want);
    }
}

TEST(TranslatorOptions, ColourModesAndCellTypes) {
    // The target can change the mode for one type: 'G' gives 4 for .JPG but 1 for .PNG, and 'M'
    // gives 3 except for .JPG. For 'M' the cell type may also be kept: .TIF keeps 6 but turns 8
    // into 2.
    struct Case {
        char type;
        const char *target;
        bool native, udf;
        int cell_in, mode, cell_out;
    } cases[] = {
        {'R', ".TIF", false, false, 6, 1, 2}, {'G', ".JPG", false, false, 6, 4, 2},
        {'G', ".PNG", false, false, 6, 1, 2}, {'C', ".TIF", false, false, 6, 2, 2},
        {'C', ".BMP", false, false, 6, 1, 2}, {'M', ".TIF", false, false, 8, 3, 2},
        {'M', ".TIF", false, false, 6, 3, 6}, {'M', ".NTF", false, false, 6, 3, 6},
        {'M', ".NTF", false, false, 5, 3, 2}, {'M', ".KSS", true, false, 9, 3, 9},
        {'M', ".KSS", false, true, 9, 3, 2},  {'M', ".HDR", false, false, 7, 3, 7},
        {'M', ".JPG", false, false, 7, 1, 7},
    };
    for (const Case &c : cases) {
        // The cell type is read and then overwritten through the pointer, so each case works on a
        // copy. No case expects mode 0, so a mode left unset fails.
        int mode = 0, cell = c.cell_in;
        colour_mode_and_cell_type(c.type, c.target, c.native, c.udf, &mode, &cell);
        EXPECT_EQ(mode, c.mode) << c.type << c.target;
        EXPECT_EQ(cell, c.cell_out) << c.type << c.target;
    }
}

TEST(TranslatorOptions, ExtensionLists) {
    std::string targets, inputs;
    // Entries marked 3 and 2 land in both lists, the one marked 1 only among the inputs. KSS comes
    // before TIFF;TIF although it is given second, and alternatives stay joined by their
    // semicolon. The trailing space of the targets is part of the expected text.
    extension_lists({{".tiff;.tif", 3}, {".kss", 2}, {".doq", 1}}, &targets, &inputs);
    EXPECT_EQ(targets, "KWV KSS TIFF;TIF UDF ");
    EXPECT_EQ(inputs, "ALG KSS TIFF;TIF DOQ");
}
