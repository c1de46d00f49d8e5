// Allocation, release and the walk of formula expression trees. Release and walk keep their own
// stack, so a long chain of operators (a left-deep tree of any depth) never deepens the call stack.

#include "expr_children.h"
#include "kestrum/formula/expr.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrum::formula {

// Allocates, releases and walks formula trees. This function is where the child links of each node
// kind are known, and free_ExprNode, walk_formula and ExprNode_depth all take nodes from a stack
// that it fills. A kind with child nodes therefore needs a case here, or its children would be
// leaked, skipped and left out of the depth. What a node owns besides children is released by
// free_own_parts.
void push_children(std::vector<ExprNode *> &stack, ExprNode *node) {
    // Pushed in order and then turned round, so that they pop in order.
    const size_t start = stack.size();
    std::vector<ExprNode *> &children = stack;
    auto list = [&children](ExprNode *first) {
        for (ExprNode *n = first; n != nullptr; n = n->next)
            children.push_back(n);
    };
    switch (node->kind) {
    case EXPR_FUNCTION:
        list(node->u.function.args);
        break;
    case EXPR_OPERATOR:
        // Null children are never pushed, so the loops that pop need no null test.
        if (node->u.op.left != nullptr)
            children.push_back(node->u.op.left);
        if (node->u.op.right != nullptr)
            children.push_back(node->u.op.right);
        break;
    // The SIGMA's input list consists of INumNode items, not formula nodes, and is left to the
    // callers.
    case EXPR_SIGMA:
        if (node->u.sigma.expression != nullptr)
            children.push_back(node->u.sigma.expression);
        break;
    case EXPR_IF:
        for (ExprNode *n :
             {node->u.branch.condition, node->u.branch.then_branch, node->u.branch.else_branch})
            if (n != nullptr)
                children.push_back(n);
        break;
    case EXPR_MAHAL:
        list(node->u.mahal.inputs);
        break;
    case EXPR_INPUTVECTOR:
        list(node->u.inputs);
        break;
    case EXPR_ISNULL:
        if (node->u.operand != nullptr)
            children.push_back(node->u.operand);
        break;
    default:
        break;
    }
    // Turns round just the part added by this call; entries already waiting keep their place. A
    // stack X with operands a and b becomes X, b, a, so a pops first.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(start), stack.end());
}

} // namespace kestrum::formula

using kestrum::formula::push_children;

namespace {

// Releases the name but not the spec itself, because INREGION and MAHAL nodes hold theirs by
// value. Specs with an allocation of their own go through free_DatasetSpec.
void free_spec_contents(DatasetSpec *spec) {
    if (spec->kind == SPEC_NAME)
        safe_free(spec->name);
    spec->name = nullptr;
}

// Frees what the node holds besides its child nodes.
void free_own_parts(ExprNode *node) {
    switch (node->kind) {
    case EXPR_DSCONST:
        free_BandSpecNode_list(node->u.dsconst.bands);
        free_DatasetSpec(node->u.dsconst.dataset);
        free_DatasetSpec(node->u.dsconst.region);
        free_BandSpecNode_list(node->u.dsconst.band);
        break;
    case EXPR_FUNCTION:
        // Other function types print a text looked up from their type, so just the user function's
        // name is released.
        if (node->u.function.type == FUNCTION_USER)
            safe_free(node->u.function.name);
        break;
    case EXPR_SIGMA:
        free_INumNode_list(node->u.sigma.inputs);
        break;
    case EXPR_INREGION:
        free_spec_contents(&node->u.region);
        break;
    case EXPR_MAHAL:
        free_spec_contents(&node->u.mahal.region);
        break;
    case EXPR_USERSTATS:
        free_DatasetSpec(node->u.userstats.dataset);
        free_DatasetSpec(node->u.userstats.region);
        free_BandSpecNode_list(node->u.userstats.bands);
        break;
    case EXPR_VARIABLE:
        safe_free(node->u.name);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

// Zeroing makes every link and pointer of the new node null, which the walks and the release
// depend on when a field was never set.
ExprNode *alloc_ExprNode(int32_t kind) {
    auto *node = static_cast<ExprNode *>(malloc_or_die(sizeof(ExprNode)));
    std::memset(static_cast<void *>(node), 0, sizeof *node);
    node->kind = kind;
    return node;
}

INumNode *alloc_INumNode(void) {
    auto *node = static_cast<INumNode *>(malloc_or_die(sizeof(INumNode)));
    std::memset(static_cast<void *>(node), 0, sizeof *node);
    return node;
}

// Releases the node and everything below it, but not the nodes that follow it through its own
// `next`; free_ExprNode_list does that.
void free_ExprNode(ExprNode *node) {
    if (node == nullptr)
        return;
    std::vector<ExprNode *> stack{node};
    while (!stack.empty()) {
        ExprNode *n = stack.back();
        stack.pop_back();
        // The children must be on the stack before the node is freed, since their links are inside
        // it. Siblings are pushed together, so no `next` is read from a node already freed.
        push_children(stack, n);
        free_own_parts(n);
        safe_free(n);
    }
}

// Returns null so that a caller can clear its pointer in the same statement.
ExprNode *free_ExprNode_list(ExprNode *first) {
    while (first != nullptr) {
        // Read before the release, as the link disappears with the node.
        ExprNode *next = first->next;
        free_ExprNode(first);
        first = next;
    }
    return nullptr;
}

INumNode *free_INumNode_list(INumNode *first) {
    while (first != nullptr) {
        INumNode *next = first->next;
        safe_free(first);
        first = next;
    }
    return nullptr;
}

void free_BandSpecNode_list(BandSpecNode *first) {
    while (first != nullptr) {
        BandSpecNode *next = first->next;
        if (first->kind == BANDSPEC_NAME)
            safe_free(first->name);
        safe_free(first);
        first = next;
    }
}

void free_DatasetSpec(DatasetSpec *spec) {
    if (spec == nullptr)
        return;
    free_spec_contents(spec);
    safe_free(spec);
}

// The list is one array closed by a FORMULA_LIST_END item, not a linked list: the texts are freed
// item by item, the array once.
void free_FormulaList(FormulaList *list) {
    if (list == nullptr)
        return;
    for (FormulaList *item = list; item->kind != FORMULA_LIST_END; ++item)
        safe_free(item->text);
    safe_free(list);
}

// Visits a node before its children. The children are read after the visitor returns, so it must
// not free the node. Siblings of the root are not visited.
void walk_formula(ExprNode *tree, void (*visitor)(ExprNode *node, void *context), void *context) {
    if (tree == nullptr)
        return;
    std::vector<ExprNode *> stack{tree};
    while (!stack.empty()) {
        ExprNode *n = stack.back();
        stack.pop_back();
        visitor(n, context);
        push_children(stack, n);
    }
}

// Counts the nodes on the longest path from the root, so a single node gives 1 and a null tree 0.
int32_t ExprNode_depth(const ExprNode *tree) {
    if (tree == nullptr)
        return 0;
    int64_t deepest = 0;
    std::vector<std::pair<ExprNode *, int64_t>> pending{{const_cast<ExprNode *>(tree), 1}};
    std::vector<ExprNode *> children;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        // Each SIGMA input after the first counts as one more level: with three inputs the SIGMA
        // at the root has depth 3 and its expression starts at 4.
        if (node->kind == EXPR_SIGMA)
            for (const INumNode *k = node->u.sigma.inputs; k != nullptr && k->next != nullptr;
                 k = k->next)
                ++depth;
        deepest = std::max(deepest, depth);
        children.clear();
        push_children(children, node);
        for (ExprNode *c : children)
            pending.emplace_back(c, depth + 1);
    }
    // Depth is summed in 64 bits and capped here, so the result cannot overflow.
    return static_cast<int32_t>(std::min<int64_t>(deepest, INT32_MAX));
}

} // extern "C"
