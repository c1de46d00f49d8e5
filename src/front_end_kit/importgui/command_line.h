#pragma once
// What importgui takes from its command line, the argument list it gives the import program, and
// the raw-raster set-up values: the rules without a window.
#include "front_end_kit/command_line.h"
#include "front_end_kit/lines.h"

#include <cstdio>
#include <string>
#include <vector>

namespace importgui {

// The groups of input items that -H hides, one letter each.
inline constexpr const char *kGroupLetters = "LCBSFDPRT";

struct Settings : front_end_kit::CommonSettings {
    bool has_configuration = false;
    std::string configuration; // -C
    int input_chooser = 36;    // -i: 36 any file, 40 ARC/INFO .hdr images
    std::string extension;     // -E
    std::string description;   // -D

    // imp_bil, imp_bip8 or imp_bsq (case ignored): the raster's geometry comes from the set-up.
    bool raw() const;
    bool no_header_offset() const; // imp_bip8: the header offset cannot be set
};

// Parses the command line (after the toolkit's words were taken out). Messages go to `err`.
// 0 on success; 1 after a switch error or without -e (with the usage printed).
int parse_command_line(int argc, char **argv, Settings *settings, FILE *err);
void print_usage(const char *own_name, FILE *err);

// The accepted raw-raster set-up, as texts.
struct SetupValues {
    std::string data_type = "0";
    std::string lines = "0";
    std::string cells = "0";
    std::string bands = "0";
    std::string header_offset = "0";
    std::string null_value = "NONE";
    std::string byte_order = "-1";

    // Lines, cells and bands all set (none begins with "0").
    bool complete() const;
};

// What the set-up dialog holds when OK is pressed.
struct SetupFields {
    int data_type_index = 0; // option menu entry
    int byte_order_member = 0;
    std::string lines, cells, bands, header_offset, null_value;
};
// Accepts the fields into `values` (reset to the defaults first). Returns the refusal's warning,
// or an empty text when accepted; the fields before a refused one stay accepted.
std::string accept_setup(const SetupFields &fields, SetupValues *values);

// The items of the main dialog when Go is pressed.
struct FormValues {
    std::string input, output, datum, projection;
    std::string lines, cells, bands, rotation, sensor, skip;
    bool verbose = false, table_of_contents = false, rewind = false;
    bool overwrite = false; // the user agreed to overwrite the output
    double arc_value = 0;   // the third field of the ARC/INFO chooser's answer
};

std::vector<std::string> import_arguments(const Settings &settings, const FormValues &form,
                                          const SetupValues &setup);

using front_end_kit::stripped;

} // namespace importgui
