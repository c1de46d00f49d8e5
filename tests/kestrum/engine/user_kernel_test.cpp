// User kernels: libraries found only in the user-code directories, their entry points, and one
// private copy per use unless the library declares itself thread-safe.

#include "engine/codegen/usercode.h"
#include "engine/nodes/kernel_nodes.h"
#include "kestrum/records/kernel.h"
#include "node_chain.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using kestrum_test::Chain;
using kestrum_test::EnvGuard;
using kestrum_test::Segs;
using kestrum_test::SourceLine;
using kestrum_test::TempDir;

// C source of the test libraries, built on the spot by compile(). mk_init stores atof(params) +
// 100 * rows + 10 * cols, so parameters "0.5" with a 3 by 3 window give 330.5; swapped dimensions
// would change that sum for any window that is not square. mk weights each window row by its
// number, which exposes rows handed over in the wrong order. A leading '!' in the parameters makes
// mk_init fail with its own text. cnt returns a static counter, so its values tell whether two
// users share one loaded copy; it has neither an init nor a final function.
const char *const kSource = R"(
#include <stdlib.h>
static int calls;
int mk_init(int rows, int cols, const char *params, void *alg, void *layer, void **data,
            char **error) {
    (void)alg; (void)layer;
    if (params[0] == '!') { *error = "refused by init"; return 1; }
    double *offset = malloc(sizeof(double));
    *offset = atof(params) + rows * 100 + cols * 10;
    *data = offset;
    return 0;
}
double mk(int rows, int cols, double **window, void **data) {
    double s = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            s += window[i][j] * (i + 1);
    return s + *(double *)*data;
}
void mk_final(void **data) { free(*data); }
double cnt(int rows, int cols, double **window, void **data) {
    (void)rows; (void)cols; (void)window; (void)data;
    return ++calls;
}
)";

// Builds source into a shared library, leaving the text beside it as library + ".c". The ASSERT
// returns from this helper only, but a fatal failure during SetUp keeps the test body from
// running.
void compile(const std::string &source, const std::string &library) {
    kestrum_test::write_file(library + ".c", source);
    int status = 0;
    kestrum_test::command_output("cc -shared -fPIC -o " + kestrum_test::shell_quote(library) + " " +
                                     kestrum_test::shell_quote(library + ".c"),
                                 status);
    ASSERT_EQ(status, 0) << library;
}

// Gives each test its own user-code tree under a temporary KESTRUM directory, holding three
// libraries built from the same source.
class UserKernel : public testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = tmp.path() + "/usercode/kernel";
        mkdir((tmp.path() + "/usercode").c_str(), 0700);
        mkdir(dir.c_str(), 0700);
        compile(kSource, dir + "/mk.so");
        compile(kSource, dir + "/cnt.so");
        // The extra symbol is the function's name plus "_mtsafe"; it is the only difference
        // between safe.so and cnt.so.
        compile(std::string(kSource) + "int cnt_mtsafe;\n", dir + "/safe.so");
    }
    TempDir tmp;
    // Must stay declared after tmp: members are initialised in order and this one reads
    // tmp.path(). It is also destroyed first.
    EnvGuard kestrum{"KESTRUM", tmp.path().c_str()};

    // The record borrows the three strings without copying them, so they must outlive it; the
    // casts only satisfy its non-const fields.
    static Kernel user(const char *file, const char *function, const char *parameters) {
        Kernel k{};
        k.Type = Kernel_User;
        k.Rows = 3;
        k.Columns = 3;
        k.UserCodeFileName = const_cast<char *>(file);
        k.UserFunctionName = const_cast<char *>(function);
        k.UserCodeParameters = const_cast<char *>(parameters);
        return k;
    }
};

// Three source lines, one for each row of the window, with value x * x + 3 * y and valid over all
// cells. The square makes neighbouring columns differ unevenly, so a window shifted by one cell
// gives another sum.
std::vector<SourceLine> ramp(int cells) {
    std::vector<SourceLine> lines;
    for (int y = 0; y < 3; ++y) {
        std::vector<double> row;
        for (int x = 0; x < cells; ++x)
            row.push_back(x * x + 3.0 * y);
        lines.push_back({row, {{0, cells - 1}}});
    }
    return lines;
}

TEST_F(UserKernel, WindowRowsAndEntryPoints) {
    // All three spellings lead to mk.so: the extension is replaced or added, and a leading "c/" is
    // dropped.
    for (const char *file : {"mk.dll", "c/mk.dll", "mk"}) {
        Chain chain(CellType_IEEE8ByteReal, ramp(6));
        chain.context()->out_cells = 6;
        Kernel k = user(file, "mk", "0.5");
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
        ASSERT_EQ(chain.context()->error_count, 0) << chain.context()->messages;
        chain.finish(6);
        auto [got, segs] = chain.next();
        // A window three cells wide needs a neighbour on both sides, so of cells 0 to 5 only 1 to
        // 4 are valid.
        EXPECT_EQ(segs, (Segs{{1, 4}}));
        for (int x = 1; x <= 4; ++x) {
            // For cell 1 the squares 0, 1 and 4 make row sums of 5, 14 and 23; weighted by 1, 2
            // and 3 they give 102, and with the offset 432.5. Such values are exact in a double,
            // hence the plain equality.
            double want = 0.5 + 300 + 30;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    want += ((x - 1 + j) * (x - 1 + j) + 3.0 * i) * (i + 1);
            EXPECT_EQ(got[x], want) << file << " cell " << x;
        }
        EXPECT_EQ(chain.sink()->inputs[0].node->close_fn(chain.sink()->inputs[0].node), 0);
    }
}

TEST_F(UserKernel, OneCopyPerUseUnlessThreadSafe) {
    // Two nodes of a library without "cnt_mtsafe" count on their own; two of the thread-safe
    // one share its counter.
    for (const char *file : {"cnt.dll", "safe.dll"}) {
        Chain a(CellType_IEEE8ByteReal, ramp(5)), b(CellType_IEEE8ByteReal, ramp(5));
        a.context()->out_cells = b.context()->out_cells = 5;
        Kernel k = user(file, "cnt", "");
        // Both nodes are set up before either computes, so the two uses of the library exist at
        // the same time.
        setup_kernelnode(a.slot(), a.context(), nullptr, &k);
        setup_kernelnode(b.slot(), b.context(), nullptr, &k);
        ASSERT_EQ(a.context()->error_count + b.context()->error_count, 0);
        a.finish(5);
        b.finish(5);
        // The order matters: a's line is computed before b's. Five cells leave three valid ones,
        // so a counts 1 to 3, and b's first valid cell gets 4 from a shared counter or 1 from its
        // own.
        std::vector<double> first = a.next().first, second = b.next().first;
        EXPECT_EQ(first[1], 1.0) << file;
        EXPECT_EQ(second[1], std::string(file) == "cnt.dll" ? 1.0 : 4.0) << file;
        for (Chain *c : {&a, &b})
            c->sink()->inputs[0].node->close_fn(c->sink()->inputs[0].node);
    }
}

TEST_F(UserKernel, RefusalsAtSetUp) {
    // A library in the working directory or beside a dataset is never loaded.
    compile(kSource, tmp.path() + "/planted.so");
    // An absolute path to a library that does exist, so the refusal comes from where it lies and
    // not from its absence.
    const std::string outside = tmp.path() + "/planted.so";
    // A file of the user-code directory that is no library: the loader's refusal, with its path.
    const std::string broken = tmp.path() + "/usercode/kernel/broken.so";
    kestrum_test::write_file(broken, "not a library\n");
    // Kept in a named string because the case table holds only a pointer into it.
    const std::string not_loaded = "dlopen() failed for " + broken + "\n";
    struct Case {
        const char *file, *function, *parameters, *message;
    } cases[] = {
        {"nothere.dll", "mk", "", "Cannot find usercode kernel object file: nothere.dll"},
        {"../planted.dll", "mk", "", "Cannot find usercode kernel object file: ../planted.dll"},
        {"sub/mk.dll", "mk", "", "Cannot find usercode kernel object file: sub/mk.dll"},
        {outside.c_str(), "mk", "", "Cannot find usercode kernel object file"},
        {"mk.dll", "absent", "", "Could not find symbol absent in "},
        {"mk.dll", "mk", "!", "refused by init"},
        {"broken.dll", "mk", "", not_loaded.c_str()},
    };
    for (const Case &c : cases) {
        Chain chain(CellType_IEEE8ByteReal, ramp(5));
        chain.context()->out_cells = 5;
        funcnode *before = *chain.slot();
        Kernel k = user(c.file, c.function, c.parameters);
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
        // A refused set-up must leave the slot with the node it held before.
        EXPECT_EQ(*chain.slot(), before) << c.file;
        // Looks for a part of the messages, since some expected texts stop before a path.
        EXPECT_NE(std::string(chain.context()->messages).find(c.message), std::string::npos)
            << chain.context()->messages;
    }
}

TEST_F(UserKernel, LibrarySearch) {
    const std::string dir = tmp.path() + "/usercode/kernel", other = tmp.path() + "/other";
    mkdir(other.c_str(), 0700);
    // The contents are no library: the search goes by name and place and loads nothing.
    kestrum_test::write_file(other + "/only.so", "x");
    kestrum_test::write_file(other + "/mk.so", "x");
    // Two directories parted by ';', the second with a trailing slash that must not be doubled in
    // the result. Both hold an mk.so, and the first one listed wins. An absolute name is accepted
    // when its directory, with ".." resolved, is one of the list.
    const std::string path = dir + ";" + other + "/";
    struct Case {
        std::string name, want; // want empty: not found
    } cases[] = {
        {"mk.dll", dir + "/mk.so"},
        {"c/mk.dll", dir + "/mk.so"},
        {"only.dll", other + "/only.so"},
        {"only", other + "/only.so"},
        {other + "/only.dll", other + "/only.so"},
        {tmp.path() + "/usercode/kernel/../../other/mk.so", other + "/mk.so"},
        {"../other/only.dll", ""},
        {"a/c/mk.dll", ""},
        {tmp.path() + "/elsewhere/mk.so", ""},
        {"missing.dll", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        std::string found;
        const bool ok = kestrum::engine::find_usercode_library(path.c_str(), c.name.c_str(), found);
        EXPECT_EQ(ok, !c.want.empty()) << c.name;
        if (ok)
            EXPECT_EQ(found, c.want) << c.name;
    }
}

} // namespace
