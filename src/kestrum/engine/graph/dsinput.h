#pragma once
// Dataset inputs: one record per dataset file (and per combination of two flags) that every layer
// reading that file shares, with the window read, its steps, bands and margins, the header as
// registered, the line reader and the small read tree that the input nodes pull lines from.
// Pool memory of the context, except the header and the reader, which close_dsinput releases.

#include "pe_context.h"

#include "kestrum/records/coordspace.h"

#include <cstdint>

struct DatasetHeader;
struct MmVDataset;
struct streaminfo;

// A band asked for by an input node.
struct dsiclient {
    dsiclient *next;
    char *band;    // "3", or bands joined by ":"
    int32_t index; // position of its band in `bands`
    int32_t counter;
};

struct dsinput {
    dsinput *next;
    uint8_t carries_algorithm;
    uint8_t no_input;        // part of the sharing key
    uint8_t full_resolution; // part of the sharing key
    char *name;              // the layers' Dataset
    DatasetHeader *header;   // owned: the header as registered
    Dscoord top_left, bottom_right;
    int32_t cell_type, cell_size;
    int32_t has_null;
    double null_value;
    uint8_t registered;
    int32_t out_first_cell, out_first_line, out_cells, out_lines;
    int32_t in_cells, in_lines;
    double cell_scale, line_scale;
    double cell_span, cell_span_out, line_span, line_span_out;
    double cell_offset, line_offset;
    int32_t delivered_cells, delivered_lines;
    int32_t first_line, lines, first_cell, cells;
    int32_t margin_top, margin_bottom, margin_left, margin_right;
    double cell_ratio, line_ratio;
    // Reduction: output cells (lines) are step dataset cells apart; the centre of the first output
    // cell lies phase cells into the first window cell. Delivered cell j (margins included) is
    // window cell sample_cell_at(start, step, j) once the window is widened.
    double cell_step, line_step, cell_phase, line_phase, cell_start, line_start;
    dsiclient *clients;
    uint8_t want_segments;
    funcnode *tree;
    int32_t band_count;
    int32_t *bands;
    int32_t cache_rows;
    LineRec **ring; // per band, cache_rows line records
    int32_t cache_line_bytes;
    int32_t ring_index;
    int32_t lines_read;
    MmVDataset *reader;
    // Set by a subsampling node over the reads: the window cells it keeps (pick_count of them,
    // none past pick_last). A read that could take only those cells sets picked, and the line
    // then holds just them, in order. pick_step, when not 0, is the spacing of the cells:
    // picks[j] is picks[0] + j * pick_step for every j.
    // pick_lines, when set, are the band lines such a read writes (the subsampling node's own
    // output lines, so that nothing is copied after); else the read's lines hold the cells.
    const int32_t *picks;
    int32_t pick_count, pick_last, pick_step;
    void **pick_lines;
    uint8_t picked;
    uint8_t line_left; // the read node left the last line asked of it as it was (past its lines)
};

// The window cell (line) that delivered cell j (line k) samples, from the window's first.
int32_t dsinput_cell_at(const dsinput *input, int32_t j);
int32_t dsinput_line_at(const dsinput *input, int32_t k);
// How many margin cells (lines) at `step` apart fit before `first` (a centre position in dataset
// cells) and after `last`, within `count` cells.
int32_t margin_room_before(double first, double step);
int32_t margin_room_after(double last, double step, int32_t count);

extern "C" {

dsinput *find_dsinput(pe_context *context, streaminfo *layer);
// The new client, kept in band order.
dsiclient *add_client_to_dsi(pe_context *context, dsinput *input, const char *band,
                             int32_t want_segments);
void raster_registration_calculations(pe_context *context, dsinput *input);
void setup_dsi_subsample_arrays(pe_context *context, dsinput *input);
void finish_setting_up_dsinputs(pe_context *context);
void pe_open_raster(pe_context *context, dsinput *input);
void pe_close_raster(dsinput *input);
void close_dsinput(dsinput *input);
void close_dsinputs(dsinput *list);

void setup_readnode(funcnode **slot, pe_context *context, dsinput *input);
void setup_ginode(funcnode **slot, pe_context *context, dsinput *input);
void setup_syncnode(funcnode **slot, pe_context *context, int32_t cells, int32_t skip);
void setup_tconvnode(funcnode **slot, pe_context *context, int32_t cells, int32_t cell_type);
// The cell type a conversion node converts its lines to; 0 for a node of another kind.
int32_t tconv_target(const funcnode *node);

// The coordinate conversions of the set-up: a failure is an algorithm error with the library's
// error text.
int PE_cvt_coord_to_cell(pe_context *context, const DatasetHeader *header, const Dscoord *coord,
                         double *x, double *y);
int PE_cvt_cell_to_coord(pe_context *context, const DatasetHeader *header, double x, double y,
                         Dscoord *coord);
int PE_cvt_cell_to_nonLL_coord(pe_context *context, const DatasetHeader *header, double x, double y,
                               Dscoord *coord);
int PE_cvt_any_coord_to_cell(pe_context *context, const CoordSpace *space, const Dscoord *coord,
                             const DatasetHeader *header, double *x, double *y);
int PE_cvt_coord_to_coord(pe_context *context, const CoordSpace *source, const Dscoord *coord,
                          const CoordSpace *target, Dscoord *out);

} // extern "C"
