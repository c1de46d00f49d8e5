// The file chooser's listing rule against Qt's directory listing: a type-10 record on its
// "All Supported Files " filter (the Kestrum dataset and algorithm extensions and 20 translator
// extensions) lists a directory of 10,000 files and 20 sub-directories, directories first and
// then by name without regard to case; QDir::entryList does the same with the same extensions
// as case-insensitive name filters. Prints the ratio of QDir's time to ours.
#include "chsr_rules.h"
#include "ratio_reporter.h"

#include <QDir>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fills a temporary directory once, then times two ways of listing it with the same extensions.
// Both benchmarks share the Fixture that fixture() builds on first use. BM_Ours leaves its entry
// count in expected, and BM_QDir stops the program if its own count differs, so the order of
// registration in main matters.
constexpr int kFiles = 10000;

const char *const kTranslators[20] = {".tif", ".tiff", ".img", ".jp2", ".ecw", ".sid", ".ntf",
                                      ".dem", ".bil",  ".bsq", ".bip", ".hdf", ".nc",  ".png",
                                      ".jpg", ".bmp",  ".gif", ".pix", ".rst", ".asc"};
// Names in the directory: about half carry an extension of the list, in mixed case.
const char *const kOthers[6] = {".txt", ".aux", ".ovr", ".xml", ".bak", ".log"};

// Owns the directory on disk and the filters inside record; the destructor gives up both.
struct Fixture {
    std::string dir;
    g_chsr_info record{};
    QStringList filters;
    std::size_t expected = 0;

    Fixture() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/chsrbenchXXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        for (int k = 0; k < kFiles; ++k) {
            // Odd numbers take a listed extension and even ones an unlisted one, so 5000 of the
            // 10000 files should pass the filter.
            std::string ext = k % 2 ? kTranslators[k % 20] : kOthers[k % 6];
            // Every seventh extension is put in upper case, as in file7.DEM, so a listing that
            // minded case would lose entries.
            if (k % 7 == 0)
                for (char &c : ext)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            const std::string name = dir + "/file" + std::to_string(k) + ext;
            int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd < 0)
                std::abort();
            // The files stay empty, as only names matter here. Closing each at once avoids running
            // out of descriptors.
            close(fd);
        }
        for (int k = 0; k < 20; ++k)
            mkdir((dir + "/sub" + std::to_string(k)).c_str(), 0700);

        record.type = 10;
        record.open_mode = 1;
        ksmguig::chsr_add_pair(&record, ".kss", "Kestrum Raster Dataset ");
        ksmguig::chsr_add_pair(&record, ".alg", "Kestrum Algorithm ");
        for (int k = 0; k < 20; ++k) {
            const std::string description = "Translator " + std::to_string(k) + " ";
            ksmguig::chsr_add_pair(&record, kTranslators[k], description.c_str());
        }
        ksmguig::chsr_add_pair(&record, "*.*", "All Files ");
        // Follows the last chsr_add_pair, and the combined filter is then made current by its
        // description, trailing space included.
        ksmguig::chsr_add_all_supported(&record);
        const char *all[] = {".all files", nullptr};
        ksmguig::chsr_set_current(&record, all, "All Supported Files ");
        filters << "*.kss"
                << "*.alg";
        // Qt matches name filters without regard to case unless QDir::CaseSensitive is given, so
        // "*.dem" also finds file7.DEM.
        for (const char *t : kTranslators)
            filters << QString("*") + t;
    }
    ~Fixture() {
        ksmguig::chsr_free_filters(&record);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

// Built on the first call, which comes from outside the timed loops, and destroyed at normal
// program exit.
Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_Ours(benchmark::State &state) {
    Fixture &f = fixture();
    std::vector<ksmguig::ChsrEntry> out;
    for (auto _ : state) {
        if (!ksmguig::chsr_list_directory(&f.record, f.dir.c_str(), out))
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    // Kept for BM_QDir to compare with; taken after the loop, so it costs no measured time.
    f.expected = out.size();
    state.counters["entries"] = double(out.size());
}

void BM_QDir(benchmark::State &state) {
    Fixture &f = fixture();
    QStringList list;
    for (auto _ : state) {
        // A new QDir in each pass makes Qt read the directory again, where a kept object could
        // answer from its cached listing.
        QDir d(QString::fromStdString(f.dir));
        // AllDirs lists directories whatever the name filters say, so the 20 sub-directories join
        // the 5000 matching files: 5020 entries.
        list = d.entryList(f.filters, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                           QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["entries"] = double(list.size());
    // A zero count means BM_Ours has not run, for example when a benchmark filter left it out, and
    // the comparison is then skipped.
    if (f.expected && std::size_t(list.size()) != f.expected) {
        std::fprintf(stderr, "QDir lists %d entries, the listing rule %zu\n", int(list.size()),
                     f.expected);
        std::abort();
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Ours is registered first so that its count is ready for the other. UseRealTime measures wall
    // time, so waiting on the file system counts too.
    benchmark::RegisterBenchmark("ours", BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("qdir", BM_QDir)->Unit(benchmark::kMillisecond)->UseRealTime();
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("ours"), anchor = reporter.time_of("qdir");
    // Prints no ratio unless both times are positive, which also avoids dividing by zero.
    if (ours > 0 && anchor > 0)
        std::printf("\nratio qdir/ours = %.2f (QDir::entryList time / listing rule time)\n",
                    anchor / ours);
    benchmark::Shutdown();
    return 0;
}
