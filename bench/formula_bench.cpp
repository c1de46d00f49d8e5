// Parsing and printing a formula of over 10,000 nodes, and reading an algorithm of 2,000 layers,
// each beside the block text reader passing over the same bytes without building anything (the
// statements are lexed and checked for form only): the anchor a record reader cannot beat.
// Prints MB/s of both and their ratio, and the algorithm read beside a raster header of as many
// bytes read by the record readers: the goal is an algorithm read no slower per byte than a header.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "records/dshdr_read_state.h"

#include "bench_support.h"
#include "ratio_reporter.h"
// The spaces the record tests read their texts in.
#include "records_test_util.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// A formula of about `nodes` nodes: terms of inputs, numbers, operators and functions.
std::string make_formula(int nodes) {
    std::string t;
    int count = 0;
    for (int i = 0; count < nodes; ++i) {
        if (!t.empty())
            t += i % 3 == 0 ? " + " : i % 3 == 1 ? " - " : " * ";
        t += "MAX(I" + std::to_string(i % 7 + 1) + ", I" + std::to_string(i % 5 + 1) +
             " * 0.25) / (SIN(I1) + 2)";
        count += 12;
    }
    return t;
}

int count_nodes(const std::string &text) {
    ExprNode *tree = nullptr;
    char *message = string_to_expr(&tree, text.c_str());
    if (message != nullptr) {
        std::fprintf(stderr, "%s\n", message);
        safe_free(message);
        return 0;
    }
    int n = 0;
    walk_formula(
        tree, [](ExprNode *, void *c) { ++*static_cast<int *>(c); }, &n);
    free_ExprNode(tree);
    return n;
}

const std::string &formula_text() {
    static const std::string text = make_formula(11000);
    return text;
}

// The formula as the member of a block, for the block reader's pass over the same bytes.
const std::string &formula_block() {
    static const std::string text =
        "Formula Begin\n\tFormula = \"" + formula_text() + "\"\nFormula End\n";
    return text;
}

const std::string &algorithm_text() {
    static const std::string text = [] {
        std::string t = "Algorithm Begin\n\tVersion = \"7.1\"\n\tCoordinateSpace Begin\n"
                        "\t\tDatum = \"RAW\"\n\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n"
                        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX = 0\n"
                        "\t\tMetersY = 0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
                        "\t\tMetersX = 1000\n\t\tMetersY = 1000\n\tBottomRightCorner End\n"
                        "\tSurface Begin\n\t\tName = \"Layers\"\n\t\tColorMode = RGB\n";
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i);
            t += "\t\tStream Begin\n\t\t\tType = Red\n\t\t\tDescription = \"Layer " + n +
                 "\"\n\t\t\tDataset = \"/data/scene" + n +
                 ".kss\"\n\t\t\tSunAzimuth = 45:0:0.0\n\t\t\tStreamInput Begin\n"
                 "\t\t\t\tStreamInputID = 1\n\t\t\tStreamInput End\n"
                 "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID = 2\n\t\t\tStreamInput End\n"
                 "\t\t\tFormula Begin\n\t\t\t\tFormula = \"(I1 - I2) / (I1 + I2) * 100\"\n"
                 "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput = 1\n\t\t\t\t\tBandNumber = 4\n"
                 "\t\t\t\t\tBandId Begin\n\t\t\t\t\t\tValue = \"NIR\"\n\t\t\t\t\t\tUnits = \"um\"\n"
                 "\t\t\t\t\tBandId End\n\t\t\t\tFormulaArg End\n"
                 "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput = 2\n\t\t\t\t\tBandNumber = 3\n"
                 "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
                 "\t\t\tTransform Begin\n\t\t\t\tType = Linear\n\t\t\t\tMinimumInputValue = 0\n"
                 "\t\t\t\tMaximumInputValue = 255\n\t\t\t\tMinimumOutputValue = 0\n"
                 "\t\t\t\tMaximumOutputValue = 255\n\t\t\tTransform End\n\t\tStream End\n";
        }
        return t + "\tSurface End\nAlgorithm End\n";
    }();
    return text;
}

// A raster header of as many bytes, also of short statements in small blocks: band names and
// regions of a few points with their statistics.
const std::string &header_text() {
    static const std::string text = [] {
        std::string t = "RasterInfo Begin\n\tCellType = Unsigned8BitInteger\n\tNrOfLines = 1000\n"
                        "\tNrOfCellsPerLine = 1000\n\tNrOfBands = 2000\n";
        for (int i = 0; i < 2000; ++i)
            t += "\tBandId Begin\n\t\tValue = \"Band " + std::to_string(i) +
                 "\"\n\t\tUnits = \"um\"\n\tBandId End\n";
        for (int i = 0; t.size() < algorithm_text().size(); ++i) {
            const std::string n = std::to_string(i);
            t += "\tRegionInfo Begin\n\t\tType = Polygon\n\t\tRegionName = \"Region " + n +
                 "\"\n\t\tSubRegion = {\n\t\t\t0 0\n\t\t\t" + n + " 0\n\t\t\t" + n + " " + n +
                 "\n\t\t}\n\t\tStats Begin\n\t\t\tSubsampleRate = 1\n\t\t\tNumberOfBands = 1\n"
                 "\t\t\tMinimumValue = {\n\t\t\t\t0\n\t\t\t}\n\t\t\tMaximumValue = {\n\t\t\t\t" +
                 n + "\n\t\t\t}\n\t\tStats End\n\tRegionInfo End\n";
        }
        return t + "RasterInfo End\n";
    }();
    return text;
}

int read_raster(void *record, const char *path) {
    return eg_rasterinfo_spec_noalloc(static_cast<RasterInfo *>(record), path,
                                      &records_test::utm55_space);
}

// The block text reader alone: every statement of the top block lexed and checked for form.
void block_reader_pass(const std::string &text, const char *block, benchmark::State &state) {
    kss_mutex_on();
    int errors = 0;
    if (!KSS_init_lexer(KSS_LEX_MEMORY, &errors, nullptr, text.c_str()))
        state.SkipWithError("no lexer");
    rf_init_parser(block);
    if (!rf_skip_block())
        state.SkipWithError("the block did not read");
    rf_finalise_parser(errors);
    KSS_finalise_lexer();
    kss_mutex_off();
}

void BM_FormulaParsePrint(benchmark::State &state) {
    const std::string &text = formula_text();
    std::string printed(text.size() * 2, '\0');
    for (auto _ : state) {
        ExprNode *tree = nullptr;
        char *message = string_to_expr(&tree, text.c_str());
        if (message != nullptr) {
            state.SkipWithError(message);
            safe_free(message);
            return;
        }
        benchmark::DoNotOptimize(expr_to_string(printed.data(), printed.size(), tree, "I", nullptr,
                                                "R", nullptr, "D", nullptr, 0, nullptr));
        free_ExprNode(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["nodes"] = count_nodes(text);
}

void BM_BlockReaderOfFormula(benchmark::State &state) {
    for (auto _ : state)
        block_reader_pass(formula_block(), "Formula", state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * formula_block().size()));
}

int read_vds(Algorithm **a, const char *path) {
    return eg_vds_algorithm(a, path);
}

void BM_AlgorithmRead(benchmark::State &state) {
    const std::string &text = algorithm_text();
    for (auto _ : state) {
        Algorithm *a = nullptr;
        if (kestrum::eg_from_buffer_of<read_vds>(text.c_str(), &a) != 0)
            state.SkipWithError("the algorithm did not read");
        benchmark::DoNotOptimize(a);
        ef_algorithm(a);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_HeaderRead(benchmark::State &state) {
    KSS_set_dshdr_read_version("7.1");
    const std::string &text = header_text();
    for (auto _ : state) {
        RasterInfo info{};
        if (eg_from_buffer(text.c_str(), read_raster, &info) != 0)
            state.SkipWithError("the header did not read");
        benchmark::DoNotOptimize(info.regions);
        ef_rasterinfo_contents(&info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BlockReaderOfAlgorithm(benchmark::State &state) {
    for (auto _ : state)
        block_reader_pass(algorithm_text(), "Algorithm", state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * algorithm_text().size()));
}

// The time of a benchmark registered without arguments, whose run name is its own name.
double time_of(const kestrum_bench::RatioReporter &reporter, const std::string &name) {
    const auto found = reporter.times.find(name);
    return found == reporter.times.end() ? reporter.time_of(name) : found->second;
}

} // namespace

int main(int argc, char **argv) {
    // Algorithms load the installation's configuration when they are read.
    if (!kestrum_bench::use_installation_beside_benchmark()) {
        std::fprintf(stderr, "formula_bench: cannot find the installation tree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("formula/parse_print", BM_FormulaParsePrint)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("formula/block_reader", BM_BlockReaderOfFormula)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("algorithm/read", BM_AlgorithmRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("algorithm/block_reader", BM_BlockReaderOfAlgorithm)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("header/read", BM_HeaderRead)->Unit(benchmark::kMillisecond);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char *ours, *anchor;
        size_t bytes, anchor_bytes;
    } pairs[] = {
        {"formula/parse_print", "formula/block_reader", formula_text().size(),
         formula_block().size()},
        {"algorithm/read", "algorithm/block_reader", algorithm_text().size(),
         algorithm_text().size()},
        {"algorithm/read", "header/read", algorithm_text().size(), header_text().size()},
    };
    std::printf("\n%-20s %-22s %8s %11s %s\n", "work", "anchor", "MB/s", "anchor MB/s",
                "ours / anchor (per byte)");
    for (const Pair &p : pairs) {
        const double ours = time_of(reporter, p.ours), anchor = time_of(reporter, p.anchor);
        if (ours <= 0 || anchor <= 0)
            continue;
        // Times are per iteration in the reporter's unit (milliseconds).
        const double ours_mb = p.bytes / (ours / 1e3) / 1e6;
        const double anchor_mb = p.anchor_bytes / (anchor / 1e3) / 1e6;
        std::printf("%-20s %-22s %8.1f %11.1f %.2f\n", p.ours, p.anchor, ours_mb, anchor_mb,
                    ours_mb / anchor_mb);
    }
    benchmark::Shutdown();
    return 0;
}
