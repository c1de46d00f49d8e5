/*
 * Turns formula text into a tree and offers several views of it for comparison. parse passes
 * ownership to a Tree, which frees the nodes when it goes out of scope, while the other helpers
 * only borrow raw pointers. shape recurses through operators and IF nodes and falls back on print
 * for what it does not spell out itself. equal_trees and equal_lists call each other to compare
 * nested arguments, and null pointers are accepted throughout the comparisons.
 */
#pragma once
// Helpers of the formula tests: parsing to an owned tree, printing, the shape of a tree as a
// fully bracketed text, and tree equality.

#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"

#include <memory>
#include <string>

namespace formula_test {

// unique_ptr calls its deleter only for a non-null pointer, so the null Tree of a failed parse
// frees nothing.
struct TreeDeleter {
    void operator()(ExprNode *n) const { free_ExprNode(n); }
};
using Tree = std::unique_ptr<ExprNode, TreeDeleter>;

// The tree of a text, or null with the parser's message in *message.
inline Tree parse(const std::string &text, std::string *message = nullptr) {
    ExprNode *tree = nullptr;
    char *m = string_to_expr(&tree, text.c_str());
    if (message != nullptr)
        *message = m ? m : "";
    // The message is the caller's to free, and this must come after its text has been copied out.
    safe_free(m);
    return Tree(tree);
}

inline std::string print(const ExprNode *tree, const char *input = "I", const char *region = "R",
                         const char *dataset = "D", int32_t nvars = 0,
                         const VariableArg *vars = nullptr) {
    // The first call has no buffer and only measures. For "I1 + I2" it returns 7, the string gets
    // 8 characters to leave room for the terminating zero, and the resize afterwards drops that
    // zero.
    int n = expr_to_string(nullptr, 0, tree, input, nullptr, region, nullptr, dataset, nullptr,
                           nvars, vars);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    expr_to_string(s.data(), s.size(), tree, input, nullptr, region, nullptr, dataset, nullptr,
                   nvars, vars);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Operators as (op left right) or (op operand), IF as (IF c t e); every other node printed.
inline std::string shape(const ExprNode *n) {
    if (n == nullptr)
        return "<null>";
    std::string s;
    switch (n->kind) {
    case EXPR_OPERATOR:
        if (n->u.op.type == OP_NEGATE)
            s = "(neg " + shape(n->u.op.left) + ")";
        else if (n->u.op.type == OP_NOT)
            s = "(NOT " + shape(n->u.op.left) + ")";
        else
            s = std::string("(") + optype_text(n->u.op.type) + " " + shape(n->u.op.left) + " " +
                shape(n->u.op.right) + ")";
        break;
    case EXPR_IF:
        s = "(IF " + shape(n->u.branch.condition) + " " + shape(n->u.branch.then_branch) + " " +
            shape(n->u.branch.else_branch) + ")";
        break;
    case EXPR_VARIABLE:
        s = n->u.name;
        break;
    default: {
        // A shallow copy is enough, since it is only printed and never freed; the children still
        // belong to the source node. Without clearing the parentheses mark, "-(5)" would give
        // "[(-5)]" instead of "[-5]". Clearing next detaches the node from its argument list.
        ExprNode copy = *n;
        copy.parenthesised = 0;
        copy.next = nullptr;
        s = print(&copy);
        break;
    }
    }
    return n->parenthesised ? "[" + s + "]" : s;
}

inline bool same_text(const char *a, const char *b) {
    return (a == nullptr && b == nullptr) ||
           (a != nullptr && b != nullptr && std::string(a) == std::string(b));
}

// Only the member that belongs to the kind is compared, the name or the number. Two null specs are
// equal, a null and a non-null one are not.
inline bool equal_specs(const DatasetSpec *a, const DatasetSpec *b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->kind != b->kind)
        return false;
    return a->kind == SPEC_NAME ? same_text(a->name, b->name) : a->number == b->number;
}

// Both lists advance together, so the final check for null on both sides is what makes lists of
// different length unequal.
inline bool equal_bands(const BandSpecNode *a, const BandSpecNode *b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        if (a->kind != b->kind ||
            (a->kind == BANDSPEC_NAME ? !same_text(a->name, b->name) : a->number != b->number))
            return false;
    return a == nullptr && b == nullptr;
}

bool equal_trees(const ExprNode *a, const ExprNode *b);

inline bool equal_lists(const ExprNode *a, const ExprNode *b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        if (!equal_trees(a, b))
            return false;
    return a == nullptr && b == nullptr;
}

// Parentheses count as part of the tree, so "(I1)" and "I1" differ. The next link is not followed
// here; equal_lists does that for arguments.
inline bool equal_trees(const ExprNode *a, const ExprNode *b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->kind != b->kind || a->parenthesised != b->parenthesised)
        return false;
    switch (a->kind) {
    case EXPR_INPUT:
        return a->u.input == b->u.input;
    case EXPR_NUMBER:
        return a->u.number == b->u.number;
    case EXPR_DSCONST: {
        const ExprDsConst &x = a->u.dsconst, &y = b->u.dsconst;
        return x.type == y.type && x.integer == y.integer && equal_bands(x.bands, y.bands) &&
               equal_bands(x.band, y.band) && equal_specs(x.dataset, y.dataset) &&
               equal_specs(x.region, y.region);
    }
    case EXPR_SYMCONST:
        return a->u.symconst == b->u.symconst;
    case EXPR_FUNCTION:
        // Built-in functions are told apart by type alone, so the name matters just for user
        // functions.
        return a->u.function.type == b->u.function.type &&
               (a->u.function.type != FUNCTION_USER ||
                same_text(a->u.function.name, b->u.function.name)) &&
               equal_lists(a->u.function.args, b->u.function.args);
    case EXPR_OPERATOR:
        return a->u.op.type == b->u.op.type && equal_trees(a->u.op.left, b->u.op.left) &&
               equal_trees(a->u.op.right, b->u.op.right);
    case EXPR_SIGMA: {
        const INumNode *x = a->u.sigma.inputs, *y = b->u.sigma.inputs;
        for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
            if (x->value != y->value)
                return false;
        return x == nullptr && y == nullptr &&
               equal_trees(a->u.sigma.expression, b->u.sigma.expression);
    }
    case EXPR_IF:
        return equal_trees(a->u.branch.condition, b->u.branch.condition) &&
               equal_trees(a->u.branch.then_branch, b->u.branch.then_branch) &&
               equal_trees(a->u.branch.else_branch, b->u.branch.else_branch);
    case EXPR_INREGION:
        return equal_specs(&a->u.region, &b->u.region);
    case EXPR_MAHAL:
        return equal_specs(&a->u.mahal.region, &b->u.mahal.region) &&
               equal_lists(a->u.mahal.inputs, b->u.mahal.inputs);
    case EXPR_INPUTVECTOR:
        return equal_lists(a->u.inputs, b->u.inputs);
    case EXPR_USERSTATS:
        return equal_specs(a->u.userstats.dataset, b->u.userstats.dataset) &&
               equal_specs(a->u.userstats.region, b->u.userstats.region) &&
               equal_bands(a->u.userstats.bands, b->u.userstats.bands);
    case EXPR_ISNULL:
        return equal_trees(a->u.operand, b->u.operand);
    case EXPR_VARIABLE:
        return same_text(a->u.name, b->u.name);
    // Kinds without a case above, such as EXPR_NULL, are equal once kind and parentheses agree.
    default:
        return true;
    }
}

} // namespace formula_test
