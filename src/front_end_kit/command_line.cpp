// The switches and words that the front ends' command lines share.
#include "front_end_kit/command_line.h"

#include "front_end_kit/lines.h"
#include "front_end_kit/switches.h"
#include "kestrum/util/options.h"

namespace front_end_kit {

int parse_front_end_switches(int argc, char **argv, CommonSettings *s, const SwitchRules &rules,
                             const std::function<bool(int, const std::string &)> &own, FILE *err) {
    const char *name = s->own_name.c_str();
    ksm_optind = 1;
    int c = 0;
    while ((c = ksm_getopt(argc, argv, rules.letters)) != -1) {
        const std::string value = ksm_optarg ? ksm_optarg : "";
        switch (c) {
        case 'v':
            s->verbose = true;
            break;
        case 'g':
            ++s->debug;
            break;
        case 'V':
            s->vector = true;
            break;
        case 'H':
            for (char letter : add_hidden_letters(value, rules.group_letters, &s->hidden))
                std::fprintf(err, rules.unknown_letter, name, letter);
            break;
        case 'e':
            s->program = value;
            break;
        case 'd':
            s->title = value;
            break;
        case 'm':
            s->has_mode = true;
            s->mode = value;
            break;
        default:
            if (c != '?' && own(c, value))
                break;
            // A rejected switch is named by the letter the reader saw.
            std::fprintf(err, "%s: Illegal switch '%c'.\n", name, c == '?' ? ksm_optopt : c);
            rules.usage(name, err);
            return 1;
        }
    }
    if (s->vector)
        hide_lines_cells_bands(&s->hidden);
    if (s->program.empty()) {
        std::fprintf(err, rules.no_program, name);
        rules.usage(name, err);
        return 1;
    }
    if (ksm_optind < argc)
        s->input = argv[ksm_optind];
    if (ksm_optind + 1 < argc)
        s->output = argv[ksm_optind + 1];
    return 0;
}

std::vector<std::string> leading_arguments(const CommonSettings &s, bool overwrite, bool verbose,
                                           bool table_of_contents) {
    std::vector<std::string> a{s.program};
    if (overwrite)
        a.emplace_back("-w");
    a.emplace_back("-x");
    if (verbose)
        a.emplace_back("-v");
    if (s.debug > 0)
        a.push_back("-" + std::string(static_cast<std::size_t>(s.debug), 'g'));
    if (table_of_contents)
        a.emplace_back("-t");
    return a;
}

void add_stripped(std::vector<std::string> *a, const char *name, const std::string &text) {
    const std::string t = stripped(text);
    if (!t.empty()) {
        a->emplace_back(name);
        a->push_back(t);
    }
}

} // namespace front_end_kit
