// FN_FORMULA: a layer's formula evaluated line by line. The expression tree is compiled once into
// an evaluation tree whose nodes own their result lines; each line is then evaluated node by node
// over every run of cells to compute (the valid cells of all inputs, or the whole line when the
// formula handles nulls itself). Every operation is applied cell by cell in the same order as a
// walk per cell would, so the results are the same bit for bit.

#include "formula_node.h"

#include "balance_function.h"
#include "dcomp.h"
#include "formula_eval.h"
#include "formula_user.h"

#include "coordinate_nodes.h"
#include "dsinput.h"
#include "formula_constants.h"
#include "init_alg.h"
#include "input_nodes.h"
#include "later_nodes.h"
#include "layers.h"

#include "node_support.h"
#include "rlseg_ops.h"

#include "kestrum/engine/class_stats.h"
#include "kestrum/engine/null_nodes.h"
#include "kestrum/formula/expr.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/transform.h"
#include "kestrum/rectify/matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::engine;

namespace {

constexpr const char *kUnit = "formnode";
// The compiler, the interpreter and the code generator walk the tree by recursion: a formula
// deeper than this is refused before any of them starts.
constexpr int32_t kMaxFormulaDepth = 1000;

[[noreturn]] void fatal(pe_context *c, const std::string &text) {
    alg_error_fatal(c, text.c_str());
    throw Abort{};
}

// ---- Compilation ----

struct Compiler {
    pe_context *c;
    FormNodeInfo *info;
    streaminfo *layer;
    bool balances = false; // the formula calls BALANCE or WBALANCE

    template <class T> T *make() { return static_cast<T *>(pe_malloc(c, sizeof(T))); }

    EvalNode *node(int32_t kind) {
        auto *e = make<EvalNode>();
        e->kind = kind;
        return e;
    }
    EvalNode *constant(double value) {
        EvalNode *e = node(EV_CONSTANT);
        e->constant = value;
        return e;
    }

    const Formula &formula() const { return layer->stream->formula; }

    const DatasetHeader *header() const {
        return layer->ds_input ? layer->ds_input->header : nullptr;
    }

    RegionInfo *find_region(const RegionSpec &spec) {
        if (RegionInfo *r = ::find_region(&formula(), header(), &spec))
            return r;
        if (const char *name = rname_from_rspec(&formula(), &spec))
            fatal(c, std::string("Could not find region ") + name + ".");
        fatal(c, "Could not find region R" + std::to_string(spec.number) + ".");
    }

    FormInput *bind(int32_t kind, int32_t number, RegionInfo *region) {
        streaminput_info *si = nullptr;
        if (kind == 1) {
            if (number < 1 || number > formula().nr_args) {
                alg_error_vprintf(c, "No FormulaArg info for INPUT%d", static_cast<int>(number));
                throw Abort{};
            }
            const int32_t wanted = formula().args[number - 1].StreamInput;
            for (int32_t i = 0; i < layer->input_count; ++i)
                if (layer->inputs[i].input != nullptr &&
                    layer->inputs[i].input->StreamInputID == wanted)
                    si = &layer->inputs[i];
            if (si == nullptr) {
                char text[64];
                std::snprintf(text, sizeof text, "Formula Input %d is not set up",
                              static_cast<int>(wanted));
                alg_internal_error(c, kUnit, __LINE__, text);
                throw Abort{};
            }
        }
        FormInput **at = &info->inputs;
        for (FormInput *f = info->inputs; f != nullptr; f = f->next)
            if (f->kind == kind && (kind == 1   ? f->stream_input == si
                                    : kind == 2 ? f->region == region
                                                : f->input_number == number))
                return f;
        // Ordered by kind; input references by formula input number; others new first.
        while (*at != nullptr && ((*at)->kind < kind ||
                                  (kind == 1 && (*at)->kind == 1 && (*at)->input_number < number)))
            at = &(*at)->next;
        auto *f = make<FormInput>();
        f->kind = kind;
        f->input_number = number;
        f->stream_input = si;
        f->region = region;
        f->next = *at;
        *at = f;
        ++info->input_count;
        return f;
    }

    EvalNode *binding(FormInput *f) {
        EvalNode *e = node(EV_BINDING);
        e->binding = f;
        return e;
    }

    // The squared Mahalanobis distance of the inputs from the region's means.
    EvalNode *mahal(const ExprNode *x, int32_t sigma_input) {
        RegionInfo *r = find_region(x->u.mahal.region);
        const std::string name = r->RegionName && *r->RegionName ? r->RegionName : "???";
        const Stats *st = r->stats;
        if (st == nullptr)
            fatal(c, "Stats not calculated for region: " + name);
        if (st->MeanValue == nullptr)
            fatal(c, "Means not calculated for region: " + name);
        if (st->CovarianceMatrix == nullptr)
            fatal(c, "Covariance matrix not calculated for region: " + name);
        EvalNode *e = node(EV_MAHAL);
        for (const ExprNode *a = x->u.mahal.inputs; a != nullptr; a = a->next)
            ++e->arg_count;
        const int32_t k = e->arg_count;
        if (k > 64)
            fatal(c, "MAHAL takes at most 64 inputs");
        const auto n = static_cast<size_t>(k > 0 ? k : 1);
        e->args = static_cast<EvalNode **>(pe_malloc(c, sizeof(EvalNode *) * n));
        e->means = static_cast<double *>(pe_malloc(c, sizeof(double) * n));
        e->inverse = static_cast<double **>(pe_malloc(c, sizeof(double *) * n));
        std::vector<double *> rows(n);
        std::vector<std::vector<double>> store(n, std::vector<double>(n));
        std::vector<int32_t> bands(n);
        int32_t i = 0;
        for (const ExprNode *a = x->u.mahal.inputs; a != nullptr; a = a->next, ++i) {
            const int32_t number = a->u.input == INPUT_PLACEHOLDER ? sigma_input : a->u.input;
            const int32_t band = number >= 1 && number <= formula().nr_args &&
                                         formula().args[number - 1].BandNumber != nullptr
                                     ? std::atoi(formula().args[number - 1].BandNumber) - 1
                                     : -1;
            if (band < 0 || band >= st->NumberOfBands) {
                alg_error_vprintf(c, "Could not find band for INPUT%d", static_cast<int>(number));
                throw Abort{};
            }
            bands[static_cast<size_t>(i)] = band;
            e->args[i] = compile(a, sigma_input);
            e->means[i] = st->MeanValue[band];
        }
        for (size_t row = 0; row < n && k > 0; ++row) {
            for (size_t col = 0; col < n; ++col)
                store[row][col] = st->CovarianceMatrix[bands[row]][bands[col]];
            rows[row] = store[row].data();
            e->inverse[row] = static_cast<double *>(pe_malloc(c, sizeof(double) * n));
        }
        if (k == 0 || KSM_get_matrix_inverse(k, rows.data(), e->inverse) != 0)
            fatal(c, "Problem calculating inverse of covariance matrix");
        EvalNode **tail = &info->mahals;
        while (*tail != nullptr)
            tail = &(*tail)->next_mahal;
        *tail = e;
        ++info->mahal_count;
        return e;
    }

    // The statistics of the band that the first argument (an input) reads; the dataset's
    // statistics are read once, here, when the layer is set up.
    BalanceQuads *balance_quads(const ExprNode *first, int32_t sigma_input) {
        balances = true;
        auto *q = make<BalanceQuads>();
        int32_t band = -1;
        if (first != nullptr && first->kind == EXPR_INPUT) {
            const int32_t n = first->u.input == INPUT_PLACEHOLDER ? sigma_input : first->u.input;
            if (n >= 1 && n <= formula().nr_args && formula().args[n - 1].BandNumber != nullptr)
                band = std::atoi(formula().args[n - 1].BandNumber) - 1;
        }
        load_balance_quads(header(), band, q);
        return q;
    }

    EvalNode *compile(const ExprNode *x, int32_t sigma_input) {
        switch (x->kind) {
        case EXPR_INPUT: {
            const int32_t n = x->u.input == INPUT_PLACEHOLDER ? sigma_input : x->u.input;
            return binding(bind(1, n, nullptr));
        }
        case EXPR_INREGION: {
            RegionInfo *r = find_region(x->u.region);
            if (r->Type == Region_Class)
                fatal(c, "INREGION() not yet supported for classified regions.\nUse IF expression "
                         "instead.\n(eg: IF I1 = classnumber THEN I1 ELSE NULL)");
            return binding(bind(2, 0, r));
        }
        case EXPR_CELLX:
        case EXPR_CELLY:
        case EXPR_PIXELX:
        case EXPR_PIXELY:
            return binding(bind(3, x->kind, nullptr));
        case EXPR_NUMBER:
            return constant(x->u.number);
        case EXPR_DSCONST:
            switch (x->u.dsconst.type) {
            case 20:
                return constant(c->out_cells - 1.0);
            case 21:
                return constant(c->out_lines - 1.0);
            case 22:
                return constant(c->out_lines);
            case 23:
                return constant(c->out_cells);
            default:
                return constant(get_dataset_constant(c, x, header(), layer, sigma_input));
            }
        case EXPR_SYMCONST:
            return constant(x->u.symconst == SYMCONST_PI ? 3.141592653589793 : 2.718281828459045);
        case EXPR_VARIABLE: {
            double value = 0.0;
            if (!find_variable_value(x->u.name, formula().nr_variables, formula().variables,
                                     &value))
                value = 0.0;
            return constant(value);
        }
        case EXPR_FUNCTION: {
            const bool user = x->u.function.type == FUNCTION_USER;
            EvalNode *e = node(user ? EV_USER : EV_FUNCTION);
            e->code = x->u.function.type;
            for (const ExprNode *a = x->u.function.args; a != nullptr; a = a->next)
                ++e->arg_count;
            const char *name = x->u.function.name ? x->u.function.name : "";
            if (user && !info->compiled && e->arg_count > kMaxInterpretedUserArgs)
                fatal(c, std::string("User function ") + name + " takes more than " +
                             std::to_string(kMaxInterpretedUserArgs) +
                             " arguments: only compiled formulae can call it");
            e->args = static_cast<EvalNode **>(
                pe_malloc(c, sizeof(EvalNode *) * static_cast<size_t>(e->arg_count + 1)));
            int32_t i = 0;
            for (const ExprNode *a = x->u.function.args; a != nullptr; a = a->next)
                e->args[i++] = compile(a, sigma_input);
            if (user)
                e->user = formnode_user_function(c, info, name, e);
            if (e->code == FUNCTION_BALANCE || e->code == FUNCTION_WBALANCE)
                e->quads = balance_quads(x->u.function.args, sigma_input);
            return e;
        }
        case EXPR_OPERATOR: {
            const int32_t op = x->u.op.type;
            EvalNode *e = node(op == OP_NEGATE || op == OP_NOT ? EV_UNARY : EV_BINARY);
            e->code = op;
            e->left = compile(x->u.op.left, sigma_input);
            if (e->kind == EV_BINARY)
                e->right = compile(x->u.op.right, sigma_input);
            return e;
        }
        case EXPR_SIGMA: {
            // e1 + (e2 + ... + en), each term compiled for its input number.
            EvalNode *sum = nullptr, **hole = &sum;
            for (const INumNode *k = x->u.sigma.inputs; k != nullptr; k = k->next) {
                EvalNode *term = compile(x->u.sigma.expression, k->value);
                if (k->next == nullptr) {
                    *hole = term;
                } else {
                    EvalNode *plus = node(EV_BINARY);
                    plus->code = OP_ADD;
                    plus->left = term;
                    *hole = plus;
                    hole = &plus->right;
                }
            }
            return sum != nullptr ? sum : constant(0.0);
        }
        case EXPR_IF: {
            EvalNode *e = node(EV_IF);
            e->left = compile(x->u.branch.condition, sigma_input);
            e->right = compile(x->u.branch.then_branch, sigma_input);
            e->third = compile(x->u.branch.else_branch, sigma_input);
            return e;
        }
        case EXPR_NULL:
            return node(EV_NULL);
        case EXPR_ISNULL: {
            EvalNode *e = node(EV_ISNULL);
            e->left = compile(x->u.operand, sigma_input);
            return e;
        }
        case EXPR_MAHAL:
            return mahal(x, sigma_input);
        case EXPR_INPUTVECTOR: {
            if (!info->compiled)
                fatal(c, "Dynamic Compiler must be turned on to use INPUTVECTOR in formula");
            EvalNode *e = node(EV_VECTOR);
            for (const ExprNode *a = x->u.inputs; a != nullptr; a = a->next)
                ++e->arg_count;
            e->args = static_cast<EvalNode **>(
                pe_malloc(c, sizeof(EvalNode *) * static_cast<size_t>(e->arg_count + 1)));
            int32_t i = 0;
            for (const ExprNode *a = x->u.inputs; a != nullptr; a = a->next)
                e->args[i++] = compile(a, sigma_input);
            return e;
        }
        case EXPR_USERSTATS: {
            if (!info->compiled)
                fatal(c, "Dynamic Compiler must be turned on to use USERSTATS in formula");
            auto *record = make<UserStatsRecord>();
            record->stats = get_userstats(c, x, header(), layer);
            record->next = info->userstats;
            info->userstats = record;
            EvalNode *e = node(EV_USERSTATS);
            e->userstats = record->stats;
            return e;
        }
        default:
            alg_internal_error(c, kUnit, __LINE__, "Bad ExprNode type");
            throw Abort{};
        }
    }
};

// Marks the nodes that call user code themselves or below them.
bool mark_user_calls(EvalNode *e) {
    if (e == nullptr)
        return false;
    bool calls = e->kind == EV_USER;
    calls = mark_user_calls(e->left) || calls;
    calls = mark_user_calls(e->right) || calls;
    calls = mark_user_calls(e->third) || calls;
    for (int32_t i = 0; i < e->arg_count; ++i)
        calls = mark_user_calls(e->args[i]) || calls;
    e->calls_user = calls ? 1 : 0;
    return calls;
}

// Marks the bindings read only as operands of arithmetic (whose results need each operand's
// value alone), once every binding has been marked so.
void mark_operands(EvalNode *e, bool arithmetic) {
    if (e == nullptr)
        return;
    if (e->kind == EV_BINDING) {
        if (!arithmetic)
            e->binding->operand_only = 0;
        return;
    }
    const bool binary = e->kind == EV_BINARY;
    mark_operands(e->left, binary);
    mark_operands(e->right, binary);
    mark_operands(e->third, false);
    for (int32_t i = 0; i < e->arg_count; ++i)
        mark_operands(e->args[i], false);
}

// Result lines for every node that computes (and null lines when nulls are processed).
void give_slots(pe_context *c, EvalNode *e, int32_t cells, bool nulls) {
    if (e == nullptr)
        return;
    const auto bytes = static_cast<size_t>(cells > 0 ? cells : 1);
    if (e->kind != EV_BINDING) {
        if (e->kind != EV_CONSTANT)
            e->v = static_cast<double *>(pe_malloc_noclear(c, bytes * sizeof(double)));
        if (nulls)
            e->n = static_cast<uint8_t *>(pe_malloc(c, bytes));
        if (e->kind == EV_NULL && nulls)
            std::memset(e->n, 1, bytes);
    }
    give_slots(c, e->left, cells, nulls);
    give_slots(c, e->right, cells, nulls);
    give_slots(c, e->third, cells, nulls);
    for (int32_t i = 0; i < e->arg_count; ++i)
        give_slots(c, e->args[i], cells, nulls);
}

// ---- Evaluation over a run of cells [a, b] ----

inline double divide(double l, double r) {
    if (r != 0.0)
        return l / r;
    if (l == 0.0)
        return 0.0;
    return l > 0 ? DBL_MAX : -DBL_MAX;
}

inline double apply_binary(int32_t op, double l, double r) {
    switch (op) {
    case OP_MULTIPLY:
        return l * r;
    case OP_DIVIDE:
        return divide(l, r);
    case OP_ADD:
        return l + r;
    case OP_SUBTRACT:
        return l - r;
    case OP_MODULO:
        return std::fmod(l, r);
    case OP_EQUAL:
        return l == r ? 1.0 : 0.0;
    case OP_NOT_EQUAL:
        return l != r ? 1.0 : 0.0;
    case OP_GREATER:
        return l > r ? 1.0 : 0.0;
    case OP_GREATER_EQUAL:
        return l >= r ? 1.0 : 0.0;
    case OP_LESS:
        return l < r ? 1.0 : 0.0;
    case OP_LESS_EQUAL:
        return l <= r ? 1.0 : 0.0;
    case OP_AND:
        return l != 0.0 && r != 0.0 ? 1.0 : 0.0;
    default: // OP_OR
        return l != 0.0 || r != 0.0 ? 1.0 : 0.0;
    }
}

inline double apply_function(int32_t code, const double *x, int32_t count) {
    switch (code) {
    case 1:
        return std::fabs(x[0]);
    case 2:
        return std::sin(x[0]);
    case 3:
        return std::cos(x[0]);
    case 4:
        return std::tan(x[0]);
    case 5:
        return std::asin(x[0]);
    case 6:
        return std::acos(x[0]);
    case 7:
        return std::atan(x[0]);
    case 8:
        return std::exp(x[0]);
    case 9:
        return std::log(x[0]);
    case 10:
        return std::log10(x[0]);
    case 11:
        return std::pow(x[0], count > 1 ? x[1] : 0.0);
    case 12:
        return std::sqrt(x[0]);
    case 13: {
        double v = x[0];
        for (int32_t i = 1; i < count; ++i)
            if (x[i] < v)
                v = x[i];
        return v;
    }
    case 14: {
        double v = x[0];
        for (int32_t i = 1; i < count; ++i)
            if (x[i] >= v)
                v = x[i];
        return v;
    }
    case 15:
        return std::floor(x[0]);
    default: // 16
        return std::ceil(x[0]);
    }
}

// The value line of an operand, or null for a constant (whose value is used as it is).
inline const double *line_of(const EvalNode *e) {
    return e->kind == EV_CONSTANT ? nullptr : e->kind == EV_BINDING ? e->binding->values : e->v;
}
inline const uint8_t *nulls_of(const EvalNode *e) {
    return e->kind == EV_BINDING ? e->binding->nulls : e->n;
}

// An operand's cells as reals: a line of doubles, or of the 32-bit reals or bytes of a binding
// read as they come (each widens to the same double a conversion would give), or a constant.
template <class T> struct Cells {
    const T *p;
    double operator[](int32_t i) const { return static_cast<double>(p[i]); }
};
struct Same {
    double k;
    double operator[](int32_t) const { return k; }
};

template <class Op, class X, class Y>
void binary_cells(double *out, X x, Y y, int32_t a, int32_t b, Op op) {
    for (int32_t i = a; i <= b; ++i)
        out[i] = op(x[i], y[i]);
}

// Calls fn with the operand's cells in the form that reads them.
template <class Fn> void with_cells(const EvalNode *e, Fn fn) {
    const FormInput *f = e->kind == EV_BINDING ? e->binding : nullptr;
    if (f != nullptr && f->cells != nullptr && f->cells_type == CellType_IEEE4ByteReal)
        fn(Cells<float>{static_cast<const float *>(f->cells)});
    else if (f != nullptr && f->cells != nullptr)
        fn(Cells<uint8_t>{static_cast<const uint8_t *>(f->cells)});
    else
        fn(Cells<double>{line_of(e)});
}

template <class Op>
void binary_loop(double *out, const EvalNode *l, const EvalNode *r, int32_t a, int32_t b, Op op) {
    const bool lk = l->kind == EV_CONSTANT, rk = r->kind == EV_CONSTANT;
    if (lk && rk) {
        const double v = op(l->constant, r->constant);
        for (int32_t i = a; i <= b; ++i)
            out[i] = v;
    } else if (rk) {
        with_cells(l, [&](auto x) { binary_cells(out, x, Same{r->constant}, a, b, op); });
    } else if (lk) {
        with_cells(r, [&](auto y) { binary_cells(out, Same{l->constant}, y, a, b, op); });
    } else {
        with_cells(
            l, [&](auto x) { with_cells(r, [&](auto y) { binary_cells(out, x, y, a, b, op); }); });
    }
}

void binary(EvalNode *e, int32_t a, int32_t b) {
    const EvalNode *l = e->left, *r = e->right;
    switch (e->code) {
    case OP_MULTIPLY:
        binary_loop(e->v, l, r, a, b, [](double x, double y) { return x * y; });
        break;
    case OP_ADD:
        binary_loop(e->v, l, r, a, b, [](double x, double y) { return x + y; });
        break;
    case OP_SUBTRACT:
        binary_loop(e->v, l, r, a, b, [](double x, double y) { return x - y; });
        break;
    case OP_DIVIDE:
        binary_loop(e->v, l, r, a, b, divide);
        break;
    default: {
        const int32_t op = e->code;
        binary_loop(e->v, l, r, a, b, [op](double x, double y) { return apply_binary(op, x, y); });
        break;
    }
    }
}

// Null flags of a result from its operands' (any null operand makes it null).
void or_nulls(uint8_t *out, const EvalNode *const *operands, int32_t count, int32_t a, int32_t b) {
    std::memset(out + a, 0, static_cast<size_t>(b - a + 1));
    for (int32_t k = 0; k < count; ++k)
        if (const uint8_t *m = nulls_of(operands[k]))
            for (int32_t i = a; i <= b; ++i)
                out[i] |= m[i];
}

void evaluate(EvalNode *e, int32_t a, int32_t b);

// Calls fn(first, last) for every run of the cells of [a, b] for which keep(cell) holds.
template <class Keep, class Fn> void for_runs(int32_t a, int32_t b, Keep keep, Fn fn) {
    for (int32_t i = a; i <= b; ++i) {
        if (!keep(i))
            continue;
        const int32_t first = i;
        while (i < b && keep(i + 1))
            ++i;
        fn(first, i);
    }
}

// Evaluates operands in order over [a, b], gathering their null flags into `out` when nulls are
// processed. User code is called only where a walk per cell would reach it: an operand that
// calls a user function is evaluated only on the cells where every operand before it is
// non-null. Built-in operations have no effects, so they are evaluated over the whole run.
void evaluate_operands(EvalNode *const *operands, int32_t count, uint8_t *out, int32_t a,
                       int32_t b) {
    if (out != nullptr)
        std::memset(out + a, 0, static_cast<size_t>(b - a + 1));
    for (int32_t k = 0; k < count; ++k) {
        EvalNode *x = operands[k];
        if (out != nullptr && k > 0 && x->calls_user)
            for_runs(
                a, b, [out](int32_t i) { return out[i] == 0; },
                [x](int32_t first, int32_t last) { evaluate(x, first, last); });
        else
            evaluate(x, a, b);
        // Cells where the operand was not evaluated are null already.
        if (out != nullptr)
            if (const uint8_t *m = nulls_of(x))
                for (int32_t i = a; i <= b; ++i)
                    out[i] |= m[i];
    }
}

// OR whose right operand calls user code: the right operand is evaluated only where the left one
// is non-null and zero.
void short_circuit_or(EvalNode *e, int32_t a, int32_t b) {
    evaluate(e->left, a, b);
    const double *x = line_of(e->left);
    const uint8_t *lm = nulls_of(e->left);
    auto left_value = [&](int32_t i) { return x != nullptr ? x[i] : e->left->constant; };
    auto left_null = [&](int32_t i) { return lm != nullptr && lm[i] != 0; };
    EvalNode *right = e->right;
    for_runs(
        a, b, [&](int32_t i) { return !left_null(i) && left_value(i) == 0.0; },
        [right](int32_t first, int32_t last) { evaluate(right, first, last); });
    const double *y = line_of(right);
    const uint8_t *rm = nulls_of(right);
    for (int32_t i = a; i <= b; ++i) {
        uint8_t null = 0;
        if (left_null(i)) {
            null = 1;
            e->v[i] = 0.0;
        } else if (left_value(i) != 0.0) {
            e->v[i] = 1.0;
        } else {
            null = rm != nullptr ? rm[i] : 0;
            e->v[i] = (y != nullptr ? y[i] : right->constant) != 0.0 ? 1.0 : 0.0;
        }
        if (e->n != nullptr)
            e->n[i] = null;
    }
}

void evaluate(EvalNode *e, int32_t a, int32_t b) {
    switch (e->kind) {
    case EV_BINDING:
    case EV_CONSTANT:
    case EV_NULL:
        return;
    case EV_ISNULL: {
        evaluate(e->left, a, b);
        const uint8_t *m = nulls_of(e->left);
        for (int32_t i = a; i <= b; ++i)
            e->v[i] = m != nullptr && m[i] ? 1.0 : 0.0;
        return;
    }
    case EV_UNARY: {
        evaluate(e->left, a, b);
        const double *x = line_of(e->left);
        const double k = e->left->constant;
        for (int32_t i = a; i <= b; ++i) {
            const double v = x ? x[i] : k;
            e->v[i] = e->code == OP_NEGATE ? -v : (v == 0.0 ? 1.0 : 0.0);
        }
        if (e->n != nullptr)
            or_nulls(e->n, &e->left, 1, a, b);
        return;
    }
    case EV_BINARY: {
        if (e->code == OP_OR && e->right->calls_user) {
            short_circuit_or(e, a, b);
            return;
        }
        EvalNode *operands[] = {e->left, e->right};
        evaluate_operands(operands, 2, e->code == OP_OR ? nullptr : e->n, a, b);
        binary(e, a, b);
        if (e->n == nullptr)
            return;
        if (e->code == OP_OR) {
            or_nulls(e->n, operands, 2, a, b);
            // A non-null, non-zero left operand decides without the right one.
            const double *x = line_of(e->left);
            const uint8_t *lm = nulls_of(e->left);
            for (int32_t i = a; i <= b; ++i) {
                const double v = x ? x[i] : e->left->constant;
                if ((lm == nullptr || !lm[i]) && v != 0.0) {
                    e->n[i] = 0;
                    e->v[i] = 1.0;
                }
            }
        }
        return;
    }
    case EV_IF: {
        evaluate(e->left, a, b);
        const double *cv = line_of(e->left);
        const uint8_t *cn = nulls_of(e->left);
        if (e->right->calls_user || e->third->calls_user) {
            // Each branch over the runs of cells that take it (none where the condition is
            // null), in cell order, so that user code runs only where its branch is taken.
            auto branch_of = [&](int32_t i) {
                if (cn != nullptr && cn[i])
                    return 0;
                return (cv ? cv[i] : e->left->constant) != 0.0 ? 1 : 2;
            };
            for (int32_t i = a; i <= b; ++i) {
                const int taken = branch_of(i);
                const int32_t first = i;
                while (i < b && branch_of(i + 1) == taken)
                    ++i;
                if (taken != 0)
                    evaluate(taken == 1 ? e->right : e->third, first, i);
            }
        } else {
            evaluate(e->right, a, b);
            evaluate(e->third, a, b);
        }
        const double *tv = line_of(e->right), *fv = line_of(e->third);
        const uint8_t *tn = nulls_of(e->right), *fn = nulls_of(e->third);
        for (int32_t i = a; i <= b; ++i) {
            const bool cnull = cn != nullptr && cn[i];
            const bool take = (cv ? cv[i] : e->left->constant) != 0.0;
            e->v[i] = cnull  ? 0.0
                      : take ? (tv ? tv[i] : e->right->constant)
                             : (fv ? fv[i] : e->third->constant);
            if (e->n != nullptr)
                e->n[i] = cnull ? 1 : take ? (tn ? tn[i] : 0) : (fn ? fn[i] : 0);
        }
        return;
    }
    case EV_MAHAL: {
        const int32_t k = e->arg_count;
        double d[64] = {};
        for (int32_t j = 0; j < k; ++j)
            evaluate(e->args[j], a, b);
        for (int32_t i = a; i <= b; ++i) {
            for (int32_t j = 0; j < k; ++j) {
                const double *line = line_of(e->args[j]);
                d[j] = (line ? line[i] : e->args[j]->constant) - e->means[j];
            }
            double sum = 0;
            for (int32_t r = 0; r < k; ++r) {
                double row = 0;
                for (int32_t j = 0; j < k; ++j)
                    row += e->inverse[r][j] * d[j];
                sum += d[r] * row;
            }
            e->v[i] = sum;
        }
        if (e->n != nullptr)
            or_nulls(e->n, e->args, k, a, b);
        return;
    }
    case EV_USER: {
        double x[kMaxInterpretedUserArgs + 1];
        const int32_t count = e->arg_count;
        evaluate_operands(e->args, count, e->n, a, b);
        UserFunc *u = e->user;
        for (int32_t i = a; i <= b; ++i) {
            if (e->n != nullptr && e->n[i])
                continue;
            for (int32_t k = 0; k < count; ++k) {
                const double *line = line_of(e->args[k]);
                x[k] = line ? line[i] : e->args[k]->constant;
            }
            e->v[i] = formnode_call_user(u, x, count, u->algorithm, u->layer);
        }
        return;
    }
    default: { // EV_FUNCTION
        double x[64];
        const int32_t count = std::min<int32_t>(e->arg_count, 64);
        evaluate_operands(e->args, e->arg_count, e->n, a, b);
        for (int32_t i = a; i <= b; ++i) {
            for (int32_t k = 0; k < count; ++k) {
                const double *line = line_of(e->args[k]);
                x[k] = line ? line[i] : e->args[k]->constant;
            }
            if (e->code == FUNCTION_BALANCE)
                e->v[i] = count >= 3 ? balance_value(e->quads, x[0], x[1], x[2])
                                     : (count > 0 ? x[0] : 0.0);
            else if (e->code == FUNCTION_WBALANCE)
                e->v[i] = count >= 4 ? wbalance_value(e->quads, x[0], x[1], x[2], x[3])
                                     : (count > 0 ? x[0] : 0.0);
            else
                e->v[i] = count > 0 ? apply_function(e->code, x, count) : 0.0;
        }
        return;
    }
    }
}

// ---- The node ----

void release_userstats(FormNodeInfo *d) {
    for (UserStatsRecord *r = d->userstats; r != nullptr; r = r->next) {
        ef_kssstats(r->stats);
        r->stats = nullptr;
    }
    d->userstats = nullptr;
}

void interpret_line(FormNodeInfo *d, const RasterLineSeg *segments, double *values) {
    EvalNode *root = d->root;
    const bool direct = root->kind != EV_BINDING && root->kind != EV_CONSTANT;
    if (direct)
        root->v = values;
    for (const RasterLineSeg *s = segments; s != nullptr; s = s->next) {
        evaluate(root, s->start_cell, s->end_cell);
        if (!direct)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                values[i] = root->kind == EV_CONSTANT ? root->constant : root->binding->values[i];
    }
}

// The cells of a piece: its inputs' values and the formula's intermediate results fit in the
// first-level data cache together.
constexpr int32_t kPieceCells = 512;

// interpret_line, a piece of the segments at a time: the piece's inputs are converted to reals at
// the start of their conversion lines, and every node below the root computes its results at the
// start of its own line, so that each piece is worked in the same few kilobytes; the root writes
// the piece's place in `values`. Used only where no cell's result depends on another's: no user
// code and no null flags.
void interpret_by_pieces(FormNodeInfo *d, funcnode *n, const RasterLineSeg *segments,
                         double *values) {
    EvalNode *root = d->root;
    const bool direct = root->kind != EV_BINDING && root->kind != EV_CONSTANT;
    for (const RasterLineSeg *s = segments; s != nullptr; s = s->next)
        for (int32_t a = s->start_cell; a <= s->end_cell; a += kPieceCells) {
            const int32_t count = std::min(s->end_cell - a + 1, kPieceCells);
            const RasterLineSeg piece{nullptr, 0, count - 1};
            for (FormInput *f = d->inputs; f != nullptr; f = f->next) {
                const bufinfo *ib = in_buf(n, f->slot);
                const auto *data = static_cast<const unsigned char *>(ib->lines[0]->data);
                if (ib->cell_type == CellType_IEEE8ByteReal) {
                    f->values = reinterpret_cast<double *>(const_cast<unsigned char *>(data)) + a;
                } else if (f->operand_only && (ib->cell_type == CellType_IEEE4ByteReal ||
                                               ib->cell_type == CellType_Unsigned8BitInteger)) {
                    f->cells = data + size_t(a) * size_t(celltypesize(ib->cell_type));
                    f->cells_type = ib->cell_type;
                } else {
                    convtype_on(&piece, data + size_t(a) * size_t(celltypesize(ib->cell_type)),
                                ib->cell_type, f->convert, CellType_IEEE8ByteReal, &d->paths);
                    f->values = f->convert;
                }
            }
            if (direct) {
                root->v = values + a;
                evaluate(root, 0, count - 1);
            } else {
                for (int32_t i = 0; i < count; ++i)
                    values[a + i] =
                        root->kind == EV_CONSTANT ? root->constant : root->binding->values[i];
            }
        }
    if (direct)
        root->v = values;
    for (FormInput *f = d->inputs; f != nullptr; f = f->next) {
        f->cells = nullptr;
        f->values = in_buf(n, f->slot)->cell_type == CellType_IEEE8ByteReal
                        ? static_cast<double *>(in_buf(n, f->slot)->lines[0]->data)
                        : f->convert;
    }
}

// The generated function over the line: the bindings' lines and the MAHAL distances (computed
// here over the cells to compute) are handed over by slot.
void compiled_line(FormNodeInfo *d, RasterLineSeg *segments, double *values) {
    for (FormInput *f = d->inputs; f != nullptr; f = f->next) {
        d->value_ptrs[f->slot] = f->values;
        if (d->null_ptrs != nullptr)
            d->null_ptrs[f->slot] = f->nulls;
    }
    for (EvalNode *m = d->mahals; m != nullptr; m = m->next_mahal) {
        for (const RasterLineSeg *s = segments; s != nullptr; s = s->next)
            evaluate(m, s->start_cell, s->end_cell);
        d->value_ptrs[m->slot] = m->v;
        if (d->null_ptrs != nullptr)
            d->null_ptrs[m->slot] = m->n;
    }
    if (d->out_nulls != nullptr)
        std::memset(d->out_nulls, 0, static_cast<size_t>(d->cells > 0 ? d->cells : 1));
    d->function(d->value_ptrs, d->null_ptrs, values, segments, d->out_nulls, d->context->algorithm,
                d->layer != nullptr ? d->layer->stream : nullptr);
}

int prepare(funcnode *n) {
    auto *d = data_of<FormNodeInfo>(n);
    d->function =
        reinterpret_cast<GeneratedLineFn>(dcomp_get_symbol_address(d->context, d->function_name));
    return 0;
}

int finish(funcnode *n) {
    auto *d = data_of<FormNodeInfo>(n);
    formnode_release_users(d);
    release_userstats(d);
    return 0;
}

// Unloads the libraries of the call sites made before a set-up was abandoned (their F_init has
// not run, so neither does F_final).
void drop_users(FormNodeInfo *d) {
    for (UserFunc *u = d->users; u != nullptr; u = u->next)
        u->final = nullptr;
    formnode_release_users(d);
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<FormNodeInfo>(n);
    pe_context *c = d->context;
    for (int32_t i = 0; i < n->input_count; ++i)
        if (int rc = run_input(n, i))
            return rc;
    LineRec *out = out_line(n);
    const int32_t cells = n->output->cells;
    RasterLineSeg *segments = nullptr;
    if (n->input_count == 0 || d->nulls) {
        segments = cells > 0 ? pe_create_rlseg(c, 0, cells - 1) : nullptr;
    } else {
        segments = dup_rlsegs(c, in_buf(n, 0)->lines[0]->segs);
        for (int32_t i = 1; i < n->input_count; ++i) {
            RasterLineSeg *both = pe_and_rlsegs(c, segments, in_buf(n, i)->lines[0]->segs);
            pe_free_rlsegs(c, &segments);
            segments = both;
        }
    }
    // Without user code or null flags every cell is computed on its own, whatever the order: the
    // inputs are converted and the formula evaluated a piece of the line at a time, each piece in
    // the processor's nearest cache from its conversion to its result.
    const bool by_pieces = d->function == nullptr && !d->nulls && !d->root->calls_user;
    for (FormInput *f = d->inputs; f != nullptr; f = f->next) {
        LineRec *in = in_buf(n, f->slot)->lines[0];
        if (d->nulls) {
            std::memset(f->nulls, 1, static_cast<size_t>(cells));
            for (const RasterLineSeg *s = in->segs; s != nullptr; s = s->next)
                std::memset(f->nulls + s->start_cell, 0,
                            static_cast<size_t>(s->end_cell - s->start_cell + 1));
        }
        const bufinfo *ib = in_buf(n, f->slot);
        if (ib->cell_type == CellType_IEEE8ByteReal) {
            f->values = static_cast<double *>(in->data);
        } else {
            if (!by_pieces)
                convtype_on(segments, in->data, ib->cell_type, f->convert, CellType_IEEE8ByteReal,
                            &d->paths);
            f->values = f->convert;
        }
    }
    for (int32_t i = 0; i < n->input_count; ++i)
        pe_free_rlsegs(c, &in_buf(n, i)->lines[0]->segs);

    auto *values = static_cast<double *>(out->data);
    if (d->function != nullptr) {
        compiled_line(d, segments, values);
    } else if (by_pieces) {
        interpret_by_pieces(d, n, segments, values);
    } else {
        interpret_line(d, segments, values);
    }
    if (d->nulls) {
        // The non-null cells of the result become the segments.
        const uint8_t *m = d->function != nullptr ? d->out_nulls : nulls_of(d->root);
        SegTail kept;

        for (const RasterLineSeg *s = segments; s != nullptr; s = s->next) {
            int32_t i = s->start_cell;
            while (i <= s->end_cell) {
                while (i <= s->end_cell && m != nullptr && m[i])
                    ++i;
                if (i > s->end_cell)
                    break;
                const int32_t first = i;
                while (i <= s->end_cell && (m == nullptr || !m[i]))
                    ++i;
                kept.add(pe_create_rlseg(c, first, i - 1));
            }
        }
        pe_free_rlsegs(c, &segments);
        segments = kept.head();
    }
    give_segments(c, out, segments);
    return 0;
}

} // namespace

namespace {

// The delivered lines and cells of the dataset input trimmed to the ones the layer works on.
void trim_to_layer(funcnode **slot, pe_context *c, streaminfo *layer) {
    const dsinput *d = layer->ds_input;
    const int32_t skip = d->margin_top - layer->top_avail;
    if (skip > 0)
        setup_syncnode(slot, c, d->delivered_cells, skip);
    const int32_t left = d->margin_left - layer->left_avail;
    const int32_t right = d->margin_right - layer->right_avail;
    if (left > 0 || right > 0)
        setup_clipnode(slot, c, d->delivered_cells, left, right);
}

// A position term's chain: its coordinate node trimmed like the layer's data.
void position_input_chain(funcnode **slot, pe_context *c, streaminfo *layer, int32_t term) {
    switch (term) {
    case EXPR_CELLX:
        setup_cellx_node(slot, c, layer);
        break;
    case EXPR_CELLY:
        setup_celly_node(slot, c, layer);
        break;
    case EXPR_PIXELX:
        setup_pixelx_node(slot, c, layer);
        break;
    default:
        setup_pixely_node(slot, c, layer);
        break;
    }
    trim_to_layer(slot, c, layer);
}

} // namespace

extern "C" void setup_formulanode(funcnode **slot, pe_context *c, streaminfo *layer) {
    if (layer->formula == nullptr) {
        if (layer->input_count < 1) {
            alg_internal_error(c, kUnit, __LINE__, "Formula Input 1 is not set up");
            return;
        }
        formnode_input_chain(slot, c, layer, &layer->inputs[0], layer->null_sensitive);
        return;
    }
    auto *d = static_cast<FormNodeInfo *>(pe_malloc(c, sizeof(FormNodeInfo)));
    d->context = c;
    d->layer = layer;
    d->nulls = layer->null_sensitive;
    d->compiled =
        c->algorithm != nullptr && c->algorithm->DoCompilation && ksm_can_use_dynamic_compiler();
    d->cells = layer->work_cells;
    d->paths = convtype_paths();
    Compiler compiler{c, d, layer};
    try {
        if (ExprNode_depth(layer->formula) > kMaxFormulaDepth)
            fatal(c,
                  "Formula nested more than " + std::to_string(kMaxFormulaDepth) + " levels deep");
        d->root = compiler.compile(layer->formula, 0);
        // The generated code has no statistics: formulae that balance are interpreted.
        if (compiler.balances)
            d->compiled = 0;
    } catch (const Abort &) {
        release_userstats(d);
        drop_users(d);
        free_ExprNode(layer->formula);
        layer->formula = nullptr;
        if (c->guard)
            throw;
        return;
    }
    free_ExprNode(layer->formula);
    layer->formula = nullptr;
    funcnode *n = alloc_funcnode(c, d->input_count);
    n->kind = FN_FORMULA;
    n->data = d;
    d->node = n;
    const int32_t cells = d->cells;
    int32_t i = 0;
    for (FormInput *f = d->inputs; f != nullptr; f = f->next, ++i) {
        f->slot = i;
        funcnode *top = nullptr;
        if (f->kind == 1)
            formnode_input_chain(&top, c, layer, f->stream_input, d->nulls);
        else if (f->kind == 2)
            setup_inregion_node(&top, c, layer, f->region);
        else
            position_input_chain(&top, c, layer, f->input_number);
        setup_fninput(c, &n->inputs[i], top, 1, cells, 0, BT_PARENT_AUTO_ALLOCATE);
        f->convert = static_cast<double *>(
            pe_malloc_noclear(c, sizeof(double) * static_cast<size_t>(cells > 0 ? cells : 1)));
        if (d->nulls)
            f->nulls =
                static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(cells > 0 ? cells : 1)));
    }
    // Inputs that are all dataset input nodes each take one line of their ring for every line
    // of the formula, and no ring line is read again before the formula has worked its line:
    // the nodes then hand over the ring's lines instead of copying them.
    bool rings_only = i > 0;
    for (int32_t k = 0; k < i; ++k)
        rings_only = rings_only && n->inputs[k].node != nullptr &&
                     n->inputs[k].node->kind == FN_INPUT && n->inputs[k].buf != nullptr;
    if (rings_only)
        for (int32_t k = 0; k < i; ++k)
            n->inputs[k].buf->buffer_type = BT_BUFFER_SETUP_BY_PARENT;
    give_slots(c, d->root, cells, d->nulls != 0);
    mark_user_calls(d->root);
    for (FormInput *f = d->inputs; f != nullptr; f = f->next)
        f->operand_only = 1;
    mark_operands(d->root, false);
    n->init_fn = init_output_as<CellType_IEEE8ByteReal>;
    n->line_fn = line;
    n->close_fn = finish;
    *slot = n;
    if (d->compiled && d->root->kind != EV_CONSTANT) {
        int32_t s = i;
        for (EvalNode *m = d->mahals; m != nullptr; m = m->next_mahal)
            m->slot = s++;
        const auto count = static_cast<size_t>(s > 0 ? s : 1);
        d->value_ptrs = static_cast<double **>(pe_malloc(c, sizeof(double *) * count));
        if (d->nulls) {
            d->null_ptrs =
                static_cast<unsigned char **>(pe_malloc(c, sizeof(unsigned char *) * count));
            d->out_nulls =
                static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(cells > 0 ? cells : 1)));
        }
        try {
            formnode_generate(d, CellType_IEEE8ByteReal);
        } catch (const Abort &) {
            if (c->guard)
                throw;
            return;
        }
        n->post_init_fn = prepare;
    }
}

void formnode_input_chain(funcnode **slot, pe_context *c, streaminfo *layer,
                          streaminput_info *input, int32_t nulls) {
    setup_inputnode(slot, c, layer->ds_input, input, 1);
    trim_to_layer(slot, c, layer);
    const int32_t cells = layer->work_cells;
    // Every input's kernel output line k is centred on the same input line as that of the input
    // with the tallest kernels. A formula that sees nulls evaluates the lines that its inputs'
    // neighbourhoods miss at the dataset's edges itself (the layer's shifted lines): each input
    // yields null lines there, as many as its own kernels lack, and reads that many fewer lines
    // ahead, so that its lines stay in step with the others.
    const int32_t reach = (input->rows - 1) / 2;
    const int32_t top = nulls ? layer->top_shift : 0, bottom = nulls ? layer->bottom_shift : 0;
    const int32_t above = std::min(top, reach);
    const int32_t below = std::max(0, bottom - input->centre);
    const int32_t skip = input->centre - std::max(0, top - reach);
    if (skip > 0)
        setup_syncnode(slot, c, cells, skip);
    StreamInput *si = input->input;
    for (Kernel *k = si ? si->kernels : nullptr; k != nullptr; k = k->next)
        setup_kernelnode(slot, c, layer, k);
    for (Transform *t = si ? si->transforms : nullptr; t != nullptr; t = t->next)
        setup_transformnode(slot, c, nullptr, layer, t, 0);
    if (above > 0 || below > 0) {
        const int32_t lines = layer->work_lines - (layer->max_input_rows - 1) + top + bottom;
        setup_nullline_node(slot, c, cells, lines, above, below);
    }
}
