#pragma once
// The IMAGINE hierarchical file as exp_erdasimg writes it: a file header, the block type
// definition, uncompressed blocks band by band, an entry tree (root, one Eimg_Layer per band with
// its projection, map information, block directory and layer type) and the type dictionary, all
// little-endian. Every band is cut into at most 8 x 8 blocks.

#include <cstdint>
#include <string>

namespace kestrum::exp {

struct HfaLayout {
    int32_t cells = 0, lines = 0, bands = 0;
    int cell_bytes = 0;
    char letter = 0;    // the dictionary letter of a cell
    int pixel_type = 0; // Eimg_Layer pixelType
    uint32_t block_width = 0, block_height = 0;
    int blocks_across = 0, blocks_down = 0; // how a reader divides the layer: at most 8 each
    uint64_t bytes_per_block = 0;
    uint64_t data_start = 0;    // the first block's position
    uint64_t entries_start = 0; // the root entry's position, after the last block
};

// The layout of a window of a cell type (2 to 9); false for any other cell type.
bool hfa_layout(int cell_type, int32_t cells, int32_t lines, int32_t bands, HfaLayout *out);

// Projection and map information of every layer; absent for a raw dataset.
struct HfaMapInfo {
    bool present = false;
    std::string projection; // the projection's name in the file ("UTM", "Geographic" ...)
    int32_t number = 0;     // its number in the GCTP order
    int32_t zone = 0;
    double params[15] = {};
    std::string spheroid;
    double a = 0, b = 0, e_squared = 0, radius = 0;
    double upper_left_x = 0, upper_left_y = 0;   // centre of the window's first cell
    double lower_right_x = 0, lower_right_y = 0; // and of its last
    double cell_width = 0, cell_height = 0;
    std::string units; // "meters", or "dd" for degrees
    // A grid turned (or sheared) in map space, which the map information cannot hold: the
    // layers carry the affine from map coordinates to cells instead (a first-order polynomial
    // transform, with the projection's name and units beside it).
    bool turned = false;
    // The map position of the centre of cell (column, line) of the window, both from 0:
    // x = affine[0] + affine[1] * column + affine[2] * line,
    // y = affine[3] + affine[4] * column + affine[5] * line.
    double affine[6] = {};
};

// The type dictionary: its 2249 characters, or for a turned grid (HfaMapInfo::turned) the
// types of the map-to-cell transform as well.
std::string hfa_dictionary(bool turned = false);

// The bytes before the first block: the file header (with the root entry and dictionary
// positions of the finished file) and the block type definition.
std::string hfa_file_start(const HfaLayout &layout, uint32_t dictionary_position);

// The entries and the dictionary, which follow the blocks; the dictionary's position is stored
// in *dictionary_position.
std::string hfa_file_end(const HfaLayout &layout, const HfaMapInfo &map, int32_t sense_date,
                         uint32_t *dictionary_position);

// The position of block (row, band, column) in the data area.
inline uint64_t hfa_block_position(const HfaLayout &l, int row, int band, int column) {
    return l.data_start +
           ((uint64_t(row) * uint64_t(l.bands) + uint64_t(band)) * uint64_t(l.blocks_across) +
            uint64_t(column)) *
               l.bytes_per_block;
}

} // namespace kestrum::exp
