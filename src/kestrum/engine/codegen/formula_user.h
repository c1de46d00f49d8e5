#pragma once
// User functions of formulae: call sites whose libraries come only from the formula user-code
// directories, and their calls from the interpreter.

#include <cstdint>

struct pe_context;

namespace kestrum::engine {

struct FormNodeInfo;
struct EvalNode;
struct UserFunc;

// The most arguments the interpreter passes to a user function.
constexpr int32_t kMaxInterpretedUserArgs = 20;

// Adds a call site of `function` at the head of the node's list and loads its library with its
// entry points; a failure is a fatal set-up error.
UserFunc *formnode_user_function(pe_context *context, FormNodeInfo *info, const char *function,
                                 EvalNode *node);
// Calls the site's function on `count` (at most 20) values, running its F_init first when that
// has not run yet.
double formnode_call_user(UserFunc *site, const double *values, int32_t count, void *algorithm,
                          void *layer);
// Runs each site's F_final and releases its library.
void formnode_release_users(FormNodeInfo *info);

} // namespace kestrum::engine
