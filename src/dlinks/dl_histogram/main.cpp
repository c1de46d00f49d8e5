// dl_histogram: the histograms of an algorithm's transforms for the histogram items of map
// legends. The algorithm runs through the engine at 200 x 200 cells, and the procedure
// KSM_ALG_HISTOGRAM_FUNC defines, for the layer, side, input stream and histogram the legend's
// PostScript asks for, that histogram's type, description, bounds and 256 bin counts.
#include "dlinks/dlink_common.h"
#include "kestrum/algorithms/engine_services.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves as width and height alike, so the line buffer and the number of lines read follow from
// it.
constexpr int kSize = 200;

// The error goes to stdout as a PostScript comment as well as to stderr. KSM_ALG_HISTOGRAM_VALID
// was set to False at the start and keeps that value, so the legend can tell that no histogram
// came.
[[noreturn]] void fatal(const std::string &text) {
    std::printf("\n%%Fatal error in dlink_hist:%s\n", text.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "\nFatal error in dlink_hist:%s\n", text.c_str());
    std::exit(1);
}

// A type without a name gives an empty string, since a std::string cannot be built from null.
std::string type_name(const Stream *l) {
    const char *n = stream_type_name(l->Type);
    return n != nullptr ? n : "";
}

// Writes PostScript definitions from a histogram list that it only borrows. The list comes from
// the open dataset, so the writer must not be used after that dataset is closed.
class Writer {
  public:
    explicit Writer(const Histogram *list) : list_(list) {}

    // Looks up the histogram whose TransformID equals the transform's Id. Without a match nothing
    // is written, not even the transform's own bounds. The transform must not be null; callers
    // check that.
    void block(const Transform *t) {
        const Histogram *h = list_;
        while (h != nullptr && h->TransformID != t->Id)
            h = h->next;
        if (h == nullptr)
            return;
        std::printf("/KSM_ALG_TRANSFORM_MIN_X %lf def\n/KSM_ALG_TRANSFORM_MAX_X %lf def\n"
                    "/KSM_ALG_TRANSFORM_MIN_Y %lf def\n/KSM_ALG_TRANSFORM_MAX_Y %lf def\n",
                    t->MinimumInputValue, t->MaximumInputValue, t->MinimumOutputValue,
                    t->MaximumOutputValue);
        std::printf("/KSM_ALG_HISTOGRAM_MIN %lf def\n/KSM_ALG_HISTOGRAM_MAX %lf def\n"
                    "/KSM_ALG_HISTOGRAM_BELOW_MIN %d def\n/KSM_ALG_HISTOGRAM_ABOVE_MAX %d def\n"
                    "/KSM_ALG_HISTOGRAM_NR_CELLS %d def\n/KSM_ALG_HISTOGRAM_BINS %d def\n"
                    "/KSM_ALG_HISTOGRAM {\n",
                    h->MinimumValue, h->MaximumValue, h->CellsBelowMin, h->CellsAboveMax,
                    h->NrOfCells, KSM_HISTOGRAM_BINS);
        // The counts stand inside braces, so KSM_ALG_HISTOGRAM is a procedure: running it pushes
        // them all, with the last bin on top of the stack.
        for (int i = 0; i < KSM_HISTOGRAM_BINS; ++i)
            std::printf("%d\n", h->Bins[i]);
        std::printf("} def\n");
    }

    // HistogramNumber is the transform's place in its list, starting at 1. The type and
    // description go inside PostScript parentheses, so they must arrive escaped.
    void numbered(const Transform *list, const std::string &type, const std::string &desc) {
        int n = 1;
        for (const Transform *t = list; t != nullptr; t = t->next, ++n) {
            std::printf("HistogramNumber %d eq\n{\n/KSM_ALG_HISTOGRAM_TYPE (%s) def\n"
                        "/KSM_ALG_HISTOGRAM_DESC (%s) def\n/KSM_ALG_HISTOGRAM_CHECK (Valid) def\n",
                        n, type.c_str(), desc.c_str());
            block(t);
            std::printf("} if\n");
        }
    }

  private:
    const Histogram *list_;
};

} // namespace

int main(int argc, char **argv) {
    const char *name = argc > 0 ? argv[0] : "dl_histogram";
    std::printf("\n%%start of dlink_hist generation\n");
    // False is written and flushed before any work, and True only after everything has succeeded,
    // so each early exit leaves the legend with False.
    std::printf("\n/KSM_ALG_HISTOGRAM_VALID (False) def\n");
    std::fflush(stdout);
    if (PE_initialise(name) != 0) {
        std::fprintf(stderr, "%s: %s\n", name, KSS_error_text());
        return 1;
    }
    if (argc != dlinks::kLinkArgc) {
        std::fprintf(stderr, "%s: Expected 16 args, got %d\n", name, argc);
        return 1;
    }
    // This is a case-sensitive search anywhere in the command. Other commands end successfully
    // with just the False definition written.
    if (std::strstr(argv[1], "POSTSCRIPT") == nullptr)
        return 0;
    // A failed read leaves its partly read record to the caller.
    Algorithm *a = nullptr;
    // The .alg name derived from the argument is tried first; if that cannot be read, the argument
    // itself is read as a standard algorithm.
    char *alg = KSM_replace_ext(argv[15], ".alg");
    bool read = alg != nullptr && eg_algorithm(&a, alg) == 0;
    safe_free(alg);
    if (!read) {
        // Whatever the failed read left is freed and the pointer cleared, so the second attempt
        // starts from null and the first record is not leaked.
        ef_algorithm(a);
        a = nullptr;
        read = eg_algorithm_standard(&a, nullptr, argv[15]) == 0;
    }
    if (!read || a == nullptr) {
        const std::string text = KSS_error_text();
        ef_algorithm(a);
        fatal(text);
    }
    a->OutputWidth = a->OutputHeight = kSize;
    a->DotsPerInchAcross = a->DotsPerInchDown = 100;
    // The request for histograms has to be in the record before the engine opens it.
    a->CalcHistograms = 1;
    adjust_for_aspect(a, 100, 100);
    const KssEngineServices engine = KSS_engine_services();
    char *message = nullptr;
    VDataset *vds = engine.open_alg_rgbh(a, &message);
    if (vds == nullptr) {
        const std::string text = message != nullptr ? message : KSS_error_text();
        safe_free(message);
        ef_algorithm(a);
        fatal(text);
    }
    // One line holds four bytes for each of the 200 cells, 800 bytes in all.
    std::vector<unsigned char> line(4 * kSize);
    // The pixels are discarded. The lines are read to run the algorithm over the whole image, and
    // the histograms are fetched only afterwards.
    for (int i = 0; i < kSize; ++i)
        if (engine.read_line(vds, line.data()) != 0) {
            // The text is copied before the close because it may belong to the dataset.
            const std::string text =
                vds_error_text(vds) != nullptr ? vds_error_text(vds) : KSS_error_text();
            engine.close(&vds);
            ef_algorithm(a);
            fatal(text);
        }
    Writer w(engine.get_histograms(vds));
    std::printf("\n/KSM_ALG_HISTOGRAM_FUNC \n{\n");
    // The first stream's first transform is written outside any condition and so acts as the
    // default. A numbered block that matches later in the procedure redefines the same names, and
    // KSM_ALG_HISTOGRAM_CHECK then reads Valid instead of Default.
    const Stream *first = a->surfaces != nullptr ? a->surfaces->streams : nullptr;
    if (first != nullptr && first->transforms != nullptr) {
        const std::string type = dlinks::ps_escape(type_name(first));
        // A missing or empty description is replaced by the type name.
        const std::string desc = first->Description != nullptr && *first->Description != '\0'
                                     ? dlinks::ps_escape(first->Description)
                                     : type;
        std::printf("/KSM_ALG_HISTOGRAM_TYPE (%s) def\n/KSM_ALG_HISTOGRAM_DESC (%s) def\n"
                    "/KSM_ALG_HISTOGRAM_CHECK (Default) def\n",
                    type.c_str(), desc.c_str());
        w.block(first->transforms);
    }
    // Both counters run on across surfaces. layer_number counts the streams written, not the
    // surfaces: two streams in the first surface and one in the second get 1, 2 and 3.
    int layer_number = 1, stream_number = 1;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            const std::string raw_type = type_name(l);
            bool skipped = false;
            // A stream is left out if its type name contains one of these words, matched by case.
            // It takes no layer number and its inputs take no stream numbers, so the next stream
            // written follows on directly.
            for (const char *word : {"CLASS", "Class", "Dynamic", "Dataset"})
                skipped = skipped || raw_type.find(word) != std::string::npos;
            if (skipped)
                continue;
            const std::string type = dlinks::ps_escape(raw_type);
            const std::string desc = l->Description != nullptr && *l->Description != '\0'
                                         ? dlinks::ps_escape(l->Description)
                                         : type;
            std::printf("LayerNumber %d eq\n{\nInputOrOutput (Output) eq\n{\n", layer_number++);
            w.numbered(l->transforms, type, desc);
            std::printf("} if\nInputOrOutput (Input) eq\n{\n");
            // Every input gets its own StreamNumber test, with its transforms numbered from 1
            // again, under the type and description of the stream it feeds.
            for (const StreamInput *in = l->inputs; in != nullptr; in = in->next) {
                std::printf("StreamNumber %d eq\n{\n", stream_number++);
                w.numbered(in->transforms, type, desc);
                std::printf("} if\n");
            }
            std::printf("} if\n} if\n");
        }
    std::printf("} def\n");
    std::printf("\n/KSM_ALG_HISTOGRAM_VALID (True) def\n");
    std::printf("\n%%end of dlink_hist generation\n");
    std::fflush(stdout);
    engine.close(&vds);
    ef_algorithm(a);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
