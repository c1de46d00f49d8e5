#pragma once
// The records of one run of an ix-framework import program and the framework's steps around the
// program's own: start (records made), parse (usage and parse failures settled), settle (the
// sizes asked for, the request checked and the header completed).

#include "bip_lines.h"

#include "kestrum/engine/raster.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct DatasetHeader;
struct ksm_generic_file;
struct ImportControl;

namespace kestrum::imp {

class Outputs;

class IxRun {
  public:
    // Stores the program name, makes the control and header records and declares the switches.
    IxRun(const char *program, uint32_t accepted);
    ~IxRun();
    IxRun(const IxRun &) = delete;
    IxRun &operator=(const IxRun &) = delete;

    // Parses the command line: -1 to go on, else the status the program ends with (the usage
    // text shown where asked for).
    int parse(int argc, char **argv);
    // With a sensor name, reads the sensor header; false after its message.
    bool read_sensor();
    // set_lcb_range, check_lcb_range and fill_dshdr_import; false after their messages.
    bool settle();
    // The name of the output's header file ("Debug: Output BIL file name is …" and "Debug:
    // Output kss file name is …" with -g).
    std::string output_header_name() const;
    // "Debug: Writing .kss header" with -g, then the header written (put_dshdr_import); false
    // when it cannot be.
    bool write_header(const std::string &header_name) const;
    // "Debug: Import was successful", and "Debug: closing files" where `closing`, with -g.
    void say_success(bool closing = true) const;
    // The header's data file created and opened into `out`, and the data and header files named
    // to the kill trap ("Debug: Opened files OK\n" with -g). False after "%s: Unable to open
    // <data_file> [%s]\n" and `failure`, by default "%s: ERROR: Unable to open files\n" (an empty
    // one adds nothing).
    bool open_output(RasterHandle *out, const std::string &header_name, Outputs *outputs,
                     const char *failure = nullptr, const char *data_file = "the BIL data file");

    ImportControl *control = nullptr;
    DatasetHeader *header = nullptr;
    DatasetHeader *sensor = nullptr;
    const char *program;
};

// The input file and the output dataset of a run, both closed when the run ends.
struct IxFiles {
    FILE *in = nullptr;
    RasterHandle out{};
    IxFiles() = default;
    ~IxFiles();
    IxFiles(const IxFiles &) = delete;
    IxFiles &operator=(const IxFiles &) = delete;
};

// The end of a raw copy from a generic input: after a copy that succeeded the header written, the
// input closed ("<program>: <error>") and the output closed ("Can't close output data file");
// after any failure both output files removed. 0, or 1.
int finish_raw_copy(const IxRun &run, bool copied, const std::string &header_name,
                    ksm_generic_file **in, RasterHandle *out, const Outputs &outputs);

// The raw input's layout and window as the control record has them (the header skip never below
// 0), for cells of `cell_bytes`.
RawWindow raw_window(const ImportControl *control, int cell_bytes);

// The end of a table of contents: the input's sizes, then the units, sensor, projection and datum
// that the header has, and a closing rule.
void print_contents_sizes(const DatasetHeader *header, int32_t lines, int32_t cells, int32_t bands,
                          int cell_bytes);

// A program's main: the kill trap, then `run` on the records of a run named after the command
// (or `name`) that accepts the `accepted` switches.
int run_ix_program(int argc, char **argv, const char *name, uint32_t accepted,
                   int (*run)(IxRun &, int, char **));

} // namespace kestrum::imp
