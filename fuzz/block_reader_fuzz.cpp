// Reads any input as a block text file against a member table with every value type and
// nestable blocks, through a memory text and through a stream. What reads must write, read back
// and write again to the same text.

#include "block_first_word.h"
#include "kestrum/blocktext/block_format.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const KssEnum kinds[] = {{0, "None"}, {1, "RAW"}, {2, "EN"}, {2, "UTM"}, {3, "LL"}, {0, nullptr}};

const KssMember table[] = {
    {1, "Version", VTYPE_STRING, nullptr},    {2, "DataFile", VTYPE_FILENAME, nullptr},
    {3, "Created", VTYPE_DATETIME, nullptr},  {4, "Enabled", VTYPE_YN, nullptr},
    {5, "Count", VTYPE_INT, nullptr},         {6, "Scale", VTYPE_FLOAT, nullptr},
    {7, "CoordinateType", VTYPE_ENUM, kinds}, {7, "CoordinateSystem", VTYPE_ENUM, kinds},
    {8, "Values", VTYPE_LIST, nullptr},       {9, "Bands", VTYPE_BANDID, nullptr},
    {10, "Rotation", VTYPE_DMS, nullptr},     {11, "Colour", VTYPE_C24, nullptr},
    {12, "Limit", VTYPE_FLOAT, nullptr},      {13, "Label", VTYPE_STRING, nullptr},
    {14, "Weight", VTYPE_FLOAT, nullptr},     {15, "Depth", VTYPE_INT, nullptr},
    {20, "Inner", VTYPE_BLOCK, nullptr},      {21, "Level", VTYPE_BLOCK, nullptr},
    {22, "Sample", VTYPE_BLOCK, nullptr},     {0, nullptr, VTYPE_NONE, nullptr}};

struct Record;

struct Entry {
    int32_t code = 0;
    int32_t type = 0;
    int32_t i = 0;
    uint8_t flag = 0;
    double d = 0;
    char *s = nullptr;
    uint8_t rgb[3] = {0, 0, 0};
    std::vector<char *> items;
    Record *block = nullptr;
};

struct Record {
    std::vector<Entry> entries;
    bool has_file_name = false;
    ~Record();
};

Record::~Record() {
    for (Entry &e : entries) {
        safe_free(e.s);
        for (char *item : e.items)
            safe_free(item);
        delete e.block;
    }
}

const char *keyword_of(int32_t code) {
    for (const KssMember *row = table; row->keyword; ++row)
        if (row->code == code)
            return row->keyword;
    return "?";
}

void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<Record *>(record);
    r->entries.emplace_back();
    Entry &e = r->entries.back();
    e.code = v->code;
    e.type = v->type;
    switch (v->type) {
    case VTYPE_STRING:
    case VTYPE_BANDID:
        e.s = v->v.s;
        break;
    case VTYPE_FILENAME:
        e.s = v->v.s;
        r->has_file_name = true;
        break;
    case VTYPE_LIST:
        for (KssTextNode *n = v->v.list; n; n = n->next)
            e.items.push_back(strsave(n->text));
        KSS_free_textnodes(v->v.list);
        break;
    case VTYPE_FLOAT:
    case VTYPE_DMS:
        e.d = v->v.d;
        break;
    case VTYPE_C24:
        memcpy(e.rgb, v->v.rgb, 3);
        break;
    case VTYPE_YN:
        e.flag = static_cast<uint8_t>(v->v.i);
        break;
    case VTYPE_BLOCK:
        e.block = new Record;
        eg_general(e.block, nullptr, keyword_of(e.code), table, read_member);
        r->has_file_name |= e.block->has_file_name;
        break;
    default:
        e.i = v->v.i;
        break;
    }
}

void write_member(const void *record) {
    const auto *r = static_cast<const Record *>(record);
    for (const Entry &e : r->entries) {
        switch (e.type) {
        case VTYPE_STRING:
        case VTYPE_BANDID:
        case VTYPE_FILENAME:
            ep_line(&e.s, e.code, table);
            break;
        case VTYPE_LIST: {
            std::vector<char *> items = e.items;
            items.push_back(nullptr);
            ep_line(nullptr, e.code, table);
            ep_text_array(items.data());
            break;
        }
        case VTYPE_FLOAT:
        case VTYPE_DMS:
            ep_line(&e.d, e.code, table);
            break;
        case VTYPE_C24:
            ep_line(e.rgb, e.code, table);
            break;
        case VTYPE_YN:
            ep_line(&e.flag, e.code, table);
            break;
        case VTYPE_BLOCK:
            ep_general(e.block, nullptr, keyword_of(e.code), write_member);
            break;
        default:
            ep_line(&e.i, e.code, table);
            break;
        }
    }
}

std::string top_keyword; // the block the input is expected to open

int eg_any(void *record, const char *path) {
    return eg_general(record, path, top_keyword.c_str(), table, read_member);
}
int ep_any(const void *record, const char *path) {
    return ep_general(record, path, top_keyword.c_str(), write_member);
}

void read_as_stream(const uint8_t *data, size_t size) {
    // A name of our own in the user's private temporary directory, made once and reused.
    static const std::string path = [] {
        char *name = KSM_tempname(nullptr, "block_reader_fuzz");
        std::string made = name ? name : "";
        safe_free(name);
        return made;
    }();
    if (path.empty())
        return;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(data, 1, size, f);
    fclose(f);
    kss_mutex_on();
    int errors = 0;
    int opened = KSS_init_lexer(KSS_LEX_STREAM, &errors, path.c_str(), nullptr);
    unlink(path.c_str()); // the open stream stays readable
    if (opened) {
        rf_init_parser(top_keyword.c_str());
        // One loop reads the nested blocks too; every call but those at the end of the input
        // consumes a character, which bounds the loop.
        KssMemberValue v;
        for (size_t i = 0; i <= size + 1; ++i) {
            if (rf_get_stmeminfo(&v, table))
                kestrum::records::free_member_value(&v);
        }
        rf_finalise_parser(errors);
        KSS_finalise_lexer();
    }
    kss_mutex_off();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    // Any top block name can be tried; a text that opens none tries the sample block.
    top_keyword = block_first_word(text).substr(0, 40);
    if (top_keyword.empty())
        top_keyword = "Sample";

    read_as_stream(data, size);

    Record first;
    if (eg_from_buffer(text.c_str(), eg_any, &first) != 0)
        return 0;
    char *written = nullptr;
    if (ep_to_buffer(&first, ep_any, &written) != 0)
        abort();
    // A time beyond the 32-bit range writes as "Invalid Date", which no reader takes back.
    if (!strstr(written, "Invalid Date")) {
        Record second;
        if (eg_from_buffer(written, eg_any, &second) != 0)
            abort();
        char *again = nullptr;
        if (ep_to_buffer(&second, ep_any, &again) != 0)
            abort();
        // File names depend on which files exist; everything else must be stable.
        if (!first.has_file_name && strcmp(written, again) != 0)
            abort();
        safe_free(again);
    }
    safe_free(written);
    return 0;
}
