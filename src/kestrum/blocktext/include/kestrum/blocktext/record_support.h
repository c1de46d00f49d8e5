#pragma once
// Small helpers shared by the reader, the writer and the record families of the block text
// format.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdint>
#include <cstring>
#include <string>

struct CoordSpace;

namespace kestrum::records {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// Holds the header lock for a scope. A failing write unwinds through the record writers by an
// exception, so the lock must be released by the scope, never by a call at its end.
class HeaderLock {
  public:
    HeaderLock() { kss_mutex_on(); }
    ~HeaderLock() { kss_mutex_off(); }
    HeaderLock(const HeaderLock &) = delete;
    HeaderLock &operator=(const HeaderLock &) = delete;
};

// Sets read_transients or write_transients for a scope (taken under the header lock) and
// restores the previous value, as the _with_transients readers and writers do.
class TransientFlag {
  public:
    explicit TransientFlag(int &flag) : flag_(flag), old_(flag) { flag_ = 1; }
    ~TransientFlag() { flag_ = old_; }
    TransientFlag(const TransientFlag &) = delete;
    TransientFlag &operator=(const TransientFlag &) = delete;

  private:
    int &flag_;
    int old_;
};

// Replaces an owned string field; the new text becomes the record's.
inline void take_string(char **field, char *text) {
    if (*field == text)
        return;
    safe_free(*field);
    *field = text;
}

// Frees an owned string field and clears it.
inline void clear_string(char **field) {
    safe_free(*field);
    *field = nullptr;
}

// A copy of a string, "" for null.
inline char *dup_or_empty(const char *s) {
    return strsave(s ? s : "");
}

inline bool is_empty(const char *s) {
    return s == nullptr || *s == '\0';
}

// Appends a text as the inside of a quoted string that reads back unchanged: '"' and '\\' get a
// backslash; a control byte that the reader would drop (CR) or take for a binary file is written
// as \<hh>, its value in two hex digits. Tabs, line feeds and bytes of 0x80 and above (UTF-8) are
// kept as they are.
inline void append_escaped(std::string &line, const char *s) {
    static const char hex[] = "0123456789ABCDEF";
    for (; *s; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            line.push_back('\\');
            line.push_back(*s);
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
            line += "\\<";
            line.push_back(hex[c >> 4]);
            line.push_back(hex[c & 15]);
            line.push_back('>');
        } else {
            line.push_back(*s);
        }
    }
}

// Frees what a member value read by the generic reader owns, for members a reader ignores.
inline void free_member_value(KssMemberValue *v) {
    if (v->type == VTYPE_STRING || v->type == VTYPE_FILENAME || v->type == VTYPE_BANDID)
        safe_free(v->v.s);
    else if (v->type == VTYPE_LIST)
        KSS_free_textnodes(v->v.list);
}

// Passes over a member a reader does not keep: a block is read past, a value freed.
inline void skip_member_value(KssMemberValue *v) {
    if (v->type == VTYPE_BLOCK)
        rf_skip_block();
    else
        free_member_value(v);
}

// Writes a name member in its stored form, with "/" whatever the native separator; the record
// keeps its own. The copy is freed even when the write unwinds.
inline void write_stored_name(const char *name, int32_t code, const KssMember *table) {
    struct Stored {
        char *text;
        ~Stored() { safe_free(text); }
    } stored{name ? strsave(name) : nullptr};
    if (stored.text != nullptr)
        KSM_convert_to_english_sep(stored.text);
    ep_line(&stored.text, code, table);
}

// Reads a coordinate space nested in the block being read into a record's own space. Whatever
// the nested read's result, units left empty become "natural" and the unit factor is worked out
// from the space as read.
void read_nested_coordspace(CoordSpace *space);

// Caller-owned copy of a member table without its end row; the row count.
inline int copy_member_table(KssMember **out, const KssMember *table) {
    int n = 0;
    while (table[n].keyword != nullptr || table[n].type != VTYPE_NONE)
        ++n;
    if (out != nullptr) {
        *out = static_cast<KssMember *>(
            malloc_array_or_die(static_cast<size_t>(n), sizeof(KssMember)));
        std::memcpy(*out, table, static_cast<size_t>(n) * sizeof(KssMember));
    }
    return n;
}

// Zero-filled storage for one record of type T (plain structs only).
template <class T> T *alloc_record() {
    auto *r = static_cast<T *>(malloc_or_die(sizeof(T)));
    std::memset(static_cast<void *>(r), 0, sizeof(T));
    return r;
}

// Zero-filled array of count records of type T (plain structs only).
template <class T> T *alloc_array(size_t count) {
    return static_cast<T *>(malloc_array_or_die(count, sizeof(T)));
}

} // namespace kestrum::records
