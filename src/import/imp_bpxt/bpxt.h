#pragma once
// BP Exploration XT images: a text header naming one image file a band, each image file
// optionally opening with a label record of brace keywords, the lines in records of whole
// 512-byte blocks, cells most significant byte first.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::imp {

struct XtParams {
    bool given = false;
    double origin = 0, per_cell = 0, per_line = 0;
};

struct XtImage {
    int first_cell = -1, last_cell = -1, first_line = -1, last_line = -1;
    std::vector<std::string> band_files;
    std::string projection, datum;
    bool header_coordinates = false; // the header file gave projection or datum
    bool eastings = false;
    XtParams x, y;
    // From the labels.
    int lines = 0, cells = 0;
    int cell_bytes = 1;
    int32_t cell_type = 0;
    std::vector<std::string> names, units; // of each band file
};

// One line of the header file. False when a BAND line names a file outside the header's
// directory (a "/" or "..").
bool xt_header_line(const char *line, XtImage *image);

// The label of a band file (its first bytes) for band `band`; false when they are no label.
bool xt_label(const unsigned char *bytes, int size, int band, XtImage *image);

// Bytes of one line's record: the cells rounded up to whole 512-byte blocks.
int64_t xt_record_bytes(const XtImage &image);

// Cells of a record in this machine's order (integers swapped, VAX reals converted).
void xt_cells(unsigned char *cells, int count, const XtImage &image);

int imp_bpxt_main(int argc, char **argv);

} // namespace kestrum::imp
