#include "kestrum/platform/memory.h"
#include "platform/alloc_hook.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Memory, AllocationsAreZeroFilledAndNeverEmpty) {
    auto *one = static_cast<unsigned char *>(malloc_or_die(0));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 0);
    auto *ten = static_cast<unsigned char *>(malloc_or_die(10));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ten[i], 0) << i;
    auto *eight = static_cast<unsigned char *>(realloc_or_die(nullptr, 8));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(eight[i], 0) << i;
    ten = static_cast<unsigned char *>(realloc_or_die(ten, 100));
    EXPECT_EQ(ten[9], 0);
    safe_free(one);
    safe_free(ten);
    safe_free(eight);
}

TEST(Memory, StringDuplicators) {
    char *e = strsave(nullptr);
    EXPECT_STREQ(e, "");
    char *c = strsave_cat(nullptr, nullptr);
    EXPECT_STREQ(c, "");
    char *ab = strsave_cat("ab", "cd");
    EXPECT_STREQ(ab, "abcd");

    char *var = nullptr;
    EXPECT_EQ(strsave_concat(&var, nullptr), nullptr);
    EXPECT_STREQ(strsave_concat(&var, "x"), "x");
    EXPECT_STREQ(strsave_concat(&var, "yz"), "xyz");
    // The text appended may be the variable's own, which the growth may move.
    for (int i = 0; i < 6; ++i)
        strsave_concat(&var, var);
    EXPECT_EQ(std::string(var), [] {
        std::string s = "xyz";
        for (int i = 0; i < 6; ++i)
            s += s;
        return s;
    }());
    const size_t before = strlen(var);
    strsave_concat(&var, var + before - 2); // its own last two characters
    EXPECT_STREQ(var + before - 2, "yzyz");
    for (char *p : {e, c, ab, var})
        safe_free(p);
}

TEST(Memory, FreesClearTheVariable) {
    char *p = strsave("abc");
    KSSfree(&p);
    EXPECT_EQ(p, nullptr);
    safe_KSSfree(nullptr);
    safe_KSSfree(&p);
    safe_free(nullptr);
}

TEST(Memory, CaseInsensitiveComparisonsTolerateNull) {
    EXPECT_EQ(KSS_strcasecmp(nullptr, nullptr), 0);
    EXPECT_LT(KSS_strcasecmp(nullptr, ""), 0);
    EXPECT_GT(KSS_strcasecmp("", nullptr), 0);
    EXPECT_EQ(KSS_strcasecmp("HeLLo", "hello"), 0);
    EXPECT_LT(KSS_strcasecmp("abc", "abd"), 0);
    EXPECT_EQ(KSS_strncasecmp("ABcx", "abCy", 3), 0);
    EXPECT_NE(KSS_strncasecmp("ABcx", "abCy", 4), 0);
    EXPECT_EQ(KSS_strncasecmp("ab", "AB", 10), 0);
}

namespace {
int failures_left = 0;
void *flaky_malloc(size_t n) {
    if (failures_left > 0) {
        --failures_left;
        return nullptr;
    }
    return malloc(n);
}
int release_calls = 0;
int release_once() {
    return release_calls++ == 0 ? 1 : 0;
}
void *failing_malloc(size_t) {
    return nullptr;
}
} // namespace

TEST(Memory, ReleaseFunctionsAreAskedBeforeGivingUp) {
    register_free_func(&release_once);
    kestrum::raw_malloc = &flaky_malloc;
    failures_left = 1;
    void *p = malloc_or_die(64);
    kestrum::raw_malloc = &malloc;
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(release_calls, 1);
    safe_free(p);
}

TEST(MemoryDeathTest, AllocationFailureEndsTheProcessWithFatalMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kestrum::raw_malloc = &failing_malloc;
            malloc_or_die(12345);
        },
        testing::ExitedWithCode(1), "FATAL: Could not allocate 12345 bytes");
    EXPECT_EXIT(
        {
            kestrum::raw_malloc = &failing_malloc;
            strsave("abc");
        },
        testing::ExitedWithCode(1), "FATAL: Could not allocate 4 bytes");
}

namespace {
// Fails every request larger than a megabyte, as a machine without that much memory would.
void *small_malloc(size_t n) {
    return n > (1u << 20) ? nullptr : malloc(n);
}
} // namespace

// A size computed from counts is taken whole and checked: a request too large for memory or for
// size_t ends the process with the fatal message, never allocates a cut-down block that the
// caller then writes past.
TEST(MemoryDeathTest, LargeAndOverflowingSizesFailCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t beyond_32_bits = (size_t{1} << 32) + 8;
    EXPECT_EXIT(
        {
            kestrum::raw_malloc = &small_malloc;
            malloc_or_die(beyond_32_bits);
        },
        testing::ExitedWithCode(1), "FATAL: Could not allocate 4294967304 bytes");
    EXPECT_EXIT(
        {
            kestrum::raw_malloc = &small_malloc;
            malloc_array_or_die((size_t{1} << 29) + 1, 8);
        },
        testing::ExitedWithCode(1), "FATAL: Could not allocate 4294967304 bytes");
    EXPECT_EXIT(malloc_array_or_die(SIZE_MAX / 4, 8), testing::ExitedWithCode(1),
                "FATAL: Could not allocate [0-9]+ items of 8 bytes");
    EXPECT_EXIT(realloc_array_or_die(nullptr, SIZE_MAX / 2 + 2, 2), testing::ExitedWithCode(1),
                "FATAL: Could not allocate [0-9]+ items of 2 bytes");
}

TEST(Memory, ArraysOfCountsAreZeroFilled) {
    auto *a = static_cast<double *>(malloc_array_or_die(1000, sizeof(double)));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], 0.0) << i;
    a = static_cast<double *>(realloc_array_or_die(a, 2000, sizeof(double)));
    EXPECT_EQ(a[999], 0.0);
    safe_free(a);
}

TEST(Memory, LeakListRecordsNewestFirst) {
    leak_reset();
    void *a = leak_malloc("a.c", 1, 10);
    char *s = leak_strsave("b.c", 2, "xyz");
    EXPECT_EQ(kestrum_test::capture_library_output(leak_print),
              "b.c:2 (4 bytes)\na.c:1 (10 bytes)\n");
    leak_free("a.c", 3, a);
    leak_safe_free("b.c", 4, s);
    EXPECT_EQ(kestrum_test::capture_library_output(leak_print), "");
}

TEST(Memory, UsageLineShowsTotalAndChange) {
    const std::string out = kestrum_test::capture_library_output([] {
        dump_musage("first");
        dump_musage("a label longer than fifteen");
    });
    std::string n = std::to_string(memory_allocated());
    EXPECT_NE(out.find("          first: memory allocated = " + n + " ("), std::string::npos)
        << out;
    EXPECT_NE(out.find(")\na label longer : memory allocated = " + n + " (+0)\n"),
              std::string::npos)
        << out;
}
