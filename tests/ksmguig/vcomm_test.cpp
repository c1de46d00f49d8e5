// Child-process channels: the framing, the reader, the child side's print and scan functions,
// progress lines and the status text.
#include "glue_fixture.h"

#include "kestrum/platform/console.h"
#include "vcomm_frame.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string frame(const std::string &payload) {
    unsigned char h[4];
    ksmguig::vcomm_encode_length(int(payload.size()), h);
    return std::string(reinterpret_cast<char *>(h), 4) + payload;
}

TEST(Vcomm, LengthsAreBigEndianAndNegativeOnesCountByMagnitude) {
    unsigned char h[4];
    ksmguig::vcomm_encode_length(14, h);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h), 4), std::string("\0\0\0\x0e", 4));
    const unsigned char neg[4] = {0xff, 0xff, 0xff, 0xf2};
    bool second = false;
    EXPECT_EQ(ksmguig::vcomm_decode_length(neg, &second), 14u);
    EXPECT_TRUE(second);
    ksmguig::vcomm_encode_length(14, h, true);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h), 4), std::string("\xff\xff\xff\xf2", 4));
}

TEST(Vcomm, ReaderCutsMessagesWhereverTheBytesBreak) {
    std::string stream = frame(std::string("COMPLETE: 50\n", 14)) + frame(std::string(1, '\0')) +
                         frame(std::string("\x01\x02no NUL", 8));
    // Fed in every split of two pieces, the same three messages come out.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        ksmguig::VcommReader r;
        std::vector<std::string> got;
        auto take = [&](char *d, int n) {
            EXPECT_EQ(d[n], '\0'); // a terminator one past the payload
            got.emplace_back(d, std::size_t(n));
        };
        ASSERT_TRUE(r.feed(stream.data(), cut, take));
        ASSERT_TRUE(r.feed(stream.data() + cut, stream.size() - cut, take));
        ASSERT_EQ(got.size(), 3u) << cut;
        EXPECT_EQ(got[0], std::string("COMPLETE: 50\n", 14));
        EXPECT_EQ(got[1], std::string(1, '\0'));
        EXPECT_EQ(got[2].size(), 8u);
        EXPECT_EQ(r.pending(), 0u);
    }
    // Plain text read as a length: far above any message, refused before anything is allocated.
    ksmguig::VcommReader r;
    EXPECT_FALSE(r.feed("COMPLETE: 50", 12, [](char *, int) { FAIL(); }));
}

TEST(Vcomm, ReaderDrainsANonBlockingPipe) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    std::string one = frame("abc");
    ASSERT_EQ(write(p[1], one.data(), 5), 5); // a message cut short
    ksmguig::VcommReader r;
    int n = 0;
    auto count = [&](char *, int) { ++n; };
    EXPECT_EQ(r.drain(p[0], count), ksmguig::VcommReader::Status::Open);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(write(p[1], one.data() + 5, 2), 2);
    close(p[1]);
    EXPECT_EQ(r.drain(p[0], count), ksmguig::VcommReader::Status::Ended);
    EXPECT_EQ(n, 1);
    close(p[0]);
}

// What the child side writes on a descriptor.
std::string written(const std::function<void(int fd)> &fn) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    fn(p[1]);
    close(p[1]);
    std::string out;
    char buf[4096];
    ssize_t k;
    while ((k = read(p[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(k));
    close(p[0]);
    return out;
}

TEST(Vcomm, ChildSideFramesWhatItPrints) {
    EXPECT_EQ(written([](int fd) { EXPECT_EQ(g_vcomm_write(fd, "hi", 2), 2); }), frame("hi"));
    EXPECT_EQ(written([](int fd) { EXPECT_EQ(g_vcomm_write(fd, "", 0), 0); }), frame(""));
    EXPECT_EQ(written([](int fd) { EXPECT_EQ(g_vcomm_write(fd, "x", -1), -1); }), "");
    // The library's standard output stream: one message with the NUL.
    std::string out = kestrum_test::capture_library_output([] {
        EXPECT_EQ(g_vcomm_fprintf(ksm_ReturnStdOut(), "%s %d\n", "n", 5), 5);
        g_vcomm_printf("%s", "");
    });
    EXPECT_EQ(out, frame(std::string("n 5\n", 5)) + frame(std::string(1, '\0')));
    std::string err =
        kestrum_test::capture_library_errors([] { g_vcomm_vfprintf(ksm_ReturnStdErr(), "oops"); });
    EXPECT_EQ(err, frame(std::string("oops", 5)));
    // Any other stream gets the plain text.
    std::FILE *f = std::tmpfile();
    EXPECT_EQ(g_vcomm_fprintf(f, "plain %d", 1), 7);
    std::rewind(f);
    char buf[32] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 7u);
    EXPECT_STREQ(buf, "plain 1");
    std::fclose(f);
}

// A child's toolkit library warns on its own (Qt: "QStandardPaths: XDG_RUNTIME_DIR not set ...").
// Printed plainly into the channel, the parent reads the text as a length and ends the channel,
// killing the child in mid-work; framed, it is one error message. After the wind-up the library
// prints plainly again.
TEST(Vcomm, ChildSideFramesTheToolkitLibrarysMessages) {
    const std::string warning = "QStandardPaths: XDG_RUNTIME_DIR not set";
    const std::string err = kestrum_test::capture_library_errors([&] {
        g_vcomm_init();
        qWarning("%s", warning.c_str());
        g_vcomm_windup();
        qWarning("plain again");
    });
    const std::string framed = frame(warning + std::string("\n", 2));
    ASSERT_EQ(err.substr(0, framed.size()), framed) << err;
    ksmguig::VcommReader r;
    std::vector<std::string> got;
    EXPECT_TRUE(
        r.feed(framed.data(), framed.size(), [&](char *d, int n) { got.emplace_back(d, n); }));
    EXPECT_EQ(got, (std::vector<std::string>{warning + std::string("\n", 2)}));
    // The default handler may log elsewhere than the error output; if there, plainly.
    const std::string rest = err.substr(framed.size());
    EXPECT_TRUE(rest.empty() || rest == "plain again\n") << rest;
}

TEST(Vcomm, ScanningIsBoundedAndNeverReadsFromTheParent) {
    glue_test::start();
    glue_test::NoticeLog log;
    std::FILE *f = std::tmpfile();
    std::fputs("12% 7", f);
    std::rewind(f);
    int a = 0, b = 0;
    // One conversion and an escaped percent sign count three: allowed.
    EXPECT_EQ(g_vcomm_fscanf(f, "%d%% %d", &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 7);
    std::string err = kestrum_test::capture_library_errors([&] {
        EXPECT_EQ(
            g_vcomm_fscanf(f, "%d%d%d%d%d%d%d%d%d%d%d", &a, &a, &a, &a, &a, &a, &a, &a, &a, &a, &a),
            -1);
    });
    EXPECT_EQ(err, "g_vcomm_fscanf: called with > 10 args\nthis is a fatal error.\n");
    std::fclose(f);
    EXPECT_EQ(g_vcomm_fscanf(ksm_ReturnStdIn(), "%d", &a), -1);
    EXPECT_EQ(g_vcomm_scanf("%d", &a), -1);
    ASSERT_EQ(log.texts().size(), 2u);
    EXPECT_EQ(log.texts()[0], "g_vcomm_read() not yet implemented");
}

TEST(Vcomm, StartRefusesWhatItCannotRun) {
    glue_test::start();
    char err[256];
    std::vector<std::string> words(100, "w");
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(g_vcomm_forkexecvp(nullptr, nullptr, nullptr, nullptr, err, sizeof err, argv.data()),
              1);
    EXPECT_STREQ(err, "Too many arguments (100) in g_vcomm_forkexecvp()");
    EXPECT_EQ(g_vcomm_forkexec(
                  nullptr, nullptr, nullptr, nullptr, err, sizeof err, "a", "b", "c", "d", "e", "f",
                  "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
                  "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b",
                  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
                  "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7",
                  "8", "9", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                  "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", nullptr),
              1);
    EXPECT_STREQ(err, "Too many arguments (100) in g_vcomm_forkexec()");
    // A program that dies at once with another status than 0 or 15.
    vcomm *channel = nullptr;
    char *fail[] = {const_cast<char *>("false"), nullptr};
    EXPECT_EQ(g_vcomm_forkexecvp(nullptr, &channel, nullptr, nullptr, err, sizeof err, fail), 1);
    EXPECT_EQ(channel, nullptr);
    EXPECT_NE(std::string(err).find("Last system error"), std::string::npos) << err;
    char *missing[] = {const_cast<char *>("no-such-program-anywhere"), nullptr};
    EXPECT_EQ(g_vcomm_forkexecvp(nullptr, nullptr, nullptr, nullptr, err, sizeof err, missing), 1);
}

std::vector<std::string> g_events;
int multi_handler(vcomm *channel, int kind, char *data, int length) {
    g_events.push_back(std::to_string(kind) +
                       (data ? ":" + std::string(data, std::size_t(length)) : ""));
    if (kind == 1)
        g_vcomm_set_channel_data(channel, &g_events);
    if (kind == 5)
        EXPECT_EQ(g_vcomm_get_channel_data(channel), &g_events);
    return 0;
}

TEST(Vcomm, ChannelDeliversKindsInOrderAndEnds) {
    glue_test::start();
    glue_test::NoticeLog log;
    g_events.clear();
    // The child: python3 takes "-X dummyport" as an option of its own; the script writes two
    // messages on its output and one on its error stream.
    char *argv[] = {const_cast<char *>("python3"), const_cast<char *>("-c"),
                    const_cast<char *>("import os\n"
                                       "os.write(1, b'\\0\\0\\0\\3ok\\0')\n"
                                       "os.write(2, b'\\0\\0\\0\\2e\\0')\n"
                                       "os.write(1, b'\\0\\0\\0\\3-X\\0')\n"),
                    nullptr};
    char err[256];
    vcomm *channel = nullptr;
    const char *port = nullptr;
    ASSERT_EQ(
        g_vcomm_forkexecvp_multi(nullptr, &channel, &port, &multi_handler, err, sizeof err, argv),
        0)
        << err;
    EXPECT_STREQ(port, "dummyport");
    ASSERT_TRUE(glue_test::wait_for([] { return !g_events.empty() && g_events.back() == "5"; }));
    // Started first, ended last; each stream's messages in their order (which stream comes
    // first depends on the ticks that see them).
    ASSERT_EQ(g_events.size(), 5u);
    EXPECT_EQ(g_events.front(), "1");
    std::vector<std::string> out, err_stream;
    for (const std::string &e : g_events) {
        if (e[0] == '3')
            out.push_back(e);
        else if (e[0] == '4')
            err_stream.push_back(e);
    }
    EXPECT_EQ(out, (std::vector<std::string>{std::string("3:ok\0", 5), std::string("3:-X\0", 5)}));
    EXPECT_EQ(err_stream, (std::vector<std::string>{std::string("4:e\0", 4)}));
    // A handle without a channel record (an ended channel's is gone once the call returns).
    vcomm *bare = vcommCreate();
    EXPECT_EQ(g_vcomm_get_channel_data(bare), nullptr);
    g_vcomm_set_channel_data(bare, &g_events);
    EXPECT_EQ(g_vcomm_get_channel_data(bare), nullptr);
    vcommDestroyLater(bare);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Error setting data on vcomm channel g_vcomm_new.");
}

// A program that ends at once, writing nothing: started, then ended, on the first tick.
TEST(Vcomm, ProgramThatEndsAtOnce) {
    glue_test::start();
    g_events.clear();
    char *argv[] = {const_cast<char *>("python3"), const_cast<char *>("-c"),
                    const_cast<char *>("pass"), nullptr};
    char err[256];
    ASSERT_EQ(
        g_vcomm_forkexecvp_multi(nullptr, nullptr, nullptr, &multi_handler, err, sizeof err, argv),
        0)
        << err;
    ASSERT_TRUE(glue_test::wait_for([] { return !g_events.empty() && g_events.back() == "5"; }));
    EXPECT_EQ(g_events, (std::vector<std::string>{"1", "5"}));
}

// A program that fails at once after writing its reason started all the same: the reason and the
// end reach the handler (one that writes nothing is refused above).
TEST(Vcomm, ProgramThatFailsAtOnceWithAMessageKeepsItsChannel) {
    glue_test::start();
    g_events.clear();
    char *argv[] = {const_cast<char *>("python3"), const_cast<char *>("-c"),
                    const_cast<char *>("import os, sys\n"
                                       "os.write(2, b'\\0\\0\\0\\4why\\0')\n"
                                       "sys.exit(1)\n"),
                    nullptr};
    char err[256];
    vcomm *channel = nullptr;
    ASSERT_EQ(
        g_vcomm_forkexecvp_multi(nullptr, &channel, nullptr, &multi_handler, err, sizeof err, argv),
        0)
        << err;
    EXPECT_NE(channel, nullptr);
    ASSERT_TRUE(glue_test::wait_for([] { return !g_events.empty() && g_events.back() == "5"; }));
    EXPECT_EQ(g_events, (std::vector<std::string>{"1", std::string("4:why\0", 6), "5"}));
}

// What a child writes is outside input: a message whose payload comes later than its header is
// delivered whole, a child that dies in the middle of a message ends the channel with the whole
// messages delivered and the cut one dropped, and a child that floods its pipe is read to the end
// in order.
TEST(Vcomm, SplitCutAndFloodingChildren) {
    glue_test::start();
    struct Case {
        const char *script;
        std::vector<std::string> events;
    };
    std::vector<std::string> flood{"1"};
    for (int k = 0; k < 20000; ++k)
        flood.push_back("3:" + std::to_string(k));
    flood.push_back("5");
    const Case cases[] = {
        {"import os, time\n"
         "os.write(1, b'\\0\\0\\0\\x05spl')\n"
         "time.sleep(0.3)\n"
         "os.write(1, b'it')\n"
         "os.write(1, b'\\0\\0\\0\\x05whole\\0\\0\\0\\x09cut')\n",
         {"1", "3:split", "3:whole", "5"}},
        {"import os, struct\n"
         "b = b''.join(struct.pack('>i', len(s)) + s for s in\n"
         "    (str(k).encode() for k in range(20000)))\n"
         "os.write(1, b)\n",
         flood},
    };
    for (const Case &c : cases) {
        g_events.clear();
        char *argv[] = {const_cast<char *>("python3"), const_cast<char *>("-c"),
                        const_cast<char *>(c.script), nullptr};
        char err[256];
        ASSERT_EQ(g_vcomm_forkexecvp_multi(nullptr, nullptr, nullptr, &multi_handler, err,
                                           sizeof err, argv),
                  0)
            << err;
        ASSERT_TRUE(
            glue_test::wait_for([] { return !g_events.empty() && g_events.back() == "5"; }, 20000))
            << c.script;
        EXPECT_EQ(g_events, c.events) << c.script;
    }
}

TEST(Status, ProgressLinesAreSentOnChange) {
    std::string out = kestrum_test::capture_library_output([] {
        for (int p : {-1, 0, 0, 5, 5, 100})
            g_status_update_gauge(p);
    });
    EXPECT_EQ(out, frame(std::string("COMPLETE: 0\n", 13)) +
                       frame(std::string("COMPLETE: 5\n", 13)) +
                       frame(std::string("COMPLETE: 100\n", 15)));
    struct Case {
        const char *text;
        int is, value;
    } cases[] = {{"COMPLETE: 42\n", 1, 42},
                 {"COMPLETE:42", 1, 42},
                 {"complete: 42", 0, 42},
                 {"COMPLETE:", 1, 0},
                 {"COMPLETE: 7\r", 1, 7},
                 {"COMPLET", 0, 0},
                 {nullptr, 0, 0},
                 {"COMPLETE: -3x", 1, -3},
                 // Beyond an int, a child's number stops at the bound: never 100 by wrapping.
                 {"COMPLETE: 4294967396", 1, INT_MAX},
                 {"COMPLETE: -4294967196", 1, INT_MIN}};
    for (const Case &c : cases) {
        EXPECT_EQ(g_status_is_percent_complete(c.text), c.is) << (c.text ? c.text : "null");
        EXPECT_EQ(g_status_extract_percent_complete(c.text), c.value) << (c.text ? c.text : "null");
    }
}

TEST(Status, StatusTextDropsItsOldestCharacters) {
    glue_test::start();
    vtextitem *view = vtextviewCreate();
    g_status_init(view);
    g_status_append_text(std::string(4100, 'a').c_str());
    g_status_append_text("0123456789");
    std::string text = vtextitemGetText(view);
    EXPECT_EQ(text.size(), 3086u);
    EXPECT_EQ(text.substr(text.size() - 10), "0123456789");
    long s = 0, e = 0;
    vtextitemGetSelection(view, &s, &e);
    EXPECT_EQ(s, 3086);
    vobjectDestroy(view);
}

} // namespace
