// Region formulae of scattergram layers: written from a box of data values and read back into one.
#include "scatter_internal.h"

#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"

#include <charconv>
#include <cstdlib>

namespace {

// The shortest digits that read back as the same double, whatever the program's locale, and
// without an exponent, which the formula language does not read (up to 310 characters).
std::string number(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

// A number node, or a negation of one (a leading minus sign parses as negation).
bool number_of(const ExprNode *n, double *v) {
    if (!n)
        return false;
    if (n->kind == EXPR_NUMBER) {
        *v = n->u.number;
        return true;
    }
    if (n->kind == EXPR_OPERATOR && n->u.op.type == OP_NEGATE && number_of(n->u.op.left, v)) {
        *v = -*v;
        return true;
    }
    return false;
}

} // namespace

std::string scatter_region_formula(const ScatterBox &b) {
    return "if(i1 > " + number(b.x_low) + ") and (i1 < " + number(b.x_high) + ") and (i2 > " +
           number(b.y_low) + ") and (i2 < " + number(b.y_high) + ") then i1 else NULL";
}

int scatter_parse_box_term(int op, const ExprNode *a, const ExprNode *b, ScatterBox *box) {
    const ExprNode *input = nullptr;
    double value = 0;
    if (a && a->kind == EXPR_INPUT && number_of(b, &value))
        input = a;
    else if (b && b->kind == EXPR_INPUT && number_of(a, &value))
        input = b;
    if (!input || (input->u.input != 1 && input->u.input != 2))
        return 1;
    const bool x = input->u.input == 1;
    if (op == OP_GREATER)
        (x ? box->x_low : box->y_low) = value;
    else if (op == OP_LESS)
        (x ? box->x_high : box->y_high) = value;
    else
        return 1;
    return 0;
}

int scatter_parse_box_expr(const ExprNode *node, ScatterBox *box) {
    if (!node || node->kind != EXPR_OPERATOR)
        return 1;
    const ExprOperatorNode &op = node->u.op;
    if (op.type == OP_GREATER || op.type == OP_LESS)
        return scatter_parse_box_term(op.type, op.left, op.right, box);
    if (op.type == OP_AND) {
        scatter_parse_box_expr(op.left, box);
        return scatter_parse_box_expr(op.right, box);
    }
    return 1;
}

int scatter_read_region_formula(const char *text, ScatterBox *box) {
    ExprNode *tree = nullptr;
    char *error = string_to_expr(&tree, text ? text : "");
    free(error);
    if (!tree)
        return 1;
    const int r = tree->kind == EXPR_IF ? scatter_parse_box_expr(tree->u.branch.condition, box) : 1;
    free_ExprNode(tree);
    return r;
}
