// Drawing and measuring 10,000 text objects (three lines each, six fonts, rotations and the three
// justifications) on a 1920 x 1080 off-screen image, against Qt's QPainter drawing the same
// strings in the same font files at the same sizes and transforms and measuring them with
// QFontMetricsF, in the same run. Prints both counts of painted pixels and "ratio qt/ours = X".
#include "annot_font.h"
#include "annot_state.h"
#include "annot_text.h"
#include "ratio_reporter.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/rovuzu.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kObjects = 10000;
// scene() picks a font with i % 6 and a word with next(8), so the sizes of these two arrays and
// those numbers go together.
const char *const kFonts[6] = {"Helvetica", "Helvetica-Bold",          "Times-Roman",
                               "Courier",   "NewCenturySchlbk-Italic", "Palatino-Roman"};
const char *const kWords[8] = {"Kestrum", "Map",   "Olinda", "Grid 500 m",
                               "Ag",      "North", "Scale",  "Legend"};

// One text as Qt draws it; the object made from the same values is its counterpart for the kit.
struct Item {
    double x, y, points, rotation;
    int font, just;
    std::string lines[3];
};

// items[i] and objects[i] describe the same text, so the two vectors must be filled together.
struct Scene {
    std::vector<Item> items;
    std::vector<VectorObject *> objects;
    std::map<int, QFont> fonts; // font index and size in points
};

// Shared by the scene, the kit's drawing and the font lookup; main() has to fill it before scene()
// is first called.
AnnotDataStruct g_state;
Algorithm *g_algorithm = nullptr;

Scene &scene() {
    static Scene *s = [] {
        auto *sc = new Scene;
        unsigned seed = 424242;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
        };
        for (int i = 0; i < kObjects; i++) {
            Item it;
            // Anchors keep 100 pixels from the edges: x is 100 to 1819 and y is 100 to 979.
            it.x = 100 + next(kWidth - 200);
            it.y = 100 + next(kHeight - 200);
            // One of 8, 10, 12, 14 and 16 points.
            it.points = 8 + next(5) * 2;
            // At least about a quarter of the texts are level, and the others are turned by whole
            // degrees.
            it.rotation = next(4) == 0 ? 0 : next(360);
            it.font = i % 6;
            it.just = next(3);
            for (std::string &l : it.lines)
                l = kWords[next(8)];
            VectorObject *o = nullptr;
            vs_text(&o, CoordSys_RAW, it.x, it.y, 1);
            for (int k = 0; k < 3; k++)
                vs_string(o, CoordSys_RAW, it.lines[k].c_str(), k > 0);
            // The object holds its font name on the heap, so the old name is freed before a strdup
            // copy takes its place.
            std::free(o->text.font);
            o->text.font = strdup(kFonts[it.font]);
            o->text.just = it.just;
            o->text.rotation = static_cast<float>(it.rotation);
            // Takes g_state as well, whose algorithm and page must already be set up.
            annot_text_set_size(&g_state, o, it.points);
            sc->items.push_back(it);
            sc->objects.push_back(o);
        }
        return sc;
    }();
    return *s;
}

// The Qt font of a text font name at a size: the file the kit draws it from, at the same pixel
// size.
QFont qt_font(int font, double points) {
    static std::map<std::pair<int, int>, QFont> cache;
    // The sizes are whole numbers, so the cast loses nothing. Six fonts in five sizes make at most
    // 30 entries, and the font files are not registered again for each of the 10,000 texts.
    const auto key = std::make_pair(font, static_cast<int>(points));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    // Leaves the font it selects in g_state.font. The caller must have drawing open on an image.
    annot_font_set_current(&g_state, kFonts[font], static_cast<float>(points));
    QFont q;
    if (vfont *f = g_state.font) {
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(vfontGetFile(f)));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A file that Qt cannot load gives no families, and the default family stays.
        if (!families.isEmpty())
            q = QFont(families.first());
        // The face name may be null, which std::string cannot be built from. The searches below
        // match lower case.
        const std::string face = vfontGetFaceName(f) ? vfontGetFaceName(f) : "";
        q.setBold(face.find("bold") != std::string::npos);
        q.setItalic(face.find("italic") != std::string::npos);
        q.setPointSize(vfontGetSize(f));
    }
    cache[key] = q;
    return q;
}

// Counts pixels darker than middle grey, so faint antialiased edges are left out. The cast needs
// an image with 32 bits a pixel.
long painted(const QImage &img) {
    long n = 0;
    for (int y = 0; y < img.height(); y++) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x++)
            if (qGray(row[x]) < 128)
                n++;
    }
    return n;
}

long g_ours_painted = 0, g_qt_painted = 0;

void BM_Ours(benchmark::State &state) {
    Scene &sc = scene();
    vimage *img = vimageCreate(kWidth, kHeight);
    long covered = 0;
    for (auto _ : state) {
        // Cleared in each pass, so the count taken afterwards is that of a single drawing.
        vimageFill(img, 255, 255, 255);
        vdrawBeginImage(img);
        vdrawSetColor(vcolorGetBlack());
        for (VectorObject *o : sc.objects) {
            vrect r{0, 0, 0, 0};
            annot_draw_text(&g_state, o, &r, 0);
            covered += r.w;
        }
        vdrawEnd();
    }
    benchmark::DoNotOptimize(covered);
    // Without an image the count stays 0.
    if (QImage *q = vimageGetQImage(img))
        g_ours_painted = painted(*q);
    vimageDestroy(img);
}

void BM_Qt(benchmark::State &state) {
    Scene &sc = scene();
    std::vector<QFont> fonts;
    // The kit sets a font only while it draws.
    vimage *scratch = vimageCreate(1, 1);
    vdrawBeginImage(scratch);
    // One font for each item, in item order, because the drawing loop uses one index for both.
    for (const Item &it : sc.items)
        fonts.push_back(qt_font(it.font, it.points));
    vdrawEnd();
    vimageDestroy(scratch);
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // One metrics object a font, made before the timing as the kit keeps its fonts.
    std::vector<QFontMetricsF> metrics;
    for (const QFont &f : fonts)
        metrics.emplace_back(f, &img);
    double covered = 0;
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        for (size_t i = 0; i < sc.items.size(); i++) {
            const Item &it = sc.items[i];
            p.setFont(fonts[i]);
            const QFontMetricsF &m = metrics[i];
            // Paired with restore(), or the shift and turn of each text would add to those of the
            // next.
            p.save();
            // Map y grows upwards and image y downwards, so y = 100 lands on row 980. Qt turns
            // clockwise for positive angles, so the rotation changes sign as well.
            p.translate(it.x, kHeight - it.y);
            p.rotate(-it.rotation);
            double line_y = 0;
            for (const std::string &l : it.lines) {
                const QString text = QString::fromLatin1(l.c_str());
                const double w = m.horizontalAdvance(text);
                const double x = it.just == 1 ? -w / 2 : it.just == 2 ? -w : 0;
                p.drawText(QPointF(x, line_y), text);
                // Not needed for the drawing; it is the measuring part of the work, and the sum
                // keeps it from being dropped.
                covered += m.boundingRect(text).width();
                line_y += m.height();
            }
            p.restore();
        }
    }
    benchmark::DoNotOptimize(covered);
    g_qt_painted = painted(img);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Has to be set before the toolkit starts; the value agrees with the DotsPerInch fields below,
    // so that point sizes give the same pixels.
    setenv("QT_FONT_DPI", "96", 0);
    static char name[] = "annot_text_bench";
    static char *args[] = {name, nullptr};
    vstartup(1, args);
    annot_font_table_init();
    ea_algorithm(&g_algorithm);
    df_coordspace_noalloc(&g_algorithm->coordspace);
    g_algorithm->coordspace.coordinate_type = CoordSys_RAW;
    // Map coordinates are the image's pixels.
    g_algorithm->TopLeftCorner = {0, double(kHeight), NAN};
    // 1920 map units over a page 1920 pixels wide, and 1080 over 1080, make one unit one pixel.
    g_algorithm->BottomRightCorner = {double(kWidth), 0, NAN};
    g_algorithm->AdjustedBottomRight = {double(kWidth), 0, NAN};
    g_algorithm->DotsPerInchAcross = g_algorithm->DotsPerInchDown = 96;
    g_algorithm->pagesize.PageHeight = 1;
    g_algorithm->pagesize.Scale = 1000;
    g_state.algorithm = g_algorithm;
    g_state.page_rect = {0, 0, kWidth, kHeight};
    // Made from the algorithm, so it comes after the coordinate space, corners and page are set.
    KSS_create_fake_dshdr(&g_state.dshdr, g_algorithm);
    // Comes last in the setup because it uses g_state, and before the benchmarks so that building
    // the texts is not timed.
    scene();
    benchmark::RegisterBenchmark("annot_text", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("qt_text", BM_Qt)->Unit(benchmark::kMillisecond)->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For comparison by eye; a difference does not change the exit code.
    std::printf("painted pixels: ours %ld qt %ld\n", g_ours_painted, g_qt_painted);
    reporter.print_ratio("qt", "qt_text", "annot_text");
    benchmark::Shutdown();
    return 0;
}
