// The tip-of-the-day file reader.
#include "tips_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> read(const std::string &text) {
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    auto tips = ksmguig::tips_read(f);
    std::fclose(f);
    return tips;
}

TEST(TipsFile, LinesThatAreNotTips) {
    struct Case {
        const char *text;
        std::vector<std::string> tips;
    };
    const Case cases[] = {
        {"# comment\nOne.\n\nTwo.\n", {"One.\n", "Two.\n"}},
        {"# comment\r\nOne.\r\n\r\nTwo.\r\nThree.\r\n", {"One.\n", "Two.\n", "Three.\n"}},
        {"\rhidden\nshown\r", {"shown\n"}}, // a leading carriage return; a lone one at the end
        {"last without line feed", {"last without line feed"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.text), c.tips) << c.text;
}

TEST(TipsFile, AtMost501TipsOfAtMost499Bytes) {
    std::string text;
    for (int k = 0; k < 600; ++k)
        text += "tip " + std::to_string(k) + "\n";
    auto tips = read(text);
    ASSERT_EQ(tips.size(), 501u);
    EXPECT_EQ(tips.back(), "tip 500\n");
    // A long line is read in pieces, each a tip.
    tips = read(std::string(600, 'x') + "\n");
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0].size(), 499u);
    EXPECT_EQ(tips[1], std::string(101, 'x') + "\n");
}

} // namespace
