// The processing report of an open virtual dataset: the rows and columns read of each dataset,
// the cells of each class of its classifications and the processing time.

#include "kestrum/engine/procinfo.h"

#include "dsinput.h"
#include "layers.h"
#include "merge_nodes.h"
#include "pe_context.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Two parallel texts, a label piece and a value piece at a time.
struct Report {
    // get_procinfo keeps the two texts in step: a piece added to one goes with a piece holding as
    // many line ends in the other, so line n of the labels belongs to line n of the values. New
    // add calls must keep those counts equal.
    std::string labels, values;
    void add(const std::string &label, const std::string &value) {
        labels += label;
        values += value;
    }
};

using kestrum::text::format_text;

// A number without trailing zeros (or point), to `decimals` places.
std::string number(double value, int decimals) {
    char text[KSM_FLOAT_TEXT_SIZE];
    format_float2(text, value, decimals);
    return text;
}

// "<p>% of <what> <first>-<last>": the part of `total` rows or columns from first to last.
std::string part_read(double first, double last, double total, const char *what) {
    // Both ends are included, hence the + 1: rows 0 to 49 of 200 give 50 / 200, shown as "25% of
    // rows 0-49". A total of zero gives 0% instead of a division by zero.
    const double share = total > 0 ? (last - first + 1) / total * 100 : 0.0;
    return number(share, 2) + "% of " + what + " " + number(first, 1) + "-" + number(last, 1) +
           "\n";
}

// The classification merges of the tree, inputs first, not below the input nodes.
void find_class_merges(funcnode *n, std::vector<funcnode *> &out) {
    if (n == nullptr)
        return;
    // An input node ends the descent. The inputs are visited before the node itself, and this
    // order later decides how the classes are numbered.
    if (n->kind != FN_INPUT)
        for (int32_t i = 0; i < n->input_count; ++i)
            find_class_merges(n->inputs[i].node, out);
    if (n->kind == FN_MERGESTREAMS && kestrum::engine::class_counters(n) != nullptr)
        out.push_back(n);
}

std::string cell_count(int64_t count, double base, double cell_area) {
    // Dividing by 10000 turns square metres into hectares. For 250 of 1000 cells of 100 square
    // metres each, the line reads 25.00%, 250 pixels, 2.5 hectares (6.18 acres).
    const double hectares = static_cast<double>(count) * cell_area / 10000;
    // A base of zero selects the short form without percentage and acres. The unclassified line
    // passes 0 to get it, and class lines fall into it when no cell was classified.
    if (base > 0)
        return format_text("%5.2f%%, %lld pixels, ", 100.0 * static_cast<double>(count) / base,
                           static_cast<long long>(count)) +
               number(hectares, 2) + " hectares (" + number(hectares * 2.471054, 2) + " acres)\n";
    return format_text("%lld pixels, ", static_cast<long long>(count)) + number(hectares, 2) +
           " hectares\n";
}

} // namespace

// A null context still gives a report: "None" under the datasets, no classification part, and the
// processing time.
extern "C" void get_procinfo(char **labels, char **values, pe_context *c, int64_t start1,
                             int64_t end1, int64_t start2, int64_t end2) {
    Report r;
    r.add("DATASETS PROCESSED:\n", "\n");
    bool any = false;
    for (const dsinput *d = c ? c->dsinputs : nullptr; d != nullptr; d = d->next) {
        if (d->no_input || d->header == nullptr)
            continue;
        any = true;
        const char *name = d->header->Name && *d->header->Name ? d->header->Name : d->name;
        const RasterInfo &ri = d->header->rasterinfo;
        r.add(std::string(name ? name : "") + ":\n",
              part_read(d->first_line, d->first_line + d->lines - 1, ri.NrOfLines, "rows"));
        r.add("\n", part_read(d->first_cell, d->first_cell + d->cells - 1, ri.NrOfCellsPerLine,
                              "columns"));
    }
    if (!any)
        r.add("None:\n", "\n");

    std::vector<funcnode *> merges;
    if (c != nullptr)
        find_class_merges(c->raster_root, merges);
    if (!merges.empty()) {
        r.add("\nCLASSIFICATION INFO:\n", "\n\n");
        // Without an output header the area is 0, so the hectares print as 0 while the pixel
        // counts are unaffected.
        const CellInfo *cell = c->out_header ? &c->out_header->rasterinfo.cellinfo : nullptr;
        const double area = cell ? cell->Xdimension * cell->Ydimension : 0.0;
        // The total has to be complete before the next loop, because each class line shows its
        // share of the cells of all merges together.
        int64_t total = 0;
        for (funcnode *m : merges)
            for (int32_t k = 0; k < m->input_count; ++k)
                total += kestrum::engine::class_counters(m)[k];
        // Numbering starts at 1 and runs on from one merge to the next: merges with 2 and 3 inputs
        // give classes 1 to 5.
        int32_t number_of_class = 0;
        for (funcnode *m : merges) {
            streaminfo *const *layers = kestrum::engine::merge_layers(m);
            for (int32_t k = 0; k < m->input_count; ++k) {
                const Stream *s = layers && layers[k] ? layers[k]->stream : nullptr;
                const char *description =
                    s && s->Description && *s->Description ? s->Description : "No description";
                r.add(format_text("%s (%d):\n", description, ++number_of_class),
                      cell_count(kestrum::engine::class_counters(m)[k], static_cast<double>(total),
                                 area));
            }
        }
        r.add("\n", "\n");
        r.add("Total classified:\n", cell_count(total, static_cast<double>(total), area));
        // Widened before multiplying: 50000 lines of 50000 cells make 2500000000, more than an
        // int32_t holds.
        const int64_t all = static_cast<int64_t>(c->out_lines) * c->out_cells;
        r.add("Unclassified:\n", cell_count(all - total, 0.0, area));
    }

    // The two intervals are in microseconds and are added: 3700000000 and 25500000 make 3725.5
    // seconds, printed as 01:02:05.50.
    const double seconds = static_cast<double>((end1 - start1) + (end2 - start2)) / 1e6;
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor((seconds - hours * 3600) / 60);
    r.add("\n", "\n");
    r.add("TIME TO PROCESS:\n", format_text("%02.0f:%02.0f:%05.2f\n", hours, minutes,
                                            seconds - hours * 3600 - minutes * 60));
    *labels = strsave(r.labels.c_str());
    *values = strsave(r.values.c_str());
}
