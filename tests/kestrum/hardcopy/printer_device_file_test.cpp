// The printer device file: its layout judged by python3, its mode and directory, links planted
// at its path, and files a reader refuses.
#include "kestrum/hardcopy/printer_device_file.h"
#include "kestrum/platform/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kestrum::PrinterDeviceFile;
using kestrum_test::TempDir;

// When the command can't be started the result is empty, so the comparison in the test fails
// instead of the helper crashing. Longer lines arrive in pieces of up to 255 characters and are
// joined again.
std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}

TEST(PrinterDeviceFile, WrittenPrivatelyWithItsLayout) {
    TempDir dir;
    // Both variables are set before the first write, so that the default path falls inside the
    // test's own directory and not in the user's.
    kestrum_test::EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    kestrum_test::EnvGuard tmp("KSMTMP", dir.path().c_str());
    // The literal is split because D and E are hex digits and would otherwise be read as part of
    // \x03. The length, 4 + 7 = 11, is given since the third byte is zero.
    const std::string mode("\x01\x02\x00\x03"
                           "DEVMODE",
                           11);
    ASSERT_TRUE(kestrum::write_printer_device_file(mode.data(), 11, "kstest")) << KSS_error_text();
    std::string path;
    ASSERT_TRUE(kestrum::printer_device_file_path(path));
    struct stat st {
    }, dst{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &dst), 0);
    EXPECT_EQ(dst.st_mode & 0777, 0700u);
    // The layout read by an independent reader.
    EXPECT_EQ(run("python3 -c \"import struct,sys; b=open(sys.argv[1],'rb').read(); "
                  "n=struct.unpack('<I',b[:4])[0]; print(n, b[4:4+n].hex(), b[4+n:].decode())\" " +
                  kestrum_test::shell_quote(path)),
              "11 010200034445564d4f4445 kstest\n");
    PrinterDeviceFile back;
    ASSERT_TRUE(kestrum::read_printer_device_file(back));
    EXPECT_EQ(back.device_mode, mode);
    EXPECT_EQ(back.name, "kstest");
}

TEST(PrinterDeviceFile, LinksAtThePathAreNeverFollowed) {
    TempDir dir;
    const std::string victim = dir.file("victim"), link = dir.file("PRNDEV");
    kestrum_test::write_file(victim, "keep me");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    PrinterDeviceFile refused;
    // Reading through a link is refused, while writing replaces the link itself by a plain file.
    // The test uses lstat below because stat would follow a link left in place and find a regular
    // file too.
    EXPECT_FALSE(kestrum::read_printer_device_file(refused, link.c_str()));
    ASSERT_TRUE(kestrum::write_printer_device_file("M", 1, "p", link.c_str()));
    EXPECT_EQ(kestrum_test::read_file(victim), "keep me");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(PrinterDeviceFile, ReadersRefuseSizesBeyondTheFileOrTheLimit) {
    // The sizes are little-endian: 01 00 01 00 is 65537, and as all those bytes are present, the
    // limit and not the length refuses them. Size 5 with three bytes left fails on the length. A
    // null name stands for 255 letters, what remains of 300.
    struct Case {
        std::string bytes;
        bool good;
        const char *name;
    } cases[] = {
        {std::string("\x02\x00\x00\x00"
                     "abPrinter",
                     13),
         true, "Printer"},
        {std::string("\x00\x00\x00\x00", 4), true, ""},
        {std::string("\x05\x00\x00\x00"
                     "abc",
                     7),
         false, ""},
        {std::string("\x01\x00\x01\x00", 4) + std::string(65537, 'x'), false, ""},
        {std::string("\xff\xff\xff\xff", 4), false, ""},
        {std::string("\x01\x00", 2), false, ""},
        {std::string("\x00\x00\x00\x00", 4) + std::string(300, 'n'), true, nullptr},
    };
    for (const Case &c : cases) {
        PrinterDeviceFile f;
        EXPECT_EQ(kestrum::parse_printer_device_file(c.bytes, f), c.good) << c.bytes.size();
        if (c.good)
            EXPECT_EQ(f.name, c.name ? std::string(c.name) : std::string(255, 'n'));
    }
    // A longer name is cut on writing too, and a device mode above the limit is not written.
    EXPECT_EQ(kestrum::format_printer_device_file("", 0, std::string(300, 'n').c_str()).size(),
              4u + 255u);
    // Too large a device mode yields an empty string, which can't be mistaken for a real file, as
    // even one without mode and name has its 4 size bytes.
    EXPECT_TRUE(
        kestrum::format_printer_device_file(std::string(70000, 'd').data(), 70000, "p").empty());
}

} // namespace
