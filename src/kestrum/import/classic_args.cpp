// The classic import framework's command line: switches, the usage text, band lists, and the
// framework's message writer and small text helpers.

#include "classic_state.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using kestrum::text::set_out;

namespace {

// A colon marks a switch that takes an argument. Each letter here needs a case in import_args, or
// it ends in the default branch as an illegal switch.
constexpr const char *kClassicOptions = "wxvt4BT:S:MRqgs:VuH:C:e:l:c:b:f:P:D:r:?";
// Numbers beyond this many are dropped without a message: "1-1000000" gives bands 1 to 4096. It
// also bounds the memory that a short range can ask for.
constexpr size_t kMaxBands = 4096;

// The first two conversions take the program name, the others one entry of kUsageItems each.
constexpr const char *kUsageFormat =
    "%s Usage: %s [switches] [mag_tape|disk_filename ds_header_file\n %s %s %s %s %s %s %s %s %s "
    "%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s "
    "%s %s %s %s %s %s\n";
// show_import_usage names entries 0 to 45 one by one in two calls. A line added or removed here
// needs the same change in kUsageFormat and in both argument lists; with fewer entries the calls
// would read past the end of the table.
constexpr const char *kUsageItems[] = {
    "mag_tape must be non-rewind device, such as /dev/nrst16 or /dev/nrst17\n",
    "ds_header_file must end in the extension of .kss for RASTER files\n",
    "ds_header_file must end in the extension of .ksv for VECTOR files\n",
    "Switches:\n",
    "-t      Show Table of Contents only.  Do not copy from import.\n",
    "-q      Query before reading tape\n",
    "-v      Verbose while reading tape\n",
    "-w      Overwrite existing output file\n",
    "-x      Graphical User Interface\n",
    "-l line_range\n",
    "\tSpecify lines to read, for example: -l 15-750\n",
    "\tDefaults to all lines of dataset.\n",
    "-c cell_range\n",
    "\tSpecify range of cells to output, for example: -c 0-200\n",
    "\tDefaults to all cells of dataset.\n",
    "-b band_spec\n",
    "\tSpecify the bands to read, either a range\n",
    "\tindicated by 10-20, or a comma separated list,\n",
    "\tor a combination of both. For example: -b 1,3,6-80\n",
    "\tDefaults to all bands of the dataset.\n",
    "-s sensor_type\n\n",
    "\tUse values found in this control file to define\n",
    "\tband details, cell size and so forth.\n",
    "\tBy default the program will attempt to figure\n",
    "\tthe sensor_type out based in information in the CCT\n",
    "\theader.\n",
    "-4 version_4_vectors\n",
    "\tUse version 4 vectors, rather than version 5.\n",
    "-f file_skip\n",
    "\tSkip this many files before opening input.  Only\n",
    "\tvalid for devices such as mag-tapes.\n",
    "-C config_file_name\n",
    "\tused by some imports to set up default or handy values.\n",
    "-S skip_header_bytes\n",
    "\tSkip this many bytes of header information. Currently\n",
    "\tonly used by BIL import.\n",
    "-D geodetic_datum\n",
    "\tDefine the coordinate space the dataset is in\n",
    "-P geodetic_projection\n",
    "\tDefine the given projection of the dataset coord-space\n",
    "-r rotation\n",
    "\trotation of the dataset in its coord-space\n",
    "-e program\n",
    "\tused by importgui to provide a X11 interface to simple imports\n",
    "-g    Debug on \n",
    "-Q\t   import_specific_options\nFor the shapefile import these options (separated by vertical "
    "bars and enclosed in double quotes) are:\n\timportattribute=attribute_name            "
    "(attribute to use for labels)\n\tcreatelabel=yes/no\t\t\t\t\t\t  (whether or not to yse "
    "importattribute to create text labels)\n\tlabelfont=\"kestrum_font_name:font_size\"(font to "
    "use for labels)\n\tfilter=\"attribute_name=attribute_value\" (only shapes with this attribute "
    "value will be imported)\n\tcolor=R,G,B                               (color to use for "
    "imported shapes)\n\tstyle=line style#,fill style#             (line and fill styles to use "
    "for imported shapes)"};

// Owns the text that show_import_usage returns; the next call overwrites it.
std::string g_usage;
// The text that build_str extends with each call, until reset_built_text empties it.
std::string g_built;
bool g_overwrite = false;

// "a-b" into two numbers.
bool range(const char *text, int32_t *first, int32_t *last) {
    int a = 0, b = 0;
    // Both numbers are needed, so a lone "15" is refused. The results are stored only after the
    // check, so a refused text leaves the caller's values as they were.
    if (!text || sscanf(text, "%d-%d", &a, &b) != 2)
        return false;
    *first = a;
    *last = b;
    return true;
}

int usage_error(const import_info *info) {
    // The usage text goes in as an argument and not as the format, so a percent sign in the
    // program name is printed as it stands.
    import_message(info, "%s", show_import_usage());
    return 1;
}

} // namespace

namespace kestrum::import {

bool overwrite() {
    return g_overwrite;
}
void set_overwrite() {
    g_overwrite = true;
}
// The next build_str then starts afresh without a leading space. Pointers returned by build_str
// before this call must no longer be used for the old text.
void reset_built_text() {
    g_built.clear();
}

} // namespace kestrum::import

extern "C" {

// With a graphical front end the text is framed by a MESSAGE line and an ENDMSG line; a null info
// counts as no front end. The output is flushed each time, so a program reading it through a pipe
// gets the message at once. The result is that of fflush: 0, or EOF on failure.
int import_message(const import_info *info, const char *format, ...) {
    FILE *out = ksm_ReturnStdOut();
    bool gui = info && info->gui;
    if (gui)
        fputs("MESSAGE: \n", out);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    if (gui)
        fputs("ENDMSG:\n", out);
    return fflush(out);
}

const char *show_import_usage(void) {
    const char *name = progname ? progname : "";
    const char *const *u = kUsageItems;
    // This first pass writes nothing and only returns the length needed; the second must have the
    // same format and arguments.
    int n = snprintf(nullptr, 0, kUsageFormat, name, name, u[0], u[1], u[2], u[3], u[4], u[5], u[6],
                     u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15], u[16], u[17],
                     u[18], u[19], u[20], u[21], u[22], u[23], u[24], u[25], u[26], u[27], u[28],
                     u[29], u[30], u[31], u[32], u[33], u[34], u[35], u[36], u[37], u[38], u[39],
                     u[40], u[41], u[42], u[43], u[44], u[45]);
    // A negative length, which reports a formatting error, gives an empty text.
    g_usage.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
    // The size passed includes the terminating NUL, which falls on the string's own terminator.
    snprintf(g_usage.data(), g_usage.size() + 1, kUsageFormat, name, name, u[0], u[1], u[2], u[3],
             u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15], u[16],
             u[17], u[18], u[19], u[20], u[21], u[22], u[23], u[24], u[25], u[26], u[27], u[28],
             u[29], u[30], u[31], u[32], u[33], u[34], u[35], u[36], u[37], u[38], u[39], u[40],
             u[41], u[42], u[43], u[44], u[45]);
    return g_usage.c_str();
}

// Returns 1 with a new list in info, or 0 with no list. The old list is released first, so a
// repeated switch replaces the earlier bands and a refused text leaves none behind. "1,3,6-8"
// gives 1, 3, 6, 7, 8.
int fill_band_list(const char *text, import_info *info) {
    safe_free(info->band_list);
    info->band_list = nullptr;
    info->band_count = 0;
    if (!text || !*text)
        return 0;
    std::vector<int32_t> numbers;
    std::string item;
    for (const char *p = text;; ++p) {
        // The end of the text closes an item just as a comma does, so the last item goes through
        // the same code.
        if (*p != ',' && *p != '\0') {
            // isdigit is undefined for negative values, which a plain char above 127 can have.
            unsigned char c = static_cast<unsigned char>(*p);
            if (!isdigit(c) && c != '-' && c != ' ' && c != '\t')
                return 0; // a letter or other punctuation: refused without a message
            item.push_back(*p);
            continue;
        }
        // A dash anywhere makes the item a range, so "-5" is read as one, yields a single number
        // and is refused.
        if (item.find('-') == std::string::npos) {
            int v = 0;
            // An empty item, as in "1,,3" or after a trailing comma, converts nothing and is
            // refused here.
            if (sscanf(item.c_str(), "%d", &v) != 1)
                return 0;
            if (v == 0) {
                ix_error_text("Warning...Band Range cant be 0: Start From 1");
                return 0;
            }
            if (numbers.size() < kMaxBands)
                numbers.push_back(v);
        } else {
            int a = 0, b = 0;
            if (sscanf(item.c_str(), "%d-%d", &a, &b) != 2)
                return 0;
            if (a == 0) {
                ix_error_text("Warning...Band Range cant be 0: Start From 1");
                return 0;
            }
            if (b < a) {
                import_message(info, "%s: Band request invalid: '%s'\n", progname, text);
                return 0;
            }
            // The counter is wider than int, so stepping past a range that ends at 2147483647 does
            // not overflow. The size test ends a long range as soon as the list is full.
            for (long long v = a; v <= b && numbers.size() < kMaxBands; ++v)
                numbers.push_back(static_cast<int32_t>(v));
        }
        item.clear();
        if (*p == '\0')
            break;
    }
    if (info->debug) {
        FILE *err = ksm_ReturnStdErr();
        fprintf(err, "%s: DEBUG: Band list (before sort) is: ", progname);
        for (int32_t v : numbers)
            fprintf(err, " %d", v);
        fputc('\n', err);
    }
    // Comparing neighbours is enough to find both duplicates and overlaps: "2,2" and "1-5,4" are
    // refused as well as "3,1".
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] <= numbers[i - 1]) {
            import_message(info, "%s: Band request not in strictly ascending order: '%s'\n",
                           progname, text);
            return 0;
        }
    }
    // Band numbers below 1 would index before the input line.
    if (numbers.empty() || numbers.front() < 1)
        return 0;
    // The list is ascending by now, so the test of its first number has covered the rest. At most
    // 4096 * 4 = 16384 bytes are asked for, which fits the 32-bit size. The block belongs to info
    // until the next fill_band_list frees it.
    info->band_list = static_cast<int32_t *>(
        malloc_or_die(static_cast<uint32_t>(numbers.size() * sizeof(int32_t))));
    memcpy(info->band_list, numbers.data(), numbers.size() * sizeof(int32_t));
    info->band_count = static_cast<int32_t>(numbers.size());
    return 1;
}

// Returns 0 when the import can go on and 1 when it must stop. Defaults come first, then the
// switches, then the two file names from what the switches left over. The caller must have
// initialised info: several fields are only incremented or tested here, such as verbose, rewind,
// sensor_name and input_name.
int import_args(import_info *info, int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "";
    // Set before the switches are read so that -D and -P can replace them.
    // datum_or_projection_given tells an explicit "RAW" from this default.
    set_out(&info->datum, "RAW");
    set_out(&info->projection, "RAW");
    // -1 marks a value as not given, since 0 is a valid start, as in "-c 0-200". Of these fields,
    // only the output line and cell limits can be changed by the switches below.
    for (int32_t *n : {&info->input_first_line, &info->input_last_line, &info->input_lines,
                       &info->input_first_cell, &info->input_last_cell, &info->input_cells,
                       &info->input_bands, &info->output_first_line, &info->output_last_line,
                       &info->output_lines, &info->output_first_cell, &info->output_last_cell,
                       &info->output_cells, &info->output_bands})
        *n = -1;

    int c = 0;
    while ((c = ksm_getopt(argc, argv, kClassicOptions)) != -1) {
        switch (c) {
        case 'w':
            kestrum::import::set_overwrite();
            break;
        case 'x':
            info->gui = 1;
            break;
        case 'v':
            ++info->verbose;
            break;
        case 't':
            info->toc_only = 1;
            break;
        // These switches are accepted and have no effect here. B, H, S and T still take their
        // argument, so it is not mistaken for a file name.
        case '4':
        case 'B':
        case 'M':
        case 'H':
        case 'S':
        case 'T':
            break;
        case 'R':
            ++info->rewind;
            break;
        case 'q':
            info->query = 1;
            break;
        case 'g':
            ++info->debug;
            break;
        case 's':
            if (info->sensor_name) {
                import_message(info, "%s: Sensor name specified more than once.\n", progname);
                return 1;
            }
            // Only the pointer is kept, so the argument's text must outlive info's use of it; the
            // same holds for front_end.
            info->sensor_name = ksm_optarg;
            break;
        case 'V':
            info->kind = DataType_Vector;
            break;
        case 'C':
            set_out(&info->config_file, ksm_optarg);
            break;
        case 'e':
            info->front_end = ksm_optarg;
            break;
        case 'l':
            // "-l 15-750" sets the first line to 15 and the last to 750; the number of lines stays
            // at -1.
            if (!range(ksm_optarg, &info->output_first_line, &info->output_last_line)) {
                import_message(info, "%s: error in LINE command-line switch\n", progname);
                return usage_error(info);
            }
            break;
        case 'c':
            if (!range(ksm_optarg, &info->output_first_cell, &info->output_last_cell)) {
                import_message(info, "%s: error in CELL command-line switch\n", progname);
                return usage_error(info);
            }
            break;
        case 'b':
            // A refused band list ends the command line without the usage text, unlike a bad line
            // or cell range.
            if (!fill_band_list(ksm_optarg, info))
                return 1;
            break;
        case 'f':
            info->files_to_skip = atoi(ksm_optarg);
            break;
        case 'P':
            set_out(&info->projection, ksm_optarg);
            info->datum_or_projection_given = 1;
            break;
        case 'D':
            set_out(&info->datum, ksm_optarg);
            info->datum_or_projection_given = 1;
            break;
        case 'r':
            info->rotation = atof(ksm_optarg);
            // Tells "-r 0" from no rotation at all, as both leave the angle at 0 if it began
            // there.
            info->rotation_given = 1;
            break;
        case '?':
            // A question mark typed as a switch asks for the usage text alone, with no complaint
            // before it.
            if (ksm_optopt == '?')
                return usage_error(info);
            [[fallthrough]]; // an unknown switch, or one without its argument
        default:
            import_message(info, "%s: Illegal switch '%c'.\n", progname, ksm_optopt);
            return usage_error(info);
        }
    }

    // A name that the caller has already set takes no argument, so the first argument left over
    // then serves as the output name.
    if (!info->input_name) {
        if (ksm_optind >= argc) {
            import_message(info, "%s: Input and Output filenames must be specified\n", progname);
            return usage_error(info);
        }
        info->input_name = strsave(argv[ksm_optind++]);
    }
    if (!info->output_header_name) {
        // Exactly one argument must be left: with two or more the output name is not taken, and
        // the message below appears unless only the table of contents is wanted. In that case
        // output_header_name may stay null.
        if (argc - ksm_optind == 1) {
            info->output_header_name = strsave(argv[ksm_optind++]);
        } else if (!info->toc_only) {
            import_message(info, "%s: Output filename must be specified\n", progname);
            return usage_error(info);
        }
    }
    // Done last because it needs the input name. Repeated -R switches rewind once, and a failed
    // rewind is reported but does not stop the import.
    if (info->rewind) {
        import_message(info, "Rewinding Tape...\n");
        if (ksm_generic_open_rewind_and_close(info->input_name) != 0)
            import_message(info, "%s\n", KSS_error_text());
    }
    return 0;
}

// Reads a number from a field of at most width characters, which needs no NUL if it fills the
// width. Spaces are skipped wherever they stand, a minus sign counts in any position, and the
// first other character ends the number: "  12" gives 12 and "12-" gives -12. A null or blank
// field gives 0.
int get_int(const char *text, int width) {
    long long value = 0;
    bool negative = false;
    for (int i = 0; text && i < width && text[i]; ++i) {
        char c = text[i];
        if (c == '-')
            negative = true;
        else if (c == ' ')
            continue;
        else if (c >= '0' && c <= '9')
            value = std::min(value * 10 + (c - '0'), 2147483647LL); // a long field saturates
        else
            break;
    }
    // The value is at most 2147483647, so its negative fits an int too.
    return static_cast<int>(negative ? -value : value);
}

// Joins the pieces of successive calls with single spaces: "a" and then "b" return "a b". The
// result points into the shared text, and a later call may move or change it, so a caller that
// needs to keep it must copy it.
const char *build_str(const char *text) {
    if (!g_built.empty())
        g_built.push_back(' ');
    g_built.append(text ? text : "");
    return g_built.c_str();
}

// Removes the first character in place and returns the same pointer; a null or empty text comes
// back unchanged.
char *shuffle(char *text) {
    // strlen(text) bytes counted from the second character include the NUL: for "abc" the three
    // bytes are 'b', 'c' and the NUL. The two areas overlap, which memmove allows and memcpy does
    // not.
    if (text && *text)
        memmove(text, text + 1, strlen(text));
    return text;
}

} // extern "C"
