// The export front end's rules without a window: the protocol reader, the command line and the
// export program's argument list.
#include "command_line.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace exportgui;

namespace {

// Percentages are kept in order of arrival and text is joined into one string, so the checks
// depend on what was reported and not on how many calls brought it.
struct Recorder : LineSink {
    std::vector<int> percents;
    std::string shown;
    void progress(int p) override { percents.push_back(p); }
    void text(const std::string &t) override { shown += t; }
};

// Feeds the text in reads of n bytes, examining after each; the questions met, with prompts.
std::vector<std::string> feed(ProtocolReader &r, Recorder &sink, const std::string &text,
                              std::size_t n) {
    // Each entry is the question's number, a colon and the prompt. The prompt is copied before the
    // next examine call, which may meet another question.
    std::vector<std::string> questions;
    // n must be greater than zero, or the position never moves on.
    for (std::size_t at = 0; at < text.size(); at += n) {
        r.add(text.data() + at, std::min(n, text.size() - at));
        // One read can hold several questions and examine returns at each, so it is called until
        // it finds none; only then are more bytes added.
        for (Question q; (q = r.examine(sink)) != Question::none;)
            questions.push_back(std::to_string(static_cast<int>(q)) + ":" + r.prompt());
    }
    return questions;
}

// Results come back through the three pointers. The words are taken by value because argv needs
// writable characters that outlive the parse.
std::vector<std::string> parse(std::vector<std::string> words, Settings *s, int *status,
                               std::string *messages) {
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // The closing null pointer is not counted in the argument count passed below, just as for
    // main.
    argv.push_back(nullptr);
    s->own_name = "exportgui";
    char *buf = nullptr;
    std::size_t len = 0;
    FILE *err = open_memstream(&buf, &len);
    *status = parse_command_line(static_cast<int>(words.size()), argv.data(), s, err);
    // The stream must be closed before buf is read: open_memstream sets the buffer and its length
    // only on a flush or close.
    std::fclose(err);
    *messages = buf;
    // open_memstream allocates the buffer and leaves it to the caller, so it is freed once the
    // text has been copied.
    std::free(buf);
    return {};
}

} // namespace

TEST(ExportguiProtocol, TagsStatesAndPieces) {
    const std::string text = "COMPLETE: 42\rMESSAGE:first\nmore\nENDMSG:\nplain\n"
                             "STARTGETYN:Overwrite\nit?\nENDGETYN:\nGETVAL:Lines?\nGETINT:N\n"
                             "GETYN:Sure?\nGETLCB:\nCOMPLETE:\r";
    // The text is 134 bytes long. Reads of 1 and 3 bytes cut through the tags, while 254 and 4096
    // each deliver everything at once; the results must be the same.
    for (std::size_t n : {1, 3, 254, 4096}) {
        SCOPED_TRACE(n);
        ProtocolReader r;
        Recorder sink;
        const auto q = feed(r, sink, text, n);
        // STARTGETYN and GETYN both give 2, GETVAL and GETINT both give 1, and GETLCB gives 3 with
        // an empty prompt.
        EXPECT_EQ(q, (std::vector<std::string>{"2:Overwrite\nit?\n", "1:Lines?\n", "1:N\n",
                                               "2:Sure?\n", "3:"}));
        // A COMPLETE tag without a number counts as 0.
        EXPECT_EQ(sink.percents, (std::vector<int>{42, 0}));
        // ENDMSG closes the block, so "plain" is shown but is not part of the message, and the
        // later questions leave the message as it was.
        EXPECT_EQ(r.message(), "first\nmore\n");
        EXPECT_NE(sink.shown.find("first\nmore\nplain\nOverwrite\nit?\n"), std::string::npos);
        EXPECT_TRUE(r.pending().empty());
    }
}

TEST(ExportguiProtocol, LongLinesAreTakenWhole) {
    const std::string prompt(1000, 'p');
    ProtocolReader r;
    Recorder sink;
    // The read size is the room of the still empty reader, taken once before the first add.
    const auto q =
        feed(r, sink, "GETVAL:" + prompt + "\nMESSAGE:" + std::string(600, 'm') + "\n", r.room());
    // An assertion that ends the test, since q[0] is read next.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], "1:" + prompt + "\n");
    EXPECT_EQ(r.message(), std::string(600, 'm') + "\n");
    // Without a line end the part stays pending; the error side likewise.
    r.add("COMPL", 5);
    EXPECT_EQ(r.examine(sink), Question::none);
    EXPECT_EQ(r.pending(), "COMPL");
    ErrorLines e;
    // The unfinished "tw" is carried over and comes out with the next piece as "two\r"; a carriage
    // return ends a line here too.
    EXPECT_EQ(e.add("one\ntw", 6), "one\n");
    EXPECT_EQ(e.add("o\rthree", 7), "two\r");
    EXPECT_EQ(e.take_rest(), "three");
}

TEST(ExportguiCommandLine, SwitchesAndHiddenGroups) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string hidden, message;
    };
    // A wrong letter after -H is reported and dropped, but the parse still succeeds. -V adds L, C
    // and B, skipping those already there: "CD" becomes "CDLB".
    const Case cases[] = {
        {{"exportgui", "-H", "LT", "-e", "exp_pnm"}, 0, "LT", ""},
        {{"exportgui", "-H", "X", "-e", "exp_pnm"},
         0,
         "",
         "exportgui: Ilegal switch 'X' for -H switch\n"},
        {{"exportgui", "-V", "-e", "exp_pnm"}, 0, "LCB", ""},
        {{"exportgui", "-H", "CD", "-V", "-e", "exp_pnm"}, 0, "CDLB", ""},
        {{"exportgui", "-v"}, 1, "", "exportgui: No export program to execute, need -e switch\n"},
        {{"exportgui", "-p", "-e", "exp_pnm"}, 1, "", "exportgui: Illegal switch 'p'.\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &w : c.words)
            line += w + " ";
        SCOPED_TRACE(line);
        Settings s;
        int status = -1;
        std::string messages;
        parse(c.words, &s, &status, &messages);
        EXPECT_EQ(status, c.status);
        if (status == 0)
            EXPECT_EQ(s.hidden, c.hidden);
        // Only the start is compared, because the usage text may follow. An empty expected message
        // matches any output.
        EXPECT_EQ(messages.compare(0, c.message.size(), c.message), 0) << messages;
        if (status != 0)
            EXPECT_NE(messages.find("Usage: exportgui [switches] -e export_program"),
                      std::string::npos);
    }
}

TEST(ExportguiCommandLine, ArgumentsOfTheExport) {
    Settings s;
    int status = -1;
    std::string messages;
    parse({"exportgui", "-g", "-g", "-e", "exp_pnm", "rgb.alg", "out.ppm"}, &s, &status, &messages);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(s.input, "rgb.alg");
    EXPECT_EQ(s.output, "out.ppm");
    FormValues f;
    f.dataset = "rgb.alg";
    f.output = "out.ppm";
    // Blanks alone count as no entry, so no switch for lines appears; the cells are trimmed to
    // "1-20".
    f.lines = "   ";
    f.cells = " 1-20 ";
    EXPECT_EQ(export_arguments(s, f), (std::vector<std::string>{"exp_pnm", "-x", "-gg", "-c",
                                                                "1-20", "rgb.alg", "out.ppm"}));
    f.overwrite = f.verbose = f.table_of_contents = true;
    // An empty output name is still passed, as an empty last argument, so the input keeps its
    // place.
    f.output.clear();
    f.cells.clear();
    f.tape_size = "100";
    EXPECT_EQ(export_arguments(s, f), (std::vector<std::string>{"exp_pnm", "-w", "-x", "-v", "-gg",
                                                                "-t", "-s", "100", "rgb.alg", ""}));
    Settings arc;
    parse({"exportgui", "-m", "ARCS", "-o", "x", "-e", "exp_arccover"}, &arc, &status, &messages);
    FormValues g;
    // The test sets neither 6 nor "double", so both are defaults; the exp_pnm lists above do not
    // carry them.
    EXPECT_EQ(export_arguments(arc, g),
              (std::vector<std::string>{"exp_arccover", "-x", "-m", "ARCS", "-n", "6", "-p",
                                        "double", "-o", "x", "", ""}));
    // Names that begin with "-" stay file names for the child.
    g.dataset = "-v.alg";
    g.output = "-w";
    EXPECT_EQ(export_arguments(arc, g),
              (std::vector<std::string>{"exp_arccover", "-x", "-m", "ARCS", "-n", "6", "-p",
                                        "double", "-o", "x", "./-v.alg", "./-w"}));
}
