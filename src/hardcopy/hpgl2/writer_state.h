#pragma once
// The writer's state, one object per variant library. HPGL2_VARIANT names the variant's namespace
// (job or plain) and HPGL2_JOB is 1 for the job variant.

#include "hpgl2/hpgl2.h"

#include <cstdint>
#include <vector>

namespace kestrum::hpgl2::HPGL2_VARIANT {

constexpr bool kJob = HPGL2_JOB;
constexpr int kBlock = 510;

struct Raster {
    bool active = false;
    int bits = 0, width = 0;
    bool colour = false;
    bool enabled[4] = {};
    int current_method = 0;
    bool scaling = false;
    int32_t horizontal = 65536, vertical = 65536; // 16.16 output per input
    int out_width = 0, out_rows = 0;
    size_t row_size = 0;
    float gamma = 0;
    bool gamma_flag = false;
    uint8_t i2d[256] = {};
    std::vector<uint8_t> matrix; // size x size
    int matrix_size = 16;
    std::vector<uint8_t> tmp_row, out_row, seed[3], seed_rgb, scaled, line, planes[3], rgb;
    int rows_written = 0;     // by the row entry, for the matrix's row
    int32_t vertical_acc = 0; // the row entry's accumulator
};

struct Writer {
    hc::Io io;
    int fd = -1;
    int ownership = 0; // 1 the caller's stream, 2 standard output
    bool failed = false;
    uint8_t buffer[kBlock] = {};
    int fill = 0;
    bool pe_open = false;
    bool absolute_next = false;
    int16_t units = 1016;
    float scale = 1016, factor = 1;
    float origin_x = 0, origin_y = 0;
    int32_t pen_x = 0, pen_y = 0;
    int current_pen = 1;
    bool scaled_mode = false;
    float window_width = 0, window_height = 0;
    int stored_rotation = 0;
    bool raster_allowed = false;
    int default_symbol_set = 0;
    int copies = 1;
    int cutter = -1;
    bool first_plot = true;
    int job_resolution = 300;
    double direction_requested = 0, direction_written = 0; // radians
    float size_requested[2] = {}, size_written[2] = {};
    int label_origin = 1;
    float world_min_x = 0, world_min_y = 0, world_units_x = 1, world_units_y = 1;
    int polygon_mode = 1, polygon_pen = -1, polygon_limit = 512;
    bool tracking = true;
    bool marker_font = false;
    bool text_end_set = false;
    double text_end_x = 0, text_end_y = 0;
    Raster raster;
};

extern Writer g;

void put(uint8_t byte);
void put_text(const char *text);
// Writes the buffered bytes to the stream and empties the buffer.
void write_buffer();
// The polygon splitter: false when a file of its tables cannot be made.
bool split_polygon(const float *x, const float *y, const int *counts, int subs);
void pe_close();
long to_units(double v);
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kestrum::hpgl2::HPGL2_VARIANT
