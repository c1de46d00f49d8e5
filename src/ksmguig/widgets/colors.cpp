// Colour names and texts, kit colours, and the pairs of a text item and a button that share the
// process's one colour chooser.
#include "ksmguig/colors.h"

#include "kestrum/platform/memory.h"
#include "widgets_internal.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Turns colour names and number texts into colours and back, and keeps a text item and a button in
// step with one colour. Lookups go through a table built on first use from a resource dictionary,
// or from the built-in rows when that cannot be read. Each pair has a heap record which both items
// point to and which a set of live records vouches for. A committed text or a colour applied in
// the chooser updates the record, repaints the items and then runs the callback. The chooser is
// one dialog for the whole process, so the button pressed last decides which record an applied
// colour goes to.
struct NamedColour {
    std::string name;
    unsigned short r, g, b;
};

// Used when no colour dictionary can be read. Components are stored as the high byte x 256,
// except the three that read 65535.
constexpr unsigned short F = 0xffff;
struct BuiltIn {
    const char *name;
    unsigned short r, g, b;
};
constexpr BuiltIn kBuiltIn[] = {{"White", 254, 254, 254},
                                {"Black", 0, 0, 0},
                                {"Blue", 0, 0, F},
                                {"Cadet Blue", 95, 158, 160},
                                {"Navy Blue", 35, 35, 142},
                                {"Royal Blue", 39, 64, 129},
                                {"Sky Blue", 50, 153, 204},
                                {"Slate Blue", 127, 0, 255},
                                {"Brown", 165, 42, 42},
                                {"Sandy Brown", 244, 164, 96},
                                {"Coral", 255, 127, 0},
                                {"Cyan", 0, 255, 255},
                                {"Gold", 204, 127, 50},
                                {"Green", 0, F, 0},
                                {"Forest Green", 34, 139, 34},
                                {"Olive Green", 162, 205, 90},
                                {"Sea Green", 46, 139, 87},
                                {"Spring Green", 0, 255, 127},
                                {"Lawn Green", 124, 252, 0},
                                {"KSM Green", 0, 160, 147},
                                {"Yellow Green", 153, 204, 50},
                                {"Gray", 128, 128, 128},
                                {"Dark Gray", 64, 64, 64},
                                {"Light Gray", 211, 211, 211},
                                {"Magenta", 255, 0, 255},
                                {"Moccasin", 255, 228, 181},
                                {"Orange", 255, 165, 0},
                                {"Orchid", 218, 112, 214},
                                {"Pink", 255, 192, 203},
                                {"Deep Pink", 255, 20, 147},
                                {"Hot Pink", 255, 105, 180},
                                {"Plum", 221, 160, 221},
                                {"Purple", 160, 32, 240},
                                {"Red", F, 0, 0},
                                {"Indian Red", 205, 92, 92},
                                {"Orange Red", 255, 69, 0},
                                {"Golden Rod", 218, 165, 32},
                                {"Tomato", 255, 99, 71},
                                {"Yellow", 255, 255, 0},
                                {"Green Yellow", 173, 255, 46}};

// White's 254 becomes 65024, whose high byte is 254 again. F needs its own branch: 65535 * 256 cut
// to 16 bits would give 65280, not 65535.
unsigned short built_in_component(unsigned short v) {
    return v == F ? F : static_cast<unsigned short>(v * 256);
}

std::vector<NamedColour> built_in_table() {
    std::vector<NamedColour> t;
    for (const BuiltIn &b : kBuiltIn)
        t.push_back(
            {b.name, built_in_component(b.r), built_in_component(b.g), built_in_component(b.b)});
    return t;
}

struct ColourSources {
    const vresourceDescriptor *defaults;
    const vresourceDescriptor *library;
    // False until sources are given or table() fills in the usual ones. A null source with this
    // flag true means "none", and is not replaced by the usual one.
    bool set = false;
};
ColourSources g_sources;
std::vector<NamedColour> g_table;
bool g_table_built = false;

// The dictionary's rows, or false when it cannot be read whole.
bool read_dictionary(vresource *dict, std::vector<NamedColour> &out) {
    // Rows are gathered locally and moved out as the last step, so a read that fails midway leaves
    // `out` untouched.
    return vexFrame([&] {
        std::size_t n = vresourceCountComponents(dict);
        std::vector<NamedColour> rows;
        rows.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            vcolorSpec spec;
            vresourceGetColor(vresourceGetNthComponent(dict, k), &spec.model, spec.c);
            // The stored colour may use another model, so it is converted before its red, green
            // and blue are read.
            vcolorConvertSpec(&spec, vcolorMODEL_RGB);
            vname tag = vresourceGetNthTag(dict, k);
            rows.push_back({tag ? tag : "", vcolorGetSpecRGBRed(&spec),
                            vcolorGetSpecRGBGreen(&spec), vcolorGetSpecRGBBlue(&spec)});
        }
        out = std::move(rows);
    });
}

// The named-colour dictionary of the kit's "Preferences" when the kit has them, else of the
// library's own colour image; false when neither can be read.
bool read_named_dictionary(std::vector<NamedColour> &out) {
    vresource *root = nullptr;
    vresource *prefs = nullptr;
    // The library's image is tried only when the kit's defaults are absent, do not open or have no
    // "Preferences". Once "Preferences" is found the choice is final: if its dictionary cannot be
    // read the result is false, and table() uses the built-in rows.
    if (g_sources.defaults &&
        vexFrame([&] { root = vresourceOpenDescriptor(g_sources.defaults); }) &&
        vexFrame([&] { prefs = vresourceGet(root, "Preferences"); })) {
        vresource *dict = nullptr;
        bool ok = vexFrame([&] { dict = vresourceGet(prefs, "namedcolordict"); }) &&
                  read_dictionary(dict, out);
        vresourceClose(root);
        return ok;
    }
    // Still open here when the defaults opened but had no "Preferences"; it must be closed before
    // `root` is reused for the library's image.
    if (root)
        vresourceClose(root);
    root = nullptr;
    if (!g_sources.library || !vexFrame([&] { root = vresourceOpenDescriptor(g_sources.library); }))
        return false;
    // The image is packed as the kit's defaults are: "Preferences" holding the dictionary.
    vresource *dict = nullptr;
    bool ok = vexFrame([&] {
                  dict = vresourceGet(vresourceGet(root, "Preferences"), "namedcolordict");
              }) &&
              read_dictionary(dict, out);
    vresourceClose(root);
    return ok;
}

// Built once and then kept until colour_table_set_sources drops it. That call empties the rows, so
// no reference from here may be held across it.
const std::vector<NamedColour> &table() {
    if (!g_table_built) {
        if (!g_sources.set) {
            g_sources.defaults = ksmguig::default_colour_defaults();
            g_sources.library = ksmguig::library_colour_image();
            g_sources.set = true;
        }
        if (!read_named_dictionary(g_table))
            g_table = built_in_table();
        g_table_built = true;
    }
    return g_table;
}

// Reads an integer as the C library's "%d" does: white space, a sign, digits; saturating.
bool scan_int(const char *&p, long &value) {
    // White space is skipped through `p` itself, so it stays consumed even when no number follows;
    // the sign and digits are consumed only on success.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char *q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    long v = 0;
    // Digits past the limit are still consumed but no longer added: "9999999999" reaches
    // 9999999999 at its tenth digit, then is cut to 2147483647. This relies on a long wider than
    // int.
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
        if (v < INT_MAX)
            v = v * 10 + (*q - '0');
    if (v > INT_MAX)
        v = INT_MAX;
    value = negative ? -v : v;
    p = q;
    return true;
}

// The three numbers of "%d%*c%d%*c%d", each clamped to 0 .. 255; those missing are 0.
void scan_triple(const char *text, int out[3]) {
    out[0] = out[1] = out[2] = 0;
    const char *p = text;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (!*p)
                return;
            ++p; // exactly one character of any kind
        }
        long v;
        if (!scan_int(p, v))
            return;
        out[k] = v < 0 ? 0 : v > 255 ? 255 : int(v);
    }
}

// --- the shared chooser and the pairs ---------------------------------------------------------

vcolorchsr *g_chooser = nullptr;
bool g_opened_before = false;
// Set by button_notify before the chooser opens, read by apply_handler to find the record, and
// cleared when that record is freed.
vdialogItem *g_current_button = nullptr;
// Records that are alive; an item whose record was freed finds none here.
std::set<g_colorchooser_info *> g_records;

// Creates the chooser on first need. Code that only wants to update an existing chooser tests
// g_chooser instead, so that it does not create one.
vcolorchsr *chooser() {
    if (!g_chooser) {
        g_chooser = vcolorchsrCreate();
        vcolorchsrSetSelectionMethod(g_chooser, 2);
    }
    return g_chooser;
}

g_colorchooser_info *record_of(vdialogItem *item) {
    auto *info = item ? static_cast<g_colorchooser_info *>(vdialogItemGetData(item)) : nullptr;
    // The item's data may still be the address of a freed record, so the address is looked up in
    // the set before anything is read through it.
    if (!info || !g_records.count(info))
        return nullptr;
    // A new record can be given a freed one's address. An old item would then pass the set test,
    // so the record must also name this item.
    if (info->text_item != item && info->button != item)
        return nullptr;
    return info;
}

void components(const vcolor *c, unsigned short rgb[3]) {
    vcolorSpec s;
    vcolorGetSpec(c, &s);
    vcolorConvertSpec(&s, vcolorMODEL_RGB);
    rgb[0] = vcolorGetSpecRGBRed(&s);
    rgb[1] = vcolorGetSpecRGBGreen(&s);
    rgb[2] = vcolorGetSpecRGBBlue(&s);
}

// Writes the record's colour to the text item as a name or "r,g,b", and paints the button with it.
// A record without a text item returns at once, so its button is not painted either.
void show(g_colorchooser_info *info) {
    if (!info->text_item)
        return;
    unsigned short rgb[3];
    components(info->color, rgb);
    vtextitemSetText(info->text_item, g_get_color_name(rgb[0], rgb[1], rgb[2]));
    if (info->button)
        g_set_item_colors(info->color, info->button);
}

void text_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    g_colorchooser_info *info = record_of(item);
    if (!info)
        return;
    unsigned short v[3], now[3];
    g_get_color_values(vtextitemGetText(static_cast<vtextitem *>(item)), &v[0], &v[1], &v[2]);
    components(info->color, now);
    // Committing a text that means the present colour does nothing; the callback hears only of
    // changes.
    if (v[0] == now[0] && v[1] == now[1] && v[2] == now[2])
        return;
    info->color = vcolorInternRGB(v[0], v[1], v[2]);
    show(info);
    // The chooser follows a typed colour only if it was last opened from this pair's button;
    // otherwise it is showing another pair's colour.
    if (g_chooser && info->button && g_current_button == info->button)
        g_color_chooser_set_color(info->color);
    // The callback comes last, when record, text and button already agree, and `info` is not used
    // after it.
    if (info->callback)
        info->callback(info->color, info->client_data);
}

void apply_handler(vcolorchsr *, const vcolorSpec *applied) {
    g_colorchooser_info *info = record_of(g_current_button);
    if (!info || !applied)
        return;
    vcolorSpec s = *applied;
    vcolorConvertSpec(&s, vcolorMODEL_RGB);
    unsigned short r = vcolorGetSpecRGBRed(&s), g = vcolorGetSpecRGBGreen(&s),
                   b = vcolorGetSpecRGBBlue(&s);
    // Full white is stored as 65534 in each component. Only the exact triple is changed: 65535,
    // 65535, 0 stays as it is.
    if (r == 65535 && g == 65535 && b == 65535)
        r = g = b = 65534;
    info->color = vcolorInternRGB(r, g, b);
    show(info);
    if (info->callback)
        info->callback(info->color, info->client_data);
}

void button_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    g_colorchooser_info *info = record_of(item);
    if (!info)
        return;
    vwindow *w = vdialogItemGetDialog(item);
    // The dialog is blocked while the chooser is prepared and opened, and released by the matching
    // call at the end.
    if (w)
        vwindowBlock(w);
    g_color_chooser_set_color(info->color);
    vwindowSetTitle(chooser(), info->title && *info->title ? info->title : "Color Chooser");
    // The chooser's data and g_current_button name the same button. g_colorchooser_free_info
    // compares the first and apply_handler uses the second, so they must be set together, before
    // the chooser opens.
    vdialogSetData(chooser(), item);
    g_current_button = item;
    g_color_chooser_open(&apply_handler);
    if (w)
        vwindowUnblock(w);
}

} // namespace

namespace ksmguig {

void colour_table_set_sources(const vresourceDescriptor *defaults,
                              const vresourceDescriptor *library) {
    // Takes effect at the next lookup, which rebuilds the table. The descriptors are kept as
    // pointers, so they must stay valid until then.
    g_sources = {defaults, library, true};
    g_table.clear();
    g_table_built = false;
}

const vresourceDescriptor *default_colour_defaults() {
    return vprefGetDefaultsDescriptor();
}

const vresourceDescriptor *library_colour_image() {
    return vresourceGetCompiledIn("ksmguig_colors");
}

int colour_table_size() {
    return int(table().size());
}

} // namespace ksmguig

// Returns a record that g_colorchooser_free_info must release. Either item may be null. The
// callback is not run for the starting colour.
g_colorchooser_info *g_color_chooser_set_gui_with_title(const char *title, vtextitem *text_item,
                                                        vdialogItem *button,
                                                        g_color_callback callback,
                                                        unsigned short red, unsigned short green,
                                                        unsigned short blue, void *client_data) {
    auto *info = static_cast<g_colorchooser_info *>(malloc_or_die(sizeof(g_colorchooser_info)));
    *info = g_colorchooser_info{};
    info->title = strsave(title);
    info->text_item = text_item;
    info->button = button;
    info->callback = callback;
    info->color = vcolorInternRGB(red, green, blue);
    info->client_data = client_data;
    g_records.insert(info);
    if (text_item)
        vdialogItemSetData(text_item, info);
    if (button)
        vdialogItemSetData(button, info);
    show(info);
    // The notify procedures are installed after show(), so filling in the first text cannot reach
    // text_notify.
    if (text_item)
        vdialogItemSetNotify(text_item, &text_notify);
    if (button)
        vdialogItemSetNotify(button, &button_notify);
    return info;
}

g_colorchooser_info *g_color_chooser_set_gui(vtextitem *text_item, vdialogItem *button,
                                             g_color_callback callback, unsigned short red,
                                             unsigned short green, unsigned short blue,
                                             void *client_data) {
    return g_color_chooser_set_gui_with_title("", text_item, button, callback, red, green, blue,
                                              client_data);
}

// `item` may be either half of the pair. Unlike a committed text, an equal colour is not filtered
// out: with `call_callback` nonzero the callback runs even if nothing changed.
void g_color_chooser_reset_gui(vdialogItem *item, unsigned short red, unsigned short green,
                               unsigned short blue, int call_callback) {
    g_colorchooser_info *info = record_of(item);
    if (!info)
        return;
    info->color = vcolorInternRGB(red, green, blue);
    show(info);
    if (g_chooser && info->button && g_current_button == info->button)
        g_color_chooser_set_color(info->color);
    if (call_callback && info->callback)
        info->callback(info->color, info->client_data);
}

void g_colorchooser_free_info(g_colorchooser_info *info) {
    // Erasing from the set doubles as the test for life, so null, an unknown address or a second
    // free does nothing.
    if (!info || !g_records.erase(info))
        return;
    // If the chooser was opened from this pair's button it is closed and detached, or a later
    // apply would still refer to that button.
    if (g_chooser && info->button && vdialogGetData(g_chooser) == info->button) {
        vwindowClose(g_chooser);
        vdialogSetData(g_chooser, nullptr);
        g_current_button = nullptr;
    }
    safe_free(info->title);
    safe_free(info);
}

// Replaces the chooser's apply handler, so only the latest caller's is in force. From the second
// opening on, the chooser is also raised.
void g_color_chooser_open(vcolorchsrApply apply) {
    vcolorchsr *c = chooser();
    vcolorchsrSetApply(c, apply);
    vcolorchsrOpen(c);
    if (g_opened_before)
        vwindowRaise(c);
    g_opened_before = true;
}

void g_color_chooser_set_color(const vcolor *color) {
    if (!color)
        return;
    vcolorSpec s;
    vcolorGetSpec(color, &s);
    vcolorchsrSetColor(chooser(), &s);
}

void g_color_chooser_set_color_rgb(unsigned short red, unsigned short green, unsigned short blue) {
    g_color_chooser_set_color(vcolorInternRGB(red, green, blue));
}

void g_color_chooser_set_item(vdialogItem *item) {
    if (item)
        g_color_chooser_set_color(vdialogDetermineItemColor(item, vcolorATTR_BACKGROUND));
}

// Null until some other call has needed the chooser; asking here does not create it.
vcolorchsr *g_color_chooser_get() {
    return g_chooser;
}

void g_set_item_colors(const vcolor *color, vdialogItem *item) {
    if (!color || !item)
        return;
    vdialogItemSetColor(item, vcolorATTR_BACKGROUND, color);
    unsigned short rgb[3];
    components(color, rgb);
    // The weights add up to 256, so the result stays within 0 .. 65535. Full green gives 38399 and
    // gets black text; full red gives 19711 and gets white.
    long brightness = (77L * rgb[0] + 150L * rgb[1] + 29L * rgb[2]) / 256;
    vdialogItemSetColor(item, vcolorATTR_FOREGROUND,
                        brightness > 32767 ? vcolorGetBlack() : vcolorGetWhite());
}

const vcolor *g_get_color_from_rgb(double red, double green, double blue) {
    // Maps 0 .. 1 to 0 .. 65535, dropping the fraction: 0.5 gives 32767. Clamping comes before the
    // cast, as converting an out-of-range double is undefined.
    auto component = [](double f) {
        double v = f * 65535.0;
        return static_cast<unsigned short>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
    };
    vcolorSpec s;
    vcolorSetSpecRGB(&s, component(red), component(green), component(blue));
    vcolorSetSpecMatchDistance(&s, 6);
    return vcolorInternSpec(&s);
}

const vcolor *g_get_color_from_gray(double level) {
    double v = level * 65535.0;
    vcolorSpec s;
    // With hue and saturation 0 the level alone, as lightness, sets the grey.
    vcolorSetSpecHLS(&s, 0, static_cast<unsigned short>(v <= 0 ? 0 : v >= 65535 ? 65535 : v), 0);
    return vcolorInternSpec(&s);
}

const char *g_get_color_name(unsigned short red, unsigned short green, unsigned short blue) {
    // The result lives in this one buffer and is overwritten by the next call, so a caller that
    // keeps it must copy it. Names are cut at 63 characters.
    static char buffer[64];
    int r = red >> 8, g = green >> 8, b = blue >> 8;
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d", r, g, b);
    if (r == 254 && g == 254 && b == 254)
        std::snprintf(buffer, sizeof buffer, "White");
    // High bytes are compared, so 65535 and 65280 both count as 255. The first matching row wins,
    // even over the "White" written above.
    for (const NamedColour &row : table())
        if (row.r >> 8 == r && row.g >> 8 == g && row.b >> 8 == b) {
            std::snprintf(buffer, sizeof buffer, "%s", row.name.c_str());
            break;
        }
    return buffer;
}

void g_get_color_values(const char *text, unsigned short *red, unsigned short *green,
                        unsigned short *blue) {
    unsigned short v[3] = {0, 0, 0};
    if (text && *text) {
        bool named = false;
        // The whole text must equal a name, ignoring case. Anything else is read as numbers, so an
        // unknown word gives 0, 0, 0, as null or empty text does.
        for (const NamedColour &row : table())
            if (strcasecmp(row.name.c_str(), text) == 0) {
                v[0] = row.r;
                v[1] = row.g;
                v[2] = row.b;
                named = true;
                break;
            }
        if (!named) {
            int n[3];
            scan_triple(text, n);
            for (int k = 0; k < 3; ++k)
                v[k] = static_cast<unsigned short>(n[k] * 257);
        }
    }
    if (red)
        *red = v[0];
    if (green)
        *green = v[1];
    if (blue)
        *blue = v[2];
}

void g_get_color_values_255(const char *text, unsigned short *red, unsigned short *green,
                            unsigned short *blue) {
    unsigned short v[3];
    g_get_color_values(text, &v[0], &v[1], &v[2]);
    if (red)
        *red = v[0] >> 8;
    if (green)
        *green = v[1] >> 8;
    if (blue)
        *blue = v[2] >> 8;
}

char *g_get_color_rgb_255(const char *text) {
    unsigned short v[3];
    g_get_color_values_255(text, &v[0], &v[1], &v[2]);
    // "255,255,255" comes back as "254,254,254", the built-in table's White; "255,255,0" is
    // unchanged. The caller owns the returned text.
    if (v[0] == 255 && v[1] == 255 && v[2] == 255)
        v[0] = v[1] = v[2] = 254;
    auto *out = static_cast<char *>(malloc_or_die(64));
    std::snprintf(out, 64, "%d,%d,%d", v[0], v[1], v[2]);
    return out;
}
