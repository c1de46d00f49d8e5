// Script sources, labels and jumps, and the error report of the batch language.
#include "be_lexer.h"
#include "be_values.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Keeps the script texts being read as a stack: be_source_push loads a whole file or stream into
// memory, be_source_read hands the top one to the scanner in pieces, and an ended source is popped
// so that reading goes on in the one below. Labels are entries of the variable list tied to a
// source's id, and be_goto moves the top source's position to one. A jump or an include also
// flushes the scanner, which may hold text already read. be_yyerror builds the error report and,
// on the parser thread, closes the sources and throws BeStop.
char *be_goto_label = nullptr;
long be_goto_line = 1;
int be_exit_code = 0;
char *be_exit_message = nullptr;
bool be_exit_ran = false;

namespace {

// Never destroyed: a script the parser thread is still reading when the process exits keeps its
// sources, reachable, and the thread never meets a destroyed list.
std::vector<BeSource> &sources = *new std::vector<BeSource>;
int next_source_id = 1;
std::string last_report;
bool root_set = false;
std::string root;
thread_local bool parser_thread_here = false;

// Reads the whole stream into text, turning each carriage return and line feed pair into a line
// feed; false on a read error.
bool read_all(FILE *f, std::string &out) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    if (ferror(f))
        return false;
    // Pairs are joined once the whole stream is in, so one split between two blocks is still
    // found. The text is compacted in place: "a\r\nb" shrinks from four characters to three, while
    // a carriage return without a line feed stays.
    std::string::size_type w = 0;
    for (std::string::size_type r = 0; r < out.size(); r++) {
        if (out[r] == '\r' && r + 1 < out.size() && out[r + 1] == '\n')
            continue;
        out[w++] = out[r];
    }
    out.resize(w);
    return true;
}

} // namespace

void be_set_parser_thread_here(bool on) {
    parser_thread_here = on;
}
bool be_on_parser_thread() {
    return parser_thread_here;
}

void be_set_script_root(const char *directory) {
    root_set = directory != nullptr;
    root = directory ? directory : "";
}

// An empty result means the name was refused or no path could be built. An absolute name is used
// as given; a relative one goes under the script root or, with no root set, under "batch" in the
// directory from KSM_get_kestrum_dir.
std::string be_script_path(const char *name, bool include) {
    if (!name || !*name)
        return {};
    const bool confined = root_set && include;
    std::string full;
    if (KSM_path_is_abs(name)) {
        if (confined)
            return {}; // confined: only names under the root
        full = name;
    } else {
        std::string dir;
        if (root_set)
            dir = root;
        else {
            char *k = KSM_get_kestrum_dir();
            if (k) {
                char *joined = nullptr;
                if (KSM_build_filepath(&joined, k, "batch", nullptr) == 0 && joined)
                    dir = joined;
                safe_free(joined);
            }
            safe_free(k);
        }
        if (dir.empty())
            return {};
        // The test looks for ".." anywhere in the name, so an include of "a..b" is refused just as
        // "../a" is.
        if (confined && (strstr(name, "..") || strchr(name, '\\')))
            return {};
        char *joined = nullptr;
        if (KSM_build_filepath(&joined, dir.c_str(), name, nullptr) != 0 || !joined)
            return {};
        full = joined;
        safe_free(joined);
    }
    char *replaced = KSM_replace_ext(full.c_str(), ".ksb");
    if (!replaced)
        return {};
    full = replaced;
    safe_free(replaced);
    return full;
}

int be_source_open(const char *name, bool include) {
    if (name && strcmp(name, "-") == 0 && !include)
        return be_source_push("-", stdin);
    const std::string path = be_script_path(name, include);
    if (path.empty())
        return 0;
    return be_source_push(path.c_str(), nullptr);
}

// The text is read before the stack changes, so a file that cannot be read returns 0 and leaves
// the sources and the scanner as they were. A stream passed in is not closed here.
int be_source_push(const char *name, FILE *stream) {
    std::string text;
    if (stream) {
        if (!read_all(stream, text))
            return 0;
    } else {
        FILE *f = fopen(name, "rb");
        if (!f)
            return 0;
        if (KSS_filesize_in_bytes(name) < 0 || !read_all(f, text)) {
            fclose(f);
            return 0;
        }
        fclose(f);
    }
    // The added blank gives even an empty file one character. For "x=1" the end becomes 4; the
    // terminating NUL is not counted.
    text += ' ';
    BeSource s{};
    s.text = static_cast<char *>(malloc(text.size() + 1));
    if (!s.text)
        return 0;
    memcpy(s.text, text.c_str(), text.size() + 1);
    s.pos = 0;
    s.end = static_cast<long>(text.size());
    s.line = 1;
    s.token_line = 1;
    s.id = next_source_id++;
    s.name = strdup(name ? name : "");
    s.stream = stream;
    if (!sources.empty()) {
        // What the scanner holds beyond the parser's last token is read again after the include.
        BeSource &below = sources.back();
        below.pos -= be_lexer_unread();
        if (below.pos < 0)
            below.pos = 0;
        be_lexer_flush();
    }
    // The vector may move its elements here, so `below` and pointers from be_source_current do not
    // outlast a push.
    sources.push_back(s);
    return 1;
}

void be_source_pop() {
    if (sources.empty())
        return;
    free(sources.back().text);
    free(sources.back().name);
    sources.pop_back();
}

void be_sources_close() {
    while (!sources.empty())
        be_source_pop();
}

BeSource *be_source_current() {
    return sources.empty() ? nullptr : &sources.back();
}

int be_source_depth() {
    return static_cast<int>(sources.size());
}

// Returns the number of characters put into the buffer, at most max; 0 means the end of input. The
// last source's end still yields one blank, and only the call after it returns 0.
int be_source_read(char *buffer, int max) {
    if (sources.empty() || max <= 0)
        return 0;
    BeSource &s = sources.back();
    if (s.pos >= s.end) {
        // The source ends: a blank stands for it and reading goes on below.
        be_source_pop();
        buffer[0] = ' ';
        return 1;
    }
    long n = s.end - s.pos;
    if (n > max)
        n = max;
    const char *from = s.text + s.pos;
    // The piece is cut before a NUL: for "ab\0cd" this call returns 2, and the next one finds the
    // NUL in front and closes the whole stack.
    const void *nul = memchr(from, '\0', static_cast<size_t>(n));
    if (nul) {
        n = static_cast<const char *>(nul) - from;
        if (n == 0) {
            // A NUL character ends the input.
            be_sources_close();
            return 0;
        }
    }
    memcpy(buffer, from, static_cast<size_t>(n));
    s.pos += n;
    return static_cast<int>(n);
}

void be_label_define(const char *name) {
    BeSource *s = be_source_current();
    if (!s || !name)
        return;
    const uint32_t sum = be_name_sum(name);
    // A label met again in the same source has its line updated instead of getting a second entry.
    for (BeValue *e = be_var_list(); e; e = e->next)
        if (e->kind == BE_LABEL && e->name && e->name_sum == sum && e->v.label.source == s->id &&
            strcmp(e->name, name) == 0) {
            e->v.label.line = static_cast<int32_t>(s->line);
            return;
        }
    BeValue *e = be_value_alloc();
    if (!e)
        return;
    e->kind = BE_LABEL;
    e->name = be_strdup(name);
    e->name_sum = sum;
    e->v.label.line = static_cast<int32_t>(s->line);
    e->v.label.source = s->id;
    be_var_append(e);
}

BeValue *be_label_find(const char *name) {
    BeSource *s = be_source_current();
    if (!s || !name)
        return nullptr;
    const uint32_t sum = be_name_sum(name);
    for (BeValue *e = be_var_list(); e; e = e->next)
        if (e->kind == BE_LABEL && e->name && e->name_sum == sum && e->v.label.source == s->id &&
            strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// Returns null after a jump. A label not defined in the current source moves nothing; the result
// is then a copy of the name for the caller to keep.
char *be_goto(const char *name) {
    BeValue *label = be_label_find(name);
    BeSource *s = be_source_current();
    if (!label || !s)
        return be_strdup(name);
    long pos = 0;
    for (long lf = label->v.label.line - 1; lf > 0 && pos < s->end; lf--) {
        const void *at = memchr(s->text + pos, '\n', static_cast<size_t>(s->end - pos));
        if (!at) {
            pos = s->end;
            break;
        }
        pos = static_cast<const char *>(at) - s->text + 1;
    }
    for (const char *c = name; *c && pos < s->end; pos++)
        if (s->text[pos] == *c)
            c++;
    if (pos < s->end)
        pos++; // the colon
    s->pos = pos;
    s->line = label->v.label.line;
    s->token_line = s->line;
    // Without the flush the scanner would first go on with text it took from the old position.
    be_lexer_flush();
    return nullptr;
}

const std::string &be_last_report() {
    return last_report;
}

void be_abandon() {
    be_sources_close();
    throw BeStop{true};
}

// On the parser thread this does not return, so the checks that call it there act as guards. On
// another thread it returns once the report is printed, with the sources untouched.
void be_yyerror(const char *message) {
    if (!message)
        message = "";
    if (strcmp(message, "syntax error") == 0)
        message = "parse error";
    else if (strcmp(message, "memory exhausted") == 0)
        message = "parser stack overflow";
    std::string near = be_lexer_text();
    if (near.size() > 20)
        near.resize(20);
    BeSource *s = be_source_current();
    std::string report = message;
    char line[64];
    if (!near.empty()) {
        report += " - near: \"" + near + "\"";
        if (s) {
            snprintf(line, sizeof line, "%ld", s->token_line);
            report += std::string(" on line ") + line + " of file \"" + s->name + "\"";
        }
        report += ".\n";
    } else if (s) {
        snprintf(line, sizeof line, "%ld", s->line);
        report += std::string(" - on line ") + line + " of file \"" + s->name + "\".\n";
    } else
        report += "\n";
    be_output(report.c_str());
    if (!parser_thread_here)
        return;
    last_report = report;
    // Closing frees the file name `s` points to; the report already holds its own copy.
    be_sources_close();
    throw BeStop{false};
}
