// Any bytes as an Encapsulated PostScript file whose bounding box dl_epsfile reads, line by line
// as the program does; then the first line alone through the one-line reader, whose values must
// be those the C library's scan reads wherever it reads them within the range of int.
#include "eps_box.h"
#include "import_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        import_fuzz::Stream in(data, size);
        if (in.get() == nullptr)
            return 0;
        int box[4];
        kestrum::dlinks::eps_bounding_box(in.get(), box);
        if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0)
            __builtin_trap(); // an all-zero box is the default box, never itself
    }
    const std::string line(reinterpret_cast<const char *>(data), size);
    int ours[4], scanned[4];
    if (kestrum::dlinks::eps_box_values(line.c_str(), ours)) {
        if (std::sscanf(line.c_str(), "%*[^:]:%d%d%d%d", &scanned[0], &scanned[1], &scanned[2],
                        &scanned[3]) != 4)
            __builtin_trap();
        for (int i = 0; i < 4; ++i)
            if (ours[i] != scanned[i])
                __builtin_trap();
    }
    return 0;
}
