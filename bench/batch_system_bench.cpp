// SYSTEM against popen in the same process: the output of cat of a 100 MB file captured, the
// same file written by dd in blocks of 4 KiB (a program that writes in small pieces), and 200
// runs of true, each through a one-statement script run by the batch runner; the outputs are
// compared first. Prints "capture: ratio popen/ours", "small writes: ratio popen/ours" and
// "short commands: ratio popen/ours".
#include "ratio_reporter.h"

#include "batch.h"
#include "be_values.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string dir, data_path, cat_script, dd_script, true_script;
constexpr int kShortRuns = 200;

// Opened in binary mode so the bytes on disk are exactly those of text, which the outputs are
// later compared with.
void write(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        exit(1);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The script's $SYS_STDOUT after one run of it.
std::string run_ours(const std::string &script) {
    char name[] = "system";
    char *argv[] = {name, nullptr};
    be_run_script(script.c_str(), 1, argv);
    const BeValue *out = be_var_get("$SYS_STDOUT");
    // The text is copied before be_run_release, since the variable belongs to the run. It is taken
    // up to the first zero byte, which suits the test data of letters and newlines. A missing
    // variable or null text gives an empty string.
    std::string answer = out && out->v.text ? out->v.text : "";
    be_run_release();
    return answer;
}

// Both sides build their command here, so they run the same dd with the same block size.
// status=none keeps dd's transfer statistics off standard error.
std::string dd_command() {
    return "dd if=" + data_path + " bs=4096 status=none";
}

// Reads until fread returns 0, appending only the n bytes it got, since the last piece is usually
// short. pclose then waits for the command to end, so its whole life is within the time measured.
std::string run_popen(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return "";
    std::string answer;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        answer.append(buf, n);
    pclose(p);
    return answer;
}

// Times the whole script run, from reading the script to releasing the run, and not the command
// alone.
void BM_CaptureOurs(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_ours(cat_script).size());
}

void BM_CapturePopen(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_popen("cat " + data_path).size());
}

// At 4096 bytes a block, the 104,857,600 bytes arrive in 25,600 writes, so the cost of many small
// reads weighs more here than with cat.
void BM_SmallOurs(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_ours(dd_script).size());
}

void BM_SmallPopen(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_popen(dd_command()).size());
}

// One iteration is 200 runs, so the reported time is for the batch. BM_ShortPopen does the same
// number, which keeps the ratio per command.
void BM_ShortOurs(benchmark::State &state) {
    for (auto _ : state)
        for (int i = 0; i < kShortRuns; i++)
            benchmark::DoNotOptimize(run_ours(true_script));
}

void BM_ShortPopen(benchmark::State &state) {
    for (auto _ : state)
        for (int i = 0; i < kShortRuns; i++)
            benchmark::DoNotOptimize(run_popen("true"));
}

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/batch_system_bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    dir = tmpl;
    data_path = dir + "/data";
    std::string data(100 << 20, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>('a' + i % 26);
    // Puts a newline at offsets 80, 161, 242 and so on, making lines of 80 letters. The last line
    // is 22 letters with no newline, so a capture that added or dropped a final newline would fail
    // the comparison.
    for (size_t i = 80; i < data.size(); i += 81)
        data[i] = '\n';
    write(data_path, data);
    cat_script = dir + "/cat.ksb";
    dd_script = dir + "/dd.ksb";
    true_script = dir + "/true.ksb";
    // The commands name data_path, which therefore has to be set before the scripts are written.
    write(dd_script, "SYSTEM \"" + dd_command() + "\"\n");
    write(cat_script, "SYSTEM \"cat " + data_path + "\"\n");
    write(true_script, "SYSTEM \"true\"\n");

    const std::string ours = run_ours(cat_script), theirs = run_popen("cat " + data_path);
    // The large outputs are compared with the data itself, so two captures that went wrong in the
    // same way would still be caught. true prints nothing, so its two results are compared with
    // each other.
    if (ours != data || theirs != data || run_ours(dd_script) != data ||
        run_popen(dd_command()) != data || run_ours(true_script) != run_popen("true")) {
        fprintf(stderr, "batch_system_bench: the outputs differ\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("capture/ours", BM_CaptureOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture/popen", BM_CapturePopen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("small/ours", BM_SmallOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("small/popen", BM_SmallPopen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("short/ours", BM_ShortOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("short/popen", BM_ShortPopen)->Unit(benchmark::kMillisecond);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto time_of = [&](const char *name) {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? reporter.time_of(name) : found->second;
    };
    const double co = time_of("capture/ours"), cp = time_of("capture/popen");
    const double mo = time_of("small/ours"), mp = time_of("small/popen");
    const double so = time_of("short/ours"), sp = time_of("short/popen");
    // Each pair is printed on its own, so a missing time for one, for example under a benchmark
    // filter, does not hold back the others.
    if (co > 0 && cp > 0)
        printf("capture: ratio popen/ours = %.2f\n", cp / co);
    if (mo > 0 && mp > 0)
        printf("small writes: ratio popen/ours = %.2f\n", mp / mo);
    if (so > 0 && sp > 0)
        printf("short commands: ratio popen/ours = %.2f\n", sp / so);
    benchmark::Shutdown();
    // The files go first because rmdir works only on an empty directory.
    unlink(data_path.c_str());
    unlink(cat_script.c_str());
    unlink(dd_script.c_str());
    unlink(true_script.c_str());
    rmdir(dir.c_str());
    return 0;
}
