#pragma once
// Parsing formula text into an expression tree (see expr.h).

#include "kestrum/formula/expr.h"

extern "C" {

// Parses the text. Null on success with *tree the root (the caller frees it with
// free_ExprNode); otherwise *tree is null and the result is a new copy of the message of the last
// error found (the caller frees it with safe_free). Runs under the formula parser lock, which a
// caller holding the header lock takes second.
char *string_to_expr(ExprNode **tree, const char *text);

} // extern "C"
