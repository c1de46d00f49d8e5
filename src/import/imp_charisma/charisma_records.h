#pragma once
// CHARISMA 3-D XYZ grid records and the configuration of imp_charisma: one record per grid node
// (in-line number, cross-line number, x, y, value at fixed distances from one another), and the
// layout of the grid that the user supplies.

#include <cstdio>
#include <string>

namespace kestrum::imp {

struct CharismaRecord {
    double inline_number = 0, xline_number = 0, x = 0, y = 0, value = 0;
};

// A record line (first character "I"); false for any other line or one whose numbers are not
// where the layout puts them.
bool parse_charisma_record(const char *line, CharismaRecord *record);

struct CharismaConfig {
    std::string input_file, output_file;
    std::string projection = "LOCAL", datum = "WGS84";
    int divisor = 10; // 10: decimetres, 1: metres
    int orientation = 0;
    double rotation = 0; // seconds of arc
    double inline_interval = 1.0, xline_interval = 1.0;
    int inline_increment = 1, xline_increment = 1;
    double null_value = 0.0;
};

// The keys a configuration file gives; the others keep their values.
void read_charisma_config(FILE *in, CharismaConfig *config);
void write_charisma_config(FILE *out, const CharismaConfig &config);

// Row and column of a node by the orientation code (0 to 7) from i and x, the node's steps from
// the smallest in-line and cross-line numbers; false for any other code.
bool charisma_place(int orientation, long i, long x, long rows, long columns, long *row,
                    long *column);

int imp_charisma_main(int argc, char **argv);

} // namespace kestrum::imp
