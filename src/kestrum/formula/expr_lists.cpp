// The inputs, regions, datasets and variables a formula tree refers to, as lists and counts, and
// the values of variables.

#include "expr_children.h"
#include "kestrum/formula/expr.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gathers what a formula tree refers to and answers with lists, counts or vectors. Each query runs
// walk_formula with a small visitor that appends to a context, then sorts the result and, if
// asked, drops repeats. Number queries go through collect_node and a Collect, while variable names
// go through collect_variable and stay borrowed from the tree until create_variable_list copies
// them. The last two functions read and write values in such a variable array and need no tree.
enum class Refs { Inputs, Regions, Datasets, All };

// For a single kind of reference the results land in `numbers`, whichever kind it is; for
// Refs::All `numbers` holds the inputs.
struct Collect {
    Refs what;
    std::vector<int32_t> numbers;
    std::vector<int32_t> regions;  // Refs::All only
    std::vector<int32_t> datasets; // Refs::All only
};

// A placeholder stands for no particular input, so it appears in neither lists nor counts.
void add_input(Collect &c, int32_t n) {
    if (n != INPUT_PLACEHOLDER)
        c.numbers.push_back(n);
}

// Entries given by name or by band number refer to no input and are passed over.
void add_band_inputs(Collect &c, const BandSpecNode *bands) {
    for (const BandSpecNode *b = bands; b != nullptr; b = b->next)
        if (b->kind == BANDSPEC_INPUT)
            add_input(c, b->number);
}

// A dataset or region given by name has no number to collect; a null spec adds nothing.
void add_spec(std::vector<int32_t> &to, const DatasetSpec *spec) {
    if (spec != nullptr && spec->kind == SPEC_NUMBER)
        to.push_back(spec->number);
}

// Visitor for walk_formula. It takes just the references held in the node itself, because the walk
// brings the child nodes here in their own turn.
void collect_node(ExprNode *node, void *context) {
    auto &c = *static_cast<Collect *>(context);
    const bool all = c.what == Refs::All;
    const bool inputs = all || c.what == Refs::Inputs;
    // These aliases let the cases below append without knowing whether one kind or all kinds were
    // asked for.
    std::vector<int32_t> &regions = all ? c.regions : c.numbers;
    std::vector<int32_t> &datasets = all ? c.datasets : c.numbers;
    const bool want_regions = all || c.what == Refs::Regions;
    const bool want_datasets = all || c.what == Refs::Datasets;
    switch (node->kind) {
    case EXPR_INPUT:
        if (inputs)
            add_input(c, node->u.input);
        break;
    // The inputs listed by the SIGMA are numbers, not child nodes, so the walk would not deliver
    // them.
    case EXPR_SIGMA:
        if (inputs)
            for (const INumNode *i = node->u.sigma.inputs; i != nullptr; i = i->next)
                add_input(c, i->value);
        break;
    case EXPR_DSCONST: {
        const ExprDsConst &d = node->u.dsconst;
        const int args = dc_count_args(&d);
        if (inputs) {
            add_band_inputs(c, d.bands);
            // The null test is needed even with three or more arguments: a nonzero integer makes
            // the count 4 although the band may be absent.
            if (args >= 3 && d.band != nullptr && d.band->kind == BANDSPEC_INPUT)
                add_input(c, d.band->number);
        }
        if (want_regions && args >= 2)
            add_spec(regions, d.region);
        if (want_datasets && args >= 1)
            add_spec(datasets, d.dataset);
        break;
    }
    case EXPR_INREGION:
        if (want_regions)
            add_spec(regions, &node->u.region);
        break;
    case EXPR_MAHAL:
        if (want_regions)
            add_spec(regions, &node->u.mahal.region);
        break;
    case EXPR_USERSTATS:
        if (inputs)
            add_band_inputs(c, node->u.userstats.bands);
        if (want_regions)
            add_spec(regions, node->u.userstats.region);
        if (want_datasets)
            add_spec(datasets, node->u.userstats.dataset);
        break;
    default:
        break;
    }
}

// std::unique removes only neighbouring equals, so the sort has to come first: 3, 1, 3 becomes 1,
// 3, or 1, 3, 3 with repeats allowed.
void sort_unique(std::vector<int32_t> &v, bool allow_repeats) {
    std::sort(v.begin(), v.end());
    if (!allow_repeats)
        v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::vector<int32_t> numbers_of(ExprNode *tree, Refs what, bool allow_repeats) {
    Collect c{what, {}, {}, {}};
    walk_formula(tree, collect_node, &c);
    sort_unique(c.numbers, allow_repeats);
    // A member of a local is not moved implicitly on return, so without std::move the vector would
    // be copied.
    return std::move(c.numbers);
}

// `tail` points at the link to fill next, which keeps the order without a special case for the
// first node. The list ends properly because alloc_INumNode zeroes `next`; no numbers give a null
// list.
void make_list(INumNode **list, const std::vector<int32_t> &numbers) {
    *list = nullptr;
    INumNode **tail = list;
    for (int32_t n : numbers) {
        INumNode *node = alloc_INumNode();
        node->value = n;
        *tail = node;
        tail = &node->next;
    }
}

void collect_variable(ExprNode *node, void *context) {
    if (node->kind == EXPR_VARIABLE && node->u.name != nullptr)
        static_cast<std::vector<const char *> *>(context)->push_back(node->u.name);
}

// The variable names in case-blind order; without repeats the first spelling met of each name.
std::vector<const char *> variable_names(ExprNode *tree, bool allow_repeats) {
    std::vector<const char *> names;
    walk_formula(tree, collect_variable, &names);
    auto less = [](const char *a, const char *b) { return KSS_strcasecmp(a, b) < 0; };
    // The stable sort keeps equal names in walking order, so the unique step retains the first
    // spelling: Foo, foo, bar becomes bar, Foo.
    std::stable_sort(names.begin(), names.end(), less);
    if (!allow_repeats)
        names.erase(
            std::unique(names.begin(), names.end(),
                        [](const char *a, const char *b) { return KSS_strcasecmp(a, b) == 0; }),
            names.end());
    return names;
}

} // namespace

// Earlier contents of the three vectors are replaced, not added to.
void kestrum::formula::reference_numbers(ExprNode *tree, std::vector<int32_t> &inputs,
                                         std::vector<int32_t> &regions,
                                         std::vector<int32_t> &datasets) {
    Collect c{Refs::All, {}, {}, {}};
    walk_formula(tree, collect_node, &c);
    sort_unique(c.numbers, false);
    sort_unique(c.regions, false);
    sort_unique(c.datasets, false);
    inputs = std::move(c.numbers);
    regions = std::move(c.regions);
    datasets = std::move(c.datasets);
}

extern "C" {

// The last argument present decides the count, and gaps before it are counted too: an integer of 2
// with no band or region still gives 4. An integer of 0 counts as absent.
int dc_count_args(const ExprDsConst *d) {
    if (d == nullptr)
        return 0;
    if (d->integer != 0)
        return 4;
    if (d->band != nullptr)
        return 3;
    if (d->region != nullptr)
        return 2;
    if (d->dataset != nullptr)
        return 1;
    return 0;
}

// The old value of `*list` is overwritten without being freed. The new nodes belong to the caller
// and can be released with free_INumNode_list.
void create_input_list(INumNode **list, ExprNode *tree, int allow_repeats) {
    make_list(list, numbers_of(tree, Refs::Inputs, allow_repeats != 0));
}

void create_region_list(INumNode **list, ExprNode *tree, int allow_repeats) {
    make_list(list, numbers_of(tree, Refs::Regions, allow_repeats != 0));
}

void create_dataset_list(INumNode **list, ExprNode *tree, int allow_repeats) {
    make_list(list, numbers_of(tree, Refs::Datasets, allow_repeats != 0));
}

int count_formula_inputs(ExprNode *tree) {
    return static_cast<int>(numbers_of(tree, Refs::Inputs, false).size());
}

int count_formula_regions(ExprNode *tree) {
    return static_cast<int>(numbers_of(tree, Refs::Regions, false).size());
}

int count_formula_datasets(ExprNode *tree) {
    return static_cast<int>(numbers_of(tree, Refs::Datasets, false).size());
}

// Counts repeats, unlike count_formula_inputs: a formula using input 1 twice gives 2 here and 1
// there.
int count_input_occurances(ExprNode *tree) {
    return static_cast<int>(numbers_of(tree, Refs::Inputs, true).size());
}

int count_formula_variables(ExprNode *tree) {
    return static_cast<int>(variable_names(tree, false).size());
}

// The caller owns both the array and the copied names, which therefore outlive the tree. Values
// start at 0.0; without variables the array is null and the count 0.
void create_variable_list(VariableArg **variables, int32_t *count, ExprNode *tree,
                          int allow_repeats) {
    std::vector<const char *> names = variable_names(tree, allow_repeats != 0);
    *variables = nullptr;
    *count = static_cast<int32_t>(names.size());
    if (names.empty())
        return;
    auto *array = static_cast<VariableArg *>(
        malloc_or_die(static_cast<uint32_t>(names.size() * sizeof(VariableArg))));
    for (size_t i = 0; i < names.size(); ++i)
        array[i] = VariableArg{strsave(names[i]), 0.0};
    *variables = array;
}

// Names match without regard to case and the first match wins. When none is found `value` is left
// untouched; a null `value` merely tests for presence.
int find_variable_value(const char *name, int32_t count, const VariableArg *variables,
                        double *value) {
    if (name == nullptr || variables == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        if (variables[i].VariableName != nullptr &&
            KSS_strcasecmp(variables[i].VariableName, name) == 0) {
            if (value != nullptr)
                *value = variables[i].Value;
            return 1;
        }
    return 0;
}

// Changes the first matching entry and adds none: an unknown name returns 0.
int set_variable_value(const char *name, int32_t count, VariableArg *variables, double value) {
    if (name == nullptr || variables == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        if (variables[i].VariableName != nullptr &&
            KSS_strcasecmp(variables[i].VariableName, name) == 0) {
            variables[i].Value = value;
            return 1;
        }
    return 0;
}

} // extern "C"
