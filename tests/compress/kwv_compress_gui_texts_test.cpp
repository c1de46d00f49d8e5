// The compression progress dialog's texts: the time left and caption of each report, the
// finishing count-down, the short size texts and the dialog program's completion report.
#include "dialog_rules.h"
#include "progress_text.h"
#include "wavelet/wvl_compress.h"

#include <gtest/gtest.h>

using namespace kwv_compress_gui;

// The time left is worked out from the share already done, elapsed * (100 - percent) / percent: 60
// s at 50% leaves 60 s, and 3600 s at 2% leaves 3600 * 98 / 2 = 176400 s, which is 2 days and 1
// hour in the days:hours:minutes:seconds form.
TEST(KwvCompressGuiTexts, ProgressReports) {
    struct Case {
        int percent;
        long long elapsed;
        bool changed;
        const char *time, *caption;
    };
    const Case cases[] = {
        {1, 5, false, "", "1% Compressing Image"}, // 1 percent leaves the time text alone
        {50, 60, true, "0:00:01:00", "50% Compressing Image"},
        {42, 100, true, "0:00:02:18", "42% Compressing Image"}, // 138.09 s, truncated
        {2, 3600, true, "2:01:00:00", "2% Compressing Image"},  // 176400 s
        {99, 0, true, "0:00:00:00", "99% Compressing Image"},
    };
    for (const Case &c : cases) {
        const ProgressView v = progress_view(c.percent, c.elapsed, "Compressing Image");
        EXPECT_EQ(v.time_changed, c.changed) << c.percent;
        // The time text is compared only where the report changes it, so the empty text in the 1
        // percent row is a filler and not an expected value.
        if (c.changed)
            EXPECT_EQ(v.time_text, c.time) << c.percent;
        EXPECT_EQ(v.caption, c.caption) << c.percent;
    }
    // One carry into each field: 86400 s is the day, 3600 s the hour, and 61 s the minute and the
    // second.
    EXPECT_EQ(time_span_text(86400 + 3600 + 61), "1:01:01:01");
    // The finishing time is a twentieth of the elapsed time, 59 / 20.
    EXPECT_EQ(finishing_time_text(59), "0:00:00:02"); // 2.95, truncated
}

TEST(KwvCompressGuiTexts, FinishingCountDown) {
    // The count starts at a tenth of the seconds given, with the fraction dropped.
    FinishingCount c(1234); // starts at 123
    EXPECT_EQ(c.seconds(), 123);
    c.tick();
    EXPECT_EQ(c.seconds(), 122);
    EXPECT_EQ(c.bar(), 1);
    // With the tick above these make 99, so the bar stands at its highest value and the count at
    // 123 - 99 = 24.
    for (int i = 0; i < 98; ++i)
        c.tick();
    EXPECT_EQ(c.bar(), 99);
    EXPECT_EQ(c.seconds(), 24);
    c.tick(); // the bar starts again at 1 and the count at 123 - 100
    EXPECT_EQ(c.bar(), 1);
    EXPECT_EQ(c.seconds(), 23);
    // A tenth of 5 is already 0 in whole seconds, so the first tick has nothing left to take away.
    FinishingCount zero(5); // never below 0
    zero.tick();
    EXPECT_EQ(zero.seconds(), 0);
}

TEST(KwvCompressGuiTexts, SizeTexts) {
    // Scaled sizes keep three significant digits, so the decimals shrink as the number grows:
    // 1.50, 12.3, 150. A unit is left before four digits would be needed: 1023 * 1024 bytes are
    // 1023 KB, and the text is 1.00 MB. Plain bytes are the exception and run up to 1023.
    const std::pair<uint64_t, const char *> cases[] = {
        {0, "0 bytes"},        {1023, "1023 bytes"},        {1024, "1.00 KB"},
        {1536, "1.50 KB"},     {153600, "150 KB"},          {1023 * 1024, "1.00 MB"},
        {12900000, "12.3 MB"}, {220117073920ULL, "205 GB"},
    };
    char text[32];
    for (auto [bytes, expected] : cases)
        EXPECT_STREQ(WVLFormatSizeText(bytes, text, sizeof text), expected) << bytes;
    // Four chars hold three characters of "1.50 KB" and the terminating zero.
    char small[4];
    EXPECT_STREQ(WVLFormatSizeText(1536, small, sizeof small), "1.5"); // cut, with its end
}

TEST(KwvCompressGuiTexts, CompletionReport) {
    // The same facts are changed step by step below, so each later check depends on the
    // assignments before it. The ratios print without trailing zeros (9.5 and 10), the speed with
    // two decimals, and the 0.4 s beyond 3661 is dropped.
    ReportFacts f;
    f.input = "en3.kss";
    f.output = "o.jp2";
    f.jpeg2000 = true;
    f.actual_ratio = 9.5f;
    f.target_ratio = 10;
    f.output_size = "5.93 KB";
    f.seconds = 3661.4;
    f.mb_per_second = 1.234;
    EXPECT_EQ(completion_report(f),
              "Compression of file en3.kss to\r\nJPEG 2000 file o.jp2 complete.\r\n"
              "Actual compression ratio is 9.5:1, target ratio was 10:1\r\n"
              "Output filesize is 5.93 KB\r\n"
              "Time taken was 1 hour, 1 minute, 1 second at 1.23 MB/s.");
    // A target of 1 is worded as lossless only while the output is JPEG 2000, which is why the
    // flag is cleared after this check and not before.
    f.target_ratio = 1;
    f.actual_ratio = 2;
    EXPECT_NE(completion_report(f).find("ratio is 2:1, target ratio was lossless (1:1)\r\n"),
              std::string::npos);
    f.jpeg2000 = false; // the wavelet format says 1:1
    EXPECT_NE(completion_report(f).find("KWV v2.0 file o.jp2 complete.\r\n"), std::string::npos);
    EXPECT_NE(completion_report(f).find("target ratio was 1:1\r\n"), std::string::npos);
}

TEST(KwvCompressGuiTexts, DialogRules) {
    // The kind follows the extension whatever its case: 2 for the JPEG 2000 family, 1 for KWV, 0
    // for everything else. A bare "jp2" has no dot and so no extension.
    const std::pair<const char *, int> kinds[] = {
        {"a.jp2", 2}, {"a.J2K", 2}, {"a.j2c", 2}, {"a.jpc", 2}, {"a.jpx", 2},
        {"a.jpf", 2}, {"a.KWV", 1}, {"a.tif", 0}, {"jp2", 0},   {"", 0}};
    for (auto [name, kind] : kinds)
        EXPECT_EQ(output_kind_of(name), kind) << name;
    // Going from entry to colour space and back must give the same entry, or the dialog's list
    // would change its own selection.
    for (int entry = 0; entry < 3; ++entry)
        EXPECT_EQ(entry_of_colour_space(colour_space_of_entry(entry)), entry);
    EXPECT_EQ(colour_space_of_entry(0), 4);
    EXPECT_EQ(colour_space_of_entry(1), 1);
    // A colour space that belongs to no other entry falls to the last one, 2.
    EXPECT_EQ(entry_of_colour_space(7), 2);
    // A typed ratio counts only from 1 to 100. Anything outside is not pulled to the nearest limit
    // but replaced by the ratio in force, here 20.
    const std::pair<long, unsigned> ratios[] = {{0, 20}, {101, 20}, {-5, 20}, {1, 1}, {100, 100}};
    for (auto [typed, kept] : ratios)
        EXPECT_EQ(accepted_ratio(typed, 20), kept) << typed;
    // Stepping, unlike typing, stops at the limits: 1 - 1 stays 1 and 100 + 1 stays 100.
    EXPECT_EQ(stepped_ratio(1, -1), 1u);
    EXPECT_EQ(stepped_ratio(100, 1), 100u);
    EXPECT_EQ(stepped_ratio(20, -3), 17u);
    // Bits are pulled into range and not refused. The upper limit is 28 for both kinds, while the
    // lower one is 2 for signed cells and 1 for unsigned.
    const std::tuple<long, bool, int> bits[] = {{1, true, 2},   {1, false, 1},   {0, false, 1},
                                                {30, true, 28}, {30, false, 28}, {12, true, 12}};
    for (auto [typed, is_signed, kept] : bits)
        EXPECT_EQ(clamped_bits(typed, is_signed), kept) << typed << is_signed;
}

TEST(KwvCompressGuiTexts, InputFilters) {
    // Both ';' and '|' separate extensions in a translator's list, and the shown patterns are
    // joined with "; " either way.
    EXPECT_EQ(extension_patterns(".tiff;.tif"), "*.tiff; *.tif");
    EXPECT_EQ(extension_patterns(".ntf|.nitf"), "*.ntf; *.nitf");
    const auto f = input_filters({{"GeoTIFF", ".tiff;.tif"}, {"JPEG", ".jpg"}});
    // Three fixed filters come first, then one for each translator in the order given, then all
    // files: 3 + 2 + 1. The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(f.size(), 6u);
    // The first text of a filter is for display and the second holds its patterns parted by
    // blanks. In the combined text, translators are joined by a bare ';' while the extensions of
    // one translator keep "; ".
    EXPECT_EQ(f[0].first, "All supported file types (*.kss; *.alg;*.tiff; *.tif;*.jpg)");
    EXPECT_EQ(f[0].second, "*.kss *.alg *.tiff *.tif *.jpg");
    EXPECT_EQ(f[1],
              (std::pair<std::string, std::string>{"Kestrum Raster Dataset (*.kss)", "*.kss"}));
    EXPECT_EQ(f[2].first, "Kestrum Algorithm (*.alg)");
    EXPECT_EQ(f[3],
              (std::pair<std::string, std::string>{"GeoTIFF (*.tiff; *.tif)", "*.tiff *.tif"}));
    EXPECT_EQ(f[5].first, "All Files (*.*)");
}

TEST(KwvCompressGuiTexts, FileTypeSwapsAndDroppedInputs) {
    // The extension is replaced, and a "_jp2" or "_kwv" ending of the name goes with it, whatever
    // its case and even when the extension is already right. A name without such an ending gains
    // none. The dot in "d.x/" belongs to the folder, so that name gets an extension added. An
    // empty name becomes a pattern.
    const std::tuple<const char *, bool, const char *> swaps[] = {
        {"a_jp2.jp2", true, "a_kwv.kwv"},
        {"a_kwv.kwv", false, "a_jp2.jp2"},
        {"a.jp2", true, "a.kwv"},
        {"", true, "*.kwv"},
        {"", false, "*.jp2"},
        {"d.x/a_JP2", true, "d.x/a_kwv.kwv"},
        {"b_jp2.kwv", true, "b_kwv.kwv"}};
    for (auto [typed, kwv, swapped] : swaps)
        EXPECT_EQ(name_for_file_type(typed, kwv), swapped) << typed << kwv;
    // An algorithm or a translator's extension is taken in any case. The entry ".ntf|.nitf" does
    // not make .ntf droppable, and a dot in a folder's name does not count.
    const std::vector<std::string> translators = {".tif", ".ntf|.nitf"};
    const std::pair<const char *, bool> drops[] = {
        {"/d/x.alg", true},  {"/d/x.ALG", true},  {"/d/x.TIF", true}, {"/d/x.ntf", false},
        {"/d/x.kss", false}, {"/d.alg/x", false}, {"/d/x", false}};
    for (auto [path, taken] : drops)
        EXPECT_EQ(droppable_input(path, translators), taken) << path;
}
