// The program's entry: its command line, the usage text, the one message output of the run,
// the files a run has written and the kill-request handler that removes them.

#include "rectify_dialog.h"
#include "warp_run.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/options.h"
#include "ksmguig/vcomm.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ksswarp {

namespace {

const char kSwitches[] = "xuvzbij:k:l:m:h:w:n:e:X:s:t:o:r:d:p:c:q:";

const char kBadSampling[] = "KSSWARP: Invalid resampling type argument - must be one of; "
                            "\nnearest, bilinear, cubic.\ntype ksswarp -u for usage information\n";
const char kBadType[] = "KSSWARP: Invalid rectification type argument - must be one of; "
                        "\npolynomial,triangulation,rotation,map,ortho.\ntype ksswarp -u for "
                        "usage information\n";
const char kBadOrder[] = "KSSWARP: Invalid polynomial order - must be one of; "
                         "\n1,linear,2,quadratic,3,cubic \ntype ksswarp -u for usage information\n";
const char kBadCoordType[] =
    "KSSWARP: Invalid Coordinate Type - must be EN or LL.\nType ksswarp -u for usage information\n";

int lower_first(const char *text) {
    return std::tolower(static_cast<unsigned char>(text[0]));
}

bool same_word(const char *a, const char *b) {
    return KSS_strcasecmp(a, b) == 0;
}

// The value of -d and -p: upper case, without surrounding white space.
char *upper_trimmed(const char *text) {
    std::string s(text);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])))
        ++start;
    s.erase(0, start);
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return strsave(s.c_str());
}

void replace_text(char **field, char *value) {
    safe_free(*field);
    *field = value;
}

// -q key=value: TiffCompression and CompRatio by their first letters.
void take_file_option(WarpRun &run, const char *text) {
    const char *equals = std::strchr(text, '=');
    if (equals == nullptr || equals == text || equals[1] == '\0')
        return;
    const int key = lower_first(text);
    const char *value = equals + 1;
    if (key == 't')
        run.tiff_lzw = lower_first(value) == 'n' ? 0 : 1;
    else if (key == 'c')
        run.compression_ratio = static_cast<uint8_t>(std::strtol(value, nullptr, 10));
}

// The output by its name, worked out once: its extension, its kind by the extension (letter case
// ignored; a name without one is a native dataset whose header takes ".kss"), its header (a native
// output's own name, else the name with ".kss" for its extension) and its data file (a native
// output's name without ".kss", else the name itself).
void settle_output_name(WarpRun &run) {
    std::string &path = run.to_path;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    run.to_extension = has_ext ? path.substr(dot) : "";
    const char *ext = run.to_extension.c_str();
    if (same_word(ext, ".tif") || same_word(ext, ".tiff"))
        run.output_kind = kGeoTiffOutput;
    else if (same_word(ext, ".kwv"))
        run.output_kind = kKwvOutput;
    else if (!has_ext || same_word(ext, ".kss"))
        run.output_kind = kNativeOutput;
    else
        run.output_kind = kGeoTiffOutput; // another format through the translator claiming it
    if (!has_ext && !path.empty())
        path += ".kss";
    const bool native = run.output_kind == kNativeOutput;
    const bool kss_name = path.size() > 4 && same_word(path.c_str() + path.size() - 4, ".kss");
    run.to_header_path = native ? path : path.substr(0, dot) + ".kss";
    run.to_data_path = native && kss_name ? path.substr(0, path.size() - 4) : path;
}

// The files a run wrote, in fixed storage that the kill handler reads without locking.
constexpr int kMaxOutputFiles = 6;
constexpr size_t kPathRoom = 4096;
char g_output_files[kMaxOutputFiles][kPathRoom];
std::atomic<int> g_output_file_count{0};

// Drains the switch reader after an early stop, so that the next parse in this process starts
// at a word boundary.
void drain_switches(int argc, char **argv) {
    while (ksm_getopt(argc, argv, kSwitches) != -1) {
    }
}

} // namespace

void register_output_file(const char *path) {
    const int n = g_output_file_count.load();
    if (path == nullptr || *path == '\0' || n >= kMaxOutputFiles || std::strlen(path) >= kPathRoom)
        return;
    for (int i = 0; i < n; ++i)
        if (std::strcmp(g_output_files[i], path) == 0)
            return;
    std::strcpy(g_output_files[n], path);
    g_output_file_count.store(n + 1);
}

void forget_output_files() {
    g_output_file_count.store(0);
}

void remove_output_files() {
    const int n = g_output_file_count.load();
    for (int i = 0; i < n; ++i)
        if (unlink(g_output_files[i]) != 0)
            rmdir(g_output_files[i]);
    g_output_file_count.store(0);
}

// Runs on the kill-request watcher thread while the main thread may be anywhere in a run: it
// only reads the fixed path storage, unlinks and ends the process.
void warp_kill_handler(int) {
    // The dialog writes no output: a running child is asked to end, and removes its own.
    if (const int child = dialog_child_pid(); child > 0)
        ksm_kill(child, 15);
    // The files beside the outputs go, and the old outputs are put back as they were.
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    const int n = g_output_file_count.load();
    // Files first, then the private folder that held them.
    for (int i = 0; i < n; ++i)
        if (unlink(g_output_files[i]) != 0)
            rmdir(g_output_files[i]);
    _exit(1);
}

void warp_message(const WarpRun &run, const char *text) {
    if (text == nullptr || *text == '\0')
        return;
    if (run.child_mode) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "%s\n", text);
        return;
    }
    if (run.dialog_mode && append_to_dialog_notice(text))
        return;
    for (FILE *stream : {ksm_ReturnStdErr(), ksm_ReturnStdOut()}) {
        std::fprintf(stream, "%s\n", text);
        std::fflush(stream);
    }
}

void show_failure(const WarpRun &run, int code) {
    // The library's text when it recorded this failure; a call that failed without recording
    // would otherwise show an earlier, unrelated text.
    if (code > 0 && code < KSS_ERRMSG_COUNT && KSS_error.code != code && KSS_errmsg[code]) {
        std::string text = KSS_errmsg[code];
        for (size_t at; (at = text.find('%')) != std::string::npos;)
            text.erase(at, at + 1 < text.size() ? 2 : 1);
        warp_message(run, text.c_str());
        return;
    }
    warp_message(run, KSS_error_text());
}

void print_usage() {
    static const char *const lines[] = {
        "Usage: ksswarp [switches] input_dataset output_dataset\n",
        "\n",
        "input_dataset\t<dir/filename | dir/filename.<filetype> | full pathname>\n",
        "output_dataset\t<dir/filename | dir/filename.<filetype> | full pathname> \n",
        "\t\t Both may be relative or full path names.\n",
        "\t\t The output directory and the input file must already exist.\n",
        "\t\t A name may take these forms:\n",
        "\t\t dir/file\t\trelative to KSMSDIR searchpath pathname\n",
        "\t\t dir/file.<filetype>\trelative to KSMSDIR searchpath pathname\n",
        "\t\t /file\t\t\tfull pathname from root directory\n",
        "\t\t ./file\t\t\tfull pathname from current directory\n",
        "\n",
        "\t\t e.g. ksswarp -tpoly examples/scan examples/scan_rect\n",
        "\t\t e.g. ksswarp -tpoly examples/scan.kss examples/scan_rect.kss\n",
        "\t\t e.g. ksswarp -tpoly /data/scan /data/scan_rect\n",
        "\t\t e.g. ksswarp -tpoly ./scan ./scan_rect\n",
        "\n",
        "Supported INPUT filetypes are:\n",
        "\t\t any translated dataset type or virtual dataset (e.g. kwv, geotiff)\n",
        "\t\t with an associated .kss dataset header that holds the control points.\n",
        "\t\t The input may be named by its .kss header\n",
        "\t\t or by its data file.\n",
        "Support OUTPUT filetypes are:\n",
        ".kwv and .tif (GeoTiff). Specify output as myfile.kwv or myfile.tif.\n",
        "\t\t An associated .kss dataset header is also created.\n",
        "\t\t The -q switch gives the file options.\n",
        "\n",
        "Switches:\n",
        "  -u\n",
        "\t\t Display this usage information.\n",
        "  -v \n",
        "\t\t Enable overwriting of an existing output dataset.\n",
        "\t\t Default is overwrite disabled.\n",
        "  -n <double>\n",
        "\t\t Null cell value of the output. Default is the input's null value,\n",
        "\t\t or zero when the input has none.\n",
        "  -w <double>\n",
        "\t\t Output cell width in metres (radians for geodetic output).\n",
        "\t\t Default is the input's cell width.\n",
        "  -h <double>\n",
        "\t\t Output cell height in metres (radians for geodetic output).\n",
        "\t\t Default is the input's cell height.\n",
        "  -i \n",
        "\t\t Extents -j to -m are latitude/longitude in decimal degrees\n",
        "\t\t or deg:min:sec. Default is easting/northing.\n",
        "  -j <top left x extent>\n",
        "  -k <top left y extent>\n",
        "  -l <bottom right x extent>\n",
        "  -m <Bottom right y extent>\n",
        "\t\t Output extents. Default is the extents of the whole input.\n",
        "  -s <Nearest | Bilinear | Cubic>\n",
        "\t\t Resampling type. Default is nearest neighbour.\n",
        "  -t < Polynomial | Triangulation | Rotation | Map | Ortho | OrthoAdvanced >\n",
        "\t\t Rectification type; mandatory unless -x set.\n",
        "\t\t\te.g. ksswarp -t polynomial -o linear ...\n",
        "  -o <1 | linear | 2 | quadratic | 3 | cubic>\n",
        "\t\t Polynomial order, for polynomial rectification. Only the first\n",
        "\t\t character of the argument is checked.\n",
        "  -r <double>\n",
        "\t\t Rotation counter-clockwise in decimal degrees.\n",
        "  -d <datum>\n",
        "\t\t Output datum for map-to-map. Default is the input's datum.\n",
        "  -p <projection>\n",
        "\t\t Output projection for map-to-map. Default is the input's projection.\n",
        "  -c <EN | LL>\n",
        "\t\t Output coordinate type for map-to-map. Default is EN.\n",
        "  -z \n",
        "\t\t Exact transformation of every cell for map-to-map.\n",
        "\t\t Default is the fast approximation.\n",
        "  -e <double>\n",
        "\t\t Tolerance of the approximation, as a percentage of the smaller\n",
        "\t\t input cell side. Default is 5 percent.\n",
        "  -b \n",
        "\t\t Rectify the area outside the triangulation by a polynomial of the\n",
        "\t\t highest order the control points allow. Default is null there.\n",
        "  -q<TiffCompression=<none|lzw><CompRatio=<1..100>> \n",
        "\t\t TiffCompression: LZW or no compression for TIFF output\n",
        "\t\t (default none). CompRatio: target compression ratio of KWV\n",
        "\t\t output. Default is 20.\n",
        "  -quiet \n",
        "\t\t Suppress dialog boxes.\n",
    };
    FILE *out = ksm_ReturnStdOut();
    for (const char *line : lines)
        std::fputs(line, out);
    std::fflush(out);
}

int parse_options(WarpRun &run, int argc, char **argv) {
    ksm_opterr = 0;
    ksm_optind = 1;
    auto reject = [&](const char *text) {
        warp_message(run, text);
        drain_switches(argc, argv);
        return 1;
    };
    // A value word is stored when it is known; an unknown one is refused, except in dialog mode,
    // which leaves the value as it was. The switch counts as given either way.
    auto value_word = [&](bool known, int value, int &field, uint8_t &given) {
        if (known)
            field = value;
        else if (!run.dialog_mode)
            return false;
        given = 1;
        return true;
    };
    int c;
    while ((c = ksm_getopt(argc, argv, kSwitches)) != -1) {
        const char *arg = ksm_optarg ? ksm_optarg : "";
        switch (c) {
        case 'x':
            run.dialog_mode = 1;
            break;
        case 'X':
            run.child_mode = 1;
            g_vcomm_init();
            break;
        case 'u':
            print_usage();
            drain_switches(argc, argv);
            return 1;
        case 'v':
            run.overwrite = 1;
            break;
        case 'z':
            run.fast_transform = 0;
            break;
        case 'b':
            run.background = 1;
            run.background_given = 1;
            break;
        case 'i':
            run.extents_latlong = 1;
            break;
        case 'j':
        case 'k':
        case 'l':
        case 'm': {
            const int k = c - 'j';
            run.extent_text[k] = arg;
            int *given[4] = {&run.tl_x_given, &run.tl_y_given, &run.br_x_given, &run.br_y_given};
            *given[k] = 1;
            break;
        }
        case 'w':
            run.cell_width = std::atof(arg);
            run.cell_width_given = 1;
            break;
        case 'h':
            run.cell_height = std::atof(arg);
            run.cell_height_given = 1;
            break;
        case 'n':
            run.null_value = std::atof(arg);
            run.null_given = 1;
            run.has_null = 1;
            break;
        case 'e':
            run.tolerance = std::atof(arg);
            run.tolerance_given = 1;
            break;
        case 'r':
            run.rotation = std::atof(arg);
            run.rotation_given = 1;
            break;
        case 's': {
            const int first = lower_first(arg);
            const int value = first == 'n' ? 1 : first == 'b' ? 2 : first == 'c' ? 3 : 0;
            if (!value_word(value != 0, value, run.sampling, run.sampling_given))
                return reject(kBadSampling);
            break;
        }
        case 't': {
            const int first = lower_first(arg);
            int value = first == 'p'   ? 1
                        : first == 'r' ? 3
                        : first == 'm' ? 4
                        : first == 't' ? 2
                                       : 0;
            if (value == 0)
                value = same_word(arg, "ortho") ? 5 : same_word(arg, "orthoadvanced") ? 6 : 0;
            if (!value_word(value != 0, value, run.warp_type, run.warp_type_given))
                return reject(kBadType);
            break;
        }
        case 'o': {
            const int first = lower_first(arg);
            const int value = (first == 'l' || first == '1')   ? 0
                              : (first == 'q' || first == '2') ? 1
                              : (first == 'c' || first == '3') ? 2
                                                               : -1;
            if (!value_word(value >= 0, value, run.poly_order, run.order_given))
                return reject(kBadOrder);
            break;
        }
        case 'd':
            replace_text(&run.to_space.datum, upper_trimmed(arg));
            run.datum_given = 1;
            break;
        case 'p':
            replace_text(&run.to_space.projection, upper_trimmed(arg));
            run.projection_given = 1;
            break;
        case 'c': {
            const int first = lower_first(arg);
            if (first == 'e')
                run.to_space.coordinate_type = CoordSys_EN;
            else if (first == 'l')
                run.to_space.coordinate_type = CoordSys_LL;
            else
                return reject(kBadCoordType);
            run.coord_type_given = 1;
            break;
        }
        case 'q':
            take_file_option(run, arg);
            break;
        default: // unknown switches and missing arguments are ignored
            break;
        }
    }
    if (ksm_optind < argc && argv[ksm_optind] != nullptr) {
        char *path = nullptr;
        if (int rc = KSM_build_abs_fspec(&path, nullptr, argv[ksm_optind])) {
            show_failure(run, rc);
            safe_free(path);
            return 1;
        }
        run.from_path = path;
        run.from_given = 1;
        safe_free(path);
        if (PE_initialise(progname ? progname : "ksswarp") != 0) {
            warp_message(run, "PE_initialise failed");
            return 1;
        }
        if (ksm_optind + 1 < argc && argv[ksm_optind + 1] != nullptr) {
            char *out = nullptr;
            int exists = 0;
            if (int rc = KSM_build_new_abs_fspec(&out, nullptr, argv[ksm_optind + 1], &exists)) {
                show_failure(run, rc);
                safe_free(out);
                return 1;
            }
            run.to_path = out;
            safe_free(out);
            settle_output_name(run);
        }
    }
    return 0;
}

WarpOutcome run_ksswarp(WarpRun &run, int argc, char **argv) {
    WarpOutcome outcome;
    forget_output_files();
    if (parse_options(run, argc, argv) != 0) {
        outcome.status = 1;
        return outcome;
    }
    const int prepared = prepare_warp(run);
    if (prepared < 0) { // no input named: the run ends at once
        outcome.status = 1;
        return outcome;
    }
    if (prepared != 0) {
        outcome.status = prepared;
        outcome.pause = true;
        return outcome;
    }
    if (run.dialog_mode) {
        outcome.status = open_rectify_dialog(run, argc > 0 ? argv[0] : "ksswarp");
        return outcome;
    }
    const int failed = run_warp(run);
    outcome.status = failed ? 1 : 0;
    outcome.pause = failed != 0;
    if (run.child_mode)
        outcome.final_percent = failed ? 99 : 100;
    return outcome;
}

namespace {
int g_kit_argc = 0;
char **g_kit_argv = nullptr;
} // namespace

void set_toolkit_arguments(int argc, char **argv) {
    g_kit_argc = argc;
    g_kit_argv = argv;
}

int open_rectify_dialog(WarpRun &run, const char *program) {
    return rectify_dialog(run, program, g_kit_argc, g_kit_argv);
}

} // namespace ksswarp
