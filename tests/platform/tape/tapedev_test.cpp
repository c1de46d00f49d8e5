// The tape-device library on tape image files, called through its entry points by name as
// the core library binds them.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using kestrum_test::tape_record;

// A path as the configuration file holds one: in double quotes, as a path with a space must be.
std::string in_quotes(const std::string &path) {
    return '"' + path + '"';
}

// Loads the library afresh for each test and binds its entry points into the pointers below, which
// are valid until TearDown closes the library.
class TapeLibrary : public testing::Test {
  protected:
    void SetUp() override {
        std::string path = kestrum_test::installed_binary("tapedev.so");
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the library's symbols from serving other loads.
        lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        bind(initialize_, "tape_Initialize");
        bind(terminate_, "tape_Terminate");
        bind(open_, "tape_OpenDevice");
        bind(close_, "tape_CloseDevice");
        bind(last_error_, "tape_QueryLastError");
        bind(rewind_, "tape_Rewind");
        bind(read_, "tape_ReadBlock");
        bind(space_, "tape_Space");
        bind(load_, "tape_Load");
        bind(name_, "tape_QueryDeviceName");
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed dlopen, so the handle may be null.
        if (lib_)
            dlclose(lib_);
    }
    // F is deduced from the member, so the cast follows its declaration. dlsym knows no
    // signatures: a declaration that differs from the library's function would go unnoticed until
    // the call. A failed assertion here leaves bind, not SetUp.
    template <typename F> void bind(F &f, const char *name) {
        f = reinterpret_cast<F>(dlsym(lib_, name));
        ASSERT_NE(f, nullptr) << name;
    }
    // Writes the same file each time, so a second call in one test replaces the first
    // configuration.
    std::string configure(const std::string &lines) {
        std::string cnf = dir_.file("LDS_DEVS.CNF");
        kestrum_test::write_file(cnf, lines);
        return cnf;
    }
    // Turns one read into a single string, the block's bytes or "error N", so a comparison covers
    // both outcomes. Blocks must fit the 32 bytes of buf.
    std::string block(int dev) {
        char buf[32];
        int count = -1, residue = 0;
        int rc = read_(dev, buf, sizeof buf, &count, &residue);
        return rc ? "error " + std::to_string(rc) : std::string(buf, static_cast<size_t>(count));
    }

    kestrum_test::TempDir dir_;
    void *lib_ = nullptr;
    int (*initialize_)(const char *);
    int (*terminate_)();
    int (*open_)(const char *, int *);
    int (*close_)(int);
    int (*last_error_)(int, int *, char *, int, char *, int);
    int (*rewind_)(int, int);
    int (*read_)(int, void *, int, int *, int *);
    int (*space_)(int, int, int, int *);
    int (*load_)(int, int, int);
    int (*name_)(int, char *, int);
};

TEST_F(TapeLibrary, DevicesFromConfiguration) {
    EXPECT_EQ(terminate_(), 2); // not initialised
    EXPECT_EQ(initialize_(dir_.file("none.cnf").c_str()), 15);
    std::string good = dir_.file("good.ktape");
    kestrum_test::write_file(good, "KTAPE01\n" + tape_record("x"));
    // The wrong header is as long as the right one, 8 bytes, so its content is the difference; the
    // next image has a good header and a record cut off after 6 bytes.
    kestrum_test::write_file(dir_.file("bad.ktape"), "NOTATAPE" + tape_record("x"));
    kestrum_test::write_file(dir_.file("short.ktape"),
                             "KTAPE01\n" + tape_record("xyz").substr(0, 6));
    // Initialising succeeds although three of the images are damaged or missing: images are judged
    // on opening. The comment line takes no index, so GOOD is device 0 and GONE is 3.
    ASSERT_EQ(initialize_(configure("# devices\nGOOD " + in_quotes(good) + "\nBAD " +
                                    in_quotes(dir_.file("bad.ktape")) + "\nSHORT " +
                                    in_quotes(dir_.file("short.ktape")) + "\nGONE " +
                                    in_quotes(dir_.file("gone.ktape")) + "\n")
                              .c_str()),
              0);
    char name[64];
    ASSERT_EQ(name_(0, name, sizeof name), 0);
    EXPECT_STREQ(name, "GOOD");
    ASSERT_EQ(name_(3, name, sizeof name), 0);
    EXPECT_STREQ(name, "GONE");
    // "GOOD" needs 5 bytes with its terminator.
    EXPECT_EQ(name_(0, name, 2), 2); // too small a buffer
    int dev = -1;
    // Device names match in either case. A damaged image gives 3; a missing image and an unknown
    // name both give 11.
    EXPECT_EQ(open_("bad", &dev), 3);
    EXPECT_EQ(open_("short", &dev), 3);
    EXPECT_EQ(open_("gone", &dev), 11);
    EXPECT_EQ(open_("unknown", &dev), 11);
    ASSERT_EQ(open_("good", &dev), 0);
    int other = -1;
    // A device that is already open is refused, however its name is written.
    EXPECT_EQ(open_("GOOD", &other), 14);
    EXPECT_EQ(load_(dev, 1, 1), 0);
    EXPECT_EQ(block(dev), "x");
    // The image holds one record, so the second read runs off the recorded data; the failure is
    // kept for the last-error query, whose detail names the device.
    EXPECT_EQ(block(dev), "error 4");
    int error = -1;
    char text[128], detail[128];
    ASSERT_EQ(last_error_(dev, &error, text, sizeof text, detail, sizeof detail), 0);
    EXPECT_EQ(error, 4);
    EXPECT_NE(std::string(text).find("end of recorded data"), std::string::npos);
    EXPECT_NE(std::string(detail).find("GOOD"), std::string::npos);
    EXPECT_EQ(close_(dev), 0);
    EXPECT_EQ(close_(dev), 2);
    EXPECT_EQ(terminate_(), 0);
}

// Names and paths that hold spaces and letters outside ASCII, written in double quotes; a name
// alone is the image's path.
TEST_F(TapeLibrary, QuotedNamesAndPathsHoldSpaces) {
    const std::string reel = dir_.file("reel one \xC3\xBC.ktape");
    const std::string by_path = dir_.file("reel two \xC3\xBC.ktape");
    kestrum_test::write_file(reel, "KTAPE01\n" + tape_record("r1"));
    kestrum_test::write_file(by_path, "KTAPE01\n" + tape_record("r2"));
    // A tab and a space together separate name and path. The second line holds a single quoted
    // word, which serves as both.
    ASSERT_EQ(initialize_(configure("\"First Reel\"\t " + in_quotes(reel) + "\n" +
                                    in_quotes(by_path) + "\n")
                              .c_str()),
              0);
    char name[512];
    ASSERT_EQ(name_(0, name, sizeof name), 0);
    EXPECT_STREQ(name, "First Reel");
    ASSERT_EQ(name_(1, name, sizeof name), 0);
    EXPECT_EQ(name, by_path);
    for (const auto &[device, record] :
         {std::pair<std::string, std::string>{"first reel", "r1"}, {by_path, "r2"}}) {
        int dev = -1;
        ASSERT_EQ(open_(device.c_str(), &dev), 0) << device;
        EXPECT_EQ(block(dev), record) << device;
        EXPECT_EQ(close_(dev), 0);
    }
    EXPECT_EQ(terminate_(), 0);
}

TEST_F(TapeLibrary, SpacingOverFileMarks) {
    std::string image = dir_.file("three.ktape");
    // An empty record is a file mark, so the tape reads: a1 a2, mark, b1, mark, mark, d1. That
    // makes four files, the third of them empty.
    kestrum_test::write_file(image, "KTAPE01\n" + tape_record("a1") + tape_record("a2") +
                                        tape_record("") + tape_record("b1") + tape_record("") +
                                        tape_record("") + tape_record("d1"));
    ASSERT_EQ(initialize_(configure("T " + in_quotes(image) + "\n").c_str()), 0);
    int dev = -1;
    ASSERT_EQ(open_("T", &dev), 0);
    int done = 0;
    // Unit 1 counts file marks. Two forward pass the marks after a2 and b1 and stop right before
    // the third mark.
    EXPECT_EQ(space_(dev, 1, 2, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(block(dev), "error 8"); // the third file is empty
    // The read that met the mark also moved past it, so the next one gets d1.
    EXPECT_EQ(block(dev), "d1");
    // Backward the tape stops before the mark: spacing forward once passes it again.
    EXPECT_EQ(space_(dev, 1, -1, &done), 0);
    EXPECT_EQ(block(dev), "error 8");
    EXPECT_EQ(block(dev), "d1");
    // The tape runs back to its start and done holds the marks really passed, negative for
    // backward; the next read therefore gives a1.
    EXPECT_EQ(space_(dev, 1, -4, &done), 9); // only three marks lie behind
    EXPECT_EQ(done, -3);
    EXPECT_EQ(block(dev), "a1");
    EXPECT_EQ(space_(dev, 1, 4, &done), 9);
    // The failed move ahead has left the first file, so the block test needs a rewind.
    EXPECT_EQ(rewind_(dev, 1), 0);
    // Unit 0 counts blocks: one forward skips a1. Unit 7 below is not known and gives 13.
    EXPECT_EQ(space_(dev, 0, 1, &done), 0); // one block
    EXPECT_EQ(block(dev), "a2");
    EXPECT_EQ(space_(dev, 7, 1, &done), 13);
    char small[1];
    int count = 0, residue = 0;
    EXPECT_EQ(rewind_(dev, 1), 0);
    // A block of 2 bytes does not fit a buffer of 1, and residue counts the byte left over.
    EXPECT_EQ(read_(dev, small, 1, &count, &residue), 10);
    EXPECT_EQ(residue, 1);
    EXPECT_EQ(close_(dev), 0);
    EXPECT_EQ(terminate_(), 0);
}

// An image stays where it stood when it was closed, as a non-rewinding drive does, also when
// the library is terminated and initialised again (the core opens it per file part); a rewind
// or a replaced image file starts at the first record.
TEST_F(TapeLibrary, ImageKeepsItsPositionUntilRewoundOrReplaced) {
    std::string image = dir_.file("reel.ktape");
    kestrum_test::write_file(image, "KTAPE01\n" + tape_record("a1") + tape_record("") +
                                        tape_record("b1") + tape_record("b2"));
    std::string cnf = configure("T " + in_quotes(image) + "\n");
    // Runs the whole cycle of initialising and opening, so a position that survives it cannot live
    // in the device handle. The result goes through a pointer because ASSERT macros need a
    // function returning void.
    auto reopen = [&](int *dev) {
        ASSERT_EQ(initialize_(cnf.c_str()), 0);
        ASSERT_EQ(open_("T", dev), 0);
    };
    auto shut = [&](int dev) {
        EXPECT_EQ(close_(dev), 0);
        EXPECT_EQ(terminate_(), 0);
    };
    int dev = -1, done = 0;
    reopen(&dev);
    // Passes a1 and the mark behind it, so the position to be kept is just before b1.
    EXPECT_EQ(space_(dev, 1, 1, &done), 0);
    shut(dev);
    reopen(&dev);
    EXPECT_EQ(block(dev), "b1");
    shut(dev);
    reopen(&dev);
    EXPECT_EQ(block(dev), "b2");
    EXPECT_EQ(rewind_(dev, 1), 0);
    shut(dev);
    reopen(&dev);
    EXPECT_EQ(block(dev), "a1");
    // The position kept at this point is after the first record. The replacement has one record,
    // so carrying that position over would give an error in place of c1.
    shut(dev);
    // The next reel: another file in the image's place.
    std::string next = dir_.file("reel2.ktape");
    kestrum_test::write_file(next, "KTAPE01\n" + tape_record("c1"));
    // The rename puts a different file under the same path and leaves the configuration unchanged,
    // so the path alone cannot tell whether a kept position still applies.
    ASSERT_EQ(std::rename(next.c_str(), image.c_str()), 0);
    reopen(&dev);
    EXPECT_EQ(block(dev), "c1");
    shut(dev);
}

} // namespace
