// The preference store over the registry store: one value per name under the current version's
// key, text values read with fallbacks to earlier versions' keys. Nothing is cached, except the
// saves of an open batch, which are held until it closes.
#include "ksmguig/prefs.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/platform/text.h"
#include "pref_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Text and binary saves all pass through write_value, which writes to the current version's key at
// once or, while a batch is open, queues the save in batch.saves. Loads ask held_save first, so
// the program sees its own queued saves, and then go to the store: text through read_text over all
// version keys, binary data over the shorter kBinaryKeys. Since saves go only to the current key,
// a value from an earlier version keeps being found until a new save hides it. The batch is plain
// shared state without a lock.
constexpr const char *kWriteKey = "Software\\Nordvane Imaging\\Kestrum 7.1";
// text_keys() builds its names from these numbers, while kWriteKey and the first of kBinaryKeys
// spell the version out. All must change together, or loads would not look where saves go.
constexpr int kMajor = 7, kMinor = 1;

// The keys text values are read from: 7.1, 7.0, then 6.9 down to 6.0.
const std::vector<std::string> &text_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int major = kMajor; major >= 6; --major)
            for (int minor = major == kMajor ? kMinor : 9; minor >= 0; --minor)
                k.push_back(kestrum::text::format_text("Software\\Nordvane Imaging\\%s %d.%d",
                                                       "Kestrum", major, minor));
        return k;
    }();
    return keys;
}

const char *const kBinaryKeys[] = {"Software\\Nordvane Imaging\\Kestrum 7.1",
                                   "Software\\Nordvane Imaging\\Kestrum 6.2",
                                   "Software\\Nordvane Imaging\\Kestrum 6.0"};

// The saves of the open batch, in the order they were made, with the text a failure shows.
struct HeldSave {
    // Name, data and message text are copies, because the caller's buffers may be gone by the time
    // the batch closes.
    std::string name;
    std::uint32_t type;
    std::string bytes;
    std::string shown;
};
struct Batch {
    int depth = 0;
    std::vector<HeldSave> saves;
};
Batch batch;

// The latest held save of a value (names compare without regard to case, as the store's do).
const HeldSave *held_save(const char *name) {
    // Searching from the end lets the newest of several saves of one name win; the older ones stay
    // queued and are still written. The pointer returned is good only until the next save or the
    // end of the batch, as either can move the vector's contents.
    for (auto it = batch.saves.rbegin(); it != batch.saves.rend(); ++it)
        if (KSS_strcasecmp(it->name.c_str(), name ? name : "") == 0)
            return &*it;
    return nullptr;
}

void report_key_failure(const char *name, const char *shown) {
    ksm_message_box(kestrum::text::format_text(
                        "Could not set preference key %s value %s in registry", name, shown)
                        .c_str(),
                    "Kestrum", KSM_MB_ICONERROR);
}

// The text of a value: the first key of the read order that holds it, from one reading of the
// store.
std::optional<std::string> read_text(const char *name) {
    // These pointers refer to the strings inside text_keys(), which stay valid because that list
    // is built once and never changed.
    static const std::vector<const char *> paths = [] {
        std::vector<const char *> p;
        for (const std::string &k : text_keys())
            p.push_back(k.c_str());
        return p;
    }();
    if (const HeldSave *h = held_save(name)) {
        // write_text stores the terminating zero as well, so "12" is held as three bytes and cut
        // back to two here.
        std::string v = h->bytes;
        v.resize(std::string(v.c_str()).size());
        return v;
    }
    std::string v;
    if (ksm_reg_query_first_value(KSM_HKEY_CURRENT_USER, paths.data(), int(paths.size()), name,
                                  nullptr, &v) < 0)
        return std::nullopt;
    // Stored with its terminating zero; the text ends at the first one.
    v.resize(std::string(v.c_str()).size());
    return v;
}

bool write_value(const char *name, std::uint32_t type, const void *data, std::uint32_t size,
                 const char *shown) {
    // Success here means only that the save was queued; a failure to write it shows up in the
    // result of g_prefs_end_batch.
    if (batch.depth > 0) {
        batch.saves.push_back({name ? name : "", type,
                               std::string(static_cast<const char *>(data), data ? size : 0),
                               shown ? shown : ""});
        return true;
    }
    ksm_regkey *key = nullptr;
    // Failing to open the key shows a message; failing to set the value is reported by the result
    // alone.
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, kWriteKey, &key) != 0) {
        report_key_failure(name, shown);
        return false;
    }
    int err = ksm_reg_set_value(key, name, type, data, size);
    ksm_reg_close_key(key);
    return err == 0;
}

bool write_text(const char *name, const std::string &text) {
    return write_value(name, KSM_REG_SZ, text.c_str(), std::uint32_t(text.size() + 1),
                       text.c_str());
}

} // namespace

int g_save_string_pref(const char *name, const char *text) {
    // A null text is stored as an empty one. It does not remove the value, so later loads give ""
    // and not their default.
    return write_text(name, text ? text : "") ? 1 : 0;
}
int g_save_string_app_pref(const char *name, const char *text, const char *) {
    return g_save_string_pref(name, text);
}
char *g_load_string_pref(const char *name, const char *dflt) {
    auto v = read_text(name);
    return strsave(v ? v->c_str() : dflt);
}
char *g_load_string_app_pref(const char *name, const char *dflt, const char *) {
    return g_load_string_pref(name, dflt);
}

int g_save_int_pref(const char *name, int value) {
    // -1 is written as "4294967295", which pref_parse_int turns back into -1.
    return write_text(name, kestrum::text::format_text("%u", unsigned(value))) ? 1 : 0;
}
int g_save_int_app_pref(const char *name, int value, const char *) {
    return g_save_int_pref(name, value);
}
int g_load_int_pref(const char *name, int dflt) {
    auto v = read_text(name);
    // The default serves only when no value is stored; a stored text without digits loads as 0.
    return v ? ksmguig::pref_parse_int(v->c_str()) : dflt;
}
int g_load_int_app_pref(const char *name, int dflt, const char *) {
    return g_load_int_pref(name, dflt);
}

int g_save_double_pref(const char *name, double value) {
    // Fixed-point with 17 decimals keeps every value from about 1e-3 up, but a smaller one loses
    // its digits (1e-20 would read back as 0): such a value is written in exponent form, which
    // the same C conversion reads.
    std::string text = kestrum::text::format_text("%.17lf", value);
    // Reading the text back shows whether digits were lost; 17 significant digits restore any
    // finite double. Infinities and NaN skip the test, as NaN would compare unequal even to
    // itself.
    if (std::isfinite(value) && std::strtod(text.c_str(), nullptr) != value)
        text = kestrum::text::format_text("%.17g", value);
    return write_text(name, text) ? 1 : 0;
}
double g_load_double_pref(const char *name, double dflt) {
    auto v = read_text(name);
    return v ? std::strtod(v->c_str(), nullptr) : dflt;
}
double g_load_double_app_pref(const char *name, double dflt, const char *) {
    return g_load_double_pref(name, dflt);
}

int g_save_bool_pref(const char *name, int value) {
    return write_text(name, kestrum::text::format_text("%ld", long(value))) ? 1 : 0;
}
int g_load_bool_pref(const char *name, int dflt) {
    auto v = read_text(name);
    // Any non-zero number loads as 1, whatever was saved.
    return v ? (std::strtol(v->c_str(), nullptr, 10) != 0 ? 1 : 0) : dflt;
}

int g_save_binary_pref(const char *name, const void *data, std::uint32_t size) {
    std::string shown = kestrum::text::format_text("(%u bytes)", unsigned(size));
    return write_value(name, KSM_REG_BINARY, data, size, shown.c_str()) ? 0 : 1;
}

int g_load_binary_pref(const char *name, void *buffer, std::uint32_t *size) {
    if (const HeldSave *h = held_save(name)) {
        const auto n = static_cast<std::uint32_t>(h->bytes.size());
        // A held value too large for the buffer ends the load, with *size unchanged: falling
        // through to the store would return data the queued save is about to replace.
        if (n > *size)
            return 0;
        memcpy(buffer, h->bytes.data(), n);
        *size = n;
        return 1;
    }
    for (const char *k : kBinaryKeys) {
        ksm_regkey *key = nullptr;
        if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, k, &key) != 0)
            continue;
        // The query overwrites n, so it starts again from the buffer's full size for each key.
        std::uint32_t type = 0, n = *size;
        int err = ksm_reg_query_value(key, name, &type, buffer, &n);
        ksm_reg_close_key(key);
        if (err == 0) {
            *size = n;
            return 1;
        }
        // With a 64-byte buffer and a 100-byte value under the 7.1 key, the load fails even if 6.2
        // holds one of 40 bytes.
        if (n > *size)
            return 0; // there, but larger than the buffer: no older copy stands in for it
    }
    return 0;
}

int g_save_rect_pref(const char *name, const vrect *rect) {
    int w = 0, h = 0;
    // Before the toolkit has started this gives 0 x 0, which is stored as it is; pref_parse_rect
    // takes 0 as unknown and leaves such a rectangle unscaled.
    get_root_w_and_h(&w, &h);
    return write_text(name, ksmguig::pref_format_rect(*rect, w, h)) ? 1 : 0;
}
int g_save_rect_app_pref(const char *name, const vrect *rect, const char *) {
    return g_save_rect_pref(name, rect);
}
int g_load_rect_pref(const char *name, vrect *rect) {
    auto v = read_text(name);
    if (!v)
        return 0;
    int w = 0, h = 0;
    get_root_w_and_h(&w, &h);
    return ksmguig::pref_parse_rect(v->c_str(), rect, w, h) ? 1 : 0;
}
int g_load_rect_app_pref(const char *name, vrect *rect, const char *) {
    return g_load_rect_pref(name, rect);
}

int g_get_rect_resource(vobject *object, vrect *rect) {
    // A tag of "main" gives "pos_rectmain"; objects without a tag all share plain "pos_rect".
    std::string key = std::string("pos_rect") + (object && object->tag ? object->tag : "");
    return g_load_rect_pref(key.c_str(), rect);
}

int g_save_image_pref(const char *, vimage *) {
    ksm_message_box("Image type not yet implemented for registry preferences", "Preferences",
                    KSM_MB_ICONWARNING);
    return 1;
}
vimage *g_load_image_pref(const char *, vimage *dflt) {
    ksm_message_box("Image type not yet implemented for registry preferences", "Preferences",
                    KSM_MB_ICONWARNING);
    return dflt;
}

void get_root_w_and_h(int *width, int *height) {
    int w = 0, h = 0;
    // The root window is consulted only after start-up; until then both sizes are 0. Either output
    // pointer may be null.
    if (vstartupDone()) {
        const vrect &r = vwindowGetRoot()->rect;
        w = r.w;
        h = r.h;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void g_prefs_begin_batch() {
    ++batch.depth;
}

int g_prefs_end_batch() {
    // An end without a begin stops at the first test and leaves depth at 0. An inner end takes
    // depth from 2 to 1 and answers -1 though nothing is written yet; only the step from 1 to 0
    // goes on.
    if (batch.depth <= 0 || --batch.depth > 0)
        return -1;
    // The queue is emptied before writing, so saves that fail are dropped and not tried again by a
    // later batch.
    const std::vector<HeldSave> saves = std::move(batch.saves);
    batch.saves.clear();
    if (saves.empty())
        return -1;
    ksm_regkey *key = nullptr;
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, kWriteKey, &key) != 0) {
        report_key_failure(saves.front().name.c_str(), saves.front().shown.c_str());
        return 0;
    }
    std::vector<ksm_reg_value> values;
    values.reserve(saves.size());
    // The entries only point into saves, which must therefore stay alive and unchanged until
    // ksm_reg_set_values returns.
    for (const HeldSave &h : saves)
        values.push_back(
            {h.name.c_str(), h.type, h.bytes.data(), static_cast<std::uint32_t>(h.bytes.size())});
    int failed = 0;
    const int err = ksm_reg_set_values(key, values.data(), int(values.size()), &failed);
    ksm_reg_close_key(key);
    return err == 0 ? -1 : failed;
}

void g_setup_res() {}
void g_close_resfile() {}
// Does not write an open batch; only its outermost g_prefs_end_batch does.
void g_prefs_flush() {}
vresource *g_get_prefs_res() {
    return nullptr;
}
