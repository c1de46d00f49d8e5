// The compressor's command line (the console front end's arguments, the program name first), its
// usage text, and the tests of the output name's extension.

#include "kestrum_ng/ksm_compressor.h"
#include "kestrum_ng/ksm_file_name.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <strings.h>

namespace {

// GetJpeg2kExt hands these out by position, so their order matters: the first answers a negative
// index and the last an index past the end. The bounds 5 and 6 are written out as numbers in the
// functions below, so a change in length has to be carried there too.
const char *const kJpeg2kExts[6] = {".jp2", ".j2k", ".j2c", ".jpc", ".jpx", ".jpf"};

// Converts with the global locale. IsJp2FileExtension sends both sides of its comparison through
// here, so the two are folded by the same rules.
CKSMString upper(const CKSMString &text) {
    CKSMString out;
    text.GetupperCaseVer(out, std::locale());
    return out;
}

// Both pointers must be non-null, because strcasecmp reads them without a test.
bool same_nocase(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

} // namespace

// Joins the table into one text. Neighbouring literals without a comma between them form one
// entry, so a long line can be split in the source yet print whole; a dropped comma would merge
// two options into one line.
CKSMString CKSMImageCompressor::UsageText() {
    static const char *const lines[] = {
        "Usage: ",
        "kwv_compress infile [-h] [-show] [-o outfile] [-c compression_ratio] [-g | -rgb | "
        "-multi] [-rc rows cols] [-cellsz xsz ysz] [-signed true|false] [-nbits bitdepth] [-d] "
        "[-n true|false]",
        "-h              Show usage",
        "-show           Will report the expected output size only, and not compress",
        "-nowait         After compression, do not report a message dialog and wait for user",
        "-o outfile      Output file name.",
        "-c ratio        Target compression ratio (set to 1 for lossless compression on JPEG "
        "2000 output)",
        "-g              Compress to a single band grayscale output file.",
        "-rgb            Compress to a RGB file optimized for color imagery compression.",
        "-multi          Compress to a multi-band image.",
        "-rc rows cols   Specify output image size in number of rows and columns.",
        "                Aspect ratio is maintained when rows or cols (not both) <= zero.",
        "-cellsz xsz ysz Specify output cell size in the same unit as the dataset.",
        "                Aspect ratio is maintained when xsz or ysz (not both) <= zero.",
        "-nbits bitdepth The bit depth of JPEG 2000 output data (default is 8 bits).",
        "-signed true|false (for JPEG 2000 output only)",
        "-d              Delete output transforms (for JPEG 2000 output only)",
        "-n true|false   Generate NULL Opacity Mask channel - for JPEG 2000 output only. Default "
        "is true.",
        "-s              Enable scaling",
    };
    std::string text;
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
        // The break goes before each entry but the first, so the text does not end in a newline.
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return CKSMString(text.c_str());
}

// The extension is compared with its dot, so "map.kwv" and "map.KWV" both pass. An empty extension
// or a lone dot is turned down by the length test first.
bool CKSMImageCompressor::IsKwvFileExtension(const CKSMString &name) {
    const CKSMString ext = CKSMFileName::GetFileExt(name, u'.', false);
    if (ext.GetStdWString().size() <= 1)
        return false;
    return same_nocase(ext.GetCStr(), ".KWV");
}

// With anyJpeg2000 false only ".jp2" counts, in either case; with true any entry of the table
// does. ParseArgs passes false, so "a.j2k" is not accepted there as an output name.
bool CKSMImageCompressor::IsJp2FileExtension(const CKSMString &name, bool anyJpeg2000) {
    const CKSMString ext = upper(CKSMFileName::GetFileExt(name, u'.', false));
    if (ext.GetStdWString().size() <= 1)
        return false;
    if (!anyJpeg2000)
        return ext.GetStdString() == ".JP2";
    // The table is in lower case and the extension was raised to upper case, so each entry is
    // raised before the comparison. The entries are distinct, so the direction of the search does
    // not change the answer.
    for (int i = 5; i >= 0; --i)
        if (ext.GetStdString() == upper(CKSMString(kJpeg2kExts[i])).GetStdString())
            return true;
    return false;
}

// Clamps instead of failing: -3 gives ".jp2", 2 gives ".j2c" and 9 gives ".jpf".
CKSMString CKSMImageCompressor::GetJpeg2kExt(int index) {
    if (index < 0)
        return CKSMString(kJpeg2kExts[0]);
    if (index >= 6)
        return CKSMString(kJpeg2kExts[5]);
    return CKSMString(kJpeg2kExts[index]);
}

// Works in a fixed order: the input name, the options, opening the input, then the defaults that
// depend on the input, and last the output name. Options go into members as they are read, so a
// failed parse keeps those already stored. A request for help also returns false, since the usage
// text goes out through the same path as an error.
bool CKSMImageCompressor::ParseArgs(int argc, const char *const *argv) {
    bNoWait = false;
    OutputNotice = CKSMString();
    // 0 means that no output size was asked for; -rc sets 1 and -cellsz sets 2. When both are
    // given, the later one decides.
    OutputCellOption.nDominance = 0;
    WVLFileColorSpace colourSpace = WVL_COLORSPACE_RGB;
    bool nullMask = true;
    int bits = 0;
    // Kept apart from the value, so that a missing -nbits can take the input's own depth once the
    // input is open.
    bool bitsGiven = false;
    bool isSigned = false;
    bool signGiven = false;
    CKSMString output;
    auto fail = [&](const CKSMString &text) {
        report(text);
        return false;
    };
    auto usage = [&]() { return fail(UsageText()); };

    if (argc < 2 || argv == nullptr)
        return usage();
    // A lone help word has to be caught here, before it would be tried as the input file name. The
    // slash forms and the disregard for case apply just to this test; in the option loop the help
    // words must match exactly.
    if (argc == 2) {
        for (const char *word : {"/?", "/h", "-?", "-h", "-help", "--help"})
            if (same_nocase(argv[1], word))
                return usage();
    }
    const CKSMString input(argv[1]);
    // The existence test runs first, and SetInputFilename is not called for a name that fails it.
    if (!CKSMFileName::FileExists(input) || !SetInputFilename(input.GetStdWString().c_str())) {
        CKSMString text;
        text.Format("Invalid input file name: '%s'", argv[1]);
        return fail(text);
    }
    // Words 0 and 1 are the program and the input. Each branch that takes a value moves i past it,
    // so the loop always lands on an option word.
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const bool last = i + 1 >= argc;
        CKSMString text;
        // The two words after the option, taken; false when the command line ends first.
        const auto two_words = [&](const char *&first, const char *&second) {
            // With argc 5 and i at 3, i + 2 is 5 and the call fails without moving i. With argc 6,
            // words 4 and 5 are taken and i ends on 5, so the loop's own step finishes the parse.
            if (i + 2 >= argc)
                return false;
            first = argv[i + 1];
            second = argv[i + 2];
            i += 2;
            return true;
        };
        if (word == "-o") {
            if (last)
                return fail("Output file name is not specified in the '-o' option.\n");
            output = argv[++i];
        } else if (word == "-c") {
            if (last)
                return fail("Target compression ratio is not specified in the '-c' option.\n");
            const char *value = argv[++i];
            // atof returns 0 for text without a number, so "abc" fails the lower bound. The
            // negated comparison also turns down NaN, for which every ordering test is false. 1
            // and 65535 pass; 0.5 and 65536 do not.
            const double ratio = std::atof(value);
            // A ratio below 1 would wrap around in the 16 bits that hold it.
            if (!(ratio >= 1.0) || ratio > 65535.0) {
                text.Format("Target compression ratio ('%s') is not valid.\n", value);
                return fail(text);
            }
            SetTargetRatio(static_cast<float>(ratio));
        } else if (word == "-x" || word == "-y" || word == "-e") {
            // These options are accepted with one value, and neither has an effect. A missing
            // value ends the loop without an error, as there is nothing left to read.
            if (last)
                break;
            ++i;
        } else if (word == "-nitf") {
            // Takes two values and ignores them; with fewer than two left, the loop ends and
            // parsing goes on to open the input.
            if (i + 2 >= argc)
                break;
            i += 2;
        } else if (word == "-show") {
            bShowOnly = true;
        } else if (word == "-nowait") {
            bNoWait = true;
        } else if (word == "-g" || word == "-rgb" || word == "-multi") {
            // The choice is kept locally for SetOutputBitDepth and also stored at once, so it is
            // in place before OpenInputFile builds an algorithm for the input.
            colourSpace = word == "-g"     ? WVL_COLORSPACE_GREYSCALE
                          : word == "-rgb" ? WVL_COLORSPACE_RGB
                                           : WVL_COLORSPACE_MULTIBAND;
            SetCompressColorSpaceType(colourSpace);
        } else if (word == "-rc") {
            const char *rows = nullptr, *cols = nullptr;
            if (!two_words(rows, cols))
                return fail("Missing parameter(s) for '-rc' option");
            OutputCellOption.nDominance = 1;
            // Rows are the height and go to Y, columns are the width and go to X. strtol gives 0
            // for text without a number, which then counts as a size left open.
            OutputCellOption.nOutSizeY = static_cast<int32_t>(std::strtol(rows, nullptr, 10));
            OutputCellOption.nOutSizeX = static_cast<int32_t>(std::strtol(cols, nullptr, 10));
            // One size may be zero or negative, which leaves it to the aspect ratio: "-rc 500 0"
            // passes, "-rc 0 -1" fails.
            if (OutputCellOption.nOutSizeY <= 0 && OutputCellOption.nOutSizeX <= 0) {
                text.Format("parameters ('%s  %s') for '-rc' option is not valid.\n", rows, cols);
                return fail(text);
            }
        } else if (word == "-cellsz") {
            if (last)
                return fail("Missing parameter(s) for '-cellsz' option");
            const char *xs = nullptr, *ys = nullptr;
            if (!two_words(xs, ys))
                return fail("Missing parameter(s)  for '-cellsz' option");
            OutputCellOption.nDominance = 2;
            OutputCellOption.fCellIncrementX = std::atof(xs);
            OutputCellOption.fCellIncrementY = std::atof(ys);
            // The same rule as for -rc: "-cellsz 30 0" passes and "-cellsz 0 0" fails. Writing the
            // test as "not greater than 0" makes NaN count as not positive.
            if (!(OutputCellOption.fCellIncrementX > 0) &&
                !(OutputCellOption.fCellIncrementY > 0)) {
                text.Format("parameter ('%s  %s') for '-cellsz' option is not valid.\n", xs, ys);
                return fail(text);
            }
        } else if (word == "-d") {
            bDeleteTransforms = true;
        } else if (word == "-n") {
            if (last)
                return fail("Missing parameter(s) for '-n (null opacity)' option");
            // Any word other than "true", in whatever case, switches the mask off, so "yes" means
            // false.
            nullMask = same_nocase(argv[++i], "true");
        } else if (word == "-s") {
            bScaling = true;
        } else if (word == "-?" || word == "-h" || word == "-help" || word == "--help") {
            return usage();
        } else if (word == "-nbits") {
            if (last)
                return fail("Missing parameter(s) for '-nbits' option");
            const long value = std::strtol(argv[++i], nullptr, 10);
            // strtol gives 0 for text without a number, so this catches both "0" and "abc".
            if (value == 0)
                return fail("parameter(s) for '-nbits' is not valid.\n");
            // The clamp lets the long fit an int without changing its meaning; the range is judged
            // after the input is open. For instance -5000 becomes -1000, which then fails the
            // minimum for a JPEG 2000 output.
            bits = value < -1000 ? -1000 : value > 1000 ? 1000 : static_cast<int>(value);
            bitsGiven = true;
        } else if (word == "-signed") {
            if (last)
                return fail("Missing parameter(s) for '-signed' option");
            isSigned = same_nocase(argv[++i], "true");
            // Separates "-signed false" from no option at all: without the option, the output
            // takes the input's sign.
            signGiven = true;
        } else {
            text.Format("Invalid command line argument: '%s'\r\n", word.c_str());
            return fail(text);
        }
    }

    // OpenInputFile reports its own reason where it has one; this adds the name. It must run
    // before the depth checks, which rely on nInputBits and bInputSigned.
    if (!OpenInputFile()) {
        CKSMString text("Failed to open input file:\r\n");
        text += GetInputFilename();
        return fail(text);
    }
    OutputCellOption.fUnitFactor = 1.0;
    if (pAlgorithm != nullptr) {
        double factor = 0.0;
        // Degrees have no metre factor, so the factor stays at the 1.0 set above.
        if (pAlgorithm->IsGeodetic()) {
            OutputCellOption.nCellSizeUnits = CELL_UNITS_DEGREES;
        } else if (pAlgorithm->GetMeterFactor(factor)) {
            OutputCellOption.fUnitFactor = factor;
            // A factor of 0 is treated as metres. The foot test has a tolerance of 1e-7: 0.3048006
            // differs from the constant by about 1e-8 and counts as feet, while 0.3048 differs by
            // about 6.1e-7 and becomes CELL_UNITS_OTHER, with its factor kept.
            if (factor == 1.0 || factor == 0.0)
                OutputCellOption.nCellSizeUnits = CELL_UNITS_METERS;
            else if (std::fabs(factor - 0.30480061) <= 1e-7)
                OutputCellOption.nCellSizeUnits = CELL_UNITS_FEET;
            else
                OutputCellOption.nCellSizeUnits = CELL_UNITS_OTHER;
            if (factor == 0.0)
                OutputCellOption.fUnitFactor = 1.0; // a factor of 0 would empty every size
        }
    }
    // Comes after OpenInputFile, which loads the transforms and measures the depth. The flag makes
    // GetInputNumBitsAndSignage answer from the stored depth and sign from then on.
    if (bDeleteTransforms && bInputIsAlgorithm && pAlgorithm != nullptr) {
        pAlgorithm->GetSurfaces().RemoveTransforms();
        bTransformsRemoved = true;
    }
    // This output is fixed at 8 unsigned bits without a mask, whatever -nbits, -signed and -n
    // said.
    if (IsKwvFileExtension(output)) {
        bits = 8;
        isSigned = false;
        nullMask = false;
    } else {
        if (!bitsGiven)
            bits = nInputBits;
        const bool sign = signGiven && isSigned;
        // A signed value needs one bit for the sign and at least one more: 1 bit signed gives 1 <=
        // 1 and fails, 1 bit unsigned gives 1 <= 0 and passes.
        if (bits <= (sign ? 1 : 0)) {
            CKSMString text;
            text.Format("%s %d bits output is not valid.\nThe minimum output bits is 2 for signed "
                        "and 1 for unsigned\n",
                        sign ? "signed" : "unsigned", bits);
            return fail(text);
        }
        if (bits > GetMaxBitDepthSupported()) {
            CKSMString text;
            text.Format("%d bits output is not supported.\nThe maximum output bits allowed is %d "
                        "(including the signed bit).\n",
                        bits, GetMaxBitDepthSupported());
            return fail(text);
        }
        isSigned = signGiven ? isSigned : bInputSigned;
    }
    // An opacity band only where there are null cells to mark: a plain dataset says so in its
    // header; an algorithm or virtual dataset may leave cells without data anywhere, so it keeps
    // the band.
    if (nullMask && !bInputIsAlgorithm && !bInputIsVirtual && !InputHeader.HasNullcells())
        nullMask = false;
    SetGenNulls(nullMask);
    SetOutputBitDepth(bits, isSigned, colourSpace);
    // Returns before the tests of the output name, so -show works without -o.
    if (bShowOnly) {
        if (!SetupAlgorithm(true))
            return false;
        CalculateSizes();
        return true;
    }
    const bool goodExtension = IsKwvFileExtension(output) || IsJp2FileExtension(output, false);
    // The name needs a stem as well as an extension, so ".jp2" alone fails. A command line without
    // -o arrives here with an empty name and stops too.
    if (!goodExtension ||
        CKSMFileName::GetFileNameWithoutExt(output, u'.', false).GetStdWString().empty()) {
        CKSMString text;
        text.Format("The output file name:\n '%s'\nis NOT valid.\n", output.GetCStr());
        return fail(text);
    }
    // The working directory if it can be read and written to, otherwise the input's own folder.
    CKSMString alternative;
    if (!CKSMFileName::GetCurrentWorkingDir(alternative) ||
        !CKSMFileName::WritePermission(alternative))
        alternative = CKSMFileName::GetFilePathWithoutFileName(GetInputFilename(), false);
    const CKSMString directory = CKSMFileName::GetFilePathWithoutFileName(output, false);
    // The header is written beside the output: both go where the output goes, and in a folder
    // the person did not name neither replaces a file.
    const bool short_directory = directory.GetStdWString().size() <= 3;
    CKSMString header = CKSMFileName::Replace_Ext(output, CKSMString(".kss"), u'.', false);
    CKSMString notice;
    // The header goes first, and its failure stops the test before the output is looked at. The
    // notice then carries the reason.
    if (!CKSMFileName::ValidateOutputFileName(header, alternative, notice, short_directory, true) ||
        !CKSMFileName::ValidateOutputFileName(output, alternative, notice, short_directory, true))
        return fail(notice);
    // Text left after both validations succeeded is information, not an error: it is kept for the
    // caller and shown, and the parse goes on.
    if (!notice.GetStdWString().empty()) {
        OutputNotice = notice;
        Message(notice);
    }
    // Tests the name as it stands after validation.
    if (output.GetStdWString() == GetInputFilename().GetStdWString()) {
        CKSMString text;
        text.Format("The output file name:\n '%s'\nis the same as the input one.\n",
                    output.GetCStr());
        return fail(text);
    }
    SetOutputFilename(output.GetStdWString().c_str());
    // The name is already stored at this point, but the parse still fails when -d meets a .kwv
    // output.
    if (IsKwvFileExtension(GetOutputFilename()) && bDeleteTransforms)
        return fail("The -d option is for JPEG 2000 output only.\n");
    return true;
}
