// The toolkit tests' shared fixture.
#include "kit_fixture.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace kit_test {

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
