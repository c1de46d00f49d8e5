#pragma once
// The scanner of the formula language: reads the caller's text one token at a time, taking the
// longest match and, between matches of equal length, the rule listed first. Letters match in
// either case.

#include <cstddef>
#include <cstdint>

namespace kestrum::formula {

enum class Tok {
    End,         // end of the text
    String,      // 'text': text holds the characters between the quotes
    Placeholder, // I? or INPUT?
    Input,       // I n, INPUT n
    Band,        // B n, BAND n
    Region,      // R n, REGION n
    Dataset,     // D n, DATASET n
    BadNumber,   // one of the four above with a number past 2147483647: no rule takes it
    Identifier,  // any other name
    Integer,
    Real,
    Range,    // ..
    Operator, // value: the operator type (AND, OR and NOT too)
    Char,     // any other single character: value holds it
    DsConst,  // a dataset constant's name: value holds its type
    SymConst, // PI or E: value holds the type
    Function, // a built-in function's name: value holds its type
    // Keywords.
    Sigma,
    If,
    Then,
    Else,
    All,
    InRegion,
    Null,
    CellX,
    CellY,
    PixelX,
    PixelY,
    Mahal,
    InputVector,
    UserStats,
    IsNull,
};

struct Token {
    Tok type = Tok::End;
    int32_t value = 0; // number of a reference or an integer, operator or name type, character
    double real = 0.0; // value of a number
    const char *text = nullptr; // where the token's text starts in the formula
    size_t length = 0;          // its length (0 at the end of the text)
};

class Lexer {
  public:
    explicit Lexer(const char *text) : text_(text ? text : ""), at_(0) {}
    Token next();
    // The last token read (its text is empty at the end of the text).
    const Token &current() const { return current_; }

  private:
    Token scan();

    const char *text_;
    size_t at_;
    Token current_;
};

} // namespace kestrum::formula
