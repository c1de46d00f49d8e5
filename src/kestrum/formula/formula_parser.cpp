// The formula parser: an operator-precedence machine with its own stack of open constructs
// (parentheses, prefix operators, binary operators waiting for their right operand, the parts of
// IF, function arguments, SIGMA and ISNULL), so that nesting never deepens the call stack. It
// reads a token only when the construct at hand needs one to go on, so an error names the token
// the text went wrong at and a check made when a construct closes names that construct's last
// token. The lists inside constructs (inputs, bands, dataset-constant arguments) hold no
// expressions and are read straight through.

#include "kestrum/formula/formula_parser.h"
#include "expr_children.h"
#include "formula_lexer.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using kestrum::formula::Lexer;
using kestrum::formula::Tok;
using kestrum::formula::Token;

namespace {

// Builds an expression tree from formula text: string_to_expr runs one Parser under a global lock,
// and the Parser draws tokens from a Lexer with one token of look-ahead. parse() switches between
// states that read an operand, take the operator after it or close the construct on top of stack_,
// handing the finished subtree along in one owning pointer. A syntax error unwinds by throwing
// Stop, while a failed check that is only reported lets parsing go on; in both cases
// string_to_expr drops the tree and returns the message. The numbering of references is checked
// last, on a complete tree.
ksm_mutex g_formula_lock; // zero-filled: created on first use

// The parser stack's limit, counted in the entries of a table-driven parser for the grammar.
constexpr int kMaxStack = 10000;
// Numbers that input and band ranges may expand to in one formula: a range such as I1..I2000000000
// would otherwise ask for billions of list entries.
constexpr size_t kMaxRangeNumbers = 65536;

// These deleters let a half-built tree be freed when Stop is thrown. A node is passed to its
// parent with release(), after which the parent's raw pointer is the owner.
struct NodeDeleter {
    void operator()(ExprNode *n) const { free_ExprNode(n); }
};
struct BandsDeleter {
    void operator()(BandSpecNode *b) const { free_BandSpecNode_list(b); }
};
struct SpecDeleter {
    void operator()(DatasetSpec *s) const { free_DatasetSpec(s); }
};
using NodePtr = std::unique_ptr<ExprNode, NodeDeleter>;
using BandsPtr = std::unique_ptr<BandSpecNode, BandsDeleter>;
using SpecPtr = std::unique_ptr<DatasetSpec, SpecDeleter>;

// Carries no data, because fail() has already written the message into the parser before throwing.
struct Stop {}; // parsing stops: a parse error, a stack overflow or an aborting check

// IfCond, IfThen and IfElse are stages of a single stack entry: its type is rewritten in place as
// THEN and ELSE are read, so one IF is pushed once and popped once.
enum class Ctx { Root, Paren, Unary, Binary, IfCond, IfThen, IfElse, FuncArg, Sigma, IsNull };

// An open construct with its half-built node, whose missing child is filled in when the construct
// closes. Root and Paren have no node, so theirs is null.
struct Context {
    Ctx type;
    NodePtr node;
    // pop() gives back exactly this amount, so code that raises it must raise the parser's
    // entries_ by the same number.
    int entries;               // parser stack entries the construct holds so far
    ExprNode **tail = nullptr; // FuncArg: where the next argument goes
};

// A higher number binds tighter. Equality ranks below the ordering comparisons, so I1 = I2 < I3
// groups as I1 = (I2 < I3).
int precedence(int op) {
    switch (op) {
    case OP_OR:
        return 1;
    case OP_AND:
        return 2;
    case OP_EQUAL:
    case OP_NOT_EQUAL:
        return 3;
    case OP_LESS:
    case OP_LESS_EQUAL:
    case OP_GREATER:
    case OP_GREATER_EQUAL:
        return 4;
    case OP_ADD:
    case OP_SUBTRACT:
        return 5;
    default: // *, /, %
        return 6;
    }
}

// The scanner stores the character through the same unsigned cast, so characters above 127 compare
// equal whether or not char is signed. Operators such as * arrive as Tok::Operator and never match
// here.
bool is_char(const Token &t, char c) {
    return t.type == Tok::Char && t.value == static_cast<unsigned char>(c);
}

// Only for String tokens: their length counts both quotes and so is at least 2, which keeps the
// subtraction below from wrapping.
char *token_string(const Token &t) {
    // The characters between the quotes.
    char *s = static_cast<char *>(malloc_or_die(static_cast<uint32_t>(t.length - 1)));
    // The token's text starts on the opening quote, hence the offset of 1. For 'abc' the length is
    // 5: 4 bytes are allocated, 3 are copied and the last holds the terminator.
    std::memcpy(s, t.text + 1, t.length - 2);
    s[t.length - 2] = '\0';
    return s;
}

// A token points into the caller's text and is not terminated, so a name kept in the tree needs
// its own copy.
char *token_name(const Token &t) {
    char *s = static_cast<char *>(malloc_or_die(static_cast<uint32_t>(t.length + 1)));
    std::memcpy(s, t.text, t.length);
    s[t.length] = '\0';
    return s;
}

// Callers read links they have not set, such as the argument list of a call without arguments, so
// they count on alloc_ExprNode returning cleared fields.
NodePtr new_node(int32_t kind) {
    return NodePtr(alloc_ExprNode(kind));
}

// Serves one text: parse() runs once, and check_numbering() follows only if no error was counted.
class Parser {
  public:
    explicit Parser(const char *text) : lex_(text) {}

    NodePtr parse();
    void check_numbering(ExprNode *root);

    // Counts fatal errors and reported ones alike; any value above 0 means the tree is not handed
    // out.
    int errors = 0;
    // Holds the latest message only, since each report overwrites the one before.
    char message[256] = "";

  private:
    // Operand expects the start of an expression; Argument is the same place at the start of a
    // function argument, where two more constructs are allowed. ArgDone holds a finished argument,
    // and Have holds a complete operand and decides by the next token what to do with it.
    enum class State { Operand, Argument, ArgDone, Have };

    Token &peek();
    Token take();
    void expect_char(char c);
    [[noreturn]] void fail(const char *text);
    void report(const char *text);

    void push(Ctx type, NodePtr node, int entries);
    NodePtr pop();
    NodePtr reduce(NodePtr operand, int min_precedence);
    NodePtr finish_function(NodePtr function);
    bool null_branch(NodePtr &operand);

    std::vector<int32_t> input_list();
    BandsPtr band_list();
    BandsPtr band_spec(const Token &t);
    SpecPtr spec(const Token &t, Tok number_type);
    void range_size(int32_t first, int32_t last, const char *format);
    NodePtr dsconst(int32_t type);
    NodePtr userstats();
    NodePtr input_nodes(int32_t kind);
    void placeholder_check();

    Lexer lex_;
    // The look-ahead token, still to be consumed only while have_look_ is true. After take() it
    // keeps its old content until the next token is read.
    Token look_;
    bool have_look_ = false;
    // Number of SIGMA constructs open at this point; I? is accepted only while it is above 0.
    int sigma_depth_ = 0;
    std::vector<Context> stack_;
    // Sum of the entries of all contexts on stack_, which is larger than the number of contexts
    // because many count for more than one.
    int entries_ = 0;
    // Runs over the whole formula and is never reset, so two ranges of 40000 numbers fail at the
    // second: 80000 is over 65536. Numbers written singly are not counted.
    size_t range_numbers_ = 0;
};

// The reference is to look_ itself, so it shows a different token as soon as the next one is read.
// Callers must use or copy what they need before reading on.
Token &Parser::peek() {
    if (!have_look_) {
        look_ = lex_.next();
        have_look_ = true;
    }
    return look_;
}

// Returns a copy and only marks the look-ahead as used; the scanner does not move until the next
// peek(). That keeps the token just taken as the one an error names.
Token Parser::take() {
    peek();
    have_look_ = false;
    return look_;
}

// Names the last token scanned, which is the look-ahead if one has been read, cut to 20
// characters. It returns normally, so a later error in the same formula can replace the message.
void Parser::report(const char *text) {
    ++errors;
    const Token &t = lex_.current();
    if (t.length == 0)
        std::snprintf(message, sizeof message, "%s - near end of formula.", text);
    else
        std::snprintf(message, sizeof message, "%s - near: \"%.*s\".", text,
                      static_cast<int>(std::min<size_t>(t.length, 20)), t.text);
}

// Does not return, so callers need no return value after it and the compiler knows the path ends.
void Parser::fail(const char *text) {
    report(text);
    throw Stop{};
}

void Parser::expect_char(char c) {
    if (!is_char(peek(), c))
        fail("parse error");
    take();
}

// Keeps one entry spare: after a push entries_ is at most 9999. Root and each parenthesis cost 1,
// so 9998 nested parentheses fit and the next one fails. The node is held by the parameter, so it
// is freed if the push fails.
void Parser::push(Ctx type, NodePtr node, int entries) {
    if (entries_ + entries + 1 > kMaxStack)
        fail("parser stack overflow");
    entries_ += entries;
    stack_.push_back(Context{type, std::move(node), entries});
}

// Any reference to the top context is dead after this call. The result is null for a context
// without a node, such as a parenthesis.
NodePtr Parser::pop() {
    entries_ -= stack_.back().entries;
    NodePtr node = std::move(stack_.back().node);
    stack_.pop_back();
    return node;
}

// Closes the prefix operators and the binary operators that bind at least as tightly as the
// operator that follows (all of them for min_precedence 0), up to the nearest open construct.
NodePtr Parser::reduce(NodePtr operand, int min_precedence) {
    // In 1 + 2 * 3 = 7 the * has precedence 6 and leaves the waiting + (5) open, then = (3) closes
    // first * and then +. Equal precedence also closes, which groups to the left: 8 - 3 - 2
    // becomes (8 - 3) - 2.
    for (;;) {
        Context &top = stack_.back();
        // Prefix operators close whatever min_precedence is, so they bind tighter than every
        // binary operator: NOT I1 = I2 is (NOT I1) = I2.
        if (top.type == Ctx::Unary) {
            NodePtr op = pop();
            if (op->u.op.type == OP_NEGATE && operand->kind == EXPR_NUMBER) {
                // A negated number is a negative number, keeping its own parentheses.
                operand->u.number = -operand->u.number;
            } else {
                op->u.op.left = operand.release();
                operand = std::move(op);
            }
        } else if (top.type == Ctx::Binary && precedence(top.node->u.op.type) >= min_precedence) {
            NodePtr op = pop();
            op->u.op.right = operand.release();
            operand = std::move(op);
        } else {
            // The loop cannot empty the stack, because the Root context at the bottom is neither
            // Unary nor Binary.
            return operand;
        }
    }
}

// Only reports, so parsing carries on after a misplaced placeholder and the node is still built.
void Parser::placeholder_check() {
    if (sigma_depth_ < 1)
        report("Bad INPUT? or I? - only valid within SIGMA expressions");
}

// Must run before the range is expanded, and only once first <= last is known. Both ends count:
// I3..I5 adds 3. The format has to take exactly two ints.
void Parser::range_size(int32_t first, int32_t last, const char *format) {
    range_numbers_ += static_cast<size_t>(last - first) + 1;
    if (range_numbers_ > kMaxRangeNumbers) {
        char text[128];
        std::snprintf(text, sizeof text, format, first, last);
        fail(text);
    }
}

// Expands ranges and keeps order and duplicates: I1..I3,I7 gives 1, 2, 3, 7. The token after the
// list is left as look-ahead for the caller; a comma with no input after it is a parse error.
std::vector<int32_t> Parser::input_list() {
    std::vector<int32_t> numbers;
    for (;;) {
        Token first = take();
        if (first.type != Tok::Input)
            fail("parse error");
        if (peek().type == Tok::Range) {
            take();
            Token last = take();
            if (last.type != Tok::Input)
                fail("parse error");
            char text[96];
            // Equal ends are allowed and give one number; only a descending range is refused.
            if (first.value > last.value) {
                std::snprintf(text, sizeof text, "Bad input range: \"I%d\" > \"I%d\"", first.value,
                              last.value);
                fail(text);
            }
            range_size(first.value, last.value, "Input range too long: \"I%d..I%d\"");
            // The counter has 64 bits because last may be 2147483647, where a 32-bit counter would
            // overflow on the final increment.
            for (int64_t n = first.value; n <= last.value; ++n)
                numbers.push_back(static_cast<int32_t>(n));
        } else {
            numbers.push_back(first.value);
        }
        if (!is_char(peek(), ','))
            return numbers;
        take();
    }
}

BandsPtr Parser::band_list() {
    BandsPtr head;
    // Address of the last node's next link, set by the first append. It stays valid because the
    // nodes are separate allocations that do not move.
    BandSpecNode **tail = nullptr;
    // Takes over the name string, which from here on belongs to the list node.
    auto append = [&](int32_t kind, char *name, int32_t number) {
        auto *b = static_cast<BandSpecNode *>(malloc_or_die(sizeof(BandSpecNode)));
        *b = BandSpecNode{nullptr, kind, name, number};
        if (head == nullptr)
            head.reset(b);
        else
            *tail = b;
        tail = &b->next;
    };
    for (;;) {
        Token first = take();
        if (first.type == Tok::String) {
            append(BANDSPEC_NAME, token_string(first), 0);
        } else if (first.type == Tok::Band || first.type == Tok::Input) {
            const bool band = first.type == Tok::Band;
            if (peek().type == Tok::Range) {
                take();
                Token last = take();
                // Both ends must be of one kind, so B1..I3 is a parse error. A quoted name cannot
                // start or end a range.
                if (last.type != first.type)
                    fail("parse error");
                if (first.value > last.value) {
                    char text[96];
                    std::snprintf(text, sizeof text,
                                  band ? "Bad band range: \"B%d\" > \"B%d\""
                                       : "Bad input range: \"I%d\" > \"I%d\"",
                                  first.value, last.value);
                    fail(text);
                }
                range_size(first.value, last.value,
                           band ? "Band range too long: \"B%d..B%d\""
                                : "Input range too long: \"I%d..I%d\"");
                for (int64_t n = first.value; n <= last.value; ++n)
                    append(band ? BANDSPEC_BAND : BANDSPEC_INPUT, nullptr, static_cast<int32_t>(n));
            } else {
                append(band ? BANDSPEC_BAND : BANDSPEC_INPUT, nullptr, first.value);
            }
        } else {
            fail("parse error");
        }
        if (!is_char(peek(), ','))
            return head;
        take();
    }
}

// A band argument of a dataset constant, from the token just taken.
BandsPtr Parser::band_spec(const Token &t) {
    // The plain pointer is enough here because nothing before the return throws:
    // placeholder_check() only reports.
    auto *b = static_cast<BandSpecNode *>(malloc_or_die(sizeof(BandSpecNode)));
    switch (t.type) {
    case Tok::String:
        *b = BandSpecNode{nullptr, BANDSPEC_NAME, token_string(t), 0};
        break;
    case Tok::Band:
        *b = BandSpecNode{nullptr, BANDSPEC_BAND, nullptr, t.value};
        break;
    case Tok::Input:
        *b = BandSpecNode{nullptr, BANDSPEC_INPUT, nullptr, t.value};
        break;
    // Callers pass only the four token types handled here; any other type would be silently taken
    // as a placeholder.
    default: // the placeholder
        *b = BandSpecNode{nullptr, BANDSPEC_INPUT, nullptr, INPUT_PLACEHOLDER};
        placeholder_check();
        break;
    }
    return BandsPtr(b);
}

// A dataset or region reference from the token just taken: a quoted name or a number.
SpecPtr Parser::spec(const Token &t, Tok number_type) {
    // number_type fixes which reference fits, so D1 where a region is wanted is a parse error.
    auto *s = static_cast<DatasetSpec *>(malloc_or_die(sizeof(DatasetSpec)));
    if (t.type == Tok::String) {
        *s = DatasetSpec{SPEC_NAME, token_string(t), 0};
    } else if (t.type == number_type) {
        *s = DatasetSpec{SPEC_NUMBER, nullptr, t.value};
    } else {
        // No owning pointer holds the struct yet, so it has to be freed by hand before fail()
        // throws.
        safe_free(s);
        fail("parse error");
    }
    return SpecPtr(s);
}

// Reads an optional band list ended by "|", then up to four slots: dataset, region, band and
// integer. Any slot may be left empty as long as its commas are there; the limits of the given
// type are checked after the closing parenthesis.
NodePtr Parser::dsconst(int32_t type) {
    expect_char('(');
    NodePtr node = new_node(EXPR_DSCONST);
    ExprDsConst &d = node->u.dsconst;
    d.type = type;
    // Highest slot reached, not the number of slots filled: (D1,,B2) gives 3 although the region
    // is missing. The band list before "|" does not count.
    int positions = 0;
    const Token &first = peek();
    if (first.type == Tok::Band || first.type == Tok::Input) {
        d.bands = band_list().release();
        expect_char('|');
    } else if (first.type == Tok::String) {
        // A leading quoted name before "|" starts a band list; before anything else it is the
        // dataset (before "," both readings would fit, and the dataset's wins).
        Token name = take();
        // With one token of look-ahead the choice is made right after the name. A list starting
        // with a quoted name can thus hold only that name, while one starting with a band or input
        // number may contain names further on.
        if (is_char(peek(), '|')) {
            take();
            d.bands = band_spec(name).release();
        } else {
            d.dataset = spec(name, Tok::Dataset).release();
            positions = 1;
        }
    }
    if (positions == 0 && d.dataset == nullptr) {
        const Token &t = peek();
        if (t.type == Tok::String || t.type == Tok::Dataset) {
            d.dataset = spec(take(), Tok::Dataset).release();
            positions = 1;
        }
    }
    if (is_char(peek(), ',')) {
        take();
        // Set outright rather than incremented, because the dataset slot may have been empty and
        // left the count at 0.
        positions = 2;
        const Token &r = peek();
        if (r.type == Tok::String || r.type == Tok::Region)
            d.region = spec(take(), Tok::Region).release();
        if (is_char(peek(), ',')) {
            take();
            positions = 3;
            const Token &b = peek();
            if (b.type == Tok::String || b.type == Tok::Band || b.type == Tok::Input ||
                b.type == Tok::Placeholder)
                d.band = band_spec(take()).release();
            if (is_char(peek(), ',')) {
                take();
                positions = 4;
                // Only an unsigned integer token fits; anything else stays unread and fails at the
                // closing parenthesis.
                if (peek().type == Tok::Integer)
                    d.integer = take().value;
            }
        }
    }
    expect_char(')');
    char text[96];
    if (d.bands != nullptr && !dctype_takes_band_list(type)) {
        std::snprintf(text, sizeof text, "Band list not valid for \"%s\"", dctype_text(type));
        fail(text);
    }
    if (positions > dctype_max_args(type)) {
        std::snprintf(text, sizeof text, "Bad number of arguments for \"%s\"", dctype_text(type));
        fail(text);
    }
    return node;
}

// The dataset may be left out but its comma may not: (,R1,B1) is accepted. The region and the band
// list are required.
NodePtr Parser::userstats() {
    expect_char('(');
    NodePtr node = new_node(EXPR_USERSTATS);
    ExprUserStats &u = node->u.userstats;
    const Token &t = peek();
    if (t.type == Tok::String || t.type == Tok::Dataset)
        u.dataset = spec(take(), Tok::Dataset).release();
    expect_char(',');
    u.region = spec(take(), Tok::Region).release();
    expect_char(',');
    u.bands = band_list().release();
    expect_char(')');
    return node;
}

// "(" input-list ")" as a list of EXPR_INPUT nodes, for INPUTVECTOR; MAHAL reads its region first.
NodePtr Parser::input_nodes(int32_t kind) {
    NodePtr node = new_node(kind);
    expect_char('(');
    // Address of the link the next input node goes into. MAHAL keeps its list in another member of
    // the node, so the address is changed below before any node is linked.
    ExprNode **place = &node->u.inputs;
    if (kind == EXPR_MAHAL) {
        Token r = take();
        SpecPtr region = spec(r, Tok::Region);
        // Copies the struct, name pointer included. Clearing the name in the original leaves the
        // string with a single owner when the SpecPtr frees its struct.
        node->u.mahal.region = *region;
        region->name = nullptr; // now the node's
        expect_char(',');
        place = &node->u.mahal.inputs;
    }
    for (int32_t n : input_list()) {
        ExprNode *input = alloc_ExprNode(EXPR_INPUT);
        input->u.input = n;
        *place = input;
        place = &input->next;
    }
    expect_char(')');
    return node;
}

// Runs once the closing parenthesis has been taken, for calls with and without arguments. Its
// findings are reported rather than thrown, so the call still becomes an operand.
NodePtr Parser::finish_function(NodePtr function) {
    ExprFunction &f = function->u.function;
    if (f.type != FUNCTION_USER) {
        for (const ExprNode *a = f.args; a != nullptr; a = a->next) {
            if (a->kind == EXPR_INPUTVECTOR)
                report("INPUTVECTOR only valid for user code functions.");
            else if (a->kind == EXPR_USERSTATS)
                report("USERSTATS only valid for user code functions.");
        }
        // Built-in functions leave here because only user functions are given a name, which the
        // rest of the method reads.
        return function;
    }
    // A name ending in digits (after one trailing _f set aside) says how many arguments it takes.
    size_t end = std::strlen(f.name);
    // For calc_2_f the length of 8 drops to 6, the digit scan stops at index 5, and the call must
    // have 2 arguments. A name such as calc_f has no digits left and takes any number.
    if (end >= 2 && f.name[end - 2] == '_' && (f.name[end - 1] == 'f' || f.name[end - 1] == 'F'))
        end -= 2;
    size_t begin = end;
    while (begin > 0 && f.name[begin - 1] >= '0' && f.name[begin - 1] <= '9')
        --begin;
    if (begin < end) {
        long expected = 0;
        // Stops adding digits once the value has passed INT32_MAX, so a long run of digits cannot
        // make it grow without end.
        for (size_t i = begin; i < end && expected <= INT32_MAX; ++i)
            expected = expected * 10 + (f.name[i] - '0');
        long given = 0;
        for (const ExprNode *a = f.args; a != nullptr; a = a->next)
            ++given;
        if (given != expected) {
            char text[256];
            std::snprintf(text, sizeof text, "Wrong number of arguments for %s, expected %ld",
                          f.name, expected);
            report(text);
        }
    }
    return function;
}

// NULL standing as a whole IF branch; false when the text at hand is not at a branch's start.
bool Parser::null_branch(NodePtr &operand) {
    Context &top = stack_.back();
    // NULL must be the entire branch, so ELSE has to follow at once and THEN NULL + 1 fails. The
    // entry moves on to IfElse as it does for an ordinary branch, and operand stays null to show
    // that another operand is needed.
    if (top.type == Ctx::IfThen) {
        take();
        if (peek().type != Tok::Else)
            fail("parse error");
        take();
        top.node->u.branch.then_branch = alloc_ExprNode(EXPR_NULL);
        top.type = Ctx::IfElse;
        top.entries += 2;
        entries_ += 2;
        return true;
    }
    // NULL as the ELSE branch completes the IF, which is popped and returned through operand.
    if (top.type == Ctx::IfElse) {
        take();
        top.node->u.branch.else_branch = alloc_ExprNode(EXPR_NULL);
        operand = pop();
        return true;
    }
    return false;
}

NodePtr Parser::parse() {
    // NULL is not an ordinary operand, so a formula consisting of it alone is handled before the
    // state machine starts.
    if (peek().type == Tok::Null) {
        take();
        if (peek().type != Tok::End)
            fail("parse error");
        return new_node(EXPR_NULL);
    }
    push(Ctx::Root, nullptr, 1);
    NodePtr operand;
    State state = State::Operand;
    // For (1 + 2) * 3: Operand pushes the parenthesis and reads 1, Have pushes +, Operand reads 2,
    // and Have meets ")", which joins the sum and closes the parenthesis. The state remains Have,
    // so * takes the sum as its left operand.
    for (;;) {
        switch (state) {
        // INPUTVECTOR and USERSTATS are accepted only as a whole argument; within a larger
        // expression they reach the default case of Operand and fail. Switching to Operand
        // consumes nothing, so the same token is looked at again.
        case State::Argument: {
            const Token &t = peek();
            if (t.type == Tok::InputVector) {
                take();
                operand = input_nodes(EXPR_INPUTVECTOR);
                state = State::ArgDone;
            } else if (t.type == Tok::UserStats) {
                take();
                operand = userstats();
                state = State::ArgDone;
            } else {
                state = State::Operand;
            }
            break;
        }
        case State::ArgDone: {
            Context &top = stack_.back();
            // Ownership goes to the function node through the link that tail points at, and tail
            // then moves to this argument's own next link.
            ExprNode *argument = operand.release();
            *top.tail = argument;
            top.tail = &argument->next;
            const Token &t = peek();
            if (is_char(t, ',')) {
                take();
                // Added to the context and the total alike, so that pop() removes the commas and
                // arguments together with the call.
                top.entries += 2;
                entries_ += 2;
                state = State::Argument;
            } else if (is_char(t, ')')) {
                take();
                operand = finish_function(pop());
                state = State::Have;
            } else {
                fail("parse error");
            }
            break;
        }
        case State::Operand: {
            const Token &t = peek();
            // The default outcome is a complete operand; cases that open a construct set the state
            // back to Operand.
            state = State::Have;
            switch (t.type) {
            case Tok::Operator:
                // Minus and NOT are the only prefix operators, so a leading + is a parse error.
                // Minus is stored as OP_NEGATE to keep it apart from subtraction.
                if (t.value != OP_SUBTRACT && t.value != OP_NOT)
                    fail("parse error");
                {
                    NodePtr op = new_node(EXPR_OPERATOR);
                    op->u.op.type = t.value == OP_NOT ? OP_NOT : OP_NEGATE;
                    take();
                    push(Ctx::Unary, std::move(op), 1);
                }
                state = State::Operand;
                break;
            case Tok::Char:
                if (!is_char(t, '('))
                    fail("parse error");
                take();
                push(Ctx::Paren, nullptr, 1);
                state = State::Operand;
                break;
            case Tok::If:
                take();
                push(Ctx::IfCond, new_node(EXPR_IF), 1);
                state = State::Operand;
                break;
            case Tok::Sigma: {
                take();
                ++sigma_depth_;
                expect_char('(');
                // The list is read to its end here, and SIGMA is pushed only after "|", so just
                // its expression passes through the state machine.
                std::vector<int32_t> inputs = input_list();
                NodePtr sigma = new_node(EXPR_SIGMA);
                INumNode **place = &sigma->u.sigma.inputs;
                for (int32_t n : inputs) {
                    *place = alloc_INumNode();
                    (*place)->value = n;
                    place = &(*place)->next;
                }
                expect_char('|');
                push(Ctx::Sigma, std::move(sigma), 5);
                state = State::Operand;
                break;
            }
            case Tok::IsNull:
                take();
                expect_char('(');
                push(Ctx::IsNull, new_node(EXPR_ISNULL), 2);
                state = State::Operand;
                break;
            case Tok::Null:
                if (!null_branch(operand))
                    fail("parse error");
                // operand is null whenever the Operand state begins. If it still is, NULL was a
                // THEN branch and the ELSE branch comes next; otherwise the IF is complete.
                if (operand == nullptr)
                    state = State::Operand;
                break;
            case Tok::Input:
            case Tok::Placeholder: {
                Token in = take();
                operand = new_node(EXPR_INPUT);
                operand->u.input = in.type == Tok::Input ? in.value : INPUT_PLACEHOLDER;
                if (in.type == Tok::Placeholder)
                    placeholder_check();
                break;
            }
            case Tok::Integer:
            case Tok::Real:
                operand = new_node(EXPR_NUMBER);
                // The scanner fills real for integers too, so both token types are read the same
                // way.
                operand->u.number = take().real;
                break;
            case Tok::SymConst:
                operand = new_node(EXPR_SYMCONST);
                operand->u.symconst = take().value;
                break;
            case Tok::DsConst:
                operand = dsconst(take().value);
                break;
            case Tok::Function:
            case Tok::Identifier: {
                Token name = take();
                NodePtr call = new_node(EXPR_FUNCTION);
                // A built-in name must be followed by "(", so it cannot serve as a variable.
                // Another name is a user function if "(" follows and a variable if not.
                if (name.type == Tok::Function) {
                    call->u.function.type = name.value;
                    expect_char('(');
                } else if (is_char(peek(), '(')) {
                    call->u.function.type = FUNCTION_USER;
                    call->u.function.name = token_name(name);
                    take();
                } else {
                    operand = new_node(EXPR_VARIABLE);
                    operand->u.name = token_name(name);
                    break;
                }
                if (is_char(peek(), ')')) {
                    take();
                    operand = finish_function(std::move(call));
                } else {
                    push(Ctx::FuncArg, std::move(call), 2);
                    // Set after the push, when the node is in its final owner. It points into the
                    // node and not into stack_, so it survives the vector growing.
                    stack_.back().tail = &stack_.back().node->u.function.args;
                    state = State::Argument;
                }
                break;
            }
            case Tok::InRegion: {
                take();
                expect_char('(');
                SpecPtr region = spec(take(), Tok::Region);
                operand = new_node(EXPR_INREGION);
                operand->u.region = *region;
                region->name = nullptr; // now the node's
                expect_char(')');
                break;
            }
            case Tok::CellX:
            case Tok::CellY:
            case Tok::PixelX:
            case Tok::PixelY: {
                // Worked out before the parentheses are read, because t refers to the look-ahead
                // and would then show another token.
                const int32_t kind = t.type == Tok::CellX    ? EXPR_CELLX
                                     : t.type == Tok::CellY  ? EXPR_CELLY
                                     : t.type == Tok::PixelX ? EXPR_PIXELX
                                                             : EXPR_PIXELY;
                take();
                expect_char('(');
                expect_char(')');
                operand = new_node(kind);
                break;
            }
            case Tok::Mahal:
                take();
                operand = input_nodes(EXPR_MAHAL);
                break;
            default:
                fail("parse error");
            }
            break;
        }
        case State::Have: {
            const Token &t = peek();
            // NOT cannot join two operands, so I1 NOT I2 falls through to the closing code and
            // ends in a parse error.
            if (t.type == Tok::Operator && t.value != OP_NOT) {
                // Tighter or equal operators on the left must be closed first, so that their
                // result becomes this operator's left operand.
                operand = reduce(std::move(operand), precedence(t.value));
                NodePtr op = new_node(EXPR_OPERATOR);
                op->u.op.type = t.value;
                op->u.op.left = operand.release();
                take();
                push(Ctx::Binary, std::move(op), 2);
                state = State::Operand;
                break;
            }
            operand = reduce(std::move(operand), 0);
            // Fetched only after reduce(), which may have popped the contexts that were above it.
            // No token has been read since, so t is still the one being decided on.
            Context &top = stack_.back();
            switch (top.type) {
            case Ctx::Paren:
                if (!is_char(t, ')'))
                    fail("parse error");
                take();
                // The parentheses get no node of their own; the flag on the operand is their only
                // trace in the tree.
                operand->parenthesised = 1;
                pop();
                break;
            case Ctx::IfCond:
                if (t.type != Tok::Then)
                    fail("parse error");
                take();
                top.node->u.branch.condition = operand.release();
                top.type = Ctx::IfThen;
                top.entries += 2;
                entries_ += 2;
                state = State::Operand;
                break;
            case Ctx::IfThen:
                if (t.type != Tok::Else)
                    fail("parse error");
                take();
                top.node->u.branch.then_branch = operand.release();
                top.type = Ctx::IfElse;
                top.entries += 2;
                entries_ += 2;
                state = State::Operand;
                break;
            // An IF has no closing word, so it ends at a token that is left unread for the
            // enclosing construct. In IF I1 THEN IF I2 THEN 1 ELSE 2 ELSE 3 the second ELSE closes
            // the inner IF, then moves the outer one to its ELSE branch.
            case Ctx::IfElse:
                top.node->u.branch.else_branch = operand.release();
                operand = pop();
                break;
            case Ctx::FuncArg:
                // The token is not taken here: ArgDone decides between a comma and the closing
                // parenthesis.
                state = State::ArgDone;
                break;
            case Ctx::Sigma:
                if (!is_char(t, ')'))
                    fail("parse error");
                take();
                // From here on I? is refused again unless an outer SIGMA is open, as in
                // SIGMA(I1..I3 | I?) + I?, where the second placeholder is reported.
                --sigma_depth_;
                top.node->u.sigma.expression = operand.release();
                operand = pop();
                break;
            case Ctx::IsNull:
                if (!is_char(t, ')'))
                    fail("parse error");
                take();
                top.node->u.operand = operand.release();
                operand = pop();
                break;
            // The one way out of the loop other than a throw: the operand is the whole formula and
            // nothing may follow it.
            case Ctx::Root:
                if (t.type != Tok::End)
                    fail("parse error");
                return operand;
            default:
                fail("parse error");
            }
            break;
        }
        }
    }
}

// Input, region and dataset numbers must each run 1, 2, 3, ... without a gap.
void Parser::check_numbering(ExprNode *root) {
    std::vector<int32_t> inputs, regions, datasets;
    kestrum::formula::reference_numbers(root, inputs, regions, datasets);
    const struct Check {
        const std::vector<int32_t> &numbers;
        const char *format;
    } checks[] = {
        {inputs, "Missing input(s) before I%d.  (Inputs must start with 1 and be consecutive.)"},
        {regions, "Missing region(s) before R%d.  (Regions must start with 1 and be consecutive.)"},
        {datasets,
         "Missing dataset(s) before D%d.  (Datasets must start with 1 and be consecutive.)"},
    };
    // Inputs are checked before regions and datasets, and the first gap ends the check, so only
    // one message is produced. An empty list passes.
    for (const Check &c : checks) {
        int32_t expected = 1;
        for (int32_t n : c.numbers) {
            // Needs each list ascending and without repeats. For 1, 2, 4 the third step expects 3,
            // finds 4 and reports a gap before I4.
            if (n != expected++) {
                std::snprintf(message, sizeof message, c.format, n);
                ++errors;
                return;
            }
        }
    }
}

} // namespace

extern "C" {

// Returns null on success and otherwise a strsave copy of the message, since the parser holding
// the original ends with this call. A null text is scanned as an empty formula and gives a parse
// error. With a null tree the formula is only checked and the result freed.
char *string_to_expr(ExprNode **tree, const char *text) {
    kestrum::MutexGuard guard(g_formula_lock);
    // Cleared before parsing, so the caller finds null after every failure.
    if (tree != nullptr)
        *tree = nullptr;
    Parser parser(text);
    NodePtr root;
    try {
        root = parser.parse();
    } catch (const Stop &) {
        // Stop is caught here and does not cross the C interface. Subtrees still on the parser's
        // stack are freed when the parser is destroyed.
        root.reset();
    }
    // Skipped after an error, because its own message would replace the one already recorded.
    if (parser.errors == 0 && root != nullptr)
        parser.check_numbering(root.get());
    // A tree can be complete and still be refused, when a check reported an error without stopping
    // the parse; root then frees it.
    if (parser.errors > 0 || root == nullptr)
        return strsave(parser.message);
    if (tree != nullptr)
        *tree = root.release();
    return nullptr;
}

} // extern "C"
