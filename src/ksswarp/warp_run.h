#pragma once
// The run state of one rectification of ksswarp and the operations its parts share. One run
// fills one WarpRun: the switches (entry.cpp), the set-up (setup.cpp), the checks and memory
// sizing (checks.cpp), the input tile cache (tile_cache.cpp), the resampling kernels
// (warp_kernels.cpp), the output writer (output_writer.cpp) and the engines. Everything but the
// program's main works on a WarpRun that its caller owns, so that a test can run a whole
// rectification in its own process.

#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/coordspace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DatasetHeader;
struct RasterHandle;
struct WarpControl;
struct KssMmRaster;

namespace ksswarp {

enum OutputKind : int { kNativeOutput = 0, kGeoTiffOutput = 1, kKwvOutput = 2 };

// One slot of the input tile cache: the band buffers of one tile, packed at the tile's real
// width, and its place in the recency list.
struct TileSlot {
    unsigned char **bands = nullptr; // one buffer per input band
    int32_t column = -1;             // tile column held, -1 while empty
    int32_t row = -1;
    TileSlot *more_recent = nullptr;
    TileSlot *less_recent = nullptr;
};

struct TileCache {
    std::vector<TileSlot> slots;
    // Slot index of each tile (tile column + tile row x tiles across), -1 when not held: a held
    // tile is found without scanning the slots.
    std::vector<int32_t> slot_of_tile;
    TileSlot *mru = nullptr;
    TileSlot *lru = nullptr;
    TileSlot *last = nullptr;
    // With the whole input held: where line 0 of each band starts and how far apart its lines
    // lie; either buffers of our own (`owned`, lines at the input's width) or the data file of
    // a native input mapped into memory, whose cells are used where they lie.
    std::vector<unsigned char *> whole;
    std::vector<unsigned char *> owned;
    size_t whole_line_bytes = 0;
    KssMmRaster *mapped = nullptr;
    std::vector<void *> line_pointers;     // one per band: where a line read goes
    std::vector<unsigned char> spare_cell; // handed out after a failed read
    bool failed = false;                   // a tile could not be read; the run must stop
};

// The output side: the strip the engines fill and where it goes.
struct OutputState {
    int strip_lines = 0;
    std::vector<unsigned char *> strip; // one buffer per band: strip_lines x out_cells cells
    RasterHandle *raster = nullptr;     // GeoTIFF and other translated outputs
    struct NativeFile *native = nullptr;
    std::shared_ptr<struct KwvWriter> kwv; // shared with the compression thread
    bool opened = false;
    bool header_written = false;
    // A library that writes its file in place (the KWV compressor, a raster translator) writes
    // it under this name beside the output, which it replaces when complete; empty otherwise.
    std::string beside;
    kestrum::WriteBeside beside_folder; // the private folder that holds it
    std::string real_data; // the data file's own name, while a translator writes beside
    std::string real_name; // and the header's Name
    // The old header, data file and world file of the output, put back when the run fails.
    kestrum::ReplacedFiles held;
};

struct WarpRun {
    WarpRun();
    ~WarpRun();
    WarpRun(const WarpRun &) = delete;
    WarpRun &operator=(const WarpRun &) = delete;

    // ---- modes and switches ----
    uint8_t dialog_mode = 0, child_mode = 0, overwrite = 0;
    int warp_type = 0; // 1 polynomial, 2 triangulation, 3 rotation, 4 map, 5 ortho, 6 advanced
    int sampling = 0;  // 1 nearest, 2 bilinear, 3 cubic
    double cell_width = 0, cell_height = 0;
    uint8_t fast_transform = 1;
    std::string from_path, to_path;
    // The output's header, data file and extension, worked out with its kind when its name is
    // read.
    std::string to_header_path, to_data_path, to_extension;
    CoordSpace to_space{}; // owns its strings
    double null_value = 0, null_substitute = 0;
    uint8_t has_null = 0;
    double rotation = 0; // degrees, counter-clockwise
    int poly_order = 0;  // 0 linear, 1 quadratic, 2 cubic
    double tl_x = 0, tl_y = 0, br_x = 0, br_y = 0;
    int tl_x_given = 0, tl_y_given = 0, br_x_given = 0, br_y_given = 0;
    std::string extent_text[4]; // -j, -k, -l, -m as given
    int extents_latlong = 0;
    uint8_t background = 0;
    double tolerance = 0; // percent
    int output_kind = kNativeOutput;
    uint8_t tiff_lzw = 0;
    uint8_t compression_ratio = 20;
    uint8_t warp_type_given = 0, background_given = 0, rotation_given = 0, order_given = 0,
            null_given = 0, cell_width_given = 0, cell_height_given = 0, datum_given = 0,
            projection_given = 0, coord_type_given = 0, sampling_given = 0, tolerance_given = 0,
            from_given = 0;

    // ---- datasets and sizes ----
    DatasetHeader *from_header = nullptr;
    DatasetHeader *to_header = nullptr;
    int in_bands = 0, in_lines = 0, in_cells = 0, in_cell_bytes = 0;
    int64_t header_offset = 0;
    double in_cell_width = 0, in_cell_height = 0;
    double default_tl_x = 0, default_tl_y = 0, default_br_x = 0, default_br_y = 0;
    double out_x_min = 0, out_x_max = 0, out_y_min = 0, out_y_max = 0;
    double out_origin_x = 0, out_origin_y = 0;
    double out_cell_w_eff = 0, out_cell_h_eff = 0;
    int out_cells = 0, out_lines = 0;
    int coeff_counts[3] = {6, 12, 20};
    double *coeffs[3] = {nullptr, nullptr, nullptr};
    int tile_width = 64, tile_height = 64;
    uint8_t whole_input_allowed = 1, whole_input = 0;
    int tile_count = 0, tiles_across = 0, tiles_down = 0;
    int child_pid = -1;

    // ---- the parts' working state ----
    TileCache cache;
    OutputState out;
};

// The outcome of one run of the program's words: its exit status, whether the program pauses
// before ending (after a failed set-up or run) and the last percentage a child run sends its
// parent (-1: none).
struct WarpOutcome {
    int status = 0;
    bool pause = false;
    int final_percent = -1;
};

// ---- entry.cpp ----
// Runs the program's words (its name first, the toolkit's options already taken out).
WarpOutcome run_ksswarp(WarpRun &run, int argc, char **argv);
// Parses the switches and dataset words: 0, or 1 after a rejection or the usage text (its
// message is out).
int parse_options(WarpRun &run, int argc, char **argv);
void warp_message(const WarpRun &run, const char *text);
// The library's text of a failure it returned `code` for.
void show_failure(const WarpRun &run, int code);
void print_usage();
// The files this run wrote, removed by a kill request and by a failed run. Paths are copied
// into fixed storage, so that the kill handler only reads memory and unlinks.
void register_output_file(const char *path);
void forget_output_files();
void remove_output_files();
void warp_kill_handler(int);

// ---- setup.cpp ----
int prepare_warp(WarpRun &run);
void merge_warp_control(WarpRun &run, DatasetHeader *header);
void apply_run_to_warp_control(WarpRun &run, ::WarpControl *warp);
int check_warp(WarpRun &run);
// Reads the input header again into from_header, with the switches applied to its warp control
// and the input sizes copied: 0 or the library's error.
int read_input_header(WarpRun &run);
// The refusals of map-to-map spaces, and the polynomial coefficients computed when they are
// all zero: 0, 1 or the library's error, the message shown.
int check_map_spaces(WarpRun &run);
int check_coefficients(WarpRun &run);
// The coordinate space of a warp control by its WarpType (the header's own for a rotation).
const CoordSpace *warp_space(const DatasetHeader *header);
// The run's output cell size in the units of a space's coordinates: the run keeps it in metres,
// or radians for "GEODETIC", where the coordinates are in the space's own units or degrees.
void cell_size_in_space(const WarpRun &run, const CoordSpace *space, double *width, double *height);
double null_substitute_for(double null_value, int cell_type);

// ---- checks.cpp ----
int run_warp(WarpRun &run);
int check_before_run(WarpRun &run);
int size_tile_cache(WarpRun &run, int *count);
int setup_tile_memory(WarpRun &run);
// Available physical memory and address space in bytes.
void memory_status(uint64_t *physical, uint64_t *address_space);

// ---- tile_cache.cpp ----
void init_tile_lru(WarpRun &run);
int load_whole_input(WarpRun &run);
// Holds the whole input by mapping the data file of a native input whose cells can be used
// where they lie; false when it cannot (the input is then read into buffers).
bool map_whole_input(WarpRun &run);

// ---- output_writer.cpp ----
int open_output(WarpRun &run);
void set_output_header(WarpRun &run);
// The output header's grid as the engines work in it: registered at cell (0, 0) on the extents'
// left and the given top, with the run's cell size.
void set_output_grid(WarpRun &run, double top);
int write_strip(WarpRun &run, int lines);
void report_progress(const WarpRun &run, int percent);
int close_output(WarpRun &run);
// Abandons an output that a failed run opened and removes what it wrote.
void discard_output(WarpRun &run);
// Closes what is still open of the output without removing anything.
void discard_unfinished_output(WarpRun &run);

// ---- engines ----
int warp_polynomial(WarpRun &run);
int warp_rotation(WarpRun &run);
int warp_map_to_map(WarpRun &run);
// At most this many threads resample a map-to-map run (0: as many as the processors the process
// may run on); one gives the line-by-line engine.
void set_map_to_map_threads(unsigned ceiling);
int warp_ortho(WarpRun &run);
int warp_triangulation(WarpRun &run);

// The Rectify dialog of dialog mode (rectify_dialog.h), with the toolkit's own options of the
// command line, which the program hands over before it runs its words.
int open_rectify_dialog(WarpRun &run, const char *program);
void set_toolkit_arguments(int argc, char **argv);

} // namespace ksswarp
