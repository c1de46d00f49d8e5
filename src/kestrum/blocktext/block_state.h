#pragma once
// State of one parse of a block text input, shared by the lexer and the statement parser.
// Parses are stacked: KSS_init_lexer pushes one, KSS_finalise_lexer pops it, so a member callback
// that reads another file does not disturb the parse it was called from. Everything here is
// guarded by the header lock.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::block {

enum class Tok {
    EndOfInput,
    LineEnd,
    Begin,
    End,
    Word,
    Integer,
    Real,
    Angle,
    BandList,
    Date,
    String,
    ListOpen,
    ListClose,
    Equals,
    Comma,
    Other, // any other single character: never allowed by the grammar
};

constexpr int max_open_blocks = 20;
constexpr size_t max_message_text = 511;

struct ParseState {
    int mode = 0;
    // Memory text or a file read whole: bytes [0, size); the stream reads into `buffer`, whose
    // first byte is at input offset `buffer_base`.
    const unsigned char *data = nullptr;
    size_t size = 0;      // where reading ends (cut short by a non-text byte)
    size_t full_size = 0; // where the text ends, for quoting lines in messages
    FILE *stream = nullptr;
    bool is_stdin = false;
    bool stream_eof = false;
    std::string buffer;
    size_t buffer_base = 0;
    std::string owned_text; // the whole text of a file read in "mapped" mode
    std::string name;       // empty for a memory text

    size_t pos = 0; // input offset of the next character
    int line = 1;
    size_t chars_read = 0;
    size_t line_start = 0;
    size_t previous_line_start = 0;
    bool binary = false;
    bool list_mode = false; // between "{" and "}" line ends are not tokens

    Tok token = Tok::LineEnd;
    std::string text;  // the current token as written
    std::string value; // a string token's contents

    int *errors = nullptr;
    std::string messages;

    std::vector<std::string> open_blocks;
    bool from_buffer_pending = false; // eg_from_buffer set the text; the next reader starts it
};

// The parse under way, or null.
ParseState *current_parse();
// Reads the next token into the current parse (token, text, value).
Tok next_token();
// Error count of the parse under way (0 when none).
int parse_error_count();

} // namespace kestrum::block
