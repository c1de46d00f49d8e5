// Last directories and dialog positions over the preference store.
#include "glue_fixture.h"

#include "pref_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string last(const char *ext) {
    char *path = nullptr;
    vrect r;
    g_get_last_dir_no_das(ext, &path, &r);
    return *kestrum_test::take(path);
}

std::string table() {
    return *kestrum_test::take(g_load_string_pref("KSM_filechsr_prefs", "(none)"));
}

TEST(LastDir, PathsByExtension) {
    glue_test::PrivateStore store;
    EXPECT_EQ(last(".alg"), "");
    g_put_last_dir_no_das("/data/a.ALG");
    EXPECT_EQ(last(".alg"), "/data/a.ALG");
    g_put_last_dir_no_das("/data/b.alg");
    EXPECT_EQ(last(".ALG"), "/data/b.alg");
    EXPECT_EQ(table(), ".ALG\n/data/b.alg\n"); // the key keeps the case of the first put
    g_put_last_dir_no_das("/data/README");
    g_put_last_dir_no_das("");
    g_put_last_dir_no_das(nullptr);
    EXPECT_EQ(table(), ".ALG\n/data/b.alg\n");
    g_put_last_dir_no_das("/x/y.kss");
    EXPECT_EQ(table(), ".ALG\n/data/b.alg\n.kss\n/x/y.kss\n");
    // A name with a line feed in it (a legal file name) cannot be kept in the table's lines: it
    // is not remembered, and the pairs already there keep their places.
    g_put_last_dir_no_das("/data/odd\nname.alg");
    g_put_last_dir_no_das("/data/line\nfeed.lut");
    EXPECT_EQ(table(), ".ALG\n/data/b.alg\n.kss\n/x/y.kss\n");
    EXPECT_EQ(last(".kss"), "/x/y.kss");
}

// Another program's puts since this one last looked stay in the store.
TEST(LastDir, APutKeepsWhatOthersRemembered) {
    glue_test::PrivateStore store;
    g_save_string_pref("KSM_filechsr_prefs", ".alg\n/x/a.alg\n");
    g_put_last_dir_no_das("/y/b.kss");
    EXPECT_EQ(table(), ".alg\n/x/a.alg\n.kss\n/y/b.kss\n");
}

TEST(LastDir, ChooserRectangleReachesTheStoreWithTheNextPut) {
    glue_test::start();
    glue_test::PrivateStore store;
    g_start_das_server();
    char *path = nullptr;
    vrect r{0, 0, 0, 0};
    g_get_last_dir_no_das(".alg", &path, &r);
    safe_free(path);
    EXPECT_EQ(r.w, -1);
    vrect chooser{10, 20, 500, 400};
    g_put_last_g_chsr_rect_no_das(&chooser);
    vrect stored{-1, -1, -1, -1};
    EXPECT_EQ(g_load_rect_pref("KSM_filechsr_rect", &stored), 0);
    g_put_last_dir_no_das("/p/q.lut");
    ASSERT_EQ(g_load_rect_pref("KSM_filechsr_rect", &stored), 1);
    EXPECT_EQ(stored.w, 500);
    g_get_last_dir_no_das(".lut", &path, &r);
    EXPECT_EQ(*kestrum_test::take(path), "/p/q.lut");
    EXPECT_EQ(r.x, 10);
}

TEST(LastDir, DialogRectanglesAreWrittenAtOnce) {
    glue_test::start();
    glue_test::PrivateStore store;
    vrect r{-5, -5, -5, -5};
    g_get_last_dialog_rect_no_das("pos_rectNone", &r);
    EXPECT_TRUE(r.x == -1 && r.y == -1 && r.w == -1 && r.h == -1);
    vrect a{1, 2, 300, 200};
    g_put_last_dialog_rect_no_das("pos_rectEditor", &a);
    vrect stored{-1, -1, -1, -1};
    ASSERT_EQ(g_load_rect_pref("pos_rectEditor", &stored), 1);
    EXPECT_EQ(stored.w, 300);
    // The cache is empty after a put: the look-up reads the store (changed behind its back).
    vrect b{5, 6, 70, 80};
    g_save_rect_pref("pos_rectEditor", &b);
    g_get_last_dialog_rect_no_das("POS_RECTeditor", &r);
    EXPECT_EQ(r.w, 70);
}

TEST(LastDir, SharedStateServiceIsNeverConsulted) {
    EXPECT_EQ(g_das_server_is_up(), 1);
    kestrum_test::EnvGuard p("KSM_SERVER_PORT_STRING", "1"), l("KSM_SERVER_LOCATION_STRING", "h"),
        t("KSM_SERVER_TRANSPORT_STRING", "tcp");
    void *session = nullptr;
    EXPECT_EQ(g_connect_to_das_server(&session, nullptr), 0);
    EXPECT_EQ(session, nullptr);
    g_das_service_proc_flush();
    g_shutdown_das_server();
    EXPECT_EQ(g_das_server_is_up(), 1);
}

TEST(LastDir, TableTextsSplitAtLineFeeds) {
    using T = ksmguig::LastPathTable;
    EXPECT_EQ(ksmguig::lastdir_parse(".a\n/x.a\n\n\n.b\n/y.b\n.c"),
              (T{{".a", "/x.a"}, {".b", "/y.b"}}));
    EXPECT_EQ(ksmguig::lastdir_parse(""), T{});
    EXPECT_EQ(ksmguig::lastdir_parse(nullptr), T{});
    EXPECT_EQ(ksmguig::lastdir_format({{".a", "/x.a"}}), ".a\n/x.a\n");
}

} // namespace
