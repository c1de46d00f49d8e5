// The layer answer of exp_dxflayers and the role look-up of the netpbm exports over arbitrary
// text: the first byte is the number of layers, the rest the answer (and the program name).
#include "exp_dxflayers.h"
#include "netpbm_chain.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const int layers = data[0];
    const std::string answer(reinterpret_cast<const char *>(data + 1), size - 1);
    const auto chosen = kestrum::exp::dxf_layer_selection(answer, layers);
    // Every number chosen is a layer of the list, and a range never yields more than the list.
    for (int n : chosen)
        if (n < 1 || n > layers)
            abort();
    const size_t items = size_t(std::count(answer.begin(), answer.end(), ',')) + 1;
    if (chosen.size() > items * size_t(layers > 0 ? layers : 1) && !(answer[0] == '0'))
        abort();
    const char *converter = kestrum::exp::netpbm_converter(answer.c_str());
    if (!converter || std::strlen(converter) < 7)
        abort();
    return 0;
}
