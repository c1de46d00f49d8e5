#pragma once
// The signature record of the polarisation signature window and its computation through the
// radar library.
#include "rovuzu/rovuzu.h"

#include <cstdint>

struct polsig_record;

// What the plot reads at each drawing.
struct polsig_plot_block {
    polsig_record *owner;
    int32_t corner;
    int32_t mode;
    float model[16]; // row-major
    int32_t first_row;
    int32_t row;
    int32_t col_step;
    int32_t row_step;
};

struct polsig_record {
    polsig_record *next;
    polsig_record *prev;
    polsig_plot_block plot;
    int32_t serial;
    vdialog *window;
    vdialogItem *canvas;
    int32_t width, height;
    char *file_name; // owned
    int32_t grid_x, grid_y;
    int32_t x_min, x_max, y_min, y_max, z_min, z_max;
    uint32_t *heights; // owned, grid_x * grid_y: (level << 24) | 0x646464, rows bottom-up
    int32_t fallback_always;
    int32_t interacting;
    int32_t fallback_mode;
    int32_t draw_mode;
    int32_t point_size;
    int32_t line_width;
    float scale;
    int32_t pan_x, pan_y;
    float base[16]; // row-major, for column vectors
    float z_scale;
    float alpha, beta, gamma;
    float light[3];
    int32_t show_bound_box;
    int32_t show_axes;
    double *co_sig;    // owned, 961
    double *cross_sig; // owned, 961
    int32_t line;
    int32_t cell;
    int32_t window_size;
    int32_t sig_type;
    int32_t n_cells;
    int32_t n_lines;
};

extern const double reference_signature_matrix[16];

// A zero-filled record with its signature arrays.
polsig_record *polsig_create_record();
// Fills the heights (grid_x * grid_y words) from the record's file and pixel, or from the
// reference matrix when the library refuses them; the result tells which: 0 computed from the
// file, 1 from the reference matrix. The first computation of the process sets the initial
// orientation.
int polsig_compute_signature(polsig_record *r, int grid_x, int grid_y, uint32_t *heights,
                             int *x_min, int *x_max, int *y_min, int *y_max, int *z_min,
                             int *z_max);
