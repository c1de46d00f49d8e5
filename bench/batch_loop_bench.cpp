// The batch interpreter against CPython embedded in the same process: 10^5 passes of one loop
// (arithmetic, modulo, a comparison, FORMAT, number subscripts into a 100-element array, string
// plus number and a backward GOTO), the final values compared first. Prints "ratio python/ours",
// the median of seven back-to-back passes of both.
#include "ratio_reporter.h"

#include "batch.h"
#include "be_lexer.h"

#include <Python.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *const kScript = R"(# the benchmark loop
$k = 0
fill:
$arr[$k] = $k * 2
$k = $k + 1
IF $k < 100 THEN GOTO fill
$i = 0
$sum = 0
loop:
$sum = $sum + $arr[$i % 100] * 3 - 1
$f = FORMAT ($sum / 7) 2
$s = "v" + $i
$i = $i + 1
IF $i < 100000 THEN GOTO loop
EXIT 0 $f + " " + $s + " " + $sum
)";

// The same loop with the batch language's rules: FORMAT rounds half up and drops trailing
// zeros; a string plus a number writes the number with 10 decimals the same way.
const char *const kPython = R"(
import math
def fmt(x, d):
    t = "%.*f" % (d, math.floor(x * 10 ** d + 0.5) / 10 ** d)
    return t.rstrip("0").rstrip(".") if d and "." in t else t
def run():
    arr = {}
    k = 0
    while True:
        arr[str(k)] = k * 2
        k = k + 1
        if not k < 100:
            break
    i = 0
    total = 0
    while True:
        total = total + arr[str(int(math.fmod(i, 100)))] * 3 - 1
        f = fmt(total / 7, 2)
        s = "v" + fmt(i, 10)
        i = i + 1
        if not i < 100000:
            break
    return f + " " + s + " " + fmt(total, 10)
)";

std::string script_path;

std::string run_ours() {
    char name[] = "loop";
    char *argv[] = {name, nullptr};
    be_run_script(script_path.c_str(), 1, argv);
    std::string answer = be_run_exit_message() ? be_run_exit_message() : be_run_failure();
    be_run_release();
    return answer;
}

PyObject *python_run = nullptr;

std::string run_python() {
    PyObject *result = PyObject_CallNoArgs(python_run);
    if (!result) {
        PyErr_Print();
        return "python failed";
    }
    const char *text = PyUnicode_AsUTF8(result);
    std::string answer = text ? text : "";
    Py_DECREF(result);
    return answer;
}

void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_ours());
}

void BM_Python(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_python());
}

std::vector<double> pair_ratios;

void BM_Pairs(benchmark::State &state) {
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(run_ours());
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(run_python());
        const auto t2 = clock::now();
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        const double python = std::chrono::duration<double>(t2 - t1).count();
        if (ours > 0)
            pair_ratios.push_back(python / ours);
    }
}

} // namespace

int main(int argc, char **argv) {
    char dir[] = "/tmp/batch_loop_bench.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    script_path = std::string(dir) + "/loop.ksb";
    FILE *f = fopen(script_path.c_str(), "w");
    if (!f)
        return 1;
    fputs(kScript, f);
    fclose(f);

    Py_Initialize();
    PyObject *module = PyImport_AddModule("__main__");
    PyObject *globals = PyModule_GetDict(module);
    PyObject *defined = PyRun_String(kPython, Py_file_input, globals, globals);
    if (!defined) {
        PyErr_Print();
        return 1;
    }
    Py_DECREF(defined);
    python_run = PyDict_GetItemString(globals, "run");

    const std::string ours = run_ours(), python = run_python();
    std::printf("ours:   %s\npython: %s\n", ours.c_str(), python.c_str());
    if (ours != python) {
        std::fprintf(stderr, "batch_loop_bench: the final values differ\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("batch_loop/ours", BM_Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("batch_loop/python", BM_Python)->Unit(benchmark::kMillisecond);
    // The ratio: passes of ours and python back to back, so that both meet the same load on a
    // busy machine; the median of the passes' ratios.
    benchmark::RegisterBenchmark("batch_loop/pairs", BM_Pairs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!pair_ratios.empty()) {
        std::sort(pair_ratios.begin(), pair_ratios.end());
        std::printf("ratio python/ours = %.2f\n", pair_ratios[pair_ratios.size() / 2]);
    }
    benchmark::Shutdown();
    Py_Finalize();
    unlink(script_path.c_str());
    rmdir(dir);
    return 0;
}
