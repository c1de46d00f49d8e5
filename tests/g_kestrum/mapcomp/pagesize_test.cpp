// The page preview's layout and the printer described as a hardcopy device.
#include "cups_server.h"
#include "pagesize.h"
#include "test_support.h"

#include "kestrum/records/hardcopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

struct LayoutCase {
    const char *what;
    int view_w, view_h;
    double width, height, scale, ground_w, ground_h, top, bottom, left, right;
    vrect page, contents;
    bool has_contents;
};

bool same(const vrect &a, const vrect &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(PagePreviewLayout, PageAndContentsWhereTheBordersPutThem) {
    // A scale of 10000 puts 1000 m on 3.937 in of paper.
    const double s = 1000 * 39.37007874015748 / 4; // 1000 m in 4 in
    const LayoutCase cases[] = {
        // A page twice as high as wide in a square view: half as wide as the inset view.
        {"tall page", 110, 110, 5, 10, 0, 0, 0, 0, 0, 0, 0, {30, 5, 50, 100}, {}, false},
        // A wide page in a square view: as wide as the inset view.
        {"wide page", 110, 110, 10, 5, 0, 0, 0, 0, 0, 0, 0, {5, 30, 100, 50}, {}, false},
        // Contents 4 x 2 in on an 8 x 8 in page, 1 in from the left and 2 in from the top.
        {"bordered",
         90,
         90,
         8,
         8,
         s,
         1000,
         500,
         2,
         4,
         1,
         3,
         {5, 5, 80, 80},
         {15, 45, 40, 20},
         true},
        // Contents wider than the page at the scale: the layout shrinks them to the page's width.
        {"wide contents",
         90,
         90,
         2,
         8,
         s,
         1000,
         500,
         0,
         6,
         0,
         0,
         {35, 5, 20, 80},
         {35, 75, 20, 10},
         true},
        // No scale or no ground: only the page.
        {"no scale", 90, 90, 8, 8, 0, 1000, 500, 0, 0, 0, 0, {5, 5, 80, 80}, {}, false},
        {"no ground", 90, 90, 8, 8, s, 0, 500, 0, 0, 0, 0, {5, 5, 80, 80}, {}, false},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.what);
        const PagePreviewLayout l =
            page_preview_layout(c.view_w, c.view_h, c.width, c.height, c.scale, c.ground_w,
                                c.ground_h, c.top, c.bottom, c.left, c.right);
        EXPECT_TRUE(l.has_page);
        EXPECT_TRUE(same(l.page, c.page))
            << l.page.x << " " << l.page.y << " " << l.page.w << " " << l.page.h;
        EXPECT_EQ(l.has_contents, c.has_contents);
        if (c.has_contents)
            EXPECT_TRUE(same(l.contents, c.contents)) << l.contents.x << " " << l.contents.y << " "
                                                      << l.contents.w << " " << l.contents.h;
    }
    // The thumbnail is the contents' size less the outlines; none when that leaves nothing.
    const PagePreviewLayout b = page_preview_layout(90, 90, 8, 8, s, 1000, 500, 2, 4, 1, 3);
    EXPECT_EQ(b.image_w, 36);
    EXPECT_EQ(b.image_h, 16);
    const PagePreviewLayout tiny = page_preview_layout(90, 90, 8, 8, s, 1000, 500, 0, 0, 1000, 0);
    EXPECT_EQ(tiny.image_w, 0);
    EXPECT_EQ(tiny.image_h, 0);
    // Nonsense sizes lay nothing out.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {0.0, -1.0, inf, nan}) {
        EXPECT_FALSE(page_preview_layout(90, 90, bad, 8, s, 1000, 500, 0, 0, 0, 0).has_page);
        EXPECT_FALSE(page_preview_layout(90, 90, 8, 8, s, bad, 500, 0, 0, 0, 0).has_contents);
    }
}

std::string command(const std::string &c) {
    int status = 0;
    return kestrum_test::command_output(c, status);
}

// A PostScript laser printer on US Letter at 300 dpi, printable 8 x 10 in.
const char *const kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KSMLASER.PPD"
*Manufacturer: "Kestrum"
*Product: "(Kestrum Test Laser)"
*ModelName: "Kestrum Test Laser"
*ShortNickName: "Kestrum Test Laser"
*NickName: "Kestrum Test Laser"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 300dpi
*Resolution 300dpi/300 DPI: "<</HWResolution[300 300]>>setpagedevice"
*CloseUI: *Resolution
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Page Region: PickOne
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*DefaultFont: Courier
*Font Courier: Standard "(001.004)" Standard ROM
)PPD";

TEST(PrinterHardcopyDevice, ThePrinterOfACupsQueueDescribesItsResolutionAndPrintableArea) {
    kestrum_test::CupsServer server;
    ASSERT_EQ(server.start(), "");
    const std::string ppd = server.file("laser.ppd");
    std::ofstream(ppd) << kPpd;
    command(kestrum_test::sbin("lpadmin") + " -p ksm_laser -E -v file://" +
            server.file("out/laser.ps") + " -P '" + ppd + "' -D 'Office laser' 2>&1");
    command(kestrum_test::sbin("lpadmin") + " -d ksm_laser 2>&1");
    kestrum_test::TempDir registry;
    kestrum_test::EnvGuard store("KSM_REGISTRY_DIR", registry.path().c_str());
    // What the PPD declares, read by python3: the printable area in points at 300 dpi.
    const std::string want = command(
        "python3 -c \"import re, sys; a = [float(v) for v in re.search("
        "r'ImageableArea Letter/[^:]*: \\\"([^\\\"]+)', open(sys.argv[1]).read()).group(1)"
        ".split()]; print(int((a[2] - a[0]) * 300 / 72), int((a[3] - a[1]) * 300 / 72))\" '" +
        ppd + "'");
    Hardcopyinfo *info = nullptr;
    ASSERT_EQ(printer_to_hardcopyinfo(0, nullptr, &info), 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DotsPerInchAcross, 300);
    EXPECT_EQ(info->DotsPerInchDown, 300);
    EXPECT_EQ(std::to_string(info->MaximumDotsAcross) + " " +
                  std::to_string(info->MaximumDotsDown) + "\n",
              want);
    EXPECT_STREQ(info->Name, "Office laser");
    EXPECT_STREQ(info->Comments, "ksm_laser");
    EXPECT_STREQ(info->FilterProgram, "");
    EXPECT_EQ(info->BackGroundColour.Red, 65025);
    // Described again into the same record: its strings are replaced, not leaked.
    ASSERT_EQ(printer_to_hardcopyinfo(0, nullptr, &info), 1);
    EXPECT_STREQ(info->Comments, "ksm_laser");
    ef_hardcopyinfo(info);
}

// The PDF printer (printer-driver-cups-pdf) set up on A4 as a person does, with lpadmin and the
// user's lpoptions: the device is its A4 of 595 by 842 points, printable to the edges at 300 dpi
// (Fit to Hardcopy gives A4, and an A4 page is one sheet across), not CUPS's own default media
// for that queue, Letter.
TEST(PrinterHardcopyDevice, ThePdfPrinterOnA4IsAnA4Device) {
    const char *ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    ASSERT_EQ(access(ppd, R_OK), 0) << "scripts/install-deps installs printer-driver-cups-pdf";
    kestrum_test::CupsServer server;
    ASSERT_EQ(server.start(), "");
    kestrum_test::TempDir home;
    kestrum_test::EnvGuard own_home("HOME", home.path().c_str());
    command(kestrum_test::sbin("lpadmin") + " -p ksm_pdf -E -v file://" +
            server.file("out/job.ps") + " -P " + ppd + " -o PageSize=A4 2>&1");
    command(kestrum_test::sbin("lpadmin") + " -d ksm_pdf 2>&1");
    command("lpoptions -o PageSize=A4 2>&1");
    kestrum_test::TempDir registry;
    kestrum_test::EnvGuard store("KSM_REGISTRY_DIR", registry.path().c_str());
    Hardcopyinfo *info = nullptr;
    ASSERT_EQ(printer_to_hardcopyinfo(0, nullptr, &info), 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DotsPerInchAcross, 300);
    EXPECT_EQ(info->MaximumDotsAcross, 595 * 300 / 72);
    EXPECT_EQ(info->MaximumDotsDown, 842 * 300 / 72);
    EXPECT_STREQ(info->Comments, "ksm_pdf");
    ef_hardcopyinfo(info);
}

} // namespace
