// Starting dynamic-link programs with their fifteen fields, and parsing their set-up replies.

#include "kestrum/records/dlink_command.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Hands a link program its coordinate space, corners, canvas size and resolution as command-line
// words, and turns the line it answers with into a DlinkReply. forkexec_linkprog builds the words
// through number and corner_words. ksm_parse_dlink_reply splits the answer into fields, and
// dlink_reply_corners then makes coordinates of its corner numbers. Angles in a CoordSpace or a
// Dscoord are radians while the words carry degrees, with kDegrees between the two.
constexpr double kDegrees = 180.0 / 3.141592653589793;

// "%.17G" in the C locale.
std::string number(double v) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    // 17 significant digits with sign, point and exponent fit well within 64 characters, so this
    // is a fallback for a failed conversion.
    if (ec != std::errc())
        return "0";
    std::string s(buffer, end);
    // to_chars writes a small e, so 1e+20 becomes 1E+20 here.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const char *type_word(int32_t type) {
    return type == CoordSys_EN ? "EN" : type == CoordSys_LL ? "LL" : "RAW";
}

void corner_words(const CoordSpace *space, const Dscoord *p, std::string &first,
                  std::string &second) {
    // An absent corner still yields two words, which keeps the later words in their places. For an
    // LL space y goes before x, in degrees: x = 0.5 and y = 1 give about 57.3 and then 28.6.
    if (!p) {
        first = second = "0";
    } else if (space && space->coordinate_type == CoordSys_LL) {
        first = number(p->y * kDegrees);
        second = number(p->x * kDegrees);
    } else {
        first = number(p->x);
        second = number(p->y);
    }
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

double decimal(const std::string &s) {
    const char *p = s.c_str();
    while (is_space(*p))
        ++p;
    // from_chars accepts neither leading spaces nor a plus sign, so both are skipped first. Text
    // that holds no number leaves v at 0, and "12abc" gives 12.
    if (*p == '+')
        ++p;
    double v = 0;
    std::from_chars(p, p + strlen(p), v);
    return v;
}

} // namespace

extern "C" {

int forkexec_linkprog(const char *program, const char *command, const CoordSpace *space,
                      const Dscoord *top_left, const Dscoord *bottom_right, int canvas_w,
                      int canvas_h, double xdpi, double ydpi, const char *parameters,
                      ksm_pid *child, int *out_fd, int *err_fd, char *error, int error_length) {
    if (error && error_length > 0)
        error[0] = '\0';
    char *path = nullptr;
    if (KSM_find_installed_program(program, &path, error, error_length) != 0)
        return 1;
    const std::string program_path = path;
    // The path is copied into a std::string above, so the allocated one can go before the
    // remaining steps.
    safe_free(path);
    std::string tlx, tly, brx, bry;
    corner_words(space, top_left, tlx, tly);
    corner_words(space, bottom_right, brx, bry);
    // The program finds its parameters by position: the path comes first, then fifteen fields. A
    // missing string is passed as an empty word, not left out, or the fields after it would move
    // up.
    std::string words[16] = {program_path,
                             command ? command : "",
                             space && space->datum ? space->datum : "",
                             space && space->projection ? space->projection : "",
                             type_word(space ? space->coordinate_type : CoordSys_RAW),
                             space && space->units ? space->units : "",
                             number(space ? space->rotation * kDegrees : 0),
                             tlx,
                             tly,
                             brx,
                             bry,
                             std::to_string(canvas_w),
                             std::to_string(canvas_h),
                             number(xdpi),
                             number(ydpi),
                             parameters ? parameters : ""};
    // argv points into the strings of words, so words must not change or go away before the call
    // returns. The null pointer ends the list.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksm_pid pid = 0;
    unsigned char rc =
        ksm_forkexecvp(&pid, nullptr, out_fd, err_fd, error, error_length, argv.data());
    if (rc == 0 && child)
        *child = pid;
    return rc;
}

// Overwrites *out without freeing what it held, so a used reply must go through
// ef_dlink_reply_contents first. With fewer than ten fields, nfields is the one member filled in.
int ksm_parse_dlink_reply(const char *reply, DlinkReply *out) {
    *out = DlinkReply{};
    std::vector<std::string> fields;
    const char *p = reply ? reply : "";
    while (*p) {
        while (is_space(*p))
            ++p;
        if (!*p)
            break;
        std::string field;
        // Tested before the quote case, so quotes in the sixteenth field stay part of it.
        if (fields.size() == 15) {
            // The sixteenth field runs to the end of the line.
            const char *end = p + strlen(p);
            while (end > p && is_space(end[-1]))
                --end;
            field.assign(p, end);
            p += strlen(p);
        } else if (*p == '"') {
            // Quotes keep spaces inside one field and are dropped: a "b c" d gives three fields.
            // An empty pair counts as an empty field, and an unclosed quote takes the rest of the
            // line.
            const char *close = strchr(p + 1, '"');
            const char *end = close ? close : p + strlen(p);
            field.assign(p + 1, end);
            p = close ? close + 1 : end;
        } else {
            const char *start = p;
            while (*p && !is_space(*p))
                ++p;
            field.assign(start, p);
        }
        fields.push_back(field);
    }
    out->nfields = static_cast<int32_t>(fields.size());
    if (fields.size() < 10)
        return kss_error::link_init_too_few_parameters(static_cast<int>(fields.size()),
                                                       reply ? reply : "");
    out->datum = strsave(fields[1].c_str());
    out->projection = strsave(fields[2].c_str());
    const std::string &type = fields[3];
    out->coordsystype = KSS_strcasecmp(type.c_str(), "EN") == 0   ? CoordSys_EN
                        : KSS_strcasecmp(type.c_str(), "LL") == 0 ? CoordSys_LL
                                                                  : CoordSys_RAW;
    out->units = strsave(fields[4].c_str());
    // Rotation and corners are kept as the numbers in the reply; the corners are converted later
    // by dlink_reply_corners.
    out->rotation = decimal(fields[5]);
    out->top_left[0] = decimal(fields[6]);
    out->top_left[1] = decimal(fields[7]);
    out->bottom_right[0] = decimal(fields[8]);
    out->bottom_right[1] = decimal(fields[9]);
    out->multi = fields.size() >= 11 && KSS_strncasecmp(fields.back().c_str(), "MULTI", 5) == 0;
    return 0;
}

void ef_dlink_reply_contents(DlinkReply *reply) {
    if (!reply)
        return;
    safe_free(reply->datum);
    safe_free(reply->projection);
    safe_free(reply->units);
    *reply = DlinkReply{};
}

void dlink_reply_corners(const DlinkReply *reply, Dscoord *top_left, Dscoord *bottom_right) {
    // Reverses the order of corner_words: for LL the pair 45, 90 becomes x = 1.571 and y = 0.785
    // radians. The third coordinate is not in the reply, hence NaN.
    auto corner = [&](const double *v, Dscoord *p) {
        if (reply->coordsystype == CoordSys_LL)
            *p = Dscoord{v[1] / kDegrees, v[0] / kDegrees, std::nan("")};
        else
            *p = Dscoord{v[0], v[1], std::nan("")};
    };
    corner(reply->top_left, top_left);
    corner(reply->bottom_right, bottom_right);
}

} // extern "C"
