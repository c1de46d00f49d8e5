// The handles of a selected monotone line of 100,000 vertices: made (ours each after the test
// for a handle already there, which finds none), then 100,000 pointer picks and rectangle searches,
// against Qt's QGraphicsScene (its BSP index) holding the same 8 x 8 squares and answering the same
// queries; the hits are compared. Prints "ratio qt/ours = X".
#include "annot_handles.h"
#include "ratio_reporter.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kVertices = 100000, kQueries = 100000;

// A monotone zig-zag line: 9 pixels a step to the right, rows of 3,000 vertices 20 pixels apart
// (no two handles within each other's squares, so none merge).
int vertex_x(int i) {
    return i % 3000 * 9;
}
int vertex_y(int i) {
    return i / 3000 * 20;
}

struct Query {
    int x, y; // the pick
    vrect r;  // the search
};

const std::vector<Query> &queries() {
    static std::vector<Query> q = [] {
        std::vector<Query> out;
        unsigned seed = 4321;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
        };
        for (int i = 0; i < kQueries; i++) {
            const int v = next(kVertices);
            out.push_back({vertex_x(v) + next(11) - 5, vertex_y(v) + next(11) - 5,
                           vrect{static_cast<short>(next(27000)), static_cast<short>(next(700)),
                                 static_cast<short>(next(64)), static_cast<short>(next(64))}});
        }
        return out;
    }();
    return q;
}

long ours_hits = 0, qt_hits = 0;

void BM_Ours(benchmark::State &st) {
    for (auto _ : st) {
        AnnotDataStruct s;
        s.tool_class = 1;
        for (int i = 0; i < kVertices; i++)
            if (!annot_handle_find_near(&s, vertex_x(i), vertex_y(i), ANNOT_HANDLE_VERTEX))
                annot_handle_add(&s, vertex_x(i), vertex_y(i), ANNOT_HANDLE_VERTEX,
                                 new VertexHandleData{nullptr, static_cast<int16_t>(i)});
        long hits = 0;
        for (const Query &q : queries()) {
            const vrect pick{static_cast<short>(q.x - 5), static_cast<short>(q.y - 5), 10, 10};
            hits += annot_handles_search(&s, &pick, 0, -1, 0);
            hits += annot_handles_search(&s, &q.r, 0, -1, 0);
        }
        ours_hits = hits;
        annot_drop_handles(&s);
    }
}

// Qt's scene: an item per handle, the same half-open squares asked as rectangles of centres.
void BM_Qt(benchmark::State &st) {
    for (auto _ : st) {
        QGraphicsScene scene;
        scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
        scene.setSceneRect(-16, -16, 27032, 720);
        for (int i = 0; i < kVertices; i++)
            scene.addRect(QRectF(vertex_x(i) - 4, vertex_y(i) - 4, 8, 8));
        QCoreApplication::processEvents(); // the scene indexes its new items from the event loop
        auto count = [&scene](double x, double y, double w, double h) {
            // Centres in [x, x + w) x [y, y + h): squares that meet the rectangle grown by 4.
            long n = 0;
            for (QGraphicsItem *it :
                 scene.items(QRectF(x - 4, y - 4, w + 8, h + 8), Qt::IntersectsItemBoundingRect)) {
                const QPointF c = it->boundingRect().center();
                n += x <= c.x() && c.x() < x + w && y <= c.y() && c.y() < y + h;
            }
            return n;
        };
        long hits = 0;
        for (const Query &q : queries()) {
            hits += count(q.x - 5, q.y - 5, 10, 10);
            hits += count(q.r.x, q.r.y, q.r.w, q.r.h);
        }
        qt_hits = hits;
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv); // the scene's items want an application
    benchmark::RegisterBenchmark("annot_handles", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("qt_scene", BM_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (ours_hits != qt_hits) {
        std::printf("hits differ: ours %ld, Qt %ld\n", ours_hits, qt_hits);
        return 1;
    }
    reporter.print_ratio("qt", "qt_scene", "annot_handles");
    benchmark::Shutdown();
    return 0;
}
