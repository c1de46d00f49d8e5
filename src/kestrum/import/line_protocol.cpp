// The tagged line protocol between import and export programs and their front ends: the text
// writers and the readers of answers.

#include "kestrum/import/line_protocol.h"

#include "ix_state.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/strings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdio_ext.h>
#include <string>

namespace {

// Carries the conversation of an import or export program with its user, who sits either at a
// terminal or behind a front end that reads tagged lines. The IX_GUI switch decides the form for
// the ix_ functions, while tty_get_answer is told by its caller. Most questions run through
// prompt(), which drops stale input and flushes the question, then read_line() and, for single
// values, first_word() and a conversion. Line, cell and band numbers typed at a terminal are read
// as tokens instead, so that one line can answer several prompts.
constexpr size_t kAnswerLimit = 999;
constexpr int kLcbAttempts = 10;

// Starts at a value outside 0 to 100, so that a first report of 0 percent is shown.
int g_last_percent = -1;

bool gui() {
    return kestrum::import::is_selected(IX_GUI);
}

// Writes the prompt after discarding what is left unread of earlier input, and flushes it.
void prompt(const char *format, const char *text) {
    // Without this, text typed ahead could answer a question its author had not seen. It empties
    // only the stream's buffer, not input the stream has yet to read.
    __fpurge(ksm_ReturnStdIn());
    FILE *out = ksm_ReturnStdOut();
    fprintf(out, format, text ? text : "");
    fflush(out);
}

// One line without its line end, cut at kAnswerLimit characters (the rest of the line is
// read and dropped); nullopt at the end of input with nothing read.
std::optional<std::string> read_line() {
    FILE *in = ksm_ReturnStdIn();
    std::string line;
    int c = 0;
    // Tells an empty line from the end of input: a lone newline gives an empty string, end of
    // input gives nullopt. A last line without a newline still counts as a line.
    bool any = false;
    while ((c = getc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kAnswerLimit)
            line.push_back(static_cast<char>(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The answer without surrounding white space, cut at its first blank or tab; nullopt when
// nothing was entered.
std::optional<std::string> first_word(const std::optional<std::string> &line) {
    if (!line || line->empty())
        return std::nullopt;
    std::string text = *line;
    KSS_stripblanks(text.data());
    // The blanks are stripped in the character buffer, which does not change the string's own
    // length, so it is set again from the terminator. A line of blanks ends up as an empty word,
    // not as nullopt.
    text.resize(strlen(text.c_str()));
    text = text.substr(0, text.find_first_of(" \t"));
    return text;
}

// Out-of-range numbers are clamped, so 3000000000 gives 2147483647. Text after the digits is
// ignored, and text without a leading number gives 0.
int to_int(const std::string &text) {
    long v = strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// An integer after white space: 1 read, 0 no number there, -1 end of input.
int read_int_token(FILE *in, int32_t *value) {
    int c = 0;
    while ((c = getc(in)) != EOF && isspace(c)) {
    }
    if (c == EOF)
        return -1;
    std::string token;
    // A sign is taken only as the first character, so "12-5" yields 12 and leaves "-5" for the
    // next call.
    while (c != EOF && (isdigit(c) || ((c == '-' || c == '+') && token.empty())) &&
           token.size() < 32) {
        token.push_back(static_cast<char>(c));
        c = getc(in);
    }
    // The character that ended the token goes back, so a newline or a letter is still there for
    // the next read. When no number is found, *value keeps what it had.
    if (c != EOF)
        ungetc(c, in);
    if (token.empty() || token == "-" || token == "+")
        return 0;
    *value = to_int(token);
    return 1;
}

// Drops the rest of the current input line; false at the end of input.
bool skip_line(FILE *in) {
    int c = 0;
    while ((c = getc(in)) != EOF && c != '\n') {
    }
    return c != EOF;
}

} // namespace

extern "C" {

// Writes untagged text whether or not IX_VERBOSE is selected, and returns the result of the flush.
int ix_verbose_text(const char *format, ...) {
    FILE *out = ksm_ReturnStdOut();
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    return fflush(out);
}

int ix_error_text(const char *format, ...) {
    FILE *err = ksm_ReturnStdErr();
    va_list args;
    va_start(args, format);
    vfprintf(err, format, args);
    va_end(args);
    return fflush(err);
}

int ix_output_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Cut at 2047 characters, as the front ends have always had them.
    const std::string text = kestrum::text::vformat_text(format, args).substr(0, 2047);
    va_end(args);
    FILE *out = ksm_ReturnStdOut();
    // Not flushed here: under IX_GUI, ix_show_text() closes the message with ENDMSG and flushes
    // it, and prompt() flushes the same stream.
    return fprintf(out, "%s%s", gui() ? "MESSAGE:" : "", text.c_str());
}

void ix_show_text(void) {
    if (!gui())
        return;
    FILE *out = ksm_ReturnStdOut();
    fputs("ENDMSG:\n", out);
    fflush(out);
}

void ix_update_gauge(int percent) {
    // A repeated value is not written again, so calls with 10, 10 and 11 give two reports. The
    // carriage return lets a terminal overwrite the previous one.
    if (percent != g_last_percent) {
        FILE *out = ksm_ReturnStdOut();
        fprintf(out, "COMPLETE: %d\r", percent);
        fflush(out);
    }
    g_last_percent = percent;
}

int ix_get_answer(const char *question) {
    prompt(gui() ? "\nSTARTGETYN:%s\nENDGETYN:\n" : "%s ", question);
    std::optional<std::string> line = read_line();
    if (!line)
        return 0; // nobody left to answer: never a yes
    // Enter alone means yes, but a line of blanks does not: it is not empty here, and its first
    // word is.
    if (line->empty())
        return 1;
    std::optional<std::string> word = first_word(line);
    return word && !word->empty() && (word->front() == 'Y' || word->front() == 'y') ? 1 : 0;
}

int ix_get_integer(const char *text) {
    prompt(gui() ? "\nGETVAL:%s\n" : "%s: ", text);
    std::optional<std::string> word = first_word(read_line());
    // -1 stands for an empty line or the end of input, and cannot be told from a typed -1. A line
    // of blanks, or a word that is no number, gives 0.
    return word ? to_int(*word) : -1;
}

float ix_get_float(const char *text) {
    prompt(gui() ? "\nGETVAL:%s\n" : "%s: ", text);
    std::optional<std::string> word = first_word(read_line());
    return word ? strtof(word->c_str(), nullptr) : -1.0f;
}

double ix_get_double(const char *text) {
    prompt(gui() ? "\nGETVAL:%s\n" : "%s: ", text);
    std::optional<std::string> word = first_word(read_line());
    return word ? strtod(word->c_str(), nullptr) : -1.0;
}

char *ix_get_string(const char *text) {
    prompt(gui() ? "\nGETVAL:%s\n" : "%s: ", text);
    std::optional<std::string> word = first_word(read_line());
    // Only the first word is kept, so "North Sea" gives "North"; ix_get_line() keeps the whole
    // line.
    return word ? strsave(word->c_str()) : nullptr;
}

char *ix_get_line(const char *text) {
    prompt(gui() ? "\nGETVAL: %s\n" : " %s: ", text);
    std::optional<std::string> line = read_line();
    return line && !line->empty() ? strsave(line->c_str()) : nullptr;
}

int ix_get_lcb_input(const char *prompt1, int32_t *lines, const char *prompt2, int32_t *cells,
                     const char *prompt3, int32_t *bands) {
    FILE *in = ksm_ReturnStdIn();
    FILE *out = ksm_ReturnStdOut();
    // Sizes that are all positive on entry skip the loop, and nothing is asked. Otherwise there
    // are at most kLcbAttempts rounds before it fails with 1.
    for (int attempt = 0; *lines <= 0 || *cells <= 0 || *bands <= 0; ++attempt) {
        if (attempt == kLcbAttempts)
            return 1;
        if (attempt > 0)
            ix_output_text("Require correct line, cell and band numbers before "
                           "continuing.\nEntered values were: lines %d cells %d bands %d\n",
                           *lines, *cells, *bands);
        if (gui()) {
            prompt("%s", "\nGETLCB:\n");
            std::optional<std::string> line = read_line();
            if (!line)
                return 1;
            // A field that is not read keeps its earlier value: "750,1024" sets lines and cells
            // and leaves bands, so a later round can supply the rest.
            sscanf(line->c_str(), "%d,%d,%d", lines, cells, bands);
        } else {
            // Purged once per round and not before each prompt, so "750 1024 3" typed at the first
            // prompt answers all three.
            __fpurge(in);
            int32_t *values[] = {lines, cells, bands};
            const char *prompts[] = {prompt1, prompt2, prompt3};
            for (int i = 0; i < 3; ++i) {
                fputs(prompts[i] ? prompts[i] : "", out);
                fflush(out);
                if (read_int_token(in, values[i]) < 0)
                    return 1;
            }
            // The rest of the line is dropped so that a stray character cannot spoil the next
            // round. End of input is a failure only if a size is still missing; numbers on a last
            // line without a newline are accepted.
            if (!skip_line(in) && (*lines <= 0 || *cells <= 0 || *bands <= 0))
                return 1;
        }
    }
    return 0;
}

int ix_get_header_offset(void) {
    int length = ix_get_integer("Please enter the length of the header in bytes [0] ");
    if (length > 0)
        return length;
    // Negative, missing and unreadable answers all end up here as a length of 0.
    fprintf(ksm_ReturnStdOut(), "Assuming Header Length is %d\n", 0);
    return 0;
}

int tty_get_answer(const char *question, int gui_mode) {
    FILE *in = ksm_ReturnStdIn();
    __fpurge(in);
    FILE *out = ksm_ReturnStdOut();
    fprintf(out, "%s%s\n", gui_mode ? "GETYN: " : "", question ? question : "");
    fflush(out);
    int c = 0;
    // Line ends are skipped too, so Enter alone does not answer and the read goes on to the first
    // visible character; at the end of input the answer is no.
    while ((c = getc(in)) != EOF && isspace(c)) {
    }
    return c == 'y' || c == 'Y' ? 1 : 0;
}

int tty_get_all_input(const char *prompt1, int32_t *lines, const char *prompt2, int32_t *cells,
                      const char *prompt3, int32_t *bands) {
    FILE *in = ksm_ReturnStdIn();
    FILE *out = ksm_ReturnStdOut();
    int32_t *values[] = {lines, cells, bands};
    const char *prompts[] = {prompt1, prompt2, prompt3};
    for (int i = 0; i < 3; ++i) {
        fputs(prompts[i] ? prompts[i] : "", out);
        fflush(out);
        // Asks once, without checking the sizes, and 0 is returned even if the input ends early,
        // so the caller has to look at the values. An entry that is no number stays unread, and
        // the prompts after it then leave their values unchanged as well.
        if (read_int_token(in, values[i]) < 0)
            break;
    }
    return 0;
}

} // extern "C"
