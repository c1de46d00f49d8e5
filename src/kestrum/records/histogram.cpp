// Histograms of transforms (block Histogram) and lists of them (block HistogramList).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/transform.h"

#include <cstdlib>

using namespace kestrum::records;

namespace {

// Reads and writes single histograms and linked lists of them, using one callback pair for each
// kind of block. A list read runs eg_histogram inside the callback of its own eg_general call, and
// a list write does the same with ep_histogram. The list functions hold a TransientFlag across
// those nested calls, because TransformID is stored or written only when read_transients or
// write_transients is set. The caller owns the records, freeing one with ef_histogram and a chain
// with ef_histlist.
enum {
    HISTOGRAM_ID = 1,
    HISTOGRAM_MIN = 2,
    HISTOGRAM_MAX = 3,
    HISTOGRAM_BELOW = 4,
    HISTOGRAM_ABOVE = 5,
    HISTOGRAM_CELLS = 6,
    HISTOGRAM_BINS = 7,
};

const KssMember histogram_table[] = {
    {HISTOGRAM_ID, "TransformID", VTYPE_INT, nullptr},
    {HISTOGRAM_MIN, "MinimumValue", VTYPE_FLOAT, nullptr},
    {HISTOGRAM_MAX, "MaximumValue", VTYPE_FLOAT, nullptr},
    {HISTOGRAM_BELOW, "CellsBelowMin", VTYPE_INT, nullptr},
    {HISTOGRAM_ABOVE, "CellsAboveMax", VTYPE_INT, nullptr},
    {HISTOGRAM_CELLS, "NrOfCells", VTYPE_INT, nullptr},
    {HISTOGRAM_BINS, "Bins", VTYPE_LIST, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

enum { HISTOGRAM_HISTOGRAM = 1 };

const KssMember histlist_table[] = {
    {HISTOGRAM_HISTOGRAM, "Histogram", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_histogram(void *record, KssMemberValue *v) {
    auto *h = static_cast<Histogram *>(record);
    switch (v->code) {
    case HISTOGRAM_ID:
        if (read_transients)
            h->TransformID = v->v.i;
        break;
    case HISTOGRAM_MIN:
        h->MinimumValue = v->v.d;
        break;
    case HISTOGRAM_MAX:
        h->MaximumValue = v->v.d;
        break;
    case HISTOGRAM_BELOW:
        h->CellsBelowMin = v->v.i;
        break;
    case HISTOGRAM_ABOVE:
        h->CellsAboveMax = v->v.i;
        break;
    case HISTOGRAM_CELLS:
        h->NrOfCells = v->v.i;
        break;
    case HISTOGRAM_BINS: {
        int n = 0;
        // n counts every entry but only the first KSM_HISTOGRAM_BINS are stored, so a long list
        // can't overrun Bins and a short one leaves the rest as they were. Either mismatch is
        // reported and the read carries on; text that doesn't start with a number is stored as 0.
        for (KssTextNode *p = v->v.list; p != nullptr; p = p->next, ++n)
            if (n < KSM_HISTOGRAM_BINS)
                h->Bins[n] = static_cast<int32_t>(std::strtol(p->text, nullptr, 10));
        KSS_free_textnodes(v->v.list);
        if (n != KSM_HISTOGRAM_BINS) {
            char message[64];
            std::snprintf(message, sizeof message, "Histogram array size != %d\n",
                          KSM_HISTOGRAM_BINS);
            rf_report_error(message);
        }
        break;
    }
    default:
        free_member_value(v);
        break;
    }
}

void write_histogram(const void *record) {
    const auto *h = static_cast<const Histogram *>(record);
    if (write_transients)
        ep_line(&h->TransformID, HISTOGRAM_ID, histogram_table);
    ep_line(&h->MinimumValue, HISTOGRAM_MIN, histogram_table);
    ep_line(&h->MaximumValue, HISTOGRAM_MAX, histogram_table);
    ep_line(&h->CellsBelowMin, HISTOGRAM_BELOW, histogram_table);
    ep_line(&h->CellsAboveMax, HISTOGRAM_ABOVE, histogram_table);
    ep_line(&h->NrOfCells, HISTOGRAM_CELLS, histogram_table);
    // The marker only gives ep_line something to point at for the Bins line; the numbers come from
    // ep_hist_entries, which has to follow directly.
    int marker = 0;
    ep_line(&marker, HISTOGRAM_BINS, histogram_table);
    ep_hist_entries(h->Bins, KSM_HISTOGRAM_BINS);
}

// The list being read: appended to at its tail, in file order.
struct ListRead {
    Histogram *first = nullptr;
    // Points at the link to fill next, to begin with the struct's own first, so appending needs no
    // empty-list case; a copied ListRead would still point into the original.
    Histogram **tail = &first;
};

void read_histlist(void *record, KssMemberValue *v) {
    auto *list = static_cast<ListRead *>(record);
    if (v->code != HISTOGRAM_HISTOGRAM) {
        free_member_value(v);
        return;
    }
    Histogram *h = nullptr;
    // Only a histogram read without error is linked; after a failure the record is freed and tail
    // stays put, so the next one takes its place.
    if (eg_histogram(&h, nullptr) == 0) {
        *list->tail = h;
        list->tail = &h->next;
    } else {
        ef_histogram(h);
    }
}

void write_histlist(const void *record) {
    for (const auto *h = static_cast<const Histogram *>(record); h != nullptr; h = h->next)
        ep_histogram(const_cast<Histogram *>(h), nullptr);
}

} // namespace

extern "C" {

int ea_histogram(Histogram **histogram) {
    *histogram = alloc_record<Histogram>();
    return 0;
}

int ef_histogram(Histogram *histogram) {
    safe_free(histogram);
    return 0;
}

int eg_histogram(Histogram **histogram, const char *path) {
    HeaderLock lock;
    ea_histogram(histogram);
    return eg_general(*histogram, path, "Histogram", histogram_table, read_histogram);
}

int ep_histogram(Histogram *histogram, const char *path) {
    return ep_general(histogram, path, "Histogram", write_histogram);
}

int cp_histogram_noalloc(Histogram *destination, const Histogram *source) {
    if (destination == nullptr || source == nullptr)
        return 0;
    // The struct assignment overwrites next as well, so the destination's link is saved and put
    // back to keep it in its own list.
    Histogram *next = destination->next;
    *destination = *source;
    destination->next = next;
    return 0;
}

int cp_histogram(Histogram **out, const Histogram *source) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (source == nullptr)
        return 0;
    ea_histogram(out);
    cp_histogram_noalloc(*out, source);
    return 0;
}

// Returns null so that a caller can clear its pointer in the same statement, as in list =
// ef_histlist(list); an empty list is accepted.
Histogram *ef_histlist(Histogram *first) {
    while (first != nullptr) {
        Histogram *next = first->next;
        ef_histogram(first);
        first = next;
    }
    return nullptr;
}

int eg_histlist(Histogram **first, const char *path) {
    // eg_histogram takes this lock again for each list item, so it has to be one the same thread
    // can take twice.
    HeaderLock lock;
    *first = nullptr;
    TransientFlag transients(read_transients);
    ListRead list;
    int result = eg_general(&list, path, "HistogramList", histlist_table, read_histlist);
    *first = list.first;
    // Histograms linked before an error are still handed out, so the caller has a list to free
    // whatever the result.
    return result;
}

int ep_histlist(Histogram *first, const char *path) {
    HeaderLock lock;
    TransientFlag transients(write_transients);
    return ep_general(first, path, "HistogramList", write_histlist);
}

} // extern "C"
