// Opening and closing the save-as dialog through the window toolkit (its template in the
// library's bundle, cloned, opened and shown, then closed and destroyed) against Qt's own
// Designer route in the same run: uic's setupUi of the same .ui file on a QDialog, shown,
// hidden and deleted. Prints "ratio qt/ours = X" (Qt's time over ours: 1 is as fast as Qt).
#include "ksmguig/icons.h"
#include "ksmguig/startup.h"
#include "rovuzu/rovuzu.h"
#include "ui_save_as_ds_dialog.h"

#include <QApplication>
#include <QDialog>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void start() {
    static bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "kit_dialog_bench";
        static char *argv[] = {name, nullptr};
        g_vstartup_intern(1, argv);
        g_ksmguig_init();
        return true;
    }();
    (void)started;
}

vresource *bundle() {
    static vresource *b = vresourceOpenBundle("ksmguig");
    return b;
}

// Seconds per open and close through the toolkit.
double ours(int n) {
    vresource *templ = vresourceGet(bundle(), "save_as_ds_dialog");
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) {
        vdialog *d = vdialogLoad(templ);
        vdialogOpen(d);
        QApplication::processEvents();
        vdialogClose(d);
        vdialogDestroy(d);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

// Seconds per open and close of the same file through uic.
double qt(int n) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) {
        auto *d = new QDialog;
        Ui::save_as_ds_dialog ui;
        ui.setupUi(d);
        d->show();
        QApplication::processEvents();
        d->hide();
        delete d;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_SaveAsOpenClose(benchmark::State &state) {
    start();
    ours(3); // first loads: fonts, styles and classes
    qt(3);
    double kit = 0, uic = 0;
    for (auto _ : state) {
        kit += ours(20);
        uic += qt(20);
    }
    double ratio = uic / kit;
    state.counters["ours_ms"] = 1000 * kit / double(state.iterations());
    state.counters["qt_ms"] = 1000 * uic / double(state.iterations());
    state.counters["ratio"] = ratio;
    std::printf("ratio qt/ours = %.2f\n", ratio);
}
BENCHMARK(BM_SaveAsOpenClose)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
