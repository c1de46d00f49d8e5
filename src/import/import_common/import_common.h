#pragma once
// What the import programs share: naming and removing their outputs, the sizes of inputs, the
// cell types of the common -d switch, copying a window of band-interleaved lines, and a whole
// grid held in memory for formats that give their values out of line order.

#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/replaced_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

struct DatasetHeader;
struct RasterHandle;
struct import_info;

struct RasterInfo;

namespace kestrum::imp {

// The most cells a dataset of these programs may have: a file that claims more is refused.
constexpr int64_t kMaxCells = INT32_MAX;

// True when lines x cells x bands (each at least 1) stays within kMaxCells.
bool cells_fit(int64_t lines, int64_t cells, int64_t bands = 1);

// Whether input band `band` (from 1) is to be written: every band without a -b list.
bool band_requested(const import_info *info, int32_t band);

// The folder of a disk copy given as an input of this file mode (KSM_FILEMODE_*): a folder
// itself, a regular file's own folder ("." without one). False for a device.
bool disk_folder(const std::string &input, int mode, std::string *folder);

// The outputs of one import, header and data file, replaced as a pair. Once named, the old
// files (a dataset that -w replaces) are held: after a failure (remove(), or the program ending
// with a non-zero status) or a kill request both are put back as they were, and new files that
// replaced none are taken away, so that no header is left over data it does not describe. Only
// plain files are held: a device or a pipe written through stays.
class Outputs {
  public:
    void name(const char *program, const std::string &header, const std::string &data);
    void remove() const;
    // The new files are complete: they take their places together and stay whatever the
    // program does next. False, after a message, when they could not.
    bool keep() const;
    const std::string &header() const { return header_; }
    const std::string &data() const { return data_; }

  private:
    std::string program_;
    std::string header_;
    std::string data_;
    mutable kestrum::ReplacedFiles held_;
};

// The data file of an import that writes it itself: a plain file (or a new one) is written
// beside itself through `file` and takes its place at file.commit(); an existing device or pipe
// (after any links) is written through as it stands, `file` left unused. The descriptor, or -1
// with errno set.
int open_data_file(const std::string &path, kestrum::FileReplacement &file);
// The same as a stdio stream: fclose puts a replacement in place when every write succeeded.
FILE *open_data_stream(const std::string &path);
// Puts a data file of open_data_file in place (with `keep`; without, it is given up), or closes
// a device's descriptor: false when that failed or without `keep`.
bool close_data_file(int fd, kestrum::FileReplacement &file, bool keep);

// Where an import writes the look-up table of its output (header or data file name): the file
// part of the name with ".lut" in the installation's lut folder when the user may write there,
// else in the user's own lut folder under the data directory (made 0700; *private_folder set).
// Empty when KESTRUM is not set.
std::string import_lut_path(const std::string &output, bool *private_folder);

// False, after "\n Input file and Output files must have different names\n" on standard error,
// when the output's header or data file would be the input file itself (by any path or link).
bool output_is_not_input(const char *input, const char *header_name, const char *data_name);

// The size of a regular file, or -1 for anything else (a pipe, a device, a missing file).
int64_t regular_file_size(const char *path);
int64_t regular_file_size(FILE *file);
int64_t regular_file_size(int fd);

// The bands of a -b list ("3,1,5-7") in the order the list gives them, counted from 1; empty when
// the list is malformed or names a band outside 1 to bands.
std::vector<int32_t> bands_in_list_order(const char *text, int32_t bands);

// The cell type and bytes per cell of the -d switch: 2 and 5 one byte, 3 and 6 two, 4, 7 and 8
// four, 9 eight; any other code unsigned 8-bit.
int cell_type_of_code(int code, int *cell_bytes);

// Reads from a descriptor until size bytes are in or the input ends (at `offset` when it is not
// negative, else from the descriptor's position), an interrupted read repeated: the bytes read,
// or -1 when a read failed.
int64_t read_fd_fully(int fd, unsigned char *buffer, int64_t size, int64_t offset = -1);

// One band of 4-byte reals whose null value is `null_value`.
void set_one_band_of_reals(RasterInfo *raster, double null_value);

// A real rounded to 4 bytes; beyond the range of 4-byte reals it becomes an infinity (the
// language leaves such a conversion undefined).
inline float to_float(double value) {
    constexpr double kMax = 3.4028234663852886e+38;
    if (value > kMax)
        return __builtin_huge_valf();
    if (value < -kMax)
        return -__builtin_huge_valf();
    return static_cast<float>(value);
}

// Cells of one band out of a run of band-interleaved-by-pixel cells.
inline void gather_bip_band(unsigned char *out, const unsigned char *in, int64_t cells,
                            int32_t bands, int32_t band, int cell_bytes) {
    const int64_t step = int64_t{bands} * cell_bytes;
    const unsigned char *from = in + int64_t{band} * cell_bytes;
    switch (cell_bytes) {
    case 1:
        for (int64_t k = 0; k < cells; ++k)
            out[k] = from[k * step];
        break;
    case 2:
        for (int64_t k = 0; k < cells; ++k)
            std::memcpy(out + k * 2, from + k * step, 2);
        break;
    case 4:
        for (int64_t k = 0; k < cells; ++k)
            std::memcpy(out + k * 4, from + k * step, 4);
        break;
    default:
        for (int64_t k = 0; k < cells; ++k)
            std::memcpy(out + k * cell_bytes, from + k * step, static_cast<size_t>(cell_bytes));
        break;
    }
}

// Reads one number as the C library's " %f" does; false at the end of input or where the text
// is not a number (such text ends the reading as the end of input does).
inline bool scan_float(FILE *in, float *value) {
    return std::fscanf(in, " %f", value) == 1;
}

// One band of a grid in memory, lines from the top, every cell first set to a fill value; the
// importers whose formats give their values by columns, from the bottom or in any order place
// them here and then write the lines in order.
class GridImage {
  public:
    GridImage() = default;
    ~GridImage();
    GridImage(const GridImage &) = delete;
    GridImage &operator=(const GridImage &) = delete;

    // False when the grid is empty, larger than kMaxCells, or the memory cannot be had.
    bool allocate(int32_t lines, int32_t cells, int cell_bytes, const void *fill);
    unsigned char *line(int32_t line) { return data_ + int64_t{line} * line_bytes_; }
    const unsigned char *line(int32_t line) const { return data_ + int64_t{line} * line_bytes_; }
    unsigned char *at(int32_t line, int32_t cell) {
        return data_ + int64_t{line} * line_bytes_ + int64_t{cell} * cell_bytes_;
    }
    bool contains(int64_t line, int64_t cell) const {
        return line >= 0 && line < lines_ && cell >= 0 && cell < cells_;
    }
    int32_t lines() const { return lines_; }
    int32_t cells() const { return cells_; }
    // Lines first_line onward, count of them, each from first_cell, cells wide, appended to the
    // output with ep_raster. 0, or the library's error code.
    int write(RasterHandle *out, int32_t first_line, int32_t count, int32_t first_cell) const;
    int write(RasterHandle *out) const { return write(out, 0, lines_, 0); }

  private:
    unsigned char *data_ = nullptr;
    int32_t lines_ = 0;
    int32_t cells_ = 0;
    int cell_bytes_ = 0;
    int64_t line_bytes_ = 0;
};

} // namespace kestrum::imp

struct ksm_generic_file;

namespace kestrum::imp {

// Reads until size bytes are in or the input ends: the bytes read, or -1 when a read failed.
int64_t read_fully(ksm_generic_file *in, unsigned char *buffer, int64_t size);
// Passes over bytes of the input: by a seek on a disk file, else by reading into scratch.
// The bytes passed over, or -1 when a read failed.
int64_t skip_bytes(ksm_generic_file *in, int64_t count, unsigned char *scratch,
                   int64_t scratch_size);

// An input opened through the generic I/O layer (disk file, tape drive or tape image), closed
// with its owner.
class GenericInput {
  public:
    GenericInput() = default;
    ~GenericInput();
    GenericInput(const GenericInput &) = delete;
    GenericInput &operator=(const GenericInput &) = delete;
    // 0, or the layer's error (errno tells more).
    int open(const char *path);
    ksm_generic_file *get() const { return file_; }

  private:
    ksm_generic_file *file_ = nullptr;
};

// A file descriptor of the POSIX layer, closed with its owner; -1 holds none.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    ~OwnedFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace kestrum::imp
