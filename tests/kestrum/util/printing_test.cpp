#include "kestrum/platform/memory.h"
#include "kestrum/util/printing.h"

#include "cups_server.h"
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string run(const std::string &command) {
    int rc = 0;
    std::string out = kestrum_test::command_output(command, rc);
    EXPECT_EQ(rc, 0) << command;
    return out;
}

// The text of each page of a PDF file as pdftotext reads it.
std::vector<std::vector<std::string>> pages_of(const std::string &pdf) {
    std::string text = run("pdftotext '" + pdf + "' -");
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (char ch : text) {
        if (ch == '\f') {
            pages.emplace_back();
        } else if (ch == '\n') {
            if (!line.empty())
                pages.back().push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    if (pages.back().empty())
        pages.pop_back();
    return pages;
}

// Word boxes of a PDF file: left edge and lower edge (from the top), in points.
struct Box {
    double x_min, y_min;
    std::string word;
};
std::vector<Box> boxes_of(const std::string &pdf) {
    std::string html = run("pdftotext -bbox '" + pdf + "' -");
    std::vector<Box> boxes;
    for (size_t at = 0; (at = html.find("<word xMin=\"", at)) != std::string::npos; ++at) {
        Box b{};
        b.x_min = atof(html.c_str() + at + 12);
        size_t y = html.find("yMin=\"", at);
        b.y_min = atof(html.c_str() + y + 6);
        size_t open = html.find('>', y), close = html.find('<', open);
        b.word = html.substr(open + 1, close - open - 1);
        boxes.push_back(b);
    }
    return boxes;
}

std::string report_lines(int n) {
    std::string text;
    char line[64];
    for (int i = 1; i <= n; ++i) {
        snprintf(line, sizeof line, "line %03d of the report\n", i);
        text += line;
    }
    return text;
}

const KsmPrintPage a4{21000, 29700, 0, 0, 21000, 29700, 600};

TEST(PrintLayout, PagesOfFixedPitchText) {
    kestrum_test::TempDir dir;
    std::string in = dir.file("report.txt"), out = dir.file("report.pdf");
    std::string text = report_lines(200);
    kestrum_test::write_file(in, text);
    int pages = 0;
    ASSERT_EQ(ksm_print_text_to_pdf(in.c_str(), out.c_str(), "Report", 10, &a4, &pages), 1);
    // 10 points: lines 3.75 mm apart, from the top edge down to 10 mm above the bottom.
    EXPECT_EQ(pages, 3);
    auto got = pages_of(out);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].size(), 77u);
    EXPECT_EQ(got[1].size(), 77u);
    EXPECT_EQ(got[2].size(), 46u);
    std::string joined;
    for (auto &p : got)
        for (auto &l : p)
            joined += l + "\n";
    EXPECT_EQ(joined, text);
    const double mm = 72.0 / 25.4;
    int starts = 0;
    for (const Box &b : boxes_of(out)) {
        if (b.word == "line") {
            ++starts;
            EXPECT_NEAR(b.x_min, 5 * mm, 0.5); // every line starts 5 mm from the left edge
        }
        EXPECT_LT(b.y_min, 297 * mm - 10 * mm); // no line starts within 10 mm of the bottom
    }
    EXPECT_EQ(starts, 200);
}

TEST(PrintLayout, LinesWrapAndEndings) {
    kestrum_test::TempDir dir;
    std::string in = dir.file("wrap.txt"), out = dir.file("wrap.pdf");
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(10 + i) + " ";
    std::string text = "first\r\n\tindented\n" + words + std::string(100, 'X') +
                       "\n(paren) back\\slash\nlast without line feed";
    kestrum_test::write_file(in, text);
    int pages = 0;
    ASSERT_EQ(ksm_print_text_to_pdf(in.c_str(), out.c_str(), "Wrap", 10, &a4, &pages), 1);
    auto got = pages_of(out);
    ASSERT_EQ(got.size(), 1u);
    // 200 mm less 10 mm holds 88 characters of 2.25 mm: a line breaks at its last blank
    // before that, and a word longer than the line where it no longer fits.
    std::vector<std::string> expected = {
        "first",
        "indented",
        "word10 word11 word12 word13 word14 word15 word16 word17 word18 word19 word20 word21",
        "word22 word23 word24 word25 word26 word27 word28 word29 word30 word31 word32 word33",
        "word34 word35 word36 word37 word38 word39",
        std::string(88, 'X'),
        std::string(12, 'X'),
        "(paren) back\\slash",
        "last without line feed",
    };
    EXPECT_EQ(got[0], expected);
}

TEST(PrintLayout, Refusals) {
    kestrum_test::TempDir dir;
    int pages = -1;
    EXPECT_EQ(ksm_print_text_to_pdf(dir.file("missing.txt").c_str(), dir.file("o.pdf").c_str(), "x",
                                    10, &a4, &pages),
              0);
    EXPECT_EQ(pages, 0);
    EXPECT_NE(access(dir.file("missing.txt").c_str(), F_OK), 0); // not created
    kestrum_test::write_file(dir.file("in.txt"), "x\n");
    EXPECT_EQ(ksm_print_text_to_pdf(dir.file("in.txt").c_str(), dir.file("no/dir.pdf").c_str(), "x",
                                    10, &a4, &pages),
              0);
    EXPECT_EQ(InitPrinting(nullptr, nullptr), 0);
    ef_printer(nullptr);
}

// A CUPS server of the test's own with one queue that prints PDF to a file.
class CupsServer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server_.start(), "");
        run(kestrum_test::sbin("lpadmin") + " -p kestrum_pdf -E -v file://" +
            server_.file("out/printed.pdf") +
            " -m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd 2>/dev/null");
        run(kestrum_test::sbin("lpadmin") + " -p kestrum_pdf -o media-default=iso_a4_210x297mm");
        run(kestrum_test::sbin("lpadmin") + " -d kestrum_pdf");
    }

    kestrum_test::CupsServer server_; // its "out" directory is writable by the server
};

TEST_F(CupsServer, PrintersByExactName) {
    KsmPrinterInfo *info = ea_printer("kestrum_pdf");
    ASSERT_NE(info, nullptr) << get_printer_error();
    EXPECT_STREQ(info->printer, "kestrum_pdf");
    EXPECT_EQ(std::string(info->port), "file://" + server_.file("out/printed.pdf"));
    EXPECT_EQ(info->is_default, 1);
    ef_printer(info);
    EXPECT_EQ(ea_printer("KESTRUM_PDF"), nullptr);
    EXPECT_STREQ(get_printer_error(), "Could not find a printer with matching name\n");
    KsmPrintDC *dc = ea_printer_dc("kestrum_pdf");
    ASSERT_NE(dc, nullptr);
    EXPECT_STREQ(ksm_printer_dc_name(dc), "kestrum_pdf");
    ef_printer_dc(dc);
    EXPECT_EQ(ea_printer_dc("nonesuch"), nullptr);
    char *name = nullptr;
    ASSERT_EQ(pm_get_dc_and_name(nullptr, &dc, &name), 1);
    EXPECT_STREQ(name, "kestrum_pdf");
    ksm_hdib dib = ea_dib(4, 4, nullptr, nullptr);
    EXPECT_EQ(InitPrinting(dib, dc), 1);
    ef_dib(dib);
    ef_printer_dc(dc);
    safe_free(name);
}

TEST_F(CupsServer, TextFileOnTheDefaultPrinter) {
    std::string in = server_.file("report.txt");
    std::string text = report_lines(200);
    kestrum_test::write_file(in, text);
    EXPECT_EQ(win32_print_file("Report", server_.file("missing.txt").c_str(), 10), 0);
    ASSERT_EQ(win32_print_file("Report", in.c_str(), 10), 1);
    std::string out = server_.file("out/printed.pdf");
    struct stat st {};
    for (int i = 0; i < 150 && (stat(out.c_str(), &st) != 0 || st.st_size == 0 ||
                                run("lpstat -o kestrum_pdf").size() > 0);
         ++i)
        usleep(100000);
    auto got = pages_of(out);
    // A4 with the driver's margins of 0.5 and 0.25 inch: 271.6 mm of printable height hold 70
    // lines at 3.75 mm that end more than 10 mm above its bottom.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].size(), 70u);
    EXPECT_EQ(got[1].size(), 70u);
    EXPECT_EQ(got[2].size(), 60u);
    std::string joined;
    for (auto &p : got)
        for (auto &l : p)
            joined += l + "\n";
    EXPECT_EQ(joined, text);
}

TEST(Printing, NoServer) {
    kestrum_test::EnvGuard server("CUPS_SERVER", "/nonexistent/kestrum/cups.sock");
    EXPECT_EQ(ea_printer("anything"), nullptr);
    EXPECT_EQ(std::string(get_printer_error())
                  .rfind("Cannot access printer information\n\n"
                         "Make sure a printer has been created from the PrintManager\n",
                         0),
              0u)
        << get_printer_error();
    KsmPrintDC *dc = nullptr;
    char *name = nullptr;
    EXPECT_EQ(pm_get_dc_and_name(nullptr, &dc, &name), 0);
    EXPECT_EQ(win32_print_file("x", "/etc/hostname", 10), 0);
}

} // namespace
