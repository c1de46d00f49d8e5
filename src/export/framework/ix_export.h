#pragma once
// What the export programs on the core's import and export switches share: their records with
// the parse and its usage handling, the switches the ARC/INFO exports accept without use, and the
// usage line of the vector exports that name their input and output alone.

#include <cstdint>

struct DatasetHeader;
struct ImportControl;
struct VectorFile;
struct VectorObject;

namespace kestrum::exp {

// The control record, the input header the parse reads and a vector file opened on it, all
// freed at the end of the run.
struct IxExport {
    IxExport();
    ~IxExport();
    IxExport(const IxExport &) = delete;
    IxExport &operator=(const IxExport &) = delete;
    // Declares the accepted switches and parses: -1 to go on, else the status to end with (the
    // usage text shown where asked for).
    int parse(int argc, char **argv, uint32_t accepted);

    ImportControl *control = nullptr;
    DatasetHeader *header = nullptr;
    VectorFile *file = nullptr;
};

// A switch letter of the ARC/INFO exports that needs nothing done: -V is passed over, the range,
// sensor, datum, projection, rotation, file and query switches are named as not supported. False
// for any other letter.
bool arc_switch_without_use(int letter);
// The warning for a switch these exports do not know.
void arc_unknown_switch(int letter);

class ExportFile;

// The input's header read and the output created for a vector export that names both: -1 to go
// on, else the status to end with (1 for the header, 2 for the output) after the message.
int ksv_open(const char *program, const char *input, const char *output, DatasetHeader **header,
             ExportFile &out);

// What a vector export reads: the input's header, its vector file when opened, and its objects
// (last and first), all freed when the records go.
struct KsvRecords {
    DatasetHeader *header = nullptr;
    VectorFile *file = nullptr;
    VectorObject *last = nullptr, *first = nullptr;
    KsvRecords() = default;
    ~KsvRecords();
    KsvRecords(const KsvRecords &) = delete;
    KsvRecords &operator=(const KsvRecords &) = delete;
};

// "%s: USAGE: ..." of the vector exports with an input and an output name; 1.
int ksv_usage(const char *program);

} // namespace kestrum::exp
