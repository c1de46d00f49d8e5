#pragma once
// The tagged lines a program run by a front end writes on its standard output, and the lines of
// its standard error, as the front end reads them: bytes come in as the pipes give them, complete
// lines come out. No window is touched here.
//
// A line ends at a line feed or a carriage return; the terminator belongs to the line. Text that
// reaches LineRules::longest_line without a terminator is passed on in pieces as plain text.
#include <cstddef>
#include <string>

namespace front_end_kit {

enum class Question { none, value, yes_no, lines_cells_bands };

// How one front end reads: the two front ends differ in their buffers and in how the blocks of
// message and question text end.
struct LineRules {
    std::size_t read_size;    // bytes one read takes at the most
    std::size_t longest_line; // unterminated text this long is passed on as plain text
    bool carried_takes_room;  // the carried bytes share the read buffer: the next read is smaller
    // Every question tag ends an open message block, "STARTGETYN:" shows nothing by itself, and
    // plain text joins an open question block before a message block, carriage returns blanked.
    // Otherwise plain text joins a message block first, as it came.
    bool questions_end_messages;
};

// Where the examined lines go.
class LineSink {
  public:
    virtual ~LineSink() = default;
    virtual void progress(int percent) = 0;         // "COMPLETE:", clamped to 0 ... 100
    virtual void text(const std::string &text) = 0; // appended to the progress text
};

class TaggedLineReader {
  public:
    explicit TaggedLineReader(const LineRules &rules) : rules_(rules) {}
    // Bytes the next read may take (0 while a full buffer waits to be examined).
    std::size_t room() const;
    void add(const char *bytes, std::size_t count) { pending_.append(bytes, count); }
    // Examines the complete lines read so far, in order, up to the first question, which it
    // returns (its prompt in prompt()); the lines after a question stay for the next call.
    Question examine(LineSink &sink);
    // Forgets the carried bytes and every open block (a new run).
    void reset() { *this = TaggedLineReader(rules_); }

    const std::string &prompt() const { return prompt_; }
    // The text of the message block ("MESSAGE:" lines), shown with the end notices.
    std::string &message() { return message_; }
    bool message_seen() const { return message_seen_; }
    const std::string &pending() const { return pending_; }
    const LineRules &rules() const { return rules_; }

  private:
    Question line(const std::string &line, LineSink &sink);
    void plain(const std::string &line, LineSink &sink);
    void question_tag() {
        if (rules_.questions_end_messages)
            message_open_ = false;
    }

    LineRules rules_;
    std::string pending_;
    std::string prompt_;
    std::string message_;
    std::string question_;
    bool message_open_ = false;
    bool question_open_ = false;
    bool message_seen_ = false;
};

// The standard error side: complete lines of each read, the unterminated rest carried.
class ErrorLines {
  public:
    explicit ErrorLines(const LineRules &rules) : rules_(rules) {}
    std::size_t room() const;
    // The complete lines the bytes finish (with the carried part before them).
    std::string add(const char *bytes, std::size_t count);
    // Takes the carried part.
    std::string take_rest();
    void reset() { pending_.clear(); }

  private:
    LineRules rules_;
    std::string pending_;
};

// The text without leading and trailing white space.
std::string stripped(const std::string &text);

} // namespace front_end_kit
