// Resource files and look-ups: the name table against the bundle, the order of the files, the
// warnings of missing resources, the installed copy, items, command spaces.
#include "glue_fixture.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Every name a resource tree holds: its entries' names and its items' tags.
void collect(const vresource *r, std::set<std::string> &names) {
    // Walks the tree depth first. Only dictionaries contribute names; arrays are merely passed
    // through to their elements, and a resource of any other type ends the descent.
    vresourceType t = vresourceGetType(r);
    if (t == vresourceType::Dict) {
        for (std::size_t k = 0; k < vresourceCountComponents(r); ++k) {
            // An entry may have no name; it adds nothing itself, but its component is still
            // searched below.
            if (vname tag = vresourceGetNthTag(r, k))
                names.insert(tag);
            vresource *c = vresourceGetNthComponent(r, k);
            // A string entry called "Tag" names an item by its value: Tag = "msg_text" puts both
            // "Tag" and "msg_text" into the set.
            if (vresourceGetNthTag(r, k) && std::string(vresourceGetNthTag(r, k)) == "Tag" &&
                vresourceGetType(c) == vresourceType::String)
                names.insert(vresourceGetString(c));
            collect(c, names);
        }
    } else if (t == vresourceType::Array) {
        for (std::size_t k = 0; k < vresourceCountComponents(r); ++k)
            collect(vresourceGetNthComponent(r, k), names);
    }
}

// The path of an installed resource file: "ksmguig" gives $KESTRUM/bin/lib/ksmguig.vr. KESTRUM
// must be set, since a std::string cannot be built from the null that getenv returns otherwise.
std::string installed(const std::string &bundle) {
    return std::string(std::getenv("KESTRUM")) + "/bin/lib/" + bundle + ".vr";
}

TEST(Resources, NameTableHas308DistinctNames) {
    std::set<std::string> seen;
    // insert reports false in second for a name already seen, so a duplicate is named in the
    // failure and not just missed in the total.
    for (int k = 0; k < KN_COUNT; ++k)
        EXPECT_TRUE(seen.insert(g_resource_names[k]).second) << g_resource_names[k];
    // A name added to or taken from the table needs this number changed too.
    EXPECT_EQ(seen.size(), 308u);
    // Two enumerators are compared with their spelled names, which shows up an enum that has
    // slipped out of step with the table.
    EXPECT_EQ(g_kit_name(KN_progress_dialog), vnameInternGlobal("progress_dialog"));
    EXPECT_EQ(g_kit_name(KN_ksm_icon_32x32_3D), vnameInternGlobal("ksm_icon_32x32_3D"));
}

// Whatever the library's code looks up by its interned names must be in its resource file: a
// new dialog of the code comes with its .ui file.
TEST(Resources, EveryNameTheCodeLooksUpIsInTheBundle) {
    vresource *bundle = vresourceOpenFile(installed("ksmguig").c_str());
    std::set<std::string> present;
    // The names are copied into std::string, so the set stays valid after the bundle is closed.
    collect(bundle, present);
    vresourceClose(bundle);
    std::set<std::string> used;
    // The group holds the name without its prefix: KN_ok yields "ok". The search is over plain
    // text, so a mention inside a comment counts as a use as well.
    std::regex use(R"(\bKN_([A-Za-z0-9_]+)\b)");
    // Only files directly in src/ksmguig are read, as this iterator does not enter subdirectories.
    // KESTRUM_SOURCE_DIR must be set, and a directory that cannot be opened throws.
    for (const auto &e : std::filesystem::directory_iterator(
             std::string(std::getenv("KESTRUM_SOURCE_DIR")) + "/src/ksmguig")) {
        // A name that appears only in resource_names.cpp does not count as used.
        if (e.path().extension() != ".cpp" || e.path().filename() == "resource_names.cpp")
            continue;
        std::ifstream f(e.path());
        std::stringstream text;
        text << f.rdbuf();
        // The match iterators point into this string, so it must be a named variable that outlives
        // the loop.
        std::string s = text.str();
        for (std::sregex_iterator m(s.begin(), s.end(), use), end; m != end; ++m)
            if ((*m)[1] != "COUNT")
                used.insert((*m)[1]);
    }
    // Tags the file chooser gives the items it makes itself (its dialog is no resource).
    const std::set<std::string> made = {"List1",
                                        "apply",
                                        "files_of_type",
                                        "files_of_type_label",
                                        "g_chsr_edit_button",
                                        "g_chsr_comments_button",
                                        "g_chsr_ok_only_button",
                                        "g_chsr_apply_only_button"};
    // The check runs one way only: a name in the bundle that no code looks up passes unnoticed.
    for (const std::string &n : used)
        EXPECT_TRUE(present.count(n) || made.count(n))
            << n << " is looked up but ksmguig.vr lacks it";
    // What the bundle holds today.
    for (const char *n : {"msg_dialog", "msg_text", "list_chooser_dialog", "list_chooser",
                          "getval_dialog", "getval_text", "getlcb_dialog", "getlcb_bands"})
        EXPECT_TRUE(present.count(n)) << n;
}

TEST(Resources, ProgramFileComesFirstThenTheLibraryThenRegisteredFilesInOrder) {
    glue_test::start();
    g_get_preferences_init(nullptr); // ignored
    vdialog *d = g_dialog_plus("list_chooser_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    EXPECT_STREQ(vwindowGetTitle(d), "List Chooser");
    vdialogDestroy(d);
    // Registered from the installed files: a null compiled-in copy.
    ASSERT_EQ(g_register_vr_resource("glue_test", nullptr), 0);
    ASSERT_EQ(g_register_vr_resource("glue_test2", nullptr), 0);
    d = g_dialog_plus("shared_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    // The title tells which file answered: glue_test was registered before glue_test2, so its
    // dialog is the one loaded.
    EXPECT_STREQ(vwindowGetTitle(d), "first registered");
    vdialogDestroy(d);
    // This one shows that the search goes on to the second registered file when the first has no
    // such name.
    d = g_dialog_plus("second_only_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    vdialogDestroy(d);
    // A file that is not there.
    EXPECT_EQ(g_register_vr_resource("no_such_bundle", nullptr), KSS_ERR_CANNOT_OPEN_RESOURCE_FILE);
    // The failed registration also leaves a message with the bundle's name; it is read before
    // another library call is made.
    EXPECT_STREQ(KSS_error_text(), "Cannot find or open the resource file 'no_such_bundle'");
}

TEST(Resources, MissingResourcesAreReportedWithTheCallersPlace) {
    glue_test::start();
    // The file name and line are passed as fixed values, so the expected warning does not change
    // when this test is edited.
    std::string err = kestrum_test::capture_library_errors(
        [] { EXPECT_EQ(g_dialog_plus("no_such_dialog", "caller.cpp", 77), nullptr); });
    EXPECT_EQ(err,
              "WARNING: Resource with name no_such_dialog not found\nFILE:'caller.cpp',LINE:77\n");
    err = kestrum_test::capture_library_errors(
        [] { EXPECT_EQ(g_dictionary_plus("no_such_dict", "d.cpp", 5), nullptr); });
    EXPECT_EQ(err, "WARNING: Resource with name no_such_dict not found\nFILE:'d.cpp',LINE:5\n");
    err = kestrum_test::capture_library_errors([] {
        // With a null dictionary the warning names the function and not the resource asked for,
        // and each function writes its own.
        EXPECT_EQ(g_image_plus(nullptr, "x", "i.cpp", 6), nullptr);
        EXPECT_EQ(g_cursor_plus(nullptr, "x", "c.cpp", 7), nullptr);
    });
    EXPECT_EQ(err, "WARNING: NULL dict passed to 'g_image()\nFILE:'i.cpp',LINE:6\n"
                   "WARNING: NULL dict passed to 'g_cursor()\nFILE:'c.cpp',LINE:7\n");
    // A resource that is no dialog cannot be loaded as one.
    vresource *r = nullptr;
    err = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(g_find_resource_with_name(&r, ""), KSS_ERR_NULL_RESOURCE_NAME); });
    EXPECT_EQ(err, "\t name = \nReturning...\n");
    // An entry missing from a dictionary gives null, silently.
    ASSERT_EQ(g_find_resource_with_name(&r, "msg_dialog"), 0);
    err = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(g_image_plus(r, "no_image", "i.cpp", 1), nullptr); });
    EXPECT_EQ(err, "");
}

TEST(Resources, ItemsAreFoundInTheDialogOrInItsContainers) {
    glue_test::start();
    // In a run of the whole suite glue_test may be registered already by an earlier test. The call
    // makes this test work on its own too, and its result is not looked at.
    g_register_vr_resource("glue_test", nullptr);
    vdialog *d = g_dialog_plus("glue_test_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    EXPECT_TRUE(g_item_plus(d, "plain_text", __FILE__, __LINE__));
    // g_item_plus looks only at the dialog's own items. deep_text sits in the container inner_box,
    // so just the recursive look-up finds it.
    EXPECT_EQ(g_item_plus(d, "deep_text", __FILE__, __LINE__), nullptr);
    vdialogItem *deep = g_item_recurse_plus(d, "deep_text", __FILE__, __LINE__);
    ASSERT_TRUE(deep);
    EXPECT_STREQ(vobjectGetTag(deep->container), "inner_box");
    EXPECT_EQ(g_item_recurse_plus(d, "nothing_so_named", __FILE__, __LINE__), nullptr);
    // A null dialog gives null without a warning, unlike the null dictionary in the test above.
    std::string err = kestrum_test::capture_library_errors(
        [] { EXPECT_EQ(g_item_plus(nullptr, "plain_text", __FILE__, __LINE__), nullptr); });
    EXPECT_EQ(err, "");
    vdialogDestroy(d);
}

TEST(Resources, CommandSpacesComeFromCommandTables) {
    glue_test::start();
    vdialog *d = g_dialog_plus("getval_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    static int issued = -1;
    // Each entry gives the address of a name, the selector and a key, where 0 stands for no key.
    // The function is passed no count, so the entry with the null name has to come last.
    const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, 0},
        {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, [](vcommand *c, vobject *) {
        issued = vcommandGetSelector(c);
        return 1;
    });
    ASSERT_TRUE(vwindowGetSpace(d));
    // A key stroke is resolved to the name of its command, here the first entry of the table.
    EXPECT_EQ(vcommandFindKey(d, vkeyStroke('o', vkeyCOMMAND)), g_kit_name(KN_ok));
    // The test puts no handler on the button: pressing Cancel issues the command of that name
    // through the dialog's space, and the callback receives its selector, 1.
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, g_kit_name(KN_cancel))));
    EXPECT_EQ(issued, 1);
    vdialogDestroy(d);
}

} // namespace
