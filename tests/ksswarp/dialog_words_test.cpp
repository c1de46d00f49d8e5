// The Rectify dialog's command line for each rectification type, and its byte counts with
// commas.

#include "dialog_words.h"
#include "rectify_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Fills in the fields for all types alike, so one that does not belong to the type, such as the
// rotation in a polynomial run, must not reach the command line. Members not set here keep their
// defaults; fast_transform is on by default, as the optimized case shows.
ksswarp::DialogChoices base(int type) {
    ksswarp::DialogChoices c;
    c.program = "/opt/kestrum/ksswarp";
    c.warp_type = type;
    c.sampling = 1;
    c.rotation = "30";
    c.cell_width = "10";
    c.cell_height = "12.5";
    c.null_value = "0";
    c.datum = "WGS84";
    c.projection = "NUTM56";
    c.tolerance = "0.0000500";
    c.from_path = "/d/in.kss";
    c.to_path = "/d/out.kss";
    return c;
}

TEST(KsswarpDialogWords, EachTypeWritesItsWords) {
    // These words follow the type's own. The null value 0 is written with six decimals, while the
    // cell sizes go through as typed.
    const Words tail{"-snearest", "-w10", "-h12.5", "-n0.000000", "/d/in.kss", "/d/out.kss"};
    struct Case {
        const char *what;
        ksswarp::DialogChoices choices;
        Words type_words;
    };
    std::vector<Case> cases;
    cases.push_back({"polynomial", base(1), {"-tpoly", "-o1"}});
    // The order is written one higher than the choice: 2 gives -o3.
    cases.back().choices.poly_order = 2;
    cases.back().type_words = {"-tpoly", "-o3"};
    cases.push_back({"triangulation with background", base(2), {"-ttri", "-b"}});
    cases.back().choices.background = true;
    cases.push_back({"rotation", base(3), {"-trot", "-r30"}});
    // The blank after NUTM56 is part of the expected word.
    cases.push_back(
        {"map to map, optimized", base(4), {"-tmap", "-pNUTM56 ", "-dWGS84", "-e0.0000500"}});
    cases.push_back({"map to map, exact", base(4), {"-tmap", "-pNUTM56 ", "-dWGS84", "-z"}});
    cases.back().choices.fast_transform = false;
    cases.push_back({"ortho", base(5), {"-tortho"}});
    cases.push_back({"advanced ortho: no type word", base(6), {}});
    for (const Case &c : cases) {
        Words want{"/opt/kestrum/ksswarp"};
        want.insert(want.end(), c.type_words.begin(), c.type_words.end());
        want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(ksswarp::rectify_words(c.choices), want) << c.what;
    }
}

TEST(KsswarpDialogWords, OverwriteNullValueCornersAndEmptyFields) {
    ksswarp::DialogChoices c = base(3);
    c.overwrite = true;
    // The number at the start is taken and the text after it dropped.
    c.null_value = "-9999.5 cells";
    // Only a corner marked as given writes a word: 1 gives -k, 2 gives -l. Seventeen significant
    // digits are enough to read the same double back.
    c.given[1] = true;
    c.corner[1] = 0.123456789012345678;
    c.given[2] = true;
    c.corner[2] = 500100;
    c.cell_height = ""; // an empty field writes no word, which would take the next one
    EXPECT_EQ(
        ksswarp::rectify_words(c),
        (Words{"/opt/kestrum/ksswarp", "-v", "-trot", "-r30", "-snearest", "-w10", "-n-9999.500000",
               "-k0.12345678901234568", "-l500100", "/d/in.kss", "/d/out.kss"}));
}

TEST(KsswarpDialogWords, ByteCountsGroupedByThousands) {
    struct Case {
        // 999 and 1000 lie on either side of the first comma, 4294967296 is one more than 32 bits
        // hold, and the last is the largest 64-bit value.
        unsigned long long value;
        const char *text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {4800000, "4,800,000"},
                 {4294967296ull, "4,294,967,296"},
                 {18446744073709551615ull, "18,446,744,073,709,551,615"}};
    for (const Case &c : cases)
        EXPECT_EQ(ksswarp::grouped_digits(c.value), c.text) << c.value;
}

} // namespace
