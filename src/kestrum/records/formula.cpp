// Formula records (blocks Formula, FormulaArg and VariableArg): reading rebuilds the binding
// arrays from the parsed text, quoted dataset names in the text are made absolute on reading and
// relative on writing.

#include "kestrum/records/formula.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/install_dirs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Codes of the Formula block, used by the table, read_formula and write_formula. Reading runs in
// stages: read_formula stores the texts and collects the argument blocks, eg_formula_noalloc then
// parses the formula text, and bind_arguments places the blocks into arrays sized by that parse.
// The four NumberOf codes are recognised in the input, but their values are dropped and they are
// not written.
enum {
    FORMULA_DIRECTORY = 1,
    FORMULA_NAME = 2,
    FORMULA_DESCRIPTION = 3,
    FORMULA_COMMENTS = 4,
    FORMULA_FORMULA = 5,
    FORMULA_NARGS = 6,
    FORMULA_ARG = 7,
    FORMULA_NREGIONS = 8,
    FORMULA_REGION = 9,
    FORMULA_NDATASETS = 10,
    FORMULA_DATASET = 11,
    FORMULA_NVARIABLES = 12,
    FORMULA_VARIABLE = 13,
};

const KssMember formula_table[] = {
    {FORMULA_DIRECTORY, "Directory", VTYPE_STRING, nullptr},
    {FORMULA_NAME, "Name", VTYPE_FILENAME, nullptr},
    {FORMULA_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {FORMULA_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {FORMULA_FORMULA, "Formula", VTYPE_STRING, nullptr},
    {FORMULA_NARGS, "NumberOfArgs", VTYPE_INT, nullptr},
    {FORMULA_ARG, "FormulaArg", VTYPE_BLOCK, nullptr},
    {FORMULA_NREGIONS, "NumberOfRegionArgs", VTYPE_INT, nullptr},
    {FORMULA_REGION, "RegionArg", VTYPE_BLOCK, nullptr},
    {FORMULA_NDATASETS, "NumberOfDatasetArgs", VTYPE_INT, nullptr},
    {FORMULA_DATASET, "DatasetArg", VTYPE_BLOCK, nullptr},
    {FORMULA_NVARIABLES, "NumberOfVariableArgs", VTYPE_INT, nullptr},
    {FORMULA_VARIABLE, "VariableArg", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

enum { A_INPUT = 1, A_BANDNUMBER = 2, A_BANDID = 3 };
const KssMember formulaarg_table[] = {
    {A_INPUT, "StreamInput", VTYPE_INT, nullptr},
    {A_BANDNUMBER, "BandNumber", VTYPE_BANDID, nullptr},
    {A_BANDID, "BandId", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

enum { V_NAME = 1, V_VALUE = 2 };
const KssMember variablearg_table[] = {
    {V_NAME, "VariableName", VTYPE_STRING, nullptr},
    {V_VALUE, "Value", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Keeps null as null, so a copied record differs from its source in no missing string.
char *formula_dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

std::string formula_dirs() {
    char dirs[KSM_INSTALL_PATH_SIZE];
    // The text is copied into the returned string before the local buffer goes away; a failed
    // lookup gives an empty list.
    return KSM_get_formula_dir(dirs) == 0 ? dirs : "";
}

// The formula directories followed by another directory, as one search list.
std::string search_with(const char *directory) {
    std::string list = formula_dirs();
    // Folders "A;B" and directory "C" give "A;B;C". Without formula folders the result is just
    // "C", with no leading separator.
    if (!is_empty(directory))
        list += (list.empty() ? "" : ";") + std::string(directory);
    return list;
}

// ---- FormulaArg and VariableArg ----

void read_formulaarg(void *record, KssMemberValue *v) {
    auto *a = static_cast<FormulaArg *>(record);
    switch (v->code) {
    case A_INPUT:
        a->StreamInput = v->v.i;
        break;
    case A_BANDNUMBER:
        take_string(&a->BandNumber, v->v.s);
        break;
    case A_BANDID:
        // Frees the band id of an earlier BandId block first, so a repeated block replaces it
        // without leaking its strings.
        ef_bandid_contents(&a->bandid);
        eg_bandid_noalloc(&a->bandid, nullptr);
        break;
    default:
        // The callback owns the parsed value, so one that is not stored has to be released here.
        free_member_value(v);
        break;
    }
}

void write_formulaarg(const void *record) {
    auto *a = static_cast<FormulaArg *>(const_cast<void *>(record));
    ep_line(&a->StreamInput, A_INPUT, formulaarg_table);
    ep_line(&a->BandNumber, A_BANDNUMBER, formulaarg_table);
    ep_bandid(&a->bandid, nullptr);
}

void read_variablearg(void *record, KssMemberValue *v) {
    auto *a = static_cast<VariableArg *>(record);
    if (v->code == V_NAME)
        take_string(&a->VariableName, v->v.s);
    else if (v->code == V_VALUE)
        a->Value = v->v.d;
    else
        free_member_value(v);
}

void write_variablearg(const void *record) {
    const auto *a = static_cast<const VariableArg *>(record);
    ep_line(&a->VariableName, V_NAME, variablearg_table);
    ep_line(&a->Value, V_VALUE, variablearg_table);
}

// ---- Reading a Formula block ----

struct FormulaRead {
    Formula *f = nullptr;
    // True while f->Name holds the text of a Directory member that came before any name. The Name
    // member then uses it as the directory and not as an old name.
    bool name_from_directory = false;
    // Collected argument blocks, in the order of their numbers (variables by name); a number or
    // name met again is ignored.
    std::vector<FormulaArg> args;
    // The collected records own their strings, but the vectors do not free them: each has to be
    // moved out by bind_arguments or released by free_collected.
    std::vector<RegionArg> regions;
    std::vector<DatasetArg> datasets;
    std::vector<VariableArg> variables;
};

// Directory joined with name, extension ".frm", made absolute against the formula folders and
// the directory of the file read; the joined name when it cannot be made absolute.
char *formula_file_name(const char *directory, const char *name) {
    char *joined = nullptr;
    // If the two parts cannot be joined, the result is a copy of the bare name. The result is a
    // new string on every path, and the caller owns it.
    if (KSM_build_filepath(&joined, directory, name, nullptr) != 0) {
        safe_free(joined);
        return strsave(name);
    }
    // Directory "ratios" and name "ndvi" end up as ndvi.frm inside ratios; an extension already
    // there is replaced. On null the joined name is kept unchanged.
    char *with_ext = KSM_replace_ext(joined, ".frm");
    if (with_ext != nullptr) {
        safe_free(joined);
        joined = with_ext;
    }
    // The formula folders come first in the list and the directory of the file being read last.
    std::string list = search_with(KSS_get_parent_path());
    char *absolute = nullptr;
    if (KSM_build_abs_fspec(&absolute, list.c_str(), joined) == 0) {
        safe_free(joined);
        return absolute;
    }
    // The output may have been set even though the call failed, so it is freed before falling back
    // to the joined name.
    safe_free(absolute);
    return joined;
}

// Keeps the list sorted, with key returning a negative, zero or positive number as strcmp does.
// Putting 2 into 1, 3 finds the 3 as the first element not below it and inserts there. The item is
// copied member by member, so the list takes over its strings and the caller must not free them.
template <class T, class Key> void insert_ordered(std::vector<T> &list, T item, Key key) {
    auto at = std::lower_bound(list.begin(), list.end(), item,
                               [&key](const T &a, const T &b) { return key(a, b) < 0; });
    list.insert(at, item);
}

// Stores one member of the block. Directory and Name may come in either order, and both orders
// have to lead to one full name in f->Name. Argument blocks are collected only, since their place
// depends on the formula text, which may follow later.
void read_formula(void *record, KssMemberValue *v) {
    auto *r = static_cast<FormulaRead *>(record);
    Formula *f = r->f;
    switch (v->code) {
    case FORMULA_DIRECTORY:
        // No name yet: the directory is parked in Name and the flag remembers that.
        if (is_empty(f->Name)) {
            take_string(&f->Name, v->v.s);
            r->name_from_directory = true;
        } else if (KSM_path_is_abs(f->Name)) {
            // An absolute name needs no directory, so the parsed string is discarded.
            safe_free(v->v.s);
        } else {
            // The name came first and is relative. The new string is built completely before
            // take_string replaces the old Name it was made from.
            take_string(&f->Name, formula_file_name(v->v.s, f->Name));
            safe_free(v->v.s);
        }
        break;
    case FORMULA_NAME:
        // A relative name after a parked directory is joined with it. In the other cases the name
        // simply replaces what is there, including a parked directory if the name is absolute.
        if (!KSM_path_is_abs(v->v.s) && r->name_from_directory && !is_empty(f->Name)) {
            take_string(&f->Name, formula_file_name(f->Name, v->v.s));
            safe_free(v->v.s);
        } else {
            take_string(&f->Name, v->v.s);
        }
        // Name now holds a real name, so a further Name member must not treat it as a directory.
        r->name_from_directory = false;
        break;
    case FORMULA_DESCRIPTION:
        take_string(&f->Description, v->v.s);
        break;
    case FORMULA_COMMENTS:
        take_string(&f->Comments, v->v.s);
        break;
    case FORMULA_FORMULA:
        take_string(&f->text, v->v.s);
        break;
    case FORMULA_ARG: {
        // Starting from an empty record leaves members missing from the block null or zero, so the
        // record can be freed or stored in any case.
        FormulaArg a{};
        eg_formulaarg_noalloc(&a, nullptr);
        auto same = [&a](const FormulaArg &x) { return x.StreamInput == a.StreamInput; };
        // The first block with a given number wins. A later one is not stored, so its contents are
        // freed at once.
        if (std::any_of(r->args.begin(), r->args.end(), same))
            ef_formulaarg_contents(&a);
        else
            insert_ordered(r->args, a, [](const FormulaArg &x, const FormulaArg &y) {
                // Yields -1, 0 or 1 by comparing; a subtraction could overflow for numbers far
                // apart.
                return x.StreamInput < y.StreamInput ? -1 : x.StreamInput > y.StreamInput;
            });
        break;
    }
    case FORMULA_REGION: {
        RegionArg a{};
        eg_regionarg_noalloc(&a, nullptr);
        auto same = [&a](const RegionArg &x) { return x.RegionNumber == a.RegionNumber; };
        if (std::any_of(r->regions.begin(), r->regions.end(), same))
            ef_regionarg_contents(&a);
        else
            insert_ordered(r->regions, a, [](const RegionArg &x, const RegionArg &y) {
                return x.RegionNumber < y.RegionNumber ? -1 : x.RegionNumber > y.RegionNumber;
            });
        break;
    }
    case FORMULA_DATASET: {
        DatasetArg a{};
        eg_dsarg_noalloc(&a, nullptr);
        auto same = [&a](const DatasetArg &x) { return x.DatasetNumber == a.DatasetNumber; };
        if (std::any_of(r->datasets.begin(), r->datasets.end(), same))
            ef_dsarg_contents(&a);
        else
            insert_ordered(r->datasets, a, [](const DatasetArg &x, const DatasetArg &y) {
                return x.DatasetNumber < y.DatasetNumber ? -1 : x.DatasetNumber > y.DatasetNumber;
            });
        break;
    }
    case FORMULA_VARIABLE: {
        VariableArg a{};
        eg_variablearg_noalloc(&a, nullptr);
        // Variable names match regardless of case, so "Gain" and "GAIN" are the same variable and
        // the first value read stays.
        auto same = [&a](const VariableArg &x) {
            return KSS_strcasecmp(x.VariableName ? x.VariableName : "",
                                  a.VariableName ? a.VariableName : "") == 0;
        };
        // A block without a name is dropped too. This keeps null names out of the list, which the
        // ordering below and the lookup in bind_arguments rely on.
        if (a.VariableName == nullptr ||
            std::any_of(r->variables.begin(), r->variables.end(), same))
            ef_variablearg_contents(&a);
        else
            insert_ordered(r->variables, a, [](const VariableArg &x, const VariableArg &y) {
                return KSS_strcasecmp(x.VariableName, y.VariableName);
            });
        break;
    }
    default: // the NumberOf members: the counts come from the text
        free_member_value(v);
        break;
    }
}

// Releases the strings still owned by collected records. Those that bind_arguments moved out have
// been blanked and have nothing left to free. Clearing the vectors prevents a second call from
// freeing anything twice.
void free_collected(FormulaRead &r) {
    for (FormulaArg &a : r.args)
        ef_formulaarg_contents(&a);
    for (RegionArg &a : r.regions)
        ef_regionarg_contents(&a);
    for (DatasetArg &a : r.datasets)
        ef_dsarg_contents(&a);
    for (VariableArg &a : r.variables)
        ef_variablearg_contents(&a);
    r.args.clear();
    r.regions.clear();
    r.datasets.clear();
    r.variables.clear();
}

// The binding arrays from the parsed text and the collected blocks (which are used up).
void bind_arguments(Formula *f, ExprNode *tree, FormulaRead &r) {
    // The size comes from the parsed text, so the array fits the formula even if the file has too
    // few or too many blocks.
    f->nr_args = count_formula_inputs(tree);
    f->args = f->nr_args > 0 ? alloc_array<FormulaArg>(static_cast<size_t>(f->nr_args)) : nullptr;
    for (FormulaArg &a : r.args) {
        // Numbers start at 1 and array slots at 0. With two inputs in the text, block 1 goes to
        // args[0], while a block numbered 3 fits nowhere and stays behind for free_collected.
        if (a.StreamInput >= 1 && a.StreamInput <= f->nr_args) {
            // The assignment moves the string pointers into the formula.
            f->args[a.StreamInput - 1] = a;
            // Blanking the collected record leaves a single owner; otherwise free_collected would
            // free strings that the formula now uses.
            a = FormulaArg{};
        }
    }
    f->nr_region_args = count_formula_regions(tree);
    f->region_args = f->nr_region_args > 0
                         ? alloc_array<RegionArg>(static_cast<size_t>(f->nr_region_args))
                         : nullptr;
    for (RegionArg &a : r.regions)
        if (a.RegionNumber >= 1 && a.RegionNumber <= f->nr_region_args) {
            f->region_args[a.RegionNumber - 1] = a;
            a = RegionArg{};
        }
    f->nr_dataset_args = count_formula_datasets(tree);
    f->dataset_args = f->nr_dataset_args > 0
                          ? alloc_array<DatasetArg>(static_cast<size_t>(f->nr_dataset_args))
                          : nullptr;
    for (DatasetArg &a : r.datasets)
        if (a.DatasetNumber >= 1 && a.DatasetNumber <= f->nr_dataset_args) {
            f->dataset_args[a.DatasetNumber - 1] = a;
            a = DatasetArg{};
        }
    // Variables are handled differently: the list is built from the tree, and the collected blocks
    // contribute only their values, looked up by name. Their name strings are not moved.
    create_variable_list(&f->variables, &f->nr_variables, tree, 0);
    for (const VariableArg &a : r.variables)
        set_variable_value(a.VariableName, f->nr_variables, f->variables, a.Value);
    // Frees what was not moved: blocks with numbers out of range and the names of the variable
    // blocks.
    free_collected(r);
}

// Puts the original text back into the formula when the scope ends, on every way out. It owns kept
// until then, so it must not be copied, or two destructors would free the same text.
struct TextGuard {
    Formula *f;
    char *kept;
    ~TextGuard() {
        safe_free(f->text);
        f->text = kept;
    }
};

void write_formula(const void *record) {
    auto *f = static_cast<Formula *>(const_cast<void *>(record));
    ep_line(&f->Name, FORMULA_NAME, formula_table);
    ep_line(&f->Description, FORMULA_DESCRIPTION, formula_table);
    ep_line(&f->Comments, FORMULA_COMMENTS, formula_table);
    ep_line(&f->text, FORMULA_FORMULA, formula_table);
    // No counts are written, because the reader derives them from the formula text. Entry i
    // carries its own number, which is how it finds its slot again on reading.
    for (int32_t i = 0; i < f->nr_args; ++i)
        ep_formulaarg(&f->args[i], nullptr);
    for (int32_t i = 0; i < f->nr_region_args; ++i)
        ep_regionarg(&f->region_args[i], nullptr);
    for (int32_t i = 0; i < f->nr_dataset_args; ++i)
        ep_dsarg(&f->dataset_args[i], nullptr);
    for (int32_t i = 0; i < f->nr_variables; ++i)
        ep_variablearg(&f->variables[i], nullptr);
}

using PathConversion = int (*)(char **, const char *, const char *);

// Rewrites each quoted dataset name of the text, as parsed into the tree, that convert turns into
// another name.
void convert_paths_of(Formula *f, ExprNode *tree, const char *directory, PathConversion convert) {
    // Collects the names through the context pointer, as walk_formula calls a plain function that
    // cannot capture variables.
    struct Names {
        std::vector<std::string> names;
    } found;
    walk_formula(
        tree,
        [](ExprNode *n, void *context) {
            // Two kinds of node carry a dataset: a dataset constant and user statistics. Other
            // nodes yield null and are passed over.
            const DatasetSpec *s = n->kind == EXPR_DSCONST     ? n->u.dsconst.dataset
                                   : n->kind == EXPR_USERSTATS ? n->u.userstats.dataset
                                                               : nullptr;
            // Only datasets given by name can be converted. The name is copied, so the later edits
            // do not depend on the tree.
            if (s != nullptr && s->kind == SPEC_NAME && s->name != nullptr)
                static_cast<Names *>(context)->names.push_back(s->name);
        },
        &found);
    if (found.names.empty())
        return;
    std::string text = f->text;
    for (const std::string &old_name : found.names) {
        char *converted = nullptr;
        // A name that cannot be converted stays in the text as it is, and the remaining names are
        // still tried.
        if (convert(&converted, directory, old_name.c_str()) != 0 || converted == nullptr) {
            safe_free(converted);
            continue;
        }
        // Quoted as in the text, so that only whole names are replaced, never a part of a
        // longer name.
        const std::string from = "'" + old_name + "'";
        const std::string to = "'" + std::string(converted) + "'";
        safe_free(converted);
        // Replaces all occurrences of the name in one pass. The search resumes behind the inserted
        // text: if the converted name equals the old one, starting again at the same position
        // would find it forever.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            text.replace(at, from.size(), to);
            at += to.size();
        }
    }
    // The tree still holds the old names afterwards; only the text has changed.
    take_string(&f->text, strsave(text.c_str()));
}

// Parses the text just to find the quoted names. Text that does not parse is left unchanged and no
// error is reported.
void convert_paths(Formula *f, const char *directory, PathConversion convert) {
    if (f == nullptr || f->text == nullptr)
        return;
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, f->text);
    // A null message means success; otherwise the message belongs to this function and has to be
    // freed.
    if (message != nullptr) {
        safe_free(message);
        return;
    }
    convert_paths_of(f, tree, directory, convert);
    free_ExprNode(tree);
}

// Copies an array element by element with the given function, so the copy shares no strings with
// the source. The new elements must start out empty, because the copy functions release or replace
// what the destination held. An empty or missing array gives null.
template <class T> T *copy_records(const T *source, int32_t count, int (*copy)(T *, const T *)) {
    if (source == nullptr || count <= 0)
        return nullptr;
    T *c = alloc_array<T>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        copy(&c[i], &source[i]);
    return c;
}

} // namespace

extern "C" {

// ---- FormulaArg ----

int ea_formulaarg(FormulaArg **arg) {
    *arg = alloc_record<FormulaArg>();
    return 0;
}

// Leaves the record itself alone, so it works for local records and array elements as well as for
// allocated ones.
int ef_formulaarg_contents(FormulaArg *arg) {
    if (arg != nullptr) {
        clear_string(&arg->BandNumber);
        ef_bandid_contents(&arg->bandid);
    }
    return 0;
}

int ef_formulaarg(FormulaArg *arg) {
    ef_formulaarg_contents(arg);
    safe_free(arg);
    return 0;
}

int eg_formulaarg_noalloc(FormulaArg *arg, const char *path) {
    return eg_general(arg, path, "FormulaArg", formulaarg_table, read_formulaarg);
}

// The record stays with the caller even if reading fails, and has to be freed with ef_formulaarg.
int eg_formulaarg(FormulaArg **arg, const char *path) {
    ea_formulaarg(arg);
    return eg_formulaarg_noalloc(*arg, path);
}

int ep_formulaarg(FormulaArg *arg, const char *path) {
    return ep_general(arg, path, "FormulaArg", write_formulaarg);
}

// The source must be a different record: the destination's band id is freed before the source's
// strings are duplicated.
int cp_formulaarg_noalloc(FormulaArg *destination, const FormulaArg *source) {
    destination->StreamInput = source->StreamInput;
    take_string(&destination->BandNumber, formula_dup(source->BandNumber));
    // The assignment below overwrites the old pointers without freeing them, so they have to be
    // released first.
    ef_bandid_contents(&destination->bandid);
    destination->bandid =
        BandId{formula_dup(source->bandid.Value), source->bandid.Width,
               formula_dup(source->bandid.Units), formula_dup(source->bandid.Comment)};
    return 0;
}

// ---- VariableArg ----

int ea_variablearg(VariableArg **arg) {
    *arg = alloc_record<VariableArg>();
    return 0;
}

int ef_variablearg_contents(VariableArg *arg) {
    if (arg != nullptr)
        clear_string(&arg->VariableName);
    return 0;
}

int ef_variablearg(VariableArg *arg) {
    ef_variablearg_contents(arg);
    safe_free(arg);
    return 0;
}

// Frees the strings of count elements and then the array itself, so the array must be an
// allocation of its own. The count is ignored for a null array.
int ef_variablearg_array(VariableArg *array, int32_t count) {
    if (array != nullptr)
        for (int32_t i = 0; i < count; ++i)
            ef_variablearg_contents(&array[i]);
    safe_free(array);
    return 0;
}

int eg_variablearg_noalloc(VariableArg *arg, const char *path) {
    return eg_general(arg, path, "VariableArg", variablearg_table, read_variablearg);
}

int eg_variablearg(VariableArg **arg, const char *path) {
    ea_variablearg(arg);
    return eg_variablearg_noalloc(*arg, path);
}

int ep_variablearg(VariableArg *arg, const char *path) {
    return ep_general(arg, path, "VariableArg", write_variablearg);
}

int cp_variablearg_noalloc(VariableArg *destination, const VariableArg *source) {
    take_string(&destination->VariableName, formula_dup(source->VariableName));
    destination->Value = source->Value;
    return 0;
}

// ---- Formula ----

int ea_formula(Formula **formula) {
    *formula = alloc_record<Formula>();
    return 0;
}

// Frees all that the formula owns and zeroes the record, but does not free the record. The counts
// must still match their arrays on entry, because they control how many elements are cleared.
int ef_formula_contents(Formula *f) {
    if (f == nullptr)
        return 0;
    clear_string(&f->Name);
    clear_string(&f->Description);
    clear_string(&f->text);
    clear_string(&f->Comments);
    if (f->args != nullptr)
        for (int32_t i = 0; i < f->nr_args; ++i)
            ef_formulaarg_contents(&f->args[i]);
    safe_free(f->args);
    if (f->region_args != nullptr)
        for (int32_t i = 0; i < f->nr_region_args; ++i)
            ef_regionarg_contents(&f->region_args[i]);
    safe_free(f->region_args);
    // These two helpers free the array along with its elements, so no separate safe_free follows
    // as it does for the two arrays above.
    ef_dsarg_array(f->dataset_args, f->nr_dataset_args);
    ef_variablearg_array(f->variables, f->nr_variables);
    // Resets the array pointers and the counts together, so a second call finds nothing and the
    // record can be filled again.
    std::memset(static_cast<void *>(f), 0, sizeof *f);
    return 0;
}

int ef_formula(Formula *formula) {
    ef_formula_contents(formula);
    safe_free(formula);
    return 0;
}

// The record must be initialised, as its old contents are freed first. If reading or parsing
// fails, it is left empty and the error is returned; a half-filled formula is never handed back.
int eg_formula_noalloc(Formula *f, const char *path) {
    HeaderLock lock;
    ef_formula_contents(f);
    FormulaRead state;
    state.f = f;
    int result = eg_general(&state, path, "Formula", formula_table, read_formula);
    // The collected blocks are not part of the formula yet, so they are freed separately from it.
    if (result != 0) {
        free_collected(state);
        ef_formula_contents(f);
        return result;
    }
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, f->text ? f->text : "");
    if (message != nullptr) {
        free_collected(state);
        ef_formula_contents(f);
        // The error is made from the message before the message is freed.
        result = kss_error::formula_syntax_error(message);
        safe_free(message);
        return result;
    }
    // Neither null nor "-" names a file whose directory could be used; the directory of the
    // enclosing file applies then.
    const bool from_file = path != nullptr && std::strcmp(path, "-") != 0;
    char *file_directory = from_file ? KSM_get_dirname(path) : nullptr;
    const char *directory = from_file ? file_directory : KSS_get_parent_path();
    // Uses the tree at hand and so avoids a second parse. The tree remains valid for
    // bind_arguments, which needs its inputs, regions, datasets and variables but not the changed
    // text.
    convert_paths_of(f, tree, directory, KSM_build_abs_fspec);
    // A formula without a name takes one from its own file, relative to the formula folders. If
    // there is no file or no such path can be built, Name becomes an empty string and not null.
    if (is_empty(f->Name)) {
        char *relative = nullptr;
        if (from_file &&
            KSM_build_rel_fspec(&relative, search_with(KSS_get_parent_path()).c_str(), path) == 0)
            take_string(&f->Name, relative);
        else {
            safe_free(relative);
            take_string(&f->Name, strsave(""));
        }
    }
    safe_free(file_directory);
    // Has to run before the tree is freed, and it uses up the collected blocks, so no
    // free_collected follows on this path.
    bind_arguments(f, tree, state);
    free_ExprNode(tree);
    return 0;
}

int eg_formula(Formula **formula, const char *path) {
    ea_formula(formula);
    return eg_formula_noalloc(*formula, path);
}

int ep_formula(Formula *f, const char *path) {
    if (f == nullptr)
        return 0;
    HeaderLock lock;
    // Converting the names changes f->text, so a copy is kept and restored once the block is
    // written. The guard is declared after the lock and is therefore destroyed first, which
    // restores the text while the lock is still held.
    TextGuard guard{f, formula_dup(f->text)};
    // Names are made relative to the directory of the target file, unless the setting asks for
    // absolute ones; then the text is written as it stands.
    if (!KSM_get_fspecs_abs()) {
        const bool to_file = path != nullptr && std::strcmp(path, "-") != 0;
        char *file_directory = to_file ? KSM_get_dirname(path) : nullptr;
        KSMfrm_convert_to_rel(f, to_file ? file_directory : KSS_get_parent_path());
        safe_free(file_directory);
    }
    return ep_general(f, path, "Formula", write_formula);
}

int cp_formula_noalloc(Formula *d, const Formula *s) {
    // Copying a record onto itself must stop here, because the next step clears the destination
    // and with it the source.
    if (d == nullptr || s == nullptr || d == s)
        return 0;
    ef_formula_contents(d);
    d->Name = formula_dup(s->Name);
    d->Description = formula_dup(s->Description);
    d->text = formula_dup(s->text);
    d->Comments = formula_dup(s->Comments);
    d->nr_args = s->nr_args;
    // Counts and arrays are copied as a pair, since ef_formula_contents later frees as many
    // elements as the count says.
    d->args = copy_records(s->args, s->nr_args, cp_formulaarg_noalloc);
    d->nr_region_args = s->nr_region_args;
    d->region_args = copy_records(s->region_args, s->nr_region_args, cp_regionarg_noalloc);
    d->nr_dataset_args = s->nr_dataset_args;
    d->dataset_args = copy_records(s->dataset_args, s->nr_dataset_args, cp_dsarg_noalloc);
    d->nr_variables = s->nr_variables;
    d->variables = copy_records(s->variables, s->nr_variables, cp_variablearg_noalloc);
    return 0;
}

int cp_formula(Formula **out, const Formula *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_formula(out);
    return cp_formula_noalloc(*out, source);
}

// Builds the binding by hand without parsing, so the text and the arguments must be kept in step:
// "INPUT1" has one input, hence one argument with StreamInput 1 in args[0].
int df_formula_noalloc(Formula *f) {
    ef_formula_contents(f);
    f->Name = strsave("");
    f->Description = strsave("Default Formula");
    f->text = strsave("INPUT1");
    f->nr_args = 1;
    f->args = alloc_array<FormulaArg>(1);
    f->args[0].StreamInput = 1;
    f->args[0].BandNumber = strsave("1");
    // Even the empty strings are allocated, because ef_bandid_contents later releases this band id
    // like one read from a file.
    f->args[0].bandid = BandId{strsave(""), 0.0, strsave(""), strsave("")};
    return 0;
}

int df_formula(Formula **formula) {
    ea_formula(formula);
    return df_formula_noalloc(*formula);
}

// Returns 0 in any case: names that cannot be converted and text that does not parse stay as they
// were.
int KSMfrm_convert_to_abs(Formula *formula, const char *directory) {
    convert_paths(formula, directory, KSM_build_abs_fspec);
    return 0;
}

int KSMfrm_convert_to_rel(Formula *formula, const char *directory) {
    convert_paths(formula, directory, KSM_build_rel_fspec);
    return 0;
}

} // extern "C"
