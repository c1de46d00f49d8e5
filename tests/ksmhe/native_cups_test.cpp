// Native printing end to end: the installed engine, started without a display, prints through
// Qt Print Support on a CUPS server of the test's own whose file queue declares 72 dpi and
// Letter; the printed page, rendered by Ghostscript at 72 dpi, holds the picture inside the queue's
// imageable area.
#include "cups_server.h"
#include "print_fixture.h"

#include "kestrum/hardcopy/printer_device_file.h"
#include "kestrum/hardcopy/printer_device_mode.h"
#include "ksmguig/prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A PDF printer of 72 dpi on Letter, imageable area 18 36 594 756 (points, from the bottom left).
const char *const kPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KSMHE72.PPD"
*Manufacturer: "Kestrum"
*Product: "(Kestrum test printer)"
*ModelName: "Kestrum test printer 72 dpi"
*ShortNickName: "Kestrum test 72"
*NickName: "Kestrum test printer 72 dpi"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 72dpi
*Resolution 72dpi/72 dpi: "<</HWResolution[72 72]>>setpagedevice"
*CloseUI: *Resolution
)ppd";

std::string run(const std::string &command) {
    int status = 0;
    std::string out = kestrum_test::command_output(command, status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Adds the queue ksmhe72 of the server's ksmhe72.ppd, printing into a file, as the default
// destination, with lpadmin's `options`; the file its jobs are printed to.
std::string add_default_queue(const kestrum_test::CupsServer &server,
                              const std::string &options = "") {
    const std::string job = server.file("out/job.pdf");
    run(kestrum_test::sbin("lpadmin") + " -p ksmhe72 -E -v file://" + job + " -P " +
        server.file("ksmhe72.ppd") + " " + options + " 2>&1");
    run(kestrum_test::sbin("lpadmin") + " -d ksmhe72");
    return job;
}

// The PDF printer of the printer-driver-cups-pdf package: its PPD declares A4 and Letter, each
// printable to its edges, at 300 dpi, and no filter of its own, so that its jobs arrive as
// PostScript, which its backend makes PDF with Ghostscript's pdfwrite.
const char *const kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Waits up to 30 s for the queue's job to be printed into `job`; the file's size then.
off_t wait_for_job(const std::string &job) {
    struct stat st {};
    for (int i = 0; i < 300 && (stat(job.c_str(), &st) != 0 || st.st_size == 0 ||
                                !run("lpstat -o ksmhe72").empty());
         ++i)
        usleep(100000);
    return st.st_size;
}

// The queue's page as a PPD declares it: its name, size and imageable area in points.
struct QueuePage {
    const char *name;
    int width, height;
    int left, bottom, right, top;
};

// The test printer's PPD with its page (and default) replaced by another.
std::string ppd_for(const QueuePage &q) {
    std::string text = kPpd;
    auto replace_all = [&text](const std::string &from, const std::string &to) {
        for (size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    const std::string size = std::to_string(q.width) + " " + std::to_string(q.height);
    replace_all("[612 792]", "[" + size + "]");
    replace_all("\"612 792\"", "\"" + size + "\"");
    replace_all("\"18 36 594 756\"", "\"" + std::to_string(q.left) + " " +
                                         std::to_string(q.bottom) + " " + std::to_string(q.right) +
                                         " " + std::to_string(q.top) + "\"");
    replace_all("Letter", q.name);
    return text;
}

// The test printer's PPD with its default page and, beside it, a second page it also offers.
std::string ppd_with_second_page(const QueuePage &q, const QueuePage &second) {
    std::string text = ppd_for(q);
    auto after_line_of = [&text](const std::string &start, const std::string &line) {
        const size_t at = text.find(start);
        text.insert(text.find('\n', at) + 1, line + "\n");
    };
    const std::string name = second.name;
    const std::string size = std::to_string(second.width) + " " + std::to_string(second.height);
    after_line_of("*PageSize " + std::string(q.name), "*PageSize " + name + "/" + name +
                                                          ": \"<</PageSize[" + size +
                                                          "]/ImagingBBox null>>setpagedevice\"");
    after_line_of("*PageRegion " + std::string(q.name), "*PageRegion " + name + "/" + name +
                                                            ": \"<</PageSize[" + size +
                                                            "]/ImagingBBox null>>setpagedevice\"");
    after_line_of("*ImageableArea " + std::string(q.name),
                  "*ImageableArea " + name + "/" + name + ": \"" + std::to_string(second.left) +
                      " " + std::to_string(second.bottom) + " " + std::to_string(second.right) +
                      " " + std::to_string(second.top) + "\"");
    after_line_of("*PaperDimension " + std::string(q.name),
                  "*PaperDimension " + name + "/" + name + ": \"" + size + "\"");
    return text;
}

// One job on a queue whose default page is `q`; with `chosen`, the queue offers that page too
// and the printer set-up that Page Setup made (handed over in the printer device file, -p)
// names it: the job is on the chosen page. With `cups_pdf` the queue is the PDF printer's, set up
// as a person does: its default page given to lpadmin and to the user's lpoptions.
void one_job_in_the_imageable_area(const QueuePage &queue, const QueuePage *chosen = nullptr,
                                   bool cups_pdf = false) {
    kestrum_test::CupsServer server;
    const std::string why = server.start();
    if (!why.empty())
        KESTRUM_REQUIRE_INSTALLED("no CUPS server could be started: " + why);
    if (access("/usr/bin/gs", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        KESTRUM_REQUIRE_INSTALLED("gs or pdfinfo is missing (packages ghostscript, poppler-utils)");
    if (cups_pdf && access(kCupsPdfPpd, R_OK) != 0)
        KESTRUM_REQUIRE_INSTALLED("the PDF printer is missing (package printer-driver-cups-pdf)");
    ksmhe_test::PrintFixture fx(320, 256);
    std::string environment = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    std::string job;
    if (cups_pdf) {
        // The user's client settings in a home of the test's own.
        const std::string home = fx.file("home");
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        kestrum_test::write_file(server.file("ksmhe72.ppd"), kestrum_test::read_file(kCupsPdfPpd));
        job = add_default_queue(server, std::string("-o PageSize=") + queue.name);
        run("HOME=" + kestrum_test::shell_quote(home) + " lpoptions -o PageSize=" + queue.name);
        environment += " HOME=" + kestrum_test::shell_quote(home);
    } else {
        kestrum_test::write_file(server.file("ksmhe72.ppd"),
                                 chosen ? ppd_with_second_page(queue, *chosen) : ppd_for(queue));
        job = add_default_queue(server);
    }
    const QueuePage &q = chosen ? *chosen : queue;
    const int dpi = cups_pdf ? 300 : 72;

    std::string words = "-P -a pic.alg -D 320,256 -f";
    if (chosen) {
        // The device file in a private runtime directory of the test's own.
        const std::string runtime = fx.file("run");
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((runtime + "/kestrum").c_str(), 0700), 0);
        kestrum::PrinterDeviceMode mode;
        mode.media = chosen->name;
        const std::string bytes = kestrum::format_device_mode(mode);
        ASSERT_TRUE(
            kestrum::write_printer_device_file(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                               "ksmhe72", (runtime + "/kestrum/PRNDEV").c_str()));
        words = "-p ksmhe72 -a pic.alg -D 320,256 -f";
        environment += " XDG_RUNTIME_DIR=" + kestrum_test::shell_quote(runtime);
    }
    const auto r = fx.run(words, environment);
    ASSERT_EQ(r.status, 0) << r.output;
    const off_t job_size = wait_for_job(job);
    ASSERT_GT(job_size, 0) << "no job arrived";
    EXPECT_NE(run("lpstat -W completed -o ksmhe72 2>/dev/null; lpstat -W completed -l 2>&1")
                  .find("ksmhe72"),
              std::string::npos);
    std::string pdf = job;
    if (cups_pdf) {
        // What the PDF printer's backend does with the job.
        pdf = fx.file("job.pdf");
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" +
            kestrum_test::shell_quote(pdf) + " " + kestrum_test::shell_quote(job));
    }
    // One page of the queue's own size.
    const std::string pages = run("pdfinfo " + kestrum_test::shell_quote(pdf));
    EXPECT_NE(pages.find("Pages:           1\n"), std::string::npos) << pages;
    EXPECT_NE(pages.find("Page size:       " + std::to_string(q.width) + " x " +
                         std::to_string(q.height) + " pts"),
              std::string::npos)
        << pages;
    // Rendered by Ghostscript at the queue's resolution, a dot a pixel: poppler smooths images
    // drawn upside down even at their own resolution, Ghostscript places them dot for dot.
    run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
        " -sOutputFile=" + kestrum_test::shell_quote(fx.file("page.ppm")) + " " +
        kestrum_test::shell_quote(pdf));
    const std::string ppm = kestrum_test::read_file(fx.file("page.ppm"));
    // The page's pixels after Ghostscript's header and comment.
    const int w = static_cast<int>(std::lround(q.width * dpi / 72.0));
    const int h = static_cast<int>(std::lround(q.height * dpi / 72.0));
    ASSERT_GT(ppm.size(), static_cast<size_t>(w) * h * 3);
    ASSERT_EQ(ppm.find(std::to_string(w) + " " + std::to_string(h) + "\n"), ppm.find('\n', 3) + 1)
        << ppm.substr(0, 80);
    const auto *px = reinterpret_cast<const unsigned char *>(ppm.data() + ppm.size() -
                                                             static_cast<size_t>(w) * h * 3);
    // The imageable area's top-left corner, counted from the page's top left.
    const int left = static_cast<int>(std::lround(q.left * dpi / 72.0));
    const int top = static_cast<int>(std::lround((q.height - q.top) * dpi / 72.0));
    double difference = 0.0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x)
            for (int b = 0; b < 3; ++b)
                difference += std::abs(px[(static_cast<size_t>(top + y) * w + left + x) * 3 + b] -
                                       ksmhe_test::picture_value(b, y, x));
    const double mean = difference / (256.0 * 320.0 * 3.0);
    // Where the printed picture lies, for the message.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[(static_cast<size_t>(y) * w + x) * 3] != 255) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    EXPECT_LE(mean, 2.0) << "mean difference " << mean << "; the picture covers " << x0 << "," << y0
                         << " to " << x1 << "," << y1 << "; its first pixel "
                         << int(px[(top * w + left) * 3]) << ","
                         << int(px[(top * w + left) * 3 + 1]) << ","
                         << int(px[(top * w + left) * 3 + 2]) << " for "
                         << ksmhe_test::picture_value(0, 0, 0) << ","
                         << ksmhe_test::picture_value(1, 0, 0) << ","
                         << ksmhe_test::picture_value(2, 0, 0) << "\n"
                         << r.output;
    // Outside the picture the page is white.
    EXPECT_EQ(px[(static_cast<size_t>(top + 300) * w + left + 10) * 3], 255);
    EXPECT_EQ(px[(static_cast<size_t>(top + 10) * w + left + 400) * 3], 255);
}

// Letter and A4 queues: the page follows the queue's default, the picture its margins.
TEST(NativePrintingOnCups, OneJobHoldsThePictureInTheImageableArea) {
    one_job_in_the_imageable_area({"Letter", 612, 792, 18, 36, 594, 756});
}

TEST(NativePrintingOnCups, AnA4QueuePrintsOnA4InsideItsMargins) {
    one_job_in_the_imageable_area({"A4", 595, 842, 28, 42, 567, 800});
}

// Page Setup's paper, not the queue's default: A4 chosen on a Letter queue prints on A4, the
// picture inside A4's margins.
TEST(NativePrintingOnCups, ThePaperOfThePrinterSetUpIsPrintedOn) {
    const QueuePage a4{"A4", 595, 842, 28, 42, 567, 800};
    one_job_in_the_imageable_area({"Letter", 612, 792, 18, 36, 594, 756}, &a4);
}

// The PDF printer's queue with A4 as its default (CUPS's own default media of that queue is
// Letter): A4, the picture at its printable corner; the same printer with Letter as its default
// and A4 in the printer set-up: A4 too.
TEST(NativePrintingOnCups, ThePdfPrintersQueuePrintsOnItsDefaultOrTheChosenPaper) {
    const QueuePage a4{"A4", 595, 842, 0, 0, 595, 842};
    {
        SCOPED_TRACE("A4 queue");
        one_job_in_the_imageable_area(a4, nullptr, true);
    }
    SCOPED_TRACE("Letter queue, A4 chosen");
    one_job_in_the_imageable_area({"Letter", 612, 792, 0, 0, 612, 792}, &a4, true);
}

// The print window's first destination entry prints on the default queue through the printer
// device file: the child gets "-p" and the file, and the job reaches the queue on its A4 page.
TEST(NativePrintingOnCups, PrintWindowPrintsOnTheFirstDestinationEntry) {
    kestrum_test::CupsServer server;
    const std::string why = server.start();
    if (!why.empty())
        KESTRUM_REQUIRE_INSTALLED("no CUPS server could be started: " + why);
    kestrum_test::write_file(server.file("ksmhe72.ppd"),
                             ppd_for({"A4", 595, 842, 28, 42, 567, 800}));
    const std::string job = add_default_queue(server);
    ksmhe_test::PrintFixture fx(320, 256);
    int status = 0;
    const std::string out = kestrum_test::command_output(
        "cd " + kestrum_test::shell_quote(fx.file("")) + " && env QT_QPA_PLATFORM=offscreen " +
            "KSM_REGISTRY_DIR=" + kestrum_test::shell_quote(fx.file("registry")) + " " +
            kestrum_test::shell_quote(KSMHE_PROBE) +
            " -x -a pic.alg -- choose print_using 0 dump hardcopy_name dump description "
            "press setup dump setup_description_win32 enabled main/print press win32/ok "
            "enabled main/print dump hardcopy_name answer yes press print finish 60 argv "
            "notices 2>&1",
        status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("hardcopy_name=ksmhe72\n"), std::string::npos) << out;
    // The printer set-up shows the printer's description and hands the window back on OK.
    for (const char *line : {"description=ksmhe72\n", "setup_description_win32=ksmhe72\n",
                             "main/print disabled\n", "main/print enabled\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_LT(out.find("main/print disabled\n"), out.find("main/print enabled\n")) << out;
    const size_t p = out.find("arg: -p\narg: ");
    ASSERT_NE(p, std::string::npos) << out;
    EXPECT_EQ(out.find("arg: -h\n"), std::string::npos) << out;
    EXPECT_NE(out.find("notice: Hardcopy finished successfully "), std::string::npos) << out;
    const off_t job_size = wait_for_job(job);
    EXPECT_GT(job_size, 0) << "no job arrived\n" << out;
    // The queue's A4, not Letter.
    const std::string pages = run("pdfinfo " + kestrum_test::shell_quote(job));
    EXPECT_NE(pages.find("Page size:       595 x 842 pts"), std::string::npos) << pages;
}

// Page Setup's A4, kept in the preferences, on a queue whose default is Letter: the print
// window's page count is A4's and the job is printed on A4.
TEST(NativePrintingOnCups, PrintWindowFollowsThePaperOfPageSetup) {
    kestrum_test::CupsServer server;
    const std::string why = server.start();
    if (!why.empty())
        KESTRUM_REQUIRE_INSTALLED("no CUPS server could be started: " + why);
    const QueuePage letter{"Letter", 612, 792, 18, 36, 594, 756};
    const QueuePage a4{"A4", 595, 842, 28, 42, 567, 800};
    kestrum_test::write_file(server.file("ksmhe72.ppd"), ppd_with_second_page(letter, a4));
    const std::string job = add_default_queue(server);
    ksmhe_test::PrintFixture fx(320, 256);
    // The printer set-up as Page Setup stores it.
    {
        const char *saved = getenv("KSM_REGISTRY_DIR");
        const std::string before = saved ? saved : "";
        setenv("KSM_REGISTRY_DIR", fx.file("registry").c_str(), 1);
        kestrum::PrinterDeviceMode mode;
        mode.media = "A4";
        const std::string bytes = kestrum::format_device_mode(mode);
        uint16_t pub = 0, priv = 0;
        ASSERT_TRUE(kestrum::device_mode_sizes(bytes, pub, priv));
        g_save_int_pref("DEVMODE Public Size", pub);
        g_save_int_pref("DEVMODE Private Size", priv);
        g_save_int_pref("DEVNAMES Size", 0);
        g_save_string_pref("DEVMODE Printer Name", "ksmhe72");
        g_save_binary_pref("DEVMODE Public Struct", bytes.data(), pub);
        g_save_binary_pref("DEVMODE Private Struct", bytes.data() + pub, priv);
        if (saved)
            setenv("KSM_REGISTRY_DIR", before.c_str(), 1);
        else
            unsetenv("KSM_REGISTRY_DIR");
    }
    int status = 0;
    const std::string out = kestrum_test::command_output(
        "cd " + kestrum_test::shell_quote(fx.file("")) + " && env QT_QPA_PLATFORM=offscreen " +
            "KSM_REGISTRY_DIR=" + kestrum_test::shell_quote(fx.file("registry")) + " " +
            kestrum_test::shell_quote(KSMHE_PROBE) +
            " -x -a pic.alg -- choose print_using 0 dump strips_across answer yes press print "
            "finish 60 argv notices 2>&1",
        status);
    ASSERT_EQ(status, 0) << out;
    // 8.5 inches at 72 dpi over A4's 539 printable dots, not Letter's 576 (1.062).
    const size_t at = out.find("strips_across=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::atof(out.c_str() + at + 14), 612.0 / 539.0, 0.004) << out;
    EXPECT_NE(out.find("notice: Hardcopy finished successfully "), std::string::npos) << out;
    const off_t job_size = wait_for_job(job);
    ASSERT_GT(job_size, 0) << "no job arrived\n" << out;
    const std::string pages = run("pdfinfo " + kestrum_test::shell_quote(job));
    EXPECT_NE(pages.find("Page size:       595 x 842 pts"), std::string::npos) << pages;
}

} // namespace
