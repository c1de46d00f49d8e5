#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "test_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Undoes the C escapes of the golden file.
std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Records code with the arguments named by kinds ("s" a text, "d" a number), as the
// golden file's generator filled them in: the i-th argument is "argi" or 40 + i.
int record(int code, const std::string &kinds) {
    std::vector<std::string> texts;
    std::vector<int> nums;
    for (size_t i = 0; i < kinds.size(); ++i) {
        texts.push_back("arg" + std::to_string(i + 1));
        nums.push_back(41 + static_cast<int>(i));
    }
    auto a = [&](size_t i) { return texts[i].c_str(); };
    if (kinds.empty())
        return KSS_setup_error(code);
    if (kinds == "s")
        return KSS_setup_error(code, a(0));
    if (kinds == "d")
        return KSS_setup_error(code, nums[0]);
    if (kinds == "dd")
        return KSS_setup_error(code, nums[0], nums[1]);
    if (kinds == "ds")
        return KSS_setup_error(code, nums[0], a(1));
    if (kinds == "sd")
        return KSS_setup_error(code, a(0), nums[1]);
    if (kinds == "ss")
        return KSS_setup_error(code, a(0), a(1));
    if (kinds == "sds")
        return KSS_setup_error(code, a(0), nums[1], a(2));
    ADD_FAILURE() << "argument kinds not handled: " << kinds;
    return -1;
}

} // namespace

TEST(ErrorState, EmptyBeforeTheFirstError) {
    // Nothing is recorded before the first error of a process.
    kestrum_test::in_fresh_process([] {
        EXPECT_EQ(KSS_error.code, 0);
        EXPECT_STREQ(KSS_error_text(), "");
    });
}

TEST(ErrorState, EveryMessageOfTheTableFormats) {
    std::istringstream golden(kestrum_test::read_file(kestrum_test::data_path("messages.golden")));
    std::string line;
    int checked = 0;
    while (std::getline(golden, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t p1 = line.find('|'), p2 = line.find('|', p1 + 1);
        int code = std::stoi(line.substr(0, p1));
        std::string kinds = line.substr(p1 + 1, p2 - p1 - 1);
        std::string expected = unescape(line.substr(p2 + 1));
        EXPECT_EQ(record(code, kinds), code);
        EXPECT_EQ(KSS_error.code, code);
        EXPECT_EQ(std::string(KSS_error_text()), expected) << "code " << code;
        EXPECT_EQ(KSS_error.text, KSS_error_text());
        ++checked;
    }
    EXPECT_EQ(checked, 194);
    EXPECT_EQ(KSS_errmsg[0], nullptr);
    EXPECT_EQ(KSS_errmsg[129], nullptr);
    EXPECT_EQ(KSS_errmsg[145], nullptr);
    EXPECT_EQ(KSS_errmsg[197], nullptr);
}

TEST(ErrorState, LongMessagesAreCut) {
    std::string big(3000, 'x');
    kss_error::message(big.c_str());
    EXPECT_EQ(strlen(KSS_error_text()), 1023u);
}

TEST(ErrorState, VdsErrorsUseTheCallersFormat) {
    EXPECT_EQ(KSS_setup_vds_error("bad %s %d", "band", 3), 49);
    EXPECT_EQ(KSS_error.code, 49);
    EXPECT_STREQ(KSS_error_text(), "bad band 3");
}

TEST(ErrorState, SystemErrorsAppendTheSystemText) {
    errno = ENOENT;
    EXPECT_EQ(kss_syserror::cannot_open_file("/no/such"), 1);
    std::string expected =
        std::string("Cannot open file \"/no/such\"\nLast system error = ") + strerror(ENOENT);
    EXPECT_EQ(KSS_error_text(), expected);

    char buf[64] = "message\n";
    errno = EACCES;
    append_system_error(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string("message\nLast system error = ") + strerror(EACCES));
    char full[8] = "1234567";
    append_system_error(full, sizeof full);
    EXPECT_STREQ(full, "1234567");
}

// A new message may quote the recorded one (a plug-in passes on what the library said): the
// text is the old one inside the new format, not the format written over the text it reads.
TEST(ErrorState, AMessageMayQuoteTheRecordedOne) {
    struct Case {
        std::function<int()> record;
        int code;
        std::string expected;
    } cases[] = {
        {[] { return kss_error::cannot_open_file(KSS_error_text()); }, 1,
         "Cannot open file \"first words of the old message\""},
        {[] { return kss_error::internal_error(KSS_error.text); }, 12,
         "Internal error: \"first words of the old message\""},
        {[] { return KSS_setup_vds_error("%s, then %s", KSS_error_text(), "more"); }, 49,
         "first words of the old message, then more"},
        {[] { return KSS_setup_error_text(24, KSS_error_text() + 6); }, 24,
         "words of the old message"},
        {[] {
             errno = ENOENT;
             return kss_syserror::cannot_open_file(KSS_error_text());
         },
         1,
         std::string("Cannot open file \"first words of the old message\"\nLast system error = ") +
             strerror(ENOENT)},
    };
    for (const Case &c : cases) {
        KSS_setup_error_text(24, "first words of the old message");
        EXPECT_EQ(c.record(), c.code);
        EXPECT_EQ(KSS_error_text(), c.expected);
    }
}

TEST(ErrorState, OutputErrorPrintsThreeLines) {
    kss_error::environment_variable_not_set("KSMTMP");
    EXPECT_EQ(kestrum_test::capture_library_errors(KSS_output_error),
              "KSS Error:\n    28\n    Environment variable \"KSMTMP\" not set\n");
}

TEST(ErrorState, DiagnosticPrintsGoToTheErrorStreamAtOnce) {
    for (int (*print)(const char *, ...) : {&KSS_error_vprintf, &ksm_dbugprintf}) {
        int n = -1;
        EXPECT_EQ(kestrum_test::capture_library_errors([&] { n = print("%s=%d\n", "x", 7); }),
                  "x=7\n");
        EXPECT_EQ(n, 4);
        EXPECT_EQ(print(nullptr), 0);
    }
}

TEST(ErrorState, ConstructedMessagesAreCopies) {
    char *msg = nullptr;
    kss_error::cannot_find_directory("/x");
    char *r = construct_errmsg(&msg, "%s", KSS_error_text());
    EXPECT_EQ(r, msg);
    kss_error::kestrum_not_set();
    EXPECT_STREQ(msg, "Cannot find directory: \"/x\"");
    safe_free(msg);
    errno = EPERM;
    construct_system_errmsg(&msg, "open %s", "f");
    EXPECT_EQ(std::string(msg), std::string("open f\nLast system error = ") + strerror(EPERM));
    safe_free(msg);
}

// Writers record one of two messages at once while a reader, holding the same lock that recording
// takes, checks that the code and the text it sees always belong together. The reader's first
// look comes before any writer records, from a state that is one of the two whatever earlier
// tests recorded.
TEST(ErrorState, ConcurrentRecordingKeepsCodeAndTextTogether) {
    kss_error::cannot_open_file("odd");
    std::atomic<bool> done{false}, looked{false};
    int mismatches = 0, seen = 0;
    std::thread reader([&] {
        while (!done.load() || seen == 0) {
            kestrum::MutexGuard lock(csect);
            std::string text = KSS_error_text();
            int code = KSS_error.code;
            ++seen;
            if (!(code == KSS_ERR_CANNOT_OPEN_FILE && text == "Cannot open file \"odd\"") &&
                !(code == KSS_ERR_CANNOT_FIND_DIRECTORY &&
                  text == "Cannot find directory: \"even, with a longer name\""))
                ++mismatches;
            looked = true;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([t, &looked] {
            while (!looked.load())
                std::this_thread::yield();
            for (int i = 0; i < 4000; ++i) {
                if (t % 2)
                    kss_error::cannot_open_file("odd");
                else
                    kss_error::cannot_find_directory("even, with a longer name");
            }
        });
    }
    for (auto &th : writers)
        th.join();
    done = true;
    reader.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(mismatches, 0) << "of " << seen << " looks";
}
