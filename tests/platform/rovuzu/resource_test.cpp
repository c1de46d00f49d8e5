// The resource container: round trips, damaged and foreign files, look-ups and limits.
#include "kit_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Builds resource trees in memory, turns them into bytes or files, reads them back and checks both
// the values and the kind of exception raised for bad input. The sample tree feeds the round trip,
// the damaged files, the editing and the file tests, while smaller trees serve the limits and the
// name look-ups. Failures go through this helper, which runs a call in vexFrame and returns the
// kind caught; if nothing is raised, the test fails and the kind stays State. Roots that are
// created or opened are closed by the test that holds them, as open files count towards a limit.
vexKind raised(const std::function<void()> &fn) {
    vexKind k = vexKind::State;
    EXPECT_FALSE(vexFrame(fn, &k)) << "no exception";
    return k;
}

// A tree with every kind of value, nested.
vresource *sample() {
    vresource *root = vresourceCreateRoot();
    // Too large for 32 bits, so a value narrowed on the way would come back different.
    vresourceSetInteger(vresourceMake(root, "int", vresourceType::Integer), -1234567890123LL);
    vresourceSetReal(vresourceMake(root, "real", vresourceType::Real), 2.5);
    vresourceSetString(vresourceMake(root, "text", vresourceType::String), "a \"text\"\n\xc3\xa9");
    vresourceSetName(vresourceMake(root, "name", vresourceType::Name), "Enabled");
    // The length is given because the first byte is zero: built from a plain C string, the value
    // would be empty.
    vresourceSetBytes(vresourceMake(root, "bytes", vresourceType::Bytes), std::string("\0\1\2", 3));
    vrect r{-5, 7, 300, 200};
    vresourceSetRect(vresourceMake(root, "rect", vresourceType::Rect), &r);
    // 257 needs both bytes of a 16-bit channel; cut to its low byte it would read back as 1.
    unsigned short c[3] = {65535, 0, 257};
    vresourceSetColor(vresourceMake(root, "colour", vresourceType::Color), 1, c);
    vresourceImageData img;
    img.width = 3;
    img.height = 2;
    img.depth = 8;
    img.palette = std::string("\0\0\0\xff\xff\xff", 6);
    // One byte a pixel at depth 8: 3 * 2 = 6 bytes, which has to agree with the width and height
    // set above.
    img.pixels = std::string("\0\1\0\1\0\1", 6);
    vresourceSetImage(vresourceMake(root, "image", vresourceType::Image), img);
    vresource *cur = vresourceMake(root, "cursor", vresourceType::Cursor);
    // The same image data serves for the cursor, with the hot spot set only after the plain image
    // has been stored.
    img.hotX = 1;
    img.hotY = 1;
    vresourceSetImage(cur, img);
    vresource *pens = vresourceMake(root, "Pen Set", vresourceType::Array);
    // The values tell pen and position apart: pen 2 holds 20 to 25, so a mix-up of pens or of
    // order shows in the numbers.
    for (int p = 0; p < 3; ++p) {
        vresource *pen = vresourceAppend(pens, vresourceType::Dict);
        vresource *pat = vresourceMake(pen, "Pattern", vresourceType::Array);
        for (int k = 0; k < 6; ++k)
            vresourceSetInteger(vresourceAppend(pat, vresourceType::Integer), p * 10 + k);
    }
    vresourceMake(root, "nil", vresourceType::Nil);
    return root;
}

TEST(Resources, EveryValueTypeSurvivesWritingAndReading) {
    vresource *root = sample();
    std::string bytes = vresourceSerialize(root);
    vresource *back = vresourceOpenMemory(bytes.data(), bytes.size());
    // Comparing the bytes also covers what is not read back one by one below, such as the image's
    // pixels and palette.
    EXPECT_EQ(vresourceSerialize(back), bytes);
    EXPECT_EQ(vresourceGetInteger(vresourceGet(back, "int")), -1234567890123LL);
    EXPECT_EQ(vresourceGetReal(vresourceGet(back, "real")), 2.5);
    EXPECT_STREQ(vresourceGetString(vresourceGet(back, "text")), "a \"text\"\n\xc3\xa9");
    EXPECT_EQ(vresourceGetName(vresourceGet(back, "name")), vname_Enabled);
    EXPECT_EQ(vresourceGetBytes(vresourceGet(back, "bytes")), std::string("\0\1\2", 3));
    vrect r = vresourceGetRect(vresourceGet(back, "rect"));
    EXPECT_EQ(r.x, -5);
    EXPECT_EQ(r.h, 200);
    int model;
    unsigned short c[3];
    vresourceGetColor(vresourceGet(back, "colour"), &model, c);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(c[0], 65535);
    EXPECT_EQ(c[2], 257);
    EXPECT_EQ(vresourceGetImageData(vresourceGet(back, "cursor")).hotX, 1);
    // Components keep their order: the third pen's dashes.
    vresource *pens = vresourceGet(back, "Pen Set");
    ASSERT_EQ(vresourceCountComponents(pens), 3u);
    long long dash[8];
    // The buffer has room for 8 but the pattern holds 6, and the call returns the number of
    // values. The last two slots stay unset and must not be read.
    ASSERT_EQ(vresourceGetIntegerArray(vresourceGet(vresourceGetNthComponent(pens, 2), "Pattern"),
                                       dash, 8),
              6u);
    EXPECT_EQ(dash[0], 20);
    EXPECT_EQ(dash[5], 25);
    // Dictionary entries keep their order and names.
    EXPECT_STREQ(vresourceGetNthTag(back, 0), "int");
    EXPECT_STREQ(vresourceGetNthTag(back, 9), "Pen Set");
    // Reading a value as another type raises an exception; the text is not converted to a number.
    EXPECT_EQ(raised([&] { vresourceGetInteger(vresourceGet(back, "text")); }),
              vexKind::BadArgument);
    vresourceClose(back);
    vresourceClose(root);
}

TEST(Resources, ForeignDamagedAndTruncatedFilesRaiseTheirExceptions) {
    vresource *root = sample();
    std::string good = vresourceSerialize(root);
    vresourceClose(root);
    // Every prefix of a good file is refused, never read past its end.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // A copy of its own, so that a read past the end would not simply land in the rest of the
        // good bytes.
        std::string cut = good.substr(0, n);
        vexKind k = raised([&] { vresourceClose(vresourceOpenMemory(cut.data(), cut.size())); });
        // A prefix of 11 bytes is still refused as BadArgument, while one of 12 bytes is taken far
        // enough to be reported as damaged, with NullResult.
        EXPECT_EQ(k, n < 12 ? vexKind::BadArgument : vexKind::NullResult) << "prefix " << n;
    }
    std::string foreign = good;
    foreign[0] = 'P';
    EXPECT_EQ(raised([&] { vresourceOpenMemory(foreign.data(), foreign.size()); }),
              vexKind::BadArgument);
    std::string version = good;
    version[4] = 9;
    EXPECT_EQ(raised([&] { vresourceOpenMemory(version.data(), version.size()); }),
              vexKind::BadArgument);
    // One byte too many counts as damage as well: the reader must end exactly where the data does.
    std::string trailing = good + "x";
    EXPECT_EQ(raised([&] { vresourceOpenMemory(trailing.data(), trailing.size()); }),
              vexKind::NullResult);
    // A dictionary naming one entry twice.
    vresource *dup = vresourceCreateRoot();
    // Making "a" twice would just replace the first entry, so two names are made and the second is
    // renamed in the bytes. Both are one byte long, so nothing else in the data has to change.
    vresourceMake(dup, "a", vresourceType::Nil);
    vresourceMake(dup, "b", vresourceType::Nil);
    std::string twice = vresourceSerialize(dup);
    vresourceClose(dup);
    twice[twice.find('b')] = 'a';
    EXPECT_EQ(raised([&] { vresourceOpenMemory(twice.data(), twice.size()); }),
              vexKind::NullResult);
    // Arrays nested deeper than the reader follows.
    vresource *deep = vresourceCreateRoot();
    vresource *a = vresourceMake(deep, "a", vresourceType::Array);
    // With the one made above this gives 101 arrays inside each other. Writing them works; it is
    // the reading that is refused.
    for (int k = 0; k < 100; ++k)
        a = vresourceAppend(a, vresourceType::Array);
    std::string nested = vresourceSerialize(deep);
    vresourceClose(deep);
    EXPECT_EQ(raised([&] { vresourceOpenMemory(nested.data(), nested.size()); }),
              vexKind::NullResult);
    EXPECT_EQ(raised([] { vresourceOpenFile("/nonexistent/dir/file.vr"); }), vexKind::Io);
}

TEST(Resources, TooManyOpenFilesRaiseTheirException) {
    vresource *root = vresourceCreateRoot();
    std::string bytes = vresourceSerialize(root);
    vresourceClose(root);
    // Files opened earlier in the program, such as the shared test bundle, may still be open, so
    // the test fills up from the current count and compares with it at the end.
    int before = vresourceOpenCount();
    std::vector<vresource *> open;
    while (vresourceOpenCount() < vresourceMAX_OPEN_FILES)
        open.push_back(vresourceOpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(raised([&] { vresourceOpenMemory(bytes.data(), bytes.size()); }),
              vexKind::TooManyModules);
    vresourceClose(open.back());
    // The closed resource must leave the list, or the loop at the end would close it a second
    // time.
    open.pop_back();
    // Closing one file frees its place at once, so this open succeeds where the one before raised.
    open.push_back(vresourceOpenMemory(bytes.data(), bytes.size()));
    for (vresource *r : open)
        vresourceClose(r);
    EXPECT_EQ(vresourceOpenCount(), before);
}

TEST(Resources, LookUpsAndEditing) {
    vresource *root = sample();
    vresource *out = nullptr;
    // The testing look-up reports a missing name by its result and leaves the pointer null, where
    // vresourceGet raises NotFound.
    EXPECT_FALSE(vresourceTestGet(root, "missing", &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(raised([&] { vresourceGet(root, "missing"); }), vexKind::NotFound);
    EXPECT_EQ(raised([&] { vresourceGetNthComponent(root, 99); }), vexKind::NotFound);
    // Replacing an entry keeps its place; removing one closes the gap.
    vresourceSetString(vresourceMake(root, "real", vresourceType::String), "now a text");
    EXPECT_STREQ(vresourceGetNthTag(root, 1), "real");
    EXPECT_TRUE(vresourceRemove(root, "int"));
    EXPECT_STREQ(vresourceGetNthTag(root, 0), "real");
    EXPECT_EQ(vresourceGetTag(vresourceGet(root, "text")), vnameInternGlobal("text"));
    // The root is reached from a pen two levels down, through the array that holds it.
    EXPECT_EQ(vresourceGetRoot(vresourceGetNthComponent(vresourceGet(root, "Pen Set"), 1)), root);
    // A deep copy is independent of its source.
    vresource *copy = vresourceCreateRoot();
    // The target starts as Nil and takes on the type and content of the source.
    vresourceCopy(vresourceGet(root, "Pen Set"), vresourceMake(copy, "pens", vresourceType::Nil));
    // The source is closed before the copy is read, so a copy that still leaned on it would show
    // here.
    vresourceClose(root);
    EXPECT_EQ(vresourceCountComponents(vresourceGet(copy, "pens")), 3u);
    vresourceClose(copy);
}

// Every entry of a dictionary is found by its name, and no other name is, whether the dictionary
// was made entry by entry, read from a file, copied or had entries removed: names out of order,
// prefixes of each other, differing only in case, longer than a short string holds.
TEST(Resources, DictionariesFindEachEntryByItsName) {
    // An entry's value is its position in this list, so a look-up that lands on the wrong entry is
    // noticed, not just one that finds nothing. "abc" has position 3, which the removal check
    // below relies on.
    const std::vector<std::string> names = {"m",
                                            "ab",
                                            "a",
                                            "abc",
                                            "Z",
                                            "z",
                                            "",
                                            "b",
                                            "a name longer than sixteen bytes",
                                            "a name",
                                            "\xc3\xa9t\xc3\xa9",
                                            "~",
                                            "0",
                                            "Ab"};
    // Near misses of the names above: "abcd" extends "abc", "a name longer" is the start of a
    // longer name, and "A" differs from "a" only in case.
    const std::vector<std::string> absent = {"aa", "abcd", "A", "a name longer", "y", " "};
    vresource *made = vresourceCreateRoot();
    for (std::size_t k = 0; k < names.size(); ++k)
        vresourceSetInteger(vresourceMake(made, names[k].c_str(), vresourceType::Integer),
                            (long long)k);
    // `removed` is the position of the one name that must be missing. Passing names.size() means
    // that none is, as no position reaches it.
    auto check = [&](vresource *dict, const char *how, std::size_t removed) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            vresource *e = nullptr;
            bool found = vresourceTestGet(dict, names[k].c_str(), &e);
            EXPECT_EQ(found, k != removed) << how << ": " << names[k];
            // A failed look-up has already been reported above, so its value is not read.
            if (found && e) {
                EXPECT_EQ(vresourceGetInteger(e), (long long)k) << how << ": " << names[k];
            }
        }
        for (const auto &n : absent)
            EXPECT_FALSE(vresourceTestGet(dict, n.c_str(), nullptr)) << how << ": " << n;
    };
    check(made, "made", names.size());
    std::string bytes = vresourceSerialize(made);
    vresource *read = vresourceOpenMemory(bytes.data(), bytes.size());
    check(read, "read", names.size());
    vresource *copy = vresourceCreateRoot();
    vresource *inner = vresourceMake(copy, "inner", vresourceType::Nil);
    vresourceCopy(read, inner);
    check(inner, "copied", names.size());
    // Making an entry under a name taken replaces it in its place.
    vresourceSetInteger(vresourceMake(read, "abc", vresourceType::Integer), 3);
    // The count is unchanged, so the new "abc" took the place of the old one and was not added
    // beside it.
    EXPECT_EQ(vresourceCountComponents(read), names.size());
    EXPECT_TRUE(vresourceRemove(read, "abc"));
    // Removing a name that is no longer there returns false and raises nothing.
    EXPECT_FALSE(vresourceRemove(read, "abc"));
    // The names behind the gap have moved up by one place, and each must still lead to its own
    // value.
    check(read, "removed", 3);
    vresourceClose(read);
    vresourceClose(copy);
    vresourceClose(made);
}

TEST(Resources, FilesAreWrittenWholeAndBundlesComeFromWhereTheEnvironmentSays) {
    kestrum_test::TempDir dir;
    vresource *root = sample();
    std::string path = dir.file("written.vr");
    vresourceWriteFile(root, path.c_str());
    vresource *back = vresourceOpenFile(path.c_str());
    EXPECT_EQ(vresourceSerialize(back), vresourceSerialize(root));
    vresourceClose(back);
    // The directories in this path do not exist and the writer does not make them, so the call
    // raises Io.
    EXPECT_EQ(raised([&] { vresourceWriteFile(root, (dir.path() + "/no/such/dir.vr").c_str()); }),
              vexKind::Io);
    vresourceClose(root);

    // The test program carries no compiled-in bundle of that name: the installed file serves.
    EXPECT_EQ(vresourceGetCompiledIn("kit_test"), nullptr);
    vresource *b = vresourceOpenBundle("kit_test");
    EXPECT_TRUE(vresourceTestGet(b, "spring_dialog", nullptr));
    vresourceClose(b);
    // The toolkit's own bundle is compiled into the library.
    ASSERT_NE(vresourceGetCompiledIn("rovuzu"), nullptr);
    {
        // KESTRUM now names the temporary directory, which holds no such bundle, and the second
        // variable makes the toolkit look for a file even though a compiled-in copy exists. The
        // open therefore fails. Both guards are confined to this block because the search after it
        // needs the real installation again.
        kestrum_test::EnvGuard home("KESTRUM", dir.path().c_str());
        kestrum_test::EnvGuard file("KSM_RESOURCE_FROM_FILE", "1");
        EXPECT_EQ(raised([] { vresourceOpenBundle("rovuzu"); }), vexKind::Io);
        // A search that finds nothing raises NotFound, unlike the failed open of a bundle just
        // above, which raises Io.
        EXPECT_EQ(raised([] { vinstFindResource("nothing", "nothing.vr"); }), vexKind::NotFound);
    }
    vresource *found = vinstFindResource("kit_test", nullptr);
    // The path belongs to the latest search, so it is read before another one is made. It shows
    // that the installed file was the one found.
    EXPECT_NE(vinstLastFoundPath().find("bin/lib/kit_test.vr"), std::string::npos);
    vresourceClose(found);
}

} // namespace
