#pragma once
// The name that groups a layer with others of a surface: "Vector" for a dynamic link, else its
// description, else the name of its type. Groups compare names without regard to case.

#include "kestrum/records/algorithm.h"

#include <string>

namespace kestrum::records {

std::string layer_group_name(const Stream *layer);

} // namespace kestrum::records
