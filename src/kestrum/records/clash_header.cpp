// Stand-in for the dataset header reader, used only by the raster/vector clash check: reads
// just the top-level DataFile member and whether an Algorithm block is present, with the
// block structure checked (first block, matching End statements, nesting limit, text only).
// To be replaced by a call of eg_dshdr when the dataset header reader lands.

#include "clash_header.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/path_components.h"
#include "kestrum/platform/paths.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace kestrum {

namespace {

constexpr size_t kMaxDepth = 20;

enum class Tok { Word, String, Equals, Newline, Other, End };

struct Token {
    Tok kind;
    std::string text;
};

bool is_text_byte(unsigned char c) {
    return (c >= 0x20 && c <= 0x7e) || c == '\b' || c == '\t' || c == '\n' || c == '\v' ||
           c == '\f' || c == '\r';
}

class Lexer {
  public:
    explicit Lexer(const std::string &t) : t_(t) {}

    bool next(Token &tok) {
        for (;;) {
            if (i_ >= t_.size()) {
                tok = {Tok::End, {}};
                return true;
            }
            char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\b') {
                ++i_;
            } else if (c == '#') {
                while (i_ < t_.size() && t_[i_] != '\n')
                    ++i_;
            } else if (c == '\n') {
                ++i_;
                if (list_depth_ == 0) {
                    tok = {Tok::Newline, {}};
                    return true;
                }
            } else {
                break;
            }
        }
        char c = t_[i_];
        if (c == '"')
            return string(tok);
        if (c == '=') {
            ++i_;
            tok = {Tok::Equals, "="};
            return true;
        }
        if (c == '{' || c == '}') {
            if (c == '{')
                ++list_depth_;
            else if (list_depth_ > 0)
                --list_depth_;
            ++i_;
            tok = {Tok::Other, std::string(1, c)};
            return true;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t s = i_;
            while (i_ < t_.size() &&
                   (std::isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '_'))
                ++i_;
            tok = {Tok::Word, t_.substr(s, i_ - s)};
            return true;
        }
        // Numbers, angles, colours and the like: one run of other characters.
        size_t s = i_;
        while (i_ < t_.size() && !std::isspace(static_cast<unsigned char>(t_[i_])) &&
               t_[i_] != '"' && t_[i_] != '#' && t_[i_] != '=' && t_[i_] != '{' && t_[i_] != '}')
            ++i_;
        tok = {Tok::Other, t_.substr(s, i_ - s)};
        return true;
    }

  private:
    bool string(Token &tok) {
        std::string v;
        ++i_;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            if (c == '\\' && i_ < t_.size() && (t_[i_] == '"' || t_[i_] == '\\')) {
                v += t_[i_++];
            } else if (c != '\r') {
                v += c;
            }
        }
        if (i_ >= t_.size())
            return false; // unterminated string
        ++i_;
        tok = {Tok::String, std::move(v)};
        return true;
    }

    const std::string &t_;
    size_t i_ = 0;
    int list_depth_ = 0;
};

bool iequals(const std::string &a, const char *b) {
    return KSS_strcasecmp(a.c_str(), b) == 0;
}

} // namespace

bool parse_clash_header(const std::string &text, const std::string &header_path, ClashHeader &out) {
    out = ClashHeader{};
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!is_text_byte(c))
            return false;
    Lexer lex(text);
    std::vector<std::string> open;
    std::string data_file;
    bool closed = false;
    Token tok;
    for (;;) {
        if (!lex.next(tok))
            return false;
        if (tok.kind == Tok::Newline)
            continue;
        if (tok.kind == Tok::End)
            break;
        if (closed || tok.kind != Tok::Word)
            return false; // nothing may follow the top block; statements start with a keyword
        std::string keyword = tok.text;
        if (iequals(keyword, "begin") || iequals(keyword, "end"))
            return false;
        if (!lex.next(tok))
            return false;
        if (tok.kind == Tok::Word && iequals(tok.text, "begin")) {
            if (open.empty() && !iequals(keyword, "DatasetHeader"))
                return false;
            if (open.size() >= kMaxDepth)
                return false;
            if (open.size() == 1 && iequals(keyword, "Algorithm"))
                out.is_virtual = true;
            open.push_back(keyword);
        } else if (tok.kind == Tok::Word && iequals(tok.text, "end")) {
            if (open.empty() || !iequals(open.back(), keyword.c_str()))
                return false;
            open.pop_back();
            closed = open.empty();
        } else if (tok.kind == Tok::Equals) {
            if (open.empty())
                return false;
            if (!lex.next(tok) || tok.kind == Tok::Newline || tok.kind == Tok::End)
                return false;
            if (open.size() == 1 && iequals(keyword, "DataFile") && tok.kind == Tok::String)
                data_file = tok.text;
            // Skip the rest of the value (lists, colours).
            while (lex.next(tok) && tok.kind != Tok::Newline && tok.kind != Tok::End) {
            }
            if (tok.kind == Tok::End)
                break;
        } else {
            return false;
        }
    }
    if (!closed)
        return false;
    for (char &c : data_file)
        if (c == '\\')
            c = '/';
    if (data_file.empty()) {
        char *s = KSM_strip_ext(header_path.c_str());
        out.data_file = s;
        safe_free(s);
    } else if (KSM_path_is_abs(data_file.c_str())) {
        out.data_file = data_file;
    } else {
        char *dir = KSM_get_dirname(header_path.c_str());
        std::string joined;
        const char *err = nullptr;
        if (!dir || !paths::build(dir, data_file, joined, &err))
            joined = data_file;
        safe_free(dir);
        out.data_file = joined;
    }
    return true;
}

bool read_clash_header(const std::string &path, ClashHeader &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse_clash_header(ss.str(), path, out);
}

} // namespace kestrum
