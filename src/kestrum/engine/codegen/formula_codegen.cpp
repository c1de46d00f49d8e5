// The C function of a compiled formula: the formula written as C expressions into the skeleton
// "formula.skl", with the null tests that decide, per cell, whether the result is null. The text
// computes exactly what the interpreter computes, operation by operation, so both give the same
// bits.

#include "codegen.h"
#include "formula_eval.h"
#include "init_alg.h"
#include "pe_context.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/formula/expr.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kestrum::engine {

namespace {

// Whether a value is never null (0), always null (1) or null depending on the inputs (-1).
int null_class(const EvalNode *e);

// The class of an operation that is null as soon as one operand is: 1 if some operand is always
// null, else -1 if some may be, else 0. Classes 0, -1, 0 give -1; 0, -1, 1 give 1, because a later
// 1 overrides the -1 already noted. With no operands the answer is 0.
int combine(const EvalNode *const *operands, int32_t count) {
    int all = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int c = null_class(operands[k]);
        if (c == 1)
            return 1;
        if (c == -1)
            all = -1;
    }
    return all;
}

int null_class(const EvalNode *e) {
    switch (e->kind) {
    case EV_BINDING: // every binding carries the null flags of its chain's segments
    case EV_MAHAL:
    case EV_VECTOR:
        return -1;
    case EV_CONSTANT:
    case EV_USERSTATS:
    case EV_ISNULL:
        return 0;
    case EV_NULL:
        return 1;
    case EV_UNARY:
        return null_class(e->left);
    case EV_BINARY: {
        const int l = null_class(e->left), r = null_class(e->right);
        // A null right operand does not settle an OR, since a non-zero left one hides it: left 0
        // with right 1 is therefore -1, while a left operand that is always null gives 1 whatever
        // the right one is.
        if (e->code == OP_OR) // a non-zero left operand decides alone
            return l == 1 ? 1 : l == 0 && r == 0 ? 0 : -1;
        // AND is treated like arithmetic here: a null on either side makes the result null, even
        // when the other side is zero.
        const EvalNode *both[] = {e->left, e->right};
        return combine(both, 2);
    }
    case EV_IF: {
        const int c = null_class(e->left), a = null_class(e->right), b = null_class(e->third);
        if (c == 1 || (a == 1 && b == 1))
            return 1;
        // The arms' common class holds for the whole only if the condition is never null. A
        // condition of class 0 with arms 1 and 0 gives -1, as the cell's condition picks the arm.
        return c == 0 && a == b ? a : -1;
    }
    default: // functions
        return combine(e->args, e->arg_count);
    }
}

// The C literal that reads back as the same finite double: 17 significant digits are enough for
// every double to survive the trip through text.
std::string formula_codegen_number(double v) {
    if (std::isnan(v))
        return "(0.0 / 0.0)";
    if (std::isinf(v))
        return v > 0 ? "HUGE_VAL" : "(-HUGE_VAL)";
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", v);
    std::string s = text;
    // A whole number such as 3 prints as "3", which C would read as an int; "3.0" keeps it a
    // double. This matters in calls of user functions, which have no prototype, so an int argument
    // would be passed as an int.
    if (s.find_first_of(".E") == std::string::npos)
        s += ".0";
    // The brackets keep the sign apart from a minus written before it: negating -3 gives
    // "(-(-3.0))", not "--3.0". The sign bit is tested rather than v < 0 so that negative zero is
    // bracketed too.
    return std::signbit(v) ? "(" + s + ")" : s;
}

// An address of this process as a C literal. It becomes part of the generated text, so sources
// that hold different addresses differ and do not share a library.
std::string formula_codegen_hex(const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

// Indexed by the function code, so the order is fixed; entry 0 is a filler. The codes 11 (pow), 13
// (MIN) and 14 (MAX) are also tested by number in value(), which must change together with this
// table.
const char *const kFunctionNames[] = {"",     "fabs", "sin", "cos",   "tan",   "asin",
                                      "acos", "atan", "exp", "log",   "log10", "pow",
                                      "sqrt", "MIN",  "MAX", "floor", "ceil"};

// Turns the evaluation tree into pieces of C text. Its methods build strings and leave the tree as
// it is; nulls() and value() call each other, because some null tests depend on values and ISNULL
// is a value made of a null test.
struct Writer {
    FormNodeInfo *info;
    pe_context *c;

    // The throw ends the generation even if the report returns, which is why value() and binary()
    // need no return after their switches.
    [[noreturn]] void bad(int line) {
        alg_internal_error(c, "formnode", line, "Bad ExprNode type");
        throw Abort{};
    }

    // Names count from 1 and slots from 0: slot 0 is written as I1, which defines() maps back to
    // index 0.
    static std::string binding(const EvalNode *e) { return std::to_string(e->binding->slot + 1); }

    // C text that is non-zero exactly where the value is null.
    std::string nulls(const EvalNode *e) {
        // Settled cases become constants, so the switch below sees just the nodes whose nullness
        // depends on the cell.
        const int k = null_class(e);
        if (k != -1)
            return k == 1 ? "1" : "0";
        switch (e->kind) {
        case EV_BINDING:
            return "ISNULL_I" + binding(e);
        case EV_MAHAL:
            return "ISNULL_MAHAL" + std::to_string(e->slot + 1);
        case EV_UNARY:
            return nulls(e->left);
        case EV_BINARY:
            // For I1 OR I2 this gives "(ISNULL_I1 || ((I1) == 0.0 && ISNULL_I2))". The short
            // circuit means that the left value is looked at only after it is known not to be
            // null.
            if (e->code == OP_OR)
                return "(" + nulls(e->left) + " || ((" + value(e->left, true) + ") == 0.0 && " +
                       nulls(e->right) + "))";
            return "(" + nulls(e->left) + " | " + nulls(e->right) + ")";
        case EV_IF:
            // Only the chosen arm's null test counts, and the condition's value is used only once
            // its own null test has failed.
            return "(" + nulls(e->left) + " || ((" + value(e->left, true) + ") != 0.0 ? " +
                   nulls(e->right) + " : " + nulls(e->third) + "))";
        default: { // functions and INPUTVECTOR: any argument
            std::string s;
            for (int32_t a = 0; a < e->arg_count; ++a)
                if (null_class(e->args[a]) == -1)
                    s += (s.empty() ? "(" : " | ") + nulls(e->args[a]);
            return s + ")";
        }
        }
    }

    // With nulls processed the null test may need a value that calls user code before the
    // formula computes it: such a call site is called once per cell, the first time either needs
    // it, and both take its value. The call fills the site's INPUTVECTOR elements itself, since
    // the null test comes before the per-cell fill.
    bool called_once(const EvalNode *) const { return info->nulls != 0; }

    // "<site>_a<j>[m] = <element>, " for every element of the site's INPUTVECTOR arguments.
    std::string vector_fill(const EvalNode *e, const char *separator) {
        std::string s;
        for (int32_t k = 0; k < e->arg_count; ++k) {
            const EvalNode *a = e->args[k];
            if (a->kind != EV_VECTOR)
                continue;
            // The array name carries the argument's position among all arguments: a vector given
            // as the second argument fills "_a2" even when the first is a plain number.
            // user_args() and decls() number the same way.
            for (int32_t m = 0; m < a->arg_count; ++m)
                s += std::string(e->user->site) + "_a" + std::to_string(k + 1) + "[" +
                     std::to_string(m) + "] = " + value(a->args[m], false) + separator;
        }
        return s;
    }

    std::string user_call(const EvalNode *e, bool top) {
        const UserFunc *u = e->user;
        const std::string site = u->site;
        // Reads what the site's call has stored instead of calling the user function again.
        if (!top)
            return site + "_val";
        // The call is also an assignment, so its value stays in "_val" for the places that refer
        // to the site without calling it. The empty parameter list of the cast lets one form serve
        // any number of arguments.
        std::string s =
            "(" + site + "_val = (*((double (*)())" + formula_codegen_hex(u->main) + "))(";
        s += user_args(e, true);
        // The data pointer is fetched through its address when the call runs, so the function sees
        // what the init function has stored there.
        s += (e->arg_count > 0 ? ", " : "") + std::string("p_a, p_s, *((void**)") +
             formula_codegen_hex(&u->data) + ")))";
        // The mark is set and the vectors are filled before the call, all in one comma expression
        // whose value is the call's result; a second use in the same cell takes the first branch.
        if (called_once(e))
            return "(" + site + "_done ? " + site + "_val : (" + site + "_done = 1, " +
                   vector_fill(e, ", ") + s + "))";
        return s;
    }

    // The null test, first clearing the once-per-cell marks of the call sites.
    std::string null_test() {
        // The marks are cleared here because this test is what each cell runs first; otherwise a
        // cell would take the value of the one before. Even a constant test of "0" keeps the
        // clearing.
        std::string clear;
        for (const UserFunc *u = info->users; u != nullptr; u = u->next)
            if (called_once(u->node))
                clear += std::string(u->site) + "_done = 0, ";
        const std::string test = nulls(info->root);
        return clear.empty() ? test : "(" + clear + test + ")";
    }

    std::string user_args(const EvalNode *e, bool top) {
        std::string s;
        for (int32_t k = 0; k < e->arg_count; ++k) {
            const EvalNode *a = e->args[k];
            if (k > 0)
                s += ", ";
            // A vector becomes two C arguments, its element count and its array: three elements in
            // first place give "3, <site>_a1".
            if (a->kind == EV_VECTOR)
                s += std::to_string(a->arg_count) + ", " + e->user->site + "_a" +
                     std::to_string(k + 1);
            else if (a->kind == EV_USERSTATS)
                s += "(void *)" + formula_codegen_hex(a->userstats);
            else
                s += value(a, top);
        }
        return s;
    }

    // The C expression of a value; `top` is false inside INPUTVECTOR elements and F_init
    // arguments, where a user function stands for the value its site computed.
    std::string value(const EvalNode *e, bool top) {
        switch (e->kind) {
        case EV_BINDING:
            return "I" + binding(e);
        case EV_CONSTANT:
            return formula_codegen_number(e->constant);
        case EV_MAHAL:
            return "MAHAL" + std::to_string(e->slot + 1);
        case EV_NULL:
            return "OUTNULL";
        case EV_ISNULL:
            return "(double)(" + nulls(e->left) + ")";
        case EV_USER:
            return user_call(e, top);
        case EV_FUNCTION: {
            if (e->code < 1 || e->code > 16)
                bad(__LINE__);
            // A call without arguments has the value 0.0, whatever the function.
            if (e->arg_count == 0)
                return "0.0";
            if (e->code == 13 || e->code == 14) {
                // Nested from the left, as the interpreter scans the arguments from the first,
                // so that ties of signed zeros and NaNs come out the same.
                std::string s = value(e->args[0], top);
                // Three arguments give "MIN(MIN(a, b), c)"; a single one is returned as it stands.
                for (int32_t k = 1; k < e->arg_count; ++k)
                    s = std::string(kFunctionNames[e->code]) + "(" + s + ", " +
                        value(e->args[k], top) + ")";
                return s;
            }
            // A missing exponent is written as 0.0, for which pow gives 1.0.
            if (e->code == 11)
                return "pow(" + value(e->args[0], top) + ", " +
                       (e->arg_count > 1 ? value(e->args[1], top) : std::string("0.0")) + ")";
            // Further arguments are left out of the value, but they still count in the null test,
            // which looks at all of them.
            return std::string(kFunctionNames[e->code]) + "(" + value(e->args[0], top) + ")";
        }
        case EV_UNARY:
            if (e->code == OP_NEGATE)
                return "(-" + value(e->left, top) + ")";
            return "(double)(!(" + value(e->left, top) + "))";
        case EV_BINARY:
            return binary(e, top);
        case EV_IF:
            return branch(e, top);
        // Vectors and user statistics end here too: they have meaning only as arguments of a user
        // function, where user_args() writes them.
        default:
            bad(__LINE__);
        }
    }

    std::string binary(const EvalNode *e, bool top) {
        const std::string a = value(e->left, top), b = value(e->right, top);
        switch (e->code) {
        case OP_MULTIPLY:
            return "(" + a + " * " + b + ")";
        case OP_ADD:
            return "(" + a + " + " + b + ")";
        case OP_SUBTRACT:
            return "(" + a + " - " + b + ")";
        case OP_DIVIDE:
            return "DIVIDE(" + a + ", " + b + ")";
        case OP_MODULO:
            return "fmod(" + a + ", " + b + ")";
        // C comparisons yield an int; the cast makes the result a double again for whatever
        // encloses it.
        case OP_EQUAL:
            return "(double)(" + a + " == " + b + ")";
        case OP_NOT_EQUAL:
            return "(double)(" + a + " != " + b + ")";
        case OP_GREATER:
            return "(double)(" + a + " > " + b + ")";
        case OP_GREATER_EQUAL:
            return "(double)(" + a + " >= " + b + ")";
        case OP_LESS:
            return "(double)(" + a + " < " + b + ")";
        case OP_LESS_EQUAL:
            return "(double)(" + a + " <= " + b + ")";
        // The C operator skips the right side when the left one decides, so a user function there
        // may not be called. A NaN is unequal to 0.0 and so counts as true.
        case OP_AND:
            return "(double)((" + a + " != 0.0) && (" + b + " != 0.0))";
        case OP_OR:
            return "(double)((" + a + " != 0.0) || (" + b + " != 0.0))";
        default:
            bad(__LINE__);
        }
    }

    std::string branch(const EvalNode *e, bool top) {
        const std::string c = value(e->left, top);
        if (!info->nulls)
            return "((" + c + " != 0.0) ? \n\t\t" + value(e->right, top) + " : \n\t\t" +
                   value(e->third, top) + ")";
        // When every outcome is null the condition is dropped from the text altogether.
        const int kc = null_class(e->left);
        if (kc == 1 || (null_class(e->right) == 1 && null_class(e->third) == 1))
            return "OUTNULL";
        std::string s = "((";
        // The null test of the condition goes in front as an outer choice, giving "((null test) ?
        // OUTNULL : (condition) ? arm : arm)" in outline.
        if (kc == -1)
            s += "(" + nulls(e->left) + ") != 0.0) ? OUTNULL : (";
        s += c + " != 0.0) ? \n\t\t";
        const EvalNode *arms[] = {e->right, e->third};
        for (int k = 0; k < 2; ++k) {
            const EvalNode *x = arms[k];
            // An arm that is itself an IF writes its own guards through this method, and an arm of
            // a settled class needs no test per cell.
            const bool guarded = x->kind != EV_IF && null_class(x) == -1;
            if (guarded)
                s += "(((" + nulls(x) + ") != 0.0) ? OUTNULL : ";
            s += "(" + value(x, top);
            s += k == 0 ? std::string(guarded ? "))" : ")") + " : \n\t\t"
                        : std::string(guarded ? "))" : ")");
        }
        return s + ")";
    }

    std::string decls() {
        std::string s;
        for (const UserFunc *u = info->users; u != nullptr; u = u->next) {
            // Static, so that the mark outlives a call of the generated function and the init
            // function is not run again on the next one.
            if (u->init != nullptr)
                s += std::string("\tstatic int ") + u->site + "_initdone = 0;\n";
            s += std::string("\tstatic double ") + u->site + "_val;\n";
            // Not static and without a starting value: null_test() clears it before it is read.
            if (called_once(u->node))
                s += std::string("\tint ") + u->site + "_done;\n";
            for (int32_t k = 0; k < u->node->arg_count; ++k)
                if (u->node->args[k]->kind == EV_VECTOR)
                    s += std::string("\tdouble ") + u->site + "_a" + std::to_string(k + 1) + "[" +
                         std::to_string(u->node->args[k]->arg_count) + "];\n";
        }
        return s;
    }

    std::string userfuncs() {
        std::string s;
        for (const UserFunc *u = info->users; u != nullptr; u = u->next) {
            const EvalNode *e = u->node;
            // The statements stand ahead of the init call, which may take these arrays as
            // arguments.
            const std::string fill = vector_fill(e, ";\n\t\t\t\t");
            // Cuts the four tabs of the last separator and keeps its semicolon and line end.
            if (!fill.empty())
                s += "\t\t\t\t" + fill.substr(0, fill.size() - 4);
            if (u->init != nullptr) {
                s += std::string("\t\t\t\tif (!") + u->site + "_initdone) {\n\t\t\t\t\t";
                s += "(*((double (*)())" + formula_codegen_hex(u->init) + "))(";
                // Nested user functions appear here as their stored values, so building the init
                // arguments adds no calls.
                std::string args = user_args(e, false);
                // Init receives the address of the data pointer, so that it can set it; the
                // per-cell call receives the pointer's value.
                s += args + (e->arg_count > 0 ? ", " : "") + "p_a, p_s, (void **)" +
                     formula_codegen_hex(&u->data) + ");\n";
                s += std::string("\t\t\t\t\t") + u->site + "_initdone = 1;\n\t\t\t\t}\n";
            }
        }
        return s;
    }

    // Both forms walk the same lists under the same conditions, so each name defined before the
    // function is undefined after it. Slot 0 gives "#define I1 (p_ibuf_array[0][i])".
    std::string defines(bool undo) {
        std::string s;
        auto put = [&](const char *name, int32_t slot, bool is_null) {
            if (undo)
                s += std::string("#undef ") + name + std::to_string(slot + 1) + "\n";
            else
                s += std::string("#define ") + name + std::to_string(slot + 1) + " (" +
                     (is_null ? "p_isnull_array[" : "p_ibuf_array[") + std::to_string(slot) +
                     "][i])\n";
        };
        for (const FormInput *f = info->inputs; f != nullptr; f = f->next) {
            put("I", f->slot, false);
            if (info->nulls)
                put("ISNULL_I", f->slot, true);
        }
        // These slots index the same two arrays as the inputs do, so both kinds share one
        // numbering.
        for (const EvalNode *m = info->mahals; m != nullptr; m = m->next_mahal) {
            put("MAHAL", m->slot, false);
            if (info->nulls)
                put("ISNULL_MAHAL", m->slot, true);
        }
        return s;
    }
};

} // namespace

// Writes the formula's function into the open's generated source and leaves its name in info.
// Without null processing the null tags are empty and PROCESS_NULLS stays undefined.
void formnode_generate(FormNodeInfo *info, int32_t out_type) {
    pe_context *c = info->context;
    Writer w{info, c};
    info->function_name = gen_func_name(c, "formula");
    const bool nulls = info->nulls != 0;
    const std::string formula = w.value(info->root, true);
    const std::string null_test = nulls ? w.null_test() : std::string();
    // The size, the indexes below and the count given to PE_generate_func must change together.
    CgTag tags[11];
    setup_s_tag(c, &tags[0], "procnulldef", nulls ? "#define PROCESS_NULLS" : "");
    setup_s_tag(c, &tags[1], "function_name", info->function_name);
    setup_t_tag(c, &tags[2], "otype", out_type);
    setup_s_tag(c, &tags[3], "decls", w.decls().c_str());
    setup_s_tag(c, &tags[4], "fdefs", w.defines(false).c_str());
    setup_s_tag(c, &tags[5], "userfuncs", w.userfuncs().c_str());
    // The full null analysis runs before the value is computed, so the value is computed only
    // where it is not null; the test after it is kept for the skeleton's form.
    setup_s_tag(c, &tags[6], "args_isnullexpr", nulls ? null_test.c_str() : "");
    setup_s_tag(c, &tags[7], "val_isnullexpr", nulls ? "0" : "");
    setup_s_tag(c, &tags[8], "formula", formula.c_str());
    setup_s_tag(c, &tags[9], "fundefs", w.defines(true).c_str());
    setup_s_tag(c, &tags[10], "procnullundef", nulls ? "#undef PROCESS_NULLS" : "");
    char error[1024] = "";
    // A failure to fill the skeleton is reported as a fatal algorithm error with the generator's
    // message.
    if (PE_generate_func(c, "formula.skl", tags, 11, error, sizeof error) != 0) {
        alg_error_fatal(c, error);
        throw Abort{};
    }
}

} // namespace kestrum::engine
