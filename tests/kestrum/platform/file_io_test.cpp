/*
 * Runs the descriptor read and write calls on real files, a directory and pipes, comparing the
 * returned status, the byte count and the recorded error text. Reads meet a short file, an empty
 * request and unusable descriptors; writes go into a pipe that nobody drains.
 */
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/tape_binding.h"

#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(DescriptorIo, ReadLoop) {
    kestrum_test::TempDir dir;
    std::string file = dir.file("sixty");
    kestrum_test::write_file(file, std::string(60, 'z'));
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Puts code 9 on record first, so the check after the short read can show that only the text
    // changed.
    kss_error::null_file_spec();
    char buf[100];
    uint32_t count = 0;
    EXPECT_EQ(ksm_read(fd, buf, 100, &count), 14);
    EXPECT_EQ(count, 60u);
    EXPECT_STREQ(KSS_error_text(), "ERROR: Unexpected EOF");
    EXPECT_EQ(KSS_error.code, 9); // the recorded code is left alone
    EXPECT_EQ(ksm_read(fd, buf, 0, &count), 0);
    close(fd);
    EXPECT_EQ(ksm_read(-1, buf, 10, &count), 4);
    EXPECT_STREQ(KSS_error_text(), "ERROR: Not a valid file descriptor");
    int d = open(dir.path().c_str(), O_RDONLY);
    EXPECT_EQ(ksm_read(d, buf, 10, &count), 4);
    EXPECT_STREQ(KSS_error_text(), "ERROR: File descriptor is a directory");
    close(d);

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    close(p[1]);
    // The closed write end gives end of file after 3 of the 10 bytes, yet the status is 0, unlike
    // the 14 for the short file above.
    EXPECT_EQ(ksm_dig_read(p[0], buf, 10, &count), 0); // a quiet line ends the read
    EXPECT_EQ(count, 3u);
    close(p[0]);
}

TEST(DescriptorIo, WriteLoop) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_GE(fcntl(p[1], F_SETPIPE_SZ, 4096), 4096);
    // Without O_NONBLOCK the oversized write would block for good, since nothing reads from p[0].
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    // The kernel may grant more than the 4096 bytes asked for; twice the real size cannot fit,
    // e.g. 8192 bytes into 4096.
    int capacity = fcntl(p[1], F_GETPIPE_SZ);
    std::vector<char> big(static_cast<size_t>(capacity) * 2, 'w');
    EXPECT_EQ(ksm_write(p[1], big.data(), static_cast<uint32_t>(big.size())), 5);
    EXPECT_STREQ(KSS_error_text(), "ERROR: Incomplete record written");
    EXPECT_EQ(ksm_write(p[1], "x", 1), 5); // full pipe
    EXPECT_STREQ(KSS_error_text(), "ERROR: Cannot write to file - tried 5 times");
    EXPECT_EQ(ksm_write(p[1], "x", 0), 0);
    close(p[0]);
    close(p[1]);
    EXPECT_EQ(ksm_write(-1, "x", 1), 5);
    EXPECT_STREQ(KSS_error_text(), "ERROR: Not a valid file descriptor");
    EXPECT_EQ(ksm_tape_write(-1, "x", 1), 5);
}

} // namespace
