// The interpreter record of "-ksm_gs_info": written by the interpreter control, read by gsnt.

#include "kestrum/postscript/gs_info_record.h"
#include "kestrum/postscript/gs_control.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_one_word(const char *s) {
    if (s == nullptr || *s == '\0')
        return false;
    for (; *s; ++s)
        if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '"')
            return false;
    return true;
}

bool read_long(const std::string &word, long &value) {
    if (word.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = strtol(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool read_int(const std::string &word, int &value) {
    long v = 0;
    if (!read_long(word, v) || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool read_double(const std::string &word, double &value) {
    if (word.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    value = strtod(word.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

} // namespace

extern "C" {

int ksmgs_format_gs_info(const KsmGsInfo *info, char *buffer, size_t size) {
    if (!is_one_word(info->display_name))
        return -1;
    return snprintf(buffer, size, "\"%s %ld %ld %ld %d %d %d %d %d %lf %lf %d %d\"",
                    info->display_name, info->window_id, info->backing_id, info->extra_id,
                    info->extra_value, info->area_x0, info->area_y0, info->area_x1, info->area_y1,
                    info->dpi_x, info->dpi_y, info->width, info->height);
}

int ksmgs_parse_gs_info(const char *text, KsmGsRecord *record) {
    if (text == nullptr)
        return -1;
    std::string s = text;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t start = s.find_first_not_of(' ', pos);
        if (start == std::string::npos)
            break;
        size_t end = s.find(' ', start);
        if (end == std::string::npos)
            end = s.size();
        words.push_back(s.substr(start, end - start));
        pos = end;
    }
    KsmGsRecord r{};
    if (words.size() != 13 || !is_one_word(words[0].c_str()) ||
        words[0].size() >= sizeof r.display_name)
        return -1;
    memcpy(r.display_name, words[0].c_str(), words[0].size() + 1);
    bool ok = read_long(words[1], r.window_id) && read_long(words[2], r.backing_id) &&
              read_long(words[3], r.extra_id) && read_int(words[4], r.extra_value) &&
              read_int(words[5], r.area_x0) && read_int(words[6], r.area_y0) &&
              read_int(words[7], r.area_x1) && read_int(words[8], r.area_y1) &&
              read_double(words[9], r.dpi_x) && read_double(words[10], r.dpi_y) &&
              read_int(words[11], r.width) && read_int(words[12], r.height);
    if (!ok)
        return -1;
    *record = r;
    return 0;
}

} // extern "C"
