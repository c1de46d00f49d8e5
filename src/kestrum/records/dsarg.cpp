// Dataset arguments of formulae (block DatasetArg): the file of one numbered dataset.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/formula.h"

using namespace kestrum::records;

namespace {

// Keeps a dataset number and one path, although a block may give that path as a directory and a
// name. read_dsarg_member joins the two in whichever order they come, and write_dsarg_members
// writes the joined path as the name. The path belongs to the record, and the noalloc and contents
// functions serve records whose own memory is managed elsewhere.
enum { DSARG_NUMBER = 1, DSARG_DIRECTORY = 2, DSARG_NAME = 3 };

const KssMember dsarg_table[] = {
    {DSARG_NUMBER, "DatasetNumber", VTYPE_INT, nullptr},
    {DSARG_DIRECTORY, "DatasetDirectory", VTYPE_STRING, nullptr},
    {DSARG_NAME, "DatasetName", VTYPE_FILENAME, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The path made absolute against a directory; the path itself when that fails.
char *joined_or(const char *directory, char *path) {
    // Takes over path but not directory: path is either freed in favour of the joined result or
    // handed back.
    char *absolute = nullptr;
    if (KSM_build_abs_fspec(&absolute, directory, path) == 0) {
        safe_free(path);
        return absolute;
    }
    safe_free(absolute);
    return path;
}

void read_dsarg_member(void *record, KssMemberValue *v) {
    auto *a = static_cast<DatasetArg *>(record);
    switch (v->code) {
    case DSARG_NUMBER:
        a->DatasetNumber = v->v.i;
        break;
    case DSARG_DIRECTORY:
        // A directory met first is the path until a name comes; an absolute path set before it
        // keeps; a relative one is made absolute against it.
        if (is_empty(a->path))
            take_string(&a->path, v->v.s);
        else if (KSM_path_is_abs(a->path))
            safe_free(v->v.s);
        else {
            // The name came first here. The directory is needed for the join and so is freed after
            // it; if the join fails, the relative name stays as it was.
            char *absolute = nullptr;
            if (KSM_build_abs_fspec(&absolute, v->v.s, a->path) == 0)
                take_string(&a->path, absolute);
            else
                safe_free(absolute);
            safe_free(v->v.s);
        }
        break;
    case DSARG_NAME:
        // An absolute name needs no directory and replaces one met earlier. With a directory
        // "/maps" read first, the name "a.kss" is instead made absolute against it below.
        if (KSM_path_is_abs(v->v.s) || is_empty(a->path)) {
            take_string(&a->path, v->v.s);
        } else {
            char *directory = a->path;
            a->path = joined_or(directory, v->v.s);
            // joined_or reads the directory, so it is freed after the join.
            safe_free(directory);
        }
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_dsarg_members(const void *record) {
    const auto *a = static_cast<const DatasetArg *>(record);
    ep_line(&a->DatasetNumber, DSARG_NUMBER, dsarg_table);
    // No DatasetDirectory line is written, since path already includes any directory that was
    // joined in.
    ep_line(&a->path, DSARG_NAME, dsarg_table);
}

} // namespace

extern "C" {

int ea_dsarg(DatasetArg **arg) {
    *arg = alloc_record<DatasetArg>();
    return 0;
}

int ef_dsarg_contents(DatasetArg *arg) {
    if (arg != nullptr)
        clear_string(&arg->path);
    return 0;
}

int ef_dsarg(DatasetArg *arg) {
    ef_dsarg_contents(arg);
    safe_free(arg);
    return 0;
}

int ef_dsarg_array(DatasetArg *array, int32_t count) {
    if (array != nullptr)
        for (int32_t i = 0; i < count; ++i)
            ef_dsarg_contents(&array[i]);
    // The elements share one allocation, so their strings go one by one and the array goes once.
    safe_free(array);
    return 0;
}

int eg_dsarg_noalloc(DatasetArg *arg, const char *path) {
    return eg_general(arg, path, "DatasetArg", dsarg_table, read_dsarg_member);
}

int eg_dsarg(DatasetArg **arg, const char *path) {
    ea_dsarg(arg);
    return eg_dsarg_noalloc(*arg, path);
}

int ep_dsarg(DatasetArg *arg, const char *path) {
    return ep_general(arg, path, "DatasetArg", write_dsarg_members);
}

int cp_dsarg_noalloc(DatasetArg *destination, const DatasetArg *source) {
    destination->DatasetNumber = source->DatasetNumber;
    // The new string is made before the old one is replaced.
    take_string(&destination->path, source->path ? strsave(source->path) : nullptr);
    return 0;
}

} // extern "C"
