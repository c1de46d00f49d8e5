// Element texts and the INFO text: formatted pieces appended, values scanned back with bounds.
#include "arc_text.h"

#include "kestrum/arcinfo/aio.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arcconv {

// Appends printf-style text to a string and scans values back through a position that moves only
// on success. Strings travel as a length, one separator and the bytes, so blanks inside them
// survive. arc_text_value writes the form that arc_text_read_value reads, with the item type
// choosing text (1 to 4), integer (5) or real (6).
void arc_text_printf(std::string &text, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    // This pass only measures; it works on a copy because vsnprintf uses up the va_list that the
    // second pass still needs.
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t old = text.size();
        // The extra byte is for the terminator vsnprintf writes and is dropped again: appending
        // "ab" to "x" grows the string to 4, then leaves 3.
        text.resize(old + static_cast<size_t>(n) + 1);
        vsnprintf(text.data() + old, static_cast<size_t>(n) + 1, format, ap);
        text.resize(old + static_cast<size_t>(n));
    }
    va_end(ap);
}

bool arc_scan_int(const char *text, size_t *at, long *value) {
    const char *p = text + *at;
    char *end = nullptr;
    const long v = strtol(p, &end, 10);
    if (end == p)
        return false;
    *value = v;
    *at += static_cast<size_t>(end - p);
    return true;
}

bool arc_scan_double(const char *text, size_t *at, double *value) {
    const char *p = text + *at;
    char *end = nullptr;
    const double v = strtod(p, &end);
    if (end == p)
        return false;
    *value = v;
    *at += static_cast<size_t>(end - p);
    return true;
}

bool arc_scan_string(const char *text, size_t *at, std::string *value) {
    size_t pos = *at;
    long n = 0;
    if (!arc_scan_int(text, &pos, &n) || n < 0)
        return false;
    // The separator takes one of the remaining characters: in "3 abc" 4 are left after the number,
    // so n may be at most 3. The zero test keeps left - 1 from wrapping round.
    const size_t left = strlen(text + pos);
    if (left == 0 || static_cast<size_t>(n) > left - 1)
        return false;
    ++pos; // the separator
    value->assign(text + pos, static_cast<size_t>(n));
    *at = pos + static_cast<size_t>(n);
    return true;
}

void arc_text_value(std::string &text, const ArcInfoField &item, int k) {
    const ArcInfoValue &v = item.values[k];
    if (item.type >= 1 && item.type <= 4) {
        const char *s = v.text ? v.text : "";
        arc_text_printf(text, " %d %s", static_cast<int>(strlen(s)), s);
    } else if (item.type == 5) {
        arc_text_printf(text, " %d", v.integer);
    } else if (item.type == 6) {
        arc_text_printf(text, " %.*f", item.decimals, v.real);
    }
}

void arc_text_field_value(std::string &text, const ArcInfoField &item, int k) {
    const ArcInfoValue &v = item.values[k];
    if (item.type >= 1 && item.type <= 4)
        arc_text_printf(text, "%s", v.text ? v.text : "");
    else if (item.type == 5)
        arc_text_printf(text, "%d", v.integer);
    else if (item.type == 6)
        arc_text_printf(text, "%.*f", item.decimals, v.real);
}

bool arc_text_read_value(const char *text, size_t *at, ArcInfoField &item, int k) {
    ArcInfoValue &v = item.values[k];
    if (item.type >= 1 && item.type <= 4) {
        std::string s;
        if (!arc_scan_string(text, at, &s))
            return false;
        aio_safe_free(v.text);
        // An empty string is stored as null, which the writers turn back into "".
        v.text = s.empty() ? nullptr : aio_strsave(s.c_str());
        return true;
    }
    if (item.type == 5) {
        long i = 0;
        if (!arc_scan_int(text, at, &i))
            return false;
        v.integer = static_cast<int32_t>(i);
        return true;
    }
    if (item.type == 6)
        return arc_scan_double(text, at, &v.real);
    // Other types have no text form: arc_text_value writes nothing for them, so the position stays
    // where it is.
    return true;
}

} // namespace arcconv
