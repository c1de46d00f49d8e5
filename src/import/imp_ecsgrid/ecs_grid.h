#pragma once
// imp_ecsgrid: the grids of an ECS binary grid file written on a VAX (1024-byte records, VAX
// reals, grids of 16 x 16 blocks) into datasets of 4-byte reals, one per grid.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::imp {

class GridImage;

constexpr int kEcsRecord = 1024;
constexpr int kEcsMapBytes = 8192;

struct EcsGridEntry {
    std::string name; // blanks removed
    int32_t logical = 0;
    int32_t blocks = 0;
};

struct EcsGrid {
    double x_origin = 0, y_origin = 0, rotation = 0; // rotation in degrees anti-clockwise
    double cell_x = 0, cell_y = 0;
    int32_t nbx = 0, nby = 0;
    float null_value = 0;
    // The block map: index i names the data block at record (logical + 9 + i); (0, 0) ends it.
    std::vector<std::pair<int, int>> map;
};

// The grids of a directory record; false when the record is shorter than 1024 bytes.
bool read_ecs_directory(const unsigned char *record, int64_t size, std::vector<EcsGridEntry> *out);

// A grid header of 1024 bytes; false when its block counts are outside 1..255 (block numbers
// are single bytes).
bool read_ecs_header(const unsigned char *record, EcsGrid *grid);

// The block map from up to 8192 bytes.
void read_ecs_map(const unsigned char *bytes, int64_t size, EcsGrid *grid);

// Places the 256 VAX reals of data block (x, y) (from 1, x from the west, y from the south)
// into the grid image of 16 nby lines and 16 nbx cells.
void place_ecs_block(const unsigned char *block, int x, int y, const EcsGrid &grid,
                     GridImage *image);

int imp_ecsgrid_main(int argc, char **argv);

} // namespace kestrum::imp
