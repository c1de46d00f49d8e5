// Formula trees: printing random trees and parsing them back, the reference lists and counts, the
// pieces of a printed formula and the name tables.

#include "formula_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using formula_test::equal_trees;
using formula_test::parse;
using formula_test::print;
using formula_test::Tree;

namespace {

// Random trees that a parser could have built: parentheses where the printed text needs them,
// no variables (they print as values), no negated numbers (the parser folds them), numbers
// whose printed form has no exponent, and references renumbered to run 1, 2, 3, ...
class TreeMaker {
  public:
    // The seed fixes the whole tree, because every choice below is drawn from this one generator.
    // A failing seed named in a test message can therefore be replayed alone, with the same
    // standard library, since the distributions may differ between libraries.
    explicit TreeMaker(unsigned seed) : rng_(seed) {}

    // Builds first and renumbers last: the rank of a reference depends on every number used in the
    // tree, so it can't be settled while nodes are still being added.
    ExprNode *make() {
        ExprNode *root = expression(0, false);
        renumber(root);
        return root;
    }

  private:
    // Gives 0 to n - 1, so n must be at least 1. A caller with a maximum that may be reached, or
    // may be zero, passes the maximum plus one.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    // A higher number binds tighter. The default of 4 is meant for the four ordering comparisons,
    // between equality at 3 and addition at 5. OP_NEGATE and OP_NOT would land there too, so
    // callers ask is_binary() first.
    static int precedence(int op) {
        switch (op) {
        case OP_OR:
            return 1;
        case OP_AND:
            return 2;
        case OP_EQUAL:
        case OP_NOT_EQUAL:
            return 3;
        case OP_ADD:
        case OP_SUBTRACT:
            return 5;
        case OP_MULTIPLY:
        case OP_DIVIDE:
        case OP_MODULO:
            return 6;
        default:
            return 4;
        }
    }

    static bool is_binary(const ExprNode *n) {
        return n->kind == EXPR_OPERATOR && n->u.op.type != OP_NEGATE && n->u.op.type != OP_NOT;
    }

    char *name() {
        static const char *const names[] = {"Band 1", "lake", "c:/data/x.kss", "red"};
        return strsave(names[pick(4)]);
    }

    DatasetSpec *spec(bool allow_name) {
        auto *s = static_cast<DatasetSpec *>(malloc_or_die(sizeof(DatasetSpec)));
        if (allow_name && chance(30))
            *s = DatasetSpec{SPEC_NAME, name(), 0};
        else
            *s = DatasetSpec{SPEC_NUMBER, nullptr, 1 + pick(4)};
        return s;
    }

    // The fourth choice, the I? placeholder, is drawn only under a SIGMA, whose input list gives
    // it a meaning.
    BandSpecNode *band(bool in_sigma, bool allow_name) {
        auto *b = static_cast<BandSpecNode *>(malloc_or_die(sizeof(BandSpecNode)));
        int k = pick(in_sigma ? 4 : 3);
        // A refused name becomes a numbered band, rather than being drawn again.
        if (k == 0 && !allow_name)
            k = 1;
        if (k == 0)
            *b = BandSpecNode{nullptr, BANDSPEC_NAME, name(), 0};
        else if (k == 1)
            *b = BandSpecNode{nullptr, BANDSPEC_BAND, nullptr, 1 + pick(9)};
        else if (k == 2)
            *b = BandSpecNode{nullptr, BANDSPEC_INPUT, nullptr, 1 + pick(4)};
        else
            *b = BandSpecNode{nullptr, BANDSPEC_INPUT, nullptr, INPUT_PLACEHOLDER};
        return b;
    }

    // A band list; a quoted name may lead it only when it stands alone.
    BandSpecNode *band_list(int items) {
        BandSpecNode *head = nullptr, **tail = &head;
        // Passing false keeps I? out of band lists even when the list itself stands inside a
        // SIGMA.
        for (int i = 0; i < items; ++i) {
            *tail = band(false, items == 1 || i > 0);
            tail = &(*tail)->next;
        }
        return head;
    }

    // One to three input nodes chained through next. Numbers may repeat, as in I4, I4; renumber()
    // then gives both the same rank.
    ExprNode *input_nodes() {
        ExprNode *head = nullptr, **tail = &head;
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            ExprNode *in = alloc_ExprNode(EXPR_INPUT);
            in->u.input = 1 + pick(4);
            *tail = in;
            tail = &in->next;
        }
        return head;
    }

    ExprNode *dsconst(bool in_sigma) {
        ExprNode *n = alloc_ExprNode(EXPR_DSCONST);
        ExprDsConst &d = n->u.dsconst;
        d.type = 1 + pick(27);
        if (dctype_takes_band_list(d.type) && chance(60))
            d.bands = band_list(1 + pick(3));
        // Draws how many leading arguments may appear, from none to the type's maximum. Each of
        // the first three is then still left out 30% of the time, which gives gaps in the middle,
        // such as a band with no dataset or region before it.
        const int args = pick(dctype_max_args(d.type) + 1);
        if (args >= 1 && chance(70))
            d.dataset = spec(true);
        if (args >= 2 && chance(70))
            d.region = spec(true);
        if (args >= 3 && chance(70))
            d.band = band(in_sigma, true);
        if (args >= 4)
            d.integer = 1 + pick(50);
        return n;
    }

    // Draws 9 and 10 fall to the default, so inputs take 4 of the 11 chances. Only the first two
    // of those can turn into I?, and only under a SIGMA.
    ExprNode *leaf(bool in_sigma) {
        ExprNode *n = nullptr;
        switch (pick(11)) {
        case 0:
        case 1:
            n = alloc_ExprNode(EXPR_INPUT);
            n->u.input = in_sigma && chance(30) ? INPUT_PLACEHOLDER : 1 + pick(4);
            break;
        case 2:
        case 3:
            n = alloc_ExprNode(EXPR_NUMBER);
            // Quarters from -250000 to 250000: a draw of 1000001 gives 0.25. They are exact in
            // binary and need at most two decimals, so a number can come back from its text
            // exactly equal.
            n->u.number = (pick(2000001) - 1000000) / 4.0;
            break;
        case 4:
            n = alloc_ExprNode(EXPR_SYMCONST);
            n->u.symconst = 1 + pick(2);
            break;
        case 5:
            n = dsconst(in_sigma);
            break;
        case 6: {
            n = alloc_ExprNode(EXPR_INREGION);
            DatasetSpec *s = spec(true);
            // The struct is copied into the node and only its shell is freed afterwards. The name
            // pointer inside now belongs to the node, so freeing it here as well would leave the
            // node with a dangling name.
            n->u.region = *s;
            safe_free(s);
            break;
        }
        case 7:
            // Relies on the four cell kinds having consecutive values from EXPR_CELLX on.
            n = alloc_ExprNode(EXPR_CELLX + pick(4));
            break;
        case 8: {
            n = alloc_ExprNode(EXPR_MAHAL);
            DatasetSpec *s = spec(true);
            n->u.mahal.region = *s;
            safe_free(s);
            n->u.mahal.inputs = input_nodes();
            break;
        }
        default:
            n = alloc_ExprNode(EXPR_INPUT);
            n->u.input = 1 + pick(4);
            break;
        }
        return n;
    }

    // Marks the node parenthesised when the printed text would otherwise read differently.
    static ExprNode *guard(ExprNode *n, bool needed) {
        // Only ever sets the mark. A node that was given superfluous parentheses by chance keeps
        // them when a later call finds none needed.
        if (needed)
            n->parenthesised = 1;
        return n;
    }

    // Depth bounds the recursion: nodes with operands occur down to depth 5, and at depth 6 a leaf
    // is certain. The in_sigma flag is handed down unchanged except by the SIGMA case, which turns
    // it on for its whole body.
    ExprNode *expression(int depth, bool in_sigma) {
        if (depth > 5 || chance(25))
            return guard(leaf(in_sigma), chance(5));
        ExprNode *n = nullptr;
        switch (pick(8)) {
        case 0:
        case 1:
        case 2: {
            static const int ops[] = {
                OP_MULTIPLY,   OP_DIVIDE,    OP_ADD,     OP_SUBTRACT,      OP_MODULO,
                OP_EQUAL,      OP_NOT_EQUAL, OP_GREATER, OP_GREATER_EQUAL, OP_LESS,
                OP_LESS_EQUAL, OP_AND,       OP_OR};
            n = alloc_ExprNode(EXPR_OPERATOR);
            n->u.op.type = ops[pick(13)];
            // The operands are drawn in two statements because the order of evaluation of function
            // arguments is unspecified; drawn inside one call, a seed could give different trees
            // under different compilers.
            ExprNode *l = expression(depth + 1, in_sigma);
            ExprNode *r = expression(depth + 1, in_sigma);
            const int p = precedence(n->u.op.type);
            // An IF is always wrapped, as its ELSE branch would otherwise take in any operator
            // that follows. A left operand needs parentheses only when it binds more loosely than
            // its parent.
            guard(l, l->kind == EXPR_IF || (is_binary(l) && precedence(l->u.op.type) < p));
            // Equal precedence needs parentheses on the right, because operators group from the
            // left: a - (b - c) would read back as (a - b) - c without them, whereas (a - b) - c
            // needs none.
            guard(r, r->kind == EXPR_IF || (is_binary(r) && precedence(r->u.op.type) <= p));
            n->u.op.left = l;
            n->u.op.right = r;
            break;
        }
        case 3: {
            n = alloc_ExprNode(EXPR_OPERATOR);
            n->u.op.type = chance(50) ? OP_NEGATE : OP_NOT;
            ExprNode *o = expression(depth + 1, in_sigma);
            // The parser turns a negated number, in parentheses or not, into a number.
            if (o->kind == EXPR_NUMBER && n->u.op.type == OP_NEGATE) {
                free_ExprNode(o);
                o = alloc_ExprNode(EXPR_SYMCONST);
                o->u.symconst = SYMCONST_PI;
            }
            // A unary operator binds tighter than the binary ones, so -(a + b) has to keep its
            // parentheses. A unary operand under another unary operator needs none.
            guard(o, is_binary(o) || o->kind == EXPR_IF);
            n->u.op.left = o;
            break;
        }
        case 4: {
            n = alloc_ExprNode(EXPR_IF);
            n->u.branch.condition = expression(depth + 1, in_sigma);
            n->u.branch.then_branch =
                chance(20) ? alloc_ExprNode(EXPR_NULL) : expression(depth + 1, in_sigma);
            // An EXPR_NULL branch stands for a null result. The condition is always a real
            // expression.
            n->u.branch.else_branch =
                chance(20) ? alloc_ExprNode(EXPR_NULL) : expression(depth + 1, in_sigma);
            break;
        }
        case 5: {
            n = alloc_ExprNode(EXPR_FUNCTION);
            const bool user = chance(50);
            n->u.function.type = user ? FUNCTION_USER : 1 + pick(16);
            if (user)
                n->u.function.name = strsave(chance(50) ? "userfn" : "Other_f");
            ExprNode **tail = &n->u.function.args;
            for (int i = 0, k = pick(4); i < k; ++i) {
                ExprNode *a = nullptr;
                // INPUTVECTOR and USERSTATS are made only here, as arguments of user functions.
                // The second is tried after the first has failed, so it comes up in 16% of the
                // arguments, not 20%.
                if (user && chance(20)) {
                    a = alloc_ExprNode(EXPR_INPUTVECTOR);
                    a->u.inputs = input_nodes();
                } else if (user && chance(20)) {
                    a = alloc_ExprNode(EXPR_USERSTATS);
                    a->u.userstats.dataset = chance(50) ? spec(true) : nullptr;
                    a->u.userstats.region = spec(true);
                    a->u.userstats.bands = band_list(1 + pick(3));
                } else {
                    a = expression(depth + 1, in_sigma);
                }
                *tail = a;
                tail = &a->next;
            }
            break;
        }
        case 6: {
            n = alloc_ExprNode(EXPR_SIGMA);
            INumNode **tail = &n->u.sigma.inputs;
            for (int i = 0, k = 1 + pick(3); i < k; ++i) {
                *tail = alloc_INumNode();
                (*tail)->value = 1 + pick(4);
                tail = &(*tail)->next;
            }
            // The only place that passes true, which is what lets I? appear further down.
            n->u.sigma.expression = expression(depth + 1, true);
            break;
        }
        default:
            n = alloc_ExprNode(EXPR_ISNULL);
            n->u.operand = expression(depth + 1, in_sigma);
            break;
        }
        return guard(n, chance(5));
    }

    // Gives the numbers of each kind of reference the ranks 1, 2, 3, ... of their values.
    static void renumber(ExprNode *root) {
        // Works in two passes: it collects the numbers in use, then rewrites them. With inputs 2
        // and 4 the map holds 2 to 1 and 4 to 2, so I4 + I2 becomes I2 + I1. This counts on the
        // lists being sorted and, with 0 as last argument, free of duplicates.
        struct Maps {
            std::map<int32_t, int32_t> inputs, regions, datasets;
        } maps;
        auto rank = [](std::map<int32_t, int32_t> &m, INumNode *list) {
            int32_t r = 1;
            for (INumNode *n = list; n != nullptr; n = n->next)
                m[n->value] = r++;
            free_INumNode_list(list);
        };
        INumNode *list = nullptr;
        create_input_list(&list, root, 0);
        rank(maps.inputs, list);
        create_region_list(&list, root, 0);
        rank(maps.regions, list);
        create_dataset_list(&list, root, 0);
        rank(maps.datasets, list);
        walk_formula(
            root,
            [](ExprNode *n, void *context) {
                Maps &m = *static_cast<Maps *>(context);
                // The placeholder is no real input number and has to survive as it is. Looking up
                // a number missing from the map would quietly yield 0, so the lists must cover
                // every place that is rewritten here.
                auto input = [&m](int32_t &v) {
                    if (v != INPUT_PLACEHOLDER)
                        v = m.inputs[v];
                };
                auto bands = [&input](BandSpecNode *b) {
                    for (; b != nullptr; b = b->next)
                        if (b->kind == BANDSPEC_INPUT)
                            input(b->number);
                };
                // Omitted arguments are null and quoted names have no number; both are passed
                // over.
                auto spec = [](std::map<int32_t, int32_t> &map, DatasetSpec *s) {
                    if (s != nullptr && s->kind == SPEC_NUMBER)
                        s->number = map[s->number];
                };
                switch (n->kind) {
                case EXPR_INPUT:
                    input(n->u.input);
                    break;
                case EXPR_SIGMA:
                    // The inputs of a SIGMA are plain number nodes, not expression nodes, so they
                    // are rewritten here and not by the EXPR_INPUT case.
                    for (INumNode *i = n->u.sigma.inputs; i != nullptr; i = i->next)
                        input(i->value);
                    break;
                case EXPR_DSCONST:
                    bands(n->u.dsconst.bands);
                    bands(n->u.dsconst.band);
                    spec(m.regions, n->u.dsconst.region);
                    spec(m.datasets, n->u.dsconst.dataset);
                    break;
                case EXPR_INREGION:
                    spec(m.regions, &n->u.region);
                    break;
                case EXPR_MAHAL:
                    // Only the region is handled here. The inputs of a MAHAL are EXPR_INPUT nodes
                    // and are left to that case; mapping them twice would spoil their numbers.
                    spec(m.regions, &n->u.mahal.region);
                    break;
                case EXPR_USERSTATS:
                    bands(n->u.userstats.bands);
                    spec(m.regions, n->u.userstats.region);
                    spec(m.datasets, n->u.userstats.dataset);
                    break;
                default:
                    break;
                }
            },
            &maps);
    }

    std::mt19937 rng_;
};

TEST(FormulaTrees, RandomTreesPrintAndParseBackEqual) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        Tree tree(TreeMaker(seed).make());
        for (const char *prefix : {"I", "INPUT"}) {
            // The second character tells the prefixes apart: for "I" it is the terminating zero,
            // which selects the short names, and for "INPUT" it is 'N', which selects the long
            // ones.
            const char *region = prefix[1] ? "REGION" : "R";
            const char *dataset = prefix[1] ? "DATASET" : "D";
            std::string text = print(tree.get(), prefix, region, dataset);
            std::string message;
            Tree back = parse(text, &message);
            ASSERT_NE(back, nullptr) << "seed " << seed << ": " << text << ": " << message;
            ASSERT_TRUE(equal_trees(tree.get(), back.get()))
                << "seed " << seed << ": " << text << "\nreads back as " << print(back.get());
        }
    }
}

TEST(FormulaTrees, ReferenceListsAndCounts) {
    // Each number is followed by a space, hence the trailing spaces in the expected texts; an
    // empty list gives "".
    auto list_text = [](void (*make)(INumNode **, ExprNode *, int), ExprNode *tree, int repeats) {
        INumNode *list = nullptr;
        make(&list, tree, repeats);
        std::string s;
        for (INumNode *n = list; n != nullptr; n = n->next)
            s += std::to_string(n->value) + " ";
        free_INumNode_list(list);
        return s;
    };
    // Lists come out in numeric order, not in the order of the text. In the SIGMA row, I1..I3
    // counts as three inputs, I? as none, and the I2 outside adds the second 2. Quoted names
    // appear in no list.
    struct Case {
        const char *text;
        const char *inputs, *inputs_repeated, *regions, *datasets_repeated;
    } cases[] = {
        {"I2 + I1 + I2", "1 2 ", "1 2 2 ", "", ""},
        {"SIGMA(I1..I3 | I? * 2) + I2", "1 2 3 ", "1 2 2 3 ", "", ""},
        {"COV_EVAL(I1, B1 | D1, R1)", "1 ", "1 ", "1 ", "1 "},
        {"MEAN(D2, R1, I1) + MEAN(D1)", "1 ", "1 ", "1 ", "1 2 "},
        {"COVAR(,,I1,0) + I1", "1 ", "1 1 ", "", ""},
        {"INREGION(R2) * MAHAL(R1, I1, I2)", "1 2 ", "1 2 ", "1 2 ", ""},
        {"f(USERSTATS(D1, R1, I2, B1), INPUTVECTOR(I1))", "1 2 ", "1 2 ", "1 ", "1 "},
        {"INREGION('x') + MEAN('a.kss', 'r', 'b')", "", "", "", ""},
    };
    for (const Case &c : cases) {
        std::string message;
        Tree tree = parse(c.text, &message);
        ASSERT_NE(tree, nullptr) << c.text << ": " << message;
        EXPECT_EQ(list_text(create_input_list, tree.get(), 0), c.inputs) << c.text;
        EXPECT_EQ(list_text(create_input_list, tree.get(), 1), c.inputs_repeated) << c.text;
        EXPECT_EQ(list_text(create_region_list, tree.get(), 0), c.regions) << c.text;
        EXPECT_EQ(list_text(create_dataset_list, tree.get(), 1), c.datasets_repeated) << c.text;
    }

    // I3 + I1 + I3, which the parser refuses for its gap: made from I2 + I1 + I2.
    Tree gap = parse("I2 + I1 + I2");
    walk_formula(
        gap.get(),
        [](ExprNode *n, void *) {
            if (n->kind == EXPR_INPUT && n->u.input == 2)
                n->u.input = 3;
        },
        nullptr);
    // Counts distinct inputs, here 1 and 3, and not the highest number, which would be 3.
    EXPECT_EQ(count_formula_inputs(gap.get()), 2);
    EXPECT_EQ(count_input_occurances(gap.get()), 3);
    EXPECT_EQ(list_text(create_input_list, gap.get(), 0), "1 3 ");
}

TEST(FormulaTrees, Variables) {
    Tree tree = parse("b + A * a + IF c THEN b ELSE B");
    // Names match regardless of case, so the six occurrences b, A, a, c, b and B make three
    // variables. The list is sorted, and each keeps the spelling it has first in the text.
    EXPECT_EQ(count_formula_variables(tree.get()), 3);
    VariableArg *vars = nullptr;
    int32_t n = 0;
    create_variable_list(&vars, &n, tree.get(), 0);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(vars[0].VariableName, "A");
    EXPECT_STREQ(vars[1].VariableName, "b");
    EXPECT_STREQ(vars[2].VariableName, "c");
    EXPECT_EQ(vars[0].Value, 0.0);
    EXPECT_EQ(set_variable_value("C", n, vars, 1.5), 1);
    EXPECT_EQ(set_variable_value("d", n, vars, 1.5), 0);
    double v = 0;
    EXPECT_EQ(find_variable_value("c", n, vars, &v), 1);
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(find_variable_value("z", n, vars, &v), 0);
    // The caller owns both the array and each name in it, so the names go before the array.
    for (int32_t i = 0; i < n; ++i)
        safe_free(vars[i].VariableName);
    safe_free(vars);
    create_variable_list(&vars, &n, tree.get(), 1);
    EXPECT_EQ(n, 6);
    for (int32_t i = 0; i < n; ++i)
        safe_free(vars[i].VariableName);
    safe_free(vars);
}

TEST(FormulaTrees, PrintedPieces) {
    // Writes each piece as kind:text:number. References stand alone, so that they can be told from
    // the text around them, while neighbouring plain text is joined: "2 * " is one piece, and I?
    // stays inside the text. The list ends at a FORMULA_LIST_END node, not at null.
    auto pieces = [](const char *text, const char *prefix) {
        Tree tree = parse(text);
        FormulaList *list = nullptr;
        expr_to_list(&list, tree.get(), prefix, nullptr, "R", nullptr, "D", nullptr, 0, nullptr);
        std::string s;
        for (FormulaList *i = list; i->kind != FORMULA_LIST_END; ++i)
            s += std::to_string(i->kind) + ":" + i->text + ":" + std::to_string(i->number) + "|";
        free_FormulaList(list);
        return s;
    };
    EXPECT_EQ(pieces("I1 + I2", "I"), "1:I1:1|2: + :0|1:I2:2|");
    EXPECT_EQ(pieces("2 * I1", "I"), "2:2 * :0|1:I1:1|");
    EXPECT_EQ(pieces("I1 * 2", "INPUT"), "1:INPUT1:1|2: * 2:0|");
    EXPECT_EQ(pieces("3", "I"), "2:3:0|");
    EXPECT_EQ(pieces("I1I2", "I"), "2:0.0:0|"); // one name, a variable
    EXPECT_EQ(pieces("MEAN(D1,R1,I1)", "I"), "2:MEAN(:0|4:D1:1|2:,:0|3:R1:1|2:,:0|1:I1:1|2:):0|");
    EXPECT_EQ(pieces("SIGMA(I1 | I?)+I1", "I"), "2:SIGMA(:0|1:I1:1|2: | I?) + :0|1:I1:1|");

    // Names are indexed by reference number less one, so I1 takes names[0]. The array needs an
    // entry for each input up to the highest used.
    char *names[] = {const_cast<char *>("NIR"), const_cast<char *>("Red")};
    Tree tree = parse("(I1 - I2) / (I1 + I2)");
    char text[64];
    expr_to_string(text, sizeof text, tree.get(), "I", names, "R", nullptr, "D", nullptr, 0,
                   nullptr);
    EXPECT_STREQ(text, "(NIR - Red) / (NIR + Red)");
}

TEST(FormulaTrees, PrintingNeverPassesTheBuffer) {
    Tree tree = parse("I1 + I2 * 2");
    char text[8];
    std::memset(text, 'x', sizeof text);
    // The result is the full length without the terminator, 11 for "I1 + I2 * 2", however little
    // fits. A size of 5 leaves room for four characters and the zero, and text[5] must stay
    // untouched.
    EXPECT_EQ(
        expr_to_string(text, 5, tree.get(), "I", nullptr, "R", nullptr, "D", nullptr, 0, nullptr),
        11);
    EXPECT_STREQ(text, "I1 +");
    EXPECT_EQ(text[5], 'x');
    // With size 0 not even a terminator is written, so the 'I' of the previous call is still
    // there.
    EXPECT_EQ(
        expr_to_string(text, 0, tree.get(), "I", nullptr, "R", nullptr, "D", nullptr, 0, nullptr),
        11);
    EXPECT_EQ(text[0], 'I');

    Tree dc = parse("SIGMA(I1 | COVAR(D1,'lake',I?,3) + f(USERSTATS(,R1,B1..B2)))");
    ASSERT_NE(dc, nullptr);
    const ExprNode *sum = dc->u.sigma.expression;
    char piece[64];
    EXPECT_EQ(dc_to_output_string(piece, sizeof piece, &sum->u.op.left->u.dsconst), 31);
    EXPECT_STREQ(piece, "COVAR(DATASET1,'lake',INPUT?,3)");
    // Same rule for a single piece: "INPUT?" needs 6 characters, of which three and the terminator
    // fit in 4.
    EXPECT_EQ(bandspec_to_output_string(piece, 4, sum->u.op.left->u.dsconst.band), 6);
    EXPECT_STREQ(piece, "INP");
    ustats_to_output_string(piece, sizeof piece, &sum->u.op.right->u.function.args->u.userstats);
    // The omitted dataset still leaves its comma, and the range B1..B2 is printed as separate
    // bands.
    EXPECT_STREQ(piece, "USERSTATS(,REGION1,BAND1,BAND2)");
}

TEST(FormulaTrees, NameTables) {
    EXPECT_EQ(find_dctype("nrlines"), 2);
    EXPECT_EQ(find_dctype("Invpc_Corr"), 27);
    EXPECT_EQ(find_dctype("mean2"), 0);
    EXPECT_EQ(find_sctype("pi"), 1);
    EXPECT_EQ(find_fftype("ceil"), 16);
    // Subtraction and negation share the text "-"; the lookup answers with the binary one, so
    // telling them apart is up to the caller.
    EXPECT_EQ(find_optype("-"), OP_SUBTRACT);
    EXPECT_EQ(find_optype("and"), OP_AND);
    // Zero means not found in these tables, whose valid numbers start at 1. The lookups ignore
    // case, and the text functions answer an unknown number with a message holding it rather than
    // with null.
    EXPECT_EQ(find_optype("<>"), 0);
    EXPECT_STREQ(optype_text(OP_NEGATE), "-");
    EXPECT_STREQ(dctype_text(13), "CORR_EVAL");
    EXPECT_STREQ(dctype_text(0), "Unknown dataset constant type: 0");
    EXPECT_STREQ(sctype_text(3), "Unknown symbolic constant type: 3");
    EXPECT_STREQ(optype_text(16), "Unknown operator type: 16");
    EXPECT_STREQ(fftype_text(-1), "Unknown formula function type: -1");
}

} // namespace
