// The interpreter control: the command lines of the three modes (through a stand-in gsnt that
// records its arguments), the texts fed to the interpreter, writes, and stopping a child.

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/postscript/gs_info_record.h"
#include "system_call_override.h"
#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;

KsmGsInfo idle_record() {
    KsmGsInfo info{};
    info.pid = -1;
    info.in_fd = info.out_fd = info.err_fd = -1;
    return info;
}

void release(KsmGsInfo &info) {
    for (int *fd : {&info.in_fd, &info.out_fd, &info.err_fd})
        if (*fd >= 0)
            close(*fd);
    safe_free(info.display_name);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// A GSHOME whose gsnt writes each of its arguments on a line of bin/gsnt.args.
struct FakeHome {
    TempDir dir;
    FakeHome() {
        mkdir(dir.file("bin").c_str(), 0700);
        kestrum_test::write_file(dir.file("bin/gsnt"),
                                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                 "\"$0.args\"\n");
        chmod(dir.file("bin/gsnt").c_str(), 0700);
    }
    std::vector<std::string> arguments_of(KsmGsInfo &info) const {
        int status = -1;
        EXPECT_EQ(KSM_waitpid(info.pid, &status, 20), info.pid);
        EXPECT_EQ(status, 0);
        return lines_of(kestrum_test::read_file(dir.file("bin/gsnt.args")));
    }
};

TEST(GsControl, EachModeStartsGsntWithItsCommandLine) {
    FakeHome home;
    EnvGuard gshome("GSHOME", home.dir.path().c_str());
    const std::string lib = "-I" + home.dir.file("lib");
    const std::string record = "\"0 3 1234567 0 200 10 480 650 20 96.000000 72.500000 640 470\"";
    for (int drawing : {1, 0}) {
        SCOPED_TRACE(drawing);
        KsmGsInfo info = idle_record();
        info.display_name = strsave("0");
        info.window_id = 3;
        info.backing_id = 1234567;
        info.extra_value = 200;
        info.area_x0 = 10, info.area_y0 = 480, info.area_x1 = 650, info.area_y1 = 20;
        info.dpi_x = 96, info.dpi_y = 72.5;
        info.width = 640, info.height = 470;
        ASSERT_EQ(ksmgs_startup_gs(&info, drawing), 0) << KSS_error_text();
        EXPECT_EQ(info.running, 1);
        EXPECT_GE(info.in_fd, 0);
        EXPECT_GE(info.out_fd, 0);
        EXPECT_GE(info.err_fd, 0);
        std::vector<std::string> expected = {drawing ? "-ksm_vecdraw" : "-ksm_mapcomp",
                                             "-ksm_gs_info", record, "-ksm_dib_name",
                                             "DIB3_1234567"};
        // Map composition may read the files of the private temporary directory.
        if (!drawing) {
            char *private_dir = KSM_get_private_temp_dir();
            ASSERT_TRUE(private_dir);
            expected.insert(expected.end(), {"-ksm_read_dir", private_dir});
            safe_free(private_dir);
        }
        expected.insert(expected.end(), {lib, drawing ? "-" : "-q"});
        EXPECT_EQ(home.arguments_of(info), expected);
        release(info);
    }

    KsmGsInfo info = idle_record();
    ASSERT_EQ(ksmgs_startup_ps2rast_gs(&info, "raw24", "C:\\tmp\\out.raw", 800, 600), 0);
    const std::vector<std::string> expected = {
        "-ksm_vecprint", lib, "-dNOPAUSE", "-sDEVICE=raw24", "-sOUTPUTFILE=C:/tmp/out.raw",
        "-g800x600",     "-"};
    EXPECT_EQ(home.arguments_of(info), expected);
    release(info);
}

TEST(GsControl, StartFailuresLeaveTheRecordIdle) {
    TempDir empty; // a GSHOME without bin/gsnt
    KsmGsInfo info = idle_record();
    info.display_name = strsave("0");
    {
        EnvGuard gshome("GSHOME", nullptr);
        EXPECT_EQ(ksmgs_startup_gs(&info, 1), KSS_ERR_ENVIRONMENT_VARIABLE_NOT_SET);
        EXPECT_STREQ(KSS_error_text(), "Environment variable \"GSHOME\" not set");
        EXPECT_EQ(ksmgs_startup_ps2rast_gs(&info, "raw1", "/tmp/x", 1, 1),
                  KSS_ERR_ENVIRONMENT_VARIABLE_NOT_SET);
    }
    EnvGuard gshome("GSHOME", empty.path().c_str());
    EXPECT_EQ(ksmgs_startup_gs(&info, 0), KSS_ERR_INTERNAL_ERROR);
    EXPECT_EQ(std::string(KSS_error_text()).rfind("Internal error: \"", 0), 0u);
    EXPECT_EQ(info.running, 0);
    EXPECT_EQ(info.pid, -1);
    // A display name that is not one word would break the record apart: refused.
    safe_free(info.display_name);
    info.display_name = strsave("two words");
    EXPECT_EQ(ksmgs_startup_gs(&info, 1), KSS_ERR_INTERNAL_ERROR);
    release(info);
}

// What one sending operation writes.
template <typename Send> std::string sent(Send send) {
    TempDir dir;
    const std::string path = dir.file("sent.ps");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(send(fd), 0);
    close(fd);
    return kestrum_test::read_file(path);
}

TEST(GsControl, PrologueLinkSetUpAndEpilogueTexts) {
    KsmGsInfo info = idle_record();
    info.width = 800, info.height = 600, info.dpi_x = 96, info.dpi_y = 72;
    const std::vector<std::string> prologue =
        lines_of(sent([&](int fd) { return ksmgs_send_gs_preview(fd, &info); }));
    ASSERT_EQ(prologue.size(), 17u + 11u + 1u);
    EXPECT_EQ(prologue[0], "%!PS-Adobe-1.0");
    EXPECT_EQ(prologue[1], "%%Kestrum 5.0");
    EXPECT_EQ(prologue[9], "/showpage{}def");
    EXPECT_EQ(prologue[16], "/grestore {/KSMGS_count KSMGS_count 1 sub def KSMGR}def");
    EXPECT_EQ(prologue[17], "/WidthI 800 def");
    EXPECT_EQ(prologue[20], "/dpiY 72.000000 def");
    EXPECT_EQ(prologue[21], "/from72pt{96.000000 72 div mul}def");
    EXPECT_EQ(prologue[22], "/fromdevpt{72 96.000000 div mul}def");
    EXPECT_EQ(prologue[26], "/StripHeight 600 def");
    EXPECT_EQ(prologue[27], "gsave");
    EXPECT_EQ(prologue[28], "/prompt {flush flushpage (KSMGS) print count 0 ne {(<) print count "
                            "=only} if (>) print flush} bind def");

    EXPECT_EQ(sent([](int fd) { return ksmgs_send_link_start(fd, 0, 255, 0, 0); }),
              "/setgray{1 exch sub dup 1 eq{pop 0.99}if\n"
              "dup 0.996 mul exch dup 0.000 mul exch 0.000 mul setrgbcolor}def\n0 setgray\n");
    const std::vector<std::string> colour =
        lines_of(sent([](int fd) { return ksmgs_send_link_start(fd, 1, 1, 2, 3); }));
    ASSERT_EQ(colour.size(), 27u);
    EXPECT_EQ(colour[0], "/setrgbcolor{");
    EXPECT_EQ(colour[24], "/scmykc 0.008 def}if");
    EXPECT_EQ(colour[26], "0 setgray");

    EXPECT_EQ(sent([](int fd) { return ksmgs_send_gs_postview(fd, 0); }),
              "KSMGS_count { KSMGR } repeat\nKSMGSshowpage\n");
    EXPECT_EQ(sent([](int fd) { return ksmgs_send_gs_postview(fd, 1); }),
              "KSMGS_count { KSMGR } repeat\nKSMGSshowpage\nend\nquit\n");
    EXPECT_EQ(sent([](int fd) { return ksmgs_send_gs_flushpage(fd); }), "flushpage\n");
}

// A write entry that takes at most 7 bytes a call and is interrupted every third call.
int g_calls = 0;
ssize_t short_write(int fd, const void *data, size_t size) {
    if (++g_calls % 3 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, std::min<size_t>(size, 7));
}

TEST(GsControl, WritesContinueAfterShortAndInterruptedWritesAndReportFailures) {
    const std::string text = "0 0 moveto 100 100 lineto stroke\n";
    {
        kestrum_test::SystemCallOverride o;
        o.calls().write = short_write;
        g_calls = 0;
        EXPECT_EQ(sent([&](int fd) { return ksmgs_write(fd, text.data(), text.size()); }), text);
    }
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]); // nobody reads: a broken pipe
    EXPECT_EQ(ksmgs_write(p[1], text.data(), text.size()), KSS_ERR_CANNOT_WRITE_FILE);
    const std::string message = KSS_error_text();
    EXPECT_NE(message.find("ksmgs_write error(fd=" + std::to_string(p[1]) + "):"),
              std::string::npos);
    EXPECT_NE(message.find("Last system error"), std::string::npos);
    // A sending operation stops at its first failed write.
    EXPECT_EQ(ksmgs_send_gs_postview(p[1], 1), KSS_ERR_CANNOT_WRITE_FILE);
    close(p[1]);
}

TEST(GsControl, StoppingReapsTheChildAndKillsOneThatIgnoresTheRequest) {
    KsmGsInfo idle = idle_record();
    EXPECT_EQ(ksmgs_kill_gs(&idle, 1), 0);
    EXPECT_EQ(idle.stopped, 1);
    EXPECT_EQ(idle.drawn, 1);
    EXPECT_EQ(idle.pid, -1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ksmgs_output_to_read(&idle, 5), 0); // closed pipe: no wait
    EXPECT_EQ(ksmgs_error_to_read(&idle, 5), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

    const struct {
        const char *script;
        bool send_kill;
        int lower_seconds; // the stop takes at least this long
    } cases[] = {
        {"trap '' TERM; exec sleep 600", true, 0}, // a kill request ends it at once
        {"exec sleep 600", false, 15},             // no request: killed after the wait
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        KsmGsInfo info = idle_record();
        char message[256] = "";
        ASSERT_EQ(ksm_forkexec(&info.pid, &info.in_fd, &info.out_fd, &info.err_fd, message,
                               sizeof message, "/bin/sh", "-c", c.script, nullptr),
                  0)
            << message;
        info.running = 1;
        const ksm_pid pid = info.pid;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ksmgs_kill_gs(&info, c.send_kill ? 1 : 0), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(c.lower_seconds));
        EXPECT_EQ(info.running, 0);
        EXPECT_EQ(info.pid, -1);
        // Reaped: no zombie is left under that id.
        EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
        release(info);
    }
}

TEST(GsInfoRecord, WrittenRecordsReadBackAndMalformedOnesAreRefused) {
    KsmGsInfo info = idle_record();
    info.display_name = strsave("0");
    info.window_id = -5, info.backing_id = 140737488355328L, info.extra_value = 200;
    info.area_x1 = 640, info.area_y0 = 480, info.dpi_x = 96.5, info.dpi_y = 72;
    info.width = 640, info.height = 480;
    char text[512];
    ASSERT_GT(ksmgs_format_gs_info(&info, text, sizeof text), 0);
    KsmGsRecord r{};
    ASSERT_EQ(ksmgs_parse_gs_info(text, &r), 0);
    EXPECT_STREQ(r.display_name, "0");
    EXPECT_EQ(r.window_id, -5);
    EXPECT_EQ(r.backing_id, 140737488355328L);
    EXPECT_EQ(r.extra_value, 200);
    EXPECT_EQ(r.area_y0, 480);
    EXPECT_EQ(r.area_x1, 640);
    EXPECT_DOUBLE_EQ(r.dpi_x, 96.5);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    release(info);

    for (const char *bad : {"", "\"\"", "\"0 1 2 3 4 5 6 7 8 9 10 11\"", // twelve fields
                            "\"0 1 2 3 4 5 6 7 8 9 10 11 12 13\"",       // fourteen
                            "\"0 1 2 3 4 5 6 7 8 x 10 11 12\"",          // a word for a number
                            "\"0 1 2 3 4.5 5 6 7 8 9 10 11 12\"",        // a fraction for an int
                            "\"0 1 2 3 4 5 6 7 8 nan 10 11 12\"",        // no resolution
                            "\"0 1 2 3 4 5 6 7 8 9 10 11 99999999999\"", // out of range
                            "\"0 1 2 3 4 5 6 7 8 9 10 11 12"}) {         // unbalanced quote
        SCOPED_TRACE(bad);
        EXPECT_EQ(ksmgs_parse_gs_info(bad, &r), -1);
    }
}

} // namespace
