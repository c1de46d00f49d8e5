// Kernels (block Kernel): reading with the kernel-directory look-up of their names, writing by
// type, defaults, copies and the triviality test.

#include "kestrum/records/kernel.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/util/install_dirs.h"

#include <climits>
#include <string>

using namespace kestrum::records;

namespace {

// Moves convolution, threshold and user-code kernels between memory and their text block, and
// builds, copies and frees the records. eg_kernel hands kernel_table and read_kernel_member to
// eg_general; the callback sees one member at a time, so its result depends on the order in which
// Directory, Name, Rows, Columns and Array arrive. ep_kernel writes through write_kernel_members
// with the same table, sizes before elements, as the reader needs them. The codes below tie table
// rows to switch cases. A Kernel owns its strings and its Array of Rows times Columns doubles.
enum {
    KERNEL_DIRECTORY = 1,
    KERNEL_NAME = 2,
    KERNEL_DESCRIPTION = 3,
    KERNEL_COMMENTS = 4,
    KERNEL_TYPE = 5,
    KERNEL_ROWS = 6,
    KERNEL_COLUMNS = 7,
    KERNEL_SUBSAMPLED = 8,
    KERNEL_ARRAY = 10,
    KERNEL_SCALE = 11,
    KERNEL_THRESHOLD = 12,
    KERNEL_USERFILE = 13,
    KERNEL_USERFUNCTION = 14,
    KERNEL_INTERFACE = 15,
    KERNEL_USERPARAMS = 16,
};

const KssEnum kernel_types[] = {
    {Kernel_Unknown, "Unknown"},
    {Kernel_Convolution, "Convolution"},
    {Kernel_Threshold, "Threshold"},
    {Kernel_User, "User"},
    {0, nullptr},
};

const KssEnum interfaces[] = {{KernelInterface_C, "C"}, {0, nullptr}};

// The VTYPE of a row decides which field of v->v its case in read_kernel_member uses: i for enum,
// int and yes/no members, d for floats, s for strings and file names, list for Array. A type
// changed here needs its case changed too.
const KssMember kernel_table[] = {
    {KERNEL_DIRECTORY, "Directory", VTYPE_STRING, nullptr},
    {KERNEL_NAME, "Name", VTYPE_FILENAME, nullptr},
    {KERNEL_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {KERNEL_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {KERNEL_TYPE, "Type", VTYPE_ENUM, kernel_types},
    {KERNEL_ROWS, "Rows", VTYPE_INT, nullptr},
    {KERNEL_COLUMNS, "Columns", VTYPE_INT, nullptr},
    {KERNEL_SUBSAMPLED, "OKOnSubsampledData", VTYPE_YN, nullptr},
    {KERNEL_ARRAY, "Array", VTYPE_LIST, nullptr},
    {KERNEL_SCALE, "ScaleFactor", VTYPE_FLOAT, nullptr},
    {KERNEL_THRESHOLD, "Threshold", VTYPE_FLOAT, nullptr},
    {KERNEL_USERFILE, "UserCodeFileName", VTYPE_FILENAME, nullptr},
    {KERNEL_USERFUNCTION, "UserFunctionName", VTYPE_STRING, nullptr},
    {KERNEL_INTERFACE, "InterfaceType", VTYPE_ENUM, interfaces},
    {KERNEL_USERPARAMS, "UserCodeParameters", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The installation's kernel directory followed by `directory` (when given), as a search list.
std::string kernel_search_list(const char *directory) {
    char kernel_dir[KSM_INSTALL_PATH_SIZE + 1] = "";
    std::string list;
    // A failed look-up is not an error: the list then holds `directory` alone, or nothing.
    if (KSM_get_kernel_dir(kernel_dir) == 0)
        list = kernel_dir;
    if (!is_empty(directory)) {
        if (!list.empty())
            list += ';';
        list += directory;
    }
    return list;
}

// The kernel being read and the Directory member seen so far.
struct KernelRead {
    Kernel *k;
    // Belongs to the read, not to the kernel; eg_kernel frees it afterwards.
    char *directory = nullptr;
};

// Directory joined with a relative name, extension ".ker", made absolute against the kernel
// directory and the directory of the file being read (left as joined when it is not found).
char *join_kernel_name(const char *directory, const char *name) {
    char *joined = nullptr;
    KSM_concat_filepath(&joined, directory, name);
    char *with_ext = KSM_replace_ext(joined, ".ker");
    safe_free(joined);
    // The caller owns the string on each return path; it is null only when KSM_replace_ext gave
    // null.
    if (with_ext == nullptr || KSM_path_is_abs(with_ext))
        return with_ext;
    char *absolute = nullptr;
    const std::string list = kernel_search_list(KSS_get_parent_path());
    if (KSM_build_abs_fspec(&absolute, list.c_str(), with_ext) == 0 && absolute != nullptr) {
        safe_free(with_ext);
        return absolute;
    }
    safe_free(absolute);
    return with_ext;
}

// Both factors are widened before the multiplication, so the product is not formed in int32_t. An
// unset or negative count gives 0, which callers take as "no array".
size_t array_size(const Kernel *k) {
    return k->Rows > 0 && k->Columns > 0
               ? static_cast<size_t>(k->Rows) * static_cast<size_t>(k->Columns)
               : 0;
}

void drop_array(Kernel *k) {
    safe_free(k->Array);
    k->Array = nullptr;
}

// Rows and Columns must be odd. Counts below 1 are refused as well: no kernel has them, and
// an array sized by them could not be held.
void read_size(Kernel *k, int32_t *field, int32_t value, const char *message) {
    if (value < 1 || value % 2 == 0) {
        rf_report_error(message);
        return;
    }
    if (k->Array != nullptr && value != *field) {
        // The array read for the other size no longer fits: the read fails.
        const int got = static_cast<int>(array_size(k));
        *field = value;
        // The old size was taken before the field changed, so the message can show both: Rows 5
        // after a 3 by 3 array reports expecting 15, got 9.
        char text[100];
        std::snprintf(text, sizeof text, "Wrong number of list elements.  Expecting: %zu, got: %d",
                      array_size(k), got);
        rf_report_error(text);
        drop_array(k);
    }
    *field = value;
}

// Rows and Columns must have been read already: while either is 0 the expected count is 0 and the
// values are dropped. An earlier array goes first, so a mismatch leaves the kernel with none.
void read_array(Kernel *k, KssTextNode *list) {
    drop_array(k);
    int count = 0;
    for (const KssTextNode *n = list; n != nullptr; n = n->next)
        ++count;
    // Formed in 64 bits because two valid sizes can pass INT_MAX: 65537 by 65537 is 4295098369.
    // Only the argument of the call is clamped; the comparison below uses the full product.
    const long long expected = static_cast<long long>(k->Rows) * k->Columns;
    double *values = nullptr;
    conv_list_to_array(&values, list, expected > INT_MAX ? INT_MAX : static_cast<int>(expected));
    if (count == expected && count > 0)
        k->Array = values; // otherwise the count was reported and the read fails
    else
        safe_free(values);
}

void read_kernel_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<KernelRead *>(record);
    Kernel *k = r->k;
    switch (v->code) {
    case KERNEL_DIRECTORY:
        // Directory may come before or after Name. With no name yet, a copy of the directory
        // serves as Name until a Name member replaces it; a relative name already read is joined
        // now, and an absolute one stays as it is.
        if (is_empty(k->Name))
            take_string(&k->Name, strsave(v->v.s));
        else if (!KSM_path_is_abs(k->Name))
            take_string(&k->Name, join_kernel_name(v->v.s, k->Name));
        // The text itself moves into the read state here, which is why Name was given its own copy
        // above.
        take_string(&r->directory, v->v.s);
        break;
    case KERNEL_NAME:
        if (r->directory != nullptr && !is_empty(v->v.s) && !KSM_path_is_abs(v->v.s)) {
            take_string(&k->Name, join_kernel_name(r->directory, v->v.s));
            // The joined name is a new string, so the text read must be freed here; in the other
            // branch Name takes it over, and no extension is added.
            safe_free(v->v.s);
        } else {
            take_string(&k->Name, v->v.s);
        }
        break;
    case KERNEL_DESCRIPTION:
        take_string(&k->Description, v->v.s);
        break;
    case KERNEL_COMMENTS:
        take_string(&k->Comments, v->v.s);
        break;
    case KERNEL_TYPE:
        k->Type = v->v.i;
        break;
    case KERNEL_ROWS:
        read_size(k, &k->Rows, v->v.i, "Bad number of rows (must be odd)");
        break;
    case KERNEL_COLUMNS:
        read_size(k, &k->Columns, v->v.i, "Bad number of cols (must be odd)");
        break;
    case KERNEL_SUBSAMPLED:
        k->OKOnSubsampledData = static_cast<uint8_t>(v->v.i);
        break;
    case KERNEL_ARRAY:
        read_array(k, v->v.list);
        break;
    case KERNEL_SCALE:
        k->ScaleFactor = v->v.d;
        break;
    case KERNEL_THRESHOLD:
        k->Threshold = v->v.d;
        break;
    case KERNEL_USERFILE:
        take_string(&k->UserCodeFileName, v->v.s);
        break;
    case KERNEL_USERFUNCTION:
        take_string(&k->UserFunctionName, v->v.s);
        break;
    case KERNEL_INTERFACE:
        k->InterfaceType = v->v.i;
        break;
    case KERNEL_USERPARAMS:
        take_string(&k->UserCodeParameters, v->v.s);
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_kernel_members(const void *record) {
    const auto *k = static_cast<const Kernel *>(record);
    ep_line(&k->Type, KERNEL_TYPE, kernel_table);
    ep_line(&k->Name, KERNEL_NAME, kernel_table);
    ep_line(&k->Description, KERNEL_DESCRIPTION, kernel_table);
    ep_line(&k->Comments, KERNEL_COMMENTS, kernel_table);
    // A size that was never set (0) is left out: written, it could not be read back.
    if (k->Rows != 0)
        ep_line(&k->Rows, KERNEL_ROWS, kernel_table);
    if (k->Columns != 0)
        ep_line(&k->Columns, KERNEL_COLUMNS, kernel_table);
    ep_line(&k->OKOnSubsampledData, KERNEL_SUBSAMPLED, kernel_table);
    // The type selects the remaining members, and those of another type are left out even when
    // set. A kernel of type Unknown ends here.
    if (k->Type == Kernel_Convolution || k->Type == Kernel_Threshold) {
        if (k->Array != nullptr) {
            // The marker only gives ep_line something to point at; the elements come from
            // ep_array.
            int marker = 0;
            ep_line(&marker, KERNEL_ARRAY, kernel_table);
            ep_array(k->Array, k->Rows, k->Columns);
        }
        ep_line(&k->ScaleFactor, KERNEL_SCALE, kernel_table);
        if (k->Type == Kernel_Threshold)
            ep_line(&k->Threshold, KERNEL_THRESHOLD, kernel_table);
    } else if (k->Type == Kernel_User) {
        ep_line(&k->UserCodeFileName, KERNEL_USERFILE, kernel_table);
        ep_line(&k->UserFunctionName, KERNEL_USERFUNCTION, kernel_table);
        ep_line(&k->InterfaceType, KERNEL_INTERFACE, kernel_table);
        ep_line(&k->UserCodeParameters, KERNEL_USERPARAMS, kernel_table);
    }
}

} // namespace

extern "C" {

// read_size tests Array and the Directory case tests Name before anything has set them, so the
// reader depends on a new record starting out cleared.
int ea_kernel(Kernel **place) {
    *place = alloc_record<Kernel>();
    return 0;
}

// Leaves the record itself, its sizes and its chain links as they were.
int ef_kernel_contents(Kernel *kernel) {
    if (kernel == nullptr)
        return 0;
    for (char **s :
         {&kernel->Name, &kernel->Description, &kernel->Comments, &kernel->UserCodeFileName,
          &kernel->UserFunctionName, &kernel->UserCodeParameters})
        clear_string(s);
    drop_array(kernel);
    return 0;
}

int ef_kernel(Kernel *kernel) {
    if (kernel == nullptr)
        return 0;
    ef_kernel_contents(kernel);
    safe_free(kernel);
    return 0;
}

// The record is allocated before the read and is not released on failure, so the caller has to
// free *place in both cases.
int eg_kernel(Kernel **place, const char *path) {
    HeaderLock lock;
    ea_kernel(place);
    Kernel *k = *place;
    // Set before the read, so it holds when the block has no such member; df_kernel_noalloc starts
    // from 0 instead.
    k->OKOnSubsampledData = 1;
    KernelRead read{k};
    int result = eg_general(&read, path, "Kernel", kernel_table, read_kernel_member);
    safe_free(read.directory);
    // A kernel read from a file of its own without a name is named by that file's path, relative
    // to the kernel directory or the file's directory. Nested blocks come with a null path and
    // keep the empty name. A failure here does not change the result.
    if (result == 0 && path != nullptr && is_empty(k->Name)) {
        char *directory = KSM_get_dirname(path);
        const std::string list = kernel_search_list(directory);
        safe_free(directory);
        char *relative = nullptr;
        if (KSM_build_rel_fspec(&relative, list.c_str(), path) == 0 && relative != nullptr)
            take_string(&k->Name, relative);
        else
            safe_free(relative);
    }
    return result;
}

int ep_kernel(Kernel *kernel, const char *path) {
    return ep_general(kernel, path, "Kernel", write_kernel_members);
}

// Pointers are overwritten without being freed, so k must not own anything on entry. The chain
// links are not set here.
int df_kernel_noalloc(Kernel *k, int32_t size) {
    k->Name = strsave("");
    k->Description = strsave("Default Kernel");
    k->Comments = nullptr;
    k->Type = Kernel_Convolution;
    k->Rows = k->Columns = size;
    k->Array = nullptr;
    if (const size_t n = array_size(k)) {
        k->Array = alloc_array<double>(n);
        // For size 3, n is 9 and index 4 is the middle cell. This is the centre for odd sizes
        // only, the ones read_size accepts.
        k->Array[n / 2] = 1.0;
    }
    k->ScaleFactor = 1.0;
    k->Threshold = 0.0;
    k->OKOnSubsampledData = 0;
    k->UserCodeFileName = strsave("");
    k->UserFunctionName = strsave("");
    k->InterfaceType = KernelInterface_C;
    k->UserCodeParameters = strsave("");
    return 0;
}

int df_kernel(Kernel **place, int32_t size) {
    ea_kernel(place);
    return df_kernel_noalloc(*place, size);
}

// Overwrites the destination's pointers without freeing them. Strings and array are duplicated, so
// either kernel can be freed first; prev and next are not copied, and a copy joins a chain through
// append_kernel.
int cp_kernel_noalloc(Kernel *d, const Kernel *s) {
    if (d == nullptr || s == nullptr)
        return 0;
    d->Name = dup_or_empty(s->Name);
    d->Description = dup_or_empty(s->Description);
    d->Comments = dup_or_empty(s->Comments);
    d->Type = s->Type;
    d->Rows = s->Rows;
    d->Columns = s->Columns;
    d->OKOnSubsampledData = s->OKOnSubsampledData;
    d->Array = nullptr;
    if (const size_t n = array_size(s); s->Array != nullptr && n > 0) {
        d->Array = alloc_array<double>(n);
        std::memcpy(d->Array, s->Array, n * sizeof(double));
    }
    d->ScaleFactor = s->ScaleFactor;
    d->Threshold = s->Threshold;
    d->UserCodeFileName = dup_or_empty(s->UserCodeFileName);
    d->UserFunctionName = dup_or_empty(s->UserFunctionName);
    d->InterfaceType = s->InterfaceType;
    // A null here stays null in the copy.
    d->UserCodeParameters = s->UserCodeParameters ? strsave(s->UserCodeParameters) : nullptr;
    return 0;
}

int cp_kernel(Kernel **place, const Kernel *source) {
    if (source == nullptr) {
        *place = nullptr;
        return 0;
    }
    ea_kernel(place);
    return cp_kernel_noalloc(*place, source);
}

// No kernel at all counts as trivial, but a kernel without an array does not. df_kernel with size
// 1 gives a trivial one: its single element and its scale are both 1.0.
int kernel_is_trivial(const Kernel *k) {
    if (k == nullptr)
        return 1;
    return k->Rows == 1 && k->Columns == 1 && k->Array != nullptr && k->Array[0] == 1.0 &&
                   k->ScaleFactor == 1.0
               ? 1
               : 0;
}

} // extern "C"
