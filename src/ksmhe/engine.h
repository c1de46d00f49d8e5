#pragma once
// The hardcopy engine's run settings and the steps of a print: the command line, the picture's
// geometry and strips, the children that take the raster stream, and native printing. The
// program, its tests and its benchmark drive one Engine each.

#include "geometry.h"

#include "kestrum/platform/process.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Algorithm;
struct DatasetHeader;
struct Hardcopyinfo;
struct KSMConfig;
struct KsmRotate;
struct VDataset;

namespace ksmhe {

class NativePrinter;
struct ErrorRelay;

// Exit codes of the engine.
enum Code : int {
    kOk = 0,
    kFailed = 1,
    kNoConfig = 3,
    kReadError = 5,
    kEarlyEnd = 6,
    kNoChildren = 7,
    kStripError = 9,
    kDimensions = 11,
    kNoOpen = 13,
    kStreamFailed = 14,
    kNoAlgorithmFile = 15,
    kUsage = 17,
    kNoAlgorithm = 18,
    kNoDevice = 19,
    kNoSize = 22,
    kNoEngine = 24,
    kBadColourMode = 99,
};

// The children of one strip pass: every filter stage, the write end of the first stage's input
// and the output program.
struct Children {
    int stream = -1;                 // write end of the first stage's input (or the output's)
    std::vector<ksm_pid> stages;     // filter stages in order
    std::vector<std::string> labels; // their program names, for messages
    ksm_pid output = -1;
    std::string output_label;
    // In child mode: what the children write to their standard error, passed on line by line
    // to the print window.
    std::shared_ptr<ErrorRelay> relay;
};

// The programs of a strip pass, checked before any starts: each filter stage's words and the
// output program's, the program's path first.
struct Plan {
    std::vector<std::vector<std::string>> stages;
    std::vector<std::string> labels; // the stages' program names
    std::vector<std::string> output; // empty: no output program
    std::string output_label;
};

struct Engine {
    std::string program = "ksmhe";

    // Settings of the command line.
    std::string algorithm_path, device_path;
    std::string device_media; // native printing: the paper of the printer set-up, "" default
    Algorithm *algorithm = nullptr;
    Hardcopyinfo *device = nullptr;
    KSMConfig *config = nullptr;
    double output_inches = 0.0;
    int32_t forced_across = 0, forced_down = 0;
    std::array<double, 3> gamma{-1.0, -1.0, -1.0};
    int32_t stereo = 0;
    float zscale = 0.0f;
    bool fit_page = false, single_strip = false, one_cell_one_pixel = false, landscape = false,
         compile = false, setup_mode = false, setup_flag = false, child_mode = false,
         native = false;
    std::string native_setup_file; // -p
    // -F and -O replaced the control file's commands: the user's own, whose names may lie
    // wherever the user chose.
    bool filter_given = false, output_given = false;
    int debug = 0;
    // Temporary inputs to delete at the end: algorithm, dataset header, data file, coverage.
    std::array<std::string, 4> temporary;

    // The run.
    DatasetHeader *pseudo = nullptr;
    Geometry geometry;
    StripGrid grid;
    StripCursor cursor;
    GammaTables gamma_tables;
    Children children;
    KsmRotate *rotation = nullptr;
    VDataset *open = nullptr;
    std::unique_ptr<NativePrinter> printer;

    // Set-up dialog mode: where message lines go while the dialog exists, and its print child.
    std::function<void(const std::string &)> dialog_lines;
    ksm_pid dialog_child = -1;

    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

// Every message line of the engine: to the channel in child mode, else the error stream.
void message(const Engine &e, const std::string &text);
void messagef(const Engine &e, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The usage text, one message.
std::string usage_text();

// Start-up: reads the configuration and the switches. -1 to go on, else the exit code.
int start(Engine &e, int argc, char **argv);
// After the switches: the default device, the checks of what was named, landscape's swaps, the
// device's commands checked and then the algorithm read. -1 to go on, else the exit code.
int settle(Engine &e);
// Without an output width the algorithm's page width is printed, as the print window shows it.
// -1 to go on, else the exit code (no algorithm outside the set-up dialog).
int take_page_width(Engine &e);
// The print: 0 or an exit code.
int run(Engine &e);
// The end of the process after a run with this code: children killed on failure, the rotation
// closed, temporary inputs deleted outside child mode.
void finish(Engine &e, int code);
// The termination handler's work (signal 15 and the others with SHOWPID): ends the process.
[[noreturn]] void terminate_from_signal(Engine &e, int signal_number);

// The record filled from a printer set-up of the GUI glue (type 0 the default printer, 4 the
// printer device file, 6 the set-up kept in the preferences); false when there is none.
bool fill_record_from_printer(Engine &e, int setup_type);

// The picture's extent W by H and the strip grid of a print at this width, the algorithm read
// afresh from its path, on the engine's device record. False when they cannot be computed.
bool dialog_strip_grid(const Engine &e, double width, double &w, double &h, StripGrid &grid);

// The raster stream (children.cpp). plan_children checks the device's commands and reports a
// refusal: 0 or an exit code. The output program of page `page` (from 1) of a print of `pages`
// pages learns its page from its environment (kestrum/hardcopy/output_page.h).
int plan_children(const Engine &e, Plan &plan);
int start_children(Engine &e, int page, int pages);
int write_header(Engine &e, int32_t across, int32_t down);
int write_line(Engine &e, int32_t index, const uint32_t *pixels, int32_t count);
int end_children(Engine &e);
void kill_children(Engine &e);

// Removes the temporary inputs that lie inside the private temporary directory.
void delete_temporary_inputs(Engine &e);

} // namespace ksmhe
