// The text style window and the application of its attributes to the selected objects.
#include "annot_text_dialog.h"

#include "annot_classes.h"
#include "annot_handles.h"
#include "annot_objset.h"
#include "annot_page_relative.h"
#include "annot_palette.h"
#include "annot_text.h"
#include "annot_tool.h"
#include "notify.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/util/angles.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_fonts.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/font_chooser.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/symbol_chooser.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Shows the style of the selected annotation objects and writes the user's edits back to them.
// annot_text_dialog_update builds the window when needed and fills it from the one selected
// object, or from the annotation state when none or several are selected. Item notifies, menu
// commands and the chooser callbacks record what was edited in the window's object and then call
// annot_text_apply. That function puts the style into the state first, because the per-object
// steps read justification and rotation from there, then changes the objects, invalidates their
// area and sends a change notice.
const double annot_text_size_values[13] = {0.001, 6, 8, 10, 12, 14, 16, 18, 24, 36, 48, 72, 0.001};
// Positions in both tables double as menu entry numbers. Positions 1 to 11 are the choices
// offered, and 0 and 12 never reach a menu, so 45 degrees is entry 4 and entry 0 stands for a
// value that is not in the list.
const double annot_text_angle_values[13] = {0.001, 0,   15,  30,  45,  60,   90,
                                            135,   180, 225, 270, 315, 0.001};

namespace {

// What the user changed since the last apply.
struct Changed {
    // These flags matter when several objects are selected and for the members of groups, where an
    // attribute the user left alone must keep each object's own value. A single selected object
    // takes the whole style whatever they say.
    bool angle = false, size = false, font = false, colour = false, page = false, fixed = false,
         just = false;
};

constexpr const char *kJustifications[] = {"Left", "Center", "Right"};

// The text style window's object, kept by the window: the symbol and font choosers it opens (made
// on first use), the font and colour shown (-1: the layer's), the fonts known, what changed since
// the last apply, whether it applies its style, and the refresh an apply makes needless.
struct AnnotTextDialog : g_single_dialog<AnnotTextDialog> {
    using g_single_dialog::g_single_dialog;
    vdialog *symbol_chooser = nullptr;
    vdialog *font_chooser = nullptr;
    // Latin-1, with any "TrueType:" or "PSBitmap:" prefix kept. The text item shows the name
    // without the prefix, so the two must not be compared directly.
    std::string current_font;
    int window_colour[3] = {-1, -1, -1};
    const char *const *font_names = nullptr;
    int font_count = 0;
    Changed changed;
    // Set by annot_text_apply before it sends its change notice and used up by the next
    // annot_text_changed_cb, which then skips one refill of the window.
    bool ignore_next = false;
    // Follows the flag given to annot_text_dialog_clear. While it is false annot_text_apply
    // returns at once.
    bool applying = false;
    // Without this flag annot_text_set_lines leaves an object's lines untouched, so changing a
    // colour or font does not rewrite the text.
    bool from_contents = false; // the contents were edited (by typing or a symbol)
    int selected_count = 0;
};

template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(AnnotTextDialog::the_dialog(), name);
}
vtextitem *text(const char *name) {
    return item<vtextitem>(name);
}
vtoggle *toggle(const char *name) {
    return item<vtoggle>(name);
}
voptionmenu *menu(const char *name) {
    return item<voptionmenu>(name);
}

// An item that is not a text item gets the value as its title, so callers can name either kind.
void set_text(const char *name, const char *value) {
    if (vtextitem *t = text(name))
        vtextitemSetText(t, value ? value : "");
    else if (vdialogItem *i = item(name))
        vdialogItemSetTitle(i, value ? value : "");
}
const char *get_text(const char *name) {
    vtextitem *t = text(name);
    return t ? vtextitemGetText(t) : "";
}
void set_toggle(const char *name, int on) {
    if (vtoggle *t = toggle(name))
        vtoggleSetValue(t, on ? 1 : 0);
}
int toggle_value(const char *name) {
    vtoggle *t = toggle(name);
    return t ? vtoggleGetValue(t) : 0;
}
void select_entry(const char *name, int entry) {
    if (voptionmenu *m = menu(name))
        voptionmenuSetSelection(m, entry);
}

// The real a text item holds, or the default when it holds none.
double read_real(const char *name, double dflt) {
    vtextitem *t = text(name);
    // A blank or non-numeric item gives the default, which is how an apply with an empty size item
    // arrives at 24.
    if (!t || !g_text_is_float(t))
        return dflt;
    return g_get_as_float(t, dflt);
}

// Characters beyond Latin-1 become "?".
std::string latin1_of_utf8(const char *s) {
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (p && *p) {
        unsigned c = *p;
        int more = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : 3;
        // Strips the length bits of the lead byte: the mask is 0x1f for one following byte, 0x0f
        // for two and 0x07 for three. For the bytes c3 a9, c becomes 3, and the next byte makes it
        // 3 * 64 + 0x29 = 0xe9.
        if (c >= 0x80)
            c &= 0x3f >> more;
        ++p;
        // Stops at the terminator or at a byte that is not a continuation, so a sequence cut short
        // never reads past the end of the string.
        for (int i = 0; i < more && *p && (*p & 0xc0) == 0x80; i++, ++p)
            c = (c << 6) | (*p & 0x3f);
        out += c < 0x100 ? static_cast<char>(c) : '?';
    }
    return out;
}

// A null or empty name selects the default vector font. The full name goes to current_font, which
// is what an apply stores in objects, while the prefix is dropped just for display.
void show_font(AnnotTextDialog &td, const char *name) {
    td.current_font = name && *name ? name : KSVEC_get_vector_default_font_name();
    const char *shown = td.current_font.c_str();
    for (const char *prefix : {"TrueType:", "PSBitmap:"})
        if (strncmp(shown, prefix, strlen(prefix)) == 0)
            shown += strlen(prefix);
    set_text("text_font_name", utf8_of_latin1(shown).c_str());
}

void colour_show(const AnnotTextDialog &td) {
    const int *window_colour = td.window_colour;
    // One negative component is enough to count as no colour of its own.
    const bool none = window_colour[0] < 0 || window_colour[1] < 0 || window_colour[2] < 0;
    set_toggle("text_default_colour", none);
    if (none) {
        set_text("text_colour_text", "default");
        return;
    }
    char buf[48];
    snprintf(buf, sizeof buf, "%d,%d,%d", window_colour[0], window_colour[1], window_colour[2]);
    set_text("text_colour_text", buf);
}

unsigned short to_kit(int c) {
    // Scales 0..255 to the kit's 0..65535, a factor of exactly 257, so 128 becomes 32896. A
    // negative component, meaning no colour, becomes 0. annot_text_colour_chosen divides by 257 to
    // go back.
    return static_cast<unsigned short>(c < 0 ? 0 : c * 65535 / 255);
}

void tie_colour_chooser(const AnnotTextDialog &td) {
    const int *window_colour = td.window_colour;
    g_color_chooser_set_gui(nullptr, item("text_colour"), &annot_text_colour_chosen,
                            to_kit(window_colour[0]), to_kit(window_colour[1]),
                            to_kit(window_colour[2]), nullptr);
}

// Updates the shown text and toggle as well as the colour the chooser is given, so the three stay
// in step with window_colour.
void take_colour(AnnotTextDialog &td, const int16_t c[3]) {
    for (int i = 0; i < 3; i++)
        td.window_colour[i] = c[i];
    colour_show(td);
    tie_colour_chooser(td);
}

void show_angle(double degrees) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.1lf", degrees);
    set_text("text_angle", buf);
}

// The selected canvas objects of the state (the caller destroys the set; null when none).
vdomainObjectSet *selected_set(AnnotDataStruct *s) {
    return s && s->domain && s->selection ? vdomainGetObjectSet(s->domain, s->selection) : nullptr;
}

VectorObject *object_of(vdomainObject *c) {
    auto *data = c ? static_cast<AnnotItemData *>(c->data) : nullptr;
    // The result is null for a missing item, missing data or a type above 11, so callers must test
    // it before use.
    return data && c->type <= 11 ? data->object : nullptr;
}

void fill_one(AnnotTextDialog &td, AnnotDataStruct *s, VectorObject *o) {
    // The range test keeps an unexpected type from indexing outside the names table.
    set_text("text_type", o->type >= 0 && o->type <= 11 ? annot_object_type_names[o->type] : "");
    set_toggle("text_page_relative", o->page_flag);
    set_toggle("text_fixed_text", 0);
    const bool is_text = o->type == VOBJ_TEXT || o->type == VOBJ_VTEXT;
    // Objects without text show a default font and size and empty contents, but still their own
    // colour.
    if (!is_text) {
        show_font(td, nullptr);
        set_text("text_size", "24.0");
        select_entry("text_height_list", annot_text_entry_of(annot_text_size_values, 24.0));
        set_text("text_contents", "");
        // The colour sits in a different member for each kind of object. Groups, symbols and icons
        // yield null here, which leaves the colour shown before as it was.
        const int16_t *c = o->type == VOBJ_OVAL    ? o->oval.clr
                           : o->type == VOBJ_POINT ? o->point.clr
                           : o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON
                               ? nullptr
                               : o->poly.clr;
        if (c)
            take_colour(td, c);
        return;
    }
    // The joined string is allocated for the caller and freed here once its UTF-8 copy has been
    // made.
    char *joined = annot_text_join_lines(o->text.first_line);
    set_text("text_contents", utf8_of_latin1(joined).c_str());
    free(joined);
    // A text object that names no font is shown as Courier, not as the default vector font that
    // show_font would pick for an empty name.
    show_font(td, o->text.font && *o->text.font ? o->text.font : "Courier");
    double points = 24;
    // This can write as well as read: a variable text that is not page relative and has size 0 is
    // given the default 24 points by annot_text_get_size.
    annot_text_get_size(s, o, &points);
    set_text("text_size", annot_text_size_text(points).c_str());
    int entry = 0;
    // Compares with a tolerance, because the points may come out of a chain of conversions:
    // 12.00003 still selects entry 4. A size near none of the choices leaves entry 0, the blank
    // one.
    for (int i = 1; i <= 11 && !entry; i++)
        if (std::fabs(annot_text_size_values[i] - points) < 0.0001)
            entry = i;
    select_entry("text_height_list", entry);
    show_angle(o->text.rotation);
    int angle_entry = 0;
    // Exact comparison works here because the listed angles are whole numbers, which a float holds
    // exactly.
    for (int i = 1; i <= 11 && !angle_entry; i++)
        if (annot_text_angle_values[i] == static_cast<double>(o->text.rotation))
            angle_entry = i;
    select_entry("text_angle_list", angle_entry);
    select_entry("text_just", o->text.just >= 0 && o->text.just <= 2 ? o->text.just : 0);
    take_colour(td, o->text.clr);
}

void fill_from_state(AnnotTextDialog &td, AnnotDataStruct *s) {
    set_toggle("text_page_relative", s->page_relative);
    select_entry("text_just", s->text_justification >= 0 && s->text_justification <= 2
                                  ? s->text_justification
                                  : 0);
    // No single size is shown for several objects or for none. An apply to several objects writes
    // a size just when the size flag is set, so the blank does no more than stand for the default
    // in read_real.
    set_text("text_size", "");
    select_entry("text_height_list", 0);
    take_colour(td, s->style_colour);
    show_font(td, s->font_name);
}

// The canvas rectangle of a text object measured by drawing it (as its item was made).
vrect measured_rect(AnnotDataStruct *s, VectorObject *o, const vrect &old) {
    const vrect r = annot_measure_text(s, o);
    // The measuring draw gives a zero rectangle when it has nothing to draw, such as an object
    // without lines or of no height. The previous bounds are then kept.
    return r.w == 0 && r.h == 0 ? old : r;
}

void write_colour(const AnnotTextDialog &td, int16_t out[3]) {
    int c[3] = {td.window_colour[0], td.window_colour[1], td.window_colour[2]};
    // Pure white is stored as 254,254,254, so that is what the window shows when the object is
    // selected again. Any negative component is stored as -1.
    if (c[0] == 255 && c[1] == 255 && c[2] == 255)
        c[0] = c[1] = c[2] = 254;
    for (int i = 0; i < 3; i++)
        out[i] = static_cast<int16_t>(c[i] < 0 ? -1 : c[i]);
}

// With full set, every style attribute is written to the object. Otherwise just those flagged in
// td.changed are. Justification and rotation come from the state, so the state must have been
// updated before this runs.
void apply_by_type(const AnnotTextDialog &td, AnnotDataStruct *s, VectorObject *v, bool full,
                   double size) {
    const Changed &changed = td.changed;
    const int ct = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    switch (v->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        if (full || changed.colour)
            write_colour(td, v->poly.clr);
        break;
    case VOBJ_OVAL:
        if (full || changed.colour)
            write_colour(td, v->oval.clr);
        break;
    case VOBJ_POINT:
        if (full || changed.colour)
            write_colour(td, v->point.clr);
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        if (full || changed.colour)
            write_colour(td, v->text.clr);
        if (full || changed.font) {
            // The object owns its font name as an allocated string, so the old one is freed and a
            // private copy is stored.
            free(v->text.font);
            v->text.font = strdup(td.current_font.c_str());
        }
        if (full || changed.just)
            v->text.just = s->text_justification;
        if (full || changed.angle)
            v->text.rotation = s->text_rotation;
        if (full || changed.size) {
            // The size is read back after being set because the object may not hold what was
            // asked. A size of zero or less becomes 24, and page-relative variable text is capped
            // at the page height: with a PageHeight of 10, asking for 900 points stores 1.0 and
            // reads back as 720.
            annot_text_set_size(s, v, size);
            double now = size;
            annot_text_get_size(s, v, &now);
            s->text_size = static_cast<float>(now);
        }
        // Called whatever the flags say, since annot_text_set_lines itself checks whether the
        // contents were edited.
        annot_text_set_lines(s, latin1_of_utf8(get_text("text_contents")).c_str(), v);
        // Bounds are recomputed last, after the font, rotation, size and lines have their new
        // values. With the fixed text toggle on they stay as they were.
        if (!toggle_value("text_fixed_text")) {
            if (v->type == VOBJ_VTEXT)
                v_calc_vtext_bounds_combined(v, ct, s->dshdr);
            else if (s->dshdr)
                v_set_rotated_bounds(v, s->dshdr);
            else
                v_set_bounds(v, ct);
        }
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // Members are visited with full off even when the group is the sole selection, so changing
        // its colour does not flatten the fonts, sizes and angles of the texts inside. Nested
        // groups recurse the same way.
        for (VectorObject *m = v->group.first; m; m = m->next)
            apply_by_type(td, s, m, false, size);
        break;
    default:
        break;
    }
}

void apply_object(const AnnotTextDialog &td, AnnotDataStruct *s, vdomainObject *c, VectorObject *v,
                  int count) {
    const bool full = count == 1;
    // A tool of class 5 that is still active is finished and replaced before the object is
    // changed.
    if (s->tool_class == 5) {
        annot_tool_event(s, nullptr, ANNOT_TOOL_FINISH);
        s->tool_class = 4;
        annot_palette_select_tool(2);
    }
    // The state takes over the window's settings before the object does, since apply_by_type reads
    // the justification from it.
    s->page_relative = toggle_value("text_page_relative");
    if (voptionmenu *m = menu("text_just"))
        s->text_justification = voptionmenuGetSelection(m);
    free(s->font_name);
    s->font_name = strdup(td.current_font.c_str());
    const double size = read_real("text_size", 24.0);
    // Must come before apply_by_type: annot_text_set_size stores the size of a variable text as a
    // fraction of the page height or as a ground measure depending on page_flag. A size written
    // first would be in the wrong unit once the flag changed.
    if ((full || td.changed.page) && v->page_flag != s->page_relative)
        annot_object_set_page_relative(s, v, s->page_relative);
    apply_by_type(td, s, v, full, size);
    if ((v->type == VOBJ_TEXT || v->type == VOBJ_VTEXT) && !toggle_value("text_fixed_text")) {
        // The item's canvas rectangle is measured by drawing the text with its new style, so this
        // has to follow apply_by_type.
        const vrect r = measured_rect(s, v, c->bounds);
        // domain_change is held at 0 while the bounds are set, then put back so the caller's value
        // survives.
        const int keep = s->domain_change;
        s->domain_change = 0;
        annot_set_object_bounds(s, c, r);
        s->domain_change = keep;
    }
}

void set_items_active(bool on) {
    static const char *const texts[] = {"text_contents", "text_font_name", "text_size",
                                        "text_angle"};
    static const char *const others[] = {
        "text_font_chooser",  "text_height_list", "text_angle_list",     "text_just",
        "text_page_relative", "text_fixed_text",  "text_default_colour", "text_colour"};
    for (const char *n : texts) {
        if (vtextitem *t = text(n)) {
            vtextitemSetEditable(t, on ? 1 : 0);
            // Switching off also blanks the text items, so no style of an earlier selection stays
            // on view.
            if (!on)
                vtextitemSetText(t, "");
        }
        g_item_set_enabled(item(n), on);
    }
    for (const char *n : others)
        g_item_set_enabled(item(n), on);
    if (!on)
        set_text("text_type", "");
}

vbool close_hook(vwindow *) {
    annot_text_dialog_hide();
    return 0;
}

int command_handler(vcommand *c, vobject *) {
    return annot_text_command(vcommandGetSelector(c));
}

void fill_menu(const char *name, const double *values, int count, const char *format) {
    voptionmenu *m = menu(name);
    if (!m)
        return;
    vmenu *entries = vmenuCreate();
    // The blank first entry shifts the values so that an entry's number equals its position in the
    // table. With a count of 12 the menu holds the blank and positions 1 to 11.
    vmenuAppendItem(entries, vmenuItemCreate(""));
    for (int i = 1; i < count; i++) {
        char buf[32];
        snprintf(buf, sizeof buf, format, values[i]);
        vmenuAppendItem(entries, vmenuItemCreate(buf));
    }
    voptionmenuSetMenu(m, entries);
    voptionmenuSetSelection(m, 0);
}

void open_symbol_chooser() {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td)
        return;
    // The chooser is made on first use and kept in the window's object, so later calls just open
    // and raise it.
    if (!td->symbol_chooser)
        td->symbol_chooser = g_symbol_chooser_create(&annot_text_symbol_chosen, nullptr);
    if (!td->symbol_chooser)
        return;
    vdialogOpen(td->symbol_chooser);
    vwindowRaise(td->symbol_chooser);
}

// The item notifies test this before acting, so a notify that arrives while another window has the
// keyboard focus changes no object.
bool has_focus() {
    vdialog *dialog = AnnotTextDialog::the_dialog();
    return dialog && vwindowGetFocusWindow() == dialog;
}

} // namespace

// Looks for an exact match and gives 0, the blank entry, when there is none: among the sizes 24
// gives 8 and 13 gives 0. The last position also maps to 0 because it has no menu entry.
int annot_text_entry_of(const double values[13], double value) {
    for (int i = 0; i < 13; i++)
        if (values[i] == value)
            return i == 12 ? 0 : i;
    return 0;
}

std::string annot_text_size_text(double points) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.2lf", points);
    std::string s = buf;
    // Text without a decimal point, such as that of an infinite value, is returned whole, since
    // the loop below may strip zeros just after a point.
    if (s.find('.') == std::string::npos)
        return s;
    // Trims to the shortest form that keeps one decimal: "12.50" becomes "12.5", and "24.00"
    // shrinks to "24." and then gains a zero to read "24.0".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s += '0';
    return s;
}

double annot_text_normalised_angle(double degrees) {
    if (!std::isfinite(degrees))
        return 0;
    return degrees_within_turn(degrees);
}

// The caller must free the result. A null list gives an empty string, and no newline follows the
// last line, so splitting the result at newlines gives the same lines back.
char *annot_text_join_lines(const TextLine *first) {
    std::string joined;
    for (const TextLine *l = first; l; l = l->next) {
        if (l != first)
            joined += '\n';
        joined += l->text;
    }
    return strdup(joined.c_str());
}

// Does nothing unless the contents were edited in the window and the object is a text or variable
// text. The value must already be Latin-1.
void annot_text_set_lines(AnnotDataStruct *s, const char *text_value, VectorObject *o) {
    const AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td || !td->from_contents || !o || (o->type != VOBJ_TEXT && o->type != VOBJ_VTEXT))
        return;
    const int ct = s && s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    const char *p = text_value ? text_value : "";
    int line = 0;
    // Runs at least once, so empty contents still pass one empty line. Blank lines are kept:
    // "ab\n\ncd" gives "ab", "" and "cd", and a trailing newline gives a final empty line.
    do {
        const char *end = strchr(p, '\n');
        const std::string one = end ? std::string(p, end) : std::string(p);
        vs_string(o, ct, one.c_str(), line == 0 ? 0 : 1);
        line++;
        p = end ? end + 1 : nullptr;
    } while (p);
}

vdialog *annot_text_dialog() {
    return AnnotTextDialog::the_dialog();
}

int annot_text_dialog_applies() {
    const AnnotTextDialog *td = AnnotTextDialog::the();
    return td && td->applying ? 1 : 0;
}

// Builds the window once and returns at once if it exists. It does not show it;
// annot_text_dialog_update places and opens it. If the resource is not found no window object
// exists afterwards, so callers must check.
void annot_text_dialog_open() {
    if (AnnotTextDialog::the())
        return;
    g_vdialogGetDefaultClass(); // the class of the window, for its key notify
    vdialog *d = g_dialog_plus("annot_text_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s",
                      "Unable to open text style window.\nNot located in resource file.");
        return;
    }
    // The adoption has to precede the setup below, because item, text and menu find their items
    // through the adopted dialog.
    AnnotTextDialog &td = *AnnotTextDialog::adopt(d);
    g_window_place(d, nullptr, 6, 6);
    g_set_title_icon(d);
    g_set_icon(d, "Text", 0);
    vwindowSetTitle(d, "Text Style");
    fill_menu("text_height_list", annot_text_size_values, 12, "%.1lf");
    fill_menu("text_angle_list", annot_text_angle_values, 12, "%.1lf");
    if (voptionmenu *m = menu("text_just")) {
        vmenu *entries = vmenuCreate();
        for (const char *j : kJustifications)
            vmenuAppendItem(entries, vmenuItemCreate(j));
        voptionmenuSetMenu(m, entries);
        voptionmenuSetSelection(m, 0);
    }
    if (vdialogItem *contents = item("text_contents")) {
        vmenu *popup = vmenuCreate();
        vmenuItem *insert = vmenuItemCreate("Insert symbol...");
        // The popup entry carries the same tag as entry 8 of the command table, so picking it
        // arrives as command 8.
        vobjectSetTag(insert, vnameInternGlobal("text_insert_symbol"));
        vmenuAppendItem(popup, insert);
        vdialogItemSetPopupMenu(contents, popup);
        vdialogItemSetNotify(contents, &annot_text_contents_notify);
    }
    // The table below keeps the addresses of these names, so both are static and outlive this
    // call. Each name's position is the command number that annot_text_command switches on, so the
    // two must be changed together.
    static vname names[10] = {
        vnameInternGlobal("text_close"),          vnameInternGlobal("text_help"),
        vnameInternGlobal("text_height_list"),    vnameInternGlobal("text_angle_list"),
        vnameInternGlobal("text_page_relative"),  vnameInternGlobal("text_fixed_text"),
        vnameInternGlobal("text_default_colour"), vnameInternGlobal("text_font_chooser"),
        vnameInternGlobal("text_insert_symbol"),  vnameInternGlobal("text_just")};
    static const g_command_entry table[] = {{&names[0], 0, 0}, {&names[1], 1, 0}, {&names[2], 2, 0},
                                            {&names[3], 3, 0}, {&names[4], 4, 0}, {&names[5], 5, 0},
                                            {&names[6], 6, 0}, {&names[7], 7, 0}, {&names[8], 8, 0},
                                            {&names[9], 9, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, &command_handler);
    vwindowSetCloseHook(d, &close_hook);
    if (vobjectIsKindOf(d, g_vdialogGetDefaultClass()))
        g_vdialog_set_key_down_notify(d, &annot_text_key_down);
    if (vdialogItem *f = item("text_font_name"))
        vdialogItemSetNotify(f, &annot_text_font_notify);
    // Both items share one notify, which tells them apart by comparing the item it is given with
    // text_size.
    for (const char *n : {"text_size", "text_angle"})
        if (vdialogItem *i = item(n))
            vdialogItemSetNotify(i, &annot_text_list_notify);
    font_name_list(&td.font_names, &td.font_count);
    for (const char *n : {"text_size", "text_angle"})
        if (vtextitem *t = text(n))
            vtextitemSetJustification(t, vfontJUSTIFY_RIGHT);
    colour_show(td);
    tie_colour_chooser(td);
}

void annot_text_dialog_update(AnnotDataStruct *s, VectorObject *o) {
    // Asked by the editor's selection and palette: the dialog styles the current window's texts.
    DestStruct *current = app_current_window();
    if (!current) {
        g_pop_warning(nullptr, "Current window is not annotation destination");
        return;
    }
    // With no state, or with pending action 1 or 2, the window is left exactly as it is.
    if (!s || s->pending_action == 1 || s->pending_action == 2)
        return;
    annot_text_dialog_open();
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td)
        return;
    vdialog *dialog = td->dialog;
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    // Placement happens just when the window is closed, so one that is already open stays where
    // the user moved it.
    if (!vwindowIsOpen(dialog)) {
        // Over the image window whose texts it styles, within the screen, and in front of it
        // with the keyboard focus.
        if (vdialog *window = current->canvas ? current->canvas->window : nullptr) {
            vrect r = *vwindowGetRect(dialog);
            vrectPlace(&r, vwindowGetRect(window), vrectPLACE_CENTER, vrectPLACE_CENTER);
            const vrect *screen = vwindowGetRect(vwindowGetRoot());
            // Clamped to the right edge first and the left edge last, so a window wider than the
            // screen keeps its left side visible. On a screen 1920 wide starting at 0, a window
            // 400 wide centred to x = 1700 moves to 1520.
            r.x = static_cast<short>(
                std::max<int>(screen->x, std::min<int>(r.x, screen->x + screen->w - r.w)));
            r.y = static_cast<short>(
                std::max<int>(screen->y, std::min<int>(r.y, screen->y + screen->h - r.h)));
            vwindowSetRect(dialog, &r);
            vwindowSetLeader(dialog, window);
        }
        vdialogOpen(dialog);
        vwindowRaise(dialog);
    }
    // Enables the items and allows applies before anything is filled in.
    annot_text_dialog_clear(1);
    vdomainObjectSet *set = selected_set(s);
    const int n = set ? static_cast<int>(set->objects.size()) : 0;
    // The annotation object is fetched before the set is destroyed. It belongs to the canvas
    // item's data and not to the set, so the pointer remains usable.
    VectorObject *one = n == 1 ? object_of(set->objects[0]) : nullptr;
    if (set)
        vdomainDestroyObjectSet(set);
    td->selected_count = n;
    // The object passed by the caller is a fallback for a single selected item that yields none of
    // its own.
    if (n == 1 && (one || o)) {
        fill_one(*td, s, one ? one : o);
    } else if (n > 1) {
        fill_from_state(*td, s);
        set_text("text_type", "multiple objects");
        show_angle(s->text_rotation);
        select_entry("text_angle_list",
                     annot_text_entry_of(annot_text_angle_values, s->text_rotation));
        set_text("text_contents", "");
    } else {
        fill_from_state(*td, s);
        set_text("text_type", "");
        set_toggle("text_fixed_text", 0);
        show_angle(s->text_rotation);
    }
    // The values just shown become the baseline, and later edits are flagged against them.
    td->changed = {};
}

// Despite the name, a nonzero flag enables the items and turns applying on. Zero disables and
// blanks them and makes annot_text_apply do nothing.
void annot_text_dialog_clear(int flag) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td)
        return;
    set_items_active(flag != 0);
    td->applying = flag != 0;
}

void annot_text_apply() {
    // At the dialog's own commands: the palette's state must still be the current window's.
    AnnotDataStruct *s = annot_current();
    DestStruct *current = app_current_window();
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td || !td->applying || !s || !current || s->dest != current || !s->domain)
        return;
    vdomainObjectSet *set = selected_set(s);
    if (!set || set->objects.empty()) {
        if (set)
            vdomainDestroyObjectSet(set);
        // With nothing selected the typed contents are dropped, so they cannot land in an object
        // that is selected later.
        td->from_contents = false;
        return;
    }
    for (int i = 0; i < 3; i++)
        s->style_colour[i] = static_cast<int16_t>(td->window_colour[i]);
    // Stored in the state before the loop because apply_by_type copies the rotation from there. A
    // blank or non-numeric angle counts as 0.
    s->text_rotation = static_cast<float>(annot_text_normalised_angle(read_real("text_angle", 0)));
    const int count = static_cast<int>(set->objects.size());
    vrect area{0, 0, 0, 0};
    bool first = true;
    for (vdomainObject *c : set->objects) {
        // Checked again for each object, and objects already changed keep their new style when the
        // loop stops early.
        if (s->pending_action != 0)
            break;
        VectorObject *v = object_of(c);
        if (!v)
            continue;
        if (count == 1)
            set_text("text_type",
                     v->type >= 0 && v->type <= 11 ? annot_object_type_names[v->type] : "");
        // Copied by value because apply_object may replace the item's bounds.
        const vrect before = c->bounds;
        apply_object(*td, s, c, v, count);
        // The area grows to cover the old and the new rectangle of each object, so a text that
        // shrank or turned is also repainted where it used to be.
        if (first)
            area = before;
        else
            vrectUnion(&area, &before, &area);
        vrectUnion(&area, &c->bounds, &area);
        first = false;
    }
    vdomainDestroyObjectSet(set);
    td->from_contents = false;
    // Negative insets enlarge the area by 4 on every side.
    vrectInset(&area, -4, -4, &area);
    if (s->view)
        vdomainviewInvalRect(s->view, &area, 0);
    annot_selection_marks_refresh(s);
    s->modified = 1;
    td->changed = {};
    // Must be set before the notice goes out, so that annot_text_changed_cb finds it if the notice
    // leads there.
    td->ignore_next = true;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Closes the windows without discarding the window's object, so its font, colour and choosers are
// still there when it is shown again.
void annot_text_dialog_hide() {
    const AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td)
        return;
    if (vwindowIsOpen(td->dialog))
        vdialogClose(td->dialog);
    if (td->symbol_chooser && vwindowIsOpen(td->symbol_chooser))
        vdialogClose(td->symbol_chooser);
}

void annot_text_changed_cb() {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!td)
        return;
    if (td->ignore_next) {
        td->ignore_next = false;
        return;
    }
    AnnotDataStruct *s = annot_current();
    vdialog *dialog = td->dialog;
    // A closed or iconified window is not refilled, since annot_text_dialog_update would otherwise
    // open it or bring it back.
    if (s && vwindowIsOpen(dialog) && !vwindowIsIconified(dialog))
        annot_text_dialog_update(s, s->current_object);
}

void annot_text_contents_notify(vdialogItem *, vevent *, int code) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (code != vnotifyTEXT_CHANGED || !td || !has_focus())
        return;
    // Every text change is applied at once, without waiting for a commit. The flag has to be set
    // first or annot_text_set_lines would ignore the new contents.
    td->from_contents = true;
    annot_text_apply();
}

void annot_text_font_notify(vdialogItem *i, vevent *, int code) {
    auto *t = dynamic_cast<vtextitem *>(i);
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (code != vnotifyCOMMIT || !t || !td || !has_focus())
        return;
    const std::string typed = latin1_of_utf8(vtextitemGetText(t));
    std::string shown = td->current_font;
    for (const char *prefix : {"TrueType:", "PSBitmap:"})
        if (shown.rfind(prefix, 0) == 0)
            shown.erase(0, strlen(prefix));
    // Compared without the prefix so that committing an untouched name keeps the full one. With
    // "TrueType:Sans" current and "Sans" shown, storing the typed text would lose the prefix.
    if (typed == shown)
        return;
    td->current_font = typed;
    td->changed.font = true;
    annot_text_apply();
}

void annot_text_list_notify(vdialogItem *i, vevent *, int code) {
    auto *t = dynamic_cast<vtextitem *>(i);
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (code != vnotifyCOMMIT || !t || !td || !has_focus())
        return;
    const bool size = t == text("text_size");
    // Text that is not a number counts as 1.0, which is in neither table, so the menu falls back
    // to its blank entry.
    const double value = g_text_is_float(t) ? g_get_as_float(t, 1.0) : 1.0;
    select_entry(
        size ? "text_height_list" : "text_angle_list",
        annot_text_entry_of(size ? annot_text_size_values : annot_text_angle_values, value));
    (size ? td->changed.size : td->changed.angle) = true;
    annot_text_apply();
}

void annot_text_just_notify(vdialogItem *, vevent *, int code) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    // Two codes are accepted, and the item is never used, which lets command 9 call this with null
    // arguments.
    if (!td || (code != vnotifyVALUE && code != vnotifyACTIVATE))
        return;
    td->changed.just = true;
    annot_text_apply();
}

int annot_text_command(int command) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    // Without a window, commands 0 to 9 are still reported as handled although nothing is done.
    if (!td)
        return command >= 0 && command <= 9 ? 1 : 0;
    Changed &changed = td->changed;
    switch (command) {
    case 0:
        annot_text_dialog_hide();
        return 1;
    case 1:
        g_ksm_help(nullptr, "ANNOT_TEXT");
        return 1;
    case 2:
    case 3: {
        const bool size = command == 2;
        voptionmenu *m = menu(size ? "text_height_list" : "text_angle_list");
        const int entry = m ? voptionmenuGetSelection(m) : 0;
        // The blank entry leaves the typed value alone. Any other is copied into the text item,
        // entry 4 of the sizes as "12.0", because the apply reads the item and not the menu.
        if (entry > 0 && entry <= 11) {
            char buf[32];
            snprintf(buf, sizeof buf, "%.1lf",
                     (size ? annot_text_size_values : annot_text_angle_values)[entry]);
            set_text(size ? "text_size" : "text_angle", buf);
        }
        (size ? changed.size : changed.angle) = true;
        annot_text_apply();
        return 1;
    }
    case 4:
        changed.page = true;
        annot_text_apply();
        return 1;
    case 5:
        changed.fixed = true;
        annot_text_apply();
        return 1;
    case 6:
        if (toggle_value("text_default_colour")) {
            // Ticking the toggle clears the colour in the window and in the state. Clearing it
            // leaves the last colour in place, and both cases go on to an apply.
            td->window_colour[0] = td->window_colour[1] = td->window_colour[2] = -1;
            if (AnnotDataStruct *s = annot_current())
                s->style_colour[0] = s->style_colour[1] = s->style_colour[2] = -1;
            colour_show(*td);
        }
        changed.colour = true;
        annot_text_apply();
        return 1;
    case 7:
        if (!td->font_chooser)
            td->font_chooser = g_fontchsr_create("Font Chooser", &annot_text_font_chosen, nullptr);
        if (td->font_chooser)
            g_fontchsr_open(td->font_chooser, KSVEC_get_vector_default_font_name());
        return 1;
    case 8:
        annot_text_insert_symbol_cb();
        return 1;
    case 9:
        annot_text_just_notify(nullptr, nullptr, vnotifyVALUE);
        return 1;
    default:
        return 0;
    }
}

void annot_text_symbol_chosen(vdialog *, const char *symbol, void *) {
    vtextitem *t = text("text_contents");
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!t || !td || !symbol || !*symbol)
        return;
    // Replaces the selected part of the contents. The symbol is Latin-1 while the text item holds
    // UTF-8, hence the conversion.
    vtextitemReplaceSelection(t, utf8_of_latin1(symbol).c_str());
    // Set here as well as in the contents notify, which returns early while the chooser and not
    // this window has the focus.
    td->from_contents = true;
    annot_text_apply();
}

void annot_text_font_chosen(vdialog *, const char *font, void *) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!font || !td)
        return;
    // Also stores the name in current_font, from which the apply copies it to the objects.
    show_font(*td, font);
    td->changed.font = true;
    annot_text_apply();
}

void annot_text_colour_chosen(const vcolor *colour, void *) {
    AnnotTextDialog *td = AnnotTextDialog::the();
    if (!colour || !td)
        return;
    // Reduces the kit's 0..65535 to 0..255, the reverse of to_kit: 65535 gives 255 and 32896 gives
    // 128, with any remainder dropped.
    td->window_colour[0] = colour->r / 257;
    td->window_colour[1] = colour->g / 257;
    td->window_colour[2] = colour->b / 257;
    colour_show(*td);
    td->changed.colour = true;
    annot_text_apply();
}

// Control+I in the window opens the symbol chooser.
void annot_text_key_down(vdialog *, vevent *event) {
    if (event && (event->modifiers & vkeyCONTROL) && (event->key == 'i' || event->key == 'I'))
        open_symbol_chooser();
}

void annot_text_insert_symbol_cb() {
    open_symbol_chooser();
}
