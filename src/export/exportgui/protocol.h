#pragma once
// The front-end lines an export program writes on its standard output, and the lines of its
// standard error, as the front end reads them: bytes come in as the pipes give them, complete
// lines come out. No window is touched here.
//
// A line ends at a line feed or a carriage return; the terminator belongs to the line. Each read
// takes at most kReadSize bytes; a line longer than that is gathered until its end and taken
// whole (up to kLongestLine bytes, beyond which the gathered part is passed on as plain text).
#include <cstddef>
#include <string>

namespace exportgui {

inline constexpr std::size_t kReadSize = 254;
inline constexpr std::size_t kLongestLine = 1 << 16;

enum class Question { none, value, yes_no, lines_cells_bands };

// Where the examined lines go.
class LineSink {
  public:
    virtual ~LineSink() = default;
    virtual void progress(int percent) = 0;         // "COMPLETE:", clamped to 0 ... 100
    virtual void text(const std::string &text) = 0; // appended to the progress text
};

class ProtocolReader {
  public:
    // Bytes the next read may take.
    std::size_t room() const { return kReadSize; }
    void add(const char *bytes, std::size_t count) { pending_.append(bytes, count); }
    // Examines the complete lines read so far, in order, up to the first question, which it
    // returns (its prompt in prompt()); the lines after a question stay for the next call.
    Question examine(LineSink &sink);
    // Forgets the carried bytes and every open block (a new export).
    void reset() { *this = ProtocolReader(); }

    const std::string &prompt() const { return prompt_; }
    // The accumulated "MESSAGE:" text, shown with the end notices.
    std::string &message() { return message_; }
    const std::string &pending() const { return pending_; }

  private:
    Question line(const std::string &line, LineSink &sink);
    void plain(const std::string &line, LineSink &sink);

    std::string pending_;
    std::string prompt_;
    std::string message_;
    std::string yes_no_;
    bool message_mode_ = false;
    bool yes_no_mode_ = false;
};

// The standard error side: complete lines of each read, the unterminated rest carried.
class ErrorLines {
  public:
    std::size_t room() const { return kReadSize; }
    // The complete lines the bytes finish (with the carried part before them).
    std::string add(const char *bytes, std::size_t count);
    // Takes the carried part.
    std::string take_rest();
    void reset() { pending_.clear(); }

  private:
    std::string pending_;
};

} // namespace exportgui
