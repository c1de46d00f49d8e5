// gsnt's command line.

#include "options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace gsnt {

namespace {

bool read_size(const std::string &text, int &value) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 1 || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool page_fits(long long width, long long height) {
    return width >= 1 && height >= 1 && width * height <= kMaxPageCells;
}

// An absolute directory (not a link to one) of this user's own that no one else may enter.
bool private_directory(const std::string &dir) {
    struct stat st {};
    return !dir.empty() && dir[0] == '/' && dir.find("/../") == std::string::npos &&
           lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 07777) == 0700;
}

std::string check(const Options &o) {
    switch (o.mode) {
    case Mode::none:
        return "no mode: -ksm_vecdraw, -ksm_mapcomp or -ksm_vecprint";
    case Mode::vector_drawing:
    case Mode::map_composition:
        if (!o.have_record)
            return "-ksm_gs_info missing";
        if (o.dib_name.empty())
            return "-ksm_dib_name missing";
        if (!page_fits(o.record.width, o.record.height))
            return "bad drawing size in -ksm_gs_info";
        if (!(o.record.dpi_x > 0 && o.record.dpi_x <= 10000 && o.record.dpi_y > 0 &&
              o.record.dpi_y <= 10000))
            return "bad resolution in -ksm_gs_info";
        if (o.mode == Mode::vector_drawing && !o.read_input)
            return "-ksm_vecdraw reads its program from \"-\"";
        return "";
    case Mode::rasterising:
        if (o.device != "raw24" && o.device != "raw1")
            return "unknown device \"" + o.device + "\" (raw24 or raw1)";
        if (o.output_file.empty())
            return "-sOUTPUTFILE missing";
        if (!page_fits(o.page_width, o.page_height))
            return "-g missing or too large";
        if (!o.read_input)
            return "-ksm_vecprint reads its program from \"-\"";
        return "";
    }
    return "";
}

} // namespace

std::string parse_options(const std::vector<std::string> &args, Options &o) {
    auto set_mode = [&](Mode m) -> bool {
        if (o.mode != Mode::none && o.mode != m)
            return false;
        o.mode = m;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "-ksm_vecdraw" || a == "-ksm_mapcomp" || a == "-ksm_vecprint") {
            Mode m = a == "-ksm_vecdraw"   ? Mode::vector_drawing
                     : a == "-ksm_mapcomp" ? Mode::map_composition
                                           : Mode::rasterising;
            if (!set_mode(m))
                return "more than one mode";
        } else if (a == "-ksm_gs_info") {
            if (i + 1 >= args.size() || ksmgs_parse_gs_info(args[i + 1].c_str(), &o.record) != 0)
                return "bad -ksm_gs_info record";
            o.have_record = true;
            ++i;
        } else if (a == "-ksm_dib_name") {
            if (i + 1 >= args.size() || args[i + 1].empty() ||
                args[i + 1].find('/') != std::string::npos)
                return "bad -ksm_dib_name";
            o.dib_name = args[++i];
        } else if (a == "-ksm_read_dir") {
            if (i + 1 >= args.size())
                return "bad -ksm_read_dir";
            if (!private_directory(args[i + 1]))
                return "refused -ksm_read_dir \"" + args[i + 1] +
                       "\": not a directory of the user's own of mode 0700";
            o.read_dir = args[++i];
        } else if (a.starts_with("-I") && a.size() > 2) {
            o.library_dirs.push_back(a.substr(2));
        } else if (a == "-q" || a == "-dQUIET") {
            o.quiet = true;
        } else if (a == "-dNOPAUSE" || a == "-dSAFER" || a == "-dBATCH") {
            // gsnt always runs this way.
        } else if (a.starts_with("-sDEVICE=")) {
            o.device = a.substr(9);
        } else if (a.starts_with("-sOUTPUTFILE=")) {
            o.output_file = a.substr(13);
        } else if (a.starts_with("-g")) {
            size_t x = a.find('x', 2);
            if (x == std::string::npos || !read_size(a.substr(2, x - 2), o.page_width) ||
                !read_size(a.substr(x + 1), o.page_height))
                return "bad page size \"" + a + "\"";
        } else if (a == "-") {
            if (i + 1 != args.size())
                return "\"-\" must come last";
            o.read_input = true;
        } else {
            return "unknown switch \"" + a + "\"";
        }
    }
    return check(o);
}

} // namespace gsnt
