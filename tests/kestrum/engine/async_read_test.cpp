// Asynchronous reads: order, counts, 64-bit offsets and ids that were never issued.

#include "kestrum/engine/async_read.h"
#include "kestrum/platform/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::TempDir;

// Byte i is the low eight bits of i * 31 + i / 256. Without the i / 256 term the bytes would
// repeat every 256, since 256 * 31 is a multiple of 256, and a read from an offset wrong by 256
// would still match. With it, byte 0 is 0 and byte 256 is 1.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
    return s;
}

TEST(AsyncRead, QueuedReadsCompleteWithTheirDataInAnyWaitOrder) {
    TempDir tmp;
    const std::string data = pattern(100000);
    kestrum_test::write_file(tmp.file("f"), data);
    KsmAread *h = ksm_aread_open(tmp.file("f").c_str());
    ASSERT_NE(h, nullptr);
    // `want` is the count clipped to the 100,000 bytes of the file: from 99990 only 10 of 100
    // bytes are left, and a read at or past the end gives 0, not an error.
    struct Case {
        int64_t offset;
        int32_t count, want;
    } cases[] = {{0, 1000, 1000}, {5000, 4096, 4096}, {99990, 100, 10}, {100000, 50, 0},
                 {250000, 10, 0}, {12345, 0, 0},      {1, 99999, 99999}};
    // Filled completely before the first read is queued: growth of the vector may move the
    // strings, and with them the addresses handed to the reader.
    std::vector<std::string> buffers;
    for (const Case &c : cases)
        buffers.emplace_back(c.count > 0 ? c.count : 1, '\x7F');
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(cases); ++i)
        ids.push_back(ksm_aread_read(h, buffers[i].data(), cases[i].offset, cases[i].count));
    // Ids count up by one from 1 on a fresh handle, which is why 0 and negative ids below can
    // stand for ids never issued.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    EXPECT_EQ(ids[0], 1);
    // Waited for last to first.
    for (size_t k = ids.size(); k-- > 0;) {
        const Case &c = cases[k];
        EXPECT_EQ(ksm_aread_wait(h, ids[k]), c.want) << k;
        // An offset past the end is replaced by 0 because substr throws for a start beyond the
        // size; `want` is 0 there, so both sides are empty.
        EXPECT_EQ(buffers[k].substr(0, c.want),
                  data.substr(c.offset < 100000 ? c.offset : 0, c.want))
            << k;
    }
    // Collected already, or never issued: no waiting.
    EXPECT_EQ(ksm_aread_wait(h, ids[0]), -1);
    EXPECT_EQ(ksm_aread_wait(h, 0), -1);
    EXPECT_EQ(ksm_aread_wait(h, -4), -1);
    EXPECT_EQ(ksm_aread_wait(h, ids.back() + 1), -1);
    ksm_aread_close(h);
}

TEST(AsyncRead, ManyReadsReuseRecordsAndKeepOrder) {
    TempDir tmp;
    const std::string data = pattern(64 * 1024);
    kestrum_test::write_file(tmp.file("f"), data);
    KsmAread *h = ksm_aread_open(tmp.file("f").c_str());
    ASSERT_NE(h, nullptr);
    std::vector<char> buffer(1024);
    for (int round = 0; round < 3; ++round) {
        // New zeroed buffers each round, so bytes left by an earlier round cannot pass for this
        // round's data.
        std::vector<std::string> parts(64, std::string(1024, '\0'));
        std::vector<int32_t> ids;
        for (int i = 0; i < 64; ++i)
            ids.push_back(ksm_aread_read(h, parts[i].data(), int64_t(i) * 1024, 1024));
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(ksm_aread_wait(h, ids[i]), 1024);
            EXPECT_EQ(parts[i], data.substr(i * 1024, 1024)) << i;
        }
    }
    ksm_aread_close(h);
}

TEST(AsyncRead, OffsetsBeyondFourGigabytes) {
    TempDir tmp;
    const std::string path = tmp.file("sparse");
    // 5 * 2^30 + 77. Cut to 32 bits it would be 2^30 + 77, inside the hole, where a read gives 16
    // zero bytes instead of the 8 marked ones.
    const int64_t far = (int64_t(5) << 30) + 77;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const std::string mark = "far away";
    if (pwrite(fd, mark.data(), mark.size(), far) != static_cast<ssize_t>(mark.size())) {
        close(fd);
        GTEST_SKIP() << "file system without large sparse files";
    }
    close(fd);
    KsmAread *h = ksm_aread_open(path.c_str());
    ASSERT_NE(h, nullptr);
    std::string got(16, '\0');
    // Sixteen bytes are asked for, but the file ends with the eight of the mark.
    EXPECT_EQ(ksm_aread_wait(h, ksm_aread_read(h, got.data(), far, 16)), 8);
    EXPECT_EQ(got.substr(0, 8), mark);
    ksm_aread_close(h);
}

TEST(AsyncRead, CloseWithReadsOutstandingAndMissingFiles) {
    TempDir tmp;
    kestrum_test::write_file(tmp.file("f"), pattern(1 << 20));
    KsmAread *h = ksm_aread_open(tmp.file("f").c_str());
    ASSERT_NE(h, nullptr);
    // Declared ahead of the reads and alive past the close, because a read in progress may still
    // write here while the handle is being closed.
    std::vector<std::string> parts(32, std::string(1 << 15, '\0'));
    for (int i = 0; i < 32; ++i)
        ksm_aread_read(h, parts[i].data(), int64_t(i) << 15, 1 << 15);
    ksm_aread_close(h); // stops after the read in hand; nothing leaks (sanitizers)
    // A handle whose reader ran out of work closes at once.
    h = ksm_aread_open(tmp.file("f").c_str());
    ASSERT_NE(h, nullptr);
    // Time for the reader to start and find nothing queued, so that the close meets an idle
    // reader.
    usleep(20000);
    ksm_aread_close(h);
    EXPECT_EQ(ksm_aread_open(tmp.file("missing").c_str()), nullptr);
    EXPECT_NE(std::string(KSS_error_text()).find("missing"), std::string::npos);
}

} // namespace
