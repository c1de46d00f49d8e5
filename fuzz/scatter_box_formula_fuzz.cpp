// Feeds arbitrary algorithm files (through a file, as they arrive) to the reading back of the
// scattergram's region layers: every Classification layer that marks a region has its formula
// read into a box. A box read from a formula is written as a region formula again, which must
// read back to the very same box. The input is also read as a bare formula text.
#include "kestrum/records/algorithm.h"
#include "scatter_internal.h"
#include "scratch_directory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string &scratch() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("scatter_box_formula_fuzz");
        setenv("KSMBIN", d.c_str(), 1);
        return d;
    }();
    return dir;
}

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void read_back(const char *text) {
    ScatterBox box{0, 0, 0, 0};
    if (scatter_read_region_formula(text, &box) != 0)
        return;
    // Boxes that the pointer draws are finite; a written formula of any finite box reads back.
    if (!std::isfinite(box.x_low) || !std::isfinite(box.x_high) || !std::isfinite(box.y_low) ||
        !std::isfinite(box.y_high))
        return;
    const std::string again = scatter_region_formula(box);
    ScatterBox back{1, 1, 1, 1};
    if (scatter_read_region_formula(again.c_str(), &back) != 0 || !same(back.x_low, box.x_low) ||
        !same(back.x_high, box.x_high) || !same(back.y_low, box.y_low) ||
        !same(back.y_high, box.y_high))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    read_back(text.c_str());
    const std::string path = scratch() + "/fuzz.alg";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Algorithm *a = nullptr;
    if (eg_algorithm(&a, path.c_str()) == 0 && a)
        for (Surface *s = a->surfaces; s; s = s->next)
            for (Stream *l = s->streams; l; l = l->next)
                if (l->Type == Stream_Classification && l->IsScattergramRegion)
                    read_back(l->formula.text);
    ef_algorithm(a);
    return 0;
}
