// exp_translator's command line and its size rules.
#include "translator_options.h"

#include "kestrum/platform/paths.h"
#include "kestrum/util/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

namespace kestrum::exp {

namespace {

std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for a negative char other than EOF,
    // which a byte above 127 can be.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Puts cwd before a relative path and adds a slash only where cwd lacks one, so "a.img" becomes
// "/data/a.img" under "/data" and "/a.img" under "/". An empty path, a rooted path or an empty cwd
// gives the path back unchanged.
std::string absolute(const std::string &path, const std::string &cwd) {
    if (path.empty() || path[0] == '/' || cwd.empty())
        return path;
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

// The result keeps its dot and is upper case: "/d/x.tif" gives ".TIF". A dot before the last slash
// belongs to a directory, so "/a.b/c" has no extension.
std::string extension_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return upper(path.substr(dot));
}

// Uses the same dot and slash test as extension_of, so the two agree on what an extension is;
// "/a.b/c" comes back whole.
std::string without_extension(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// Matches without regard to case; an unknown name gives back the code passed in, so a misspelt
// type leaves the setting as it was.
int cell_type_of(const char *name, int unchanged) {
    static const struct {
        const char *name;
        int code;
    } kTypes[] = {{"UINT8", 2}, {"UINT16", 3}, {"UINT32", 4}, {"INT8", 5},
                  {"INT16", 6}, {"INT32", 7},  {"IEEE4", 8},  {"IEEE8", 9}};
    for (const auto &t : kTypes)
        if (strcasecmp(name, t.name) == 0)
            return t.code;
    return unchanged;
}

int32_t near(double v) {
    // Sizes beyond a 32-bit count are held at its largest; a size is at least 1.
    if (!(v == v))
        return 1;
    // Rounds halves up, so 166.5 becomes 167. The value stays a double until both limits have been
    // tested, because converting one outside the int32_t range is undefined.
    const double r = std::trunc(v + 0.5);
    if (r >= 2147483647.0)
        return 2147483647;
    return r < 1 ? 1 : static_cast<int32_t>(r);
}

int32_t at_least_one(int32_t v) {
    return v < 1 ? 1 : v;
}

// A cell size that stays usable: a non-finite or non-positive one is 1.
double usable(double v) {
    return std::isfinite(v) && v > 0 ? v : 1.0;
}

} // namespace

// Fills o from the arguments and returns 0, or 1 when an option is unknown or -t or -f is absent.
// Options not given leave their fields as the caller set them, and a failed parse may already have
// changed some, so o is of use only after a 0.
int parse_translator_options(int argc, char **argv, const std::string &cwd, TranslatorOptions *o) {
    bool have_target = false, have_input = false, have_output = false, failed = false;
    // The scan position is a global, so it is set back to the first argument for each parse.
    ksm_optind = 1;
    int c = 0;
    for (;;) {
        // A switch without an argument leaves the last argument in place.
        ksm_optarg = nullptr;
        c = ksm_getopt(argc, argv, "n:l:t:o:w:h:m:u:p:b:r:x:y:a d f:z:c:e:g ");
        if (c == -1)
            break;
        // With no argument the value is an empty string, so the conversions below never receive a
        // null pointer.
        const std::string value = ksm_optarg ? ksm_optarg : "";
        const char first = static_cast<char>(
            std::toupper(static_cast<unsigned char>(value.empty() ? 0 : value[0])));
        switch (c) {
        case 't':
            // Stored with a dot and in upper case, the same form extension_of gives, so "tif"
            // becomes ".TIF" and can be appended to a path as it is.
            o->target = "." + upper(value);
            have_target = true;
            break;
        case 'f':
            o->input = absolute(value, cwd);
            o->input_extension = extension_of(o->input);
            have_input = true;
            break;
        case 'z':
            o->output = absolute(value, cwd);
            have_output = true;
            break;
        case 'o':
            // strchr also finds the terminating zero of its string, so an empty value, where first
            // is 0, would count as a match without the second test. An unknown letter falls back
            // to R.
            o->output_type = std::strchr("RGCM", first) && first ? first : 'R';
            break;
        case 'u':
            o->units = std::strchr("PIC", first) && first ? first : 'P';
            break;
        case 'w':
            o->width = std::atoi(value.c_str());
            // The flag is separate from the number because text that is not a number reads as 0
            // but still counts as given; output_layout then raises it to 1.
            o->width_given = true;
            break;
        case 'h':
            o->height = std::atoi(value.c_str());
            o->height_given = true;
            break;
        case 'p':
            o->pixel_width = std::atof(value.c_str());
            o->pixel_width_given = true;
            break;
        case 'r':
            o->pixel_height = std::atof(value.c_str());
            o->pixel_height_given = true;
            break;
        case 'n':
            o->null_given = true;
            // Only the first letter is tested, so "N" and "none" both mean no null value, and
            // null_value then keeps what it had.
            o->no_null = first == 'N';
            if (!o->no_null)
                o->null_value = std::atof(value.c_str());
            break;
        case 'l':
            o->cell_type = cell_type_of(value.c_str(), o->cell_type);
            break;
        case 'x':
            o->x_dpi = std::atoi(value.c_str());
            break;
        case 'y':
            o->y_dpi = std::atoi(value.c_str());
            break;
        case 'd':
            o->delete_transforms = true;
            break;
        case 'g':
            o->georeference = true;
            break;
        case 'c': {
            const int q = std::atoi(value.c_str());
            // A value outside the range goes to 100, not to the nearer end: -5 and 150 both give
            // 100.
            o->quality = q < 0 || q > 100 ? 100 : q;
            break;
        }
        case 'e':
            o->compression_type = std::strchr("ELN", first) && first ? first : 'N';
            break;
        case 'b': {
            const int r = std::atoi(value.c_str());
            // A ratio outside 1 to 100 counts as not given, and compressor_arguments then leaves
            // the switch out.
            o->ratio_given = r >= 1 && r <= 100;
            o->ratio = o->ratio_given ? r : 20;
            break;
        }
        case 'm':
            // An unknown letter also clears method_given, so no method is passed to the
            // compressor.
            o->method_given = std::strchr("FBI", first) && first;
            o->method = o->method_given ? first : 'F';
            break;
        case 'a':
        case ' ':
            break;
        default:
            // Scanning goes on after an unknown option; the failure is reported once the loop
            // ends.
            failed = true;
            break;
        }
    }
    if (failed || !have_target || !have_input)
        return 1;
    // This waits until the loop is over because -t and -f may come in either order. Input
    // "/d/a.img" with target ".TIF" gives "/d/a.TIF".
    if (!have_output)
        o->output = without_extension(o->input) + o->target;
    return 0;
}

void print_translator_usage(FILE *out, const std::string &targets, const std::string &inputs) {
    static const char *const kHead[] = {"Usage:\n",
                                        "exp_translator -t target_extension -f input_file_path\n",
                                        "[-z output_file_path] [-o output_type] [-u units]\n",
                                        "[-w output_width] [-h output_height] [-p pixel_width]\n",
                                        "[-r pixel_height] [-n null_value] [-l data_type]\n",
                                        "[-x resolution_x] [-y resolution_y] [-d] [-g]\n",
                                        "[-c compression_quality] [-e compression_type]\n",
                                        "[-b compression_ratio] [-m compression_method]\n\n"};
    static const char *const kTail[] = {
        "-z\toutput_file_path\n",
        "\tDefaults to input_file_path with target_extension\n",
        "-o\toutput_type [(R)GB|(G)rayscale|256-(C)olor|(M)ulti]\n",
        "\tDefaults to RGB\n",
        "\tRGB - applies to all\n",
        "\tGrayscale - applies to KWV, BMP, NTF, TIF, JPG only\n",
        "\t256-Color - applies to TIF only\n",
        "\tMulti - applies to TIF, KWV, KSS, NTF, UDF, HDR only\n",
        "-u\tunits [(P)ixels|(I)nches|(C)entimeters]\n",
        "\tDefaults to Pixels\n",
        "\tApplies to -w and -h only.  Does not apply to KWV\n",
        "-w\toutput_width\n",
        "\tAspect ratio maintained when -w specified without -h\n",
        "\tOption takes precedence over -p and -r\n",
        "-h\toutput_height\n",
        "\tAspect ratio maintained when -h specified without -w\n",
        "\tOption takes precedence over -p and -r\n",
        "-p\tpixel_width\n",
        "\tAspect ratio maintained when -p specified without -r\n",
        "-r\tpixel_height\n",
        "\tAspect ratio maintained when -r specified without -p\n",
        "-n\tnull_value\n",
        "\tIf no null value is required, set -n N\n",
        "-l\tdata_type [UINT8|INT8|UINT16|INT16|UINT32|INT32|IEEE4|IEEE8]\n",
        "\tDefaults to UINT8\n",
        "-x\tresolution_x\n",
        "\tDefaults to 96dpi\n",
        "\tAspect ratio maintained when -x specified without -y\n",
        "-y\tresolution_y\n",
        "\tDefaults to 96dpi\n",
        "\tAspect ratio maintained when -y specified without -x\n",
        "-d\tSpecify to delete output transforms\n",
        "\tOption unset by default\n",
        "-g\tSave georeferencing information - applies to NTF and TIF only\n",
        "\tOption unset by default\n",
        "Following options only apply when target extension is KWV, JPG, NTF or TIF:\n",
        "-c\tcompression_quality [1-100] (JPEG only)\n",
        "\tDefaults to 100\n",
        "-e\tcompression_type [(N)one|(L)ZW] (TIF), [(E)PJE|(N)PJE] (NTF)\n",
        "\tDefaults to None for TIF, NPJE for NTF\n",
        "-b\tcompression_ratio (KWV and NTF only)\n",
        "\tDefaults to 25 for KWV, 1 (lossless) for NTF\n",
        "-m\tcompression_method [(F)ast|(B)est|(I)nternet] (KWV only)\n",
        "\tDefaults to Fast\n"};
    for (const char *line : kHead)
        std::fputs(line, out);
    // Empty targets also drop the line of input extensions.
    if (!targets.empty()) {
        std::fprintf(out, "-t\ttarget_extension [%s]\n", targets.c_str());
        std::fprintf(out, "-f\tinput_file_path\n\tSupported extensions: %s\n", inputs.c_str());
    } else {
        std::fputs("-t\ttarget_extension NONE SUPPORTED\n", out);
    }
    for (const char *line : kTail)
        std::fputs(line, out);
}

// Entries of mode 2 or 3 are listed as targets, those of mode 1 or 3 as inputs, after the fixed
// names. A single ".tif" entry of mode 3 gives "KWV KSS TIF" and "ALG KSS TIF".
void extension_lists(const std::vector<TranslatorEntry> &list, std::string *targets,
                     std::string *inputs) {
    std::string t = "KWV KSS ", in = "ALG KSS ";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool more = i + 1 < list.size();
        const TranslatorEntry &e = list[i];
        if (e.mode == 2 || e.mode == 3) {
            // KSS already stands among the fixed targets, so a .kss entry is shown there as UDF.
            t += strcasecmp(e.extensions.c_str(), ".kss") == 0 ? "UDF" : e.extensions;
            if (more)
                t += ' ';
        }
        if (e.mode == 1 || e.mode == 3) {
            in += e.extensions;
            if (more)
                in += ' ';
        }
    }
    for (std::string *s : {&t, &in}) {
        s->erase(std::remove(s->begin(), s->end(), '.'), s->end());
        *s = upper(*s);
        // The lists of a usage line are not endless.
        if (s->size() > 511)
            s->resize(511);
    }
    *targets = t;
    *inputs = in;
}

// Works out the output size in cells and the ground size of a cell. The first rule that fits wins:
// width and height, width alone, height alone, pixel size, then the source size. Page sizes are
// set only for inches or centimetres.
OutputLayout output_layout(const TranslatorOptions &o, int32_t w0, int32_t h0, double c_x,
                           double c_y) {
    OutputLayout l;
    w0 = at_least_one(w0);
    h0 = at_least_one(h0);
    c_x = usable(c_x);
    c_y = usable(c_y);
    // X and Y are the extent the source covers; the cell sizes below are derived so that the
    // output covers it too.
    const double X = w0 * c_x, Y = h0 * c_y;
    // Page sizes are held in inches: 25.4 cm becomes 10, which at 96 dpi is 960 cells.
    const double f = o.units == 'C' ? 1 / 2.54 : 1.0;
    const bool pixels = o.units == 'P';
    const double xdpi = o.x_dpi > 0 ? o.x_dpi : 96, ydpi = o.y_dpi > 0 ? o.y_dpi : 96;
    // Needs page_width and page_height set first. Cell sizes come from the rounded counts, so
    // count times cell size still gives the full extent.
    auto from_page = [&] {
        l.width = near(xdpi * l.page_width);
        l.height = near(ydpi * l.page_height);
        l.cell_across = X / l.width;
        l.cell_down = Y / l.height;
    };
    // Holding both to at least 1 keeps the scale t above zero, since the cell sizes are divided by
    // it.
    const int32_t w = at_least_one(o.width), h = at_least_one(o.height);
    // A pixel size of 0 or less (or one that is not a number) counts as not given: it would
    // divide by nothing.
    const bool pixel_width =
        o.pixel_width_given && std::isfinite(o.pixel_width) && o.pixel_width > 0;
    const bool pixel_height =
        o.pixel_height_given && std::isfinite(o.pixel_height) && o.pixel_height > 0;
    if (o.width_given && o.height_given) {
        if (pixels) {
            // The aspect ratio is free here: a source of 1000 by 500 cells of size 2, saved as 100
            // by 100, gets cells of 20 by 10.
            l.width = w;
            l.height = h;
            l.cell_across = X / l.width;
            l.cell_down = Y / l.height;
        } else {
            l.page_width = w * f;
            l.page_height = h * f;
            from_page();
        }
    } else if (o.width_given) {
        // Without the cast this would be an integer division, and any reduction would give 0. For
        // 1000 by 500 cells of size 2 and -w 500, t is 0.5, the height 250 and the cell size 4.
        const double t = static_cast<double>(w) / w0;
        if (pixels) {
            l.width = w;
            l.height = near(h0 * t);
            l.cell_across = c_x / t;
            l.cell_down = c_y / t;
        } else {
            l.page_width = w * f;
            // The height follows the source shape: 1000 by 500 cells at 5 inches wide make a page
            // 2.5 inches high, so 480 by 240 cells at 96 dpi.
            l.page_height = h0 * t * f;
            from_page();
        }
    } else if (o.height_given) {
        const double t = static_cast<double>(h) / h0;
        if (pixels) {
            l.height = h;
            l.width = near(w0 * t);
            l.cell_across = c_x / t;
            l.cell_down = c_y / t;
        } else {
            l.page_height = h * f;
            l.page_width = w0 * t * f;
            from_page();
        }
    } else if (pixels && (pixel_width || pixel_height)) {
        // Pixel sizes count only when the units are pixels and neither width nor height was given.
        if (pixel_width && pixel_height) {
            l.cell_across = o.pixel_width;
            l.cell_down = o.pixel_height;
        } else if (pixel_width) {
            l.cell_across = o.pixel_width;
            // Keeps the proportions of the source cell: with a source cell of 2 by 4, -p 6 gives 6
            // by 12.
            l.cell_down = o.pixel_width * c_y / c_x;
        } else {
            l.cell_down = o.pixel_height;
            l.cell_across = o.pixel_height * c_x / c_y;
        }
        // A cell size that overflows would divide by nothing.
        l.cell_across = usable(l.cell_across);
        l.cell_down = usable(l.cell_down);
        // The requested cell size stands and the count is rounded to it, so an extent of 2000 with
        // cells of 3 gives 667.
        l.width = near(X / l.cell_across);
        l.height = near(Y / l.cell_down);
    } else {
        l.width = w0;
        l.height = h0;
        l.cell_across = c_x;
        l.cell_down = c_y;
    }
    return l;
}

// Builds the compressor's argument list, program name first. Its switch letters differ from the
// ones parsed here: the ratio from -b goes out as -c, and the method from -m as -e.
std::vector<std::string> compressor_arguments(const TranslatorOptions &o,
                                              const std::string &program) {
    std::vector<std::string> a{program, o.input, "-o", o.output, "-nowait"};
    if (o.output_type == 'G')
        a.emplace_back("-g");
    else if (o.output_type == 'M')
        a.emplace_back("-multi");
    else
        a.emplace_back("-rgb");
    if (o.ratio_given) {
        a.emplace_back("-c");
        a.push_back(std::to_string(o.ratio));
    }
    if (o.method_given) {
        a.emplace_back("-e");
        a.emplace_back(o.method == 'B' ? "best" : o.method == 'I' ? "internet" : "fast");
    }
    char text[64];
    auto real = [&text](double v) {
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    if (o.width_given && o.height_given) {
        // The order is height, then width, while -cellsz below takes width first.
        a.insert(a.end(), {"-rc", std::to_string(o.height), std::to_string(o.width)});
    } else if (o.width_given) {
        // A 0 holds the place of the side that was not given. Sizes go out as parsed, without
        // output_layout or the units.
        a.insert(a.end(), {"-rc", "0", std::to_string(o.width)});
    } else if (o.height_given) {
        a.insert(a.end(), {"-rc", std::to_string(o.height), "0"});
    } else if (o.pixel_width_given && o.pixel_height_given) {
        a.insert(a.end(), {"-cellsz", real(o.pixel_width), real(o.pixel_height)});
    } else if (o.pixel_width_given) {
        a.insert(a.end(), {"-cellsz", real(o.pixel_width), "0"});
    } else if (o.pixel_height_given) {
        a.insert(a.end(), {"-cellsz", "0", real(o.pixel_height)});
    }
    return a;
}

// cell_type is read as well as written: the multi type keeps the caller's code where the target
// allows it, while the other types set it to 2, UINT8. Targets are compared with their dot and
// without regard to case.
void colour_mode_and_cell_type(char type, const std::string &target, bool native, bool udf,
                               int *mode, int *cell_type) {
    auto is = [&target](const char *e) { return strcasecmp(target.c_str(), e) == 0; };
    switch (type) {
    case 'G':
        *mode = is(".BMP") || is(".TIF") || is(".JPG") || is(".NTF") ? 4 : 1;
        *cell_type = 2;
        break;
    case 'C':
        *mode = is(".TIF") ? 2 : 1;
        *cell_type = 2;
        break;
    case 'M':
        if (native || udf || is(".KSS") || is(".HDR") || is(".TIF") || is(".NTF")) {
            *mode = 3;
            const int t = *cell_type;
            // A native target that is not udf takes every cell type, so the code stays as it came;
            // mode is already 3.
            if (native && !udf)
                break;
            if (udf || is(".KSS") || is(".HDR")) {
                // Only the floating types, 8 and 9, are replaced here; UINT16, code 3, stays.
                if (t == 8 || t == 9)
                    *cell_type = 2;
            } else if (is(".TIF")) {
                // TIF also gives up the 32-bit integers, 4 and 7, which leaves the 8-bit and
                // 16-bit types. The branch after it is reached only for NTF, which keeps UINT8,
                // UINT16 and INT16.
                if (t == 4 || t == 7 || t == 8 || t == 9)
                    *cell_type = 2;
            } else if (t != 2 && t != 3 && t != 6) {
                *cell_type = 2;
            }
        } else {
            *mode = 1;
        }
        break;
    // RGB and any unknown letter end here.
    default:
        *mode = 1;
        *cell_type = 2;
        break;
    }
}

} // namespace kestrum::exp
