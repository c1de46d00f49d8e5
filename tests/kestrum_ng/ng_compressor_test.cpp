// The image compressors: the base's answers and mappings, the output description of the JPEG 2000
// compressor (bands, bit depths, names, sizes, extents, ratio), the output names, the command
// line's refusals, and runs over a small native dataset: the percentages a status client sees, a
// stop, a read that fails during the run, and the line pump's answers past the end and without
// an input.

#include "kestrum_ng/ksm_compressor.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::directory_entries;
using kestrum_test::read_file;
using kestrum_test::TempDir;

// The base compressor with the two names it leaves to a derived class.
class BareCompressor : public CKSMImageCompressor {
  public:
    // Input and output share the single field `name`, so a test changes both by assigning it.
    const CKSMString &GetInputFilename() const override { return name; }
    const CKSMString &GetOutputFilename() const override { return name; }
    void SetGenNulls(bool) override {}
    bool GetGenNulls() const override { return false; }
    CKSMString name{"x"};
};

// Collects percentages and messages in the order they arrive and counts the end notices, since one
// run can bring more than one. Errors are accepted but not kept.
class Recorder : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char percent, CKSMString &) override {
        // Stored as int, so a failed comparison prints a number and not a character.
        percents.push_back(percent);
        return true;
    }
    bool OnMessage(CKSMString &text) override {
        messages.push_back(text.GetStdString());
        return true;
    }
    bool OnError(CKSMString &) override { return true; }
    bool OnFinished() override {
        ++finished;
        return true;
    }
    std::vector<int> percents;
    std::vector<std::string> messages;
    int finished = 0;
};

// A native dataset of `bands` bands of `cellType` (bytes a cell `bytes`), cell value
// (x + 3 y + 50 b) mod 256, cells of `width` by `height`.
std::string write_dataset(const TempDir &dir, const char *name, int cells, int lines, int bands,
                          const char *cellType = "Unsigned8BitInteger", int bytes = 1,
                          double width = 1.0, double height = 1.0) {
    // The data file has no extension and its header takes the same name with ".kss" added. The
    // header's path is what is returned, and what the compressor opens.
    const std::string data = dir.file(name);
    std::ofstream d(data, std::ios::binary);
    // Each line holds all its bands one after the other. A line therefore takes cells * bands *
    // bytes, which the test that cuts the file relies on.
    for (int y = 0; y < lines; ++y)
        for (int b = 0; b < bands; ++b)
            for (int x = 0; x < cells; ++x) {
                // The value goes into the lowest byte and the rest are zero, in keeping with the
                // header's LSBFirst. For example, x = 5, y = 2, b = 1 gives 5 + 6 + 50 = 61.
                d.put(static_cast<char>((x + 3 * y + 50 * b) & 0xFF));
                for (int k = 1; k < bytes; ++k)
                    d.put('\0');
            }
    d.close();
    // This stream closes as the function returns, so the header is complete on disk before a
    // caller opens it.
    std::ofstream h(data + ".kss");
    h << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
         "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
         "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
         "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= "
      << cellType << "\n\t\tCellInfo Begin\n\t\t\tXdimension\t= " << width
      << "\n\t\t\tYdimension\t= " << height << "\n\t\tCellInfo End\n\t\tNrOfLines\t= " << lines
      << "\n\t\tNrOfCellsPerLine\t= " << cells << "\n\t\tNrOfBands\t= " << bands
      << "\n\tRasterInfo End\nDatasetHeader End\n";
    return data + ".kss";
}

// Runs the compressor's command line over the given words, with a program name put in front as
// index 0.
bool parse(CKSMImageCompressor &c, std::vector<std::string> words) {
    words.insert(words.begin(), "kwv_compress");
    std::vector<const char *> argv;
    // Pointers are taken after the insertion above and stay valid for the length of the ParseArgs
    // call, as `words` is a local copy.
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    return c.ParseArgs(static_cast<int>(argv.size()), argv.data());
}

TEST(ImageCompressor, TheBaseAnswersAndItsMappings) {
    BareCompressor c;
    // A compressor that has not run yet counts as finished, and not as stopped.
    EXPECT_TRUE(c.Finished());
    EXPECT_FALSE(c.GetStopStatus());
    EXPECT_EQ(c.GetTargetRatio(), 15.0f);
    EXPECT_EQ(c.GetCompressorName().GetStdString(), "ImageCompressor");
    EXPECT_EQ(CKSMImageCompressor::WVLFileColorSpace_To_CompressFormat(WVL_COLORSPACE_RGB), 2);
    EXPECT_EQ(CKSMImageCompressor::WVLFileColorSpace_To_CompressFormat(WVL_COLORSPACE_YCbCr), 0);
    EXPECT_EQ(CKSMImageCompressor::CompressFormat_To_WVLFileColorSpace(CompressFormat_Colour), 2);
    // A depth goes to the narrowest integer type that holds it, so 12 bits need a 16-bit cell.
    // Past 64 bits no integer is left and a real type is chosen.
    const struct {
        int bits;
        bool sgnd;
        WVLKwvCellType type;
    } cases[] = {{8, false, WVL_CELL_UINT8},  {12, false, WVL_CELL_UINT16},
                 {1, true, WVL_CELL_INT8},    {64, true, WVL_CELL_INT64},
                 {65, false, WVL_CELL_IEEE4}, {200, true, WVL_CELL_IEEE8}};
    for (const auto &k : cases)
        EXPECT_EQ(CKSMImageCompressor::WVLCellTypeFromBitsDepth_And_Signage(k.bits, k.sgnd), k.type)
            << k.bits;
    c.name = "y";
    // A name that is not empty is not enough for this to be true.
    EXPECT_FALSE(c.HasInputFilename());
    Recorder r;
    // The client is registered first so that SetupDefaults has something to remove.
    c.RegisterKsmStatusClient(&r);
    c.SetupDefaults();
    c.Message(CKSMString("dropped"));
    EXPECT_TRUE(r.messages.empty()) << "SetupDefaults unregisters the client";
    for (const char *ext : {".jp2", ".j2k", ".j2c", ".jpc", ".jpx", ".jpf"})
        EXPECT_TRUE(CKSMImageCompressor::IsJp2FileExtension(CKSMString(ext), true)) << ext;
    // Called with false, the check accepts .jp2 in either case but turns down .j2k, one of the
    // extensions accepted above with true.
    EXPECT_TRUE(CKSMImageCompressor::IsJp2FileExtension(CKSMString("a.JP2"), false));
    EXPECT_FALSE(CKSMImageCompressor::IsJp2FileExtension(CKSMString("a.j2k"), false));
    EXPECT_TRUE(CKSMImageCompressor::IsKwvFileExtension(CKSMString("a.KwV")));
    // Without the dot the text is a bare name, not an extension.
    EXPECT_FALSE(CKSMImageCompressor::IsKwvFileExtension(CKSMString("kwv")));
    // An index outside the table falls to its nearest end: -1 to the first extension, 9 to the
    // last.
    EXPECT_EQ(CKSMImageCompressor::GetJpeg2kExt(-1).GetStdString(), ".jp2");
    EXPECT_EQ(CKSMImageCompressor::GetJpeg2kExt(9).GetStdString(), ".jpf");
}

TEST(ImageCompressor, TheGeodeticPathIsPutBackWhenTheCompressorGoes) {
    // The path is shared by the whole process. A copy is kept so that the last line can restore it
    // for the tests that follow.
    const std::string before = WVLGetGDTPath();
    WVLSetGDTPath("/somewhere/else");
    {
        CKSMJp2kCompressor c;
        const std::string during = WVLGetGDTPath();
        // The constructor may leave the path alone or point it to a GDT_DATA folder, depending on
        // the machine, so both are accepted. The length check keeps size() - 9 from wrapping below
        // zero.
        EXPECT_TRUE(during == "/somewhere/else" ||
                    during.size() > 9 && during.substr(during.size() - 9) == "/GDT_DATA")
            << during;
    }
    EXPECT_STREQ(WVLGetGDTPath(), "/somewhere/else");
    WVLSetGDTPath(before.c_str());
}

TEST(Jp2kCompressor, ANewCompressorAndItsOutputDescription) {
    CKSMJp2kCompressor c;
    EXPECT_EQ(c.GetCompressorName().GetStdString(), "Jp2kCompressor");
    EXPECT_EQ(c.GetTargetRatio(), 10.0f);
    EXPECT_EQ(c.GetMaxBitDepthSupported(), 24);
    EXPECT_EQ(c.GetNrOutputBands(), 3);
    EXPECT_TRUE(c.GetGenNulls());
    EXPECT_EQ(c.GetCompressColorSpaceType(), WVL_COLORSPACE_RGB);
    EXPECT_EQ(c.GetOutputCellType(), CKSMDatasetHeader::ECT_Unsigned8BitInteger);
    // Both sizes stay at 1 until CalculateSizes or a run sets them.
    EXPECT_EQ(c.GetInputSize(), 1);
    EXPECT_EQ(c.GetOutputSize(), 1);
    // The excess is the input's bits less the 24 supported, so a negative value means that the
    // input fits.
    EXPECT_EQ(c.GetExcessInputBits(), 8 - 24);
    c.SetTargetRatio(7.9f);
    // The ratio is cut to a whole number, not rounded: 7.9 becomes 7.
    EXPECT_EQ(c.GetTargetRatio(), 7.0f);
    EXPECT_EQ(c.GetCellIncrementX(false), c.GetCellIncrementX(true));

    // The output count depends on the input bands and the colour space together, so it is asked
    // again after each change.
    c.SetNrInputBands(4);
    c.SetCompressColorSpaceType(WVL_COLORSPACE_GREYSCALE);
    EXPECT_EQ(c.GetNrOutputBands(), 2);
    c.SetCompressColorSpaceType(WVL_COLORSPACE_RGB);
    EXPECT_EQ(c.GetNrOutputBands(), 4);

    // Bands follow the count whenever it changes, so no reader runs past them.
    c.SetOutputBitDepth(12, false, WVL_COLORSPACE_RGB);
    // A reference into the compressor, not a copy: the edits to the origin further down go through
    // it.
    const CKSMCompressFileInfo &info = c.GetCompressFileInfo();
    ASSERT_EQ(info.BandInfoCount(), 4);
    EXPECT_EQ(c.GetOutputBitDepth(), 12u);
    // 12 bits do not fit a byte, so the cell type widens to 16 bits with the depth.
    EXPECT_EQ(c.GetOutputCellType(), CKSMDatasetHeader::ECT_Unsigned16BitInteger);
    // The opacity band keeps a single bit whatever depth is set for the data bands.
    EXPECT_EQ(info.pBandInfo[3].nBits, 1);
    EXPECT_STREQ(info.pBandInfo[3].szDesc, "AllOpacity");
    EXPECT_EQ(info.pBandInfo[0].nBits, 12);

    // 1000 x 1000 cells, three 8-bit data bands and the opacity band: the expected size is the
    // data bands' at the ratio, as the writer spends it (the opacity band costs next to nothing).
    c.SetOutputBitDepth(8, false, WVL_COLORSPACE_RGB);
    c.SetTargetRatio(10);
    c.SetInOutSizeX(1000);
    c.SetInOutSizeY(1000);
    // The setters alone do not refresh the sizes. Here 1000 * 1000 * 3 = 3,000,000 bytes go in,
    // and a tenth of that is expected out.
    c.CalculateSizes();
    EXPECT_EQ(c.GetInputSize(), 3000000);
    EXPECT_EQ(c.GetOutputSize(), 300000);
    c.SetTargetRatio(1);
    c.CalculateSizes();
    // At ratio 1 the estimate is not the input size: 3,000,000 / 1.75 = 1,714,285.7, cut to a
    // whole number.
    EXPECT_EQ(c.GetOutputSize(), 1714285);

    c.SetInOutSizeX(10);
    c.SetInOutSizeY(20);
    c.SetCellIncrementX(2);
    c.SetCellIncrementY(3);
    CKSMDSCoord tl, br;
    // The getter hands out a const reference, and the test needs a known origin for the extents.
    CKSMCompressFileInfo &edit = const_cast<CKSMCompressFileInfo &>(info);
    edit.fTopLeftX = 100;
    edit.fTopLeftY = 200;
    c.GetOutputExtents(tl, br);
    // 100 + 10 cells * 2 = 120 across. Downwards the coordinate falls: 200 - 20 lines * 3 = 140.
    EXPECT_EQ(br.X(), 120);
    EXPECT_EQ(br.Y(), 140);
}

TEST(Jp2kCompressor, OutputNames) {
    CKSMJp2kCompressor c;
    // Extensions other than .jp2 and .kwv are replaced by .jp2, even .j2k. Those two are kept as
    // typed, with their case and folder.
    const struct {
        const char16_t *given;
        const char *stored, *ext;
    } cases[] = {{u"scene.tif", "scene.jp2", ".jp2"},
                 {u"scene.j2k", "scene.jp2", ".jp2"},
                 {u"scene.kwv", "scene.kwv", ".kwv"},
                 {u"dir/scene.JP2", "dir/scene.JP2", ".JP2"}};
    for (const auto &k : cases) {
        c.SetOutputFilename(k.given);
        EXPECT_EQ(c.GetOutputFilename().GetStdString(), k.stored);
    }
    // The depth is set before the name on purpose: it is the .kwv name that must override the 12
    // signed bits.
    c.SetOutputBitDepth(12, true, WVL_COLORSPACE_RGB);
    c.SetOutputFilename(u"scene.kwv");
    EXPECT_EQ(c.GetOutputBitDepth(), 8u) << "the wavelet format is 8-bit unsigned";
    EXPECT_EQ(c.GetOutputCellType(), CKSMDatasetHeader::ECT_Unsigned8BitInteger);
}

TEST(Jp2kCompressor, CommandLineRefusals) {
    TempDir dir;
    const std::string input = write_dataset(dir, "img", 40, 30, 3);
    const std::string out = dir.file("out.jp2");
    // Each text is the beginning of the last message expected, not the whole of it. Position
    // matters for the help switches: "-h" after the input asks for the usage, but as the first
    // word it is taken for an input name.
    const struct {
        std::vector<std::string> words;
        const char *message;
    } cases[] = {
        {{}, "Usage: \nkwv_compress infile"},
        {{"/H"}, "Usage: \n"},
        {{input, "-h"}, "Usage: \n"},
        // The switch a person types to any program: the usage, not an input named "--help".
        {{"--help"}, "Usage: \n"},
        {{input, "--help"}, "Usage: \n"},
        {{dir.file("none.kss")}, "Invalid input file name: '"},
        {{"-h", input}, "Invalid input file name: '-h'"},
        {{input, "-c", "0", "-o", out}, "Target compression ratio ('0') is not valid.\n"},
        {{input, "-c", "-5", "-o", out}, "Target compression ratio ('-5') is not valid.\n"},
        {{input, "-c"}, "Target compression ratio is not specified in the '-c' option.\n"},
        {{input, "-rc", "0", "0"}, "parameters ('0  0') for '-rc' option is not valid.\n"},
        {{input, "-rc", "5"}, "Missing parameter(s) for '-rc' option"},
        {{input, "-cellsz", "0", "-1"}, "parameter ('0  -1') for '-cellsz' option is not valid.\n"},
        {{input, "-cellsz", "5"}, "Missing parameter(s)  for '-cellsz' option"},
        {{input, "-nbits", "0"}, "parameter(s) for '-nbits' is not valid.\n"},
        {{input, "-nbits", "-3", "-o", out},
         "unsigned -3 bits output is not valid.\nThe minimum output bits is 2 for signed and 1 "
         "for unsigned\n"},
        {{input, "-nbits", "1", "-signed", "true", "-o", out}, "signed 1 bits output"},
        {{input, "-nbits", "25", "-o", out},
         "25 bits output is not supported.\nThe maximum output bits allowed is 24 (including the "
         "signed bit).\n"},
        {{input, "-bogus"}, "Invalid command line argument: '-bogus'\r\n"},
        {{input}, "The output file name:\n ''\nis NOT valid.\n"},
        {{input, "-o", dir.file("out.j2k")}, "The output file name:\n '"},
        {{input, "-o", dir.file("out.kwv"), "-d"}, "The -d option is for JPEG 2000 output only.\n"},
    };
    for (const auto &k : cases) {
        // A new compressor for each case, so that no option carries over from the one before.
        CKSMJp2kCompressor c;
        Recorder r;
        // Registered before parsing, since the refusals are sent while the words are being read.
        c.RegisterKsmStatusClient(&r);
        EXPECT_FALSE(parse(c, k.words)) << k.message;
        ASSERT_FALSE(r.messages.empty()) << k.message;
        // rfind with position 0 tests only whether the message starts with the expected text.
        EXPECT_EQ(r.messages.back().rfind(k.message, 0), 0u)
            << "got: " << r.messages.back() << "\nwanted: " << k.message;
    }
    // One of the two numbers of -rc or -cellsz may be 0, though not both. With -show no output
    // name is needed, whereas the input alone was refused above.
    const std::vector<std::string> accepted[] = {
        {input, "-rc", "0", "400", "-o", out},
        {input, "-cellsz", "25", "0", "-o", out},
        {input, "-show"},
        {input, "-o", out, "-x"},
    };
    for (const auto &words : accepted) {
        CKSMJp2kCompressor c;
        EXPECT_TRUE(parse(c, words)) << words[1];
    }
    // The wavelet format is recognised in capitals too and overrides the depth and sign asked for.
    // A true value for -n turns the null cells off.
    CKSMJp2kCompressor upper;
    ASSERT_TRUE(parse(
        upper, {input, "-o", dir.file("o.KWV"), "-nbits", "12", "-signed", "true", "-n", "true"}));
    EXPECT_EQ(upper.GetOutputBitDepth(), 8u);
    EXPECT_FALSE(upper.GetGenNulls());
    // "yes" counts as true just like "true".
    CKSMJp2kCompressor yes;
    ASSERT_TRUE(parse(yes, {input, "-o", out, "-n", "yes"}));
    EXPECT_FALSE(yes.GetGenNulls());
}

TEST(Jp2kCompressor, RunsReportEachPercentOnceAndStopOrFailCleanly) {
    TempDir dir;
    // 101 lines against 100 percentages: a report for every line would repeat a value, which the
    // count of exactly 100 would show.
    const std::string input = write_dataset(dir, "img", 64, 101, 3);
    const std::string out = dir.file("out.jp2");
    {
        CKSMJp2kCompressor c;
        Recorder r;
        ASSERT_TRUE(parse(c, {input, "-o", out, "-c", "1"}));
        // Registered only after parsing, so the recorder holds nothing but what the run itself
        // sends.
        c.RegisterKsmStatusClient(&r);
        // Ready, open, compress and close must follow in this order, and the assertions stop the
        // test at the first step that fails.
        ASSERT_TRUE(c.GetReadyToCompress());
        ASSERT_TRUE(c.OpenCompression());
        ASSERT_TRUE(c.DoCompression());
        EXPECT_TRUE(c.CloseCompression(true));
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.percents.size(), 100u) << "0 is the start, 1 to 100 once each";
        EXPECT_EQ(r.percents.front(), 1);
        EXPECT_EQ(r.percents.back(), 100);
        EXPECT_EQ(c.PercenComplete(), 100);
        EXPECT_TRUE(c.Finished());
        EXPECT_GT(c.GetOutputSize(), 0);
        // After the run the size is no longer an estimate but the length of the file on disk.
        EXPECT_EQ(c.GetOutputSize(),
                  static_cast<int64_t>(std::ifstream(out).seekg(0, std::ios::end).tellg()));
        EXPECT_NE(read_file(dir.file("out.kss")).find("\"out.jp2\""), std::string::npos);
        // The line pump past the end and after the input is closed.
        std::vector<unsigned char> line(64 * 4);
        // One 64-byte row for each of up to four 8-bit bands, all within the single 256-byte
        // block.
        void *buffers[4] = {line.data(), line.data() + 64, line.data() + 128, line.data() + 192};
        // Lines count from 0, so 100 is the last one and 101 lies just past the end.
        EXPECT_EQ(c.WriteReadLine(101, buffers).GetErrorNum(), 91);
        EXPECT_EQ(r.messages.back(),
                  "Compression failed on reading line 101 (max input rows is 101)\r\n");
        EXPECT_EQ(c.WriteReadLine(3, buffers).GetErrorNum(), 91);
        EXPECT_EQ(r.messages.back(), "VDataset is not open, or has been closed\n");
    }
    {
        // A stop requested from the status reports of the run itself.
        struct Stopper : Recorder {
            CKSMImageCompressor *c = nullptr;
            bool OnStatus(unsigned char percent, CKSMString &text) override {
                // The flag is set before the report is passed on, so the percentage that triggers
                // the stop is still recorded.
                if (percent >= 30)
                    c->SetStopStatus(true);
                return Recorder::OnStatus(percent, text);
            }
        } s;
        CKSMJp2kCompressor c;
        ASSERT_TRUE(parse(c, {input, "-o", out, "-c", "1"}));
        // The pointer must be set before the run, as OnStatus follows it from 30 percent on.
        s.c = &c;
        c.RegisterKsmStatusClient(&s);
        ASSERT_TRUE(c.GetReadyToCompress() && c.OpenCompression());
        EXPECT_FALSE(c.DoCompression());
        EXPECT_EQ(s.messages.back().rfind("Compression stopped on " + input + ":\r\n ", 0), 0u)
            << s.messages.back();
        // The stop takes effect before the next percentage is reported, so nothing follows 30.
        EXPECT_EQ(s.percents.back(), 30);
        EXPECT_TRUE(c.CloseCompression(false));
        EXPECT_TRUE(c.RemoveOutputFile());
        // The first call deleted the file, and a second finds nothing to remove.
        EXPECT_FALSE(c.RemoveOutputFile());
    }
    {
        // The engine's read fails during the run: the data file was cut after the opening.
        CKSMJp2kCompressor c;
        Recorder r;
        ASSERT_TRUE(parse(c, {input, "-o", dir.file("cut.jp2"), "-c", "1"}));
        c.RegisterKsmStatusClient(&r);
        ASSERT_TRUE(c.GetReadyToCompress() && c.OpenCompression());
        ASSERT_EQ(::truncate(dir.file("img").c_str(), 64 * 3 * 40), 0);
        EXPECT_FALSE(c.DoCompression());
        // The read failure is not the last message, since the stop notice follows it, so the whole
        // list is searched.
        bool saw = false;
        for (const std::string &m : r.messages)
            saw = saw ||
                  m.rfind("Compression failed on reading line 40 (max input rows is 101)\r\n", 0) ==
                      0;
        EXPECT_TRUE(saw) << r.messages.front();
        EXPECT_EQ(r.messages.back().rfind("Compression stopped on ", 0), 0u);
        EXPECT_TRUE(c.CloseCompression(false));
        EXPECT_FALSE(std::ifstream(dir.file("cut.kss")).good()) << "no header after a failure";
    }
}

TEST(Jp2kCompressor, ACompressionThreadEndsBeforeItsCompressor) {
    TempDir dir;
    const std::string input = write_dataset(dir, "img", 64, 80, 3);
    // Declared outside the block so that it outlives the compressor and the thread that reports to
    // it.
    Recorder r;
    {
        CKSMJp2kCompressor c;
        ASSERT_TRUE(parse(c, {input, "-o", dir.file("t.jp2"), "-c", "1"}));
        ASSERT_TRUE(c.GetReadyToCompress());
        // Registered before the thread starts, so that no report is missed.
        c.RegisterKsmStatusClient(&r);
        ASSERT_TRUE(c.StartCompressionInASeparateThread());
    } // the destructor waits for the thread
    // The block has ended and the thread with it, so the recorder can be read without locking.
    EXPECT_EQ(r.finished, 2) << "the run's end and the thread's end";
    EXPECT_EQ(r.percents.back(), 100);
    // The test never closes the compression itself, so finding the header shows that the thread
    // does so.
    EXPECT_NE(read_file(dir.file("t.kss")).find("\"t.jp2\""), std::string::npos);
    // The client hears of the end even when the output cannot be opened.
    Recorder failed;
    {
        CKSMJp2kCompressor c;
        ASSERT_TRUE(parse(c, {input, "-o", dir.file("u.jp2"), "-c", "1"}));
        ASSERT_TRUE(c.GetReadyToCompress());
        // Changed only after the preparation has succeeded, so that the failure happens at the
        // opening inside the thread. Starting the thread still returns true, and the client is the
        // only one to learn of it.
        c.SetOutputFilename(u"/nonexistent-dir/u.jp2");
        c.RegisterKsmStatusClient(&failed);
        ASSERT_TRUE(c.StartCompressionInASeparateThread());
    }
    // No run took place, so only the thread's end is reported.
    EXPECT_EQ(failed.finished, 1);
    EXPECT_FALSE(failed.messages.empty());
}

TEST(Jp2kCompressor, OutputGeometryFromTheRequest) {
    TempDir dir;
    // 2000 x 1000 cells of 10 by 20.
    const std::string input =
        write_dataset(dir, "img", 2000, 1000, 1, "Unsigned8BitInteger", 1, 10.0, 20.0);
    {
        CKSMJp2kCompressor c;
        // The first number of -rc is the rows and 0 leaves the columns to be worked out. 500 of
        // 1000 rows is half, so 2000 columns become 1000 and cells of 10 grow to 20.
        ASSERT_TRUE(parse(c, {input, "-show", "-rc", "500", "0"}));
        EXPECT_EQ(c.GetInOutSizeX(), 1000u);
        EXPECT_EQ(c.GetInOutSizeY(), 500u);
        EXPECT_EQ(c.GetOutputCellOption().nOutSizeX, 1000) << "written back";
        EXPECT_DOUBLE_EQ(c.GetCellIncrementX(true), 20.0);
        EXPECT_LT(c.GetCellIncrementY(true), 0.0) << "a raw projection counts down";
        EXPECT_DOUBLE_EQ(c.GetAlgorithm()->GetDpiX(), 100.0);
        EXPECT_EQ(c.GetAlgorithm()->Colour24Flag(), 1);
    }
    {
        CKSMJp2kCompressor c;
        // The cell height is given and the width follows the input's proportions: 30 * 10 / 20 =
        // 15.
        ASSERT_TRUE(parse(c, {input, "-show", "-cellsz", "0", "30"}));
        EXPECT_DOUBLE_EQ(c.GetOutputCellOption().fCellIncrementX, 15.0);
        // 2000 * 10 / 15 = 1333.3 and 1000 * 20 / 30 = 666.7, both rounded to the nearest whole
        // cell.
        EXPECT_EQ(c.GetInOutSizeX(), 1333u);
        EXPECT_EQ(c.GetInOutSizeY(), 667u);
    }
    {
        CKSMJp2kCompressor c;
        // With no geometry asked for, the output takes the input's size and cells unchanged. The
        // height is compared without its sign, since lines count down.
        ASSERT_TRUE(parse(c, {input, "-show"}));
        EXPECT_EQ(c.GetInOutSizeX(), 2000u);
        EXPECT_EQ(c.GetInOutSizeY(), 1000u);
        EXPECT_DOUBLE_EQ(c.GetCellIncrementX(true), 10.0);
        EXPECT_DOUBLE_EQ(std::fabs(c.GetCellIncrementY(true)), 20.0);
    }
}

TEST(Jp2kCompressor, InputBitsAndReals) {
    TempDir dir;
    CKSMJp2kCompressor c16;
    ASSERT_TRUE(
        parse(c16, {write_dataset(dir, "u16", 8, 4, 1, "Unsigned16BitInteger", 2), "-show"}));
    EXPECT_EQ(c16.GetInputBits(), 16);
    EXPECT_FALSE(c16.GetInputSigned());
    EXPECT_EQ(c16.GetOutputBitDepth(), 16u) << "the input's depth when -nbits is not given";
    CKSMJp2kCompressor c32;
    ASSERT_TRUE(parse(c32, {write_dataset(dir, "s32", 8, 4, 1, "Signed32BitInteger", 4), "-show"}));
    EXPECT_EQ(c32.GetInputBits(), 24) << "cut to the deepest output";
    // 32 - 24 = 8 bits do not fit the deepest output.
    EXPECT_EQ(c32.GetExcessInputBits(), 8);
    EXPECT_TRUE(c32.GetInputSigned());
    CKSMJp2kCompressor real;
    ASSERT_TRUE(parse(real, {write_dataset(dir, "r4", 8, 4, 1, "IEEE4ByteReal", 4), "-show"}));
    EXPECT_TRUE(real.InputIsReal());
}

TEST(Jp2kCompressor, ConsolePercentagesOncePerValue) {
    CKSMJp2kCompressor c;
    // Holds the last percentage printed and is passed to each call, which is how a repeated value
    // is recognised.
    std::atomic<uint8_t> last{0};
    CKSMString text;
    testing::internal::CaptureStdout();
    c.CompressStatus(true, nullptr, text, last, 7);
    c.CompressStatus(true, nullptr, text, last, 7);
    c.CompressStatus(true, nullptr, text, last, 42);
    c.CompressStatus(true, nullptr, text, last, 100);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each line is 14 characters long, so three make 42, and the second call with 7 adds nothing.
    // The carriage return lets each percentage overwrite the one before on a console.
    EXPECT_EQ(out.substr(0, 42), "  7% complete\r 42% complete\r100% complete\r");
    // Reaching 100 adds this notice after the percentage.
    EXPECT_EQ(out.substr(42, 49), "Cleaning up temporary output files. Please wait.\n");
    EXPECT_EQ(last.load(), 100);
}

TEST(Jp2kCompressor, ShowComputesSizesAndWritesNothing) {
    TempDir dir;
    const std::string input = write_dataset(dir, "img", 1000, 1000, 3);
    // Taken after the dataset is written, so any difference at the end would come from the
    // compressor.
    const auto before = directory_entries(dir.path());
    CKSMJp2kCompressor c;
    ASSERT_TRUE(parse(c, {input, "-show"}));
    // With -show neither call needs OpenCompression first, and both report success.
    EXPECT_TRUE(c.DoCompression());
    EXPECT_TRUE(c.CloseCompression(true));
    // A dataset without null cells gets no opacity band.
    EXPECT_FALSE(c.GetGenNulls());
    // 1000 * 1000 cells in 3 one-byte bands make 3,000,000 bytes, and the default ratio of 10
    // gives the 300,000 below.
    EXPECT_EQ(c.GetInputSize(), 3000000);
    EXPECT_EQ(c.GetOutputSize(), 300000);
    EXPECT_EQ(directory_entries(dir.path()), before);
}

} // namespace
