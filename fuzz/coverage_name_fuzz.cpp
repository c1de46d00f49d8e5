// Annotation file names of arbitrary text, in a scratch workspace (the current directory): the
// coverage name test agrees with the splitting (a name it accepts has three fields), a
// name built again from its parts splits into the same parts, and the loader choice by
// name and by a layer's file type is always one of the four kinds. Nothing is written.
//
// Input: a byte choosing the layer's file type, then the name.
#include "annot_load.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/records/algorithm.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const bool in_scratch = [] {
    char t[] = "/tmp/coverage_name_fuzz.XXXXXX";
    return mkdtemp(t) && chdir(t) == 0;
}();

bool same(const char *a, const char *b) {
    return std::string(a ? a : "") == std::string(b ? b : "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !in_scratch)
        return 0;
    const std::string name(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (name.find('\0') != std::string::npos)
        return 0;
    const int accepted = annot_is_coverage_name(name.c_str());
    char *w = nullptr, *c = nullptr, *t = nullptr;
    const int split = arcinfo_unpack_fspec(name.c_str(), &w, &c, &t);
    int bars = 0;
    for (char ch : name)
        bars += ch == '|';
    if (accepted && bars != 2)
        abort();
    if (split == 0) {
        char *packed = nullptr;
        if (arcinfo_pack_fspec(&packed, w, c, t ? t : "") == 0 && packed) {
            char *w2 = nullptr, *c2 = nullptr, *t2 = nullptr;
            if (arcinfo_unpack_fspec(packed, &w2, &c2, &t2) == 0 &&
                (!same(w, w2) || !same(c, c2) || !same(t, t2)))
                abort();
            free(w2);
            free(c2);
            free(t2);
        }
        free(packed);
    }
    free(w);
    free(c);
    free(t);
    static const char *types[] = {nullptr, ".ksv $$ALG", ".kss", ANNOT_ARC_INFO_CHOOSER,
                                  ANNOT_ARC_PLOT_CHOOSER};
    Stream layer{};
    layer.FileExtent = const_cast<char *>(types[data[0] % 5]);
    const int kind = annot_load_kind_of(name.c_str(), data[0] & 8 ? &layer : nullptr);
    if (kind < 0 || kind > 3)
        abort();
    if (annot_load_kind_of(nullptr, &layer) < 0)
        abort();
    return 0;
}
