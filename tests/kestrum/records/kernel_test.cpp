// Kernels: reading with the size checks and the kernel-directory names, writing by type,
// defaults, copies and the triviality test.

#include "kestrum/platform/memory.h"
#include "kestrum/records/kernel.h"
#include "kestrum/util/install_dirs.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

std::string kernel_block(const std::string &members) {
    return "Kernel Begin\n" + members + "Kernel End\n";
}

// The buffer starts out empty, so a failed lookup is reported and still gives a valid, empty
// string.
std::string kernel_dir() {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
    EXPECT_EQ(KSM_get_kernel_dir(dir), 0);
    return dir;
}

// A kernel file in the installation's kernel directory, removed at the end of the scope.
class KernelFile {
  public:
    // The file exists as soon as the object does. The full path is worked out once and kept, so
    // that the destructor removes exactly the file written here.
    KernelFile(const std::string &relative, const std::string &text)
        : path_(kernel_dir() + "/" + relative) {
        kestrum_test::write_file(path_, text);
    }
    ~KernelFile() { std::remove(path_.c_str()); }
    // A copy would remove the file when it goes out of scope, while the first object still needs
    // it.
    KernelFile(const KernelFile &) = delete;
    KernelFile &operator=(const KernelFile &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

TEST(Kernel, SizesMustBeOddAndComeBeforeTheArray) {
    // Zero and even sizes are refused, and so is -3, although it is odd. An array is checked
    // against rows times columns: before any size is known that product is 0, so a single element
    // is already too many.
    struct Case {
        const char *members;
        const char *message; // null: reads
    } cases[] = {
        {"\tRows = 3\n\tColumns = 3\n\tArray = {1 2 3 4 5 6 7 8 9}\n", nullptr},
        {"\tRows = 4\n", "Bad number of rows (must be odd)"},
        {"\tColumns = 0\n", "Bad number of cols (must be odd)"},
        {"\tRows = -3\n", "Bad number of rows (must be odd)"},
        {"\tArray = {1}\n\tRows = 1\n\tColumns = 1\n",
         "Wrong number of list elements.  Expecting: 0, got: 1"},
        {"\tRows = 3\n\tColumns = 1\n\tArray = {1 2}\n",
         "Wrong number of list elements.  Expecting: 3, got: 2"},
        // A size changed after the array no longer describes it.
        {"\tRows = 1\n\tColumns = 3\n\tArray = {1 2 3}\n\tRows = 3\n",
         "Wrong number of list elements.  Expecting: 9, got: 3"},
    };
    for (const Case &c : cases) {
        Kernel *k = nullptr;
        int rc = read_text(kernel_block(c.members), &k, eg_kernel);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0) << c.members << error_text();
            ASSERT_NE(k->Array, nullptr);
            // Index 8 is within bounds because the only case without a message has 3 * 3 = 9
            // elements.
            EXPECT_EQ(k->Array[8], 9.0);
            EXPECT_EQ(k->OKOnSubsampledData, 1); // preset when the file does not say
        } else {
            EXPECT_EQ(rc, 7) << c.members;
            EXPECT_NE(error_text().find(c.message), std::string::npos) << error_text();
            // A refused text still leaves a kernel in k, with no array attached, and the caller
            // has to release it.
            EXPECT_EQ(k->Array, nullptr) << c.members;
        }
        ef_kernel(k);
    }
}

TEST(Kernel, WritesTheMembersOfItsType) {
    struct Case {
        int32_t type;
        std::string text;
    } cases[] = {
        {Kernel_Convolution, "\tArray\t\t= {\n\t\t0.5\t-2\t0.25\n\t}\n\tScaleFactor\t= 2\n"},
        {Kernel_Threshold,
         "\tArray\t\t= {\n\t\t0.5\t-2\t0.25\n\t}\n\tScaleFactor\t= 2\n\tThreshold\t= 12.5\n"},
        {Kernel_User, "\tUserFunctionName\t= \"blur\"\n\tInterfaceType\t= C\n"
                      "\tUserCodeParameters\t= \"-r 2\"\n"},
        {Kernel_Unknown, ""},
    };
    // Each kernel gets a value for every member, whatever its type. Differences between the
    // written texts can then come only from the choice the writer makes by type.
    for (const Case &c : cases) {
        Kernel *k = nullptr;
        df_kernel(&k, 1);
        safe_free(k->Array);
        // The default kernel of size 1 has a single coefficient. Array and Columns are changed
        // together, so that 1 row times 3 columns matches the three elements.
        k->Array = static_cast<double *>(malloc_or_die(3 * sizeof(double)));
        k->Array[0] = 0.5;
        k->Array[1] = -2.0;
        k->Array[2] = 0.25;
        k->Columns = 3;
        k->Type = c.type;
        k->ScaleFactor = 2.0;
        k->Threshold = 12.5;
        safe_free(k->UserFunctionName);
        k->UserFunctionName = strsave("blur");
        safe_free(k->UserCodeParameters);
        k->UserCodeParameters = strsave("-r 2");
        const std::string written = write_text(k, ep_kernel);
        // The lines up to OKOnSubsampledData are the same for all types. The default kernel has No
        // here, whereas a kernel read from a file without this line gets 1.
        const std::string head = "Kernel Begin\n\tType\t\t= " +
                                 std::string(c.type == Kernel_Convolution ? "Convolution"
                                             : c.type == Kernel_Threshold ? "Threshold"
                                             : c.type == Kernel_User      ? "User"
                                                                          : "Unknown") +
                                 "\n\tDescription\t= \"Default Kernel\"\n\tRows\t\t= 1\n"
                                 "\tColumns\t\t= 3\n\tOKOnSubsampledData\t= No\n";
        EXPECT_EQ(written, head + c.text + "Kernel End\n");
        // Writing, reading and writing again must give the same text, also for the types that
        // leave out the array but keep the sizes.
        Kernel *again = nullptr;
        ASSERT_EQ(read_text(written, &again, eg_kernel), 0) << error_text();
        EXPECT_EQ(write_text(again, ep_kernel), written);
        ef_kernel(k);
        ef_kernel(again);
    }
}

// Sizes that were never set are left out, so that what is written reads back.
TEST(Kernel, AKernelWithoutSizesIsWrittenWithoutThem) {
    const std::string text = "Kernel Begin\n\tType\t\t= User\n\tOKOnSubsampledData\t= Yes\n"
                             "\tUserFunctionName\t= \"f\"\n\tInterfaceType\t= C\nKernel End\n";
    Kernel *k = nullptr;
    ASSERT_EQ(read_text(text, &k, eg_kernel), 0) << error_text();
    // A line with a size of 0 would be refused on reading, which is why the writer has to leave it
    // out.
    EXPECT_EQ(k->Rows, 0);
    EXPECT_EQ(write_text(k, ep_kernel), text);
    ef_kernel(k);
}

TEST(Kernel, NamesAreFoundInTheKernelDirectory) {
    // The process id keeps test programs running at the same time from using the same file in the
    // shared kernel directory.
    const std::string unique = "kernel_test_" + std::to_string(getpid());
    // One coefficient of 1 with a scale factor of 1 passes each value through unchanged, so
    // kernel_is_trivial accepts this kernel below.
    const std::string body = "\tRows = 1\n\tColumns = 1\n\tArray = {1}\n\tScaleFactor = 1\n";
    // A file without Name read from the kernel directory is named relative to it.
    KernelFile plain(unique + ".ker", kernel_block(body));
    Kernel *k = nullptr;
    ASSERT_EQ(eg_kernel(&k, plain.path().c_str()), 0) << error_text();
    EXPECT_EQ(std::string(k->Name), unique + ".ker");
    EXPECT_EQ(kernel_is_trivial(k), 1);
    ef_kernel(k);

    // A Directory and a relative Name are joined, given ".ker" and looked up there.
    kestrum_test::TempDir elsewhere;
    const std::string text =
        kernel_block("\tDirectory = \".\"\n\tName = \"" + unique + "\"\n" + body);
    kestrum_test::write_file(elsewhere.file("uses.ker"), text);
    ASSERT_EQ(eg_kernel(&k, elsewhere.file("uses.ker").c_str()), 0) << error_text();
    EXPECT_EQ(std::string(k->Name), plain.path());
    ef_kernel(k);
    // The same two members in the other order must give the same path, so the join cannot depend
    // on which of them is read first.
    const std::string reversed =
        kernel_block("\tName = \"" + unique + "\"\n\tDirectory = \".\"\n" + body);
    kestrum_test::write_file(elsewhere.file("reversed.ker"), reversed);
    ASSERT_EQ(eg_kernel(&k, elsewhere.file("reversed.ker").c_str()), 0) << error_text();
    EXPECT_EQ(std::string(k->Name), plain.path());
    ef_kernel(k);
    // Without a Directory a name that names no file is kept as written.
    ASSERT_EQ(read_text(kernel_block("\tName = \"" + unique + "\"\n" + body), &k, eg_kernel), 0);
    EXPECT_EQ(std::string(k->Name), unique);
    ef_kernel(k);
}

TEST(Kernel, DefaultsCopiesAndTriviality) {
    Kernel *k = nullptr;
    df_kernel(&k, 3);
    // The default is the identity: a single 1 at index 4, the centre of the 3 by 3 array.
    const double expected[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(k->Array[i], expected[i]) << i;
    EXPECT_EQ(k->ScaleFactor, 1.0);
    EXPECT_STREQ(k->Description, "Default Kernel");
    EXPECT_EQ(k->Type, Kernel_Convolution);
    // An identity of size 3 does not count as trivial. A single coefficient of 1 does, but only
    // with a scale factor of 1, and a null kernel counts as trivial too.
    EXPECT_EQ(kernel_is_trivial(k), 0);
    Kernel *one = nullptr;
    df_kernel(&one, 1);
    EXPECT_EQ(kernel_is_trivial(one), 1);
    one->ScaleFactor = 2.0;
    EXPECT_EQ(kernel_is_trivial(one), 0);
    EXPECT_EQ(kernel_is_trivial(nullptr), 1);

    safe_free(k->UserCodeParameters);
    k->UserCodeParameters = nullptr;
    // A neighbour on the stack, linked in to show that cp_kernel copies one kernel and does not
    // take over its link.
    Kernel neighbour{};
    k->next = &neighbour;
    Kernel *copy = nullptr;
    cp_kernel(&copy, k);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_STREQ(copy->Comments, "");             // null texts become empty ...
    EXPECT_EQ(copy->UserCodeParameters, nullptr); // ... but the parameters stay null
    EXPECT_NE(copy->Array, k->Array);
    // Unlinked before the release, so that ef_kernel cannot reach the stack object through next.
    k->next = nullptr;
    ef_kernel(k);
    // Read after the source is gone, so the copy must have an array of its own.
    EXPECT_EQ(copy->Array[4], 1.0);
    // A null source gives a null result, which leaves the copy as the end of its list.
    cp_kernel(&copy->next, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    ef_kernel(copy);
    ef_kernel(one);
}

} // namespace
