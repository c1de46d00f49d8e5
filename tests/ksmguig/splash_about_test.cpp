// The splash window runs its callback once shown and goes; the About dialog opens and closes.
#include "glue_fixture.h"

#include "ksmguig/help.h"

#include <gtest/gtest.h>

namespace {

int g_called = 0;

TEST(Splash, CallbackRunsOnceThenTheWindowGoes) {
    glue_test::start();
    EXPECT_EQ(g_splash(nullptr, "Kestrum"), 0);
    g_called = 0;
    ASSERT_EQ(g_splash([] { ++g_called; }, "Kestrum 7.1"), 1);
    EXPECT_TRUE(glue_test::wait_for([] { return g_called == 1; }));
    glue_test::pump(50);
    EXPECT_EQ(g_called, 1);
    EXPECT_EQ(glue_test::visible_windows("Kestrum"), 0);
    g_splash_close(); // nothing left to close
}

TEST(About, OpensOnceAndCloses) {
    glue_test::start();
    ASSERT_EQ(g_about(), 1);
    ASSERT_TRUE(
        glue_test::wait_for([] { return glue_test::visible_windows("About Kestrum") == 1; }));
    ASSERT_EQ(g_about(), 1); // the same dialog again
    glue_test::pump(20);
    EXPECT_EQ(glue_test::visible_windows("About Kestrum"), 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "About Kestrum")
            w->close();
    EXPECT_TRUE(
        glue_test::wait_for([] { return glue_test::visible_windows("About Kestrum") == 0; }));
}

} // namespace
