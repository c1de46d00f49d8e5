// The link program's side of the command line and the helpers of link programs: images turned
// into PostScript through the netpbm converters (rendered by Ghostscript), files copied to
// streams, arguments joined, printing without a printer.

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/vector/dlink.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::TempDir;

TEST(DlinkArgs, CommandLineBecomesARecord) {
    // Position gives each word its meaning: 0 is the program name, 7 to 10 are coordinates, 11 and
    // 12 the canvas size, 13 and 14 the dpi. The last word has a blank in it and stays one
    // argument.
    std::vector<std::string> words = {"dl_test",    "POSTSCRIPT", "WGS84",    "SUTM55",
                                      "EN",         "METERS",     "0.000000", "500000.5",
                                      "6100000.25", "510000",     "6090000",  "300",
                                      "200",        "300.000000", "150",      "params here"};
    // argv points into words and the record keeps such pointers, so words has to outlive a.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    dlinkargs a{};
    ASSERT_EQ(ksm_initdlinkargs(16, argv.data(), &a), 1);
    EXPECT_STREQ(a.command, "POSTSCRIPT");
    EXPECT_EQ(a.datum, argv[2]); // not copied
    EXPECT_STREQ(a.coordsystype, "EN");
    EXPECT_STREQ(a.rotation, "0.000000");
    EXPECT_FLOAT_EQ(a.tlx, 500000.5f);
    EXPECT_FLOAT_EQ(a.bry, 6090000.0f);
    EXPECT_EQ(a.canvas_w, 300);
    EXPECT_EQ(a.canvas_h, 200);
    EXPECT_FLOAT_EQ(a.xdpi, 300);
    EXPECT_FLOAT_EQ(a.ydpi, 150);
    EXPECT_STREQ(a.p_fspec, "params here");
    // Numbers stop at the first character that is not theirs; none gives 0.
    words[7] = "12.5abc";
    words[11] = "x";
    // Assigning to a string may move its text, so the changed entries are pointed at it anew.
    argv[7] = words[7].data();
    argv[11] = words[11].data();
    ASSERT_EQ(ksm_initdlinkargs(16, argv.data(), &a), 1);
    EXPECT_FLOAT_EQ(a.tlx, 12.5f);
    EXPECT_EQ(a.canvas_w, 0);
    int rc = -1;
    std::string err =
        kestrum_test::capture_library_errors([&] { rc = ksm_initdlinkargs(15, argv.data(), &a); });
    EXPECT_EQ(rc, 0);
    // The program name is left out of both numbers, so 15 entries count as 14.
    EXPECT_EQ(err, "Expected 15 arguments got 14\n");
}

TEST(DlinkArgs, ConcatArgsAndCatFile) {
    std::vector<std::string> words = {"prog", "a", "b"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    char line[16];
    // The program name at index 0 is skipped, and each word gets a blank after it, the last one
    // too.
    ksm_concatargs(line, sizeof line, argv.data(), 3);
    EXPECT_STREQ(line, "a b ");
    // With no words to join the buffer still has to be written, or the former text would remain.
    ksm_concatargs(line, sizeof line, argv.data(), 1);
    EXPECT_STREQ(line, "");
    char small[3];
    // Three bytes hold two characters and the terminator.
    ksm_concatargs(small, sizeof small, argv.data(), 3);
    EXPECT_STREQ(small, "a "); // cut, never past its end

    TempDir dir;
    // A line of 2000 characters before a short one shows that long lines come through whole.
    std::string content(2000, 'q');
    content += "\nend\n";
    kestrum_test::write_file(dir.file("in.txt"), content);
    FILE *out = fopen(dir.file("out.txt").c_str(), "we");
    ASSERT_EQ(ksm_catfile(out, dir.file("in.txt").c_str()), 1);
    // ksm_catfile writes into the caller's stream and leaves it open; closing it here flushes the
    // text before the file is compared.
    fclose(out);
    EXPECT_EQ(kestrum_test::read_file(dir.file("out.txt")), content);
    int rc = -1;
    std::string err = kestrum_test::capture_library_errors(
        [&] { rc = ksm_catfile(stdout, dir.file("missing").c_str()); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, "Could Not Open File: " + dir.file("missing") + " for cat\n");
}

// The names in the library's private temporary directory.
std::set<std::string> temporary_files() {
    // The directory is found by asking for a temporary name and taking what stands before its last
    // slash. The probe is removed before the listing, or it would show up as a left-over.
    char *probe = KSM_tempname(nullptr, "probe");
    std::string dir(probe, strrchr(probe, '/'));
    unlink(probe);
    safe_free(probe);
    std::set<std::string> names;
    // A directory that cannot be opened gives an empty set. Otherwise the entries . and .. are
    // included, which does not matter when two listings are compared.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(DlinkArgs, ImagesBecomePostScript) {
    kestrum_test::EnvGuard ksmbin("KSMBIN", kestrum_test::installed_binary("").c_str());
    TempDir dir;
    // A private temporary directory of this test's own, so that files other tests make at the
    // same time do not show in its listing.
    kestrum_test::EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    // A 4 x 2 colour image as PNG, made with netpbm.
    std::string ppm = "P3\n4 2\n255\n255 0 0 0 255 0 0 0 255 255 255 255\n"
                      "0 0 0 128 128 128 255 255 0 0 255 255\n";
    kestrum_test::write_file(dir.file("in.ppm"), ppm);
    int status = 0;
    kestrum_test::command_output("pnmtopng " + kestrum_test::shell_quote(dir.file("in.ppm")) +
                                     " > " + kestrum_test::shell_quote(dir.file("in.png")),
                                 status);
    ASSERT_EQ(status, 0);
    // The result is the path of a temporary file. The caller has two duties, done below: unlink
    // the file and free the string.
    char *ps = ksm_converttops("pngtopnm", dir.file("in.png").c_str());
    ASSERT_NE(ps, nullptr);
    std::string text = kestrum_test::read_file(ps);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(text.rfind("%!PS", 0), 0u);
    // Rendering shows that the PostScript runs, beyond having the right first bytes. Errors are
    // joined to the output so that a failed check prints them.
    std::string render = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -sOutputFile=" +
                         kestrum_test::shell_quote(dir.file("page.ppm")) + " " +
                         kestrum_test::shell_quote(ps) + " 2>&1";
    std::string gs = kestrum_test::command_output(render, status);
    EXPECT_EQ(status, 0) << gs;
    EXPECT_EQ(kestrum_test::read_file(dir.file("page.ppm")).rfind("P6", 0), 0u);
    unlink(ps);
    safe_free(ps);

    // Names that are not bare converter names, and a converter that fails, give nothing and
    // leave no file behind.
    std::set<std::string> before = temporary_files();
    kestrum_test::write_file(dir.file("not.png"), "this is no image");
    // The image is the good one from above, so a null result comes from the converter name.
    for (const char *converter : {"../pngtopnm", "pngtopnm;rm", "/usr/bin/pngtopnm", "sh"}) {
        char *none = nullptr;
        kestrum_test::capture_library_errors(
            [&] { none = ksm_converttops(converter, dir.file("in.png").c_str()); });
        EXPECT_EQ(none, nullptr) << converter;
    }
    char *failed = nullptr;
    // Here the name is a good one and the input is no PNG, so the conversion itself fails.
    kestrum_test::capture_library_errors(
        [&] { failed = ksm_converttops("pngtopnm", dir.file("not.png").c_str()); });
    EXPECT_EQ(failed, nullptr);
    // An equal listing means that neither the refused names nor the failed conversion left a
    // partial result.
    EXPECT_EQ(temporary_files(), before);

    // Without the variable even the good name and image give nothing.
    kestrum_test::EnvGuard unset("KSMBIN", nullptr);
    std::string err = kestrum_test::capture_library_errors(
        [&] { failed = ksm_converttops("pngtopnm", dir.file("in.png").c_str()); });
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(err, "KSMBIN is not set in you environment\n");
}

TEST(DlinkArgs, PrintingWithoutAPrinterSaysSo) {
    // CUPS takes a server name that starts with a slash as a socket path. Nothing exists there, so
    // the result is the same on machines that do have a printer.
    kestrum_test::EnvGuard server("CUPS_SERVER", "/nonexistent/kestrum/cups.sock");
    TempDir dir;
    kestrum_test::write_file(dir.file("t.txt"), "text\n");
    char *message = nullptr;
    // The null printer name asks for the default printer, as the message shows.
    EXPECT_FALSE(KSM_printfile(dir.file("t.txt").c_str(), nullptr, &message));
    EXPECT_EQ(kestrum_test::take(message), "Could not print to default printer.");
}

} // namespace
