// Feeds arbitrary world files to the world-file reader and checks what it makes of them.
#include "kestrum/util/world_file.h"
#include "scratch_directory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Static, so the folder is asked for once per process and each run overwrites the same file.
    static const std::string path = fuzz_files::scratch_directory("world_fuzz") + "/fuzz.tfw";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    double t[6];
    if (KSM_get_affine_transform_from_world_file(t, path.c_str()) != 0)
        return 0;
    double v, s[6];
    KSM_get_transform_type(t);
    // v holds the rotation first and then the cell size, which is the value tested. A NaN also
    // fails v >= 0, so it is let through separately and only a negative size traps.
    if (KSM_get_rotation(&v, t) == 0 && KSM_get_cellsize_x(&v, t) == 0 && !(v >= 0) &&
        !std::isnan(v))
        __builtin_trap();
    KSM_get_cellsize_y(&v, t);
    KSM_get_translation_x(&v, t);
    KSM_decompose_affine_transform(t, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    return 0;
}
