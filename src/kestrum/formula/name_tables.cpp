// Name tables of the formula language: dataset constants, symbolic constants, built-in functions
// and operators, looked up by name and by type.

#include "kestrum/formula/expr.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cstdio>

namespace {

// The facts about one dataset constant. max_args is on the scale of dc_count_args: 1 allows a
// dataset, 2 adds a region, 3 a band and 4 the integer; the band list before "|" is not counted
// there but switched by band_list.
struct DcEntry {
    const char *name;
    int max_args;
    bool band_list;
};

// The position of a row is the constant's type, so inserting or reordering rows renumbers types.
// The blank row 0 keeps real types starting at 1 and leaves 0 free to mean "not found".
const DcEntry dc_table[] = {
    {"", 0, false},           {"NRBANDS", 1, false},   {"NRROWS", 1, false},
    {"NRCOLS", 1, false},     {"NRNULLS", 3, false},   {"NRNONNULLS", 3, false},
    {"RMIN", 3, false},       {"RMAX", 3, false},      {"MEAN", 3, false},
    {"MEDIAN", 3, false},     {"COVAR", 4, false},     {"CORR", 4, false},
    {"COV_EVAL", 3, true},    {"CORR_EVAL", 3, true},  {"PC_COV", 4, true},
    {"PC_CORR", 4, true},     {"STDEV", 3, false},     {"STDEVNM1", 3, false},
    {"MAXCELLX", 1, false},   {"MAXCELLY", 1, false},  {"MAXPIXELX", 0, false},
    {"MAXPIXELY", 0, false},  {"NRPIXROWS", 0, false}, {"NRPIXCOLS", 0, false},
    {"DETCOV", 2, true},      {"DETCORR", 2, true},    {"INVPC_COV", 4, false},
    {"INVPC_CORR", 4, false},
};
constexpr int dc_count = sizeof dc_table / sizeof dc_table[0];

const char *const sc_table[] = {"", "PI", "E"};
constexpr int sc_count = 3;

// The positions must agree with the FUNCTION_ values in expr.h: BALANCE sits at 17 and WBALANCE at
// 18. FUNCTION_USER (99) lies beyond the end, so a user-code function takes its name from its
// node, not from here.
const char *const ff_table[] = {"",     "ABS",   "SIN",  "COS",     "TAN",     "ASIN", "ACOS",
                                "ATAN", "EXP",   "LOG",  "LOG10",   "POW",     "SQRT", "MIN",
                                "MAX",  "FLOOR", "CEIL", "BALANCE", "WBALANCE"};
constexpr int ff_count = sizeof ff_table / sizeof ff_table[0];

// Indexed by ExprOperator. "-" stands twice, at 4 for subtraction and at 5 for negation, so both
// types print alike.
const char *const op_table[] = {"",   "*", "/",  "+", "-",  "-",   "%",  "=",
                                "!=", ">", ">=", "<", "<=", "AND", "OR", "NOT"};
constexpr int op_count = sizeof op_table / sizeof op_table[0];

int find_in(const char *const *names, int count, const char *name) {
    if (name == nullptr)
        return 0;
    // Starting at 1 skips the blank entry, so an empty name yields 0 instead of matching it.
    for (int i = 1; i < count; ++i)
        if (KSS_strcasecmp(names[i], name) == 0)
            return i;
    return 0;
}

// The text of an out-of-table type, formatted under csect into the table's own buffer.
const char *unknown_text(char *buffer, size_t size, const char *format, int type) {
    kestrum::MutexGuard guard(csect);
    std::snprintf(buffer, size, format, type);
    return buffer;
}

} // namespace

extern "C" {

int find_dctype(const char *name) {
    if (name == nullptr)
        return 0;
    // NRLINES is a second spelling of NRROWS and has no row of its own; dctype_text(2) gives
    // NRROWS.
    if (KSS_strcasecmp(name, "NRLINES") == 0)
        return 2;
    for (int i = 1; i < dc_count; ++i)
        if (KSS_strcasecmp(dc_table[i].name, name) == 0)
            return i;
    return 0;
}

int find_sctype(const char *name) {
    return find_in(sc_table, sc_count, name);
}

int find_fftype(const char *name) {
    return find_in(ff_table, ff_count, name);
}

// The search stops at the first match, so "-" gives OP_SUBTRACT (4) and never OP_NEGATE (5); the
// caller has to tell negation apart by context.
int find_optype(const char *text) {
    return find_in(op_table, op_count, text);
}

const char *dctype_text(int type) {
    static char buffer[64];
    if (type >= 1 && type < dc_count)
        return dc_table[type].name;
    return unknown_text(buffer, sizeof buffer, "Unknown dataset constant type: %d", type);
}

const char *sctype_text(int type) {
    static char buffer[64];
    if (type >= 1 && type < sc_count)
        return sc_table[type];
    return unknown_text(buffer, sizeof buffer, "Unknown symbolic constant type: %d", type);
}

const char *optype_text(int type) {
    static char buffer[64];
    if (type >= 1 && type < op_count)
        return op_table[type];
    return unknown_text(buffer, sizeof buffer, "Unknown operator type: %d", type);
}

const char *fftype_text(int type) {
    static char buffer[64];
    if (type >= 1 && type < ff_count)
        return ff_table[type];
    return unknown_text(buffer, sizeof buffer, "Unknown formula function type: %d", type);
}

// A result of 0 is ambiguous: MAXPIXELX takes no arguments, and a type outside 1-27 gives 0 too.
int dctype_max_args(int type) {
    return type >= 1 && type < dc_count ? dc_table[type].max_args : 0;
}

int dctype_takes_band_list(int type) {
    // The range tests come first so that the table is not indexed with an unknown type.
    return type >= 1 && type < dc_count && dc_table[type].band_list ? 1 : 0;
}

} // extern "C"
