// Formula texts from outside: parsing, printing (whole and in pieces) and the reference lists.
// A parsed tree prints as text that parses to a tree printing the same text.
#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string print(const ExprNode *tree) {
    int n = expr_to_string(nullptr, 0, tree, "I", nullptr, "R", nullptr, "D", nullptr, 0, nullptr);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    if (expr_to_string(s.data(), s.size(), tree, "I", nullptr, "R", nullptr, "D", nullptr, 0,
                       nullptr) != n)
        abort();
    s.resize(static_cast<size_t>(n));
    return s;
}

// The printed text of a parse of text, or nothing when it does not parse.
bool round(const std::string &text, std::string &printed) {
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, text.c_str());
    if (message != nullptr) {
        if (tree != nullptr || *message == '\0')
            abort();
        safe_free(message);
        return false;
    }
    printed = print(tree);
    free_ExprNode(tree);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // up to the first NUL, as a caller's string
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, text.c_str());
    if (message != nullptr) {
        safe_free(message);
        return 0;
    }
    FormulaList *list = nullptr;
    expr_to_list(&list, tree, "INPUT", nullptr, "REGION", nullptr, "DATASET", nullptr, 0, nullptr);
    std::string joined;
    for (FormulaList *i = list; i->kind != FORMULA_LIST_END; ++i)
        joined += i->text;
    free_FormulaList(list);
    int n = expr_to_string(nullptr, 0, tree, "INPUT", nullptr, "REGION", nullptr, "DATASET",
                           nullptr, 0, nullptr);
    if (static_cast<size_t>(n) != joined.size())
        abort();
    INumNode *inputs = nullptr;
    create_input_list(&inputs, tree, 1);
    if (inputs != nullptr && inputs->value < 1)
        abort();
    free_INumNode_list(inputs);
    VariableArg *vars = nullptr;
    int32_t count = 0;
    create_variable_list(&vars, &count, tree, 0);
    if (count != count_formula_variables(tree))
        abort();
    for (int32_t i = 0; i < count; ++i)
        safe_free(vars[i].VariableName);
    safe_free(vars);

    // The printed text parses back to a tree that prints the same. A variable prints as its
    // value ("0.0", which then prints as the number 0), so such a text settles one round later;
    // only a number printed in exponent form (or not finite) cannot be read, the language having
    // no such notation.
    struct Scan {
        bool readable = true, variables = false;
    } scan;
    walk_formula(
        tree,
        [](ExprNode *node, void *context) {
            auto *scan = static_cast<Scan *>(context);
            char number[64];
            if (node->kind == EXPR_VARIABLE)
                scan->variables = true;
            if (node->kind == EXPR_NUMBER &&
                (!std::isfinite(node->u.number) ||
                 strchr((snprintf(number, sizeof number, "%.13G", node->u.number), number), 'E')))
                scan->readable = false;
        },
        &scan);
    std::string first = print(tree), second, third;
    free_ExprNode(tree);
    if (!round(first, second)) {
        if (scan.readable)
            abort();
    } else if (scan.variables ? round(second, third) && third != second : second != first) {
        abort();
    }
    return 0;
}
