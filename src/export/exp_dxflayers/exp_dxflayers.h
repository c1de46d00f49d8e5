#pragma once
// exp_dxflayers: a vector dataset as an ASCII DXF drawing. Under its own name it lists the
// dataset's layers (the distinct attribute texts of its objects), asks which to write and puts
// each object on the layer of its text; under any other name it writes every object on the layer
// "0KSM".

#include <string>
#include <vector>

namespace kestrum::exp {

int exp_dxflayers_main(int argc, char **argv);

// The layer numbers (from 1) an answer selects among `layers` layers, in the order given: every
// layer for an answer beginning with "0"; else each comma-separated item, a number or a range
// a-b, selects the numbers of the list it covers; numbers outside the list select nothing.
std::vector<int> dxf_layer_selection(const std::string &answer, int layers);

// The DXF colour index of a colour (components 0 to 255; a first component of -1 means none).
int dxf_colour_index(int red, int green, int blue);

} // namespace kestrum::exp
