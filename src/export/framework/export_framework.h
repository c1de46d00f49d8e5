#pragma once
// The front half of the raster export programs: their switches, the input header, the window of
// lines, cells and bands to write and its checks, the table of contents, and the line reader.
// Every step returns 0 to go on or 1 after its message; the program then ends with that status.
//
// Lines, cells and bands count from 1 and are inclusive; -1 means not given.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct DatasetHeader;
struct MmVDataset;

namespace kestrum::exp {

class ExportFile;

struct ExportState {
    ExportState() = default;
    ~ExportState();
    ExportState(const ExportState &) = delete;
    ExportState &operator=(const ExportState &) = delete;

    int kind = 2; // raster
    int toc = 0;
    int verbose = 0;
    int gui = 0;
    int debug = 0;
    bool overwrite = false;
    std::string command; // the first command-line word, which heads the checks' messages
    std::string input_name;
    MmVDataset *reader = nullptr;
    DatasetHeader *header = nullptr;
    int cell_type = 0;
    int cell_size = 0;
    int in_first_line = -1, in_last_line = -1, in_lines = -1;
    int in_first_cell = -1, in_last_cell = -1, in_cells = -1, in_bands = -1;
    bool has_export_name = false;
    std::string export_name;
    int first_line = -1, last_line = -1, lines = -1;
    int first_cell = -1, last_cell = -1, cells = -1, bands = -1;
    int tape_size = -1;
    std::vector<int> band_numbers; // empty when -b was not given
    std::vector<std::string> band_texts;
    // One buffer of a line's cells per output band, filled by export_read_line.
    std::vector<std::vector<unsigned char>> buffers;
};

// The most bands a -b list selects; further ones are dropped.
constexpr int kMaxBands = 4096;

int export_parse_switches(ExportState &state, int argc, char **argv);
int export_parse_bands(ExportState &state, const char *text);
int export_read_header(ExportState &state);
int export_open_input(ExportState &state);
// Line `line` of the window (from 0) into state.buffers; 0, or the reader's error code.
int export_read_line(ExportState &state, int line);
void export_close_input(ExportState &state);
// Each line of the window read in turn (at verbosity 1 `reading` said first with the line's number
// counted from `first_number`; a failed read said by `read_failed` ends the walk), the gauge moved,
// then `band` on the cells of each selected band (", band N" said first at verbosity 2). False
// after a failed read or when `band` returns false.
bool export_each_band(
    ExportState &state, const char *reading, int first_number,
    const std::function<void()> &read_failed,
    const std::function<bool(int line, int band, const unsigned char *cells)> &band);
void export_print_values(const ExportState &state);
void export_usage();
// The exporter's title line, the input's name and sizes, and its closing rule, on standard output.
void export_print_contents(const ExportState &state, const char *title, const char *rule);

// Cell i of a line of the cell type as a real; any type but the known ones reads as unsigned
// 8-bit.
inline double export_cell_value(const unsigned char *line, int64_t i, int cell_type) {
    auto get = [&](auto v) {
        std::memcpy(&v, line + i * int64_t(sizeof v), sizeof v);
        return static_cast<double>(v);
    };
    switch (cell_type) {
    case 3:
        return get(uint16_t{});
    case 4:
        return get(uint32_t{});
    case 5:
        return get(int8_t{});
    case 6:
        return get(int16_t{});
    case 7:
        return get(int32_t{});
    case 8:
        return get(float{});
    case 9:
        return get(double{});
    default:
        return line[i];
    }
}

// The output file created (after "%s: Could not open output file '%s'\n" when it cannot be) and
// then the input opened for reading; false after the message.
bool export_create(ExportState &state, ExportFile &out);
// The rest of a raster export to one file: the output created (export_create), `write` on it, the
// output closed (`close_failed` says why it could not be) and the input closed. 0, or 1.
int export_to_file(ExportState &state, const std::function<bool(ExportFile &)> &write,
                   const std::function<void(const ExportFile &)> &close_failed);

// The common start of every raster exporter's main: the kill trap (unless `trap` is false), the
// switch parser reset for a new run, the switches and the header. -1 to go on to the export, 0
// after a table of contents (printed here), else 1.
int export_start(ExportState &state, int argc, char **argv, const char *title, const char *rule,
                 bool trap = true);

} // namespace kestrum::exp
