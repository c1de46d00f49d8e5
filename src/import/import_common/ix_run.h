#pragma once
// The records of one run of an ix-framework import program and the framework's steps around the
// program's own: start (records made), parse (usage and parse failures settled), settle (the
// sizes asked for, the request checked and the header completed).

#include <cstdint>

struct DatasetHeader;
struct ImportControl;

namespace kestrum::imp {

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

    ImportControl *control = nullptr;
    DatasetHeader *header = nullptr;
    DatasetHeader *sensor = nullptr;
    const char *program;
};

} // namespace kestrum::imp
