// The reader of the front-end line protocol of the export programs (front end side).
#include "protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace exportgui {

namespace {

bool starts(const std::string &line, const char *tag, std::string *rest) {
    const std::size_t n = std::strlen(tag);
    if (line.compare(0, n, tag) != 0)
        return false;
    *rest = line.substr(n);
    return true;
}

// The number after the tag and its blank; 0 when there is none.
int percent_of(const std::string &line) {
    if (line.size() < 10)
        return 0;
    const char *p = line.c_str() + 9;
    char *end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p)
        return 0;
    return static_cast<int>(std::clamp(v, 0L, 100L));
}

std::size_t line_end(const std::string &text) {
    const std::size_t at = text.find_first_of("\n\r");
    return at == std::string::npos ? at : at + 1;
}

} // namespace

Question ProtocolReader::examine(LineSink &sink) {
    for (;;) {
        std::size_t end = line_end(pending_);
        if (end == std::string::npos) {
            if (pending_.size() < kLongestLine)
                return Question::none;
            end = kLongestLine;
        }
        const std::string piece = pending_.substr(0, end);
        pending_.erase(0, end);
        const bool whole = piece.back() == '\n' || piece.back() == '\r';
        if (!whole) {
            plain(piece, sink);
            continue;
        }
        const Question q = line(piece, sink);
        if (q != Question::none)
            return q;
    }
}

Question ProtocolReader::line(const std::string &line, LineSink &sink) {
    std::string rest;
    if (starts(line, "COMPLETE:", &rest)) {
        sink.progress(percent_of(line));
        return Question::none;
    }
    if (starts(line, "MESSAGE:", &rest)) {
        if (message_mode_)
            message_ += rest;
        else
            message_ = rest;
        message_mode_ = true;
        sink.text(rest);
        return Question::none;
    }
    if (starts(line, "ENDMSG:", &rest)) {
        message_mode_ = false;
        return Question::none;
    }
    if (starts(line, "GETYN:", &rest)) {
        prompt_ = rest;
        return Question::yes_no;
    }
    if (starts(line, "STARTGETYN:", &rest)) {
        yes_no_mode_ = true;
        yes_no_ = rest;
        sink.text(rest);
        return Question::none;
    }
    if (starts(line, "ENDGETYN:", &rest)) {
        prompt_ = yes_no_;
        yes_no_mode_ = false;
        message_mode_ = false;
        return Question::yes_no;
    }
    if (starts(line, "GETVAL:", &rest) || starts(line, "GETINT:", &rest)) {
        prompt_ = rest;
        return Question::value;
    }
    if (starts(line, "GETLCB:", &rest)) {
        prompt_.clear();
        return Question::lines_cells_bands;
    }
    plain(line, sink);
    return Question::none;
}

void ProtocolReader::plain(const std::string &line, LineSink &sink) {
    if (message_mode_)
        message_ += line;
    else if (yes_no_mode_)
        yes_no_ += line;
    // A carriage return (a counter the program rewrites in place) shows as a blank.
    std::string text = line;
    std::replace(text.begin(), text.end(), '\r', ' ');
    sink.text(text);
}

std::string ErrorLines::add(const char *bytes, std::size_t count) {
    pending_.append(bytes, count);
    std::size_t cut = pending_.find_last_of("\n\r");
    cut = cut == std::string::npos ? 0 : cut + 1;
    if (cut == 0 && pending_.size() >= kLongestLine)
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

} // namespace exportgui
