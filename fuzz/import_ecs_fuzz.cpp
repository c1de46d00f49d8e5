// ECS binary grid files: the directory, a grid header, its block map and the placing of its
// blocks, over the records the input holds.
#include "import_fuzz.h"

#include "ecs_grid.h"
#include "import_common.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    std::vector<EcsGridEntry> grids;
    if (!read_ecs_directory(data, static_cast<int64_t>(size), &grids))
        return 0;
    for (const EcsGridEntry &e : grids) {
        const int64_t at = int64_t{e.logical} * kEcsRecord;
        if (e.logical < 0 || at + kEcsRecord > static_cast<int64_t>(size))
            continue;
        EcsGrid g;
        if (!read_ecs_header(data + at, &g) || !import_fuzz::small_enough(16 * g.nby, 16 * g.nbx))
            continue;
        const int64_t map_at = at + kEcsRecord;
        read_ecs_map(data + map_at, static_cast<int64_t>(size) - map_at, &g);
        GridImage image;
        if (!image.allocate(16 * g.nby, 16 * g.nbx, 4, &g.null_value))
            continue;
        for (size_t i = 0; i < g.map.size(); ++i) {
            const int x = g.map[i].first, y = g.map[i].second;
            const int64_t block = (int64_t{e.logical} + 9 + static_cast<int64_t>(i)) * kEcsRecord;
            if (x >= 1 && x <= g.nbx && y >= 1 && y <= g.nby &&
                block + kEcsRecord <= static_cast<int64_t>(size))
                place_ecs_block(data + block, x, y, g, &image);
        }
    }
    return 0;
}
