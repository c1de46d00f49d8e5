// The PostScript writer: buffering, the percent rule, escaping, several descriptors, write
// failures, and the document head and tail.

#include "kestrum/platform/error.h"
#include "postscript/ps_unwind.h"
#include "ps_capture.h"
#include "system_call_override.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ps_test::Capture;

// A global, since the override is a plain function and has nowhere else to put its record; the
// test empties it before its first piece.
std::vector<std::pair<int, size_t>> g_writes;
ssize_t recording_write(int fd, const void *data, size_t size) {
    g_writes.emplace_back(fd, size);
    return ::write(fd, data, size);
}

// The numbers show a buffer of 512 bytes: 500 + 12 fills it exactly and still causes no write,
// while 13 more would make 525.
TEST(PsWriter, PiecesThatFitWaitInTheBufferOthersFlushAndBypassIt) {
    Capture c;
    kestrum_test::SystemCallOverride o;
    o.calls().write = recording_write;
    g_writes.clear();
    const std::string a(500, 'a'), b(12, 'b'), d(13, 'd');
    KSMPSwrite(&c.ps, a.data(), 500);
    KSMPSwrite(&c.ps, b.data(), 12);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_EQ(c.ps.out_length, 512);
    // An empty piece must neither flush the full buffer nor change its length.
    KSMPSwrite(&c.ps, "", 0);
    EXPECT_EQ(c.ps.out_length, 512);
    KSMPSwrite(&c.ps, d.data(), 13);
    ASSERT_EQ(g_writes.size(), 2u);
    EXPECT_EQ(g_writes[0].second, 512u); // the waiting bytes first
    EXPECT_EQ(g_writes[1].second, 13u);  // then the piece, straight through
    EXPECT_EQ(c.ps.out_length, 0);
    // Read without a flush, since text() would push out waiting bytes itself and hide a piece left
    // in the buffer.
    EXPECT_EQ(c.unflushed_text(), a + b + d);
}

// Unlike printf, the writer keeps a doubled percent sign doubled, so PostScript comments can be
// written as they stand. The cases also keep "% d" and "%-5d", which printf would take as
// conversions with a flag.
TEST(PsWriter, PercentRuleKeepsSignsThatStartNoConversion) {
    // Formats are passed through a variable, as the rule's own cases are not printf formats.
    const struct {
        const char *format;
        const char *expected;
    } cases[] = {
        {"%% size %lf\n", "%% size 12.000000\n"},
        {"GR\t%% End of PS\n", "GR\t%% End of PS\n"},
        {"100% done", "100% done"},
        {"%!", "%!"},
        {"%%%%Trailer\n", "%%%%Trailer\n"},
        {"50%", "50%"},
        {"%-5d|", "%-5d|"},
    };
    for (const auto &t : cases) {
        Capture c;
        const char *format = t.format;
        // Every case gets the same 12.0, but only the first has a conversion that uses it.
        KSMPSprintf(&c.ps, format, 12.0);
        EXPECT_EQ(c.text(), t.expected) << t.format;
    }
    Capture c;
    KSMPSprintf(&c.ps, "%1d %g %.2f %1.3lf %s %c %x %%d", 7, 0.5, 2.5, 1.0, "s", 'c', 255);
    EXPECT_EQ(c.text(), "7 0.5 2.50 1.000 s c ff %%d");
}

// The formatted piece is 10003 bytes, far beyond the 512 that can wait, and must be neither cut
// nor split by other text.
TEST(PsWriter, LongFormattedPiecesAreWrittenWhole) {
    Capture c;
    const std::string big(10000, 'x');
    KSMPSprintf(&c.ps, "(%s)%d", big.c_str(), 5);
    EXPECT_EQ(c.text(), "(" + big + ")5");
}

TEST(PsWriter, StringsAreEscapedForPostScript) {
    Capture c;
    DumpOneStr(&c.ps, "a(b)c\\d");
    // The percent sign comes out single and unchanged, so string text is not read as a format.
    DumpOneStr(&c.ps, "100% ok");
    EXPECT_EQ(c.text(), "a\\(b\\)c\\\\d100% ok");
}

TEST(PsWriter, EveryDescriptorReceivesTheSameBytesInOrder) {
    Capture c(2);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        KSMPSprintf(&c.ps, "%d LT\n", i);
        expected += std::to_string(i) + " LT\n";
        // True for i = 0, 37, 74, 111, 148 and 185. Each of these 700-byte pieces is too big for
        // the buffer, so the short lines waiting there must go out first or the order breaks.
        if (i % 37 == 0) {
            const std::string big(700, static_cast<char>('A' + i % 26));
            KSMPSwrite(&c.ps, big.data(), static_cast<int>(big.size()));
            expected += big;
        }
    }
    EXPECT_EQ(c.text(0), expected);
    EXPECT_EQ(c.text(1), expected);
}

// A write that is cut short or interrupted carries on; one that cannot go on would block.
int g_calls = 0;
// Repeats a cycle of EINTR, EAGAIN and a write of at most 3 bytes. For 1000 bytes that makes 334
// successful writes and 1002 calls, provided the writer resumes after the bytes already taken.
ssize_t hesitant_write(int fd, const void *data, size_t size) {
    switch (g_calls++ % 3) {
    case 0:
        errno = EINTR;
        return -1;
    case 1:
        errno = EAGAIN;
        return -1;
    default:
        return ::write(fd, data, size > 3 ? 3 : size);
    }
}

TEST(PsWriter, PartialInterruptedAndRetriedWritesComplete) {
    Capture c;
    kestrum_test::SystemCallOverride o;
    o.calls().write = hesitant_write;
    g_calls = 0;
    const std::string text(1000, 'z');
    EXPECT_EQ(KSMPSwrite(&c.ps, text.data(), 1000), 0);
    EXPECT_EQ(c.unflushed_text(), text);
}

TEST(PsWriter, WriteIntoAClosedPipeRecordsErrorFive) {
    // With the default action the signal would end the test process; ignored, it lets write fail
    // with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    psinfo ps{};
    KSMPSalloc_buffers(&ps);
    ps.fds = &fds[1];
    ps.fd_count = 1;
    // More than the buffer holds, so the write is tried, and fails, within this call.
    const std::string text(600, 'q');
    // Outside a generation the failure comes back as the result.
    EXPECT_EQ(KSMPSwrite(&ps, text.data(), 600), 5);
    EXPECT_EQ(KSS_error.code, 5);
    const std::string expected = "KSMPSwrite error(fd = " + std::to_string(fds[1]) + "):";
    EXPECT_NE(strstr(KSS_error_text(), expected.c_str()), nullptr) << KSS_error_text();
    EXPECT_NE(strstr(KSS_error_text(), "Broken pipe"), nullptr) << KSS_error_text();
    EXPECT_NE(strstr(KSS_error_text(), "qqqqqqqqqqqqqqqqqqqq"), nullptr);
    EXPECT_EQ(strstr(KSS_error_text(), "qqqqqqqqqqqqqqqqqqqqq"), nullptr); // at most 20 bytes
    // Inside one the writer does not return.
    bool unwound = false;
    try {
        kestrum::postscript::ErrorExit armed(&ps);
        // Three bytes alone can wait in the buffer, so the flush is there to force a write.
        KSMPSwrite(&ps, "abc", 3);
        KSMPSflush(&ps);
    } catch (const kestrum::postscript::WriteAbort &) {
        unwound = true;
    }
    EXPECT_TRUE(unwound);
    // Leaving the scope of the guard, here by the exception, has to disarm it.
    EXPECT_EQ(ps.error_exit, 0);
    free_psinfo_data(&ps);
    close(fds[1]);
}

TEST(PsWriter, HeadCarriesTheMacroFileAndTailEndsThePage) {
    Capture c;
    ASSERT_EQ(PDumpStart(&c.ps), 0);
    PDumpEnd(&c.ps);
    const std::string macros =
        kestrum_test::read_file(std::string(getenv("KESTRUM")) + "/config/ksvecmacro.ksm");
    // An empty macro text would let the comparison below pass without showing that the head
    // carries it.
    ASSERT_FALSE(macros.empty());
    EXPECT_EQ(c.text(), "%!\n" + macros +
                            "%% Start of PS generated from KSVEC file\nGS\n"
                            "%% End of Generated PS\nGR\nshowpage\n");
}

TEST(PsWriter, MissingMacroFileIsErrorOneAfterTheFirstLine) {
    // The installation directory is taken once per process.
    kestrum_test::in_fresh_process([] {
        kestrum_test::TempDir empty;
        kestrum_test::EnvGuard env("KESTRUM", empty.path().c_str());
        Capture c;
        EXPECT_EQ(PDumpStart(&c.ps), 1);
        EXPECT_NE(strstr(KSS_error_text(), "ksvecmacro.ksm"), nullptr) << KSS_error_text();
        // The first line is written before the macro file is looked for, so it stays in the output
        // after the failure.
        EXPECT_EQ(c.text(), "%!\n");
    });
}

// The origin is taken off first, then the scale applied: (110 - 100) * 2 = 20 and (210 - 200) * 3
// = 30. Sine and cosine are both still zero here, so a rotation of 0 has to bypass them.
TEST(PsWriter, DeviceTransformTurnsByThePageRotation) {
    psinfo ps{};
    ps.origin_x = 100;
    ps.origin_y = 200;
    ps.scale_x = 2;
    ps.scale_y = 3;
    double x, y;
    KSMPSdevice(&ps, 100, 200, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    KSMPSdevice(&ps, 110, 210, &x, &y);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 30);
    // The angle, sine and cosine are separate fields and must be set together. The quarter turn
    // acts on the scaled point, (20, 30) to (-30, 20); turning before scaling would give (-20,
    // 30).
    ps.rotation = 3.141592653589793 / 2;
    ps.sin_rotation = 1;
    ps.cos_rotation = 0;
    KSMPSdevice(&ps, 110, 210, &x, &y);
    EXPECT_DOUBLE_EQ(x, -30);
    EXPECT_DOUBLE_EQ(y, 20);
}

} // namespace
