#pragma once
// exp_translator's command line and the rules that need no dataset: the output size from the
// options, the compressor's argument list and the target and input lists of the usage.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::exp {

struct TranslatorOptions {
    std::string input, output;      // -f and -z, absolute
    std::string target;             // ".TIF": "." and -t in upper case
    std::string input_extension;    // ".ALG"
    bool delete_transforms = false; // -d
    char output_type = 'R';         // -o: R, G, C or M
    int32_t x_dpi = 96, y_dpi = 96; // -x, -y
    int quality = 100;              // -c
    char compression_type = 'N';    // -e: N, L or E
    bool georeference = false;      // -g
    int ratio = 25;                 // -b
    bool ratio_given = false;
    char method = 'F'; // -m: F, B or I
    bool method_given = false;
    double null_value = 0; // -n
    bool null_given = false, no_null = false;
    int cell_type = 2; // -l
    int32_t width = 100, height = 100;
    bool width_given = false, height_given = false;
    char units = 'P'; // -u: P, I or C
    double pixel_width = 1.0, pixel_height = 1.0;
    bool pixel_width_given = false, pixel_height_given = false;
};

// Parses the words after the program name; relative paths are joined to `cwd`. 0 when -t and -f
// were both given and every option was known; without -z the output is the input without its
// extension followed by the target extension.
int parse_translator_options(int argc, char **argv, const std::string &cwd,
                             TranslatorOptions *options);
// The usage text; `targets` and `inputs` are the lists of extension_list (empty: none).
void print_translator_usage(FILE *out, const std::string &targets, const std::string &inputs);

// One translator of the list as extension_list sees it.
struct TranslatorEntry {
    std::string extensions; // ".tiff;.tif"
    int mode;               // 1 read, 2 write, 3 both
};
// The usage's target list ("KWV KSS TIF…") and input list ("ALG KSS …").
void extension_lists(const std::vector<TranslatorEntry> &translators, std::string *targets,
                     std::string *inputs);

// The size of the output and its cells.
struct OutputLayout {
    int32_t width = 1, height = 1;
    double cell_across = 1, cell_down = 1;
    double page_width = 0, page_height = 0; // inches, for inch and centimetre units
};
// The output size from the options and the natural size (w0 × h0 cells of c_x × c_y); every
// size is at least 1 and every cell size finite and positive when the natural one is.
OutputLayout output_layout(const TranslatorOptions &options, int32_t w0, int32_t h0, double c_x,
                           double c_y);

// The compressor's argument vector: the program, the input, -o and the output, -nowait, the
// band switch and the ratio, method and size switches that apply.
std::vector<std::string> compressor_arguments(const TranslatorOptions &options,
                                              const std::string &program);

// The colour mode (1 RGB, 2 palette, 3 multi-band, 4 greyscale) and cell type the output type
// gives for the target; `native` is the system's own format (not UDF).
void colour_mode_and_cell_type(char output_type, const std::string &target, bool native, bool udf,
                               int *colour_mode, int *cell_type);

} // namespace kestrum::exp
