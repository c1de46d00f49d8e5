// Text items as numbers, texts and lengths with units; forced items.
#include "glue_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <string>

namespace {

vtextitem *item_with(const char *text) {
    glue_test::start();
    vtextitem *t = vtextitemCreate();
    vtextitemSetText(t, text);
    return t;
}

TEST(TextValues, LengthsWithUnitsInInches) {
    glue_test::NoticeLog log;
    struct Case {
        const char *text;
        double inches;
        const char *units; // null: none
    } cases[] = {
        {"2.5 cm", 2.5 / 2.54, "cm"}, {"10", 10.0, nullptr}, {"1 km", 1 / 0.0000254, "km"},
        {"3 Inches", 3.0, "In"},      {"72pt", 1.0, "pt"},   {"25.4 mm", 1.0, "mm"},
        {"2 m", 2 / 0.0254, "m"},     {"4\"", 4.0, "\""},    {"5 ''", 5.0, "''"},
        {"7 in ", 7.0, "in"},         {"3 ft", 3.0, "ft"},   {"  ", 0.0, nullptr},
    };
    for (const Case &c : cases) {
        vtextitem *t = item_with(c.text);
        char *units = reinterpret_cast<char *>(1);
        double v = g_get_val_with_units(t, &units);
        EXPECT_DOUBLE_EQ(v, c.inches) << c.text;
        EXPECT_EQ(kestrum_test::take(units),
                  c.units ? std::optional<std::string>(c.units) : std::nullopt)
            << c.text;
        vobjectDestroy(t);
    }
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Unknown units string 'ft' entered.\nValid units are: in \" '' pt "
                              "mm cm m km\nPlease try again.");
}

TEST(TextValues, NumbersAndTheirDefaults) {
    vtextitem *t = item_with("letters");
    EXPECT_EQ(g_text_is_int(t), 0);
    EXPECT_EQ(g_get_as_int(t, 17), 17);
    EXPECT_STREQ(vtextitemGetText(t), "17");
    EXPECT_EQ(g_text_is_int(t), 1);
    vtextitemSetText(t, "99999999999");
    EXPECT_EQ(g_get_as_int(t, -3), -3);
    vtextitemSetText(t, "12abc");
    EXPECT_EQ(g_get_as_float(t, 1.0), 12.0);
    EXPECT_STREQ(vtextitemGetText(t), "12abc");
    EXPECT_EQ(g_text_is_float(t), 0);
    vtextitemSetText(t, "-2.5e3");
    EXPECT_EQ(g_text_is_float(t), 1);
    EXPECT_EQ(g_text_is_int(nullptr), 0);
    EXPECT_EQ(g_text_is_float(nullptr), 0);
    EXPECT_EQ(g_text_is_text(nullptr), 0);
    EXPECT_EQ(g_text_is_text(t), 1);
    g_set_as_int(t, -42);
    EXPECT_STREQ(vtextitemGetText(t), "-42");
    struct Case {
        double v;
        int precision;
        const char *text;
    } cases[] = {{2.5, 2, "2.50"}, {2.5, -1, "2.5"},       {0.0, -1, "0.0"},
                 {0.1, -1, "0.1"}, {1.0 / 3, 4, "0.3333"}, {-7.0, 0, "-7"}};
    for (const Case &c : cases) {
        g_set_as_float(t, c.v, c.precision);
        EXPECT_STREQ(vtextitemGetText(t), c.text);
    }
    std::string long_text(5000, 'q');
    vtextitemSetText(t, long_text.c_str());
    EXPECT_EQ(kestrum_test::take(g_get_as_text(t, nullptr))->size(), 4095u);
    vobjectDestroy(t);
}

TEST(TextValues, TextsWithVariablesAndNativeSeparators) {
    glue_test::start();
    g_autoReposGetClass();
    g_register_vr_resource("glue_test", nullptr);
    vdialog *d = g_dialog_plus("glue_test_dialog", __FILE__, __LINE__);
    ASSERT_TRUE(d);
    kestrum_test::EnvGuard home("HOME", "/home/someone");
    auto *plain = static_cast<vtextitem *>(g_item_plus(d, "plain_text", __FILE__, __LINE__));
    auto *path = static_cast<vtextitem *>(g_item_plus(d, "path_text", __FILE__, __LINE__));
    vtextitemSetText(plain, "$HOME/x");
    vtextitemSetText(path, "$HOME\\x\\y");
    EXPECT_EQ(kestrum_test::take(g_get_text_expand(d, "plain_text")), "/home/someone/x");
    EXPECT_EQ(kestrum_test::take(g_get_text_function(d, "plain_text")), "$HOME/x");
    // An item of the class g_autoRepos gives native separators.
    EXPECT_EQ(kestrum_test::take(g_get_text_expand_textitem(path)), "/home/someone/x/y");
    auto *deep = static_cast<vtextitem *>(g_item_recurse_plus(d, "deep_text", __FILE__, __LINE__));
    vtextitemSetText(deep, "inside");
    EXPECT_EQ(kestrum_test::take(g_get_text_function_recurse(d, "deep_text")), "inside");
    EXPECT_EQ(g_get_text_textitem_function(nullptr), nullptr);
    EXPECT_EQ(g_get_text_expand_textitem(nullptr), nullptr);
    vdialogDestroy(d);
}

int g_notified = 0;
void count_notify(vdialogItem *, vevent *, int code, void *data) {
    EXPECT_EQ(code, 3);
    EXPECT_EQ(data, &g_notified);
    ++g_notified;
}

// The checker acts when the focus leaves the item for another item of its own dialog.
TEST(TextValues, ForcedItemsFallBackToTheirLastGoodValue) {
    glue_test::start();
    g_register_vr_resource("glue_test", nullptr);
    vdialog *d = g_dialog_plus("glue_test_dialog", __FILE__, __LINE__);
    auto *plain = static_cast<vtextitem *>(g_item_plus(d, "plain_text", __FILE__, __LINE__));
    auto *other = static_cast<vtextitem *>(g_item_plus(d, "other_text", __FILE__, __LINE__));
    vdialogOpen(d);
    ASSERT_TRUE(glue_test::wait_for([&] { return vwindowGetFocusWindow() == d; }));
    g_text_force_int(plain, 5, &count_notify, &g_notified);
    EXPECT_STREQ(vtextitemGetText(plain), "5");
    auto *rec = static_cast<g_text_force_info *>(vdialogItemGetData(plain));
    ASSERT_TRUE(rec);
    vdialogItemSetFocus(plain);
    vtextitemSetText(plain, "x");
    vdialogItemSetFocus(other);
    ASSERT_TRUE(glue_test::wait_for([] { return g_notified == 1; }));
    EXPECT_STREQ(vtextitemGetText(plain), "5");
    vdialogItemSetFocus(plain);
    vtextitemSetText(plain, "8");
    vdialogItemSetFocus(other);
    ASSERT_TRUE(glue_test::wait_for([] { return g_notified == 2; }));
    rec = static_cast<g_text_force_info *>(vdialogItemGetData(plain));
    EXPECT_EQ(rec->ivalue, 8);
    // Forced again as a real: only the new record and checker remain.
    g_text_force_float_with_precision(plain, 1.5, 3, nullptr, nullptr);
    EXPECT_STREQ(vtextitemGetText(plain), "1.500");
    rec = static_cast<g_text_force_info *>(vdialogItemGetData(plain));
    EXPECT_EQ(rec->fvalue, 1.5);
    vdialogItemSetFocus(plain);
    vtextitemSetText(plain, "2.25");
    vdialogItemSetFocus(other);
    ASSERT_TRUE(glue_test::wait_for([&] { return rec->fvalue == 2.25; }));
    EXPECT_EQ(g_notified, 2);
    // Item data that is not the library's is never freed.
    static int mine = 0;
    vdialogItemSetData(other, &mine);
    g_text_force_float(other, 0.5, nullptr, nullptr);
    EXPECT_STREQ(vtextitemGetText(other), "0.5");
    vdialogDestroy(d);
}

} // namespace
