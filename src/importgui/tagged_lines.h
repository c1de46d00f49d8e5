#pragma once
// The tagged lines an import program writes on its standard output, and the lines of its
// standard error, as the front end reads them: bytes come in as the pipes give them, complete
// lines come out. No window is touched here.
//
// A line ends at a line feed or a carriage return; the terminator belongs to the line. A line
// that fills the whole read buffer without a terminator is passed on in pieces as plain text.
#include <cstddef>
#include <string>

namespace importgui {

// The size of each read buffer; a read takes at most one byte less than it, minus what is
// carried from the last read.
inline constexpr std::size_t kLineBuffer = 2048;

enum class Question { none, value, yes_no, lines_cells_bands };

// Where the examined lines go.
class LineSink {
  public:
    virtual ~LineSink() = default;
    virtual void progress(int percent) = 0;         // "COMPLETE:", clamped to 0 ... 100
    virtual void text(const std::string &text) = 0; // appended to the progress text
};

class TaggedLineReader {
  public:
    // Bytes the next read may take (0 while a full buffer waits to be examined).
    std::size_t room() const;
    void add(const char *bytes, std::size_t count);
    // Examines the complete lines read so far, in order, up to the first question, which it
    // returns (its prompt in prompt()); the lines after a question stay for the next call.
    Question examine(LineSink &sink);
    // Forgets the carried bytes and every open block (a new import).
    void reset();

    const std::string &prompt() const { return prompt_; }
    // The text of the current message block ("MESSAGE:" lines), later the error text.
    std::string &message() { return message_; }
    bool message_seen() const { return message_seen_; }
    const std::string &pending() const { return pending_; }

  private:
    Question line(const std::string &line, LineSink &sink);
    Question plain(const std::string &line, LineSink &sink);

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
    std::size_t room() const;
    // The complete lines the bytes finish (with the carried part before them).
    std::string add(const char *bytes, std::size_t count);
    // Takes the carried part.
    std::string take_rest();
    void reset() { pending_.clear(); }

  private:
    std::string pending_;
};

} // namespace importgui
