// The reader of the tagged line protocol that the front ends read from the programs they run.
#include "front_end_kit/lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace front_end_kit {

namespace {

bool starts(const std::string &line, const char *tag, std::string *rest) {
    const std::size_t n = std::strlen(tag);
    if (line.compare(0, n, tag) != 0)
        return false;
    *rest = line.substr(n);
    return true;
}

// The leading decimal integer after blanks, clamped to 0 ... 100; 0 when there is none.
int percent_of(const std::string &text) {
    const char *p = text.c_str();
    char *end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p)
        return 0;
    return static_cast<int>(std::clamp(v, 0L, 100L));
}

// Where the first line of the text ends (one past its terminator), or npos.
std::size_t line_end(const std::string &text) {
    const std::size_t at = text.find_first_of("\n\r");
    return at == std::string::npos ? at : at + 1;
}

std::size_t room_left(const LineRules &rules, std::size_t carried) {
    if (!rules.carried_takes_room)
        return rules.read_size;
    return carried >= rules.read_size ? 0 : rules.read_size - carried;
}

} // namespace

std::string stripped(const std::string &text) {
    const char *blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::size_t TaggedLineReader::room() const {
    return room_left(rules_, pending_.size());
}

Question TaggedLineReader::examine(LineSink &sink) {
    for (;;) {
        std::size_t end = line_end(pending_);
        if (end == std::string::npos) {
            if (pending_.size() < rules_.longest_line)
                return Question::none;
            end = rules_.longest_line;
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
        question_tag();
        prompt_ = rest;
        return Question::yes_no;
    }
    if (starts(line, "STARTGETYN:", &rest)) {
        question_tag();
        question_open_ = true;
        question_ = rest;
        if (!rules_.questions_end_messages)
            sink.text(rest);
        return Question::none;
    }
    if (starts(line, "ENDGETYN:", &rest)) {
        message_open_ = false;
        question_open_ = false;
        prompt_ = question_;
        return Question::yes_no;
    }
    if (starts(line, "GETVAL:", &rest) || starts(line, "GETINT:", &rest)) {
        question_tag();
        prompt_ = rest;
        return Question::value;
    }
    if (starts(line, "GETLCB:", &rest)) {
        question_tag();
        prompt_.clear();
        return Question::lines_cells_bands;
    }
    plain(line, sink);
    return Question::none;
}

// Plain text; a carriage return (a counter the program rewrites in place) shows as a blank.
void TaggedLineReader::plain(const std::string &line, LineSink &sink) {
    std::string text = line;
    std::replace(text.begin(), text.end(), '\r', ' ');
    if (rules_.questions_end_messages) {
        if (question_open_)
            question_ += text;
        else if (message_open_)
            message_ += text;
    } else if (message_open_) {
        message_ += line;
    } else if (question_open_) {
        question_ += line;
    }
    sink.text(text);
}

std::size_t ErrorLines::room() const {
    return room_left(rules_, pending_.size());
}

std::string ErrorLines::add(const char *bytes, std::size_t count) {
    pending_.append(bytes, count);
    std::size_t cut = pending_.find_last_of("\n\r");
    cut = cut == std::string::npos ? 0 : cut + 1;
    // A line longer than the buffer is passed on as it stands.
    if (cut == 0 && pending_.size() >= rules_.longest_line)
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

} // namespace front_end_kit
