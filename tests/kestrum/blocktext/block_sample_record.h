/*
 * Carries a sample record to and from block text through the generic reader and writer. On
 * reading, eg_general walks the text and hands each member to read_member, which stores it by code
 * and starts a nested eg_general for an Inner block. On writing, ep_general calls write_member,
 * which emits the members one after another and nests ep_general in the same way. The enum codes
 * tie the table rows, the switch cases and the ep_line calls together, so a new member needs a
 * change in all of them. Strings that are read pass into the record's ownership.
 */
#pragma once
// A small record with one member of every value type, read and written through the generic
// reader and writer as a real record family would be.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

// Has no destructor: ~Record frees label. The vector may therefore move elements as it grows
// without freeing a label twice, but an Inner kept outside a Record must have its label freed by
// hand.
struct Inner {
    char *label = nullptr;
    double weight = 0;
};

// Owns its char pointers and the labels in inner, which are released with safe_free. Copying is
// deleted because two records holding the same pointers would free them twice.
struct Record {
    char *version = nullptr;
    char *data_file = nullptr;
    int64_t created = 0;
    uint8_t enabled = 0;
    int32_t count = 0;
    double scale = 0;
    int32_t kind = 0;
    std::vector<double> values;
    char *bands = nullptr;
    double rotation = 0;
    uint8_t colour[3] = {0, 0, 0};
    double limit = 0;
    std::vector<Inner> inner;

    Record() = default;
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    ~Record() {
        safe_free(version);
        safe_free(data_file);
        safe_free(bands);
        for (Inner &i : inner)
            safe_free(i.label);
    }
};

// VERSION is 0, the same code as the closing row of the tables, so only the null name and
// VTYPE_NONE set that row apart.
enum Code {
    VERSION,
    DATAFILE,
    CREATED,
    ENABLED,
    COUNT,
    SCALE,
    KIND,
    VALUES,
    BANDS,
    ROTATION,
    COLOUR,
    LIMIT,
    INNER,
    LABEL,
    WEIGHT
};

// EN and UTM share the value 2, so a record does not keep which of the two names was read.
inline const KssEnum kinds[] = {{0, "None"}, {1, "RAW"}, {2, "EN"},
                                {2, "UTM"},  {3, "LL"},  {0, nullptr}};

// KIND has two rows, so either member name fills the same field.
inline const KssMember table[] = {{VERSION, "Version", VTYPE_STRING, nullptr},
                                  {DATAFILE, "DataFile", VTYPE_FILENAME, nullptr},
                                  {CREATED, "Created", VTYPE_DATETIME, nullptr},
                                  {ENABLED, "Enabled", VTYPE_YN, nullptr},
                                  {COUNT, "Count", VTYPE_INT, nullptr},
                                  {SCALE, "Scale", VTYPE_FLOAT, nullptr},
                                  {KIND, "CoordinateType", VTYPE_ENUM, kinds},
                                  {KIND, "CoordinateSystem", VTYPE_ENUM, kinds},
                                  {VALUES, "Values", VTYPE_LIST, nullptr},
                                  {BANDS, "Bands", VTYPE_BANDID, nullptr},
                                  {ROTATION, "Rotation", VTYPE_DMS, nullptr},
                                  {COLOUR, "Colour", VTYPE_C24, nullptr},
                                  {LIMIT, "Limit", VTYPE_FLOAT, nullptr},
                                  {INNER, "Inner", VTYPE_BLOCK, nullptr},
                                  {0, nullptr, VTYPE_NONE, nullptr}};

inline const KssMember inner_table[] = {{LABEL, "Label", VTYPE_STRING, nullptr},
                                        {WEIGHT, "Weight", VTYPE_FLOAT, nullptr},
                                        {0, nullptr, VTYPE_NONE, nullptr}};

// Stores the pointer itself, not a copy. Freeing the old value first means a member that occurs
// twice leaks nothing and the last one wins.
inline void take_string(char **field, KssMemberValue *v) {
    safe_free(*field);
    *field = v->v.s;
}

inline void read_inner(void *record, KssMemberValue *v) {
    auto *inner = static_cast<Inner *>(record);
    if (v->code == LABEL)
        take_string(&inner->label, v);
    else if (v->code == WEIGHT)
        inner->weight = v->v.d;
}

inline void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<Record *>(record);
    switch (v->code) {
    case VERSION:
        take_string(&r->version, v);
        break;
    case DATAFILE:
        take_string(&r->data_file, v);
        break;
    case CREATED:
        r->created = v->v.t;
        break;
    case ENABLED:
        r->enabled = static_cast<uint8_t>(v->v.i);
        break;
    case COUNT:
        r->count = v->v.i;
        break;
    case SCALE:
        r->scale = v->v.d;
        break;
    case KIND:
        r->kind = v->v.i;
        break;
    // The converted array is a separate allocation, copied into the vector and then freed.
    case VALUES: {
        double *values = nullptr;
        int n = conv_list_to_array(&values, v->v.list, -1);
        r->values.assign(values, values + n);
        safe_free(values);
        break;
    }
    case BANDS:
        take_string(&r->bands, v);
        break;
    case ROTATION:
        r->rotation = v->v.d;
        break;
    case COLOUR:
        for (int i = 0; i < 3; ++i)
            r->colour[i] = v->v.rgb[i];
        break;
    case LIMIT:
        r->limit = v->v.d;
        break;
    // Each Inner block appends one element, filled in place. The null path makes the nested call
    // go on with the text already being read.
    case INNER:
        r->inner.emplace_back();
        eg_general(&r->inner.back(), nullptr, "Inner", inner_table, read_inner);
        break;
    default:
        break;
    }
}

inline int eg_sample(Record **out, const char *path) {
    *out = new Record;
    return eg_general(*out, path, "Sample", table, read_member);
}

inline void write_inner(const void *record) {
    const auto *i = static_cast<const Inner *>(record);
    ep_line(&i->label, LABEL, inner_table);
    ep_line(&i->weight, WEIGHT, inner_table);
}

// ep_line gets the address of the field, so the field's C++ type must fit the type in its table
// row.
inline void write_member(const void *record) {
    const auto *r = static_cast<const Record *>(record);
    ep_line(&r->version, VERSION, table);
    ep_line(&r->data_file, DATAFILE, table);
    ep_line(&r->created, CREATED, table);
    ep_line(&r->enabled, ENABLED, table);
    ep_line(&r->count, COUNT, table);
    ep_line(&r->scale, SCALE, table);
    ep_line(&r->kind, KIND, table);
    // The ep_line call opens the list and ep_array writes the items and the closing brace, so the
    // two belong together; an empty list skips both.
    if (!r->values.empty()) {
        ep_line(nullptr, VALUES, table);
        ep_array(r->values.data(), 1, static_cast<int>(r->values.size()));
    }
    ep_line(&r->bands, BANDS, table);
    ep_line(&r->rotation, ROTATION, table);
    ep_line(r->colour, COLOUR, table);
    ep_line(&r->limit, LIMIT, table);
    for (const Inner &i : r->inner)
        ep_general(&i, nullptr, "Inner", write_inner);
}

inline int ep_sample(const Record *r, const char *path) {
    return ep_general(r, path, "Sample", write_member);
}

} // namespace sample
