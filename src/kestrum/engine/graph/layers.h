#pragma once
// The layers taking part in an open (one record a layer) and their grouping by surface and layer
// type, as the set-up of an algorithm builds them. Pool memory of the context.

#include <cstdint>

struct Stream;
struct StreamInput;
struct Surface;
struct ExprNode;
struct dsinput;

struct streaminput_info {
    StreamInput *input;
    char *band;     // the input's band text (pool)
    int32_t rows;   // its kernels' combined rows
    int32_t cols;   // ... and columns
    int32_t centre; // vertical centring offset
};

struct streaminfo {
    streaminfo *next;
    Surface *surface;
    Stream *stream;
    int32_t type; // the layer's Type; DatasetBand (99) in a DATASET surface
    char *name;
    ExprNode *formula; // owned until the layer is dropped
    uint8_t no_input;
    uint8_t null_sensitive;
    uint8_t static_shade;
    uint8_t realtime_shade;
    uint8_t full_resolution;
    uint8_t shade_after_supersample;
    uint8_t bilinear_lines, bilinear_cells;
    int32_t input_count;
    streaminput_info *inputs;
    int32_t max_input_rows;
    dsinput *ds_input; // its dataset input
    int32_t work_cells, work_lines;
    int32_t delivered_cells, delivered_lines;
    int32_t half_rows, half_cols;
    int32_t top_missing, bottom_missing, left_missing, right_missing;
    int32_t top_avail, bottom_avail, left_avail, right_avail;
    int32_t rows, cols;
    int32_t top_shift, bottom_shift;
};

struct streamgroup {
    streamgroup *next;
    int32_t surface_index;
    int32_t type;
    const char *name;
    int32_t count;
    streaminfo *layers; // in arrival order, linked through their own `next`
};
