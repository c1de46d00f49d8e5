#pragma once
// The child nodes of a formula node, in walking order, for the walks that keep their own stack.

#include "kestrum/formula/expr.h"

#include <vector>

namespace kestrum::formula {

// Pushes the node's child nodes so that they pop in walking order.
void push_children(std::vector<ExprNode *> &stack, ExprNode *node);

} // namespace kestrum::formula
