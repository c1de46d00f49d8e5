// The shared file chooser dialog: the URL history, OK on URLs and on missing files of batch
// records, directories that reach the file acceptance, the buttons' states, a save chooser's
// filter choice changing the name's extension, typed names, and the shown flag.
#include "chsr_internal.h"
#include "glue_fixture.h"
#include "ksmguig/chsr.h"
#include "ksmguig/prefs.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

std::vector<std::string> g_names;
int accept(g_chsr_info *, const char *name, void *, int layer_only) {
    g_names.push_back(std::string(name ? name : "(null)") + (layer_only ? " only" : ""));
    return 1;
}

class ChsrDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        g_names.clear();
    }
    void TearDown() override { g_chsr_close(); }
    glue_test::PrivateStore store;
};

std::vector<std::string> history() {
    std::vector<std::string> out;
    vmenu *m = ksmguig::chsr_menu(true);
    for (int k = 0; k < vmenuGetItemCount(m); ++k)
        out.push_back(vmenuGetItemAt(m, k)->title);
    return out;
}

TEST_F(ChsrDialog, TheUrlHistoryKeepsTenNewestFirstWithoutRepeats) {
    // The history another program saved is offered, up to the first empty place.
    g_save_string_pref("URL Hist spec0", "http://host/saved.kwv");
    g_save_string_pref("URL Hist spec1", "");
    g_save_string_pref("URL Hist spec2", "http://host/beyond.kwv");
    g_chsr_info *r = g_chsr_create_info(10, nullptr, nullptr, &accept, nullptr);
    g_chsr_open(r);
    EXPECT_EQ(history(), std::vector<std::string>{"http://host/saved.kwv"});
    for (int k = 0; k < 11; ++k) {
        const std::string url = "http://host/d" + std::to_string(k) + ".kwv";
        ASSERT_EQ(ksmguig::chsr_accept_url(r, url.c_str(), 0), 1);
    }
    std::vector<std::string> h = history();
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h.front(), "http://host/d10.kwv");
    EXPECT_EQ(h.back(), "http://host/d1.kwv") << "the oldest is dropped";
    // Again (in another case): to the top, not twice.
    ASSERT_EQ(ksmguig::chsr_accept_url(r, "HTTP://host/d5.kwv", 0), 1);
    h = history();
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h[0], "HTTP://host/d5.kwv");
    EXPECT_EQ(std::count(h.begin(), h.end(), "http://host/d5.kwv"), 0);
    for (int k = 0; k < 10; ++k) {
        char *saved = g_load_string_pref(("URL Hist spec" + std::to_string(k)).c_str(), "");
        EXPECT_EQ(saved, h[std::size_t(k)]) << k;
        safe_free(saved);
    }
    // A save record refuses URLs.
    g_chsr_info *save = g_chsr_create_info(11, nullptr, nullptr, &accept, nullptr);
    EXPECT_EQ(ksmguig::chsr_accept_url(save, "http://host/x.kwv", 0), 0);
    g_chsr_free_info(save);
    g_chsr_free_info(r);
}

TEST_F(ChsrDialog, OkOnAUrlAddsKwvAndTheLayerOnlyButtonsDoNot) {
    g_chsr_info *r = g_chsr_create_info(10, nullptr, nullptr, &accept, nullptr);
    g_chsr_add_buttons(r);
    g_chsr_open(r);
    vtextitemSetText(ksmguig::chsr_name_field(), "http://host/other");
    vdialogItemNotifyCode(ksmguig::chsr_name_field(), nullptr, vnotifyTEXT_CHANGED);
    ASSERT_TRUE(vdialogItemIsEnabled(ksmguig::chsr_button(ksmguig::ChsrButton::ApplyOnly)));
    vbuttonPress(ksmguig::chsr_button(ksmguig::ChsrButton::ApplyOnly));
    vtextitemSetText(ksmguig::chsr_name_field(), "http://host/image");
    vbuttonPress(ksmguig::chsr_button(ksmguig::ChsrButton::Ok));
    EXPECT_EQ(g_names,
              (std::vector<std::string>{"http://host/other only", "http://host/image.kwv"}));
    EXPECT_STREQ(g_chsr_get_fn(r), "http://host/image.kwv");
    // The toolkit's OK closed the dialog; it is still the shown chooser until g_chsr_close.
    EXPECT_NE(g_chsr_get_chsr(), nullptr);
    g_chsr_free_info(r);
}

TEST_F(ChsrDialog, BatchRecordsTakeMissingFilesAndDirectoriesAreRefusedSilently) {
    TempDir dir;
    glue_test::NoticeLog notices;
    g_chsr_info *batch = g_chsr_create_info(2, "$$BATCH::Run", nullptr, &accept, nullptr);
    g_chsr_open(batch);
    const std::string missing = dir.file("later.alg");
    EXPECT_EQ(ksmguig::chsr_accept_file(batch, missing.c_str(), 0), 1);
    EXPECT_EQ(g_names, std::vector<std::string>{missing});
    // A directory in a file chooser: refused, no notice, no notify.
    EXPECT_EQ(ksmguig::chsr_accept_file(batch, (dir.path() + "/").c_str(), 0), 0);
    EXPECT_EQ(g_names.size(), 1u);
    glue_test::pump(30);
    EXPECT_TRUE(notices.texts().empty());
    g_chsr_free_info(batch);
    EXPECT_EQ(g_chsr_get_chsr(), nullptr) << "freeing the served record closes the dialog";
}

TEST_F(ChsrDialog, InfoAndCommentsAreOfferedForAChosenAlgorithm) {
    TempDir dir;
    write_file(dir.file("a.alg"), "");
    g_chsr_info *r = g_chsr_create_info(2, nullptr, dir.file("a.alg").c_str(), &accept, nullptr);
    g_chsr_open(r);
    vtextitemSetText(ksmguig::chsr_name_field(), dir.file("a.alg").c_str());
    vdialogItemNotifyCode(ksmguig::chsr_name_field(), nullptr, vnotifyTEXT_CHANGED);
    for (auto b : {ksmguig::ChsrButton::OkOnly, ksmguig::ChsrButton::ApplyOnly})
        EXPECT_FALSE(vdialogItemIsEnabled(ksmguig::chsr_button(b)));
    for (auto b : {ksmguig::ChsrButton::Info, ksmguig::ChsrButton::Comments})
        EXPECT_TRUE(vdialogItemIsEnabled(ksmguig::chsr_button(b)));
    g_chsr_free_info(r);
}

TEST_F(ChsrDialog, ASaveFilterChoiceReplacesTheNamesExtension) {
    g_chsr_info *r = g_chsr_create_info(11, nullptr, nullptr, &accept, nullptr);
    g_chsr_open(r);
    vtextitemSetText(ksmguig::chsr_name_field(), "a.alg");
    auto *types = static_cast<voptionmenu *>(vcontainerFindItemRecursive(
        vdialogGetItemList(g_chsr_get_chsr()), g_kit_name(KN_files_of_type)));
    ASSERT_NE(types, nullptr);
    voptionmenuSetSelection(types, 1); // Kestrum Raster Dataset (.kss)
    vdialogItemNotifyCode(types, nullptr, vnotifyVALUE);
    EXPECT_STREQ(vtextitemGetText(ksmguig::chsr_name_field()), "a.kss");
    EXPECT_STREQ(g_chsr_get_ext(r), ".kss");
    g_chsr_free_info(r);
}

// The one dialog serves every record: a save record without a name of its own shows none, not
// the algorithm another record showed before it.
TEST_F(ChsrDialog, ARecordWithoutANameShowsNoneOfAnotherKind) {
    TempDir dir;
    write_file(dir.file("a.alg"), "");
    g_chsr_info *open = g_chsr_create_info(2, nullptr, dir.file("a.alg").c_str(), &accept, nullptr);
    g_chsr_open(open);
    ASSERT_NE(std::string(vtextitemGetText(ksmguig::chsr_name_field())).find("a.alg"),
              std::string::npos);
    g_chsr_close();
    g_chsr_info *save = g_chsr_create_info(5, "Save Formula", nullptr, &accept, nullptr);
    g_chsr_open(save);
    EXPECT_STREQ(vtextitemGetText(ksmguig::chsr_name_field()), "");
    g_chsr_free_info(save);
    g_chsr_free_info(open);
}

// Names as the file system holds them: blanks, quotes, bytes that are not UTF-8, links that
// loop or lead nowhere. Each is listed under its own name, and choosing its row hands exactly
// that path on; a link that cannot be followed is refused as missing.
TEST_F(ChsrDialog, OddNamesAreListedAndChosenAsTheyAre) {
    TempDir dir;
    glue_test::NoticeLog notices;
    const std::vector<std::string> files = {"with space.alg",  "quote\"d.alg", "it's.alg",
                                            "bad\xff\xfe.alg", "UPPER.ALG",    " lead.alg"};
    for (const std::string &f : files)
        write_file(dir.file(f), "");
    write_file(dir.file("a.alg.bak"), "");
    std::filesystem::create_directory(dir.file("sub dir"));
    std::filesystem::create_directory_symlink(dir.path(), dir.file("up"));
    std::filesystem::create_symlink("loop.alg", dir.file("loop.alg"));
    std::filesystem::create_symlink("nowhere", dir.file("dangling.alg"));

    g_chsr_info *r =
        g_chsr_create_info(2, nullptr, dir.file("with space.alg").c_str(), &accept, nullptr);
    g_chsr_open(r);
    vlistview *list = ksmguig::chsr_list();
    std::vector<std::string> rows;
    for (int k = 0; k < vlistviewGetRowCount(list); ++k)
        rows.push_back(vlistviewGetCellText(list, k, 0));
    EXPECT_EQ(rows, (std::vector<std::string>{"sub dir/", "up/", " lead.alg", "bad\xff\xfe.alg",
                                              "dangling.alg", "it's.alg", "loop.alg",
                                              "quote\"d.alg", "UPPER.ALG", "with space.alg"}));
    auto choose_row = [&](const std::string &shown) {
        const auto at = std::find(rows.begin(), rows.end(), shown);
        ASSERT_NE(at, rows.end()) << shown;
        vlistviewSelectRow(list, int(at - rows.begin()), 1);
        vdialogItemNotifyCode(list, nullptr, vnotifySELECT);
        vbuttonPress(ksmguig::chsr_button(ksmguig::ChsrButton::Apply));
    };
    for (const std::string &f : files) {
        g_names.clear();
        choose_row(f);
        EXPECT_EQ(g_names, std::vector<std::string>{dir.file(f)}) << f;
    }
    for (const char *link : {"loop.alg", "dangling.alg"}) {
        g_names.clear();
        choose_row(link);
        EXPECT_TRUE(g_names.empty()) << link;
        glue_test::pump(20);
        ASSERT_FALSE(notices.texts().empty());
        EXPECT_EQ(notices.texts().back(), "Unable to load non-existent file:\n\t" + dir.file(link));
    }
    g_chsr_free_info(r);
}

// A name typed into the name field keeps every character as typed, blanks and letters outside
// ASCII among them; only the blanks at its end go, once the edit ends, before OK takes it.
TEST_F(ChsrDialog, ATypedNameKeepsItsBlanksAndLettersAndLosesOnlyTrailingBlanks) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("dir with spaces"));
    const std::string name = "dir with spaces/Olinda S\u00e3o Paulo \u00e7.alg";
    write_file(dir.file(name), "");
    g_chsr_info *r = g_chsr_create_info(2, nullptr, dir.file("x.alg").c_str(), &accept, nullptr);
    g_chsr_open(r);
    QWidget *field = rovuzu_widget_of(ksmguig::chsr_name_field());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(glue_test::wait_for([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    for (QChar ch : QString::fromStdString(name + "  ")) // a key each, with the letter it types
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key(ch.toUpper().unicode()), QString(ch),
                            Qt::NoModifier);
    EXPECT_EQ(std::string(vtextitemGetText(ksmguig::chsr_name_field())), name + "  ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(g_names, std::vector<std::string>{dir.file(name)});
    g_chsr_free_info(r);
}

} // namespace
