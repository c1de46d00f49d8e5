#pragma once
// What exportgui takes from its command line and the argument list it gives the export program:
// the rules without a window.
#include "front_end_kit/command_line.h"
#include "front_end_kit/lines.h"

#include <cstdio>
#include <string>
#include <vector>

namespace exportgui {

// The groups of input items that -H hides, one letter each.
inline constexpr const char *kGroupLetters = "LCBDT";

struct Settings : front_end_kit::CommonSettings {
    std::string version = "6"; // -n
    bool has_o = false;
    std::string o_value; // -o
};

// Parses the command line (after the toolkit's words were taken out). Messages go to `err`.
// 0 on success; 1 after a switch error or without -e (with the usage printed).
int parse_command_line(int argc, char **argv, Settings *settings, FILE *err);
void print_usage(const char *own_name, FILE *err);

// The items of the main dialog when Go is pressed.
struct FormValues {
    std::string dataset, output;
    std::string lines, cells, bands, tape_size;
    bool verbose = false, table_of_contents = false;
    bool overwrite = false; // the user has just agreed to overwrite the output
    bool single_precision = false;
    std::string cell_type; // the dataset's cell type as exp_translator names it, empty unknown
};

std::vector<std::string> export_arguments(const Settings &settings, const FormValues &form);

// exp_translator speaks no front-end protocol and takes switches of its own: the front end gives
// it the output's extension as the target, every band of the dataset in its own cell type and the
// georeference, and reads its progress and completion lines.
bool is_translator_export(const Settings &settings);
// The target format: the output name's extension without its dot, empty when it has none.
std::string translator_target(const std::string &output);
// exp_translator's name for a header's cell type (2 to 9), empty for any other.
const char *translator_cell_type(int cell_type);
// exp_translator's lines as the front end reads them: a progress line gives its percentage.
bool translator_progress(const std::string &line, int *percent);
// The line exp_translator ends a save with, and only a save that worked.
bool translator_completed(const std::string &line);

using front_end_kit::stripped;

} // namespace exportgui
