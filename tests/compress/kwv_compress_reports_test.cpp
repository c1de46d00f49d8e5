// The console compressor's reports: time texts, size units and the completion report's forms.
#include "reports.h"

#include <gtest/gtest.h>

using namespace kwv_compress;

TEST(KwvCompressReports, TimeTexts) {
    // Seconds are rounded to the nearest whole: 0.4 gives 0 and 1.6 gives 2. A larger unit is used
    // only once its size is exceeded, so 60 stays "60 seconds" while 61 becomes a minute and a
    // second. Zero takes the singular form.
    const std::pair<double, const char *> cases[] = {
        {3661.4, "1 hour, 1 minute, 1 second"},
        {60.0, "60 seconds"},
        {61.0, "1 minute, 1 second"},
        {0.4, "0 second"},
        {1.6, "2 seconds"},
        {2.0 * 86400 + 7200 + 120 + 2, "2 days, 2 hours, 2 minutes, 2 seconds"},
        {3600.0, "60 minutes, 0 second"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(time_text(seconds), text) << seconds;
}

TEST(KwvCompressReports, SizeUnits) {
    SizeFacts f;
    f.cells = 160;
    f.lines = 120;
    f.bands = 3;
    f.target_ratio = 10;
    // The cell size is printed without its sign, so -16 and 16 read the same.
    f.cell_x = -16;
    f.cell_y = 16;
    f.input_cells = 160;
    f.input_lines = 120;
    // Kilobytes are rounded to whole numbers: 57600 / 1024 = 56.25 gives 56, and 5760 / 1024 =
    // 5.625 gives 6.
    f.input_size = 57600;
    f.output_size = 5760;
    EXPECT_EQ(size_report(f), "Input:  56KB [160 x 120 by 3 bands].\nOutput: 6KB at 10:1\n"
                              "Input cell size x: 16.000000000000000\n"
                              "Input cell size y: 16.000000000000000\n"
                              "Input cells per line: 160\nInput number of lines: 120\n");
    f.input_size = 3 * 1048576;
    // The LL keeps the product in 64 bits, since 2 * 1073741824 is one more than a 32-bit int can
    // hold.
    f.output_size = 2LL * 1073741824 + 1;
    const std::string r = size_report(f);
    // The inner find gives the first line end and the outer one the second, so only the two size
    // lines are compared.
    EXPECT_EQ(r.substr(0, r.find('\n', r.find('\n') + 1) + 1),
              "Input:  3.00MB [160 x 120 by 3 bands].\nOutput: 2.00GB at 10:1\n");
}

TEST(KwvCompressReports, Completion) {
    CompletionFacts f;
    // Facts left at their defaults report no compression at all, just the closing line end.
    EXPECT_EQ(completion_report(f), "\r\n");
    f.compressed = true;
    // Anything short of 100 percent is told as a stop, without names, ratios or time.
    f.percent = 42;
    EXPECT_EQ(completion_report(f), "Image compression stopped at 42%\r\n\r\n");
    f.percent = 100;
    f.input = "in.kss";
    f.output = "o.jp2";
    f.jpeg2000 = true;
    f.actual_ratio = 12.0;
    f.target_ratio = 1;
    f.seconds = 3661.4;
    f.mb_per_second = 1.5;
    EXPECT_EQ(completion_report(f),
              "Compression of file in.kss to\r\nJPEG 2000 file o.jp2 complete.\r\nActual "
              "compression ratio is 12:1, target ratio was lossless (1:1)\r\nTime taken was 1 "
              "hour, 1 minute, 1 second at 1.50 MB/s.\r\n");
    // The lossless wording goes with JPEG 2000, so the same target of 1 now reads plainly.
    f.jpeg2000 = false;
    f.actual_ratio = 12.3;
    const std::string kwv = completion_report(f);
    EXPECT_NE(kwv.find("KWV v2.0 file o.jp2 complete.\r\n"), std::string::npos);
    EXPECT_NE(kwv.find("is 12.3:1, target ratio was 1:1\r\n"), std::string::npos);
}
