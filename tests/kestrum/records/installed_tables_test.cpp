// The look-up tables and kernels that the installation ships: each reads, and writes back the
// same bytes; their colours and coefficients are the standard ones.

#include "kestrum/records/kernel.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/install_dirs.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using records_test::error_text;

namespace {

// Needs KESTRUM set in the environment, as the path is built on its value.
std::string installed(const std::string &relative) {
    return std::string(getenv("KESTRUM")) + "/" + relative;
}

struct Rgb {
    int red, green, blue;
};

Rgb colour(const LookUpTable *t, int i) {
    return {t->entries[i].red, t->entries[i].green, t->entries[i].blue};
}

bool operator==(const Rgb &a, const Rgb &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// GoogleTest finds this function through the type's namespace and uses it to show both colours
// when a comparison fails.
void PrintTo(const Rgb &c, std::ostream *os) {
    *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

TEST(InstalledTables, LookUpTablesRoundTripAndHoldTheirColours) {
    // Full intensity in 16 bits. An 8-bit level v corresponds to v * 257, which takes 255 exactly
    // to 65535.
    constexpr int F = 65535;
    // The index of the rgb table holds three bits of red, three of green and two of blue. For
    // 0b01001001 these are 2, 2 and 1, so red and green are 2/7 of 65535, cut to 18724, and blue
    // is 1/3 of it, 21845.
    struct Case {
        const char *name;
        int index;
        Rgb expected;
    } cases[] = {
        {"greyscale", 0, {0, 0, 0}},
        {"greyscale", 255, {F, F, F}},
        {"red", 255, {F, 0, 0}},
        {"green", 128, {0, 128 * 257, 0}},
        {"blue", 1, {0, 0, 257}},
        {"hue", 0, {F, 0, 0}},
        {"hue", 128, {0, F, F}},
        {"pseudocolor", 0, {0, 0, F}},
        {"pseudocolor", 255, {F, 0, 0}},
        {"rgb", 0b11100000, {F, 0, 0}},
        {"rgb", 0b00011100, {0, F, 0}},
        {"rgb", 0b00000011, {0, 0, F}},
        {"rgb", 0b01001001, {18724, 18724, 21845}},
        {"rtshade", 0, {34 * 257, 139 * 257, 34 * 257}},
        {"rtshade", 255, {F, F, F}},
    };
    kestrum_test::TempDir dir;
    for (const Case &c : cases) {
        LookUpTable *t = nullptr;
        ASSERT_EQ(eg_lut_standard(&t, c.name), 0) << c.name << error_text();
        ASSERT_EQ(t->NrEntries, 256) << c.name;
        EXPECT_EQ(t->entries[c.index].value, c.index);
        EXPECT_EQ(colour(t, c.index), c.expected) << c.name << " " << c.index;
        EXPECT_STREQ(t->Name, c.name);
        const std::string copy = dir.file(std::string(c.name) + ".lut");
        ASSERT_EQ(ep_lut(t, copy.c_str()), 0) << error_text();
        // The comparison is byte for byte, so an installed table must be in exactly the layout
        // that ep_lut writes.
        EXPECT_EQ(kestrum_test::read_file(copy),
                  kestrum_test::read_file(installed("lut/" + std::string(c.name) + ".lut")))
            << c.name;
        ef_lut(t);
    }
}

TEST(InstalledTables, KernelsRoundTripAndHoldTheStandardCoefficients) {
    // The centre and the sum together fix the total of the other eight coefficients: 8 for
    // average, and -8 for both edge and sharpen.
    struct Case {
        const char *name;
        double centre;
        double sum;   // of all coefficients
        double scale; // the output is the weighted sum divided by it
    } cases[] = {
        {"average", 1.0, 9.0, 9.0},
        {"edge", 8.0, 0.0, 1.0},    // a flat area gives 0
        {"sharpen", 9.0, 1.0, 1.0}, // a flat area keeps its value
    };
    kestrum_test::TempDir dir;
    for (const Case &c : cases) {
        // Read and written in one directory, so that the file name stays as it is.
        const std::string text = kestrum_test::read_file(installed("kernel/") + c.name + ".ker");
        const std::string source = dir.file(std::string(c.name) + ".ker");
        kestrum_test::write_file(source, text);
        Kernel *k = nullptr;
        ASSERT_EQ(eg_kernel(&k, source.c_str()), 0) << c.name << error_text();
        ASSERT_EQ(k->Rows, 3);
        ASSERT_EQ(k->Columns, 3);
        ASSERT_NE(k->Array, nullptr);
        double sum = 0.0;
        for (int i = 0; i < 9; ++i)
            sum += k->Array[i];
        // Index 4 is row 1, column 1 of a 3 by 3 array stored in one run: 1 * 3 + 1.
        EXPECT_EQ(k->Array[4], c.centre) << c.name;
        EXPECT_EQ(sum, c.sum) << c.name;
        EXPECT_EQ(k->ScaleFactor, c.scale) << c.name;
        EXPECT_EQ(kernel_is_trivial(k), 0);
        const std::string copy = dir.file("written.ker");
        ASSERT_EQ(ep_kernel(k, copy.c_str()), 0) << error_text();
        EXPECT_EQ(kestrum_test::read_file(copy), text) << c.name;
        ef_kernel(k);
        // From the kernel directory itself, the kernel is named by its file there.
        ASSERT_EQ(eg_kernel(&k, installed("kernel/" + std::string(c.name) + ".ker").c_str()), 0);
        // One character more than the path size, which leaves room for the terminating null.
        char kernel_dir[KSM_INSTALL_PATH_SIZE + 1] = "";
        ASSERT_EQ(KSM_get_kernel_dir(kernel_dir), 0);
        // Here the name is the full path in the kernel directory, unlike the copy above, whose
        // text had to stay the same.
        EXPECT_EQ(std::string(k->Name), std::string(kernel_dir) + "/" + c.name + ".ker");
        ef_kernel(k);
    }
}

} // namespace
