// The import front end's rules without a window: the tagged-line reader, the command line, the
// import program's argument list and the raw-raster set-up values.
#include "command_line.h"
#include "tagged_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace importgui;

namespace {

// Gauge values stay in order and all text runs together, so a case can state its whole expected
// output in one string.
struct Log : LineSink {
    std::vector<int> gauge;
    std::string shown;
    void progress(int percent) override { gauge.push_back(percent); }
    void text(const std::string &t) override { shown += t; }
};

// Examines only once, so it returns the first question at most and whatever follows stays in the
// reader. It does not look at r.room(); the long-line test cuts its pieces to that size itself.
Question feed(TaggedLineReader &r, Log &log, const std::string &bytes) {
    r.add(bytes.data(), bytes.size());
    return r.examine(log);
}

} // namespace

TEST(TaggedLines, ProgressMessagesAndPlainText) {
    // Percentages are held to 0 to 100: 250 gives 100 and -3 gives 0. A MESSAGE after ENDMSG
    // starts a new message, so "old" is shown but only "new" is kept, while a plain line before
    // any ENDMSG still joins the message.
    struct Case {
        std::vector<std::string> reads;
        std::vector<int> gauge;
        std::string text;
        std::string message;
    } cases[] = {
        {{"COMPLETE: 45\r"}, {45}, "", ""},
        {{"COMPLETE:\n"}, {0}, "", ""},
        {{"COMPLETE: 250\rCOMPLETE: -3\r"}, {100, 0}, "", ""},
        // A line split over two reads is examined once, whole.
        {{"COMPL", "ETE: 7\r"}, {7}, "", ""},
        // MESSAGE lines without ENDMSG between them make one message.
        {{"MESSAGE:first\nMESSAGE:second\n"}, {}, "first\nsecond\n", "first\nsecond\n"},
        {{"MESSAGE:old\nENDMSG:\nMESSAGE:new\n"}, {}, "old\nnew\n", "new\n"},
        // A running counter rewritten in place: the carriage return shows as a blank.
        {{"counted 10\r"}, {}, "counted 10 ", ""},
        {{"MESSAGE:a\nplain\n"}, {}, "a\nplain\n", "a\nplain\n"},
    };
    for (const Case &c : cases) {
        // Each case needs its own reader, since an unfinished line and the message both carry over
        // from one read to the next.
        TaggedLineReader r;
        Log log;
        for (const std::string &read : c.reads)
            EXPECT_EQ(feed(r, log, read), Question::none) << c.reads[0];
        EXPECT_EQ(log.gauge, c.gauge) << c.reads[0];
        EXPECT_EQ(log.shown, c.text) << c.reads[0];
        EXPECT_EQ(r.message(), c.message) << c.reads[0];
    }
}

TEST(TaggedLines, QuestionsStopTheReadingUntilAnswered) {
    TaggedLineReader r;
    Log log;
    // A yes/no question of three lines is asked once, with all three; what follows waits.
    EXPECT_EQ(feed(r, log, "\nSTARTGETYN:Line one\nLine two\nLine three\nENDGETYN:\nCOMPLETE: 9\r"),
              Question::yes_no);
    // The prompt loses the tags but keeps the line ends.
    EXPECT_EQ(r.prompt(), "Line one\nLine two\nLine three\n");
    EXPECT_TRUE(log.gauge.empty());
    // No bytes are added here: this call goes on behind the question and finds the COMPLETE line
    // that came in the same read.
    EXPECT_EQ(r.examine(log), Question::none);
    EXPECT_EQ(log.gauge, std::vector<int>{9});

    // The prompt is all that follows the colon, so the blank before "Overwrite?" stays. Tags are
    // matched by case, which makes "getval:" plain text.
    struct Case {
        const char *line;
        Question question;
        const char *prompt;
    } cases[] = {{"GETYN: Overwrite?\n", Question::yes_no, " Overwrite?\n"},
                 {"GETVAL:Enter the zone\n", Question::value, "Enter the zone\n"},
                 {"GETINT:Count\n", Question::value, "Count\n"},
                 {"GETLCB:\n", Question::lines_cells_bands, ""},
                 {"getval:lower case is text\n", Question::none, ""}};
    for (const Case &c : cases) {
        // With a new reader for each line, a prompt left from the line before cannot satisfy the
        // check.
        TaggedLineReader q;
        Log l;
        EXPECT_EQ(feed(q, l, c.line), c.question) << c.line;
        EXPECT_EQ(q.prompt(), c.prompt) << c.line;
    }
    // A question closes the message block: later text is not the message's.
    TaggedLineReader m;
    EXPECT_EQ(feed(m, log, "MESSAGE:kept\nGETVAL:x\n"), Question::value);
    EXPECT_EQ(feed(m, log, "after\n"), Question::none);
    EXPECT_EQ(m.message(), "kept\n");
}

TEST(TaggedLines, LinesLongerThanTheBufferPassInPieces) {
    TaggedLineReader r;
    Log log;
    const std::string long_line(5000, 'x');
    std::size_t done = 0;
    while (done < long_line.size()) {
        const std::size_t room = r.room();
        // Without room the piece would be empty and this loop would never end, so the test stops
        // here.
        ASSERT_GT(room, 0u) << "a full buffer must never look like the end of the output";
        const std::size_t n = std::min(room, long_line.size() - done);
        feed(r, log, long_line.substr(done, n));
        done += n;
    }
    // The line feed ends the long line, so the tag after it must be recognised as the start of a
    // new one.
    feed(r, log, "\nCOMPLETE: 3\r");
    EXPECT_EQ(log.shown, long_line + "\n");
    EXPECT_EQ(log.gauge, std::vector<int>{3});

    ErrorLines e;
    std::string lines;
    // The line has no end, so the check below joins what add returned to the carried rest. It
    // holds however the bytes are divided between the two, as long as none is lost or repeated.
    for (std::size_t at = 0; at < long_line.size(); at += kLineBuffer - 1)
        lines += e.add(long_line.data() + at, std::min(kLineBuffer - 1, long_line.size() - at));
    EXPECT_EQ(lines + e.take_rest(), long_line);
}

TEST(ErrorStream, CompleteLinesAndTheCarriedRest) {
    ErrorLines e;
    EXPECT_EQ(e.add("one\ntw", 6), "one\n");
    EXPECT_EQ(e.add("o\nthr", 5), "two\n");
    EXPECT_EQ(e.take_rest(), "thr");
    // Taking the rest also empties it, so a second call gives nothing.
    EXPECT_EQ(e.take_rest(), "");
}

namespace {

struct Parsed {
    int status;
    Settings settings;
    std::string err;
};

Parsed parse(std::vector<std::string> words) {
    // The program name goes in front here, so callers list only what follows it. This must come
    // before the pointers are collected, because an insert can move the strings.
    words.insert(words.begin(), "importgui");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    Parsed p;
    p.settings.own_name = "importgui";
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *err = open_memstream(&buffer, &size);
    p.status = parse_command_line(static_cast<int>(words.size()), argv.data(), &p.settings, err);
    // Closing the stream makes the buffer and its size valid; the text is then copied and the
    // buffer freed.
    std::fclose(err);
    p.err = buffer ? buffer : "";
    free(buffer);
    return p;
}

} // namespace

TEST(CommandLine, SwitchesAndTheirErrors) {
    Parsed p = parse({"-Z", "-e", "imp_bil"});
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find("importgui: Illegal switch 'Z'.\nimportgui: Usage: importgui [switches] "
                         "-e import_program\n"),
              std::string::npos)
        << p.err;
    p = parse({"-v"});
    EXPECT_EQ(p.status, 1);
    // A search from the end limited to position 0 matches only at the very start, so the error
    // must come before the usage text.
    EXPECT_EQ(p.err.rfind("importgui: No import program to execute, need -e switch\n"
                          "importgui: Usage: ",
                          0),
              0u)
        << p.err;

    // Of "LZB" the unknown Z is reported and dropped and the parse still succeeds. -V and -H add
    // up in either order without doubling a letter: -V with L gives "LCB", DP with -V gives
    // "DPLCB". For -i, "hdr_bil" and "HDR" give 40, but the mixed "Hdr" gives 36, as when -i is
    // absent.
    struct Case {
        std::vector<std::string> words;
        std::string hidden;
        int chooser;
        const char *err;
    } cases[] = {
        {{"-H", "LZB", "-e", "imp_x"}, "LB", 36, "importgui: Illegal switch 'Z' for -H switch\n"},
        {{"-V", "-e", "imp_x"}, "LCB", 36, ""},
        {{"-V", "-H", "L", "-e", "imp_x"}, "LCB", 36, ""},
        {{"-H", "DP", "-V", "-e", "imp_x"}, "DPLCB", 36, ""},
        {{"-i", "hdr_bil", "-e", "imp_x"}, "", 40, ""},
        {{"-i", "HDR", "-e", "imp_x"}, "", 40, ""},
        {{"-i", "Hdr", "-e", "imp_x"}, "", 36, ""},
    };
    for (const Case &c : cases) {
        p = parse(c.words);
        EXPECT_EQ(p.status, 0) << c.words[0];
        EXPECT_EQ(p.settings.hidden, c.hidden) << c.words[0];
        EXPECT_EQ(p.settings.input_chooser, c.chooser) << c.words[1];
        // The whole error text is compared, so the cases with an empty string also prove that
        // nothing was printed.
        EXPECT_EQ(p.err, c.err) << c.words[0];
    }
    p = parse({"-g", "-g", "-v", "-C", "conf", "-d", "Title", "-e", "imp_bil", "in", "out"});
    // Each -g raises the level by one.
    EXPECT_EQ(p.settings.debug, 2);
    EXPECT_TRUE(p.settings.verbose && p.settings.has_configuration && p.settings.raw());
    EXPECT_EQ(p.settings.input, "in");
    EXPECT_EQ(p.settings.output, "out");
}

TEST(ImportArguments, OrderAndConditions) {
    Settings s;
    s.program = "fake_import";
    s.debug = 2;
    FormValues f;
    f.verbose = true;
    f.lines = " 1-10 ";
    f.bands = "1,3";
    f.datum = "WGS84";
    f.projection = "NUTM33";
    f.input = "IN";
    f.output = "OUT";
    // Default set-up values; they add nothing to the lists of the programs that are not raw.
    const SetupValues none;
    // Joins the words with blanks and writes an empty one as '', so that an empty argument can be
    // seen in the expected text.
    auto joined = [](const std::vector<std::string> &a) {
        std::string s;
        for (const std::string &w : a)
            s += (s.empty() ? "" : " ") + (w.empty() ? std::string("''") : w);
        return s;
    };
    EXPECT_EQ(joined(import_arguments(s, f, none)),
              "fake_import -x -v -gg -l 1-10 -b 1,3 -D WGS84 -P NUTM33 IN OUT");
    // The datum "raw" gives no -D and an empty projection no -P, while the empty output name is
    // still passed to hold its place.
    f.datum = "raw";
    f.projection = "";
    f.overwrite = true;
    f.table_of_contents = true;
    f.output = "";
    EXPECT_EQ(joined(import_arguments(s, f, none)),
              "fake_import -w -x -v -gg -t -l 1-10 -b 1,3 IN ''");
    Settings arc;
    arc.program = "imp_arccover";
    arc.has_mode = true;
    arc.mode = "ARCS";
    arc.vector = true;
    // With D hidden, the datum set below is left out of the list. The raw import further down
    // hides nothing and gets -D WGS84 from the same form.
    arc.hidden = "D";
    FormValues g;
    g.datum = "WGS84";
    g.input = "cover";
    g.output = "out.ksv";
    EXPECT_EQ(joined(import_arguments(arc, g, none)),
              "imp_arccover -x -m ARCS -W 0.000000 -V cover out.ksv");

    // The name is in capitals here and still counts as a raw import, which is what brings in the
    // switches from the set-up values.
    Settings raw;
    raw.program = "IMP_BIL";
    SetupValues v;
    SetupFields fields;
    fields.lines = "512";
    fields.cells = "512";
    fields.bands = "3";
    fields.header_offset = "0";
    fields.null_value = "NONE";
    // An empty string means the fields were accepted and v is filled. The sizes become -i, -j and
    // -k; a header offset of 0 gives no -S and the null value NONE no -n, but the byte order is
    // passed even when it is 0.
    ASSERT_EQ(accept_setup(fields, &v), "");
    EXPECT_EQ(joined(import_arguments(raw, g, v)),
              "IMP_BIL -x -D WGS84 -d 2 -i 512 -j 512 -k 3 -o 0 cover out.ksv");
    fields.header_offset = "128";
    fields.null_value = "-9999";
    fields.byte_order_member = 1;
    ASSERT_EQ(accept_setup(fields, &v), "");
    EXPECT_EQ(joined(import_arguments(raw, g, v)),
              "IMP_BIL -x -D WGS84 -d 2 -i 512 -j 512 -k 3 -S 128 -n -9999 -o 1 cover out.ksv");
    // v still holds the offset 128, but the list for this program has no -S; the other set-up
    // switches stay the same.
    raw.program = "imp_bip8";
    EXPECT_EQ(joined(import_arguments(raw, g, v)),
              "imp_bip8 -x -D WGS84 -d 2 -i 512 -j 512 -k 3 -n -9999 -o 1 cover out.ksv");
    // Typed names that begin with "-" stay file names for the child.
    g.input = "-w";
    // The blanks must go before the name is tested for "-": " -t.kss " becomes "-t.kss" and then
    // "./-t.kss".
    g.output = " -t.kss ";
    EXPECT_EQ(joined(import_arguments(arc, g, none)),
              "imp_arccover -x -m ARCS -W 0.000000 -V ./-w ./-t.kss");
}

TEST(SetupValues, AcceptedTextsAndRefusals) {
    // An empty refusal does not mean complete: "0512" is accepted, yet its leading zero leaves the
    // values incomplete. The reverse holds for the offset "-8", which is refused although the
    // three sizes are complete. As null value, "none" is kept as typed and " -9999 " is trimmed,
    // while an empty text or a word such as "missing" becomes "NONE".
    struct Case {
        const char *lines, *cells, *bands, *offset, *null_value;
        const char *refusal;
        const char *accepted_null;
        bool complete;
    } cases[] = {
        {"512", "512", "3", "0", "NONE", "", "NONE", true},
        {"0512", "512", "3", "0", "", "", "NONE", false},
        {"512", "512", "3", "0", "none", "", "none", true},
        {"512", "512", "3", "0", "missing", "", "NONE", true},
        {"512", "512", "3", "0", " -9999 ", "", "-9999", true},
        {"0", "512", "3", "0", "",
         "Number of lines in dataset must be positive - please re-enter "
         "this value",
         "NONE", false},
        {"5", "x", "3", "0", "",
         "Number of cells in dataset must be positive - please re-enter "
         "this value",
         "NONE", false},
        {"5", "5", "-1", "0", "",
         "Number of bands in dataset must be positive - please re-enter "
         "this value",
         "NONE", false},
        {"5", "5", "5", "-8", "", "Header offset cannot be negative - please re-enter this value",
         "NONE", true},
    };
    for (const Case &c : cases) {
        SetupFields f;
        // Index 6 must come out as the data type "8" in every case, the refused ones included.
        f.data_type_index = 6;
        f.lines = c.lines;
        f.cells = c.cells;
        f.bands = c.bands;
        f.header_offset = c.offset;
        f.null_value = c.null_value;
        // New for each case, so the values checked below can only come from this one call.
        SetupValues v;
        EXPECT_EQ(accept_setup(f, &v), c.refusal) << c.lines << c.cells << c.bands;
        EXPECT_EQ(v.data_type, "8");
        EXPECT_EQ(v.null_value, c.accepted_null) << c.null_value;
        EXPECT_EQ(v.complete(), c.complete) << c.lines << c.cells << c.bands;
    }
}
