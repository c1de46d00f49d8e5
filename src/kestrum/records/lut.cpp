// Colour look-up tables (block LookUpTable): reading and writing, the installation's standard
// tables, new and copied tables and the default table name of a colour mode.

#include "kestrum/records/lut.h"
#include "kestrum/blocktext/block_writer.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/config.h"

#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

enum {
    LUT_VERSION = 1,
    LUT_NAME = 2,
    LUT_DESCRIPTION = 3,
    LUT_COMMENTS = 4,
    LUT_LOADMETHOD = 5,
    LUT_NRENTRIES = 6,
    LUT_LUT = 7,
};

const KssEnum load_methods[] = {
    {LutLoad_None, "None"},
    {LutLoad_Compress, "Compress"},
    {LutLoad_Truncate, "Truncate"},
    {0, nullptr},
};

const KssMember lut_table[] = {
    {LUT_VERSION, "Version", VTYPE_STRING, nullptr},
    {LUT_NAME, "Name", VTYPE_STRING, nullptr},
    {LUT_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {LUT_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {LUT_LOADMETHOD, "LoadMethod", VTYPE_ENUM, load_methods},
    {LUT_NRENTRIES, "NrEntries", VTYPE_INT, nullptr},
    {LUT_LUT, "LUT", VTYPE_LIST, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Colour-mode values of a surface (the ColorMode enumeration of surfaces).
enum { Mode_RGB = 2, Mode_HSI = 3, Mode_RTSHADE = 5 };

// A decimal integer as the C library's atoi reads it, kept in range: a value beyond the
// 64-bit range saturates instead of being undefined.
long long lut_decimal(const char *text) {
    return std::strtoll(text, nullptr, 10);
}

void drop_entries(LookUpTable *t) {
    safe_free(t->entries);
    t->entries = nullptr;
}

void read_lut_member(void *record, KssMemberValue *v) {
    auto *t = static_cast<LookUpTable *>(record);
    switch (v->code) {
    case LUT_VERSION:
        take_string(&t->Version, v->v.s);
        break;
    case LUT_NAME:
        take_string(&t->Name, v->v.s);
        break;
    case LUT_DESCRIPTION:
        take_string(&t->Description, v->v.s);
        break;
    case LUT_COMMENTS:
        take_string(&t->Comments, v->v.s);
        break;
    case LUT_LOADMETHOD:
        t->LoadMethod = v->v.i;
        break;
    case LUT_NRENTRIES:
        // Entries read for another count no longer match it: the read fails.
        if (t->entries != nullptr && v->v.i != t->NrEntries) {
            rf_report_error("LUT array size != 4 * NrEntries\n");
            drop_entries(t);
        }
        t->NrEntries = v->v.i;
        break;
    case LUT_LUT: {
        std::vector<long long> numbers;
        for (KssTextNode *n = v->v.list; n != nullptr; n = n->next)
            numbers.push_back(lut_decimal(n->text));
        KSS_free_textnodes(v->v.list);
        drop_entries(t);
        if (static_cast<int64_t>(numbers.size()) != 4 * static_cast<int64_t>(t->NrEntries)) {
            rf_report_error("LUT array size != 4 * NrEntries\n");
            break; // the read fails; a count and entries that disagree are never kept
        }
        const size_t count = numbers.size() / 4;
        if (count == 0)
            break;
        t->entries = alloc_array<LutEntry>(count);
        for (size_t i = 0; i < count; ++i) {
            const long long *e = &numbers[4 * i];
            t->entries[i] = {static_cast<int32_t>(e[0]), static_cast<uint16_t>(e[1]),
                             static_cast<uint16_t>(e[2]), static_cast<uint16_t>(e[3])};
        }
        break;
    }
    default:
        free_member_value(v);
        break;
    }
}

void write_lut_members(const void *record) {
    const auto *t = static_cast<const LookUpTable *>(record);
    ep_line(&t->Version, LUT_VERSION, lut_table);
    ep_line(&t->Name, LUT_NAME, lut_table);
    ep_line(&t->Description, LUT_DESCRIPTION, lut_table);
    ep_line(&t->Comments, LUT_COMMENTS, lut_table);
    ep_line(&t->LoadMethod, LUT_LOADMETHOD, lut_table);
    ep_line(&t->NrEntries, LUT_NRENTRIES, lut_table);
    if (t->entries != nullptr) {
        int marker = 0;
        ep_line(&marker, LUT_LUT, lut_table);
        ep_lut_entries(t->entries, t->NrEntries);
    }
}

// The last component of a path, extension included.
std::string last_component(const char *path) {
    std::string p(path);
    size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

} // namespace

extern "C" {

void ep_lut_entries(const LutEntry *entries, int count) {
    char line[80];
    for (int i = 0; entries != nullptr && i < count; ++i) {
        const LutEntry &e = entries[i];
        std::snprintf(line, sizeof line, "\t%" PRId32 "\t%u\t%u\t%u", e.value,
                      static_cast<unsigned>(e.red), static_cast<unsigned>(e.green),
                      static_cast<unsigned>(e.blue));
        kestrum::block::write_element_line(line);
    }
    kestrum::block::write_list_end();
}

int ea_lut(LookUpTable **lut) {
    *lut = alloc_record<LookUpTable>();
    return 0;
}

int ef_lut(LookUpTable *lut) {
    if (lut == nullptr)
        return 0;
    safe_free(lut->Version);
    safe_free(lut->Name);
    safe_free(lut->Description);
    safe_free(lut->Comments);
    safe_free(lut->entries);
    safe_free(lut);
    return 0;
}

int eg_lut(LookUpTable **lut, const char *path) {
    HeaderLock lock;
    ea_lut(lut);
    LookUpTable *t = *lut;
    t->LoadMethod = LutLoad_Compress;
    int result = eg_general(t, path, "LookUpTable", lut_table, read_lut_member);
    if (result == 0 && t->Name == nullptr)
        t->Name = strsave(path != nullptr ? last_component(path).c_str() : "");
    return result;
}

int eg_lut_standard(LookUpTable **lut, const char *name) {
    *lut = nullptr;
    if (name == nullptr)
        return kss_error::null_file_spec();
    HeaderLock lock;
    const char *home = getenv("KESTRUM");
    if (home == nullptr)
        return kss_error::environment_variable_not_set("KESTRUM");
    std::string path = std::string(home) + "/lut/" + name + ".lut";
    // Table names come from algorithm files: a name that leads out of the lut directory is
    // refused rather than followed.
    if (std::string(name).find_first_of("/\\") != std::string::npos)
        return kss_error::cannot_open_file(path.c_str());
    return eg_lut(lut, path.c_str());
}

int ep_lut(LookUpTable *lut, const char *path) {
    return ep_general(lut, path, "LookUpTable", write_lut_members);
}

LookUpTable *cp_ksm_lut(const LookUpTable *source) {
    if (source == nullptr)
        return nullptr;
    LookUpTable *t = nullptr;
    ea_lut(&t);
    t->Version = dup_or_empty(source->Version);
    t->Name = dup_or_empty(source->Name);
    t->Description = dup_or_empty(source->Description);
    t->Comments = dup_or_empty(source->Comments);
    t->LoadMethod = source->LoadMethod;
    t->NrEntries = source->NrEntries;
    if (source->entries != nullptr && source->NrEntries > 0) {
        const auto n = static_cast<size_t>(source->NrEntries);
        t->entries = alloc_array<LutEntry>(n);
        std::memcpy(t->entries, source->entries, n * sizeof(LutEntry));
    }
    return t;
}

int cp_lut(LookUpTable **out, const LookUpTable *source) {
    *out = cp_ksm_lut(source);
    return 0;
}

LookUpTable *cr_ksm_lut(int32_t entries) {
    LookUpTable *t = nullptr;
    ea_lut(&t);
    t->Version = strsave("version");
    t->Name = strsave("");
    t->Description = strsave("");
    t->LoadMethod = LutLoad_None;
    t->NrEntries = entries;
    if (entries > 0)
        t->entries = alloc_array<LutEntry>(static_cast<size_t>(entries));
    return t;
}

const char *df_lut_name(int32_t colour_mode) {
    kestrum::MutexGuard guard(csect);
    const KSMConfig *config = p_current_config;
    if (config == nullptr)
        return nullptr;
    const char *name = config->DefaultPseudoLUT;
    if (colour_mode == Mode_RGB)
        name = config->DefaultRGBLUT;
    else if (colour_mode == Mode_HSI)
        name = config->DefaultHSILUT;
    else if (colour_mode == Mode_RTSHADE)
        name = config->DefaultRtShadeLUT;
    return is_empty(name) ? "pseudocolor" : name;
}

} // extern "C"
