// exportgui's command line and the export program's argument list.
#include "command_line.h"

#include "front_end_kit/switches.h"

#include <cstdlib>
#include <cstring>

namespace exportgui {

void print_usage(const char *own_name, FILE *err) {
    std::fprintf(err,
                 "%s: Usage: %s [switches] -e export_program\nSwitches:\n-v\tVerbose while "
                 "performing export\n-V\tIs vector export\n-H\tvalues\n\t\tsuppress display of "
                 "input widgets\n\t\tLCBT\n-e \tprogram\n\t\texport_program used by exportgui to "
                 "perform the export\n-g\t\tDebug on \n-d\ttitle\n\t\tTitle to be used for "
                 "dialogue box.\n",
                 own_name, own_name);
}

int parse_command_line(int argc, char **argv, Settings *s, FILE *err) {
    // -p is read but refused, as an unknown letter is.
    static const front_end_kit::SwitchRules rules{
        "vgVH:e:d:m:n:p:o:", kGroupLetters, "%s: Ilegal switch '%c' for -H switch\n",
        "%s: No export program to execute, need -e switch\n", &print_usage};
    return front_end_kit::parse_front_end_switches(
        argc, argv, s, rules,
        [s](int letter, const std::string &value) {
            if (letter == 'n') {
                s->version = value;
                return true;
            }
            if (letter == 'o') {
                s->has_o = true;
                s->o_value = value;
                return true;
            }
            return false;
        },
        err);
}

bool is_translator_export(const Settings &s) {
    return s.program == "exp_translator";
}

std::string translator_target(const std::string &output) {
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == output.size() || dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    return output.substr(dot + 1);
}

const char *translator_cell_type(int cell_type) {
    static const char *const names[] = {"UINT8", "UINT16", "UINT32", "INT8",
                                        "INT16", "INT32",  "IEEE4",  "IEEE8"};
    return cell_type >= 2 && cell_type <= 9 ? names[cell_type - 2] : "";
}

bool translator_progress(const std::string &line, int *percent) {
    static const std::string tag = "PROGRESS STATUS : ";
    if (line.compare(0, tag.size(), tag) != 0)
        return false;
    *percent = std::atoi(line.c_str() + tag.size());
    return true;
}

bool translator_completed(const std::string &line) {
    return line.compare(0, 15, "EXPORTING FROM ") == 0 &&
           line.find(" COMPLETE !") != std::string::npos;
}

std::vector<std::string> export_arguments(const Settings &s, const FormValues &f) {
    if (is_translator_export(s)) {
        // Multi-band keeps every band where the format can hold them (an RGB picture elsewhere);
        // without the default algorithm's output transforms the cells are the dataset's own.
        std::vector<std::string> a{s.program,
                                   "-t",
                                   translator_target(f.output),
                                   "-f",
                                   front_end_kit::file_argument(f.dataset),
                                   "-z",
                                   front_end_kit::file_argument(f.output),
                                   "-o",
                                   "M",
                                   "-d",
                                   "-g"};
        if (!f.cell_type.empty()) {
            a.emplace_back("-l");
            a.push_back(f.cell_type);
        }
        return a;
    }
    std::vector<std::string> a =
        front_end_kit::leading_arguments(s, f.overwrite, f.verbose, f.table_of_contents);
    auto add = [&a](const char *sw, const std::string &text) {
        front_end_kit::add_stripped(&a, sw, text);
    };
    add("-l", f.lines);
    add("-b", f.bands);
    add("-c", f.cells);
    add("-s", f.tape_size);
    if (s.has_mode) {
        a.emplace_back("-m");
        a.push_back(s.mode);
        a.emplace_back("-n");
        a.push_back(s.version);
        a.emplace_back("-p");
        a.emplace_back(f.single_precision ? "single" : "double");
        if (s.has_o) {
            a.emplace_back("-o");
            a.push_back(s.o_value);
        }
    }
    a.push_back(front_end_kit::file_argument(f.dataset));
    a.push_back(front_end_kit::file_argument(f.output));
    return a;
}

} // namespace exportgui
