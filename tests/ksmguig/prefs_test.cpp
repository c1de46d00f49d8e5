// The preference store: encodings, the read order over versions' keys, rectangles and their
// rescaling, long values, failures.
#include "glue_fixture.h"

#include "kestrum/platform/registry.h"
#include "pref_text.h"
#include "system_call_override.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string stored(const char *key, const char *name) {
    ksm_regkey *k = nullptr;
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, key, &k) != 0)
        return "(no key)";
    char buf[4096];
    std::uint32_t type = 0, size = sizeof buf;
    int err = ksm_reg_query_value(k, name, &type, buf, &size);
    ksm_reg_close_key(k);
    return err ? "(none)" : std::string(buf, size ? size - 1 : 0);
}

void store(const char *key, const char *name, const std::string &text) {
    ksm_regkey *k = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, key, &k), 0);
    ksm_reg_set_value(k, name, KSM_REG_SZ, text.c_str(), std::uint32_t(text.size() + 1));
    ksm_reg_close_key(k);
}

const char *kKey = "Software\\Nordvane Imaging\\Kestrum 7.1";

TEST(Prefs, ValuesAreStoredAsTextsAndReadBack) {
    glue_test::PrivateStore store_dir;
    EXPECT_EQ(g_save_int_pref("i", -1), 1);
    EXPECT_EQ(stored(kKey, "i"), "4294967295");
    EXPECT_EQ(g_load_int_pref("i", 7), -1);
    g_save_int_app_pref("i", 12345, "g_kestrum");
    EXPECT_EQ(g_load_int_app_pref("i", 0, "other"), 12345);
    g_save_int_pref("i", 9);
    EXPECT_EQ(g_load_int_pref("i", 0), 9);
    EXPECT_EQ(g_load_int_pref("missing", 42), 42);

    g_save_double_pref("d", 0.1);
    EXPECT_EQ(stored(kKey, "d"), "0.10000000000000001");
    EXPECT_EQ(g_load_double_pref("d", 0), 0.1);
    EXPECT_EQ(g_load_double_app_pref("missing", 2.5, nullptr), 2.5);
    // Every double reads back as it was saved, the small ones too.
    for (double v : {1e-20, -3.5e-9, 1.2345678901234567e-5, 5e-324, 1e300, -0.0, 123456.789}) {
        g_save_double_pref("d", v);
        EXPECT_EQ(g_load_double_pref("d", 0), v) << stored(kKey, "d");
    }
    g_save_double_pref("d", -2.5);
    EXPECT_EQ(stored(kKey, "d"), "-2.50000000000000000");

    store(kKey, "b", "2");
    EXPECT_EQ(g_load_bool_pref("b", 0), 1);
    g_save_bool_pref("b", 0);
    EXPECT_EQ(stored(kKey, "b"), "0");
    EXPECT_EQ(g_load_bool_pref("b", 1), 0);
    EXPECT_EQ(g_load_bool_pref("missing", 1), 1);

    EXPECT_EQ(g_save_string_app_pref("s", "text with \\ and \n", nullptr), 1);
    EXPECT_EQ(kestrum_test::take(g_load_string_pref("s", "x")), "text with \\ and \n");
    EXPECT_EQ(kestrum_test::take(g_load_string_app_pref("missing", "dflt", nullptr)), "dflt");
    EXPECT_EQ(kestrum_test::take(g_load_string_pref("missing", nullptr)), "");
}

// Text values come from the newest version's key that holds them; binary values only from 7.1,
// 6.2 and 6.0.
TEST(Prefs, ReadOrderFallsBackToEarlierVersions) {
    glue_test::PrivateStore store_dir;
    store("Software\\Nordvane Imaging\\Kestrum 6.5", "old", "65");
    store("Software\\Nordvane Imaging\\Kestrum 6.0", "old", "60");
    EXPECT_EQ(g_load_int_pref("old", 0), 65);
    store("Software\\Nordvane Imaging\\Kestrum 7.0", "old", "70");
    EXPECT_EQ(g_load_int_pref("old", 0), 70);
    char buf[16];
    std::uint32_t size = sizeof buf;
    store("Software\\Nordvane Imaging\\Kestrum 6.5", "bin", "x");
    EXPECT_EQ(g_load_binary_pref("bin", buf, &size), 0);
    store("Software\\Nordvane Imaging\\Kestrum 6.2", "bin", "y");
    size = sizeof buf;
    EXPECT_EQ(g_load_binary_pref("bin", buf, &size), 1);
    EXPECT_EQ(size, 2u);
    // Writes go to 7.1 only.
    g_save_int_pref("old", 71);
    EXPECT_EQ(stored("Software\\Nordvane Imaging\\Kestrum 6.5", "old"), "65");
    EXPECT_EQ(g_load_int_pref("old", 0), 71);
}

TEST(Prefs, BinaryValuesKeepTheirBytes) {
    glue_test::PrivateStore store_dir;
    const char data[5] = {'a', 0, 'b', 0, 'c'};
    EXPECT_EQ(g_save_binary_pref("blob", data, 5), 0);
    char buf[8] = {};
    std::uint32_t size = sizeof buf;
    ASSERT_EQ(g_load_binary_pref("blob", buf, &size), 1);
    EXPECT_EQ(std::string(buf, size), std::string(data, 5));
    // Too large for the buffer: not read, and no older copy stands in.
    char small[2];
    size = sizeof small;
    EXPECT_EQ(g_load_binary_pref("blob", small, &size), 0);
}

TEST(Prefs, LongTextsAreReadWhole) {
    glue_test::PrivateStore store_dir;
    std::string big(5000, 'p');
    g_save_string_pref("long", big.c_str());
    EXPECT_EQ(kestrum_test::take(g_load_string_pref("long", "")), big);
}

TEST(Prefs, RectanglesScaleToTheScreenTheyAreLoadedOn) {
    struct Case {
        const char *text;
        int screen_w, screen_h;
        bool ok;
        vrect r;
    } cases[] = {
        {"400,300,100,50,1024,768", 1024, 768, true, {100, 50, 400, 300}},
        // 1,024 wide to 1,280: x and width times 1.25, truncated.
        {"401,300,101,50,1024,768", 1280, 768, true, {126, 50, 501, 300}},
        {"-1,300,-1,50,1024,768", 1280, 1024, true, {-1, 66, -1, 400}},
        {"10,20,30,40,0,0", 1280, 1024, true, {30, 40, 10, 20}},
        {"10,20,30,40,1024,768", 0, 0, true, {30, 40, 10, 20}},
        {"10,20,30,40,1024", 1280, 1024, false, {7, 7, 7, 7}},
        {"a,b,c,d,e,f", 1280, 1024, false, {7, 7, 7, 7}},
        {"99999,20,30,40,1024,768", 1024, 768, true, {30, 40, 32767, 20}},
    };
    for (const Case &c : cases) {
        vrect r{7, 7, 7, 7};
        EXPECT_EQ(ksmguig::pref_parse_rect(c.text, &r, c.screen_w, c.screen_h), c.ok) << c.text;
        EXPECT_TRUE(r.x == c.r.x && r.y == c.r.y && r.w == c.r.w && r.h == c.r.h)
            << c.text << " gives " << r.x << " " << r.y << " " << r.w << " " << r.h;
    }
    EXPECT_EQ(ksmguig::pref_format_rect({1, 2, 3, 4}, 1024, 768), "3,4,1,2,1024,768");
}

TEST(Prefs, RectanglesOfTheStoreAndOfObjects) {
    glue_test::start();
    glue_test::PrivateStore store_dir;
    vrect r{10, 20, 300, 200};
    EXPECT_EQ(g_save_rect_pref("pos_recttools", &r), 1);
    int w = 0, h = 0;
    get_root_w_and_h(&w, &h);
    EXPECT_GT(w, 0);
    EXPECT_EQ(stored(kKey, "pos_recttools"), ksmguig::format_text("300,200,10,20,%d,%d", w, h));
    vobject *obj = vobjectCreate(vobjectGetDefaultClass());
    vobjectSetTag(obj, vnameInternGlobal("tools"));
    vrect back{-1, -1, -1, -1};
    EXPECT_EQ(g_get_rect_resource(obj, &back), 1);
    EXPECT_TRUE(back.x == 10 && back.y == 20 && back.w == 300 && back.h == 200);
    vobjectDestroy(obj);
    vrect untouched{1, 2, 3, 4};
    EXPECT_EQ(g_load_rect_app_pref("missing", &untouched, nullptr), 0);
    EXPECT_EQ(untouched.x, 1);
}

// A key that cannot be created: failure, and the message box (a notice once the toolkit runs).
TEST(Prefs, FailedWritesSaySo) {
    glue_test::start();
    glue_test::NoticeLog log;
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("user"), "a file where the hive's directory should be");
    kestrum_test::EnvGuard guard("KSM_REGISTRY_DIR", dir.path().c_str());
    EXPECT_EQ(g_save_string_pref("name", "value"), 0);
    EXPECT_EQ(g_save_binary_pref("name", "x", 1), 1);
    ASSERT_GE(log.texts().size(), 2u);
    EXPECT_EQ(log.texts()[0], "Could not set preference key name value value in registry");
    EXPECT_EQ(log.texts()[1], "Could not set preference key name value (1 bytes) in registry");
    EXPECT_EQ(g_save_image_pref("img", nullptr), 1);
    EXPECT_EQ(log.texts().back(), "Image type not yet implemented for registry preferences");
}

// Saves made inside a batch are held, seen by loads, and written together when the outermost
// batch closes; a failed write keeps none of them and names the save it came at.
TEST(Prefs, BatchedSavesAreWrittenTogether) {
    glue_test::start();
    glue_test::PrivateStore store_dir;
    g_save_int_pref("same", 4);
    g_prefs_begin_batch();
    EXPECT_EQ(g_save_int_pref("same", 4), 1);
    EXPECT_EQ(g_save_int_pref("i", 5), 1);
    g_prefs_begin_batch();
    EXPECT_EQ(g_save_string_pref("s", "text"), 1);
    EXPECT_EQ(g_save_binary_pref("blob", "ab", 3), 0);
    EXPECT_EQ(g_prefs_end_batch(), -1); // the inner one: still held
    EXPECT_EQ(g_save_int_pref("I", 6), 1);
    EXPECT_EQ(stored(kKey, "i"), "(none)");
    EXPECT_EQ(g_load_int_pref("i", 0), 6);
    EXPECT_EQ(kestrum_test::take(g_load_string_pref("s", "x")), "text");
    char buf[4] = {};
    std::uint32_t size = sizeof buf;
    EXPECT_EQ(g_load_binary_pref("blob", buf, &size), 1);
    EXPECT_EQ(std::string(buf, size), std::string("ab", 3));
    EXPECT_EQ(g_prefs_end_batch(), -1);
    EXPECT_EQ(stored(kKey, "i"), "6");
    EXPECT_EQ(stored(kKey, "s"), "text");
    EXPECT_EQ(g_load_int_pref("same", 0), 4);
    size = sizeof buf;
    EXPECT_EQ(g_load_binary_pref("blob", buf, &size), 1);
    EXPECT_EQ(g_prefs_end_batch(), -1); // none open

    // The store refuses the rewrite: nothing of the batch is kept, the failure names the first
    // save that changed something.
    {
        g_prefs_begin_batch();
        g_save_int_pref("same", 4);
        g_save_int_pref("i", 7);
        g_save_string_pref("s", "other");
        kestrum_test::SystemCallOverride o;
        o.calls().rename = kestrum_test::fail_rename;
        EXPECT_EQ(g_prefs_end_batch(), 1);
    }
    EXPECT_EQ(stored(kKey, "i"), "6");
    EXPECT_EQ(stored(kKey, "s"), "text");

    // A key that cannot be made: the message box names the first save.
    glue_test::NoticeLog log;
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("user"), "a file where the hive's directory should be");
    kestrum_test::EnvGuard guard("KSM_REGISTRY_DIR", dir.path().c_str());
    g_prefs_begin_batch();
    g_save_string_pref("name", "value");
    g_save_int_pref("later", 1);
    EXPECT_EQ(g_prefs_end_batch(), 0);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Could not set preference key name value value in registry");
}

} // namespace
