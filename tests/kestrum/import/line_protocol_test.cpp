/*
 * Tests the line-based dialogue between the import library and either a terminal or a graphical
 * front end. The same calls serve both: once ix_set_selected_gui has run, messages and prompts are
 * wrapped in keywords such as MESSAGE: or GETVAL:, while answers are parsed in the same way.
 * converse_with_library feeds the answers as input and returns what the library wrote. The
 * selection is shared state, so the fixture clears it around each test, and tests that cover both
 * modes run the terminal part first.
 */
#include "import/ix_state.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrum_test::converse_with_library;

class LineProtocol : public ::testing::Test {
  protected:
    void SetUp() override { kestrum::import::reset_selection(); }
    void TearDown() override { kestrum::import::reset_selection(); }
    static void gui() { ix_set_selected_gui(); }
};

TEST_F(LineProtocol, MessagesAreFramedOnlyForAFrontEnd) {
    // Without a front end the text goes out as it is, and ix_show_text adds nothing.
    EXPECT_EQ(kestrum_test::capture_library_output([] {
                  ix_output_text("Line range is %d to %d\n", 9, 19);
                  ix_show_text();
              }),
              "Line range is 9 to 19\n");
    gui();
    // ix_output_text opens the frame and ix_show_text closes it, so a message is complete for the
    // front end only after both calls.
    EXPECT_EQ(kestrum_test::capture_library_output([] {
                  ix_output_text("two\nlines\n");
                  ix_show_text();
              }),
              "MESSAGE:two\nlines\nENDMSG:\n");
    // A message is cut at 2047 characters.
    std::string longer(3000, 'x');
    // The limit applies to the text without its MESSAGE: prefix. No ENDMSG: follows because
    // ix_show_text is not called.
    EXPECT_EQ(kestrum_test::capture_library_output([&] { ix_output_text("%s", longer.c_str()); }),
              "MESSAGE:" + std::string(2047, 'x'));
}

TEST_F(LineProtocol, ProgressIsWrittenOncePerValue) {
    // A value is compared with the one written just before it, not with all earlier ones: the
    // repeats of 37 and 38 are dropped, yet the 37 after 100 is written again.
    EXPECT_EQ(kestrum_test::capture_library_output([] {
                  for (int p : {37, 37, 38, 38, 38, 100, 37})
                      ix_update_gauge(p);
              }),
              "COMPLETE: 37\rCOMPLETE: 38\rCOMPLETE: 100\rCOMPLETE: 37\r");
}

TEST_F(LineProtocol, YesNoQuestions) {
    // The first character after leading blanks decides, in either case, so "Yonder" is a yes. An
    // empty line also means yes, but a line of blanks, or input that has ended, means no.
    struct Case {
        const char *answer;
        int yes;
    } cases[] = {
        {"YES\n", 1},    {"NO\n", 0},    {"\n", 1},      {"   \n", 0}, {"y\n", 1},
        {"Yonder\n", 1}, {"n\n", 0},     {"maybe\n", 0}, {"", 0},      {"  yes please\r\n", 1},
        {"no", 0},       {"\tYes\n", 1},
    };
    // The terminal goes first because gui() stays in force until TearDown.
    for (bool front_end : {false, true}) {
        if (front_end)
            gui();
        for (const Case &c : cases) {
            int yes = -1;
            std::string out =
                converse_with_library(c.answer, [&] { yes = ix_get_answer("Overwrite?"); });
            EXPECT_EQ(yes, c.yes) << front_end << " '" << c.answer << "'";
            EXPECT_EQ(out, front_end ? "\nSTARTGETYN:Overwrite?\nENDGETYN:\n" : "Overwrite? ");
        }
    }
    // Here line ends count as blanks to skip: "\n\n y" is a yes, whereas ix_get_answer takes an
    // empty line as an answer in itself. Only the first word counts, so "x y" is a no.
    struct Word {
        const char *answer;
        int yes;
    } words[] = {{"YES\n", 1}, {"  yes\n", 1}, {"\n\n y", 1}, {"NO\n", 0}, {"", 0}, {"x y\n", 0}};
    for (const Word &w : words) {
        int yes = -1;
        std::string out =
            converse_with_library(w.answer, [&] { yes = tty_get_answer("Continue?", 1); });
        EXPECT_EQ(yes, w.yes) << w.answer;
        EXPECT_EQ(out, "GETYN: Continue?\n");
    }
    // With 0 as second argument the prompt has no GETYN: keyword, although the front end selected
    // above is still in force.
    EXPECT_EQ(converse_with_library("y\n", [] { EXPECT_EQ(tty_get_answer("Go", 0), 1); }), "Go\n");
}

TEST_F(LineProtocol, Values) {
    // Each getter uses the first word of the line. The numeric ones return -1 when nothing was
    // entered and 0 for a word that is no number. From "+3.75e2" the integer getter stops at the
    // point and gives 3, while the real ones give 375. An integer too large for 32 bits is held at
    // 2147483647.
    struct Case {
        const char *answer;
        int integer;
        double real;
        const char *word; // null: nothing entered
    } cases[] = {
        {"  42  more\n", 42, 42, "42"},
        {"\n", -1, -1, nullptr},
        {"", -1, -1, nullptr},
        {"abc\n", 0, 0, "abc"},
        {"-17\n", -17, -17, "-17"},
        {"+3.75e2 x\n", 3, 375, "+3.75e2"},
        {"99999999999\n", 2147483647, 99999999999.0, "99999999999"},
        {"7", 7, 7, "7"}, // an answer without a line end at the end of input
    };
    for (bool front_end : {false, true}) {
        if (front_end)
            gui();
        const std::string prompt = front_end ? "\nGETVAL:Size\n" : "Size: ";
        for (const Case &c : cases) {
            int i = 0;
            EXPECT_EQ(converse_with_library(c.answer, [&] { i = ix_get_integer("Size"); }), prompt);
            EXPECT_EQ(i, c.integer) << c.answer;
            double d = 0;
            converse_with_library(c.answer, [&] { d = ix_get_double("Size"); });
            EXPECT_DOUBLE_EQ(d, c.real) << c.answer;
            float f = 0;
            converse_with_library(c.answer, [&] { f = ix_get_float("Size"); });
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.real)) << c.answer;
            char *s = nullptr;
            converse_with_library(c.answer, [&] { s = ix_get_string("Size"); });
            auto word = kestrum_test::take(s);
            // A null string stands for nothing entered, which keeps it apart from any word.
            EXPECT_EQ(word.has_value(), c.word != nullptr) << c.answer;
            if (word && c.word)
                EXPECT_EQ(*word, c.word);
        }
    }
}

TEST_F(LineProtocol, WholeLines) {
    char *line = nullptr;
    // Unlike ix_get_string, this keeps the blanks around and between the words and drops only the
    // line end.
    EXPECT_EQ(converse_with_library("  two words \n", [&] { line = ix_get_line("Title"); }),
              " Title: ");
    EXPECT_EQ(kestrum_test::take(line), "  two words ");
    gui();
    EXPECT_EQ(converse_with_library("\n", [&] { line = ix_get_line("Title"); }),
              "\nGETVAL: Title\n");
    // An empty line and ended input both give null, so a caller cannot tell them apart.
    EXPECT_EQ(line, nullptr);
    converse_with_library("", [&] { line = ix_get_line("Title"); });
    EXPECT_EQ(line, nullptr);
    // An answer is cut at 999 characters, and the rest of its line is not taken as an answer.
    std::string longer(1500, 'a');
    converse_with_library(longer + "\n", [&] { line = ix_get_line("Title"); });
    EXPECT_EQ(kestrum_test::take(line), std::string(999, 'a'));
}

TEST_F(LineProtocol, HeaderOffset) {
    int offset = -1;
    // An empty answer selects the default 0 shown in brackets, and the library says so.
    EXPECT_EQ(converse_with_library("\n", [&] { offset = ix_get_header_offset(); }),
              "Please enter the length of the header in bytes [0] : Assuming Header Length is 0\n");
    EXPECT_EQ(offset, 0);
    converse_with_library("512\n", [&] { offset = ix_get_header_offset(); });
    EXPECT_EQ(offset, 512);
    converse_with_library("-4\n", [&] { offset = ix_get_header_offset(); });
    // A negative length is not passed on; it becomes 0 as well.
    EXPECT_EQ(offset, 0);
}

TEST_F(LineProtocol, SizesAreAskedUntilAllArePositive) {
    gui();
    // A result of 0 means that all three sizes are positive, 1 that the input ended first. For
    // "5,5" the two values read are kept, bands stays -1, and the second prompt meets the end of
    // the input.
    struct Case {
        const char *answers;
        int result;
        int lines, cells, bands;
        int prompts;
    } cases[] = {
        {"100,200,3\n", 0, 100, 200, 3, 1},
        {"100,200,3 and more\n", 0, 100, 200, 3, 1},
        {"", 1, -1, -1, -1, 1},    // the front end has gone
        {"5,5\n", 1, 5, 5, -1, 2}, // then the input ends
        // An answer sent before its prompt is discarded with the unread input.
        {"0,200,3\n100,200,3\n", 1, 0, 200, 3, 2},
    };
    for (const Case &c : cases) {
        int32_t lines = -1, cells = -1, bands = -1;
        int result = -1;
        std::string out = converse_with_library(
            c.answers, [&] { result = ix_get_lcb_input("L", &lines, "C", &cells, "B", &bands); });
        EXPECT_EQ(result, c.result) << c.answers;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(bands, c.bands);
        size_t prompts = 0;
        // Moving on by one character rather than by the length of the match also finds a prompt
        // whose leading line end is the last character of the previous one.
        for (size_t at = 0; (at = out.find("\nGETLCB:\n", at)) != std::string::npos; ++at)
            ++prompts;
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << out;
    }
    // Looks at the text between the two prompts: the complaint repeats the values as they were
    // read, so the user can see that the 0 lines caused it.
    std::string out = converse_with_library("0,200,3\n100,200,3\n", [] {
        int32_t lines = -1, cells = -1, bands = -1;
        ix_get_lcb_input("L", &lines, "C", &cells, "B", &bands);
    });
    EXPECT_EQ(out, "\nGETLCB:\nMESSAGE:Require correct line, cell and band numbers before "
                   "continuing.\nEntered values were: lines 0 cells 200 bands 3\n\nGETLCB:\n");
    // Nothing is asked when the sizes are known.
    int32_t lines = 1, cells = 2, bands = 3;
    EXPECT_EQ(converse_with_library(
                  "9,9,9\n",
                  [&] { EXPECT_EQ(ix_get_lcb_input("L", &lines, "C", &cells, "B", &bands), 0); }),
              "");
    // The waiting 9,9,9 would have replaced this value had it been read.
    EXPECT_EQ(lines, 1);
}

TEST_F(LineProtocol, SizesOnATerminal) {
    int32_t lines = -1, cells = -1, bands = -1;
    // A terminal gets three prompts, but the answers may be split over lines in any way: 100 and
    // 200 come from the first line, 3 from the second, and "rest" is ignored.
    std::string out = converse_with_library("100 200\n3 rest\n", [&] {
        EXPECT_EQ(ix_get_lcb_input("Lines: ", &lines, "Cells: ", &cells, "Bands: ", &bands), 0);
    });
    EXPECT_EQ(out, "Lines: Cells: Bands: ");
    EXPECT_EQ(lines, 100);
    EXPECT_EQ(cells, 200);
    EXPECT_EQ(bands, 3);
    lines = cells = bands = -1;
    // Text that is no number ends the questions with 1 instead of asking again.
    converse_with_library(
        "x\n", [&] { EXPECT_EQ(ix_get_lcb_input("L", &lines, "C", &cells, "B", &bands), 1); });
    lines = cells = bands = -1;
    out = converse_with_library("4\n5\n6\n", [&] {
        EXPECT_EQ(tty_get_all_input("a ", &lines, "b ", &cells, "c ", &bands), 0);
    });
    EXPECT_EQ(out, "a b c ");
    EXPECT_EQ(bands, 6);
}

} // namespace
