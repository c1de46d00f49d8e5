// Loading a vector annotation file of 100,000 poly lines (1,000,000 vertices) through the loader
// thread and its batches into the editor of an off-screen image window, until the last object has
// its canvas item, against GDAL's library reading the same lines from GeoJSON (every feature's
// geometry and envelope), in the same process; the vertex sums are compared. Prints
// "ratio ogr/ours = X".
#include "annot_entry.h"
#include "annot_load.h"
#include "annot_state.h"
#include "bench_support.h"
#include "current_window.h"
#include "loadalg.h"
#include "records.h"
#include "startup.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/rovuzu.h"

#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One run loads 100,000 × 10 = 1,000,000 vertices; run() checks that total before it exits with 0.
constexpr int kLines = 100000, kVertices = 10, kRuns = 3;

// Set by main() before write_data(), read by both loaders, and deleted with its contents at the
// end of run().
std::string work;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Vertex i of line n: inside the window's 640 m by 480 m.
double vx(int n, int i) {
    // The largest value is at n % 600 = 599, i = 9: 500000 + 599 + 31.5 = 500630.5, left of the
    // 500640 edge.
    return 500000 + (n % 600) + i * 3.5;
}
double vy(int n, int i) {
    // Lines start one metre apart, 600 to a row, and odd vertices lie 7.25 higher. The last line,
    // n = 99999, is in row 166, so y stays at or below 5999733.25, inside 5999520 to 6000000.
    return 5999560 + (n / 600 % 400) + (i % 2) * 7.25;
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "w");
    // A short write counts as a failure too, so a truncated file cannot be timed.
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
    fclose(f);
}

void write_data() {
    const std::string space = "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= "
                              "\"NUTM55\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n";
    // 64 × 48 cells of 4 bytes make 12,288 bytes. The cell type and the line and cell counts in
    // the header below must change with this size, and 10 m cells give the 640 m by 480 m extent.
    std::string cells(64 * 48 * 4, '\0');
    write_text(work + "/ramp", cells);
    write_text(work + "/ramp.kss",
               "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
               "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= \"" +
                   work + "/ramp\"\n" + space +
                   "\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n"
                   "\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
                   "\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord "
                   "Begin\n\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n"
                   "\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n\tRasterInfo End\n"
                   "DatasetHeader End\n");
    const std::string corners =
        "\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n"
        "\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n";
    write_text(work + "/ramp.alg",
               "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"ramp\"\n" + space + corners +
                   "\tOutputWidth\t= 640\n\tSurface Begin\n\t\tName\t= \"ramp\"\n"
                   "\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n\t\t\tType\t= Pseudo\n"
                   "\t\t\tDataset\t= \"ramp.kss\"\n\t\t\tStreamInput Begin\n"
                   "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
                   "\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
                   "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n"
                   "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n"
                   "\tSurface End\nAlgorithm End\n");
    // Unlike the raster header, this one has no DataFile entry; the objects go into "lines", the
    // same path without the extension.
    write_text(work + "/lines.ksv",
               "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= None\n"
               "\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n" +
                   space +
                   "\tVectorInfo Begin\n\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n"
                   "\t\tExtents Begin\n\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 500000\n"
                   "\t\t\t\tNorthings\t= 6000000\n\t\t\tTopLeftCorner End\n"
                   "\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n"
                   "\t\t\t\tNorthings\t= 5999520\n\t\t\tBottomRightCorner End\n"
                   "\t\tExtents End\n\tVectorInfo End\nDatasetHeader End\n");
    std::string ksv, json = "{\"type\":\"FeatureCollection\",\"features\":[\n";
    // Starting capacities only, to spare most of the regrowth; the strings may still grow past
    // them.
    ksv.reserve(size_t{kLines} * 200);
    json.reserve(size_t{kLines} * 260);
    char buf[64];
    for (int n = 0; n < kLines; n++) {
        ksv += "poly(l" + std::to_string(n) + "," + std::to_string(kVertices) + ",[";
        json += n ? ",\n" : "";
        json += "{\"type\":\"Feature\",\"properties\":{\"name\":\"l" + std::to_string(n) +
                "\"},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        for (int i = 0; i < kVertices; i++) {
            // Seventeen significant digits bring a double back exactly, so both readers can get
            // the same coordinates. Two such numbers, the comma and the terminator fit in 64
            // bytes.
            snprintf(buf, sizeof buf, "%.17g,%.17g", vx(n, i), vy(n, i));
            // The same pair goes out flat here, as x,y,x,y, and as a bracketed [x,y] in the
            // GeoJSON.
            ksv += (i ? "," : "") + std::string(buf);
            json += (i ? ",[" : "[") + std::string(buf) + "]";
        }
        ksv += "],0,1,0,0,0,0,-1,-1,-1,0).\n";
        json += "]}}";
    }
    json += "\n]}\n";
    write_text(work + "/lines", ksv);
    write_text(work + "/lines.geojson", json);
}

// Filled by both loaders, so that a reader that drops or alters vertices shows up in the
// comparison.
struct Sums {
    long vertices = 0;
    double coordinates = 0;
};

// Pumps events until done() holds or the time runs out. It returns the same way in both cases, so
// the caller has to check the outcome itself.
void wait_events(double at_most_seconds, bool (*done)()) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!done() && seconds_since(t0) < at_most_seconds) {
        veventProcessFor(1);
        veventFlushProcessing();
    }
}

bool loaded() {
    const AnnotDataStruct *s = annot_state_of(current_dest);
    // Both tests are needed: nothing outstanding, and the full number of objects in the state. If
    // a line were lost the count would stay short, and the wait would run to its limit.
    return annot_load_outstanding() == 0 && s && s->object_count >= kLines;
}

// One load into the editor: seconds, and the sums of what the state holds.
double ours(Sums *sums) {
    // The editor emptied first, outside the time.
    AnnotDataStruct *s = annot_state_of(current_dest);
    // Objects left from the previous run would count towards kLines in loaded() and be added to
    // the sums again.
    annot_remove_all_objects(s);
    annot_free_objects(s);
    const auto t0 = std::chrono::steady_clock::now();
    // The objects arrive while events are processed, so the time has to include the wait that
    // follows.
    annot_load_file((work + "/lines.ksv").c_str(), 0);
    wait_events(600, &loaded);
    // The clock stops before the sums, which are a separate walk over the list; ogr() adds its
    // sums inside the timed loop.
    const double t = seconds_since(t0);
    *sums = {};
    // Reads o->poly without looking at the object's kind, which holds because the file contains
    // nothing but poly lines.
    for (const VectorObject *o = annot_state_of(current_dest)->first; o; o = o->next)
        for (int i = 0; i < o->poly.npts; i++) {
            sums->vertices++;
            sums->coordinates += o->poly.pts[i].x + o->poly.pts[i].y;
        }
    return t;
}

// Returns the seconds taken, or -1 when the file does not open or yields no geometry.
double ogr(Sums *sums) {
    const auto t0 = std::chrono::steady_clock::now();
    *sums = {};
    GDALDatasetH ds =
        GDALOpenEx((work + "/lines.geojson").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return -1;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    double envelope_sum = 0;
    // The caller owns each feature and must destroy it. The geometry belongs to the feature, so it
    // is used before that and not freed separately.
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            OGREnvelope e;
            OGR_G_GetEnvelope(g, &e);
            envelope_sum += e.MinX + e.MaxY;
            const int n = OGR_G_GetPointCount(g);
            for (int i = 0; i < n; i++) {
                sums->vertices++;
                sums->coordinates += OGR_G_GetX(g, i) + OGR_G_GetY(g, i);
            }
        }
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    // The generated coordinates are positive, so a zero sum means that no geometry was read. Using
    // the sum also keeps the envelope work from being dropped.
    if (envelope_sum == 0)
        return -1;
    return seconds_since(t0);
}

bool image_idle() {
    // Looks at no image state: it turns true on the 201st call, after 200 rounds of events in
    // wait_events(). The counter is not reset, so a second wait would end at once.
    static int calls = 0;
    return ++calls > 200;
}

// Called by shell_main() once startup is done. It does not return: the process ends here, with 1
// on a failure or a mismatch.
void run() {
    open_image_window_at(nullptr, 0, 0, 640, 480);
    load_file_into_window(nullptr, (work + "/ramp.alg").c_str(), 1, 0);
    wait_events(5, &image_idle);
    // An empty vector annotation layer, edited.
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    Surface *surface = a ? (a->current_surface ? a->current_surface : a->surfaces) : nullptr;
    Stream *layer = nullptr;
    if (!surface || df_stream(&layer, Stream_DynamicLink) != 0 || !layer) {
        fprintf(stderr, "no window\n");
        exit(1);
    }
    // Walks the links rather than the layers, so that an empty list and a filled one are extended
    // by the same assignment.
    Stream **at = &surface->streams;
    while (*at)
        at = &(*at)->next;
    *at = layer;
    layer->TurnedOff = 0;
    KSS_setup_annot_stream(layer, a, 0, 0);
    a->current_layer = layer;
    annot_open(current_dest, -1, -1, 0);
    // ours() uses the state without a null test, so a failed open has to stop here.
    if (!annot_state_of(current_dest)) {
        fprintf(stderr, "no annotation\n");
        exit(1);
    }
    // GDALOpenEx finds no driver for the GeoJSON file until the drivers are registered.
    GDALAllRegister();
    double best_ours = 1e300, best_ogr = 1e300;
    Sums a_sums, b_sums;
    // The two loaders alternate, so a change in the machine's load tends to touch both; the best
    // time of each is kept.
    for (int r = 0; r < kRuns; r++) {
        const double mine = ours(&a_sums);
        best_ours = std::min(best_ours, mine);
        const double t = ogr(&b_sums);
        printf("run %d: ours %.3f s, ogr %.3f s\n", r + 1, mine, t);
        // Tested before the minimum is taken, or the -1 would become the best time.
        if (t < 0) {
            fprintf(stderr, "GDAL could not read the lines\n");
            exit(1);
        }
        best_ogr = std::min(best_ogr, t);
    }
    // The tolerance is relative: the sums are about 6.5e12, so 1e-9 of that allows a difference of
    // about 6,500, far less than one lost vertex would make.
    const bool equal =
        a_sums.vertices == b_sums.vertices &&
        std::abs(a_sums.coordinates - b_sums.coordinates) <= 1e-9 * std::abs(b_sums.coordinates);
    printf("load %d lines of %d vertices: ours %.3f s, ogr %.3f s\n", kLines, kVertices, best_ours,
           best_ogr);
    printf("vertices: ours %ld ogr %ld, coordinate sums %.17g %.17g: %s\n", a_sums.vertices,
           b_sums.vertices, a_sums.coordinates, b_sums.coordinates, equal ? "equal" : "DIFFERENT");
    printf("ratio ogr/ours = %.3f\n", best_ogr / best_ours);
    // _Exit() flushes no streams and runs no destructors or exit handlers, so the output and the
    // scratch directory have to be dealt with before it.
    fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    _Exit(equal && a_sums.vertices == long{kLines} * kVertices ? 0 : 1);
}

} // namespace

int main(int argc, char **argv) {
    // The zero keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    work = kestrum_bench::scratch_directory("annot_load_bench");
    // The files must exist before shell_main(), which calls run() from within.
    write_data();
    ShellOptions options;
    options.probe = true;
    options.after_startup = &run;
    return shell_main(argc, argv, options);
}
