// The vector part of a dataset header (block VectorInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

enum {
    VECTORINFO_TYPE = 1,
    VECTORINFO_FORMAT = 2,
    VECTORINFO_EXTENTS = 3,
    VECTORINFO_FONTNODE = 6,
};

const KssEnum vector_types[] = {
    {0, "NONE"}, {1, "UNKNOWN"}, {2, "KSS"}, {3, "KSVEC"}, {0, nullptr}};
const KssEnum file_formats[] = {{0, "NONE"}, {1, "ASCII"}, {2, "BINARY"}, {0, nullptr}};

const KssMember vectorinfo_table[] = {
    {VECTORINFO_TYPE, "Type", VTYPE_ENUM, vector_types},
    {VECTORINFO_FORMAT, "FileFormat", VTYPE_ENUM, file_formats},
    {VECTORINFO_EXTENTS, "Extents", VTYPE_BLOCK, nullptr},
    {4, "XScaleFactor", VTYPE_FLOAT, nullptr},
    {5, "YScaleFactor", VTYPE_FLOAT, nullptr},
    {VECTORINFO_FONTNODE, "FontNode", VTYPE_BLOCK, nullptr},
    {7, "Defaultfont", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct VectorIo {
    VectorInfo *vector;
    const CoordSpace *space;
};

void read_vectorinfo_member(void *record, KssMemberValue *v) {
    auto *io = static_cast<VectorIo *>(record);
    switch (v->code) {
    case VECTORINFO_TYPE:
        io->vector->Type = v->v.i;
        break;
    case VECTORINFO_FORMAT:
        io->vector->FileFormat = v->v.i;
        break;
    case VECTORINFO_EXTENTS:
        eg_extents_spec_noalloc_internal(&io->vector->extents, nullptr, io->space, "Extents");
        break;
    case VECTORINFO_FONTNODE: {
        FontNode font{};
        eg_fontnode_noalloc(&font, nullptr);
        safe_free(font.Name);
        break;
    }
    default:
        free_member_value(v);
        break;
    }
}

void write_vectorinfo_members(const void *record) {
    const auto *io = static_cast<const VectorIo *>(record);
    VectorInfo *vi = io->vector;
    ep_line(&vi->Type, VECTORINFO_TYPE, vectorinfo_table);
    if (vi->Type == VecType_KSVEC)
        vi->FileFormat = VecFormat_ASCII;
    ep_line(&vi->FileFormat, VECTORINFO_FORMAT, vectorinfo_table);
    ep_extents_spec_internal(&vi->extents, nullptr, io->space, "Extents");
}

} // namespace

extern "C" {

int ea_vectorinfo(VectorInfo **vector) {
    *vector = alloc_record<VectorInfo>();
    return 0;
}

int ee_vectorinfo(KssMember **table) {
    return copy_member_table(table, vectorinfo_table);
}

int ef_vectorinfo_contents(VectorInfo *) {
    return 0;
}

int ef_vectorinfo(VectorInfo *vector) {
    safe_free(vector);
    return 0;
}

int eg_vectorinfo_spec_noalloc(VectorInfo *vector, const char *path, const CoordSpace *space) {
    VectorIo io{vector, space};
    int result = eg_general(&io, path, "VectorInfo", vectorinfo_table, read_vectorinfo_member);
    if (result == 0) {
        if (vector->Type == VecType_KSS)
            vector->FileFormat = VecFormat_BINARY;
        else if (vector->Type == VecType_KSVEC)
            vector->FileFormat = VecFormat_ASCII;
    }
    return result;
}

int eg_vectorinfo_spec(VectorInfo **vector, const char *path, const CoordSpace *space) {
    ea_vectorinfo(vector);
    return eg_vectorinfo_spec_noalloc(*vector, path, space);
}

int ep_vectorinfo_spec(VectorInfo *vector, const char *path, const CoordSpace *space) {
    if (vector == nullptr)
        return ep_general(nullptr, path, "VectorInfo", write_vectorinfo_members);
    VectorIo io{vector, space};
    return ep_general(&io, path, "VectorInfo", write_vectorinfo_members);
}

int cp_vectorinfo_noalloc(VectorInfo *destination, const VectorInfo *source) {
    destination->Type = source->Type;
    destination->FileFormat = source->FileFormat;
    return cp_extents_noalloc(&destination->extents, &source->extents);
}

} // extern "C"
