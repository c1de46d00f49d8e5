#pragma once
// What the GUI glue library's tests share: the toolkit started once through the library's own
// start-up, waits on the event loop, a private preference store per test.
#include "glue_internal.h"
#include "kestrum/platform/memory.h"
#include "kit_fixture.h"
#include "ksmguig/ksmguig.h"
#include "notices_internal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// The toolkit's Qt widget of an object (kept out of the toolkit's public headers).
QWidget *rovuzu_widget_of(vobject *obj);

namespace glue_test {

// Starts the toolkit as a program of the suite does (once per test program).
inline void start() {
    static bool started = [] {
        static char name[] = "ksmguig_test";
        static char *argv[] = {name, nullptr};
        int pargc = 0, kargc = 0;
        char **pargv = nullptr, **kargv = nullptr;
        g_separate_zudere_args(1, argv, &pargc, &pargv, &kargc, &kargv);
        g_vstartup_intern(kargc, kargv);
        return true;
    }();
    (void)started;
}

// Runs the event loop until `done` holds or `ms` milliseconds have passed (a minute unless told);
// returns done().
inline bool wait_for(const std::function<bool()> &done, int ms = 60000) {
    start();
    return kit_test::wait_for(done, ms);
}

// Runs the event loop for a while.
inline void pump(int ms) {
    wait_for([] { return false; }, ms);
}

// The notices shown while an instance lives.
class NoticeLog {
  public:
    NoticeLog() {
        texts().clear();
        ksmguig::set_notice_observer([](const char *t) { texts().push_back(t); });
    }
    ~NoticeLog() { ksmguig::set_notice_observer(nullptr); }
    NoticeLog(const NoticeLog &) = delete;
    NoticeLog &operator=(const NoticeLog &) = delete;
    static std::vector<std::string> &texts() {
        static std::vector<std::string> t;
        return t;
    }
};

// A preference store of the test's own.
class PrivateStore {
  public:
    PrivateStore() : guard_("KSM_REGISTRY_DIR", dir_.path().c_str()) {}
    const std::string &path() const { return dir_.path(); }

  private:
    kestrum_test::TempDir dir_;
    kestrum_test::EnvGuard guard_;
};

// The visible top-level windows of the toolkit titled `title`.
inline int visible_windows(const char *title) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title))
            ++n;
    return n;
}

// The notice window showing a text, or null.
inline QWidget *notice_showing(const std::string &text) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != QString::fromUtf8(g_get_title()))
            continue;
        for (QObject *c : w->findChildren<QObject *>())
            if (c->property("text").toString().toStdString() == text)
                return w;
    }
    return nullptr;
}

// Presses a visible button of the notice showing a text, as the user would.
inline void press(const std::string &text, const char *label) {
    QWidget *w = notice_showing(text);
    if (!w) {
        ADD_FAILURE() << "no notice showing " << text;
        return;
    }
    for (QWidget *b : w->findChildren<QWidget *>())
        if (b->isVisible() && b->property("text").toString() == label) {
            QMetaObject::invokeMethod(b, "click");
            return;
        }
    ADD_FAILURE() << "no button " << label << " on " << text;
}

} // namespace glue_test
