#pragma once
// The evaluation tree of a formula node, shared by the interpreter and the writer of generated
// code: the values a formula reads (bindings), its nodes, the user-function call sites and the
// node's own record. All pool memory of the engine context.

#include "kestrum/util/convtype.h"

#include <cstdint>

struct funcnode;
struct pe_context;
struct streaminfo;
struct streaminput_info;
struct RegionInfo;
struct RasterLineSeg;
struct ClassStats;

namespace kestrum::engine {

enum EvalKind : int32_t {
    EV_BINDING,
    EV_CONSTANT,
    EV_FUNCTION,
    EV_IF,
    EV_NULL,
    EV_ISNULL,
    EV_MAHAL,
    EV_UNARY,
    EV_BINARY,
    EV_USER,      // a user-function call site
    EV_VECTOR,    // INPUTVECTOR: an argument of a user function (generated code only)
    EV_USERSTATS, // USERSTATS: an argument of a user function (generated code only)
};

// One value the formula reads per cell, shared by every reference to it.
struct FormInput {
    FormInput *next;
    int32_t kind;         // 1 input reference, 2 INREGION, 3 CELLX, CELLY, PIXELX or PIXELY
    int32_t input_number; // kind 1: the formula input number; kind 3: the term's ExprNode kind
    streaminput_info *stream_input;
    RegionInfo *region; // kind 2
    int32_t slot;
    double *values;  // this line's values as doubles
    uint8_t *nulls;  // this line's null flags (1 = null), when nulls are processed
    double *convert; // the conversion line, for a child that does not deliver reals
    // Read only as an operand of arithmetic: while a line is worked a piece at a time, the
    // operations take 32-bit reals and bytes as they come (`cells`, of `cells_type`, or null).
    uint8_t operand_only;
    const void *cells;
    int32_t cells_type;
};

struct UserFunc;

struct EvalNode {
    int32_t kind;
    int32_t code; // operator or function code
    EvalNode *left, *right, *third;
    int32_t arg_count;
    EvalNode **args;
    double constant;
    FormInput *binding;
    // MAHAL: the means and the inverse covariance (arg_count rows) of its inputs' bands, its
    // slot after the bindings and the next term of the node.
    double *means;
    double **inverse;
    int32_t slot;
    EvalNode *next_mahal;
    UserFunc *user;             // EV_USER
    ClassStats *userstats;      // USERSTATS: the class statistics it hands to user code
    double *v;                  // result line
    uint8_t *n;                 // result null flags, when nulls are processed
    struct BalanceQuads *quads; // BALANCE and WBALANCE: the statistics of the layer's dataset
    uint8_t calls_user;         // the node or a node below it calls a user function
};

// A class-statistics record made for USERSTATS, freed at close.
struct UserStatsRecord {
    UserStatsRecord *next;
    ClassStats *stats;
};

// One call site of a user function: F_init, F and F_final of its library.
struct UserFunc {
    UserFunc *next;
    char *site;    // "<function>_<number>"
    char *library; // the library's path
    void *init;
    void *main;
    void *final;
    void *handle;
    uint8_t initialised;
    void *data; // the user-data slot
    EvalNode *node;
    void *algorithm; // the arguments that follow the values: the algorithm and the layer
    void *layer;
};

// The generated line function: value and null-flag pointers per binding and MAHAL slot, the
// output values, the cells to compute, the output null flags, the algorithm and the layer.
typedef void (*GeneratedLineFn)(double **values, unsigned char **nulls, double *out,
                                RasterLineSeg *segments, unsigned char *out_nulls, void *algorithm,
                                void *layer);

struct FormNodeInfo {
    funcnode *node;
    pe_context *context;
    streaminfo *layer;
    uint8_t nulls;
    uint8_t compiled;
    EvalNode *root;
    FormInput *inputs;
    int32_t input_count;
    EvalNode *mahals; // in slot order
    int32_t mahal_count;
    UserFunc *users; // the most recently added first
    int32_t user_count;
    int32_t cells;
    uint8_t *out_nulls;
    char *function_name;
    GeneratedLineFn function;
    double **value_ptrs;
    unsigned char **null_ptrs;
    UserStatsRecord *userstats; // made for USERSTATS terms, freed at close
    ConvtypePaths paths;        // the input conversions' vector paths, asked once at set-up
};

// Writes the node's function into the open's generated source (output type "double"); a failure
// is a fatal set-up error.
void formnode_generate(FormNodeInfo *info, int32_t out_type);

} // namespace kestrum::engine
