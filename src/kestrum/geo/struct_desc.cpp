// Attribute descriptors: a record type described as a list of named, typed fields at byte
// offsets from a template record, for table loading, inquiry, modification and dumps.

#include "kestrum/geo/struct_desc.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <cstdio>
#include <cstring>

namespace {

// The builder: one descriptor under construction at a time.
struct Builder {
    // Non-null exactly between struct_begin and struct_end; the builder functions test it to tell
    // whether a description is open.
    struct_desc *desc = nullptr;
    // Address of the template record. An offset is a field's address minus this one, so the fields
    // passed in must lie inside that same record.
    const char *base = nullptr;
    // Filled from index 0 up to desc->count; struct_end copies the used part into an array of the
    // exact size.
    struct_attr scratch[STRUCT_MAX_ATTRIBUTES];
};
Builder builder;

constexpr int kTextSize = 101; // a value in a dump is at most 100 characters
// Text attributes of the library's own records are name fields of this size.
constexpr int kTextFieldSize = GDT_NAME_SIZE;

// Every descriptor made, so that they stay reachable for the life of the process even when
// their owner forgets them.
struct_desc **all_descriptors = nullptr;
uint32_t descriptor_count = 0;
uint32_t descriptor_capacity = 0;

// Doubles the list when it is full: 64, 128, 256 and so on. Growing moves the pointers and not the
// descriptors, so an address returned by struct_end stays good.
void keep(struct_desc *desc) {
    if (descriptor_count == descriptor_capacity) {
        descriptor_capacity = descriptor_capacity ? descriptor_capacity * 2 : 64;
        all_descriptors = static_cast<struct_desc **>(realloc_or_die(
            all_descriptors, descriptor_capacity * static_cast<uint32_t>(sizeof desc)));
    }
    all_descriptors[descriptor_count++] = desc;
}

void report(int severity, const char *text) {
    gdt_combine_error(severity, 0, text);
}

// Only the first character of a type name counts. A null name gives '\0', which shift takes as "no
// target" and struct_add refuses.
char type_code(const char *type) {
    return type ? type[0] : '\0';
}

// Linear search returning the first match, whatever the attribute's class. Names are stored
// without their leading '%' or '.', so they must be asked for without it.
int find_attribute(const struct_desc *desc, const char *name) {
    if (!desc || !name)
        return -1;
    for (int i = 0; i < desc->count; ++i)
        if (std::strcmp(desc->attributes[i].name, name) == 0)
            return i;
    return -1;
}

// Next attribute index after `from` that passes the descriptor's filter, or -1.
int next_attribute(const struct_desc *desc, int from) {
    // Hidden attributes are passed over only under filter -3. Starting from -1 makes index 0 the
    // first candidate.
    for (int i = from + 1; i < desc->count; ++i)
        if (desc->filter != -3 || desc->attributes[i].cls != STRUCT_HIDDEN)
            return i;
    return -1;
}

// Copies one value, turning it into text when the target type is 's'. Any other target needs the
// same type as the source, so text is not parsed and an 'l' does not become a 'd'. A missing
// target or target type is a success that writes nothing. max_len matters for text alone and
// counts the terminator.
int shift(const void *source, void *target, char source_type, char target_type, int max_len) {
    if (target_type == '\0' || !target)
        return 0;
    if (target_type == '*')
        target_type = source_type;
    if (target_type == 's') {
        char text[64];
        const char *value = text;
        switch (source_type) {
        case 'c':
            std::snprintf(text, sizeof text, "%c", *static_cast<const char *>(source));
            break;
        case 'd': {
            double d;
            std::memcpy(&d, source, sizeof d);
            std::snprintf(text, sizeof text, "%.12lg", d);
            break;
        }
        case 'l': {
            int32_t l;
            std::memcpy(&l, source, sizeof l);
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(l));
            break;
        }
        case 's':
            value = static_cast<const char *>(source);
            break;
        default:
            report(GDT_SEV_P, "STR:Unknown data type (struct_data_shift)");
            return -1;
        }
        // A text that does not fit is refused, not cut: with max_len 101, 100 characters pass and
        // 101 fail, and the target is left as it was.
        size_t len = std::strlen(value);
        if (max_len < 0 || len >= static_cast<size_t>(max_len)) {
            report(GDT_SEV_S, "STR:result too large for the string");
            return -1;
        }
        std::memmove(target, value, len + 1);
        return 0;
    }
    size_t size = 0;
    switch (target_type) {
    case 'c':
        size = 1;
        break;
    case 'd':
        size = sizeof(double);
        break;
    case 'l':
        size = sizeof(int32_t);
        break;
    default:
        break;
    }
    if (size == 0 || source_type != target_type) {
        report(GDT_SEV_P, "STR:Unknown data type (struct_data_shift)");
        return -1;
    }
    std::memmove(target, source, size);
    return 0;
}

} // namespace

extern "C" {

// Keeps the name pointer without copying the text, so the string must live as long as the
// descriptor. A refused nested call leaves the open description untouched.
int struct_begin(const char *name, void *templ) {
    if (builder.desc) {
        report(GDT_SEV_P, "STR:Cannot have nested struct_begin");
        return -1;
    }
    auto *desc = static_cast<struct_desc *>(malloc_or_die(sizeof(struct_desc)));
    desc->name = name;
    desc->cursor = -1;
    desc->filter = 0;
    desc->count = 0;
    desc->attributes = nullptr;
    builder.desc = desc;
    builder.base = static_cast<const char *>(templ);
    return 0;
}

int struct_add(const char *name, void *field, const char *type) {
    if (!builder.desc) {
        report(GDT_SEV_P, "STR:Must call struct_begin before struct_add");
        return -1;
    }
    char t = type_code(type);
    if (t != 'c' && t != 'd' && t != 'l' && t != 's') {
        report(GDT_SEV_P, "STR:Bad data type (struct_add)");
        return -1;
    }
    if (builder.desc->count >= STRUCT_MAX_ATTRIBUTES) {
        report(GDT_SEV_S, "STR:Too many attributes (struct_add)");
        return -1;
    }
    struct_attr &a = builder.scratch[builder.desc->count];
    // The first character sets the class: "%area" becomes the fixed "area" and ".tag" the hidden
    // "tag". A dot further on, as in "sub.x", also hides the attribute but stays in the name. The
    // stored name points into the caller's string.
    if (name[0] == '%') {
        a.name = name + 1;
        a.cls = STRUCT_FIXED;
    } else if (name[0] == '.') {
        a.name = name + 1;
        a.cls = STRUCT_HIDDEN;
    } else {
        a.name = name;
        a.cls = std::strchr(name, '.') ? STRUCT_HIDDEN : STRUCT_PLAIN;
    }
    a.type = t;
    a.offset = static_cast<int32_t>(static_cast<const char *>(field) - builder.base);
    ++builder.desc->count;
    return 0;
}

// Appends a finished descriptor's attributes, names and classes unchanged, and moves their offsets
// to where the sub-record sits. With the sub-record 40 bytes into the template, its attribute at
// offset 8 ends up at 48. The joint count must stay below STRUCT_MAX_ATTRIBUTES, or nothing is
// added.
int struct_add_struct(struct_desc *sub, void *sub_address) {
    if (!builder.desc) {
        report(GDT_SEV_P, "STR:Must call struct_begin before struct_add_struct");
        return -1;
    }
    int count = builder.desc->count;
    if (count + sub->count >= STRUCT_MAX_ATTRIBUTES) {
        report(GDT_SEV_S, "STR:Too many attributes (struct_add_struct)");
        return -1;
    }
    auto shift_by = static_cast<int32_t>(static_cast<const char *>(sub_address) - builder.base);
    for (int i = 0; i < sub->count; ++i) {
        builder.scratch[count + i] = sub->attributes[i];
        builder.scratch[count + i].offset += shift_by;
    }
    builder.desc->count = static_cast<int16_t>(count + sub->count);
    return 0;
}

struct_desc *struct_end(void) {
    struct_desc *desc = builder.desc;
    if (!desc) {
        report(GDT_SEV_P, "STR:Must call struct_begin before struct_end");
        return nullptr;
    }
    // A description without attributes is valid: it keeps count 0 and a null array, and the loops
    // over it do nothing.
    if (desc->count > 0) {
        size_t bytes = sizeof(struct_attr) * static_cast<size_t>(desc->count);
        desc->attributes = static_cast<struct_attr *>(malloc_or_die(static_cast<uint32_t>(bytes)));
        std::memcpy(desc->attributes, builder.scratch, bytes);
    }
    builder.desc = nullptr;
    builder.base = nullptr;
    keep(desc);
    return desc;
}

// Looks up one attribute by name or walks through them. "init" starts a walk over all, "init-."
// one without the hidden ones, and "next" goes on. A walk overwrites query with the attribute's
// name, so the buffer must be large enough and the caller must write "next" into it again. Returns
// 0, 1 at the end of a walk, -1 on failure. The cursor lives in the descriptor, so two walks over
// the same one disturb each other.
int struct_inq(struct_desc *desc, const void *record, char *query, char *type, void *out,
               int max_len) {
    if (!desc || !query)
        return -1;
    int index;
    if (std::strcmp(query, "init") == 0 || std::strcmp(query, "init-.") == 0 ||
        std::strcmp(query, "next") == 0) {
        if (query[0] == 'i') {
            // Index 4 is the terminator in "init" and the dash in "init-.", which is all that
            // tells the two apart.
            desc->filter = query[4] == '-' ? -3 : 0;
            desc->cursor = -1;
        }
        index = next_attribute(desc, desc->cursor);
        if (index < 0) {
            // Parked past the last attribute, so that further "next" calls also answer 1 until a
            // new "init".
            desc->cursor = desc->count;
            return 1;
        }
        desc->cursor = static_cast<int16_t>(index);
        std::strcpy(query, desc->attributes[index].name);
    } else {
        index = find_attribute(desc, query);
        if (index < 0)
            return -1;
    }
    const struct_attr &a = desc->attributes[index];
    char wanted = type_code(type);
    // "*" asks for the field's own type and is replaced by it, so type must have room for two
    // characters.
    if (wanted == '*' && type) {
        type[0] = a.type;
        type[1] = '\0';
        wanted = a.type;
    }
    if (!record || !out)
        return 0;
    return shift(static_cast<const char *>(record) + a.offset, out, a.type, wanted, max_len) == 0
               ? 0
               : -1;
}

// Writes one plain attribute, converting from the caller's type to the field's. Returns -1 for an
// unknown name or a value that cannot be converted, and -2 for a fixed or hidden attribute.
int struct_mod(struct_desc *desc, void *record, const char *name, const char *type,
               const void *value) {
    int index = find_attribute(desc, name);
    if (index < 0) {
        report(GDT_SEV_S, "STR:Attribute name not found (struct_mod)");
        return -1;
    }
    const struct_attr &a = desc->attributes[index];
    if (a.cls != STRUCT_PLAIN) {
        report(GDT_SEV_S, "STR:Attribute is not modifiable (struct_mod)");
        return -2;
    }
    return shift(value, static_cast<char *>(record) + a.offset, type_code(type), a.type,
                 kTextFieldSize);
}

// Prints every attribute, hidden and fixed ones included, as the walk filter is not consulted.
// Without a record it lists names and offsets instead of values.
void struct_dump(struct_desc *desc, const void *record) {
    if (!desc)
        return;
    ksm_printf("\nStructure Name = %s ", desc->name ? desc->name : "");
    if (!record) {
        ksm_printf("\n Number of attributes = %d", desc->count);
        for (int i = 0; i < desc->count; ++i)
            ksm_printf("\n Att name, offset = %s, %d", desc->attributes[i].name,
                       desc->attributes[i].offset);
        return;
    }
    for (int i = 0; i < desc->count; ++i) {
        const struct_attr &a = desc->attributes[i];
        char text[kTextSize] = "";
        // A value that cannot be shown, such as a text over 100 characters, prints as empty and
        // the dump goes on.
        if (shift(static_cast<const char *>(record) + a.offset, text, a.type, 's', kTextSize) != 0)
            text[0] = '\0';
        ksm_printf("\n%s = %s", a.name, text);
    }
}

int struct_offset(struct_desc *desc, const char *name) {
    int index = find_attribute(desc, name);
    return index < 0 ? -1 : desc->attributes[index].offset;
}

int struct_data_shift(const void *source, void *target, const char *source_type,
                      const char *target_type, int max_len) {
    return shift(source, target, type_code(source_type), type_code(target_type), max_len);
}

} // extern "C"
