// Text items read and written as numbers, texts and lengths with units; items forced to a
// number, checked when the focus leaves them.
#include "ksmguig/text_values.h"

#include "glue_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/strings.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/resources.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr std::size_t kTextBuffer = 4096;
constexpr std::size_t kFloatBuffer = 1024;

struct Unit {
    const char *name;
    double per_inch; // the value is divided by it
};
const Unit kUnits[] = {{"in", 1.0},  {"\"", 1.0},  {"''", 1.0},   {"pt", 72.0},
                       {"cm", 2.54}, {"mm", 25.4}, {"m", 0.0254}, {"km", 0.0000254}};

// The records this library attached; item data of any other kind is never freed here.
std::set<const void *> &force_records() {
    static auto *s = new std::set<const void *>;
    return *s;
}

vtextitem *text_item(vdialogItem *item) {
    return dynamic_cast<vtextitem *>(item);
}

std::string int_text(int v) {
    return ksmguig::format_text("%d", v);
}

// A double in fixed-point decimal with the fewest digits after the point (at least one) that
// read back as the same value.
std::string default_float_text(double v) {
    for (int digits = 1; digits <= 17; ++digits) {
        std::string s = ksmguig::format_text("%.*f", digits, v);
        if (std::strtod(s.c_str(), nullptr) == v)
            return s;
    }
    return ksmguig::format_text("%.17f", v);
}

std::string float_text(double v, int precision) {
    return precision < 0 ? default_float_text(v) : ksmguig::format_text("%.*f", precision, v);
}

bool parse_int(vtextitem *item, int *out) {
    long v = 0;
    if (!vexFrame([&] { v = vtextitemGetTextAsInt(item); }) || v < INT_MIN || v > INT_MAX)
        return false;
    *out = int(v);
    return true;
}

char *copy_text(vtextitem *item, bool expand) {
    if (!item)
        return nullptr;
    const char *text = vtextitemGetText(item);
    char *result = expand ? KSS_expand_env_vars(text) : strsave(text);
    if (result && vobjectIsKindOf(item, g_autoReposGetClass()))
        KSM_convert_to_native_sep(result);
    return result;
}

g_text_force_info *force_record(vdialogItem *item) {
    void *data = vdialogItemGetData(item);
    return force_records().count(data) ? static_cast<g_text_force_info *>(data) : nullptr;
}

// Acts when the focus leaves the item for another item of its own dialog.
bool check_wanted(vdialogItem *item, int code) {
    return code == vnotifyCOMMIT && item->dialog && vwindowGetFocusWindow() == item->dialog;
}

// The checker of a forced item: the stored value becomes what the text reads as (a text that
// does not read leaves the last good value), then the caller's notify runs.
template <bool Integer> void checker(vdialogItem *item, vevent *ev, int code) {
    if (!check_wanted(item, code))
        return;
    g_text_force_info *rec = force_record(item);
    if (!rec)
        return;
    if constexpr (Integer)
        rec->ivalue = g_get_as_int(text_item(item), rec->ivalue);
    else
        rec->fvalue = g_get_as_float(text_item(item), rec->fvalue);
    if (rec->notify)
        rec->notify(item, ev, vnotifyCOMMIT, rec->client_data);
}

void force(vtextitem *item, g_text_force_info values, const std::string &text,
           vdialogItemNotify check) {
    auto *rec = static_cast<g_text_force_info *>(malloc_or_die(sizeof(g_text_force_info)));
    *rec = values;
    void *old = vdialogItemGetData(item);
    if (old && force_records().erase(old))
        safe_free(old);
    force_records().insert(rec);
    vdialogItemSetData(item, rec);
    vtextitemSetText(item, text.c_str());
    vdialogItemSetNotify(item, check);
}

} // namespace

char *g_get_text_expand_textitem(vtextitem *item) {
    return copy_text(item, true);
}

char *g_get_text_expand(vdialog *dialog, const char *name) {
    return copy_text(text_item(g_item_plus(dialog, name, __FILE__, __LINE__)), true);
}

char *g_get_text_textitem_function(vtextitem *item) {
    return copy_text(item, false);
}

char *g_get_text_function(vdialog *dialog, const char *name) {
    return copy_text(text_item(g_item_plus(dialog, name, __FILE__, __LINE__)), false);
}

char *g_get_text_function_recurse(vdialog *container, const char *name) {
    return copy_text(text_item(g_item_recurse_plus(container, name, __FILE__, __LINE__)), false);
}

int g_get_as_int(vtextitem *item, int dflt) {
    int v = 0;
    if (parse_int(item, &v))
        return v;
    vtextitemSetText(item, int_text(dflt).c_str());
    return dflt;
}

int g_text_is_int(vtextitem *item) {
    int v = 0;
    return item && parse_int(item, &v) ? 1 : 0;
}

double g_get_as_float(vtextitem *item, double) {
    std::string text(vtextitemGetText(item));
    if (text.size() > kFloatBuffer - 1)
        text.resize(kFloatBuffer - 1);
    return std::atof(text.c_str());
}

int g_text_is_float(vtextitem *item) {
    return item && vexFrame([&] { vtextitemGetTextAsFloat(item); }) ? 1 : 0;
}

char *g_get_as_text(vtextitem *item, const char *) {
    auto *buf = static_cast<char *>(malloc_or_die(kTextBuffer));
    std::strncpy(buf, vtextitemGetText(item), kTextBuffer - 1);
    buf[kTextBuffer - 1] = '\0';
    return buf;
}

int g_text_is_text(vtextitem *item) {
    return item ? 1 : 0;
}

void g_text_force_int(vtextitem *item, int value, g_text_force_notify notify, void *client_data) {
    force(item, {value, 0.0, notify, client_data}, int_text(value), &checker<true>);
}

void g_text_force_float(vtextitem *item, double value, g_text_force_notify notify,
                        void *client_data) {
    force(item, {0, value, notify, client_data}, float_text(value, -1), &checker<false>);
}

void g_text_force_float_with_precision(vtextitem *item, double value, int digits,
                                       g_text_force_notify notify, void *client_data) {
    force(item, {0, value, notify, client_data}, float_text(value, digits), &checker<false>);
}

void g_set_as_int(vtextitem *item, int value) {
    vtextitemSetText(item, int_text(value).c_str());
}

void g_set_as_float(vtextitem *item, double value, int precision) {
    vtextitemSetText(item, float_text(value, precision).c_str());
}

double g_get_val_with_units(vtextitem *item, char **units_out) {
    std::string text(vtextitemGetText(item));
    char *end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    char *units = strsave(end);
    KSS_stripblanks(units);
    if (std::strlen(units) > 2) {
        units[2] = '\0';
        KSS_stripblanks(units);
    }
    if (!*units) {
        safe_free(units);
        if (units_out)
            *units_out = nullptr;
        return value;
    }
    double result = value;
    bool known = false;
    for (const Unit &u : kUnits)
        if (KSS_strcasecmp(units, u.name) == 0) {
            result = value / u.per_inch;
            known = true;
            break;
        }
    if (!known)
        ksm_message_box(kestrum::text::format_text(
                            "Unknown units string '%s' entered.\nValid units are: in \" '' pt mm "
                            "cm m km\nPlease try again.",
                            units)
                            .c_str(),
                        nullptr, 0);
    if (units_out)
        *units_out = units;
    else
        safe_free(units);
    return result;
}

void g_fix_textitems(vdialog *) {
    // The toolkit's text items share no default text style that one change would alter for
    // all of them: each item's look is its own already, so there is nothing to separate.
}
