// SET PREFERENCE and GET PREFERENCE: the program's preference store read and written on the GUI
// thread while the parser thread waits; the answer of a GET is left in a variable named exactly
// like the preference. The mathematical functions, and directory listings into arrays.
#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_structure.h"

#include "kestrum/arcinfo/aio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Never null, so the result can go straight to string functions. The pointer belongs to the
// operand and is valid only until that is freed.
const char *text_of(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

void save(int kind, const char *name, const std::string &text) {
    // The hook is optional; without it a SET stores nothing and raises no error.
    if (be_system_entries().save_preference)
        be_system_entries().save_preference(kind, name, text.c_str());
}

// The stored text, or the default's when there is none.
std::string load(int kind, const char *name, const std::string &fallback) {
    char *stored = be_system_entries().load_preference
                       ? be_system_entries().load_preference(kind, name)
                       : nullptr;
    std::string text = stored ? stored : fallback;
    // The hook hands over its text, which must come from malloc or be null. It is copied into a
    // string before this release.
    free(stored);
    return text;
}

std::string colour_text(int r, int g, int b) {
    char buf[64];
    // The format has to match the "%d %d %d" with which be_get_preference reads a colour back.
    snprintf(buf, sizeof buf, "%d %d %d", r, g, b);
    return buf;
}

bool three_numbers(BeValue *r, BeValue *g, BeValue *b) {
    // The presence of r alone selects the RGB form, so g and b have to be checked for null here
    // too.
    return r && g && b && r->kind == BE_NUMBER && g->kind == BE_NUMBER && b->kind == BE_NUMBER;
}

} // namespace

void be_set_preference(BeValue *key, BeValue *value, int type, BeValue *r, BeValue *g, BeValue *b) {
    if (!key || key->kind != BE_STRING)
        be_yyerror("Preference name must be a string.");
    const char *name = text_of(key);
    char buf[512];
    // RGB operands win over the type, and the type wins over the value's own kind. The first
    // argument of save is the stored kind: 1 and 2 whole numbers, 3 a real number, 4 a colour, 5 a
    // text.
    if (r) {
        if (!three_numbers(r, g, b))
            be_yyerror("RGB values must be numbers");
        // The mask keeps the low eight bits of each part, so 256 is stored as 0 and -1 as 255.
        save(4, name,
             colour_text(be_to_int32(r->v.number) & 255, be_to_int32(g->v.number) & 255,
                         be_to_int32(b->v.number) & 255));
    } else if (type == 1 || type == 2 || type == 3) {
        if (!value || value->kind != BE_NUMBER)
            be_yyerror("Preference value must be a number.");
        // Seventeen significant digits are enough to get the same double back when the text is
        // read; types 1 and 2 are written without a fraction.
        if (type == 3)
            snprintf(buf, sizeof buf, "%.17g", value->v.number);
        else
            snprintf(buf, sizeof buf, "%d", be_to_int32(value->v.number));
        save(type, name, buf);
    } else if (type == 4) {
        if (!value || value->kind != BE_COLOUR)
            be_yyerror("Preference value must be a color.");
        save(4, name, colour_text(value->v.colour[0], value->v.colour[1], value->v.colour[2]));
    } else if (value && value->kind == BE_STRING)
        save(5, name, text_of(value));
    else if (value && value->kind == BE_NUMBER) {
        // An untyped number is stored under kind 3, the kind be_get_preference loads for an
        // untyped numeric default, so both statements address the same entry.
        snprintf(buf, sizeof buf, "%.17g", value->v.number);
        save(3, name, buf);
    } else if (value && value->kind == BE_COLOUR)
        save(4, name, colour_text(value->v.colour[0], value->v.colour[1], value->v.colour[2]));
    else
        be_yyerror("Preference must be a string or a number.");
    // Operands absent from the statement are null here, and name points into key, so the release
    // has to follow the last save.
    for (BeValue *v : {key, value, r, g, b})
        be_value_free(v);
}

BeValue *be_get_preference(BeValue *key, BeValue *dflt, int type, BeValue *r, BeValue *g,
                           BeValue *b) {
    if (!key || key->kind != BE_STRING)
        be_yyerror("Preference name must be a string.");
    // A copy is needed because key is freed before the variable is looked up for the result.
    const std::string name = text_of(key);
    BePayload p{};
    int kind;
    // The tests run in order: a colour is read for RGB operands, for type 4, or for an untyped
    // call with a colour default. Numeric types follow, and after them the default's own kind
    // decides.
    if (r || type == 4 || (type == 0 && dflt && dflt->kind == BE_COLOUR)) {
        int rgb[3] = {0, 0, 0};
        if (r) {
            if (!three_numbers(r, g, b))
                be_yyerror("RGB values must be numbers");
            rgb[0] = be_to_int32(r->v.number) & 255;
            rgb[1] = be_to_int32(g->v.number) & 255;
            rgb[2] = be_to_int32(b->v.number) & 255;
        } else if (dflt && dflt->kind == BE_COLOUR)
            for (int i = 0; i < 3; i++)
                rgb[i] = dflt->v.colour[i];
        const std::string text = load(4, name.c_str(), colour_text(rgb[0], rgb[1], rgb[2]));
        int x = rgb[0], y = rgb[1], z = rgb[2];
        // sscanf may fill only some of the parts, as with "10 20". Unless all three are read, the
        // whole default is restored, so stored and default parts are never mixed.
        if (sscanf(text.c_str(), "%d %d %d", &x, &y, &z) != 3)
            x = rgb[0], y = rgb[1], z = rgb[2];
        // A stored part outside 0 to 255 wraps on the cast: 300 becomes 44.
        p.colour[0] = static_cast<unsigned char>(x);
        p.colour[1] = static_cast<unsigned char>(y);
        p.colour[2] = static_cast<unsigned char>(z);
        kind = BE_COLOUR;
    } else if (type == 1 || type == 2 || type == 3) {
        // A missing or non-numeric default counts as 0.
        double d = dflt && dflt->kind == BE_NUMBER ? dflt->v.number : 0;
        if (type != 3)
            d = be_to_int32(d);
        char buf[512];
        snprintf(buf, sizeof buf, "%.17g", d);
        const std::string text = load(type, name.c_str(), buf);
        // Text that does not begin with a number reads as 0, not as the default; the default
        // applies only when nothing is stored.
        p.number = strtod(text.c_str(), nullptr);
        // Type 1 is a flag: any stored number other than zero, such as 5, is returned as 1.
        if (type == 1)
            p.number = p.number != 0 ? 1 : 0;
        kind = BE_NUMBER;
    } else if (dflt && dflt->kind == BE_STRING) {
        // The payload needs its own copy, since the loaded string is a temporary that ends with
        // this statement.
        p.text = be_strdup(load(5, name.c_str(), text_of(dflt)).c_str());
        kind = BE_STRING;
    } else if (dflt && dflt->kind == BE_NUMBER) {
        char buf[512];
        snprintf(buf, sizeof buf, "%.17g", dflt->v.number);
        p.number = strtod(load(3, name.c_str(), buf).c_str(), nullptr);
        kind = BE_NUMBER;
    } else {
        // The assignment after the error only gives kind a value on every path.
        be_yyerror("Preference must be a string or a number.");
        kind = BE_NUMBER;
    }
    be_var_set(name.c_str(), kind, p);
    for (BeValue *v : {key, dflt, r, g, b})
        be_value_free(v);
    return be_value_copy(be_var_get(name.c_str()));
}

void be_math_function(BeValue *result, int index, BeValue *a, BeValue *b) {
    // Only a numeric operand changes result. Otherwise result keeps both its kind and its value,
    // and a and b are freed all the same; result stays with the caller.
    if (a && a->kind == BE_NUMBER) {
        const double x = a->v.number;
        // Power without a numeric exponent, and an unknown index, keep the result's number.
        double r = result->kind == BE_NUMBER ? result->v.number : 0;
        // Angles are in radians, index 11 is the natural logarithm and 12 the one to base 10.
        // Arguments outside a function's domain are not checked, so the square root of -1 stores a
        // NaN.
        switch (index) {
        case 0:
            r = std::sin(x);
            break;
        case 1:
            r = std::cos(x);
            break;
        case 2:
            r = std::tan(x);
            break;
        case 3:
            r = std::asin(x);
            break;
        case 4:
            r = std::acos(x);
            break;
        case 5:
            r = std::atan(x);
            break;
        case 6:
            r = std::fabs(x);
            break;
        case 7:
            if (b && b->kind == BE_NUMBER)
                r = std::pow(x, b->v.number);
            break;
        case 8:
            r = std::sqrt(x);
            break;
        case 9:
            r = std::floor(x);
            break;
        case 10:
            r = std::ceil(x);
            break;
        case 11:
            r = std::log(x);
            break;
        case 12:
            r = std::log10(x);
            break;
        case 13:
            r = std::exp(x);
            break;
        default:
            break;
        }
        result->kind = BE_NUMBER;
        result->v.number = r;
    }
    be_value_free(a);
    be_value_free(b);
}

namespace {

void set_element(const char *array, long index, const char *text) {
    // Arrays are subscripted by text, so index 3 becomes the subscript "3". The subscript list is
    // freed here after the store, so callers have nothing to release.
    BeElement *subscript = be_element_alloc();
    subscript->subscript = be_ltoa(index);
    BePayload p{};
    p.text = be_strdup(text);
    be_array_set(array, subscript, BE_STRING, p);
    be_subscripts_free(subscript);
}

std::string joined(const char *directory, const char *name) {
    std::string d = directory;
    // Either kind of separator at the end is accepted, so "data" and "data/" both give
    // "data/name".
    if (d.empty() || (d.back() != '\\' && d.back() != '/'))
        d += '/';
    return d + name;
}

std::vector<std::string> entries(const char *directory, const char *pattern, bool directories) {
    auto list = be_system_entries().list_directory;
    // Without a listing hook every directory looks empty.
    return list ? list(directory, pattern, directories) : std::vector<std::string>{};
}

// A directory this walk has entered already (by device and inode) is not entered again.
void walk(const char *array, const std::string &directory, const char *pattern, long *next,
          std::set<std::pair<dev_t, ino_t>> &entered) {
    struct stat st {};
    // stat follows symbolic links, so a link back to a parent gives the parent's device and inode
    // and ends the recursion. When stat fails, the directory is listed without being recorded.
    if (stat(directory.c_str(), &st) == 0 && !entered.insert({st.st_dev, st.st_ino}).second)
        return;
    // A directory's own files come before those of its subdirectories. The counter is shared
    // through next, so numbering runs on across the whole tree.
    for (const std::string &name : entries(directory.c_str(), pattern, false))
        set_element(array, (*next)++, joined(directory.c_str(), name.c_str()).c_str());
    // The pattern is not applied to subdirectories, so matching files are found below directories
    // whose names do not match.
    for (const std::string &name : entries(directory.c_str(), nullptr, true))
        walk(array, joined(directory.c_str(), name.c_str()), pattern, next, entered);
}

} // namespace

void be_list_directory(const char *array, const char *directory, const char *pattern) {
    // Elements count from 1 and an empty text marks the end: two files fill elements 1 and 2, and
    // element 3 is empty. Names are stored without the directory, unlike in the recursive form.
    long index = 1;
    for (const std::string &name : entries(directory, pattern, false))
        set_element(array, index++, name.c_str());
    set_element(array, index, "");
}

void be_list_directory_recursive(const char *array, const char *directory, const char *pattern,
                                 long *next) {
    std::set<std::pair<dev_t, ino_t>> entered;
    walk(array, directory ? directory : "", pattern, next, entered);
    // The end mark does not advance the counter, so on return *next is the index of the mark, one
    // past the last file stored.
    set_element(array, *next, "");
}

void be_listdir_statement(char *array, BeValue *directory, BeValue *pattern, bool recursive) {
    if (!directory || directory->kind != BE_STRING || (pattern && pattern->kind != BE_STRING))
        be_yyerror("Non string parameter to directory list");
    // An empty pattern is passed on as null, the same as no pattern.
    const char *p = pattern && pattern->v.text && *pattern->v.text ? pattern->v.text : nullptr;
    const char *d = directory->v.text ? directory->v.text : "";
    if (recursive) {
        long next = 1;
        be_list_directory_recursive(array, d, p, &next);
    } else
        be_list_directory(array, d, p);
    // p and d point into these operands, so they are released only after the listing is done.
    be_value_free(directory);
    be_value_free(pattern);
}

std::vector<std::string> be_directory_entries(const char *directory, const char *pattern,
                                              bool directories_only) {
    int count = 0;
    char **list = aio_get_directory_list(directory, directories_only ? nullptr : pattern, &count,
                                         directories_only ? 1 : 0, 0);
    std::vector<std::string> names;
    // The names are copied into strings before the C array is freed; a null array gives an empty
    // result and null entries are left out.
    for (int i = 0; list && i < count; i++)
        if (list[i])
            names.emplace_back(list[i]);
    aio_free_string_array(list);
    return names;
}
