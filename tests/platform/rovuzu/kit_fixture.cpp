// The toolkit tests' shared fixture.
#include "kit_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

// The toolkit object behind a widget (kit_qt.h; the glue's tests do not see that folder).
vobject *rovuzu_object_of(QWidget *w);

namespace kit_test {
namespace {

// Every test starts with no window shown: what a test left open is closed after it, through the
// toolkit for its own windows, so that the tests of one program pass run together as they do
// one by one.
class CloseLeftWindows : public testing::EmptyTestEventListener {
    // A death test runs in a fresh start of the program: a fork would carry the toolkit's threads
    // and the state the tests before it left into the child (and into the leak check at its exit).
    void OnTestProgramStart(const testing::UnitTest &) override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void OnTestEnd(const testing::TestInfo &) override {
        if (!QApplication::instance())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto *win = dynamic_cast<vwindow *>(rovuzu_object_of(w)))
                vwindowClose(win);
            else
                w->hide();
        }
    }
};

[[maybe_unused]] const bool listening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CloseLeftWindows);
    return true;
}();

} // namespace

void start() {
    static char name[] = "platform_rovuzu_test";
    static char *argv[] = {name, nullptr};
    vstartup(1, argv);
}

vresource *bundle() {
    static vresource *b = [] {
        const char *home = std::getenv("KESTRUM");
        return vresourceOpenFile((std::string(home ? home : ".") + "/bin/lib/kit_test.vr").c_str());
    }();
    return b;
}

bool wait_for(const std::function<bool()> &done, int ms) {
    start();
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.setSingleShot(true);
    limit.start(ms);
    if (!done())
        loop.exec();
    return done();
}

vdialogItem *item(vdialog *d, const char *tag) {
    return vcontainerFindItemRecursive(vdialogGetItemList(d), vnameInternGlobal(tag));
}

} // namespace kit_test
