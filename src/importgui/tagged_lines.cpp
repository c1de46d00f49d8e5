// The reader of the tagged line protocol of the import programs (front end side).
#include "tagged_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace importgui {

namespace {

constexpr std::size_t kReadLimit = kLineBuffer - 1;

bool starts(const std::string &line, const char *tag, std::string *rest) {
    const std::size_t n = std::strlen(tag);
    if (line.compare(0, n, tag) != 0)
        return false;
    *rest = line.substr(n);
    return true;
}

// The leading decimal integer after blanks; 0 when there is none.
int percent_of(const std::string &text) {
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p)
        return 0;
    return static_cast<int>(std::clamp(v, 0L, 100L));
}

// Where the first line of the text ends (one past its terminator), or npos.
std::size_t line_end(const std::string &text) {
    const std::size_t at = text.find_first_of("\n\r");
    return at == std::string::npos ? at : at + 1;
}

} // namespace

std::size_t TaggedLineReader::room() const {
    return pending_.size() >= kReadLimit ? 0 : kReadLimit - pending_.size();
}

void TaggedLineReader::add(const char *bytes, std::size_t count) {
    pending_.append(bytes, count);
}

void TaggedLineReader::reset() {
    *this = TaggedLineReader();
}

Question TaggedLineReader::examine(LineSink &sink) {
    for (;;) {
        std::size_t end = line_end(pending_);
        if (end == std::string::npos) {
            if (pending_.size() < kReadLimit)
                return Question::none;
            // A line longer than the buffer: this piece is plain text.
            end = kReadLimit;
        }
        const std::string piece = pending_.substr(0, end);
        pending_.erase(0, end);
        const bool whole = piece.back() == '\n' || piece.back() == '\r';
        const Question q = whole ? line(piece, sink) : plain(piece, sink);
        if (q != Question::none)
            return q;
    }
}

Question TaggedLineReader::line(const std::string &line, LineSink &sink) {
    std::string rest;
    if (starts(line, "COMPLETE:", &rest)) {
        sink.progress(percent_of(rest));
        return Question::none;
    }
    if (starts(line, "MESSAGE:", &rest)) {
        sink.text(rest);
        if (message_open_)
            message_ += rest;
        else
            message_ = rest;
        message_open_ = true;
        message_seen_ = true;
        return Question::none;
    }
    if (starts(line, "ENDMSG:", &rest)) {
        message_open_ = false;
        return Question::none;
    }
    if (starts(line, "GETYN:", &rest)) {
        message_open_ = false;
        prompt_ = rest;
        return Question::yes_no;
    }
    if (starts(line, "STARTGETYN:", &rest)) {
        message_open_ = false;
        question_open_ = true;
        question_ = rest;
        return Question::none;
    }
    if (starts(line, "ENDGETYN:", &rest)) {
        message_open_ = false;
        question_open_ = false;
        prompt_ = question_;
        return Question::yes_no;
    }
    if (starts(line, "GETVAL:", &rest) || starts(line, "GETINT:", &rest)) {
        message_open_ = false;
        prompt_ = rest;
        return Question::value;
    }
    if (starts(line, "GETLCB:", &rest)) {
        message_open_ = false;
        prompt_.clear();
        return Question::lines_cells_bands;
    }
    return plain(line, sink);
}

// Plain text; a carriage return (a counter the program rewrites in place) shows as a blank.
Question TaggedLineReader::plain(const std::string &line, LineSink &sink) {
    std::string text = line;
    std::replace(text.begin(), text.end(), '\r', ' ');
    if (question_open_)
        question_ += text;
    else if (message_open_)
        message_ += text;
    sink.text(text);
    return Question::none;
}

std::size_t ErrorLines::room() const {
    return pending_.size() >= kReadLimit ? 0 : kReadLimit - pending_.size();
}

std::string ErrorLines::add(const char *bytes, std::size_t count) {
    pending_.append(bytes, count);
    std::size_t cut = pending_.find_last_of("\n\r");
    cut = cut == std::string::npos ? 0 : cut + 1;
    // A line longer than the buffer is passed on as it stands.
    if (cut == 0 && pending_.size() >= kReadLimit)
        cut = pending_.size();
    std::string lines = pending_.substr(0, cut);
    pending_.erase(0, cut);
    return lines;
}

std::string ErrorLines::take_rest() {
    std::string rest;
    rest.swap(pending_);
    return rest;
}

} // namespace importgui
