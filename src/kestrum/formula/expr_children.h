#pragma once
// The child nodes of a formula node, in walking order, for the walks that keep their own stack;
// the reference numbers of a tree in one walk.

#include "kestrum/formula/expr.h"

#include <cstdint>
#include <vector>

namespace kestrum::formula {

// Pushes the node's child nodes so that they pop in walking order.
void push_children(std::vector<ExprNode *> &stack, ExprNode *node);

// The distinct input, region and dataset numbers of a tree, ascending, in one walk.
void reference_numbers(ExprNode *tree, std::vector<int32_t> &inputs, std::vector<int32_t> &regions,
                       std::vector<int32_t> &datasets);

} // namespace kestrum::formula
