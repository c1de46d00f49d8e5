// Drawing 20,000 labelled marks through the kit on a 1600 x 1200 off-screen image, as the GCP
// editor draws its control points: each a cross stroked in black 6 pixels wide, stroked again in
// its state colour, and its name measured and shown beside it, all inside a clip. The anchor is
// Qt's painter drawing the same crosses and names with the same pens in the same font, with
// QFontMetricsF measuring the names, in the same run. Prints both counts of painted pixels (and
// fails when they differ) and "ratio qt/ours = X".
#include "ratio_reporter.h"

#include "rovuzu/rovuzu.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600, kHeight = 1200, kMarks = 20000;
constexpr const char *kFont = "family:DejaVu Sans-size:10";

struct Mark {
    int x, y;  // y up, as the kit draws
    int state; // 0 off (red), 1 on (white), 2 locked (green)
    std::string name;
};

const std::vector<Mark> &marks() {
    static const std::vector<Mark> m = [] {
        std::vector<Mark> v;
        unsigned seed = 97531;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
        };
        for (int i = 0; i < kMarks; ++i)
            v.push_back(
                {10 + next(kWidth - 60), 10 + next(kHeight - 20), next(3), std::to_string(i + 1)});
        return v;
    }();
    return m;
}

void state_rgb(int state, int *r, int *g, int *b) {
    *r = state == 2 ? 0 : 0xffff;
    *g = state == 0 ? 0 : 0xffff;
    *b = state == 1 ? 0xffff : 0;
}

long painted(const QImage &img) {
    long n = 0;
    for (int y = 0; y < img.height(); y++) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x++)
            n += qRed(row[x]) != 128 || qGreen(row[x]) != 128 || qBlue(row[x]) != 128;
    }
    return n;
}

long g_ours_painted = 0, g_qt_painted = 0;

void BM_Ours(benchmark::State &state) {
    vfont *font = vfontFindScribed(kFont);
    vimage *img = vimageCreate(kWidth, kHeight);
    const vrect clip{0, 0, kWidth, kHeight};
    long measured = 0;
    for (auto _ : state) {
        vimageFill(img, 128, 128, 128);
        vdrawBeginImage(img);
        vdrawGSave();
        vdrawRectClip(&clip);
        vdrawSetFont(font);
        vdrawSetFunction(vdrawFUNC_COPY);
        for (const Mark &m : marks()) {
            measured += vfontStringWidth(font, m.name.c_str());
            auto cross = [&] {
                vdrawNewPath();
                vdrawMoveTo(m.x - 5, m.y - 5);
                vdrawLineTo(m.x + 5, m.y + 5);
                vdrawMoveTo(m.x + 5, m.y - 5);
                vdrawLineTo(m.x - 5, m.y + 5);
            };
            vdrawGSave();
            vdrawSetRGBColor(0, 0, 0);
            vdrawFSetLineWidth(6);
            cross();
            vdrawStroke();
            vdrawGRestore();
            int r, g, b;
            state_rgb(m.state, &r, &g, &b);
            vdrawSetRGBColor(r, g, b);
            vdrawSetLineWidth(2);
            cross();
            vdrawStroke();
            vdrawMoveTo(m.x + 7, m.y + 2);
            vdrawShow(m.name.c_str());
        }
        vdrawGRestore();
        vdrawEnd();
    }
    benchmark::DoNotOptimize(measured);
    if (QImage *q = vimageGetQImage(img))
        g_ours_painted = painted(*q);
    vimageDestroy(img);
}

void BM_Qt(benchmark::State &state) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(font, &img);
    std::vector<QString> names;
    for (const Mark &m : marks())
        names.push_back(QString::fromLatin1(m.name.c_str()));
    double measured = 0;
    for (auto _ : state) {
        img.fill(QColor(128, 128, 128));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setClipRect(0, 0, kWidth, kHeight);
        p.setFont(font);
        for (size_t i = 0; i < names.size(); ++i) {
            const Mark &m = marks()[i];
            measured += metrics.horizontalAdvance(names[i]);
            const double x = m.x + 0.5, y = kHeight - m.y - 0.5;
            QPainterPath cross;
            cross.moveTo(x - 5, y + 5);
            cross.lineTo(x + 5, y - 5);
            cross.moveTo(x + 5, y + 5);
            cross.lineTo(x - 5, y - 5);
            QPen pen(Qt::black, 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            p.strokePath(cross, pen);
            int r, g, b;
            state_rgb(m.state, &r, &g, &b);
            pen.setColor(QColor(r >> 8, g >> 8, b >> 8));
            pen.setWidth(2);
            p.setPen(pen);
            p.strokePath(cross, pen);
            p.drawText(QPointF(m.x + 7, kHeight - m.y - 2), names[i]);
        }
    }
    benchmark::DoNotOptimize(measured);
    g_qt_painted = painted(img);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QT_FONT_DPI", "96", 0);
    static char name[] = "kit_marks_bench";
    static char *args[] = {name, nullptr};
    vstartup(1, args);
    marks();
    benchmark::RegisterBenchmark("kit_marks", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("qt_marks", BM_Qt)->Unit(benchmark::kMillisecond)->Iterations(10);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("painted pixels: ours %ld qt %ld\n", g_ours_painted, g_qt_painted);
    if (g_ours_painted != g_qt_painted)
        return 1; // the two did not draw the same marks
    reporter.print_ratio("qt", "qt_marks", "kit_marks");
    benchmark::Shutdown();
    return 0;
}
