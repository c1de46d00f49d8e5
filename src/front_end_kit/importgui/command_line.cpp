// importgui's command line, the import program's argument list and the raw-raster set-up values.
#include "command_line.h"

#include "front_end_kit/switches.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace importgui {

namespace {

// Turns importgui's switches into Settings, checks the raw-raster set-up and builds the import
// program's argument list. The shared switch parser does the common work and calls back for the
// letters that belong to importgui alone. accept_setup turns dialog fields into SetupValues, whose
// defaults double as marks for "not set", and import_arguments leaves out the switches whose
// values still carry such a mark. No call changes state kept here, so the caller holds the
// settings and set-up values between steps.
bool begins(const std::string &text, const char *prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool same(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

// The whole name has to match apart from case: "IMP_BSQ" counts, a name with a directory in front
// does not.
bool Settings::raw() const {
    return same(program, "imp_bil") || same(program, "imp_bip8") || same(program, "imp_bsq");
}

bool Settings::no_header_offset() const {
    return same(program, "imp_bip8");
}

void print_usage(const char *own_name, FILE *err) {
    std::fprintf(err,
                 "%s: Usage: %s [switches] -e import_program\nSwitches:\n-i\ttype \n\t\tImport "
                 "file chooser selection type\n\t\thdr   ARC/INFO .hdr bil file selection\n-v\t"
                 "Verbose while performing import\n-V\tIs vector import\n-H\tvalues\n\t\tsuppress "
                 "display of input widgets\n\t\tLCBSFDPRT\n-e \tprogram\n\t\timport_program used "
                 "by importgui to perform the import\n-g\t\tDebug on \n-m  mode \n\t\tARC/INFO "
                 "mode (ARCS POLYS or BOTH)\n-d\ttitle\n\t\tdialog box title\n",
                 own_name, own_name);
}

int parse_command_line(int argc, char **argv, Settings *s, FILE *err) {
    static const front_end_kit::SwitchRules rules{
        "vgVH:e:C:m:d:i:E:D:", kGroupLetters, "%s: Illegal switch '%c' for -H switch\n",
        "%s: No import program to execute, need -e switch\n", &print_usage};
    // The callback answers true for the four letters it stores and false for the rest, such as -e
    // or -m, whose values it does not touch.
    return front_end_kit::parse_front_end_switches(
        argc, argv, s, rules,
        [s](int letter, const std::string &value) {
            switch (letter) {
            case 'C':
                s->has_configuration = true;
                s->configuration = value;
                return true;
            case 'i':
                // Only the first three characters count, all lower or all upper case, so "hdr" and
                // "HDRfile" give 40 and "Hdr" gives 36.
                s->input_chooser =
                    value.compare(0, 3, "hdr") == 0 || value.compare(0, 3, "HDR") == 0 ? 40 : 36;
                return true;
            case 'E':
                s->extension = value;
                return true;
            case 'D':
                s->description = value;
                return true;
            default:
                return false;
            }
        },
        err);
}

bool SetupValues::complete() const {
    // Uses the same mark as import_arguments, which drops -i, -j and -k for values beginning with
    // "0".
    return !begins(lines, "0") && !begins(cells, "0") && !begins(bands, "0");
}

std::string accept_setup(const SetupFields &f, SetupValues *v) {
    *v = SetupValues();
    // The menu's first entry stands for type 2, so index 0 gives "2" and index 3 gives "5". An
    // accepted set-up therefore never keeps the unset "0".
    v->data_type = std::to_string(f.data_type_index + 2);
    // Either choice replaces the default "-1", so -o is passed for raw programs once a set-up was
    // accepted.
    v->byte_order = f.byte_order_member > 0 ? "1" : "0";
    struct Count {
        const std::string &text;
        std::string *value;
        const char *warning;
    } counts[] = {
        {f.lines, &v->lines,
         "Number of lines in dataset must be positive - please re-enter this value"},
        {f.cells, &v->cells,
         "Number of cells in dataset must be positive - please re-enter this value"},
        {f.bands, &v->bands,
         "Number of bands in dataset must be positive - please re-enter this value"},
    };
    // Checked in order, each value stored before the next is looked at. An empty or non-numeric
    // text counts as 0 and is refused.
    for (const Count &c : counts) {
        if (std::atoi(c.text.c_str()) <= 0)
            return c.warning;
        if (!stripped(c.text).empty())
            *c.value = stripped(c.text);
    }
    // An empty offset reads as 0, passes and keeps the default "0".
    if (std::atoi(f.header_offset.c_str()) < 0)
        return "Header offset cannot be negative - please re-enter this value";
    if (!stripped(f.header_offset).empty())
        v->header_offset = stripped(f.header_offset);
    const std::string null_text = stripped(f.null_value);
    if (!null_text.empty()) {
        // A null value that starts with a letter is no number and becomes "NONE": "abc" is
        // replaced, "-9999" is kept. "none" stays as typed, because the later comparison ignores
        // case.
        const bool word = std::isalpha(static_cast<unsigned char>(null_text[0])) != 0;
        v->null_value = word && !begins(null_text, "NONE") ? "NONE" : null_text;
    }
    return std::string();
}

std::vector<std::string> import_arguments(const Settings &s, const FormValues &f,
                                          const SetupValues &setup) {
    // The list begins with the arguments shared by the front ends, then come importgui's switches,
    // and the input and output names close it in that order.
    std::vector<std::string> a =
        front_end_kit::leading_arguments(s, f.overwrite, f.verbose, f.table_of_contents);
    auto add = [&a](const char *sw, const std::string &text) {
        front_end_kit::add_stripped(&a, sw, text);
    };
    if (f.rewind)
        a.emplace_back("-R");
    if (s.has_configuration) {
        a.emplace_back("-C");
        a.push_back(s.configuration);
    }
    if (s.has_mode) {
        a.emplace_back("-m");
        a.push_back(s.mode);
        char value[64];
        // %f writes six decimals, so 2.5 is passed as "2.500000".
        std::snprintf(value, sizeof value, "%f", f.arc_value);
        a.emplace_back("-W");
        a.emplace_back(value);
    }
    if (s.vector)
        a.emplace_back("-V");
    add("-l", f.lines);
    add("-b", f.bands);
    add("-c", f.cells);
    // "RAW" in any case means no datum is chosen, as does hiding the group with -H; the projection
    // follows the same rule.
    if (!s.hides('D') && !same(stripped(f.datum), "RAW"))
        add("-D", f.datum);
    if (!s.hides('P') && !same(stripped(f.projection), "RAW"))
        add("-P", f.projection);
    add("-r", f.rotation);
    add("-s", f.sensor);
    add("-f", f.skip);
    if (s.raw()) {
        // Adds a switch only when its value does not begin with the unset mark. A header offset of
        // "512" gives -S 512, while "0" adds nothing.
        auto set = [&a](const char *sw, const std::string &value, const char *unset) {
            if (!begins(value, unset)) {
                a.emplace_back(sw);
                a.push_back(value);
            }
        };
        set("-d", setup.data_type, "0");
        set("-i", setup.lines, "0");
        set("-j", setup.cells, "0");
        set("-k", setup.bands, "0");
        if (!s.no_header_offset())
            set("-S", setup.header_offset, "0");
        set("-n", setup.null_value, "NONE");
        set("-o", setup.byte_order, "-1");
    }
    // These two are added even when empty, so the last two places always hold input and output.
    a.push_back(front_end_kit::file_argument(stripped(f.input)));
    a.push_back(front_end_kit::file_argument(stripped(f.output)));
    return a;
}

} // namespace importgui
