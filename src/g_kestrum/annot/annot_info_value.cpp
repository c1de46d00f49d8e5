// The INFO values of coverage features: their tables, record numbers, formatting, checking and
// storing.
#include "annot_info_value.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using kestrum::text::format_text;
using kestrum::text::trim_space;

// Field widths beyond what a row can show are limited, so that a damaged table cannot ask for
// huge texts.
int width_of(int w) {
    return w < 0 ? 0 : (w > 4096 ? 4096 : w);
}
int decimals_of(int d) {
    return d < 0 ? 0 : (d > 64 ? 64 : d);
}

// Record numbers start at 1, so slot 0 is refused. The upper end is not tested here: callers must
// pass a record that the item's values hold.
bool slot_ok(const ArcInfoField *item, int record) {
    return item && item->values && record >= 1;
}

} // namespace

// On false the two outputs are left untouched, so callers must test the result or preset them. The
// items stay the coverage's own and must not be freed by the caller.
bool annot_info_table(const ArcCoverage *c, int kind, ArcInfoField **items, int *count) {
    if (!c)
        return false;
    if (kind == 12 && c->aat_present) {
        *items = c->aat_items;
        *count = c->aat_item_count;
        return true;
    }
    // Label points and polygons share one table, the PAT.
    if ((kind == 13 || kind == 14) && c->pat_present) {
        *items = c->pat_items;
        *count = c->pat_item_count;
        return true;
    }
    return false;
}

// Finds the feature by its address, not its contents, so the pointer must point into the
// coverage's current array. A pointer kept from before the array moved is not found and gives -1.
int annot_info_record_number(const ArcCoverage *c, int kind, const void *feature) {
    if (!c || !feature)
        return -1;
    if (kind == 12) {
        for (int k = 1; c->arcs && k <= c->arc_count; k++)
            if (&c->arcs[k] == feature)
                return k;
    } else if (kind == 13) {
        for (int k = 1; c->labels && k <= c->lab_count; k++)
            if (&c->labels[k] == feature)
                return k;
    } else if (kind == 14) {
        for (int k = 1; c->polygons && k <= c->pal_count; k++)
            if (&c->polygons[k] == feature)
                return c->lab_count >= 1 ? k + 1 : k;
    }
    return -1;
}

std::string format_info_value(const ArcInfoField *item, int record, int mode) {
    if (!item || item->type < 1 || item->type > 6)
        return {};
    const char *name = item->name ? item->name : "";
    // The label needs no value, so it is answered before the slot is checked. Mode 1 therefore
    // works with a record of 0 or an item without values.
    if (mode == 1)
        return format_text("%s:", name);
    // Without a slot the value alone is empty, while the combined text still shows the name with
    // empty quotes, such as "AREA:''".
    if (!slot_ok(item, record))
        return mode == 2 ? std::string() : format_text("%s:''", name);
    const ArcInfoValue &v = item->values[record];
    const int w = width_of(item->output_width), d = decimals_of(item->decimals);
    switch (item->type) {
    case 5:
        // Numbers are padded on the left: 42 at output width 5 becomes three spaces and "42".
        // Texts, handled in the default case, are padded on the right. The width is a minimum, so
        // a longer value is not cut.
        return mode == 2 ? format_text("%*d", w, v.integer)
                         : format_text("%s:%*d", name, w, v.integer);
    case 6:
        return mode == 2 ? format_text("%*.*f", w, d, v.real)
                         : format_text("%s:%*.*f", name, w, d, v.real);
    default:
        if (!v.text)
            return mode == 2 ? std::string() : format_text("%s:''", name);
        return mode == 2 ? format_text("%-*s", w, v.text) : format_text("%s:%-*s", name, w, v.text);
    }
}

// Makes one pass from left to right. A variable's value is appended as it is and not scanned
// again, so a '$' inside it stays a plain character.
std::string annot_info_expand(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '$') {
            out += text[i];
            continue;
        }
        size_t j = i + 1;
        const bool braced = j < text.size() && text[j] == '{';
        if (braced)
            j++;
        const size_t start = j;
        while (j < text.size() && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
            j++;
        // With no name after the '$', or a brace that is not closed, just the '$' is copied. The
        // scan goes on at the next character, so "${HOME" comes out unchanged.
        if (j == start || (braced && (j >= text.size() || text[j] != '}'))) {
            out += '$';
            continue;
        }
        const std::string name = text.substr(start, j - start);
        if (const char *value = getenv(name.c_str()))
            out += value;
        // The loop's own step adds one, so i is left on the last character used: the closing
        // brace, or the last letter of a name without braces.
        i = braced ? j : j - 1;
    }
    return out;
}

AnnotInfoCheck annot_info_check(const ArcInfoField *item, const std::string &typed) {
    AnnotInfoCheck r{true, typed, {}};
    if (!item)
        return r;
    // Expansion comes before trimming, so spaces at either end of a variable's value are removed
    // too. The length test below counts this text, not what was typed.
    const std::string text = trim_space(annot_info_expand(typed));
    const int w = width_of(item->output_width);
    switch (item->type) {
    case 1:
    case 2:
        // The limit is inclusive: at a width of 8, eight characters pass and nine are refused with
        // a warning. The shown text stays as typed in both cases.
        if (static_cast<int>(text.size()) > item->width) {
            r.accepted = false;
            r.warning =
                item->type == 1
                    ? format_text("The ARC/INFO date value entered is invalid for this field.\n"
                                  "\"%s\"\nResetting to the last valid date.\n\nDate fields "
                                  "must be in the form \"19870223\" which is 23rd Feb 1987 and "
                                  "must be %d characters or less",
                                  text.c_str(), item->width)
                    : format_text("The ARC/INFO string value entered is invalid for this "
                                  "field.\n\"%s\"\nResetting to the last valid value.\n\nThe "
                                  "string must be %d characters or less.",
                                  text.c_str(), item->width);
        }
        break;
    case 3:
    case 5: {
        // Numbers are not refused. Reading stops at the first character that does not fit, so
        // "12abc" is shown as 12 and "abc" as 0.
        const int v = static_cast<int>(strtol(text.c_str(), nullptr, 10));
        r.shown = item->type == 3 ? format_text("%-*d", w, v) : format_text("%*d", w, v);
        break;
    }
    case 4:
    case 6: {
        const double v = strtod(text.c_str(), nullptr);
        r.shown = item->type == 4 ? format_text("%-*lf", w, v) : format_text("%*lf", w, v);
        break;
    }
    default:
        break;
    }
    return r;
}

// Writes straight into the table's slot and does not repeat the length test of annot_info_check,
// so a caller that wants the limit kept must check first. An unusable slot stores nothing and
// gives an empty text.
std::string annot_info_store(ArcInfoField *item, int record, const std::string &typed) {
    if (!slot_ok(item, record))
        return {};
    const std::string text = trim_space(annot_info_expand(typed));
    ArcInfoValue &v = item->values[record];
    switch (item->type) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Types 1 to 4 are held as text, ASCII numbers included. The slot owns its string, so the
        // old one is released before the new copy takes its place.
        safe_free(v.text);
        v.text = strsave(text.c_str());
        break;
    case 5:
        v.integer = static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
        break;
    case 6:
        v.real = strtod(text.c_str(), nullptr);
        break;
    default:
        break;
    }
    return format_info_value(item, record, 0);
}

std::string annot_info_summary(const ArcCoverage *c, int kind, int record) {
    ArcInfoField *items = nullptr;
    int count = 0;
    std::string out;
    if (!annot_info_table(c, kind, &items, &count))
        return out;
    // The items pointer is tested as well as the count, so a table marked present but without
    // items gives an empty summary.
    for (int i = 0; i < count && items; i++)
        out += format_info_value(&items[i], record, 0);
    return out;
}

AnnotInfoNewField annot_info_new_field(int type, int w, int p) {
    AnnotInfoNewField f{0, 0, -1, false};
    // A value below the lowest gives the default, not the lowest, and one above the highest is cut
    // to it. For a character field, 0 gives 12 and 400 gives 320.
    auto limited = [](int v, int low, int dflt, int high) {
        return v < low ? dflt : std::min(v, high);
    };
    switch (type) {
    case 1:
        f.width = f.output_width = 8;
        break;
    case 2:
        f.too_wide = w > 320;
        f.width = f.output_width = limited(w, 1, 12, 320);
        break;
    case 3:
    case 4:
        f.width = f.output_width = limited(w, 1, 12, 16);
        break;
    case 5:
        // The stored width of the binary types is fixed at 4 or 8, and the entered width changes
        // the output width alone.
        f.width = 4;
        f.output_width = limited(w, 1, 6, 16);
        break;
    case 6:
        f.width = 8;
        f.output_width = limited(w, 1, 12, 18);
        // An entered precision of 1 or more is used as it is. Otherwise it follows the output
        // width after limiting: width 15 gives 5 decimals, width 12 gives 3.
        f.decimals = p >= 1 ? p : (f.output_width > 12 ? 5 : 3);
        break;
    default:
        break;
    }
    return f;
}

// Null counts as empty, and 16 characters still pass. The texts are constants that the caller must
// not free.
const char *annot_info_field_name_problem(const char *name) {
    const size_t n = name ? strlen(name) : 0;
    if (n == 0)
        return "The field name specified was empty.\nYou must specify a valid field for addition. "
               "Valid field names are alphanumeric 16 characters or less.";
    if (n > 16)
        return "The field name specified was too large.\nYou must specify a valid field for "
               "addition. Valid field names are alphanumeric 16 characters or less.";
    return nullptr;
}

const char *annot_info_type_text(int type) {
    static const char *const texts[7] = {
        nullptr,         "Date Field",           "Character String",
        "ASCII Integer", "ASCII Floating Point", "4 Byte Integer",
        "8 Byte Integer"};
    return type >= 1 && type <= 6 ? texts[type] : nullptr;
}
