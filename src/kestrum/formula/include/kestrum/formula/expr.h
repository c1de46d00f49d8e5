#pragma once
// Formula expression trees: the nodes a parsed formula is made of, their side records, the walk
// over a tree, the lists and counts of the inputs, regions, datasets and variables a tree refers
// to, the printing of a tree back to formula text and the name tables of constants, functions and
// operators.
//
// Every string and side record belongs to the node that holds it; free_ExprNode releases a whole
// subtree. Trees are plain data without a lock: a tree must not change while another thread walks
// or prints it.

#include <cstddef>
#include <cstdint>

extern "C" {

enum ExprKind : int32_t {
    EXPR_INPUT = 1,
    EXPR_NUMBER = 2,
    EXPR_DSCONST = 3,
    EXPR_SYMCONST = 4,
    EXPR_FUNCTION = 5,
    EXPR_OPERATOR = 6,
    EXPR_SIGMA = 7,
    EXPR_IF = 8,
    EXPR_INREGION = 9,
    EXPR_CELLX = 10,
    EXPR_CELLY = 11,
    EXPR_PIXELX = 12,
    EXPR_PIXELY = 13,
    EXPR_NULL = 14,
    EXPR_MAHAL = 15,
    EXPR_INPUTVECTOR = 16,
    EXPR_USERSTATS = 17,
    EXPR_ISNULL = 18,
    EXPR_VARIABLE = 19,
};

// Operator types; both subtraction and negation print "-".
enum ExprOperator : int32_t {
    OP_MULTIPLY = 1,
    OP_DIVIDE = 2,
    OP_ADD = 3,
    OP_SUBTRACT = 4,
    OP_NEGATE = 5,
    OP_MODULO = 6,
    OP_EQUAL = 7,
    OP_NOT_EQUAL = 8,
    OP_GREATER = 9,
    OP_GREATER_EQUAL = 10,
    OP_LESS = 11,
    OP_LESS_EQUAL = 12,
    OP_AND = 13,
    OP_OR = 14,
    OP_NOT = 15,
};

enum { SYMCONST_PI = 1, SYMCONST_E = 2 };
// A user-code function; 1-18 are the built-in ones, of which BALANCE (17) and WBALANCE (18)
// scale a value by the balancing statistics of the layer's dataset.
enum { FUNCTION_USER = 99, FUNCTION_BALANCE = 17, FUNCTION_WBALANCE = 18 };

// The input number of the SIGMA placeholder (I? or INPUT?).
enum { INPUT_PLACEHOLDER = -1 };

// Kinds of dataset, region and band references.
enum { SPEC_NAME = 1, SPEC_NUMBER = 2 };
enum { BANDSPEC_NAME = 1, BANDSPEC_BAND = 2, BANDSPEC_INPUT = 3 };

// A list of numbers (inputs, regions or datasets).
struct INumNode {
    INumNode *next;
    int32_t value;
};

// One item of a band list, or a band argument: a band name in quotes, a band number (B n) or an
// input number (I n, -1 for the placeholder).
struct BandSpecNode {
    BandSpecNode *next;
    int32_t kind;
    char *name; // owned, kind 1 only
    int32_t number;
};

// A dataset or region reference: a name in quotes (kind 1) or a number (D n, R n; kind 2).
struct DatasetSpec {
    int32_t kind;
    char *name; // owned, kind 1 only
    int32_t number;
};
typedef DatasetSpec RegionSpec;

struct ExprNode;

struct ExprDsConst {
    BandSpecNode *bands; // the band list before "|", or null
    int32_t type;        // 1-27
    DatasetSpec *dataset;
    RegionSpec *region;
    BandSpecNode *band;
    int32_t integer; // 0 = absent
};

struct ExprFunction {
    int32_t type; // 1-18, or FUNCTION_USER
    char *name;   // owned, user-code functions only
    ExprNode *args;
};

struct ExprOperatorNode {
    int32_t type;   // ExprOperator
    ExprNode *left; // the operand of negation and NOT
    ExprNode *right;
};

struct ExprSigma {
    INumNode *inputs;
    ExprNode *expression;
};

struct ExprIf {
    ExprNode *condition;
    ExprNode *then_branch;
    ExprNode *else_branch;
};

struct ExprMahal {
    RegionSpec region; // held in place
    ExprNode *inputs;  // EXPR_INPUT nodes
};

struct ExprUserStats {
    DatasetSpec *dataset; // or null
    RegionSpec *region;
    BandSpecNode *bands;
};

struct ExprNode {
    ExprNode *next; // the following element of an argument or input list
    int32_t kind;   // ExprKind
    int32_t parenthesised;
    union {
        int32_t input;           // EXPR_INPUT
        double number;           // EXPR_NUMBER
        ExprDsConst dsconst;     // EXPR_DSCONST
        int32_t symconst;        // EXPR_SYMCONST
        ExprFunction function;   // EXPR_FUNCTION
        ExprOperatorNode op;     // EXPR_OPERATOR
        ExprSigma sigma;         // EXPR_SIGMA
        ExprIf branch;           // EXPR_IF
        RegionSpec region;       // EXPR_INREGION, held in place
        ExprMahal mahal;         // EXPR_MAHAL
        ExprNode *inputs;        // EXPR_INPUTVECTOR: EXPR_INPUT nodes
        ExprUserStats userstats; // EXPR_USERSTATS
        ExprNode *operand;       // EXPR_ISNULL
        char *name;              // EXPR_VARIABLE, owned, as written
    } u;
};

// A variable of a formula and its value.
struct VariableArg {
    char *VariableName;
    double Value;
};

// One piece of a printed formula (expr_to_list).
enum {
    FORMULA_LIST_END = 0,
    FORMULA_LIST_INPUT = 1,
    FORMULA_LIST_TEXT = 2,
    FORMULA_LIST_REGION = 3,
    FORMULA_LIST_DATASET = 4,
};
struct FormulaList {
    int32_t kind;
    char *text;     // owned
    int32_t number; // the reference's number; 0 for plain text
};

// ---- Trees ----
ExprNode *alloc_ExprNode(int32_t kind);
INumNode *alloc_INumNode(void);
void free_ExprNode(ExprNode *node);
ExprNode *free_ExprNode_list(ExprNode *first);
INumNode *free_INumNode_list(INumNode *first);
void free_BandSpecNode_list(BandSpecNode *first);
void free_DatasetSpec(DatasetSpec *spec);
void free_FormulaList(FormulaList *list);

// Calls visitor(node, context) for the node and then for its child nodes in order (arguments,
// operands left before right, a SIGMA's expression, an IF's three parts, the input nodes of MAHAL
// and INPUTVECTOR, the operand of ISNULL).
void walk_formula(ExprNode *tree, void (*visitor)(ExprNode *node, void *context), void *context);
// The number of nodes on the longest path from the root to a leaf, a SIGMA over n inputs counting
// as the n levels of the sum it stands for; 0 for a null tree. Found without recursion, so that
// a caller that recurses over trees can refuse one deeper than its stack allows.
int32_t ExprNode_depth(const ExprNode *tree);

// Ascending lists of the numbers a tree refers to; without allow_repeats a number enters once.
void create_input_list(INumNode **list, ExprNode *tree, int allow_repeats);
void create_region_list(INumNode **list, ExprNode *tree, int allow_repeats);
void create_dataset_list(INumNode **list, ExprNode *tree, int allow_repeats);
int count_formula_inputs(ExprNode *tree);
int count_formula_regions(ExprNode *tree);
int count_formula_datasets(ExprNode *tree);
int count_input_occurances(ExprNode *tree);
int count_formula_variables(ExprNode *tree);
// The variable names in case-blind order as a new array of VariableArg (values 0); free the
// names and the array (ef_variablearg_array).
void create_variable_list(VariableArg **variables, int32_t *count, ExprNode *tree,
                          int allow_repeats);
// 4 when the integer argument is set, else 3 with a band, 2 with a region, 1 with a dataset, 0.
int dc_count_args(const ExprDsConst *dsconst);

// ---- Variable values ----
int find_variable_value(const char *name, int32_t count, const VariableArg *variables,
                        double *value);
int set_variable_value(const char *name, int32_t count, VariableArg *variables, double value);

// ---- Printing ----
// Writes the formula text of the tree into buffer, never more than size bytes with the ending
// NUL; returns the length of the whole text (as snprintf does), so a result of size or more
// means the text was cut. Names arrays may be null: then prefix and number are printed; a names
// array holds at least as many entries as the largest number printed from it.
int expr_to_string(char *buffer, size_t size, const ExprNode *tree, const char *input_prefix,
                   char *const *input_names, const char *region_prefix, char *const *region_names,
                   const char *dataset_prefix, char *const *dataset_names, int32_t variable_count,
                   const VariableArg *variables);
// The printed text cut into plain-text pieces and input, region and dataset references; the
// array ends with an item of kind FORMULA_LIST_END and is freed with free_FormulaList.
void expr_to_list(FormulaList **list, const ExprNode *tree, const char *input_prefix,
                  char *const *input_names, const char *region_prefix, char *const *region_names,
                  const char *dataset_prefix, char *const *dataset_names, int32_t variable_count,
                  const VariableArg *variables);
// One piece alone, with the prefixes INPUT, REGION and DATASET; each returns the length of the
// whole piece and writes at most size bytes.
int dc_to_output_string(char *buffer, size_t size, const ExprDsConst *dsconst);
int bandspec_to_output_string(char *buffer, size_t size, const BandSpecNode *band);
int ustats_to_output_string(char *buffer, size_t size, const ExprUserStats *userstats);

// ---- Name tables (names compared without regard to case) ----
int find_dctype(const char *name); // 1-27, 2 for NRLINES, else 0
int find_sctype(const char *name); // 1-2 or 0
int find_fftype(const char *name); // 1-18 or 0
int find_optype(const char *text); // the first operator type whose text matches, else 0
// The table's text; for a type outside the table a static text naming the type, valid until the
// next out-of-table type of the same table is formatted. Never free the result.
const char *dctype_text(int type);
const char *sctype_text(int type);
const char *optype_text(int type);
const char *fftype_text(int type);
// The most arguments a dataset constant accepts and whether it accepts a band list.
int dctype_max_args(int type);
int dctype_takes_band_list(int type);

} // extern "C"
