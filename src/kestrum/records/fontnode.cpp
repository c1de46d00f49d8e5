// Font entries of a vector header (block FontNode).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

// Codes that connect the table with the read and write callbacks below; eg_general and ep_general
// drive those callbacks, and the node owns its Name.
enum { FONTNODE_ID = 1, FONTNODE_NAME = 2 };

const KssMember fontnode_table[] = {
    {FONTNODE_ID, "ID", VTYPE_INT, nullptr},
    {FONTNODE_NAME, "Name", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_fontnode_member(void *record, KssMemberValue *v) {
    auto *f = static_cast<FontNode *>(record);
    if (v->code == FONTNODE_ID) {
        // Keeps the low 16 bits of the number and reads them as signed: 65535 becomes -1 and 70000
        // becomes 4464.
        f->ID = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v->v.i)));
    } else if (v->code == FONTNODE_NAME) {
        take_string(&f->Name, v->v.s);
        // The separators are converted in place in the string the node now owns, so a null name
        // has to be skipped.
        if (f->Name != nullptr)
            KSM_convert_to_native_sep(f->Name);
    }
}

void write_fontnode_members(const void *record) {
    const auto *f = static_cast<const FontNode *>(record);
    // ep_line gets an address and takes the type from the table, so the 16-bit ID is widened into
    // a full integer for VTYPE_INT.
    int32_t id = f->ID;
    ep_line(&id, FONTNODE_ID, fontnode_table);
    write_stored_name(f->Name, FONTNODE_NAME, fontnode_table);
}

} // namespace

extern "C" {

int ea_fontnode(FontNode **font) {
    *font = alloc_record<FontNode>();
    return 0;
}

int ee_fontnode(KssMember **table) {
    return copy_member_table(table, fontnode_table);
}

// The name has to go before the node that holds its pointer; null is accepted.
int ef_fontnode(FontNode *font) {
    if (font != nullptr)
        clear_string(&font->Name);
    safe_free(font);
    return 0;
}

int eg_fontnode_noalloc(FontNode *font, const char *path) {
    return eg_general(font, path, "FontNode", fontnode_table, read_fontnode_member);
}

int eg_fontnode(FontNode **font, const char *path) {
    ea_fontnode(font);
    return eg_fontnode_noalloc(*font, path);
}

int ep_fontnode(FontNode *font, const char *path) {
    return ep_general(font, path, "FontNode", write_fontnode_members);
}

} // extern "C"
