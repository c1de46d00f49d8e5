// The formula information of a layer: its parsed tree, whether it reads dataset cells and
// whether it processes nulls.

#include "init_alg.h"

#include "layers.h"

#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"

#include <string>

namespace {

// Each flag moves one way only, so one matching node anywhere in the tree settles it, and the
// caller must set both defaults before the walk. PIXELX and PIXELY leave no_input as it is.
void visit(ExprNode *node, void *data) {
    auto *si = static_cast<streaminfo *>(data);
    switch (node->kind) {
    case EXPR_INPUT:
    case EXPR_INREGION:
    case EXPR_CELLX:
    case EXPR_CELLY:
        si->no_input = 0;
        break;
    case EXPR_IF:
    case EXPR_NULL:
    case EXPR_ISNULL:
        si->null_sensitive = 1;
        break;
    default:
        break;
    }
}

} // namespace

extern "C" void get_formula_info(pe_context *context, streaminfo *layer) {
    const char *text = layer->stream->formula.text ? layer->stream->formula.text : "";
    ExprNode *tree = nullptr;
    if (char *message = string_to_expr(&tree, text)) {
        // Copied so that the parser's message can be freed before the error is reported; the
        // layer's fields stay untouched on this path.
        std::string copy = message;
        safe_free(message);
        alg_error_vprintf(context, "Error in formula: %s", copy.c_str());
        return;
    }
    layer->no_input = 1;
    layer->null_sensitive = 0;
    walk_formula(tree, visit, layer);
    // A formula that is just one input, such as INPUT1, needs no evaluation: with a null formula,
    // setup_formulanode builds the first input's chain directly.
    if (tree != nullptr && tree->kind == EXPR_INPUT) {
        free_ExprNode(tree);
        tree = nullptr;
    }
    layer->formula = tree;
}
