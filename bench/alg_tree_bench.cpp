// The algorithm window's tree of a 2,000-layer, 50-surface algorithm: its rows rebuilt from the
// algorithm and every row painted, a view's height at a time, into a 500-pixel-wide image, against
// Qt's QTreeView showing a QStandardItemModel of the same labels and icons (the tree's own PNG
// files), rebuilt from the same algorithm, expanded, and rendered page by page into images of the
// same size, in the same run. Prints "ratio qt/ours = X" (Qt's time over ours: above 1 is faster
// than Qt).
#include "algtree.h"

#include "kestrum/records/algorithm.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSurfaces = 50;
constexpr int kLayersPerSurface = 40;
constexpr int kViewHeight = 600;

// Surfaces of three colour modes in turn, each of 40 layers of the ten raster types in turn, every
// seventh turned off; every surface expanded.
Algorithm *make_algorithm() {
    Algorithm *a = nullptr;
    if (ea_algorithm(&a) != 0)
        std::abort();
    Surface *last_surface = nullptr;
    int number = 0;
    for (int s = 0; s < kSurfaces; s++) {
        Surface *surface = nullptr;
        if (df_surface(&surface) != 0)
            std::abort();
        ef_stream(surface->streams);
        surface->streams = nullptr;
        surface->current = 1;
        surface->ColorMode = 2 + s % 3;
        free(surface->Name);
        surface->Name = strdup(("Surface " + std::to_string(s + 1)).c_str());
        Stream *last = nullptr;
        for (int k = 0; k < kLayersPerSurface; k++, number++) {
            Stream *l = nullptr;
            if (ea_stream(&l) != 0)
                std::abort();
            l->Type = 2 + number % 10;
            l->TurnedOff = number % 7 == 0;
            l->Description = strdup(("Layer " + std::to_string(number + 1)).c_str());
            l->previous = last;
            (last ? last->next : surface->streams) = l;
            last = l;
        }
        surface->previous = last_surface;
        (last_surface ? last_surface->next : a->surfaces) = surface;
        last_surface = surface;
    }
    a->current_surface = a->surfaces;
    a->current_layer = a->surfaces->streams;
    return a;
}

struct Fixture {
    Algorithm *algorithm = nullptr;
    int row_height = 25;
};

Fixture &fixture() {
    static Fixture f = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        g_get_preferences_init(vresourceGetCompiledIn("g_kestrum"));
        static char name[] = "alg_tree_bench";
        static char *argv[] = {name, nullptr};
        g_vstartup_intern(1, argv);
        g_ksmguig_init();
        algtree_set_icons(algtree_load_icons());
        Fixture made;
        made.algorithm = make_algorithm();
        made.row_height = algtree_row_height(vfontGetDefault());
        return made;
    }();
    return f;
}

// Seconds per rebuild and paint of every row through the algorithm tree.
double ours(int n) {
    Fixture &f = fixture();
    const int per_page = kViewHeight / f.row_height;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; k++) {
        AlgTreeList *list = algtree_create_list(f.algorithm);
        const int rows = static_cast<int>(list->rows.size());
        for (int first = 0; first < rows; first += per_page) {
            AlgTreeList page;
            page.rows.assign(list->rows.begin() + first,
                             list->rows.begin() + std::min(rows, first + per_page));
            vimage *img = algtree_paint(&page, f.row_height, f.algorithm);
            vimageDestroy(img);
        }
        algtree_destroy_list(list);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

// Rows of the tree's height.
class RowHeight : public QStyledItemDelegate {
  public:
    explicit RowHeight(int h) : height(h) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height};
    }
    int height;
};

struct QtTree {
    QIcon layer[13], inactive[13], surface, surface_off;
    QStandardItemModel model;
    QTreeView view;
    RowHeight delegate;
    explicit QtTree(int row_height) : delegate(row_height) {
        static const char *const kFiles[13] = {
            "none", "unknown", "red",    "green",        "blue",           "hue", "sat",
            "int",  "pseudo",  "height", "classdisplay", "classification", "link"};
        const std::string dir = KESTRUM_TREE_ICONS;
        for (int t = 0; t < 13; t++) {
            layer[t] = QIcon(QString::fromStdString(dir + "/" + kFiles[t] + ".png"));
            inactive[t] = QIcon(QString::fromStdString(dir + "/" + kFiles[t] + "_inactive.png"));
        }
        surface = QIcon(QString::fromStdString(dir + "/surface.png"));
        surface_off = QIcon(QString::fromStdString(dir + "/surface_inactive.png"));
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setHeaderHidden(true);
        view.setUniformRowHeights(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view.setIconSize(QSize(16, 16));
        view.resize(kAlgTreeColumnWidth, kViewHeight);
    }
};

const char *mode_prefix(int mode) {
    return mode == 2 ? "[RGB]: " : mode == 3 ? "[HSI]: " : mode == 4 ? "[Ps]: " : "[NONE]: ";
}

// Seconds per rebuild of the model from the algorithm and render of every page of the view.
double qt(QtTree &t, int n) {
    const Algorithm *a = fixture().algorithm;
    const int per_page = kViewHeight / fixture().row_height;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; k++) {
        t.model.clear();
        int rows = 0;
        for (const Surface *s = a->surfaces; s; s = s->next, rows++) {
            auto *item = new QStandardItem(s->TurnedOff ? t.surface_off : t.surface,
                                           QString(mode_prefix(s->ColorMode)) + s->Name);
            const Stream *last = s->streams;
            while (last && last->next)
                last = last->next;
            for (const Stream *l = last; l; l = l->previous, rows++)
                item->appendRow(new QStandardItem(l->TurnedOff ? t.inactive[l->Type % 13]
                                                               : t.layer[l->Type % 13],
                                                  QString(l->Description)));
            t.model.appendRow(item);
        }
        t.view.expandAll();
        for (int first = 0; first < rows; first += per_page) {
            t.view.verticalScrollBar()->setValue(first);
            QImage img(kAlgTreeColumnWidth, kViewHeight, QImage::Format_RGB32);
            img.fill(Qt::white);
            t.view.render(&img);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_AlgTreeRebuildAndPaint(benchmark::State &state) {
    fixture();
    QtTree tree(fixture().row_height);
    ours(1); // first use: fonts and images
    qt(tree, 1);
    double kit = 0, qt_time = 0;
    for (auto _ : state) {
        kit += ours(3);
        qt_time += qt(tree, 3);
    }
    const double ratio = qt_time / kit;
    state.counters["ours_ms"] = 1000 * kit / double(state.iterations());
    state.counters["qt_ms"] = 1000 * qt_time / double(state.iterations());
    state.counters["ratio"] = ratio;
    std::printf("ratio qt/ours = %.2f\n", ratio);
}

} // namespace

BENCHMARK(BM_AlgTreeRebuildAndPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
