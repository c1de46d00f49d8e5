// The engine's command line, messages, default device and the end of the process.

#include "command.h"
#include "engine.h"
#include "native_print.h"

#include "kestrum/engine/rotate.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/options.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ksmhe {

Engine::Engine() = default;

Engine::~Engine() {
    if (rotation != nullptr)
        ksm_rotate_close(rotation);
    if (algorithm != nullptr)
        ef_algorithm(algorithm);
    if (device != nullptr)
        ef_hardcopyinfo(device);
    if (config != nullptr)
        ef_config(config);
    if (pseudo != nullptr)
        ef_dshdr(pseudo);
}

void message(const Engine &e, const std::string &text) {
    if (e.dialog_lines) {
        e.dialog_lines(text);
        return;
    }
    if (e.child_mode) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "%s\n", text.c_str());
        return;
    }
    std::fprintf(ksm_ReturnStdErr(), "%s\n", text.c_str());
    std::fflush(ksm_ReturnStdErr());
}

void messagef(const Engine &e, const char *format, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    message(e, text);
}

std::string usage_text() {
    static const char *const lines[][2] = {
        {"-1", "fit output to device page size "},
        {"-b r,g,b", "color of null cells"},
        {"-c [centimeters]", "output size in centimeters "},
        {"-d x,y", "device resolution in dpi "},
        {"-f", "force single page "},
        {"-g", "debug"},
        {"-h [hardcopy file]", "hardcopy file to use"},
        {"-i [inches]", "output size in inches"},
        {"-m [meters]", "output size in meters"},
        {"-r", "force 1 dataset cell = 1 image pixel "},
        {"-s [scale]", "output scale, e.g. -s 10000 means 1:10,000"},
        {"-t x,y", "maximum number of dots per strip "},
        {"-x", "Use GUI dialog window"},
        {"-C", "Use dynamic compilation"},
        {"-D x,y", "force dots down & across for the image (use with -f)"},
        {"-F [filter program]", "program to filter hardcopy "},
        {"-G r,g,b", "Gamma colour correction "},
        {"-L", "Orientation is Landscape "},
        {"-O [output program]", "program to output hardcopy "},
        {"-S", "GUI setup of hardcopy parameters"},
        {"-Z flag,Zscale", "Stereo pair generation "},
        {"-P", "Native (PC) printing (PC Only)"},
        {"-p [file name]", "Native (PC) printing with config file (internal use only)"},
        {"-H [file name]", "Input algorithm file to delete on close(internal use only)"},
        {"-I [file name]", "Input dataset header file to delete on close(internal use only)"},
        {"-J [file name]", "Input data file to delete on close(internal use only)"},
        {"-K [file name]", "Input arcinfo coverage to delete on close(internal use only)"},
    };
    std::string text = "ksmhe: Usage: ksmhe -a Algorithm -h Hardcopy [options]\nAlgorithm is the "
                       "algorithm file to process, Hardcopy is the \ndevice to output to and "
                       "[options] are:\n";
    for (const auto &l : lines) {
        char line[160];
        std::snprintf(line, sizeof line, "   %-20s: %s\n", l[0], l[1]);
        text += line;
    }
    text += "\n\tOnly one of the -s, -i, -c and -m switches can be used.\n\tThe -f flag only has "
            "an effect when the -r switch is used.\n";
    return text;
}

namespace {

void set_default_hardcopy(Engine &e, const std::string &path) {
    safe_free(e.config->DefaultHardcopy);
    e.config->DefaultHardcopy = strsave(path.c_str());
}

// -h: the control file in the installation's hardcopy directory (an absolute name as it is).
void load_device(Engine &e, const char *name) {
    if (e.device != nullptr)
        ef_hardcopyinfo(e.device);
    e.device = nullptr;
    e.filter_given = e.output_given = false;
    e.device_path.clear();
    char path[4096] = "";
    if (KSM_get_hardcopy_name(name, path) != 0 || access(path, R_OK) != 0) {
        messagef(e, "%s: Kestrum hardcopy file '%s' not found\n", e.program.c_str(), name);
    } else {
        e.device_path = path;
        if (eg_hardcopyinfo(&e.device, path) != 0) {
            message(e, KSS_error_text());
            e.device = nullptr;
        }
    }
    set_default_hardcopy(e, e.device_path);
    e.native = false;
}

// The algorithm of -a; a read error leaves none, and the run reads it again and reports it.
void read_named_algorithm(Engine &e) {
    if (e.algorithm != nullptr || e.algorithm_path.empty())
        return;
    if (eg_algorithm(&e.algorithm, e.algorithm_path.c_str()) != 0) {
        ef_algorithm(e.algorithm);
        e.algorithm = nullptr;
    }
}

void replace_string(char *&field, const char *value) {
    safe_free(field);
    field = strsave(value);
}

double number(const char *text) {
    double v = 0.0;
    return text != nullptr && std::sscanf(text, "%lf", &v) == 1 ? v : 0.0;
}

} // namespace

int start(Engine &e, int argc, char **argv) {
    if (argc > 0 && argv[0] != nullptr) {
        const char *slash = std::strrchr(argv[0], '/');
        e.program = slash ? slash + 1 : argv[0];
    }
    char config_path[4096] = "";
    if (KSM_get_config_file_name(config_path) != 0 || eg_config(&e.config, config_path) != 0) {
        message(e, KSS_error_text());
        messagef(e, "%s: can't open Kestrum config file\n", e.program.c_str());
        if (e.config == nullptr)
            ea_config(&e.config);
        return kNoConfig;
    }
    ksm_opterr = 0;
    ksm_optind = 1;
    int c;
    while ((c = ksm_getopt(argc, argv, "1Pp:h:a:b:c:d:fCgi:l:m:rs:t:xD:F:G:LO:S:X:Z:H:I:J:K:")) !=
           -1) {
        const char *arg = ksm_optarg;
        switch (c) {
        case 'a': {
            char *with_ext = KSM_replace_ext(arg, ".alg");
            char *cwd = getcwd(nullptr, 0);
            char *full = nullptr;
            const int rc = with_ext ? KSM_build_abs_fspec(&full, cwd, with_ext) : 1;
            std::free(cwd);
            safe_free(with_ext);
            if (rc != 0 || full == nullptr || access(full, R_OK) != 0) {
                safe_free(full);
                messagef(e, "%s: Kestrum algorithm file '%s' not found\n", e.program.c_str(), arg);
                return kNoAlgorithmFile;
            }
            e.algorithm_path = full;
            safe_free(full);
            if (e.algorithm != nullptr)
                ef_algorithm(e.algorithm);
            e.algorithm = nullptr;
            break;
        }
        case 'h':
            load_device(e, arg);
            break;
        case 'P':
        case 'p':
            fill_from_printer(e, c == 'p' ? arg : nullptr);
            break;
        case 'b': {
            int v[3];
            if (e.device != nullptr && parse_ints(arg, v)) {
                e.device->BackGroundColour.Red = background_component(v[0]);
                e.device->BackGroundColour.Green = background_component(v[1]);
                e.device->BackGroundColour.Blue = background_component(v[2]);
            }
            break;
        }
        case 'd': {
            double v[2];
            if (e.device != nullptr && parse_pair_doubles(arg, v)) {
                e.device->DotsPerInchAcross = v[0];
                e.device->DotsPerInchDown = v[1];
            }
            break;
        }
        case 't': {
            int v[2];
            if (e.device != nullptr && parse_pair_ints(arg, v)) {
                e.device->MaximumDotsAcross = v[0];
                e.device->MaximumDotsDown = v[1];
            }
            break;
        }
        case 'F':
            if (e.device != nullptr) {
                replace_string(e.device->FilterProgram, arg);
                e.filter_given = true;
            }
            break;
        case 'O':
            if (e.device != nullptr) {
                replace_string(e.device->OutputProgram, arg);
                e.output_given = true;
            }
            break;
        case 'i':
            e.output_inches = number(arg);
            break;
        case 'c':
            e.output_inches = number(arg) / 2.54;
            break;
        case 'm':
            e.output_inches = number(arg) / 0.0254;
            break;
        case 's':
            break;
        case '1':
            e.fit_page = true;
            break;
        case 'f':
            e.single_strip = true;
            break;
        case 'r':
            e.one_cell_one_pixel = true;
            break;
        case 'D': {
            double v[2];
            if (parse_pair_doubles(arg, v)) {
                e.forced_across = clamp_dots(v[0]);
                e.forced_down = clamp_dots(v[1]);
            }
            break;
        }
        case 'G': {
            float v[3];
            if (parse_floats(arg, v))
                e.gamma = {v[0], v[1], v[2]};
            break;
        }
        case 'L':
            e.landscape = true;
            break;
        case 'Z': {
            int flag = 0;
            double z = 0.0;
            if (parse_stereo(arg, flag, z)) {
                e.stereo = flag;
                // Kept within single precision's range.
                e.zscale = static_cast<float>(z > 1e30 ? 1e30 : z < -1e30 ? -1e30 : z);
            }
            break;
        }
        case 'C':
            e.compile = true;
            break;
        case 'g':
            ++e.debug;
            break;
        case 'x':
            e.setup_mode = true;
            break;
        case 'S':
            e.setup_mode = true;
            e.setup_flag = true;
            break;
        case 'X':
            e.child_mode = true;
            // The dialog stops a print by this process's group: its filters go with it.
            setpgid(0, 0);
            g_vcomm_init();
            break;
        case 'H':
        case 'I':
        case 'J':
        case 'K':
            e.temporary[static_cast<size_t>(c - 'H')] = arg;
            break;
        default:
            message(e, usage_text());
            return kUsage;
        }
    }
    // The set-up dialog prints through a child engine, which checks the device's commands.
    if (e.setup_mode)
        read_named_algorithm(e);
    return -1;
}

int settle(Engine &e) {
    if (e.device_path.empty() && !e.native && e.config->DefaultHardcopy != nullptr &&
        *e.config->DefaultHardcopy != '\0') {
        char path[4096] = "";
        const std::string name = e.config->DefaultHardcopy;
        if (KSM_get_hardcopy_name(name.c_str(), path) != 0 || access(path, R_OK) != 0)
            load_device(e, "Graphics/BMP_640x480_24bit");
        else
            load_device(e, path);
    }
    if (e.algorithm_path.empty()) {
        messagef(e, "%s: You must specify the algorithm to process\n%s", e.program.c_str(),
                 usage_text().c_str());
        return kNoAlgorithm;
    }
    if (e.device_path.empty() || e.device == nullptr) {
        messagef(e, "%s: You must specify the hardcopy device\n%s", e.program.c_str(),
                 usage_text().c_str());
        return kNoDevice;
    }
    if (e.landscape) {
        std::swap(e.device->MaximumDotsAcross, e.device->MaximumDotsDown);
        std::swap(e.device->DotsPerInchAcross, e.device->DotsPerInchDown);
    }
    // A control file that names a program or an output the print may not start or write is
    // refused before anything starts: reading the algorithm sets up its layers, which runs their
    // links' initialisation programs.
    if (!e.native) {
        Plan plan;
        const int rc = plan_children(e, plan);
        if (rc != kOk)
            return rc;
    }
    read_named_algorithm(e);
    return -1;
}

int take_page_width(Engine &e) {
    if (e.output_inches > 0.0)
        return -1;
    if (e.algorithm != nullptr) {
        e.output_inches = e.algorithm->pagesize.PageWidth;
        return -1;
    }
    // A named algorithm that did not read is reported by the run with the reader's error.
    if (e.setup_mode || !e.algorithm_path.empty())
        return -1;
    messagef(e, "%s: Bad size specified\n", e.program.c_str());
    return kNoSize;
}

namespace {

// The directory a path names its entry in, resolved; empty when it cannot be resolved.
std::string resolved_parent(const std::string &path, std::string &entry) {
    const size_t slash = path.find_last_of('/');
    entry = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    char *real = realpath(dir.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
}

// True when the path names an entry inside the private temporary directory (after resolving
// its directory: a link or ".." cannot lead out of it).
bool inside_private_temp(const std::string &path, std::string &temp_dir) {
    char *dir = KSM_get_private_temp_dir();
    char *real = dir ? realpath(dir, nullptr) : nullptr;
    temp_dir = real ? real : dir ? dir : "";
    safe_free(dir);
    std::free(real);
    std::string entry;
    const std::string parent = resolved_parent(path, entry);
    if (temp_dir.empty() || parent.empty() || entry.empty() || entry == "." || entry == "..")
        return false;
    return parent == temp_dir || parent.rfind(temp_dir + "/", 0) == 0;
}

} // namespace

void delete_temporary_inputs(Engine &e) {
    static const char *const what[4] = {
        "Could not delete input algorithm: %s\n%s",
        "\n\nCould not delete input dataset header: %s\n%s",
        "\n\nCould not delete input data file: %s\n%s",
        "\n\nCould not delete input arcinfo coverage: %s\n%s",
    };
    for (size_t i = 0; i < 4; ++i) {
        const std::string path = e.temporary[i];
        if (path.empty())
            continue;
        e.temporary[i].clear();
        std::string temp_dir;
        if (!inside_private_temp(path, temp_dir)) {
            const std::string why =
                "It is not inside the private temporary directory " + temp_dir + ": left in place";
            messagef(e, what[i], path.c_str(), why.c_str());
            continue;
        }
        const int rc = i == 3 ? ksm_rmrfdir(path.c_str()) : ksm_rmfile(path.c_str());
        if (rc != 0)
            messagef(e, what[i], path.c_str(), KSS_error_text());
    }
}

void finish(Engine &e, int code) {
    if (code != kOk)
        kill_children(e);
    if (e.rotation != nullptr) {
        ksm_rotate_close(e.rotation);
        e.rotation = nullptr;
    }
    if (e.debug > 0)
        message(e, code != kOk ? "Exiting slave process: Error" : "Exiting slave process: OK");
    if (e.child_mode && code == kOk)
        g_status_update_gauge(100);
    if (!e.child_mode)
        delete_temporary_inputs(e);
}

void terminate_from_signal(Engine &e, int signal_number) {
    kill_children(e);
    if (e.dialog_child > 0 && ksm_kill(-e.dialog_child, signal_number) != 0)
        ksm_kill(e.dialog_child, signal_number);
    if (e.child_mode)
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Hard Copy Engine terminated by signal %d\n",
                        signal_number);
    else
        delete_temporary_inputs(e);
    std::fflush(ksm_ReturnStdOut());
    std::fflush(ksm_ReturnStdErr());
    std::_Exit(1);
}

} // namespace ksmhe
