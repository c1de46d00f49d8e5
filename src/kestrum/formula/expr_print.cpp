// Printing formula trees back to formula text, with or without the positions of the input,
// region and dataset references in the text. The printer keeps its own stack of pending pieces,
// so trees of any depth print without deepening the call stack.

#include "kestrum/formula/expr.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints a formula tree into one growing string and, when asked, notes which stretches of it are
// numbered references. Printer::tree pops pending pieces from a stack; Printer::node writes the
// start of a node at once and pushes its children and the texts between them. expr_to_string
// copies the finished string out, while expr_to_list cuts it at the noted positions into separate
// items. The three output-string functions print a single part with fixed prefixes and no tree
// walk.
struct Reference {
    size_t begin;
    size_t end;
    int32_t number;
    int32_t kind; // FORMULA_LIST_INPUT, _REGION or _DATASET
};

// Holds borrowed pointers, so the caller's strings and arrays must last as long as the printing. A
// null names array means that references are written as prefix and number.
struct Names {
    const char *input_prefix = "";
    char *const *input_names = nullptr;
    const char *region_prefix = "";
    char *const *region_names = nullptr;
    const char *dataset_prefix = "";
    char *const *dataset_names = nullptr;
    int32_t variable_count = 0;
    const VariableArg *variables = nullptr;
};

// Output is appended and never cleared, so each printer serves for one result.
class Printer {
  public:
    explicit Printer(const Names &names, bool mark) : names_(names), mark_(mark) {}

    void tree(const ExprNode *root);
    void dsconst(const ExprDsConst &d);
    void band(const BandSpecNode &b);
    void userstats(const ExprUserStats &u);

    std::string text;
    std::vector<Reference> references;

  private:
    // Carries either a node or a text. With both null, as for a missing operand, the task prints
    // nothing.
    struct Task {
        const ExprNode *node; // null: a text piece
        const char *text;
    };

    void node(const ExprNode *n, std::vector<Task> &pending);
    void input(int32_t number);
    void reference(int32_t number, int32_t kind, const char *prefix, char *const *names);
    void spec(const DatasetSpec &s, int32_t kind, const char *prefix, char *const *names);
    void quoted(const char *s);
    void integer(int32_t value);

    // A reference, not a copy: the Names object must outlive the printer, which is why callers
    // keep it in a local variable.
    const Names &names_;
    bool mark_;
};

void Printer::quoted(const char *s) {
    text += '\'';
    text += s ? s : "";
    text += '\'';
}

void Printer::integer(int32_t value) {
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    text += digits;
}

// A reference by number: its name when a names array is given, else the prefix and the number.
void Printer::reference(int32_t number, int32_t kind, const char *prefix, char *const *names) {
    // The span is measured around the appended text and its end is exclusive: INPUT3 written after
    // four characters is recorded as 4 to 10.
    const size_t begin = text.size();
    // Numbers start at 1 and the array at 0. A number below 1 or a null entry falls back to the
    // prefix form. The array's length is not known here, so it must reach the highest number in
    // the tree.
    if (names != nullptr && number >= 1 && names[number - 1] != nullptr) {
        text += names[number - 1];
    } else {
        text += prefix ? prefix : "";
        integer(number);
    }
    if (mark_)
        references.push_back(Reference{begin, text.size(), number, kind});
}

void Printer::input(int32_t number) {
    // A placeholder records no reference even when marking, so in a formula list it stays part of
    // the surrounding text.
    if (number == INPUT_PLACEHOLDER) {
        text += names_.input_prefix ? names_.input_prefix : "";
        text += '?';
        return;
    }
    reference(number, FORMULA_LIST_INPUT, names_.input_prefix, names_.input_names);
}

// A name is quoted and not recorded; only numbered specs become references.
void Printer::spec(const DatasetSpec &s, int32_t kind, const char *prefix, char *const *names) {
    if (s.kind == SPEC_NAME)
        quoted(s.name);
    else
        reference(s.number, kind, prefix, names);
}

void Printer::band(const BandSpecNode &b) {
    switch (b.kind) {
    case BANDSPEC_NAME:
        quoted(b.name);
        break;
    case BANDSPEC_BAND:
        text += "BAND";
        integer(b.number);
        break;
    // Every kind other than a name or a plain band is printed as an input.
    default:
        input(b.number);
        break;
    }
}

void Printer::dsconst(const ExprDsConst &d) {
    text += dctype_text(d.type);
    text += '(';
    // Bands come first, separated by commas and closed by a bar, so the bar is left out when there
    // are none.
    if (d.bands != nullptr) {
        for (const BandSpecNode *b = d.bands; b != nullptr; b = b->next) {
            if (b != d.bands)
                text += ',';
            band(*b);
        }
        text += " | ";
    }
    if (d.dataset != nullptr)
        spec(*d.dataset, FORMULA_LIST_DATASET, names_.dataset_prefix, names_.dataset_names);
    // The count follows the last argument present, and a comma is written for each gap before it,
    // so that later arguments keep their position. Dataset 1 with the integer 2 and nothing
    // between gives DATASET1,,,2 with the output prefixes.
    const int args = dc_count_args(&d);
    if (args > 1) {
        text += ',';
        if (d.region != nullptr)
            spec(*d.region, FORMULA_LIST_REGION, names_.region_prefix, names_.region_names);
    }
    if (args > 2) {
        text += ',';
        if (d.band != nullptr)
            band(*d.band);
    }
    if (args > 3) {
        text += ',';
        integer(d.integer);
    }
    text += ')';
}

void Printer::userstats(const ExprUserStats &u) {
    text += "USERSTATS(";
    if (u.dataset != nullptr)
        spec(*u.dataset, FORMULA_LIST_DATASET, names_.dataset_prefix, names_.dataset_names);
    // Both commas are written even if the dataset or region is missing, which keeps the three
    // places apart.
    text += ',';
    if (u.region != nullptr)
        spec(*u.region, FORMULA_LIST_REGION, names_.region_prefix, names_.region_names);
    text += ',';
    for (const BandSpecNode *b = u.bands; b != nullptr; b = b->next) {
        if (b != u.bands)
            text += ',';
        band(*b);
    }
    text += ')';
}

// Writes what can be written now and pushes the rest (child nodes and the texts between them)
// in reverse order.
void Printer::node(const ExprNode *n, std::vector<Task> &pending) {
    // Brackets come from this flag alone; none are added for operator precedence, so a tree built
    // without flags may print text that groups differently.
    if (n->parenthesised) {
        text += '(';
        // Pushed before anything else of the node, so it pops after all of its children.
        pending.push_back(Task{nullptr, ")"});
    }
    // Pushed in order and then turned round, so that they pop in order.
    auto push_list = [&pending](const ExprNode *first, const char *separator) {
        // Marks where this list begins, so that tasks already waiting below it, such as a closing
        // bracket, are not turned round too.
        const size_t start = pending.size();
        for (const ExprNode *i = first; i != nullptr; i = i->next) {
            if (i != first)
                pending.push_back(Task{nullptr, separator});
            pending.push_back(Task{i, nullptr});
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end());
    };
    char number[64];
    switch (n->kind) {
    case EXPR_INPUT:
        input(n->u.input);
        break;
    case EXPR_NUMBER: {
        // As "%.13G" prints it, without the locale's decimal point.
        auto r = std::to_chars(number, number + sizeof number, n->u.number,
                               std::chars_format::general, 13);
        // Capitals are needed for the exponent and for inf and nan, whose letters are the ones
        // tested: 1.5e-07 becomes 1.5E-07.
        for (char *c = number; c != r.ptr; ++c)
            if (*c == 'e')
                *c = 'E';
            else if (*c == 'i' || *c == 'n' || *c == 'f' || *c == 'a')
                *c = static_cast<char>(*c - 'a' + 'A');
        // std::to_chars writes no terminator, so the end comes from r.ptr.
        text.append(number, r.ptr);
        break;
    }
    case EXPR_DSCONST:
        dsconst(n->u.dsconst);
        break;
    case EXPR_SYMCONST:
        text += n->u.symconst == SYMCONST_PI ? "PI" : "E";
        break;
    case EXPR_FUNCTION:
        // A user function carries its own name, while the others take theirs from the type. A null
        // name prints as empty.
        text += n->u.function.type == FUNCTION_USER ? (n->u.function.name ? n->u.function.name : "")
                                                    : fftype_text(n->u.function.type);
        text += '(';
        pending.push_back(Task{nullptr, ")"});
        push_list(n->u.function.args, ", ");
        break;
    case EXPR_OPERATOR:
        // The two unary operators keep their operand in `left`; `right` is not looked at.
        if (n->u.op.type == OP_NEGATE) {
            text += '-';
            pending.push_back(Task{n->u.op.left, nullptr});
        } else if (n->u.op.type == OP_NOT) {
            text += "NOT ";
            pending.push_back(Task{n->u.op.left, nullptr});
        } else {
            // Pushed from right to left, so the pieces pop as left operand, space, operator,
            // space, right operand.
            pending.push_back(Task{n->u.op.right, nullptr});
            pending.push_back(Task{nullptr, " "});
            pending.push_back(Task{nullptr, optype_text(n->u.op.type)});
            pending.push_back(Task{nullptr, " "});
            pending.push_back(Task{n->u.op.left, nullptr});
        }
        break;
    case EXPR_SIGMA:
        text += "SIGMA(";
        // Inputs are plain numbers and can be written at once, ahead of the pending expression.
        // The bar follows only if there are inputs.
        for (const INumNode *i = n->u.sigma.inputs; i != nullptr; i = i->next) {
            if (i != n->u.sigma.inputs)
                text += ',';
            input(i->value);
        }
        if (n->u.sigma.inputs != nullptr)
            text += " | ";
        pending.push_back(Task{nullptr, ")"});
        pending.push_back(Task{n->u.sigma.expression, nullptr});
        break;
    case EXPR_IF:
        text += "IF ";
        // The else branch goes in first because it is printed last; the condition pops first,
        // straight after "IF ".
        pending.push_back(Task{n->u.branch.else_branch, nullptr});
        pending.push_back(Task{nullptr, " ELSE "});
        pending.push_back(Task{n->u.branch.then_branch, nullptr});
        pending.push_back(Task{nullptr, " THEN "});
        pending.push_back(Task{n->u.branch.condition, nullptr});
        break;
    case EXPR_INREGION:
        text += "INREGION(";
        spec(n->u.region, FORMULA_LIST_REGION, names_.region_prefix, names_.region_names);
        text += ')';
        break;
    case EXPR_CELLX:
        text += "CELLX()";
        break;
    case EXPR_CELLY:
        text += "CELLY()";
        break;
    case EXPR_PIXELX:
        text += "PIXELX()";
        break;
    case EXPR_PIXELY:
        text += "PIXELY()";
        break;
    case EXPR_NULL:
        text += "NULL";
        break;
    case EXPR_MAHAL:
        text += "MAHAL(";
        // The region is no child node, so it is written now and precedes the input list that is
        // still pending.
        spec(n->u.mahal.region, FORMULA_LIST_REGION, names_.region_prefix, names_.region_names);
        text += ',';
        pending.push_back(Task{nullptr, ")"});
        push_list(n->u.mahal.inputs, ",");
        break;
    case EXPR_INPUTVECTOR:
        text += "INPUTVECTOR(";
        pending.push_back(Task{nullptr, ")"});
        push_list(n->u.inputs, ",");
        break;
    case EXPR_USERSTATS:
        userstats(n->u.userstats);
        break;
    case EXPR_ISNULL:
        text += "ISNULL(";
        pending.push_back(Task{nullptr, ")"});
        pending.push_back(Task{n->u.operand, nullptr});
        break;
    // Prints the variable's value instead of its name: 2.5 appears as 2.500000, and a variable
    // without an entry as 0.0.
    case EXPR_VARIABLE: {
        double value = 0.0;
        if (find_variable_value(n->u.name, names_.variable_count, names_.variables, &value)) {
            std::snprintf(number, sizeof number, "%f", value);
            text += number;
        } else {
            text += "0.0";
        }
        break;
    }
    // An unknown kind adds no text, apart from brackets if its flag is set.
    default:
        break;
    }
}

// Runs until nothing is pending. Since the newest task pops first, a child is printed completely,
// with all it pushes, before the text that follows it. A null root leaves the text empty.
void Printer::tree(const ExprNode *root) {
    std::vector<Task> pending;
    if (root != nullptr)
        pending.push_back(Task{root, nullptr});
    while (!pending.empty()) {
        // Copied out before the pop, because node() pushes onto the same vector and may move its
        // elements.
        Task t = pending.back();
        pending.pop_back();
        if (t.node != nullptr)
            node(t.node, pending);
        else if (t.text != nullptr)
            text += t.text;
    }
}

// Returns the full length even if the text was cut, so a result of `size` or more means
// truncation: INPUT1 into 5 bytes stores INPU and returns 6. A null buffer or zero size just
// measures.
int copy_out(char *buffer, size_t size, const std::string &text) {
    if (buffer != nullptr && size > 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

// No names arrays are set, so references come out as prefix and number, for example REGION2.
Names output_names() {
    Names n;
    n.input_prefix = "INPUT";
    n.region_prefix = "REGION";
    n.dataset_prefix = "DATASET";
    return n;
}

// Null prefixes become empty strings; the names arrays may stay null, which selects the prefix
// form.
Names make_names(const char *input_prefix, char *const *input_names, const char *region_prefix,
                 char *const *region_names, const char *dataset_prefix, char *const *dataset_names,
                 int32_t variable_count, const VariableArg *variables) {
    Names n;
    n.input_prefix = input_prefix ? input_prefix : "";
    n.input_names = input_names;
    n.region_prefix = region_prefix ? region_prefix : "";
    n.region_names = region_names;
    n.dataset_prefix = dataset_prefix ? dataset_prefix : "";
    n.dataset_names = dataset_names;
    n.variable_count = variable_count;
    n.variables = variables;
    return n;
}

// Copies the half-open range from begin to end into a string of its own, which free_FormulaList
// later releases.
char *new_text(const std::string &s, size_t begin, size_t end) {
    return strsave(s.substr(begin, end - begin).c_str());
}

} // namespace

extern "C" {

int expr_to_string(char *buffer, size_t size, const ExprNode *tree, const char *input_prefix,
                   char *const *input_names, const char *region_prefix, char *const *region_names,
                   const char *dataset_prefix, char *const *dataset_names, int32_t variable_count,
                   const VariableArg *variables) {
    Names names = make_names(input_prefix, input_names, region_prefix, region_names, dataset_prefix,
                             dataset_names, variable_count, variables);
    // Marking is off, since positions are of no use to a caller that gets plain text.
    Printer p(names, false);
    p.tree(tree);
    return copy_out(buffer, size, p.text);
}

// The caller receives one array whose items own their texts and releases it with free_FormulaList.
void expr_to_list(FormulaList **list, const ExprNode *tree, const char *input_prefix,
                  char *const *input_names, const char *region_prefix, char *const *region_names,
                  const char *dataset_prefix, char *const *dataset_names, int32_t variable_count,
                  const VariableArg *variables) {
    Names names = make_names(input_prefix, input_names, region_prefix, region_names, dataset_prefix,
                             dataset_names, variable_count, variables);
    Printer p(names, true);
    p.tree(tree);
    const std::string &s = p.text;
    const auto &refs = p.references;
    // With n references there are at most n + 1 texts around them and one end item, 2n + 2 in all,
    // so the array has a slot to spare. Two references need at most 6 items and get 7.
    const size_t slots = 2 * refs.size() + 3;
    auto *items = static_cast<FormulaList *>(
        malloc_or_die(static_cast<uint32_t>(slots * sizeof(FormulaList))));
    std::memset(static_cast<void *>(items), 0, slots * sizeof(FormulaList));
    size_t k = 0;
    auto text_item = [&](size_t begin, size_t end) {
        items[k++] = FormulaList{FORMULA_LIST_TEXT, new_text(s, begin, end), 0};
    };
    // Without references the whole text becomes a single item, even when it is empty, so the list
    // holds at least one item before its end.
    if (refs.empty()) {
        text_item(0, s.size());
    } else {
        // A formula that starts with a reference gets no empty text in front. INPUT1 + INPUT2
        // becomes reference, text " + ", reference, end.
        if (refs.front().begin > 0)
            text_item(0, refs.front().begin);
        for (size_t i = 0; i < refs.size(); ++i) {
            const Reference &r = refs[i];
            items[k++] = FormulaList{r.kind, new_text(s, r.begin, r.end), r.number};
            // Text between two references runs from the end of one to the start of the next; after
            // the last reference an item is added only if characters remain.
            if (i + 1 < refs.size())
                text_item(r.end, refs[i + 1].begin);
            else if (r.end < s.size())
                text_item(r.end, s.size());
        }
    }
    // Readers and free_FormulaList stop at this item, as no length is handed out.
    items[k] = FormulaList{FORMULA_LIST_END, nullptr, 0};
    *list = items;
}

// A null constant gives an empty string and 0. The return value is the full length, as with the
// other string functions here.
int dc_to_output_string(char *buffer, size_t size, const ExprDsConst *dsconst) {
    Names names = output_names();
    Printer p(names, false);
    if (dsconst != nullptr)
        p.dsconst(*dsconst);
    return copy_out(buffer, size, p.text);
}

// Prints one band entry and ignores its `next`, unlike the band lists inside a constant.
int bandspec_to_output_string(char *buffer, size_t size, const BandSpecNode *band) {
    Names names = output_names();
    Printer p(names, false);
    if (band != nullptr)
        p.band(*band);
    return copy_out(buffer, size, p.text);
}

// Uses the same Printer method as a USERSTATS node in a tree, so both texts have the same form.
int ustats_to_output_string(char *buffer, size_t size, const ExprUserStats *userstats) {
    Names names = output_names();
    Printer p(names, false);
    if (userstats != nullptr)
        p.userstats(*userstats);
    return copy_out(buffer, size, p.text);
}

} // extern "C"
