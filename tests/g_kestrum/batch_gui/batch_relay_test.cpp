// SYSTEM ... STATUS: its command words and the result of its child.
#include "be_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kQuote = "Command argument does not have a matching quote";

TEST(BatchRelay, CommandLinesSplitIntoWords) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {"prog \"a b\" c", {"prog", "a b", "c"}, ""},
        {"  prog   x  ", {"prog", "x"}, ""},
        {"prog \"\" y", {"prog", "", "y"}, ""},
        {"prog \"a b\"c", {"prog", "a b", "c"}, ""},
        // Only a last word that is exactly "&" is dropped.
        {"prog x &", {"prog", "x"}, ""},
        {"prog a&b", {"prog", "a&b"}, ""},
        {"prog & x", {"prog", "&", "x"}, ""},
        {"prog \"a b", {}, kQuote},
        {"prog a\"b", {}, kQuote},
        {"prog \"x\" \"", {}, kQuote},
        {"", {}, ""},
    };
    for (const Case &c : cases) {
        const BeCommandWords got = be_relay_split(c.line.c_str());
        EXPECT_EQ(got.words, c.words) << c.line;
        EXPECT_EQ(got.error, c.error) << c.line;
    }
    // Twenty words start; twenty-one are refused instead of losing the rest.
    std::string twenty = "p", more;
    for (int i = 1; i < 20; i++)
        twenty += " w" + std::to_string(i);
    EXPECT_EQ(be_relay_split(twenty.c_str()).words.size(), 20u);
    EXPECT_EQ(be_relay_split((twenty + " &").c_str()).words.size(), 20u);
    const BeCommandWords over = be_relay_split((twenty + " last").c_str());
    EXPECT_TRUE(over.words.empty());
    EXPECT_EQ(over.error, "Command has more than 20 words");
}

TEST(BatchRelay, SuccessNeedsFullProgressAndExitZero) {
    struct Case {
        int percent, status;
        bool kill;
        int rcode;
        std::string text;
    } cases[] = {
        {100, 0, false, 0, "Batch system call finished successfully\n"},
        {50, 0, false, 1, "Batch system call terminated abnormally\n"},
        {-1, 0, false, 1, "Batch system call terminated abnormally\n"},
        {100, 2, false, 1, "Batch system call terminated abnormally\n"},
        {50, -1, true, 1, "Batch system call stopped by user\n"},
        {100, -1, true, 1, "Batch system call stopped by user\n"},
    };
    for (const Case &c : cases) {
        const BeRelayOutcome got = be_relay_outcome(c.percent, c.status, c.kill);
        EXPECT_EQ(got.rcode, c.rcode) << c.percent << " " << c.status;
        EXPECT_EQ(got.text, c.text) << c.percent << " " << c.status;
    }
}

} // namespace
