// Compiled formulae: generated C built with the installation's ksm_compile_so and called per
// line must give the interpreter's results bit for bit; user functions come only from the
// formula user-code directories; build files never outlive the open, and built libraries are
// kept in the user's private cache.

#include "engine/codegen/codegen.h"
#include "engine/codegen/dcomp.h"
#include "engine/codegen/formula_user.h"
#include "formula_chain.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/region_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::Band;
using kestrum_test::EnvGuard;
using kestrum_test::FormulaChain;
using kestrum_test::Segs;

// One source goes into all the test libraries, and file-scope statics are private to each loaded
// library, so ufinit.so has its own inits and ufcount.so its own calls. The counters make the
// number and order of calls visible in cell values: the third ufcount call on a cell of 5 returns
// 3005. For nomain the source has nomain_init but no nomain, so that library loads and then fails
// at the symbol.
const char *const kUserCode = R"(
static int inits;
double ufadd(double a, double b, void *alg, void *layer, void *data) {
    (void)alg; (void)layer;
    return a + 2 * b + *(double *)data;
}
double ufadd_init(double a, double b, void *alg, void *layer, void **data) {
    static double offset = 0.25;
    (void)a; (void)b; (void)alg; (void)layer;
    *data = &offset;
    ++inits;
    return 0;
}
double ufinit(double a, void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return a + 1000 * inits;
}
double ufinit_init(double a, void *alg, void *layer, void **data) {
    (void)a; (void)alg; (void)layer; (void)data;
    ++inits;
    return 0;
}
double ufsum(int n, double *v, void *alg, void *layer, void *data) {
    double s = 0;
    (void)alg; (void)layer; (void)data;
    for (int i = 0; i < n; ++i) s += v[i] * (i + 1);
    return s;
}
double uf21(double a1, double a2, double a3, double a4, double a5, double a6, double a7,
            double a8, double a9, double a10, double a11, double a12, double a13, double a14,
            double a15, double a16, double a17, double a18, double a19, double a20, double a21,
            void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 +
           a16 + a17 + a18 + a19 + a20 + a21 * 100;
}
double nomain_init(void) { return 0; }
/* Each call counts: a call on a cell whose branch is not taken shows in every later value. */
static int calls;
double ufcount(double a, void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return a + 1000 * ++calls;
}
/* Counts its calls too, and is off by a half when the vector does not hold a and b. */
double ufvsame(int n, double *v, double a, double b, void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return (n == 2 && v[0] == a && v[1] == b ? 0 : 0.5) + 1000 * ++calls;
}
/* The head of the engine's class statistics: names, band count and numbers, cell counts, then
   the minimum, maximum and mean arrays. */
struct class_stats {
    char *dataset, *region;
    int nbands;
    int *bands, *non_null, *nulls;
    double *minimum, *maximum, *mean;
};
double ufstats(void *stats, double x, void *alg, void *layer, void *data) {
    const struct class_stats *s = stats;
    (void)alg; (void)layer; (void)data;
    return x + s->mean[s->nbands - 1] + 1000 * s->nbands;
}
)";

// Returns void because gtest's ASSERT macros leave the function with a plain return. A failed
// compile therefore ends this helper and not its caller, which goes on with the library absent and
// the failure recorded.
void build_library(const std::string &path, const char *source) {
    // The .c suffix makes cc compile this as C, so the functions keep their plain names in the
    // symbol table and can be looked up by the name used in a formula.
    kestrum_test::write_file(path + ".c", source);
    int status = 0;
    kestrum_test::command_output("cc -shared -fPIC -o " + kestrum_test::shell_quote(path) + " " +
                                     kestrum_test::shell_quote(path + ".c"),
                                 status);
    ASSERT_EQ(status, 0) << path;
    // Reached after a successful compile, so the directory then holds the library alone; after a
    // failure the source stays until the whole scratch tree is removed.
    std::filesystem::remove(path + ".c");
}

// The engine's start-up for one test: the installation of the build, its KSMBIN, and a formula
// user-code directory holding the test functions. The engine reads its environment once per
// process, so each such test runs in a fresh run of the program, whose environment and directory
// end with it.
struct Engine {
    // dataset_dir lies inside usercode, so removing usercode in the destructor clears both.
    std::string usercode, dataset_dir;
    Engine() {
        // A std::string must not be built from a null pointer, hence the empty string when KESTRUM
        // is unset.
        const std::string kestrum = getenv("KESTRUM") ? getenv("KESTRUM") : "";
        // The last argument 0 keeps a value that the environment already has, so a caller may
        // choose another KSMBIN or machine type. KSM_FORMULA_UCPATH below is set with 1 instead,
        // because the tests must see their own directory whatever was set before.
        setenv("KSMBIN", (kestrum + "/bin/linux").c_str(), 0);
        setenv("KSM_MACHINE_TYPE", "linux", 0);
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/formula_ucXXXXXX";
        usercode = mkdtemp(pattern);
        dataset_dir = usercode + "/datasets";
        mkdir((usercode + "/linux").c_str(), 0700);
        mkdir(dataset_dir.c_str(), 0700);
        // The file name picks the library and the source is the same in each, so a formula calling
        // ufsum finds ufsum.so, which also contains the other functions.
        for (const char *name :
             {"ufadd", "ufinit", "ufsum", "uf21", "nomain", "ufstats", "ufcount", "ufvsame"})
            build_library(usercode + "/linux/" + name + ".so", kUserCode);
        // Planted beside datasets only: never to be loaded.
        build_library(dataset_dir + "/planted.so", kUserCode);
        // Has to precede PE_initialise, since the engine reads its environment once; a later
        // change to this path would go unseen.
        setenv("KSM_FORMULA_UCPATH", (usercode + "/linux").c_str(), 1);
        // An EXPECT, since gtest's ASSERT macros cannot be used in a constructor. A failed
        // start-up is recorded and the test body still runs.
        EXPECT_EQ(PE_initialise("formula_compiled_test"), 0);
    }
    // Runs after the test body has returned, so chains declared in that body are already destroyed
    // when their user libraries are deleted.
    ~Engine() { std::filesystem::remove_all(usercode); }
    // A copy would hold the same usercode path, and the first destructor to run would delete the
    // directory under the other.
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

// Runs test with the engine started, in a fresh run of the program.
void with_engine(const std::function<void(Engine &)> &test) {
    // The Engine is constructed inside the callback, not before the call, so that its setenv calls
    // and PE_initialise take place in the fresh run and its directory goes when the callback ends.
    kestrum_test::in_fresh_process([&] {
        Engine engine;
        test(engine);
    });
}

// Three bands of nine cells over three lines, with gaps, zeros of both signs and extremes.
std::vector<std::vector<Band>> three_bands() {
    std::vector<std::vector<Band>> lines;
    for (int l = 0; l < 3; ++l) {
        // k is -1, 0 and 1 on the three lines, so each line has its own values. Cell 3 of band 1
        // becomes 4, then -0.0 (-4 times 0.0), then -4, and cell 4 of band 3 becomes -9, 0 and 9.
        const double k = l - 1.0;
        // Each band is its values and then its segments of valid cells, both ends inclusive. Band
        // 1 has a gap at cell 4 and band 2 lacks cell 0, so all three are valid on cells 1 to 3
        // and 5 to 8, which is the {{1, 3}, {5, 8}} expected in later tests. Changing a segment
        // here changes those expectations.
        lines.push_back({
            {{0, 50 + k, 150, -4 * k, 7, 0.1, -0.0, 1e300, 3}, {{0, 3}, {5, 8}}},
            {{1, 0, 3, 4 + k, 5, -2, 0.0, 1e300, 0}, {{1, 8}}},
            {{2, 2, -1, 0, 9 * k, 0.5, -0.0, -1e-300, 3}, {{0, 8}}},
        });
    }
    return lines;
}

// The lines of a chain as values inside their segments (bits) and the segments.
struct Result {
    // Values are kept as 64-bit patterns because comparing doubles would take -0.0 for 0.0 and
    // would never find a NaN equal to itself.
    std::vector<std::vector<uint64_t>> bits;
    std::vector<Segs> segs;
};

Result run(FormulaChain &chain, int lines) {
    Result r;
    for (int l = 0; l < lines; ++l) {
        auto [cells, segs] = chain.next();
        std::vector<uint64_t> bits;
        // Segment ends are inclusive, hence i <= b. Cells in the gaps are left out, so two results
        // may differ there and still compare equal.
        for (auto [a, b] : segs)
            for (int i = a; i <= b; ++i) {
                uint64_t v;
                // Copying the bytes is the defined way to read a double's bits; reading it through
                // a uint64_t pointer would break the aliasing rules.
                std::memcpy(&v, &cells[static_cast<size_t>(i)], sizeof v);
                bits.push_back(v);
            }
        // A line without valid cells still adds an empty entry, so bits and segs keep one element
        // per line and stay in step.
        r.bits.push_back(bits);
        r.segs.push_back(segs);
    }
    return r;
}

// Runs each formula twice over equal data, once interpreted and once compiled, and compares
// segments and bits. The interpreter is the reference, so no expected numbers are written down; a
// new case needs just its text and its nulls flag.
TEST(CompiledFormula, GivesTheInterpretersBits) {
    with_engine([&](Engine &) {
        const struct {
            const char *text;
            // Handed to FormulaChain as its null-handling flag. It is true for each text with NULL
            // or ISNULL in it, and also for two ufcount cases that have neither but choose between
            // branches or operands.
            bool nulls;
        } cases[] = {
            {"I1*2+I2", false},
            {"IF I1 > 100 THEN NULL ELSE I1", true},
            {"IF ISNULL(I2) THEN 0 ELSE I1 + I2", true},
            {"I1 OR (IF I1 > 100 THEN 1 ELSE NULL)", true},
            {"IF I1 THEN 5 ELSE NULL", true},
            {"MIN(I1, I2, I3) + MAX(I3, I2, I1) * 2", false},
            {"MIN(I3, I1) - MAX(I1, I3, I2)", false},
            {"I1 / I2 + I2 / I3 - I3 / I1", false},
            {"I1 % 3 + ABS(I1) / 2 - SQRT(ABS(I3)) * LOG10(ABS(I2) + 1)", false},
            {"SIGMA(I1..I3 | I? * I?)", false},
            {"IF I1 > I2 AND NOT I3 THEN -I1 ELSE IF I3 < 0 OR I2 = 0 THEN NULL ELSE POW(I2, 2)",
             true},
            {"ISNULL(I1) * 10 + ISNULL(I1 + I2)", true},
            {"EXP(I3) + SIN(I1) * COS(I2) + TAN(I3) + ATAN(I1) + FLOOR(I3) + CEIL(I3)", false},
            {"ASIN(I3 / 10) + ACOS(I3 / 10) + LOG(ABS(I1) + 1) - LOG(I2)", false},
            {"-(-I1) + 100000000000000000000 - 0.1 * PI + E + UNKNOWNVAR", false},
            {"(I1 >= I2) + (I2 <= I3) + (I1 != I3) + (I1 = I3) * 4", false},
            {"(IF I1 > 0 THEN I2 ELSE I3) * (IF ISNULL(I3) THEN 1 ELSE NULL)", true},
            {"IF ISNULL(I1) OR ISNULL(I2) THEN -1 ELSE MAX(I1, I2) OR (IF I3 > 0 THEN NULL ELSE 0)",
             true},
            {"ufadd(I1, I2) * 2", false},
            {"IF I2 > 2 THEN ufadd(I1, I3) ELSE NULL", true},
            {"ufinit(I1 + I2)", false},
            // User code runs only where a walk cell by cell reaches it: in the branch taken, after
            // operands that are not null.
            {"IF I2 > 2 THEN ufcount(I1) ELSE NULL", true},
            {"IF I3 < 1 THEN I1 ELSE ufcount(I2) + 1", true},
            {"IF ISNULL(I3) THEN 0 ELSE I1 + ufcount(I2)", true},
            // ... once a cell, also when the null test needs its value.
            {"IF I3 + I1 * 0 > 0 OR ufcount(I2 * 0) > 2500 THEN 1 ELSE 0", true},
            {"IF ufcount(I1 * 0) = 2000 THEN I2 ELSE NULL", true},
        };
        // In the ufcount cases the values carry the call count, so the bits agree only if both
        // chains call the function on the same cells in the same order and start from equal
        // counts. For example, ufcount(I1 * 0) = 2000 holds on the second call alone, so one extra
        // or skipped call moves the surviving cell.
        for (const auto &k : cases) {
            FormulaChain interpreted(k.text, k.nulls, three_bands());
            ASSERT_TRUE(interpreted.build(false)) << k.text << ": " << interpreted.messages();
            FormulaChain compiled(k.text, k.nulls, three_bands());
            ASSERT_TRUE(compiled.build(true)) << k.text << ": " << compiled.messages();
            // A build can succeed and still leave the formula to the interpreter, with dc_built at
            // 0. Without this check the comparison below could set the interpreter against itself
            // and pass.
            EXPECT_EQ(compiled.context().dc_built, 1) << k.text;
            const Result a = run(interpreted, 3), b = run(compiled, 3);
            EXPECT_EQ(a.segs, b.segs) << k.text;
            EXPECT_EQ(a.bits, b.bits) << k.text;
        }
    });
}

// One line of two bands. I2 is 0, 0, 0, -1 on cells 0 to 3, never above 0, so each of them takes
// the ELSE branch I2 / I1. Cell 4 would take the other branch, but band 1 is null there and the
// output segment ends at 3.
TEST(CompiledFormula, DivisionByZeroAndNullsAsTheInterpreter) {
    with_engine([&](Engine &) {
        FormulaChain chain("IF I2 > 0 THEN I1 / I2 ELSE I2 / I1", true,
                           {{{{0, 2, -3, 0, 5}, {{0, 3}}}, {{0, 0, 0, -1, 1}, {{0, 4}}}}});
        ASSERT_TRUE(chain.build(true)) << chain.messages();
        // A zero divisor gives finite numbers and not the IEEE infinity or NaN: 0 / 0 is 0, and -1
        // / 0 is the largest finite double with the sign of the numerator.
        auto [cells, segs] = chain.next();
        EXPECT_EQ(segs, (Segs{{0, 3}}));
        EXPECT_EQ(cells[0], 0.0);      // 0 / 0
        EXPECT_EQ(cells[1], 0.0);      // 0 / 2
        EXPECT_EQ(cells[2], -0.0);     // 0 / -3
        EXPECT_EQ(cells[3], -DBL_MAX); // -1 / 0
    });
}

TEST(CompiledFormula, GeneratedSourceText) {
    with_engine([&](Engine &) {
        // The ELSE branch is the whole sum NULL + 0.5, so 0.5 must still appear in the generated
        // text although the result of that branch is null.
        FormulaChain chain("IF I1 > 0 THEN I1 * 2 ELSE NULL + 0.5", true, three_bands());
        ASSERT_TRUE(chain.build(true)) << chain.messages();
        const pe_context &c = chain.context();
        ASSERT_NE(c.cg_source, nullptr);
        const std::string source = kestrum_test::read_file(c.cg_source);
        // These fragments pin the form of the generated C. The literal 2 is written as 2.0, so the
        // arithmetic stays in double, and the band is read through the macro I1 at cell i of
        // buffer 0. The #undef matters because one source can hold several functions, each with
        // its own macros.
        for (const char *part :
             {"#define PROCESS_NULLS", "void formula_0(", "I1 * 2.0", "0.5", "ISNULL_I1", "OUTNULL",
              "#define I1 (p_ibuf_array[0][i])", "#undef ISNULL_I1"})
            EXPECT_NE(source.find(part), std::string::npos) << part << "\n" << source;
        EXPECT_EQ(std::string(c.cg_first_name), "formula_0");
        // The source and object go at the end of the set-up; the library has moved into the cache.
        const std::string base = c.cg_base, src = c.cg_source;
        // The paths were copied into strings beforehand, so the checks below do not depend on what
        // dcomp_fini does to the context's pointers.
        dcomp_fini(&chain.context());
        EXPECT_FALSE(std::filesystem::exists(src));
        EXPECT_FALSE(std::filesystem::exists(base));
    });
}

// Drives the code generator by hand on a bare context, without a formula chain, so the test itself
// must make each set-up and release call in order.
TEST(CompiledFormula, FunctionsOfOneOpenShareOneSource) {
    with_engine([&](Engine &) {
        pe_context c{};
        dcomp_init(&c);
        // Names take their number from one counter per context, whatever the prefix: "formula"
        // gets 0, and the null prefix then gets 1 and becomes "_1". The number alone keeps names
        // apart within one source. cg_first_name stays at the first name issued.
        EXPECT_EQ(std::string(gen_func_name(&c, "formula")), "formula_0");
        EXPECT_EQ(std::string(gen_func_name(&c, nullptr)), "_1");
        EXPECT_EQ(std::string(c.cg_first_name), "formula_0");
        char error[256] = "";
        // Both calls expand the same skeleton and add to the same source. The function name comes
        // in through a tag, so it is the caller who must keep the names distinct; a repeated name
        // would define one C function twice.
        for (const char *name : {"formula_0", "formula_1"}) {
            CgTag tags[2];
            setup_s_tag(&c, &tags[0], "function_name", name);
            setup_s_tag(&c, &tags[1], "otype", "double");
            ASSERT_EQ(PE_generate_func(&c, "formula.skl", tags, 2, error, sizeof error), 0)
                << error;
        }
        // A skeleton that cannot be opened returns 1 with a message and leaves the earlier output
        // alone: both functions are still found in the source below.
        EXPECT_EQ(PE_generate_func(&c, "missing.skl", nullptr, 0, error, sizeof error), 1);
        EXPECT_NE(std::string(error).find("codegen: Cannot open "), std::string::npos) << error;
        // Ends the generation before the source is read. The reading must also come before
        // dcomp_fini, which deletes the source file.
        PE_codegen_fini(&c);
        const std::string source = kestrum_test::read_file(c.cg_source);
        EXPECT_NE(source.find("void formula_0("), std::string::npos);
        EXPECT_NE(source.find("void formula_1("), std::string::npos);
        dcomp_fini(&c);
        // Nothing was compiled or loaded in this context, so this also covers the release of an
        // open that ended before its build.
        dcomp_free_dlinked_object(&c);
        EXPECT_FALSE(std::filesystem::exists(c.cg_base));
        // Comes last because c.cg_base is still read on the line before.
        kestrum::engine::release_pool(&c);
    });
}

// A symbol that the open's built library lacks ends the set-up naming the symbol, with the
// loader's text.
TEST(CompiledFormula, ASymbolTheBuiltLibraryLacks) {
    with_engine([&](Engine &) {
        FormulaChain chain("I1 * 2 + I2", false, three_bands());
        ASSERT_TRUE(chain.build(true)) << chain.messages();
        pe_context &c = chain.context();
        ASSERT_EQ(c.dc_built, 1);
        // The context collects messages in one text, so the length before the failing call is
        // needed to cut out what that call added.
        const std::string before = c.messages;
        int result = 0;
        // guarded returns 1 when a set-up error abandons the function it was given, and 0 when
        // that function finishes. The comma expression gives the lambda an int to return, as
        // dcomp_get_symbol_address is called here for its failure alone.
        EXPECT_EQ(
            kestrum::engine::guarded(
                &c, [&] { return dcomp_get_symbol_address(&c, "absent_symbol"), 0; }, &result),
            1);
        const std::string added = std::string(c.messages).substr(before.size());
        const std::string head = "KSM_DLSYM() failed on symbol absent_symbol\n";
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // added text begins with head.
        EXPECT_EQ(added.rfind(head, 0), 0u) << added;
        // The search starts behind head, which already contains the symbol's name; a match must
        // therefore come from the loader's own text.
        EXPECT_NE(added.find("absent_symbol", head.size()), std::string::npos) << added;
    });
}

TEST(CompiledFormula, SkeletonTags) {
    // The two kinds of tag: second field 0 with a replacement string, or 1 with a function that
    // writes to the output and the data pointer it is given. "name" is listed twice to show that
    // the first entry wins, so <name> gives X and never "second entry".
    const CgTag tags[] = {
        {"name", 0, "X", nullptr, nullptr},
        {"name", 0, "second entry", nullptr, nullptr},
        {"w", 1, nullptr, [](FILE *out, void *data) { std::fputs(static_cast<char *>(data), out); },
         const_cast<char *>("written")},
    };
    // Tag names match in any letter case. Whatever is not a complete, known tag is copied
    // unchanged: an unknown name, a tag without its closing bracket, an empty <> or a comparison
    // sign. In <<name>> the first bracket is plain text, <name> becomes X and the last bracket is
    // plain again, giving <X>.
    const struct {
        const char *skeleton, *want;
    } cases[] = {
        {"a <name> b", "a X b"},
        {"<NAME><Name>", "XX"},
        {"<other> <name", "<other> <name"},
        {"x < y <> <a-b>", "x < y <> <a-b>"},
        {"<w>;", "written;"},
        {"<<name>>", "<X>"},
    };
    for (const auto &k : cases) {
        char *text = nullptr;
        size_t size = 0;
        // text and size are valid once the stream has been flushed or closed, so fclose must come
        // before they are read. The buffer then belongs to the caller and is released with free.
        FILE *out = open_memstream(&text, &size);
        kestrum::engine::expand_skeleton(k.skeleton, std::strlen(k.skeleton), tags, 3, out);
        std::fclose(out);
        EXPECT_EQ(std::string(text, size), k.want) << k.skeleton;
        std::free(text);
    }
}

TEST(CompiledFormula, IdenticalSourceIsBuiltOnce) {
    with_engine([&](Engine &) {
        // first stays open while second is built, so both contexts hold a library at the same
        // moment and equal handles mean that one loaded library serves both.
        FormulaChain first("I1 * 3 - I2", false, three_bands());
        ASSERT_TRUE(first.build(true)) << first.messages();
        FormulaChain second("I1 * 3 - I2", false, three_bands());
        ASSERT_TRUE(second.build(true)) << second.messages();
        EXPECT_EQ(first.context().dc_library, second.context().dc_library);
        // Addresses of user code make the source of each open its own.
        FormulaChain user("ufadd(I1, I2)", false, three_bands());
        ASSERT_TRUE(user.build(true)) << user.messages();
        // The same text opened with a user function must not share a library: the source carries
        // addresses, and code built for one open would call into another open's functions.
        EXPECT_NE(user.context().dc_library, first.context().dc_library);
        EXPECT_FALSE(std::filesystem::exists(second.context().cg_base));
    });
}

// Built libraries are kept in the user's private cache: a reopen loads the cached library
// without a compiler; an entry that is damaged, open to others or keyed by another text is never
// loaded but built again, and a cache directory open to others is not used.
TEST(CompiledFormula, BuiltLibrariesAreKeptInThePrivateCache) {
    with_engine([&](Engine &) {
        // A umask closed to others gives the compiler's library a mode that passes as private
        // (0700): the cache's mode must not follow it.
        umask(077);
        kestrum_test::TempDir tmp;
        // KSMTMP names the scratch directory and XDG_RUNTIME_DIR is unset, so the cache lies under
        // tmp at the path composed below, and the user's real cache is neither used nor changed.
        // The effective user id is part of that path.
        EnvGuard ksmtmp("KSMTMP", tmp.path().c_str());
        EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
        const std::filesystem::path cache =
            tmp.path() + "/kestrum-" + std::to_string(geteuid()) + "/compiled";
        const char *const kFormula = "I1 * 7 - I2";
        // Expected values come from the interpreter, which needs no library and so cannot be
        // affected by the state of the cache.
        FormulaChain reference(kFormula, false, three_bands());
        ASSERT_TRUE(reference.build(false)) << reference.messages();
        const Result want = run(reference, 3);
        // Compiles (or loads) the formula, runs it and closes it.
        auto compiled = [&](const char *text) {
            // The chain is local, so it is closed when the lambda returns. That matters here: an
            // identical formula still open would share its loaded library, and the next call would
            // say nothing about the files in the cache.
            FormulaChain chain(text, false, three_bands());
            EXPECT_TRUE(chain.build(true)) << chain.messages();
            EXPECT_EQ(chain.context().dc_built, 1);
            return run(chain, 3);
        };
        // The entry of each suffix: (path, inode).
        auto entry = [&](const char *suffix) {
            // Directory order is unspecified, so the paths are sorted to give the same index for
            // the same file on repeated calls while the set of files is unchanged.
            std::vector<std::filesystem::path> found;
            for (const auto &e : std::filesystem::directory_iterator(cache))
                if (e.path().extension() == suffix)
                    found.push_back(e.path());
            std::sort(found.begin(), found.end());
            return found;
        };
        // Returns the inode number with the permission bits. The same inode after an open means
        // the file was left in place; another one means a new file was put there under the same
        // name.
        auto inode = [](const std::filesystem::path &p) {
            struct stat st {};
            EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
            return std::pair{st.st_ino, st.st_mode & 0777};
        };

        EXPECT_EQ(compiled(kFormula).bits, want.bits);
        struct stat st {};
        // lstat does not follow a symbolic link, so the mode examined is that of the path itself
        // and a link to some other directory would not pass as the cache.
        ASSERT_EQ(lstat(cache.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(entry(".so").size(), 1u);
        ASSERT_EQ(entry(".key").size(), 1u);
        const std::filesystem::path library = entry(".so")[0], key = entry(".key")[0];
        const auto built = inode(library);
        // The umask of 077 would leave the compiler's output at 0700, so 0600 shows that the cache
        // sets the mode itself. Loading a library needs read permission, not execute permission.
        EXPECT_EQ(built.second, 0600u);
        // Reopened: the same file is loaded, nothing is built.
        EXPECT_EQ(compiled(kFormula).bits, want.bits);
        EXPECT_EQ(inode(library), built);

        // Another formula's library, to plant in this one's place.
        FormulaChain other_reference("I1 * 8 - I2", false, three_bands());
        ASSERT_TRUE(other_reference.build(false));
        const Result other = run(other_reference, 3);
        ASSERT_NE(other.bits, want.bits);
        EXPECT_EQ(compiled("I1 * 8 - I2").bits, other.bits);
        ASSERT_EQ(entry(".so").size(), 2u);
        // Either file may sort first, so the other entry is the one whose path is not the one
        // already known. The same choice is made for the keys.
        const std::filesystem::path other_library =
            entry(".so")[entry(".so")[0] == library ? 1 : 0];
        const std::filesystem::path other_key = entry(".key")[entry(".key")[0] == key ? 1 : 0];
        // Three ways to make the entry unfit while its name stays the same. The planted library is
        // a valid one that would load and run, so a cache that trusted the name alone would return
        // the results of I1 * 8 - I2.
        const struct {
            const char *what;
            std::function<void()> spoil;
        } spoilt[] = {
            {"another library's bytes",
             [&] {
                 // Truncating rewrites the file in place and keeps its inode, so a changed inode
                 // afterwards comes from the rebuild and not from this damage.
                 std::ofstream(library, std::ios::binary | std::ios::trunc)
                     << kestrum_test::read_file(other_library);
             }},
            {"a library open to others", [&] { chmod(library.c_str(), 0644); }},
            {"another formula's key",
             [&] {
                 std::ofstream(key, std::ios::binary | std::ios::trunc)
                     << kestrum_test::read_file(other_key);
             }},
        };
        // Each round ends with a fresh entry in place, which is the starting point of the next
        // round. The cases can therefore run in sequence without clearing the cache.
        for (const auto &k : spoilt) {
            SCOPED_TRACE(k.what);
            k.spoil();
            // Taken after the damage and before the open, so the comparison below covers the open
            // alone.
            const auto before = inode(library);
            EXPECT_EQ(compiled(kFormula).bits, want.bits);
            // Built again and put in place whole.
            EXPECT_NE(inode(library).first, before.first);
            EXPECT_EQ(inode(library).second, 0600u);
        }
        // A cache directory that others may enter is neither read nor written.
        chmod(cache.c_str(), 0755);
        const auto kept = inode(library);
        // The formula still gives its results without the cache. The entry keeps its inode and
        // mode and the count stays at two, so nothing was written there.
        EXPECT_EQ(compiled(kFormula).bits, want.bits);
        EXPECT_EQ(inode(library), kept);
        EXPECT_EQ(entry(".so").size(), 2u);
        chmod(cache.c_str(), 0700);
    });
}

// The answer is 1 only when three conditions hold together: the variable is unset or empty, a
// compiler can be found on PATH, and the switch in the program is on. Any non-empty text turns
// compiling off, even "no".
TEST(CompiledFormula, WhenTheCompilerIsUsed) {
    const struct {
        const char *off;  // KSM_NO_DYNAMIC_COMPILER, null for unset
        const char *path; // PATH
        int switched;     // set_use_dynamic_compiler
        int want;
    } cases[] = {
        {nullptr, "/usr/bin:/bin", 1, 1}, {"", "/usr/bin:/bin", 1, 1},
        {"1", "/usr/bin:/bin", 1, 0},     {"no", "/usr/bin:/bin", 1, 0},
        {nullptr, "/nonexistent", 1, 0},  {nullptr, "/usr/bin:/bin", 0, 0},
    };
    // The guards last for one round, so each case starts from the real environment. The answer has
    // to be worked out at each call, because PATH and the variable change between rounds in one
    // process.
    for (const auto &k : cases) {
        EnvGuard off("KSM_NO_DYNAMIC_COMPILER", k.off);
        EnvGuard path("PATH", k.path);
        EXPECT_EQ(set_use_dynamic_compiler(k.switched), 0);
        EXPECT_EQ(ksm_can_use_dynamic_compiler(), k.want)
            << (k.off ? k.off : "(unset)") << " " << k.path << " " << k.switched;
    }
    // The last case leaves the switch at 0, and no guard restores it, so it is set back by hand
    // before the remaining part and any later test.
    set_use_dynamic_compiler(1);
    // Switched off, the same algorithm is interpreted.
    with_engine([](Engine &) {
        // Set after the engine has started and still obeyed, so unlike the user-code path this
        // variable is not fixed at start-up.
        EnvGuard off("KSM_NO_DYNAMIC_COMPILER", "1");
        FormulaChain chain("I1 + I2", false, three_bands());
        // Asking for a compiled build is a request, not a demand: it succeeds with dc_built 0, and
        // the null cg_base shows that no build file was even named.
        ASSERT_TRUE(chain.build(true));
        EXPECT_EQ(chain.context().dc_built, 0);
        EXPECT_EQ(chain.context().cg_base, nullptr);
    });
}

TEST(CompiledFormula, UserFunctionsAndTheirRefusals) {
    with_engine([&](Engine &e) {
        // The limits differ by mode. Interpreted, a user function may take at most 20 arguments
        // and no INPUTVECTOR; compiled, the same uf21 and ufsum calls are accepted. An unknown
        // library is refused either way, and nomain gets its own message because its file is found
        // but the symbol is not.
        const struct {
            const char *text;
            bool compiled;
            const char *message; // null: accepted
        } cases[] = {
            {"planted(I1)", false, "not found in"},
            {"planted(I1)", true, "not found in"},
            {"nomain(I1)", false, "Could not find symbol nomain in "},
            {"uf21(I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, "
             "I2)",
             false, "more than 20 arguments"},
            {"uf21(I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, "
             "I2)",
             true, nullptr},
            {"ufsum(INPUTVECTOR(I1, I2, I3))", false, "INPUTVECTOR"},
            {"ufsum(INPUTVECTOR(I1, I2, I3))", true, nullptr},
        };
        // The test functions' directory is the user-code path; planted.so lies only in the
        // datasets' directory.
        ASSERT_TRUE(std::filesystem::exists(e.dataset_dir + "/planted.so"));
        for (const auto &k : cases) {
            // build returns false on a refusal and the reason stays in the chain's messages, so a
            // refused case must not go on to next().
            FormulaChain chain(k.text, false, three_bands());
            const bool built = chain.build(k.compiled);
            if (k.message == nullptr) {
                ASSERT_TRUE(built) << k.text << ": " << chain.messages();
                EXPECT_EQ(chain.next().second, (Segs{{1, 3}, {5, 8}})) << k.text;
            } else {
                EXPECT_FALSE(built) << k.text;
                EXPECT_NE(chain.messages().find(k.message), std::string::npos)
                    << k.text << ": " << chain.messages();
            }
        }
    });
}

TEST(CompiledFormula, VectorAndManyArguments) {
    with_engine([&](Engine &) {
        const auto lines = three_bands();
        const auto &l0 = lines[0];
        FormulaChain sum("ufsum(INPUTVECTOR(I1, I2, I3))", false, lines);
        ASSERT_TRUE(sum.build(true)) << sum.messages();
        auto [cells, segs] = sum.next();
        for (int i : {1, 2, 3, 5})
            EXPECT_EQ(cells[static_cast<size_t>(i)],
                      l0[0].values[i] + 2 * l0[1].values[i] + 3 * l0[2].values[i])
                << i;
        FormulaChain many("uf21(I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, I1, "
                          "I1, I1, I1, I1, I2)",
                          false, lines);
        ASSERT_TRUE(many.build(true)) << many.messages();
        auto [m, ms] = many.next();
        // The 21st argument is weighted by 100 and the others by 1, so the value depends on I2
        // arriving last: 20 times 150 is 3000, plus 100 times 3, which makes 3300.
        EXPECT_EQ(m[2], 20 * 150 + 100 * 3);
    });
}

TEST(CompiledFormula, VectorCallSitesTheNullTestNeedsRunOnceACellOnItsElements) {
    // Each call site has its own count: the site in the condition or left operand, which the null
    // test needs, gives 1000 k on the k-th cell where I1 and I2 are not null when it runs once a
    // cell, and ends in .5 when its vector does not hold that cell's I1 and I2.
    with_engine([&](Engine &) {
        // With one call a cell the count k gives 1000 k, so % 2000 is 1000 for odd k and 0 for
        // even k, and the results go 1, 2, 1, 2. Two calls a cell would move k by two and the
        // result would stop alternating. A wrong vector adds 0.5, which makes % 1000 = 0 false. I3
        // never exceeds 9, so the I3 > 1000 parts never decide the result.
        const struct {
            const char *text;
            bool alternates; // 1 and 2 by turns, else 1 throughout
        } cases[] = {
            {"IF ufvsame(INPUTVECTOR(I1, I2), I1, I2) % 2000 = 1000 THEN 1 ELSE 2", true},
            {"IF ufvsame(INPUTVECTOR(I1, I2), I1, I2) % 1000 = 0 THEN 1 ELSE NULL", false},
            {"IF ufvsame(INPUTVECTOR(I1, I2), I1, I2) % 2000 != 1000 OR I3 > 1000 THEN 2 ELSE 1",
             true},
            {"IF ufvsame(INPUTVECTOR(I1, I2), I1, I2) % 1000 = 0 OR (IF I3 > 1000 THEN 1 ELSE "
             "NULL) THEN 1 ELSE 2",
             false},
        };
        for (const auto &k : cases) {
            FormulaChain chain(k.text, true, three_bands());
            ASSERT_TRUE(chain.build(true)) << k.text << ": " << chain.messages();
            // Runs on across the lines and is not reset for each, as the function's count is not
            // either. A line has seven valid cells, so the second line begins at n = 7 and expects
            // 2.
            int n = 0;
            for (int l = 0; l < 3; ++l) {
                auto [cells, segs] = chain.next();
                EXPECT_EQ(segs, (Segs{{1, 3}, {5, 8}})) << k.text << " line " << l;
                for (auto [a, b] : segs)
                    for (int i = a; i <= b; ++i)
                        EXPECT_EQ(cells[static_cast<size_t>(i)], k.alternates && n++ % 2 ? 2 : 1)
                            << k.text << " line " << l << " cell " << i;
            }
        }
    });
}

TEST(CompiledFormula, WithoutLoadableLibrariesNoUserCodeRuns) {
    // KSM_DONT_USE_LIBDL is read once, at the engine's start-up.
    EnvGuard no_libraries("KSM_DONT_USE_LIBDL", "1");
    with_engine([](Engine &) {
        // Two ways to need a loadable library: compiling a plain formula, and calling a user
        // function even when the formula itself is interpreted. Both must fail in the set-up with
        // the same message.
        for (const auto &[text, compiled] :
             {std::pair{"I1 + I2", true}, {"ufadd(I1, I2)", false}}) {
            // Declared outside the inner block so that the path outlives the chain. The check for
            // a leftover file makes sense only after the chain has been destroyed.
            std::string base;
            {
                FormulaChain chain(text, false, three_bands());
                EXPECT_FALSE(chain.build(compiled)) << text;
                EXPECT_NE(chain.messages().find("Internal error: compile_link_and_load() not "
                                                "supported on this platform"),
                          std::string::npos)
                    << text << ": " << chain.messages();
                base = chain.context().cg_base ? chain.context().cg_base : "";
            }
            // The path is empty when cg_base was null, that is, when no build file had been named
            // and there is nothing to look for.
            if (!base.empty())
                EXPECT_FALSE(std::filesystem::exists(base)) << text;
        }
    });
}

// A USERSTATS argument reaches user code as the address of the class statistics the set-up made.
TEST(CompiledFormula, UserStatisticsReachUserCode) {
    with_engine([&](Engine &) {
        // A raster of 3 bands, 9 cells and 3 lines, the same shape as three_bands().
        DatasetHeader header{};
        header.DataType = DataType_Raster;
        header.rasterinfo.NrOfBands = 3;
        header.rasterinfo.NrOfCellsPerLine = 9;
        header.rasterinfo.NrOfLines = 3;
        Stats *s = nullptr;
        ea_msstats_spec(&s, 3);
        // The means are 1.5, 2.5 and 3.5, different for each band, so the value returned by
        // ufstats tells which band's mean it read.
        for (int i = 0; i < 3; ++i) {
            s->NumberOfNonNullCells[i] = 10;
            s->MinimumValue[i] = 0;
            s->MaximumValue[i] = 100;
            s->MeanValue[i] = 1.5 + i;
            s->MedianValue[i] = 2 + i;
            for (int j = 0; j < 3; ++j)
                s->CovarianceMatrix[i][j] = i == j ? 4.0 : 0.0;
        }
        // The statistics hang on the region and the region on the header, and the test releases
        // just the header's contents at the end. The name is therefore a strsave copy and not a
        // literal.
        RegionInfo *r = nullptr;
        ea_regioninfo(&r);
        r->RegionName = strsave("All");
        r->stats = s;
        ASSERT_EQ(KSS_add_region(&header, r), 0);
        {
            FormulaChain chain("ufstats(USERSTATS(, 'All', B3, B1), I1) + I2 * 0 + I3 * 0", false,
                               three_bands());
            // Must come before build, because the set-up takes the statistics for USERSTATS from
            // this header.
            chain.set_header(&header);
            ASSERT_TRUE(chain.build(true)) << chain.messages();
            // The terms I2 * 0 and I3 * 0 add nothing to the value but make all three bands
            // inputs, which gives the common segments {1, 3} and {5, 8}. Cell 2 is then 150 + 1.5
            // + 1000 * 2 = 2151.5.
            auto [cells, segs] = chain.next();
            ASSERT_EQ(segs, (Segs{{1, 3}, {5, 8}}));
            // The last band asked for is band 1, whose mean is 1.5; two bands were asked for.
            EXPECT_EQ(cells[2], 150 + 1.5 + 2000);
        }
        // Stands after the inner block, so the chain that used the header is gone before its
        // contents are released.
        ef_dshdr_contents(&header);
    });
}

// MAHAL distances reach the generated code in the slots after the bindings.
TEST(CompiledFormula, MahalanobisTermsAsTheInterpreter) {
    with_engine([&](Engine &) {
        // Header, region and statistics are linked by hand from local variables and string
        // literals, so none of them may be passed to an ef_ function. They are declared before the
        // chains and so outlive them.
        DatasetHeader header{};
        RegionInfo region{};
        Stats stats{};
        double means[2] = {1, 2};
        // Symmetric, with determinant 2 * 4 - 0.5 * 0.5 = 7.75, so it has the inverse that a
        // Mahalanobis distance needs. The matrix is passed as row pointers, hence the separate
        // array below.
        double rows[2][2] = {{2, 0.5}, {0.5, 4}};
        double *matrix[2] = {rows[0], rows[1]};
        RegionArg arg{1, const_cast<char *>("water")};
        region.RegionName = const_cast<char *>("water");
        region.stats = &stats;
        stats.NumberOfBands = 2;
        stats.MeanValue = means;
        stats.CovarianceMatrix = matrix;
        header.DataType = DataType_Raster;
        header.rasterinfo.regions = &region;
        // The second formula has two distances whose bands are in opposite order, so exchanging
        // their slots would change the results. It also makes some results depend on a null test
        // of a distance.
        for (const auto &[text, nulls] :
             {std::pair{"MAHAL(R1, I1, I2) * 2 + I3", false},
              {"IF MAHAL(R1, I1, I2) > 5000 THEN NULL ELSE MAHAL(R1, I2, I1) + I3", true}}) {
            Result want, got;
            for (bool compiled : {false, true}) {
                FormulaChain chain(text, nulls, three_bands());
                chain.set_header(&header);
                chain.set_region_args(&arg, 1);
                ASSERT_TRUE(chain.build(compiled)) << text << ": " << chain.messages();
                // Confirms that each pass took the intended path; otherwise want and got could
                // both come from the interpreter.
                EXPECT_EQ(chain.context().dc_built, compiled ? 1 : 0) << text;
                (compiled ? got : want) = run(chain, 3);
            }
            EXPECT_EQ(want.segs, got.segs) << text;
            EXPECT_EQ(want.bits, got.bits) << text;
        }
    });
}

TEST(CompiledFormula, BuildFailuresLeaveNoLibrary) {
    with_engine([&](Engine &) {
        kestrum_test::TempDir dir;
        const std::string base = dir.file("broken");
        kestrum_test::write_file(base + ".c", "this is not C\n");
        // The file exists before the failing build, so its absence afterwards shows that the
        // failure removed it and not merely that nothing was written.
        kestrum_test::write_file(base, "");
        void *handle = nullptr;
        char error[1024] = "";
        EXPECT_EQ(compile_link_and_load_dl(&handle, (base + ".c").c_str(), (base + ".o").c_str(),
                                           base.c_str(), error, sizeof error),
                  1);
        EXPECT_EQ(handle, nullptr);
        EXPECT_NE(std::string(error).find("status"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(base));
        // Written again because the failed build above removed it. With null source and object
        // there is no compile step, and the call goes straight to loading this file, which is not
        // a library.
        kestrum_test::write_file(base, "not a library");
        EXPECT_EQ(
            compile_link_and_load_dl(&handle, nullptr, nullptr, base.c_str(), error, sizeof error),
            1);
        EXPECT_EQ(std::string(error).rfind("dlopen() failed\n\n", 0), 0u) << error;
        EXPECT_TRUE(std::filesystem::exists(base)); // not built here, so not removed
        // Here the file names are null too, and the call is refused with the platform message and
        // a return of 1.
        EXPECT_EQ(
            compile_link_and_load(nullptr, &handle, nullptr, nullptr, nullptr, error, sizeof error),
            1);
        EXPECT_STREQ(error,
                     "Internal error: compile_link_and_load() not supported on this platform");
    });
}

// The C library switches come from the installation's configuration, "-lm -lc" when it leaves
// them out; a configuration that cannot be read ends the set-up with the library's error text.
TEST(CompiledFormula, LibrarySwitchesOfTheConfiguration) {
    const struct {
        const char *config; // config/config.ksm, null for none
        const char *want;   // null: a set-up error
    } cases[] = {
        {"KSMConfig Begin\n\tVersion = \"7.1\"\n\tCLibrarySwitches = \"-lm -lz\"\nKSMConfig End\n",
         "-lm -lz"},
        {"KSMConfig Begin\n\tVersion = \"7.1\"\nKSMConfig End\n", "-lm -lc"},
        {nullptr, nullptr},
    };
    // Each round has its own installation directory, so every case reads its own configuration.
    // The config directory exists even in the last case, where the file in it is what cannot be
    // read.
    for (const auto &k : cases) {
        kestrum_test::TempDir home;
        ASSERT_EQ(mkdir(home.file("config").c_str(), 0700), 0);
        if (k.config != nullptr)
            kestrum_test::write_file(home.file("config/config.ksm"), k.config);
        EnvGuard kestrum("KESTRUM", home.path().c_str());
        pe_context c{};
        const char *switches = nullptr;
        int result = 0;
        // The assignment happens inside the guarded function, so after an abandoned set-up
        // switches is still null and must not be used as a string.
        const int abandoned = kestrum::engine::guarded(
            &c, [&] { return switches = get_lib_switches(&c), 0; }, &result);
        EXPECT_EQ(abandoned, k.want == nullptr ? 1 : 0) << c.messages;
        if (k.want != nullptr) {
            EXPECT_STREQ(switches, k.want);
        } else {
            // One failure must count as one error and leave one message: the library's error text
            // and a newline. The last check rules out an empty error text, which would satisfy the
            // comparison before it.
            EXPECT_EQ(c.error_count, 1);
            EXPECT_EQ(std::string(c.messages), std::string(KSS_error_text()) + "\n");
            EXPECT_NE(std::string(c.messages), "\n");
        }
        // Done for both outcomes, and after the last use of switches and of the context's
        // messages.
        kestrum::engine::release_pool(&c);
    }
}

} // namespace
