// The value forms of the batch language: literals, variables, operators and functions.
#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/platform/files.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/util/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

BeCurrentObjects be_current;
const char *(*be_window_title_hook)(void *window) = nullptr;
int be_screen_width = 1280;
int be_screen_height = 1024;

const char *be_window_title(void *window) {
    return be_window_title_hook && window ? be_window_title_hook(window) : nullptr;
}

void *be_current_of(int kind) {
    switch (kind) {
    case BE_WINDOW:
        return be_current.window;
    case BE_ALGORITHM:
        return be_current.algorithm;
    case BE_SURFACE:
        return be_current.surface;
    case BE_LAYER:
        return be_current.layer;
    case BE_FORMULA:
        return be_current.formula;
    case BE_TRANSFORM:
        return be_current.transform;
    case BE_FILTER:
        return be_current.filter;
    default:
        return nullptr;
    }
}

// A double as a 32-bit integer: truncated, saturated at the limits, NaN as 0.
int32_t be_to_int32(double x) {
    return ksm_trunc_int32(x);
}

// The number rounded to `decimals` places and written without trailing zeros.
std::string be_format_text(double x, int decimals) {
    // Whole numbers written with decimals lose them all again: written directly.
    if (decimals > 0 && x == std::floor(x) && std::fabs(x) < 9007199254740992.0 &&
        !(x == 0 && std::signbit(x))) {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x)).ptr;
        return std::string(buf, end);
    }
    const double scale = std::pow(10.0, decimals);
    double rounded = x;
    if (std::isfinite(scale) && scale != 0 && std::isfinite(x * scale))
        rounded = std::floor(x * scale + 0.5) / scale;
    if (!std::isfinite(rounded))
        rounded = x;
    // A double has at most 1074 fractional digits: more only adds zeros, which are dropped. The
    // text is printf's "%.*f" (to_chars writes the exact decimal expansion as printf does).
    const int precision = decimals > 1100 ? 1100 : decimals < 0 ? 6 : decimals;
    char buf[1500];
    std::string text;
    const auto written =
        std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, precision);
    if (written.ec == std::errc{})
        text.assign(buf, written.ptr);
    else {
        const int n = snprintf(nullptr, 0, "%.*f", precision, rounded);
        text.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (n > 0)
            snprintf(text.data(), text.size() + 1, "%.*f", precision, rounded);
    }
    if (decimals > 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

BeValue *be_num(double number) {
    BeValue *v = be_value_new(BE_NUMBER);
    if (v)
        v->v.number = number;
    return v;
}

BeValue *be_str(char *text) {
    BeValue *v = be_value_new(BE_STRING);
    if (v)
        v->v.text = text;
    return v;
}

BeValue *be_code(int32_t kind, int32_t code) {
    BeValue *v = be_value_new(kind);
    if (v)
        v->v.code = code;
    return v;
}

BeValue *be_nokind() {
    return be_value_new(BE_LABEL);
}

namespace {

int kind(const BeValue *v) {
    return v ? v->kind : BE_LABEL;
}

const char *text(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

BeValue *done(BeValue *result, BeValue *a, BeValue *b = nullptr) {
    be_value_free(a);
    be_value_free(b);
    return result;
}

bool is_object(int k) {
    return k >= BE_WINDOW && k <= BE_FILTER;
}

} // namespace

BeValue *be_arith(int op, BeValue *a, BeValue *b) {
    const int ka = kind(a), kb = kind(b);
    if (ka == BE_NUMBER && kb == BE_NUMBER) {
        const double x = a->v.number, y = b->v.number;
        double r = 0;
        switch (op) {
        case '+':
            r = x + y;
            break;
        case '-':
            r = x - y;
            break;
        case '*':
            r = x * y;
            break;
        case '/':
            if (y == 0)
                be_yyerror("divide by zero");
            r = x / y;
            break;
        default: {
            const int32_t n = be_to_int32(x), d = be_to_int32(y);
            if (d == 0)
                be_yyerror("divide by zero");
            r = d == -1 ? 0 : n % d;
        }
        }
        return done(be_num(r), a, b);
    }
    if (op == '+' && ka == BE_STRING && kb == BE_STRING) {
        const std::string joined = std::string(text(a)) + text(b);
        return done(be_str(be_strdup(joined.c_str())), a, b);
    }
    if (op == '+' && ka == BE_STRING && kb == BE_NUMBER) {
        const std::string joined = std::string(text(a)) + be_format_text(b->v.number, 10);
        return done(be_str(be_strdup(joined.c_str())), a, b);
    }
    return done(be_nokind(), a, b);
}

BeValue *be_compare(int op, BeValue *a, BeValue *b) {
    const int ka = kind(a), kb = kind(b);
    if (ka != kb)
        be_yyerror("Logical operations must be performed on objects of the same type");
    int c;
    if (ka == BE_NUMBER) {
        const double x = a->v.number, y = b->v.number;
        c = x < y ? -1 : x > y ? 1 : (x == y ? 0 : 2);
    } else if (ka == BE_STRING) {
        c = strcmp(text(a), text(b));
        c = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
        const char *name = op == '>' ? ">" : op == '<' ? "<" : op == 'g' ? ">=" : "<=";
        std::string message = std::string("\"") + name + "\" Operation is not valid on this type";
        be_yyerror(message.c_str());
        return done(be_nokind(), a, b);
    }
    bool holds;
    switch (op) {
    case '>':
        holds = c == 1;
        break;
    case '<':
        holds = c == -1;
        break;
    case 'g':
        holds = c == 1 || c == 0;
        break;
    default:
        holds = c == -1 || c == 0;
    }
    return done(be_num(holds ? 1 : 0), a, b);
}

BeValue *be_equal(bool negate, BeValue *a, BeValue *b) {
    int ka = kind(a), kb = kind(b);
    BeValue *x = a, *y = b;
    if (ka > kb) {
        std::swap(ka, kb);
        std::swap(x, y);
    }
    const bool pair = (ka == BE_LAYER_TYPE && kb == BE_PSEUDO_LAYER_TYPE) ||
                      (ka == BE_LAYER_TYPE && kb == BE_HEIGHT_LAYER_TYPE) ||
                      (ka == BE_COLOUR_MODE && kb == BE_PSEUDO_LAYER_TYPE);
    if (ka != kb && !pair)
        be_yyerror("Logical operations must be performed on objects of the same type");
    bool eq = false;
    if (pair) {
        if (kb == BE_PSEUDO_LAYER_TYPE)
            eq = x->v.code == (ka == BE_LAYER_TYPE ? 8 : 4);
        else
            eq = x->v.code == 9;
    } else if (ka == BE_NUMBER)
        eq = x->v.number == y->v.number;
    else if (ka == BE_STRING)
        eq = strcmp(text(x), text(y)) == 0;
    else if (is_object(ka))
        eq = x->v.object == y->v.object;
    else if (ka == BE_COLOUR)
        eq = memcmp(x->v.colour, y->v.colour, 3) == 0;
    else if (ka == BE_PSEUDO_LAYER_TYPE || ka == BE_HEIGHT_LAYER_TYPE)
        eq = true;
    else if (ka >= BE_LAYER_TYPE && ka <= BE_FILTER_TYPE)
        eq = x->v.code == y->v.code;
    else if (ka == BE_PAGE_CONSTRAINTS)
        eq = x->v.code == y->v.code;
    return done(be_num(eq != negate ? 1 : 0), a, b);
}

BeValue *be_logic_and(BeValue *a, BeValue *b) {
    if (kind(a) != kind(b))
        be_yyerror("Logical operations must be performed on objects of the same type");
    if (kind(a) == BE_NUMBER)
        return done(be_num(a->v.number != 0 && b->v.number != 0 ? 1 : 0), a, b);
    return done(be_nokind(), a, b);
}

BeValue *be_logic_or(BeValue *a, BeValue *b) {
    if (kind(a) != kind(b))
        be_yyerror("Logical operations must be performed on objects of the same type");
    if (kind(a) == BE_NUMBER)
        return done(be_num(a->v.number != 0 || b->v.number != 0 ? 1 : 0), a, b);
    // Other kinds: true when either refers to something (a code, an object, a text).
    const bool x = a->v.object != nullptr, y = b->v.object != nullptr;
    return done(be_num(x || y ? 1 : 0), a, b);
}

BeValue *be_logic_not(BeValue *a) {
    if (kind(a) == BE_NUMBER)
        return done(be_num(a->v.number == 0 ? 1 : 0), a);
    return done(be_num(a && a->v.object ? 0 : 1), a);
}

BeValue *be_colour3(BeValue *r, BeValue *g, BeValue *b) {
    if (kind(r) != BE_NUMBER || kind(g) != BE_NUMBER || kind(b) != BE_NUMBER)
        be_abandon();
    BeValue *c = be_value_new(BE_COLOUR);
    BeValue *parts[3] = {r, g, b};
    for (int i = 0; i < 3; i++) {
        const double x = parts[i]->v.number;
        c->v.colour[i] = static_cast<unsigned char>(x < 0 ? 0 : x > 255 ? 255 : be_to_int32(x));
        be_value_free(parts[i]);
    }
    return c;
}

BeValue *be_colour1(BeValue *v) {
    if (kind(v) == BE_COLOUR)
        return v;
    if (kind(v) != BE_STRING)
        be_abandon();
    int rgb[3] = {0, 0, 0};
    be_system_entries().colour_values(text(v), rgb);
    BeValue *c = be_value_new(BE_COLOUR);
    for (int i = 0; i < 3; i++)
        c->v.colour[i] = static_cast<unsigned char>(rgb[i]);
    return done(c, v);
}

BeValue *be_current_object(int32_t k) {
    static const char *const kMessages[] = {
        "No Current Window",  "No Current Algorithm", "No Current Surface", "No Current Layer",
        "No Current Formula", "No Current Transform", "No Current Filter"};
    void *object = be_current_of(k);
    if (!object)
        be_yyerror(kMessages[k - BE_WINDOW]);
    BeValue *v = be_value_new(k);
    v->v.object = object;
    return v;
}

BeValue *be_var_value(char *name) {
    BeValue *var = be_var_get(name);
    if (!var) {
        const std::string message = std::string("undefined variable \"") + name + "\" accessed";
        be_yyerror(message.c_str());
    }
    BeValue *v = be_value_copy(var);
    be_free(name);
    return v;
}

BeValue *be_element_value(char *name, BeElement *subscripts) {
    BeElement *e = be_array_get(name, subscripts);
    if (!e) {
        std::string message = std::string("undefined array or array element \"") + name;
        for (BeElement *s = subscripts; s; s = s->next)
            message += std::string("[") + (s->subscript ? s->subscript : "") + "]";
        message += "\" accessed";
        be_yyerror(message.c_str());
    }
    BeValue *v;
    if (e->kind == BE_ELEMENT_NESTED) {
        v = be_value_new(BE_ARRAY);
        v->v.elements = e->v.elements;
    } else {
        const int32_t k = be_value_kind_of(e->kind);
        if (k < 0)
            be_yyerror("unknown array element type");
        v = be_value_new(k);
        v->v = e->v;
        if (k == BE_STRING)
            v->v.text = be_strdup(e->v.text);
    }
    be_free(name);
    be_subscripts_free(subscripts);
    return v;
}

// The name a script shows for an object value: a window's title, a layer's description, the
// others' names; null for other values and for no object.
static const char *object_name(const BeValue *v) {
    if (!v || !v->v.object)
        return nullptr;
    switch (v->kind) {
    case BE_WINDOW:
        return be_window_title(v->v.object);
    case BE_ALGORITHM:
        return static_cast<Algorithm *>(v->v.object)->Name;
    case BE_SURFACE:
        return static_cast<Surface *>(v->v.object)->Name;
    case BE_LAYER:
        return static_cast<Stream *>(v->v.object)->Description;
    case BE_FORMULA:
        return static_cast<Formula *>(v->v.object)->Name;
    case BE_FILTER:
        return static_cast<Kernel *>(v->v.object)->Name;
    default:
        return nullptr;
    }
}

char *be_value_text(const BeValue *v) {
    static const char *const kLayer[] = {"RED",           "GREEN",      "BLUE",
                                         "HUE",           "SATURATION", "INTENSITY",
                                         "PSEUDOCOLOR",   "HEIGHT",     "CLASSIFICATION DISPLAY",
                                         "CLASSIFICATION"};
    static const char *const kMode[] = {"Red Green Blue", "Hue Saturation Intensity",
                                        "Pseudocolor"};
    static const char *const kView[] = {"2D", "Overhead 3D", "3D Perspective", "3D Flythrough",
                                        "Epipolar Model"};
    static const char *const kPageView[] = {"Normal", "Page Layout", "Page Contents"};
    static const char *const kCoord[] = {"RAW", "EN", "LL"};
    static const char *const kMosaic[] = {"Overlay", "Feather"};
    static const char *const kCell[] = {"Unsigned 8 Bit Integer",  "Unsigned 16 Bit Integer",
                                        "Unsigned 32 Bit Integer", "Signed 8 Bit Integer",
                                        "Signed 16 Bit Integer",   "Signed 32 Bit Integer",
                                        "IEEE 4 Byte Real",        "IEEE 8 Byte Real"};
    static const char *const kTransform[] = {"Linear", "Exponential", "Logarithmic",
                                             "Histogram Only"};
    static const char *const kSample[] = {"Nearest Neighbor", "Bilinear"};
    static const char *const kFilter[] = {"Convolution", "Threshold", "User"};
    static const char *const kConstraint[] = {"Fixed Page: Extents from Zoom", "Auto Vary: Page",
                                              "Auto Vary: Borders", "Auto Vary: Scale"};
    auto pick = [](const char *const *table, int count, int index) -> char * {
        return be_strdup(index >= 0 && index < count ? table[index] : "");
    };
    const int code = v ? v->v.code : 0;
    switch (kind(v)) {
    case BE_STRING:
        return be_strdup(text(v));
    case BE_NUMBER:
        return be_ltoa(be_to_int32(v->v.number));
    case BE_LAYER_TYPE:
        return pick(kLayer, 10, code - 2);
    case BE_COLOUR_MODE:
        return pick(kMode, 3, code - 2);
    case BE_VIEW_MODE:
        return pick(kView, 5, code);
    case BE_PAGE_VIEW_MODE:
        return pick(kPageView, 3, code);
    case BE_COORD_TYPE:
        return pick(kCoord, 3, code - 1);
    case BE_MOSAIC_TYPE:
        return pick(kMosaic, 2, code);
    case BE_CELL_TYPE:
        return pick(kCell, 8, code - 2);
    case BE_TRANSFORM_TYPE:
        return pick(kTransform, 4, code - 2);
    case BE_SUPERSAMPLE_TYPE:
        return pick(kSample, 2, code);
    case BE_FILTER_TYPE:
        return pick(kFilter, 3, code - 2);
    case BE_PSEUDO_LAYER_TYPE:
        return be_strdup("PSEUDOCOLOR");
    case BE_HEIGHT_LAYER_TYPE:
        return be_strdup("HEIGHT");
    case BE_PAGE_CONSTRAINTS:
        return pick(kConstraint, 4, code);
    case BE_COLOUR: {
        const std::string name = be_system_entries().colour_name(
            v->v.colour[0] << 8, v->v.colour[1] << 8, v->v.colour[2] << 8);
        return be_strdup(name.c_str());
    }
    default:
        break;
    }
    const char *t = object_name(v);
    return be_strdup(t && *t ? t : "0");
}

bool be_list_label(const BeValue *v, std::string &label) {
    static const char *const kLayer[] = {"Red",           "Green",         "Blue",   "Hue",
                                         "Saturation",    "Intensity",     "Pseudo", "Height",
                                         "Class Display", "Classification"};
    char buffer[64];
    label.clear();
    switch (kind(v)) {
    case BE_STRING:
        label = text(v);
        return !label.empty();
    case BE_NUMBER:
        snprintf(buffer, sizeof buffer, "%-12.7g", v->v.number);
        label = buffer;
        return true;
    case BE_LAYER_TYPE:
        if (v->v.code < 2 || v->v.code > 11)
            return false;
        label = kLayer[v->v.code - 2];
        return true;
    case BE_PSEUDO_LAYER_TYPE:
        label = "Pseudocolor";
        return true;
    case BE_HEIGHT_LAYER_TYPE:
        label = "Height";
        return true;
    case BE_COLOUR_MODE:
    case BE_VIEW_MODE:
    case BE_PAGE_VIEW_MODE:
    case BE_CELL_TYPE:
    case BE_TRANSFORM_TYPE:
    case BE_FILTER_TYPE:
    case BE_COORD_TYPE:
    case BE_MOSAIC_TYPE:
    case BE_SUPERSAMPLE_TYPE:
    case BE_PAGE_CONSTRAINTS:
    case BE_COLOUR: {
        char *t = be_value_text(v);
        label = t ? t : "";
        be_free(t);
        return !label.empty();
    }
    case BE_WINDOW:
    case BE_ALGORITHM:
    case BE_SURFACE:
    case BE_LAYER:
    case BE_FORMULA:
    case BE_FILTER: {
        const char *t = object_name(v);
        label = t ? t : "";
        return !label.empty();
    }
    default:
        return false;
    }
}

bool be_list_same(const BeValue *a, const BeValue *b) {
    if (!a || !b || a->kind != b->kind)
        return false;
    switch (a->kind) {
    case BE_STRING:
        return strcasecmp(text(a), text(b)) == 0;
    case BE_NUMBER:
        return static_cast<float>(a->v.number) == static_cast<float>(b->v.number);
    case BE_COLOUR:
        return memcmp(a->v.colour, b->v.colour, 3) == 0;
    default:
        break;
    }
    if (is_object(a->kind)) {
        std::string x, y;
        return be_list_label(a, x) && be_list_label(b, y) && strcasecmp(x.c_str(), y.c_str()) == 0;
    }
    return a->v.code == b->v.code;
}

BeElement *be_subscript_of(BeValue *v) {
    BeElement *node = be_element_alloc();
    node->subscript = be_value_text(v);
    node->subscript_sum = be_name_sum(node->subscript);
    be_value_free(v);
    return node;
}

BeElement *be_subscript_ident(char *t) {
    BeElement *node = be_element_alloc();
    node->subscript = t;
    node->subscript_sum = be_name_sum(t);
    return node;
}

BeElement *be_subscripts_append(BeElement *list, BeElement *node) {
    BeElement *tail = list;
    while (tail->next)
        tail = tail->next;
    tail->next = node;
    node->back = tail;
    return list;
}

BeValue *be_timestamp() {
    return be_num(static_cast<double>(time(nullptr)));
}

BeValue *be_tempname() {
    char *name = KSM_tempname(nullptr, "betemp");
    BeValue *v = be_str(be_strdup(name ? name : ""));
    safe_free(name);
    return v;
}

BeValue *be_active(BeValue *v) {
    double on = 0;
    if (kind(v) == BE_LAYER && v->v.object)
        on = static_cast<Stream *>(v->v.object)->TurnedOff == 0;
    else if (kind(v) == BE_SURFACE && v->v.object)
        on = static_cast<Surface *>(v->v.object)->TurnedOff == 0;
    else
        be_yyerror("Cannot test if layer active on non-Layer or non-Surface object");
    return done(be_num(on), v);
}

BeValue *be_getenv(BeValue *name) {
    if (kind(name) != BE_STRING)
        be_yyerror("Environment variable name must be a string");
    const char *value = be_system_entries().getenv(text(name));
    BeValue *v = be_str(be_strdup(value ? value : ""));
    if (value)
        be_set_error(0, nullptr);
    else
        be_set_error(1, "%s", "Invalid Environment Variable");
    return done(v, name);
}

BeValue *be_build_filespec(bool absolute, BeValue *parent, BeValue *path) {
    if (kind(parent) != BE_STRING)
        be_yyerror(absolute ? "Build absolute parent path must be a string"
                            : "Build relative parent path must be a string");
    if (kind(path) != BE_STRING)
        be_yyerror(absolute ? "Build absolute filespec must be a string"
                            : "Build relative filespec must be a string");
    char *out = nullptr;
    if (absolute)
        KSM_build_abs_fspec(&out, text(parent), text(path));
    else
        KSM_build_rel_fspec(&out, text(parent), text(path));
    BeValue *v = be_str(out ? be_strdup(out) : nullptr);
    safe_free(out);
    return done(v, parent, path);
}

BeValue *be_build_file_path(int count, BeValue *a, BeValue *b, BeValue *c, BeValue *d) {
    BeValue *parts[4] = {a, b, c, d};
    for (int i = 0; i < count; i++)
        if (kind(parts[i]) != BE_STRING)
            be_yyerror(count == 1 ? "Build file path component must be a string"
                                  : "Build file path components must be strings");
    char *out = nullptr;
    if (count == 1)
        KSM_concat_filepath(&out, text(a), nullptr);
    else if (count == 2)
        KSM_build_filepath(&out, text(a), text(b), nullptr);
    else if (count == 3)
        KSM_build_filepath(&out, text(a), text(b), text(c), nullptr);
    else
        KSM_build_filepath(&out, text(a), text(b), text(c), text(d), nullptr);
    BeValue *v = be_str(out ? be_strdup(out) : nullptr);
    safe_free(out);
    for (BeValue *p : parts)
        be_value_free(p);
    return v;
}

BeValue *be_file_part(int which, BeValue *path) {
    static const char *const kType[] = {"Filename variable name must be a string",
                                        "Dirname variable name must be a string",
                                        "File extension variable name must be a string"};
    static const char *const kMiss[] = {"Invalid Filename", "Invalid directory name",
                                        "Invalid file specification."};
    if (kind(path) != BE_STRING)
        be_yyerror(kType[which]);
    char *part = which == 0   ? KSM_get_filename(text(path))
                 : which == 1 ? KSM_get_dirname(text(path))
                              : KSM_get_ext(text(path));
    BeValue *v;
    if (part && *part) {
        v = be_str(be_strdup(part));
        be_set_error(0, nullptr);
    } else {
        v = be_str(be_strdup(""));
        be_set_error(1, "%s", kMiss[which]);
    }
    safe_free(part);
    return done(v, path);
}

BeValue *be_min_max(bool max, BeValue *a, BeValue *b) {
    if (kind(a) != BE_NUMBER || kind(b) != BE_NUMBER)
        return done(be_nokind(), a, b);
    const double x = a->v.number, y = b->v.number;
    const double r = max ? (y >= x ? y : x) : (y < x ? y : x);
    return done(be_num(r), a, b);
}

BeValue *be_get_colour_component(BeValue *colour, int which) {
    if (kind(colour) != BE_COLOUR)
        be_yyerror("Cannot get color component of non-color object.");
    return done(be_num(colour->v.colour[which]), colour);
}

BeValue *be_get_version(bool number) {
    return number ? be_num(7.1) : be_str(be_strdup("7.1"));
}

BeValue *be_get_screen(bool height) {
    return be_num(height ? be_screen_height : be_screen_width);
}

BeValue *be_get_separator(int which) {
    const char sep[2] = {which == 0   ? KSM_get_native_file_sep()
                         : which == 1 ? KSM_get_native_path_sep()
                                      : KSM_get_english_file_sep(),
                         '\0'};
    return be_str(be_strdup(sep));
}

BeValue *be_get_file_size(BeValue *path) {
    if (kind(path) != BE_STRING)
        be_yyerror("File name must be a string");
    if (!fileexists(text(path)))
        be_yyerror("File does not exist");
    return done(be_num(static_cast<double>(KSS_filesize_in_bytes64(text(path)))), path);
}

BeValue *be_get_free_space(BeValue *path) {
    if (kind(path) != BE_STRING)
        be_yyerror("Disk path name must be a string");
    uint64_t blocks = 0, bytes = 0;
    if (ksm_statfs(text(path), &blocks, &bytes) != 0)
        be_yyerror("StatFS failed - cannot get disk free space");
    return done(be_num(static_cast<double>(blocks) * static_cast<double>(bytes)), path);
}
