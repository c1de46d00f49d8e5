// Device modes and device names of a printer set-up: their layout judged by python3's struct,
// round trips, and the bytes a reader refuses.
#include "kestrum/hardcopy/printer_device_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using kestrum::PrinterDeviceMode;

std::string hex(const std::string &b) {
    std::string out;
    char two[3];
    // The bytes are taken as unsigned, since a negative char would be widened and print as
    // ffffff80, of which the buffer keeps just the first two digits.
    for (unsigned char c : b) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// The bytes python3 packs for a device mode.
std::string python_device_mode(const std::string &expr) {
    // The public part is 4 + 2 + 2 + 4 + 2 + 2 + 64 = 80 bytes, with the orientation at 12 and the
    // media name, padded with zeros, from 16. The private part follows at 80: its magic, the
    // option count at 84, and from 88 names and values, each after a 16-bit length.
    const std::string cmd =
        "python3 -c \"import struct\nopts=" + expr +
        "\npriv=b'KSDP'+struct.pack('<I',len(opts))+b''.join(struct.pack('<H',len(n))+n+"
        "struct.pack('<H',len(v))+v for n,v in opts)\n"
        "pub=b'KSDM'+struct.pack('<HHIHH',80,len(priv),3,2,0)+b'iso_a4_210x297mm'.ljust(64,b'\\0')"
        "\nprint((pub+priv).hex())\"";
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out.substr(0, out.find('\n'));
}

TEST(PrinterDeviceMode, LayoutAndRoundTrip) {
    PrinterDeviceMode m;
    m.orientation = kestrum::kOrientationLandscape;
    m.media = "iso_a4_210x297mm";
    m.options = {{"sides", "two-sided-long-edge"}, {"copies", ""}};
    const std::string bytes = kestrum::format_device_mode(m);
    EXPECT_EQ(hex(bytes),
              python_device_mode("[(b'sides',b'two-sided-long-edge'),(b'copies',b'')]"));
    uint16_t pub = 0, priv = 0;
    ASSERT_TRUE(kestrum::device_mode_sizes(bytes, pub, priv));
    EXPECT_EQ(pub, 80);
    // The private part takes 8 bytes, then 2 + 5 + 2 + 19 = 28 for sides and 2 + 6 + 2 + 0 = 10
    // for copies, 46 in all, so the whole is 126 bytes.
    EXPECT_EQ(pub + priv, bytes.size());
    PrinterDeviceMode back;
    ASSERT_TRUE(kestrum::parse_device_mode(bytes, back));
    EXPECT_EQ(back.orientation, m.orientation);
    EXPECT_EQ(back.media, m.media);
    EXPECT_EQ(back.options, m.options);
    // The public part alone reads, without options.
    ASSERT_TRUE(kestrum::parse_device_mode(bytes.substr(0, pub), back));
    // The record still held two options from the parse before, so this also shows that parsing
    // clears them.
    EXPECT_TRUE(back.options.empty());
    EXPECT_EQ(back.media, m.media);
    // Even without options the private part is there.
    EXPECT_GT(kestrum::format_device_mode(PrinterDeviceMode{}).size(), 80u);
}

TEST(PrinterDeviceMode, RefusedBytes) {
    PrinterDeviceMode m;
    m.media = "na_letter_8.5x11in";
    m.options = {{"sides", "one-sided"}};
    const std::string good = kestrum::format_device_mode(m);
    // Overwrites bytes in place without changing the length, so the sizes stored elsewhere still
    // fit and the one altered field is what gets refused.
    auto with = [&](std::size_t at, const std::string &bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Every case breaks one thing in a good device mode. Sixty-four letters leave the media field
    // no zero to end it; nine options are claimed where one is stored; a name of 255 bytes is
    // claimed where 16 bytes are left.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short public part", good.substr(0, 40)},
        {"other magic", with(0, "KSDX")},
        {"public size below its fields", with(4, std::string("\x10\x00", 2))},
        {"private part cut", good.substr(0, good.size() - 1)},
        {"private part longer than said", good + "x"},
        {"orientation 3", with(12, std::string("\x03\x00", 2))},
        {"media without an end", with(16, std::string(64, 'a'))},
        {"other private magic", with(80, "KSDQ")},
        {"option count beyond the bytes", with(84, std::string("\x09\x00\x00\x00", 4))},
        {"option name beyond the bytes", with(88, std::string("\xff\x00", 2))},
    };
    for (const Case &c : cases) {
        PrinterDeviceMode out;
        EXPECT_FALSE(kestrum::parse_device_mode(c.bytes, out)) << c.what;
    }
    PrinterDeviceMode too_long;
    // The field has 64 bytes including the terminating zero, so 64 letters are one too many and
    // nothing is written, not a shortened name.
    too_long.media = std::string(64, 'm');
    EXPECT_EQ(kestrum::format_device_mode(too_long), "");
}

TEST(PrinterDeviceNames, RoundTripAndRefusals) {
    const kestrum::PrinterDeviceNames n{"Local Raw Printer", "kstest", "file:///dev/null"};
    const std::string bytes = kestrum::format_device_names(n);
    // Offsets are counted from the start and each name ends in a zero: the driver is at 8, the
    // device at 8 + 17 + 1 = 26 (1a), the port at 26 + 6 + 1 = 33 (21).
    EXPECT_EQ(hex(bytes.substr(0, 8)), "0800"
                                       "1a00"
                                       "2100"
                                       "0000");
    kestrum::PrinterDeviceNames back;
    ASSERT_TRUE(kestrum::parse_device_names(bytes, back));
    EXPECT_EQ(back.driver, n.driver);
    EXPECT_EQ(back.device, n.device);
    EXPECT_EQ(back.port, n.port);
    // Refused are no bytes, a header cut at 6 of 8, a cut at 30 inside the device name, and a
    // driver offset of 2, which points into the header itself.
    for (const std::string &bad : {std::string(), bytes.substr(0, 6), bytes.substr(0, 30),
                                   std::string("\x02\x00", 2) + bytes.substr(2)})
        EXPECT_FALSE(kestrum::parse_device_names(bad, back)) << hex(bad);
}

} // namespace
