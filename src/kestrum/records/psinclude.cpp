// Lists of PostScript files a legend rule includes (blocks PSLibIncludeFiles and
// PSExecIncludeFiles).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/hardcopy.h"

#include <vector>

using namespace kestrum::records;

namespace {

const KssMember psinclude_table[] = {
    {1, "File", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_psinclude_member(void *record, KssMemberValue *v) {
    auto *files = static_cast<std::vector<char *> *>(record);
    if (v->code == 1 && v->v.s != nullptr) {
        KSM_convert_to_native_sep(v->v.s);
        files->push_back(v->v.s);
    } else {
        free_member_value(v);
    }
}

struct IncludeList {
    char **files;
    int32_t count;
};

void write_psinclude_members(const void *record) {
    const auto *list = static_cast<const IncludeList *>(record);
    for (int32_t i = 0; i < list->count; ++i)
        write_stored_name(list->files[i], 1, psinclude_table);
}

int read_list(char ***files, const char *path, int32_t *count, const char *block) {
    HeaderLock lock;
    std::vector<char *> read;
    int result = eg_general(&read, path, block, psinclude_table, read_psinclude_member);
    if (result != 0) {
        // The count is not set, so names read before the failure are not handed out.
        for (char *f : read)
            safe_free(f);
        read.clear();
    }
    char **array = alloc_array<char *>(read.size() + 1);
    for (size_t i = 0; i < read.size(); ++i)
        array[i] = read[i];
    *files = array;
    if (result == 0 && count != nullptr)
        *count = static_cast<int32_t>(read.size());
    return result;
}

int write_list(char **files, const char *path, int32_t count, const char *block) {
    IncludeList list{files, files != nullptr ? count : 0};
    return ep_general(&list, path, block, write_psinclude_members);
}

} // namespace

extern "C" {

int ea_psinclude(char ***files) {
    *files = alloc_array<char *>(1);
    return 0;
}

int ef_psinclude(char **files, int32_t count) {
    if (files != nullptr)
        for (int32_t i = 0; i < count; ++i)
            safe_free(files[i]);
    safe_free(files);
    return 0;
}

int eg_pslibinclude_spec(char ***files, const char *path, int32_t *count) {
    return read_list(files, path, count, "PSLibIncludeFiles");
}

int eg_psexecinclude_spec(char ***files, const char *path, int32_t *count) {
    return read_list(files, path, count, "PSExecIncludeFiles");
}

int ep_pslibinclude_spec(char **files, const char *path, int32_t count) {
    return write_list(files, path, count, "PSLibIncludeFiles");
}

int ep_psexecinclude_spec(char **files, const char *path, int32_t count) {
    return write_list(files, path, count, "PSExecIncludeFiles");
}

} // extern "C"
