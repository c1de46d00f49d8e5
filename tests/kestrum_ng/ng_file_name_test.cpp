// Path operations of the object layer, every case with either directory separator.

#include "kestrum_ng/ksm_file_name.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string s(const CKSMString &text) {
    return text.GetStdString();
}

// The path with '\' turned into '/'.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

using Op = std::string (*)(const std::string &);

// One operation with its input and expected result. Paths are written with backslashes; the test
// derives the slash form itself, so a case must not depend on one separator only.
struct Case {
    const char *name;
    Op op;
    const char *path;
    const char *expected;
};

// The expression has to use the name path, which the macro declares. The lambda captures nothing,
// because only then does it convert to the plain function pointer Op. Commas inside the call's own
// parentheses do not split the macro argument.
#define OP(expr)                                                                                   \
    [](const std::string &p) {                                                                     \
        const CKSMString path(p.c_str());                                                          \
        return s(expr);                                                                            \
    }

const Case cases[] = {
    {"ext", OP(CKSMFileName::GetFileExt(path, u'.', false)), "a", ""},
    {"ext", OP(CKSMFileName::GetFileExt(path, u'.', false)), "a.", "."},
    {"ext last", OP(CKSMFileName::GetFileExt(path, u'.', false)), "x.tar.gz", ".gz"},
    {"ext first", OP(CKSMFileName::GetFileExt(path, u'.', true)), "x.tar.gz", ".tar.gz"},
    {"ext first", OP(CKSMFileName::GetFileExt(path, u'.', true)), "dir.d\\f.x", ".d\\f.x"},
    {"no ext", OP(CKSMFileName::GetPathWithoutFileExt(path, u'.', false)), "noext", "noext"},
    {"no ext", OP(CKSMFileName::GetPathWithoutFileExt(path, u'.', false)), "c:\\d\\i.tif",
     "c:\\d\\i"},
    {"name no ext", OP(CKSMFileName::GetFileNameWithoutExt(path, u'.', false)),
     "c:\\data\\image.tif", "image"},
    {"name no ext", OP(CKSMFileName::GetFileNameWithoutExt(path, u'.', false)), "a.b\\c", "c"},
    {"name no ext", OP(CKSMFileName::GetFileNameWithoutExt(path, u'.', false)), "a\\.x", ""},
    {"name", OP(CKSMFileName::GetFileName(path)), "c:\\dir\\sub\\f.txt", "f.txt"},
    {"name", OP(CKSMFileName::GetFileName(path)), "plain", "plain"},
    {"dir", OP(CKSMFileName::GetFilePathWithoutFileName(path, false)), "C:\\f", "C:\\"},
    {"dir keep", OP(CKSMFileName::GetFilePathWithoutFileName(path, true)), "C:\\f", "C:\\"},
    {"dir", OP(CKSMFileName::GetFilePathWithoutFileName(path, false)), "C:\\d\\f", "C:\\d"},
    {"dir keep", OP(CKSMFileName::GetFilePathWithoutFileName(path, true)), "C:\\d\\f", "C:\\d\\"},
    {"dir", OP(CKSMFileName::GetFilePathWithoutFileName(path, false)), "f", ""},
    // The root is a directory; the drive rule needs the ':'.
    {"dir", OP(CKSMFileName::GetFilePathWithoutFileName(path, false)), "\\out.kwv", "\\"},
    {"dir", OP(CKSMFileName::GetFilePathWithoutFileName(path, false)), "ab\\f", "ab"},
    {"drive", OP(CKSMFileName::GetDriveLetter(path)), "C:\\x", "C"},
    {"drive", OP(CKSMFileName::GetDriveLetter(path)), "dir\\x", "dir\\x"},
    {"replace", OP(CKSMFileName::Replace_Ext(path, CKSMString(".kss"), u'.', false)),
     "c:\\out\\city.kwv", "c:\\out\\city.kss"},
};

TEST(CKSMFileName, TakesPathsApartWithEitherSeparator) {
    for (const Case &c : cases) {
        EXPECT_EQ(c.op(c.path), c.expected) << c.name << " of " << c.path;
        // The expected value is converted too, because results keep the separators of the input:
        // c:/d/i.tif must give c:/d/i.
        EXPECT_EQ(c.op(slashed(c.path)), slashed(c.expected))
            << c.name << " of " << slashed(c.path);
    }
    // Mixed separators: the last of either kind counts.
    EXPECT_EQ(s(CKSMFileName::GetFileName(CKSMString("c:\\dir/sub\\f.txt"))), "f.txt");
    EXPECT_EQ(s(CKSMFileName::GetFilePathWithoutFileName(CKSMString("a/b\\c"), true)), "a/b\\");
}

TEST(CKSMFileName, StripsLineEnds) {
    CKSMString name("name.kss\r\n");
    // The cut is made at the first CR or LF, wherever it stands, and not only at the end:
    // "a\nb\rc" below becomes "a".
    CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(name);
    EXPECT_EQ(s(name), "name.kss");
    // Checks the wide form as well, so that both representations are seen to shrink to the 8
    // characters of name.kss.
    EXPECT_EQ(name.GetStdWString().size(), 8u);
    CKSMString rest("a\nb\rc");
    CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(rest);
    EXPECT_EQ(s(rest), "a");
    CKSMString plain("plain");
    CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(plain);
    EXPECT_EQ(s(plain), "plain");
}

// Gives each test its own directory holding a one-byte file. The order of the members matters: dir
// has to be declared before file, whose initialiser calls dir.path(). The temporary stream in
// SetUp is closed at the end of its statement, so the file is complete when the test body starts.
class CKSMFileNameOnDisk : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    std::string file = dir.path() + "/f.kss";
    void SetUp() override { std::ofstream(file) << "x"; }
};

TEST_F(CKSMFileNameOnDisk, AnswersFromTheFileSystem) {
    EXPECT_TRUE(CKSMFileName::FileExists(CKSMString(file.c_str())));
    // A directory exists but is not a file, so the answer is false. The bare "f" on the next line
    // is relative to the working directory, not to the fixture's.
    EXPECT_FALSE(CKSMFileName::FileExists(CKSMString(dir.path().c_str())));
    EXPECT_FALSE(CKSMFileName::FileExists(CKSMString("f")));
    EXPECT_TRUE(CKSMFileName::IsDirectory(CKSMString(dir.path().c_str())));
    EXPECT_TRUE(CKSMFileName::IsDirectory(CKSMString("/")));
    EXPECT_FALSE(CKSMFileName::IsDirectory(CKSMString(file.c_str())));
    EXPECT_TRUE(CKSMFileName::ReadPermission(CKSMString(file.c_str())));
    EXPECT_TRUE(CKSMFileName::WritePermission(CKSMString(file.c_str())));
    EXPECT_FALSE(CKSMFileName::ReadPermission(CKSMString((file + "x").c_str())));
    // Rights are the caller's, not the owner bits: a file under a directory that is not
    // searchable... root may still write, so only a missing path answers false for every user.
    EXPECT_FALSE(CKSMFileName::WritePermission(CKSMString("/nonexistent/x")));

    CKSMString cwd;
    ASSERT_TRUE(CKSMFileName::GetCurrentWorkingDir(cwd));
    char buffer[4096];
    // getcwd returns null when the path does not fit, and the buffer must not be read then, hence
    // the assertion before the comparison.
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(s(cwd), buffer);
}

TEST_F(CKSMFileNameOnDisk, ValidatesOutputNamesWithAFallBackDirectory) {
    const CKSMString work((dir.path() + "/work").c_str());
    ASSERT_EQ(mkdir(work.GetCStr(), 0700), 0);
    // Shared by all the calls that follow. A successful call must leave it alone, so the text seen
    // later is that of the last failure, or still "unchanged".
    CKSMString message("unchanged");

    CKSMString in_place((dir.path() + "/out.kwv").c_str());
    // The directory in the name exists and can be written to, so the name stays and the
    // alternative is not used.
    EXPECT_TRUE(CKSMFileName::ValidateOutputFileName(in_place, work, message, true, true));
    EXPECT_EQ(s(in_place), dir.path() + "/out.kwv");

    struct Fallback {
        const char *output;
        std::string alternative;
        std::string expected;
    };
    // A bare name is joined to the alternative with exactly one separator, whether or not the
    // alternative ends in one. D:out.kwv contains no separator and so moves as a whole, while
    // C:\out.kwv has the directory part C:\, which is dropped.
    const Fallback fallbacks[] = {
        {"out.kwv", s(work), s(work) + "/out.kwv"},
        {"out.kwv", s(work) + "/", s(work) + "/out.kwv"},
        {"D:out.kwv", s(work), s(work) + "/D:out.kwv"},
        {"C:\\out.kwv", s(work), s(work) + "/out.kwv"},
    };
    for (const Fallback &f : fallbacks) {
        CKSMString output(f.output);
        EXPECT_TRUE(CKSMFileName::ValidateOutputFileName(output, CKSMString(f.alternative.c_str()),
                                                         message, true, false))
            << f.output;
        EXPECT_EQ(s(output), f.expected) << f.output;
    }
    // The root is a directory of its own: "/x" stays where it is, and "/" as the alternative
    // takes no second separator, where the user may write there; else the root is named as the
    // folder that is not writable.
    const bool root_writable = access("/", W_OK) == 0;
    CKSMString rooted("/out.kwv");
    EXPECT_EQ(CKSMFileName::ValidateOutputFileName(rooted, work, message, true, root_writable),
              root_writable);
    EXPECT_EQ(s(rooted), "/out.kwv");
    EXPECT_EQ(s(message),
              root_writable ? "unchanged" : "The output file path:\n '/'\nis NOT writable.\n");
    CKSMString bare_in_root("out.kwv");
    EXPECT_EQ(
        CKSMFileName::ValidateOutputFileName(bare_in_root, CKSMString("/"), message, true, false),
        root_writable);
    // On failure the name is left as the caller gave it; the directory is joined on only when the
    // call succeeds.
    EXPECT_EQ(s(bare_in_root), root_writable ? "/out.kwv" : "out.kwv");
    if (!root_writable)
        EXPECT_EQ(s(message), "The alternative file path:\n '/'\nis NOT writable.\n");

    CKSMString missing((dir.path() + "/no/such/out.kwv").c_str());
    // Here the last flag is true, and a missing directory is an error even though the alternative
    // would do. With false, C:\out.kwv above moved to the alternative. The message quotes the
    // directory without the file name.
    EXPECT_FALSE(CKSMFileName::ValidateOutputFileName(missing, work, message, true, true));
    EXPECT_EQ(s(message),
              "The output file path:\n '" + dir.path() + "/no/such'\ndoes NOT exist.\n");
    CKSMString bare("out.kwv");
    // An alternative that does not exist is reported as not writable; unlike the output path, it
    // has no separate message for being missing.
    EXPECT_FALSE(CKSMFileName::ValidateOutputFileName(bare, CKSMString("/nonexistent"), message,
                                                      true, true));
    EXPECT_EQ(s(message), "The alternative file path:\n '/nonexistent'\nis NOT writable.\n");
    EXPECT_EQ(s(bare), "out.kwv");
    // The failed call above left the bare name intact, so it can be used again. With the fourth
    // argument false, the usable alternative is not tried, and the empty directory part is
    // reported as missing.
    EXPECT_FALSE(CKSMFileName::ValidateOutputFileName(bare, work, message, false, true));
    EXPECT_EQ(s(message), "The output file path:\n ''\ndoes NOT exist.\n");
}

TEST(CKSMFileName, TestReportsEveryOperation) {
    // The mixed separators show that each operation in the report accepts both kinds, and that the
    // results keep them as given.
    const std::string report = s(CKSMFileName::Test(CKSMString("c:\\d/img.tif")));
    EXPECT_EQ(report, "file name:\n 'c:\\d/img.tif'\n"
                      "GetFileExt:\n '.tif'\n"
                      "GetPathWithoutFileAndExt:\n 'c:\\d/img'\n"
                      "GetFilePathWithoutFileName:\n 'c:\\d'\n"
                      "GetDriveLetter:\n 'c'\n"
                      "GetFileNameWithoutExt:\n 'img'\n"
                      "GetFileName:\n 'img.tif'\n");
}

} // namespace
