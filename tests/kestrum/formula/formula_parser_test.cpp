// The formula language: what each text parses to, how it prints back, and the exact message of
// every error.

#include "formula_test_util.h"

#include <gtest/gtest.h>
#include <string>

using formula_test::parse;
using formula_test::print;
using formula_test::shape;

namespace {

// The printed text is a normal form, not a copy of the source. Names of inputs and keywords lose
// their spelling variants ("i1 / input2" gives I1 / I2, "<>" gives "!="), ranges become full
// lists, and numbers keep at most 13 significant digits, so 1234567890123456 comes back as
// 1.234567890123E+15. User function names keep their case.
TEST(FormulaParser, PrintsBackEveryConstruct) {
    struct Case {
        const char *text;
        const char *printed; // with the prefixes I, R and D
    } cases[] = {
        {"I1+I2*2", "I1 + I2 * 2"},
        {"(I1+I2)*2", "(I1 + I2) * 2"},
        {"((I1))", "(I1)"},
        {"i1 / input2 % 3 - I3", "I1 / I2 % 3 - I3"},
        {"I1 = 1 OR I1 != 2 and I1 <> 3", "I1 = 1 OR I1 != 2 AND I1 != 3"},
        {"I1 > 1 AND I1 >= 2 AND I1 < 3 AND I1 <= 4", "I1 > 1 AND I1 >= 2 AND I1 < 3 AND I1 <= 4"},
        {"-I1", "-I1"},
        {"NOT I1", "NOT I1"},
        {"not not I1", "NOT NOT I1"},
        {"- -I1", "--I1"},
        {"-5", "-5"},
        {"-(5)", "(-5)"},
        {"2 - -5", "2 - -5"},
        {"0.1", "0.1"},
        {".5 + 7.", "0.5 + 7"},
        {"0.333333333333333333", "0.3333333333333"},
        {"3000000000", "3000000000"},
        {"100000000000000000000", "1E+20"},
        {"0.00000001", "1E-08"},
        {"1234567890123456", "1.234567890123E+15"},
        {"pi * e", "PI * E"},
        {"SIN(I1,2)", "SIN(I1, 2)"},
        {"abs(I1) + sqrt(I1) + pow(I1, 2) + log10(I1) + min() + ceil(I1)",
         "ABS(I1) + SQRT(I1) + POW(I1, 2) + LOG10(I1) + MIN() + CEIL(I1)"},
        {"myfunc(I1, I2) + myfunc2_f(I1, I2) + f2(I1, I2)",
         "myfunc(I1, I2) + myfunc2_f(I1, I2) + f2(I1, I2)"},
        {"f(INPUTVECTOR(I1..I3))", "f(INPUTVECTOR(I1,I2,I3))"},
        {"g(USERSTATS(D1, R1, B1..B2, I1), USERSTATS(, 'lake', 'Band 1'))",
         "g(USERSTATS(D1,R1,BAND1,BAND2,I1), USERSTATS(,'lake','Band 1'))"},
        {"IF I1 > 0 THEN I1 ELSE NULL", "IF I1 > 0 THEN I1 ELSE NULL"},
        {"IF I1 THEN NULL ELSE IF I2 THEN I1 ELSE I2",
         "IF I1 THEN NULL ELSE IF I2 THEN I1 ELSE I2"},
        {"NULL", "NULL"},
        {"SIGMA(I1..I3 | I? * 2)", "SIGMA(I1,I2,I3 | I? * 2)"},
        {"SIGMA(I1, I2 | SIGMA(I3 | INPUT?))", "SIGMA(I1,I2 | SIGMA(I3 | I?))"},
        {"INREGION(R1) + INREGION('water')", "INREGION(R1) + INREGION('water')"},
        {"CELLX() + CELLY() * PIXELX() - PIXELY()", "CELLX() + CELLY() * PIXELX() - PIXELY()"},
        {"ISNULL(I1 + 1)", "ISNULL(I1 + 1)"},
        {"MAHAL(R1, I1..I2, I3)", "MAHAL(R1,I1,I2,I3)"},
        {"NRLINES(D1) + NRBANDS() + MAXPIXELX()", "NRROWS(D1) + NRBANDS() + MAXPIXELX()"},
        {"MEAN(,,'Band 1')", "MEAN(,,'Band 1')"},
        {"MEAN(,R1)", "MEAN(,R1)"},
        {"COVAR(D1,R1,B1,0)", "COVAR(D1,R1,BAND1)"},
        {"COVAR(D1,R1,I1,7)", "COVAR(D1,R1,I1,7)"},
        {"COV_EVAL(B1..B3|D1,R1)", "COV_EVAL(BAND1,BAND2,BAND3 | D1,R1)"},
        {"COV_EVAL('red' | 'c:/x.kss', 'lake')", "COV_EVAL('red' | 'c:/x.kss','lake')"},
        {"MEAN('C:/data/a.kss',R1,B1)", "MEAN('C:/data/a.kss',R1,BAND1)"},
        {"SIGMA(I1..I2 | PC_COV(I1,I2 | D1,R1,I?,3))", "SIGMA(I1,I2 | PC_COV(I1,I2 | D1,R1,I?,3))"},
        {"x + Y_2 * e5", "0.0 + 0.0 * 0.0"},
    };
    for (const Case &c : cases) {
        std::string message;
        auto tree = parse(c.text, &message);
        // A failed parse ends the whole test here and shows the parser's message, because the next
        // line would otherwise print a null tree.
        ASSERT_NE(tree, nullptr) << c.text << ": " << message;
        EXPECT_EQ(print(tree.get()), c.printed) << c.text;
    }
}

// Prefixes are given when a tree is printed and are no part of the tree, so one parse can be
// printed with "I" or with "INPUT". The BAND prefix stays the same whichever prefixes are passed.
TEST(FormulaParser, PrefixesAndVariables) {
    auto tree = parse("I1+I2*2");
    EXPECT_EQ(print(tree.get(), "INPUT"), "INPUT1 + INPUT2 * 2");
    auto dc = parse("COV_EVAL(B1..B3|D1,R1)");
    EXPECT_EQ(print(dc.get(), "I", "REGION", "DATASET"),
              "COV_EVAL(BAND1,BAND2,BAND3 | DATASET1,REGION1)");
    auto sigma = parse("SIGMA(I1..I3 | I?)");
    EXPECT_EQ(print(sigma.get(), "INPUT"), "SIGMA(INPUT1,INPUT2,INPUT3 | INPUT?)");
    auto x = parse("x");
    // The text's "x" is matched by the argument "X", so variable names are compared without regard
    // to case. A value found this way is printed with six decimals, while a variable without a
    // value prints as "0.0". The cast is there because the name member takes a non-const pointer.
    VariableArg vars[] = {{const_cast<char *>("X"), 2.5}};
    EXPECT_EQ(print(x.get()), "0.0");
    EXPECT_EQ(print(x.get(), "I", "R", "D", 1, vars), "2.500000");
}

// From loosest to tightest the cases fix this order: OR, AND, equality, the other comparisons, +
// and -, then * / and %, and last NOT and unary minus. Operators of one level group to the left.
// An ELSE branch takes all that follows it, so "a * IF b THEN c ELSE d - f" subtracts inside the
// branch.
TEST(FormulaParser, PrecedenceAndAssociativity) {
    struct Case {
        const char *text;
        // Empty for a text that must be rejected. Square brackets mark a node that stood in
        // parentheses, as in "[(+ I1 1)]".
        const char *shape;
    } cases[] = {
        {"I1 + I2 * 2", "(+ I1 (* I2 2))"},
        {"I1 - I2 - I3", "(- (- I1 I2) I3)"},
        {"a * b % c / d", "(/ (% (* a b) c) d)"},
        {"NOT a = b", "(= (NOT a) b)"},
        {"a = b < c", "(= a (< b c))"},
        {"a != b = c", "(= (!= a b) c)"},
        {"a OR b AND c", "(OR a (AND b c))"},
        {"a AND b OR c", "(OR (AND a b) c)"},
        {"a < b + c", "(< a (+ b c))"},
        {"- a * b", "(* (neg a) b)"},
        {"-a ^ 1", ""}, // "^" is no operator
        {"1 + IF c THEN a ELSE b * 2", "(+ 1 (IF c a (* b 2)))"},
        {"- IF c THEN a ELSE b + 1", "(neg (IF c a (+ b 1)))"},
        {"IF IF a THEN b ELSE c THEN d ELSE f", "(IF (IF a b c) d f)"},
        {"(IF c THEN a ELSE b) + 1", "(+ [(IF c a b)] 1)"},
        {"IF c THEN a ELSE NULL", "(IF c a NULL)"},
        {"-(I1 + 1)", "(neg [(+ I1 1)])"},
        {"a < b <= c > d", "(> (<= (< a b) c) d)"},
        {"a <> b != c", "(!= (!= a b) c)"},
        {"a OR b OR c AND NOT d", "(OR (OR a b) (AND c (NOT d)))"},
        {"NOT NOT a AND b", "(AND (NOT (NOT a)) b)"},
        {"- -a - -2", "(- (neg (neg a)) -2)"},
        {"a - b + c % -d", "(+ (- a b) (% c (neg d)))"},
        {"a + b = c * d OR f", "(OR (= (+ a b) (* c d)) f)"},
        {"IF a THEN b ELSE c OR d", "(IF a b (OR c d))"},
        {"a * IF b THEN c ELSE d - f", "(* a (IF b c (- d f)))"},
    };
    for (const Case &c : cases) {
        auto tree = parse(c.text);
        // The null tree is the expected result here, and the loop goes on to the next case instead
        // of comparing shapes.
        if (*c.shape == '\0') {
            EXPECT_EQ(tree, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(tree, nullptr) << c.text;
        EXPECT_EQ(shape(tree.get()), c.shape) << c.text;
    }
}

// Reads the node members directly, because printed text does not show how a value is stored, for
// instance whether "-5" is one number or a negation applied to 5.
TEST(FormulaParser, NodesCarryTheirParts) {
    auto neg = parse("-5");
    ASSERT_EQ(neg->kind, EXPR_NUMBER);
    EXPECT_EQ(neg->u.number, -5.0);
    EXPECT_EQ(neg->parenthesised, 0);
    // The minus is folded into the number while the mark of the parentheses is kept, which is why
    // this text prints as "(-5)" and not as "-(5)".
    auto negp = parse("-(5)");
    ASSERT_EQ(negp->kind, EXPR_NUMBER);
    EXPECT_EQ(negp->u.number, -5.0);
    EXPECT_EQ(negp->parenthesised, 1);
    auto null = parse("NULL");
    EXPECT_EQ(null->kind, EXPR_NULL);

    auto sigma = parse("SIGMA(I1..I3 | I? * 2)");
    ASSERT_EQ(sigma->kind, EXPR_SIGMA);
    std::string inputs;
    // The parser has already expanded I1..I3 into a linked list of single numbers, so code that
    // walks the inputs needs no knowledge of ranges.
    for (const INumNode *n = sigma->u.sigma.inputs; n != nullptr; n = n->next)
        inputs += std::to_string(n->value) + ",";
    EXPECT_EQ(inputs, "1,2,3,");
    // "I? * 2" is an operator whose left operand is an ordinary input node. The reserved value
    // INPUT_PLACEHOLDER stands where an input number would be.
    EXPECT_EQ(sigma->u.sigma.expression->u.op.left->u.input, INPUT_PLACEHOLDER);

    auto dc = parse("COV_EVAL(B1..B3 | D1, R1)");
    ASSERT_EQ(dc->kind, EXPR_DSCONST);
    EXPECT_EQ(dc->u.dsconst.type, 12);
    int bands = 0;
    // The counter moves along with the list, so band 1 must come first, then 2, then 3. The count
    // after the loop catches a list that is too short, which the loop alone would pass.
    for (const BandSpecNode *b = dc->u.dsconst.bands; b != nullptr; b = b->next, ++bands)
        EXPECT_EQ(b->number, bands + 1);
    EXPECT_EQ(bands, 3);
    EXPECT_EQ(dc->u.dsconst.dataset->number, 1);
    EXPECT_EQ(dc->u.dsconst.region->number, 1);
    // The count covers the dataset and the region after the bar. The three bands before it add
    // nothing.
    EXPECT_EQ(dc_count_args(&dc->u.dsconst), 2);

    // A quoted name first in the arguments is the dataset before "," and a band before "|".
    auto path = parse("MEAN('a.kss', R1)");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->u.dsconst.dataset->kind, SPEC_NAME);
    EXPECT_STREQ(path->u.dsconst.dataset->name, "a.kss");
    auto band = parse("DETCOV('red' | D1)");
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->u.dsconst.bands->kind, BANDSPEC_NAME);
    EXPECT_EQ(band->u.dsconst.dataset->number, 1);

    // A name that is no built-in becomes a user function and keeps its spelling. Built-ins are
    // recognised in any case, carry their type number and leave the name null.
    auto user = parse("Foo_3(I1, 2, I1)");
    ASSERT_EQ(user->kind, EXPR_FUNCTION);
    EXPECT_EQ(user->u.function.type, FUNCTION_USER);
    EXPECT_STREQ(user->u.function.name, "Foo_3");
    auto builtin = parse("sin(i1)");
    EXPECT_EQ(builtin->u.function.type, 2);
    EXPECT_EQ(builtin->u.function.name, nullptr);
    // An "e" followed by digits is a variable name. Numbers have no exponent form in this
    // language, so "1e5" is rejected near "e5" in the error cases below.
    auto var = parse("e5");
    ASSERT_EQ(var->kind, EXPR_VARIABLE);
    EXPECT_STREQ(var->u.name, "e5");
}

// Most messages end with the token at which the parser stopped, cut to 20 characters: the quoted
// alphabet is shown as the quote and the letters a to s. Messages about gaps in the numbering have
// no such ending and name the number that follows the gap, so "I1 + I3" reports I3. Digits at the
// end of a user function's name, before an optional "_F", fix its argument count, so myfunc3 wants
// three.
TEST(FormulaParser, ErrorMessages) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"I2 + I3", "Missing input(s) before I2.  (Inputs must start with 1 and be consecutive.)"},
        {"I1 + I3", "Missing input(s) before I3.  (Inputs must start with 1 and be consecutive.)"},
        {"INREGION(R2)",
         "Missing region(s) before R2.  (Regions must start with 1 and be consecutive.)"},
        {"MEAN(D1) + MEAN(D3)",
         "Missing dataset(s) before D3.  (Datasets must start with 1 and be consecutive.)"},
        {"", "parse error - near end of formula."},
        {"IF I1 > 0 THEN I1", "parse error - near end of formula."},
        {"IF I1 > 0 THEN I1 ", "parse error - near end of formula."},
        {"I1 + NULL", "parse error - near: \"NULL\"."},
        {"(NULL)", "parse error - near: \"NULL\"."},
        {"NULL + 1", "parse error - near: \"+\"."},
        {"ALL", "parse error - near: \"ALL\"."},
        {"I1 * all", "parse error - near: \"all\"."},
        {"1e5", "parse error - near: \"e5\"."},
        {"1.5E3", "parse error - near: \"E3\"."},
        {"I1 == 2", "parse error - near: \"=\"."},
        {"I1\r", "parse error - near: \"\r\"."},
        {"I1 + 'unclosed", "parse error - near: \"'\"."},
        {"I1 + 'abcdefghijklmnopqrstuvwxyz'", "parse error - near: \"'abcdefghijklmnopqrs\"."},
        {"I1 + I3000000000", "parse error - near: \"I3000000000\"."},
        {"SIN I1", "parse error - near: \"I1\"."},
        {"SIN(I1,)", "parse error - near: \")\"."},
        {"INPUTVECTOR(I1)", "parse error - near: \"INPUTVECTOR\"."},
        {"f(INPUTVECTOR(I1) + 1)", "parse error - near: \"+\"."},
        {"f(INPUTVECTOR(g(I1), I2))", "parse error - near: \"g\"."},
        {"COV_EVAL('a','b' | D1)", "parse error - near: \"|\"."},
        {"MEAN(D1,R1,B1,2,3)", "parse error - near: \",\"."},
        {"I? + 1", "Bad INPUT? or I? - only valid within SIGMA expressions - near: \"I?\"."},
        {"MEAN(,,INPUT?)",
         "Bad INPUT? or I? - only valid within SIGMA expressions - near: \"INPUT?\"."},
        {"SIGMA(I3..I1 | I?)", "Bad input range: \"I3\" > \"I1\" - near: \"I1\"."},
        {"COV_EVAL(I2..I1 | D1)", "Bad input range: \"I2\" > \"I1\" - near: \"I1\"."},
        {"COV_EVAL(B3..B1 | D1)", "Bad band range: \"B3\" > \"B1\" - near: \"B1\"."},
        {"MEAN(D1,R1,B1,2)", "Bad number of arguments for \"MEAN\" - near: \")\"."},
        {"NRLINES(D1,)", "Bad number of arguments for \"NRROWS\" - near: \")\"."},
        {"MAXPIXELX(D1)", "Bad number of arguments for \"MAXPIXELX\" - near: \")\"."},
        {"MEAN(B1 | D1)", "Band list not valid for \"MEAN\" - near: \")\"."},
        {"SIN(INPUTVECTOR(I1))", "INPUTVECTOR only valid for user code functions. - near: \")\"."},
        {"SIN(USERSTATS(,R1,B1))", "USERSTATS only valid for user code functions. - near: \")\"."},
        {"myfunc3(I1, I2)", "Wrong number of arguments for myfunc3, expected 3 - near: \")\"."},
        {"f2_F(I1)", "Wrong number of arguments for f2_F, expected 2 - near: \")\"."},
        {"SIGMA(I1..I99999 | I?)", "Input range too long: \"I1..I99999\" - near: \"I99999\"."},
        // The message of the last report wins.
        {"I? + myfunc3(I1)", "Wrong number of arguments for myfunc3, expected 3 - near: \")\"."},
        {"I? + I1 +", "parse error - near end of formula."},
    };
    for (const Case &c : cases) {
        std::string message;
        auto tree = parse(c.text, &message);
        EXPECT_EQ(tree, nullptr) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// The counterpart of the error cases: just the absence of an error is tested. The numbering check
// looks at the set of numbers used, so "I3 + I1 + I2 + I3" passes with 1, 2 and 3 present. A user
// function without trailing digits, such as myfunc, has no fixed argument count to meet.
TEST(FormulaParser, PassesWhatTheChecksAllow) {
    for (const char *text :
         {"I1 + I1 + I2", "COVAR(D1,R1,B1,2)", "COV_EVAL(B1..B3 | D1, R1)", "myfunc(I1, I2)",
          "myfunc2_f(I1, I2)", "f(INPUTVECTOR(I1..I3))", "SIN(I1) + sin(i1)", "12", "MEAN()",
          "MEAN(,,)", "SIGMA(I1 | MEAN(,,I?))", "INREGION('Forest')",
          // Numbers in any order and repeated.
          "I3 + I1 + I2 + I3", "INREGION(R3) + INREGION(R1) * MAHAL(R2, I1) + INREGION(R3)",
          "MEAN(D3) + MEAN(D1, R1) + MEAN(D2) + MEAN(D3)"}) {
        std::string message;
        EXPECT_NE(parse(text, &message), nullptr) << text << ": " << message;
    }
}

// Each open parenthesis takes room on the parser's stack until it is closed. 4000 of them must fit
// and 10001 must end in an error message; the exact limit between the two is left open, so it can
// change within that span.
TEST(FormulaParser, NestingStopsAtTheStackLimit) {
    std::string deep(4000, '(');
    deep += "I1" + std::string(4000, ')');
    std::string message;
    EXPECT_NE(parse(deep, &message), nullptr) << message;

    std::string too_deep(10001, '(');
    too_deep += "I1" + std::string(10001, ')');
    EXPECT_EQ(parse(too_deep, &message), nullptr);
    // The token shown is "(", so the overflow is reported while the opening run is still being
    // read, before I1 is reached.
    EXPECT_EQ(message, "parser stack overflow - near: \"(\".");

    // A long chain of operators nests the tree, not the parser.
    std::string chain = "I1";
    // Operators group to the left, so this builds a tree 100000 operators deep along its left
    // side, with 100000 + 1 inputs. Counting, printing and freeing the tree must all cope with
    // that depth. The text already has the printer's spacing and can serve as the expected output.
    for (int i = 0; i < 100000; ++i)
        chain += " + I1";
    auto tree = parse(chain, &message);
    ASSERT_NE(tree, nullptr) << message;
    EXPECT_EQ(count_input_occurances(tree.get()), 100001);
    EXPECT_EQ(print(tree.get()), chain);
}

} // namespace
