// The filter editor's kernel edits apart from the window: the centred resize, the sum that
// becomes the scale factor, the cell texts and entries, the rows and columns entries and the
// library of a user-code source.
#include "kernel_edit.h"

#include "kestrum/records/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(KernelEdit, ResizeKeepsTheCentreRepeatsEdgesAndCrops) {
    // The cells are stored row by row, and the arguments after them are the old rows and columns,
    // then the new ones. Growing to 5 rows adds one copy of the outer row at each end, giving
    // source rows 1, 1, 2, 3, 3.
    const std::vector<double> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(kernel_resize_centred(nine.data(), 3, 3, 5, 3),
              (std::vector<double>{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9}));
    EXPECT_EQ(kernel_resize_centred(nine.data(), 3, 3, 1, 1), (std::vector<double>{5}));
    EXPECT_EQ(kernel_resize_centred(nine.data(), 3, 3, 3, 5),
              (std::vector<double>{1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9}));
    // Growing and then cropping by the same amount must give back the original cells.
    const std::vector<double> five = kernel_resize_centred(nine.data(), 3, 3, 5, 5);
    EXPECT_EQ(kernel_resize_centred(five.data(), 5, 5, 3, 3), nine);
}

TEST(KernelEdit, SumOrOneAndTheScaleAfterAResize) {
    const std::vector<double> edge = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    // The eight -1 cells and the 8 add up to 0, which cannot serve as a divisor, so 1 is returned
    // instead.
    EXPECT_EQ(kernel_sum_or_one(edge.data(), 3, 3), 1.0);
    Kernel k{};
    k.Type = Kernel_Convolution;
    k.Rows = k.Columns = 3;
    // The array comes from malloc because the resizes have to grow it from 9 cells to 25, and the
    // test releases the final one with free.
    k.Array = static_cast<double *>(malloc(9 * sizeof(double)));
    for (int i = 0; i < 9; i++)
        k.Array[i] = 1;
    ASSERT_TRUE(kernel_set_rows(&k, 5));
    ASSERT_TRUE(kernel_set_columns(&k, 5));
    // Copies of edge cells that are all 1 make 5 x 5 ones, and the scale follows their sum, 25.
    EXPECT_EQ(k.ScaleFactor, 25);
    // Asking for the count the kernel already has reports no change.
    EXPECT_FALSE(kernel_set_columns(&k, 5));
    // The identity grown the same way keeps scale 1.
    std::fill(k.Array, k.Array + 25, 0.0);
    // Index 12 is row 2, column 2, the centre of the 5 x 5 array.
    k.Array[12] = 1;
    ASSERT_TRUE(kernel_set_rows(&k, 7));
    EXPECT_EQ(k.ScaleFactor, 1);
    EXPECT_EQ(k.Rows, 7);
    free(k.Array);
}

TEST(KernelEdit, CellTextsAndEntries) {
    const struct {
        double value;
        const char *text;
    } texts[] = {{1, "1"},
                 {0.5, "0.5"},
                 {1.0 / 9, "0.111111"},
                 {2.0 / 3, "0.666667"},
                 {9999.99999, "10000"},
                 {0.0000004, "0"},
                 {-24, "-24"}};
    // Six significant digits are kept, so 9999.99999 shows as 10000, and 0.0000004 becomes 0
    // rather than a text with an exponent.
    for (const auto &t : texts)
        EXPECT_EQ(kernel_cell_text(t.value), t.text) << t.value;
    double v = -1;
    // The second argument is the text the cell showed before. The result says whether the entry
    // differs from it once outer spaces are dropped, so " 1 " against "1" is no change, while text
    // that is no number counts as 0.
    EXPECT_TRUE(kernel_cell_entry("  2  ", "1", &v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(kernel_cell_entry("abc", "1", &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(kernel_cell_entry("", "1", &v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(kernel_cell_entry("1", "1", &v));
    EXPECT_FALSE(kernel_cell_entry(" 1 ", "1", &v));
}

TEST(KernelEdit, CountEntriesArePositiveAndOdd) {
    const struct {
        const char *text;
        bool ok;
        int32_t count;
    } cases[] = {{"4", true, 5},  {"-3", true, 3},   {"0", true, 1}, {"7", true, 7},
                 {"x", false, 0}, {"3.5", false, 0}, {"", false, 0}, {" 9 ", true, 9}};
    // A whole number loses its sign and is then raised to the next odd one: -3 gives 3, 4 gives 5
    // and 0 gives 1. A fraction such as 3.5 is refused, not rounded.
    for (const auto &c : cases) {
        int32_t n = 0;
        EXPECT_EQ(kernel_count_entry(c.text, &n), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(n, c.count) << c.text;
    }
}

TEST(KernelEdit, UserCodeLibraryOfASource) {
    EXPECT_EQ(kernel_usercode_library("/d/blur.c", "linux", false), "/d/linux/blur.so");
    EXPECT_EQ(kernel_usercode_library("/d/blur.c", "linux", true), "/d/linux/blur");
    // The dot in the directory x.y must not be taken for the start of the file's extension.
    EXPECT_EQ(kernel_usercode_library("/d/x.y/blur", "linux", false), "/d/x.y/linux/blur.so");
    EXPECT_EQ(kernel_usercode_library("/d/", "linux", false), "");
}

TEST(KernelEdit, DefaultValuesOnlyForAKernelWithout) {
    Kernel k{};
    kernel_default_values(&k);
    ASSERT_NE(k.Array, nullptr);
    EXPECT_EQ(k.Rows, 3);
    EXPECT_EQ(k.Array[4], 1);
    EXPECT_EQ(k.Array[0], 0);
    EXPECT_STREQ(k.Description, "Default Kernel");
    // A changed cell shows that the second call leaves a kernel that already has an array alone.
    k.Array[0] = 5;
    kernel_default_values(&k);
    EXPECT_EQ(k.Array[0], 5);
    free(k.Array);
    free(k.Description);
}

} // namespace
