// Multi-band statistics of a region (block Stats).

#include "kestrum/records/msstats.h"
#include "kestrum/blocktext/record_support.h"

#include <cmath>
#include <vector>

using namespace kestrum::records;

namespace {

enum {
    MSSTATS_SUBSAMPLE = 0,
    MSSTATS_PRIOR = 1,
    MSSTATS_BANDS = 2,
    MSSTATS_NONNULL = 3,
    MSSTATS_NULL = 4,
    MSSTATS_MIN = 5,
    MSSTATS_MAX = 6,
    MSSTATS_MEAN = 7,
    MSSTATS_MEDIAN = 8,
    MSSTATS_COVARIANCE = 9,
};

const KssMember stats_table[] = {
    {MSSTATS_SUBSAMPLE, "SubsampleRate", VTYPE_INT, nullptr},
    {MSSTATS_PRIOR, "PriorProbability", VTYPE_FLOAT, nullptr},
    {MSSTATS_BANDS, "NumberOfBands", VTYPE_INT, nullptr},
    {MSSTATS_NONNULL, "NumberOfNonNullCells", VTYPE_LIST, nullptr},
    {MSSTATS_NULL, "NumberOfNullCells", VTYPE_LIST, nullptr},
    {MSSTATS_MIN, "MinimumValue", VTYPE_LIST, nullptr},
    {MSSTATS_MAX, "MaximumValue", VTYPE_LIST, nullptr},
    {MSSTATS_MEAN, "MeanValue", VTYPE_LIST, nullptr},
    {MSSTATS_MEDIAN, "MedianValue", VTYPE_LIST, nullptr},
    {MSSTATS_COVARIANCE, "CovarianceMatrix", VTYPE_LIST, nullptr},
    {10, "CorrelationMatrix", VTYPE_LIST, nullptr},
    {11, "CovarianceEigenvalues", VTYPE_LIST, nullptr},
    {12, "CorrelationEigenvalues", VTYPE_LIST, nullptr},
    {13, "CovarianceEigenvectors", VTYPE_LIST, nullptr},
    {14, "CorrelationEigenvectors", VTYPE_LIST, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

double **value_array(Stats *s, int code) {
    switch (code) {
    case MSSTATS_MIN:
        return &s->MinimumValue;
    case MSSTATS_MAX:
        return &s->MaximumValue;
    case MSSTATS_MEAN:
        return &s->MeanValue;
    case MSSTATS_MEDIAN:
        return &s->MedianValue;
    default:
        return nullptr;
    }
}

void free_matrix(Stats *s) {
    if (s->CovarianceMatrix != nullptr)
        for (int i = 0; i < s->NumberOfBands; ++i)
            safe_free(s->CovarianceMatrix[i]);
    safe_free(s->CovarianceMatrix);
    s->CovarianceMatrix = nullptr;
}

// Frees every per-band array; the band count stays.
void free_band_arrays(Stats *s) {
    free_matrix(s);
    for (int code = MSSTATS_MIN; code <= MSSTATS_MEDIAN; ++code) {
        safe_free(*value_array(s, code));
        *value_array(s, code) = nullptr;
    }
    safe_free(s->NumberOfNonNullCells);
    safe_free(s->NumberOfNullCells);
    s->NumberOfNonNullCells = s->NumberOfNullCells = nullptr;
}

void read_msstats_member(void *record, KssMemberValue *v) {
    auto *s = static_cast<Stats *>(record);
    const int n = s->NumberOfBands;
    switch (v->code) {
    case MSSTATS_SUBSAMPLE:
        s->SubsampleRate = v->v.i;
        break;
    case MSSTATS_PRIOR:
        s->PriorProbability = v->v.d;
        break;
    case MSSTATS_BANDS:
        // A second count would leave the arrays of the first one unmatched.
        free_band_arrays(s);
        s->NumberOfBands = v->v.i < 0 ? 0 : v->v.i;
        break;
    case MSSTATS_NONNULL:
    case MSSTATS_NULL: {
        int32_t **target =
            v->code == MSSTATS_NONNULL ? &s->NumberOfNonNullCells : &s->NumberOfNullCells;
        int32_t *values = nullptr;
        int count = conv_list_to_INT32_array(&values, v->v.list, n);
        if (count != n) {
            safe_free(values);
            values = nullptr;
        }
        safe_free(*target);
        *target = values;
        break;
    }
    case MSSTATS_MIN:
    case MSSTATS_MAX:
    case MSSTATS_MEAN:
    case MSSTATS_MEDIAN: {
        double *values = nullptr;
        int count = conv_list_to_array(&values, v->v.list, n);
        if (count != n) {
            safe_free(values);
            values = nullptr;
        }
        double **target = value_array(s, v->code);
        safe_free(*target);
        *target = values;
        break;
    }
    case MSSTATS_COVARIANCE:
        free_matrix(s);
        conv_list_to_2Darray(&s->CovarianceMatrix, v->v.list, n, n);
        break;
    default:
        free_member_value(v);
        break;
    }
}

void msstats_write_list(const double *values, int rows, int columns, int code) {
    int marker = 0;
    ep_line(&marker, code, stats_table);
    ep_array(values, rows, columns);
}

void write_counts(const int32_t *counts, int n, int code) {
    std::vector<double> values(counts, counts + n);
    msstats_write_list(values.data(), 1, n, code);
}

void write_msstats_members(const void *record) {
    auto *s = static_cast<Stats *>(const_cast<void *>(record));
    const int n = s->NumberOfBands;
    if (n <= 0)
        return;
    if (s->SubsampleRate != 0 && s->SubsampleRate != 1)
        ep_line(&s->SubsampleRate, MSSTATS_SUBSAMPLE, stats_table);
    if (s->PriorProbability != 0.0 && !std::isnan(s->PriorProbability))
        ep_line(&s->PriorProbability, MSSTATS_PRIOR, stats_table);
    ep_line(&s->NumberOfBands, MSSTATS_BANDS, stats_table);
    if (s->NumberOfNonNullCells != nullptr)
        write_counts(s->NumberOfNonNullCells, n, MSSTATS_NONNULL);
    if (s->NumberOfNullCells != nullptr) {
        bool any = false;
        for (int i = 0; i < n; ++i)
            any = any || s->NumberOfNullCells[i] != 0;
        if (any)
            write_counts(s->NumberOfNullCells, n, MSSTATS_NULL);
    }
    for (int code = MSSTATS_MIN; code <= MSSTATS_MEDIAN; ++code)
        if (double *values = *value_array(s, code))
            msstats_write_list(values, 1, n, code);
    if (s->CovarianceMatrix != nullptr) {
        std::vector<double> flat;
        flat.reserve(static_cast<size_t>(n) * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            flat.insert(flat.end(), s->CovarianceMatrix[i], s->CovarianceMatrix[i] + n);
        msstats_write_list(flat.data(), n, n, MSSTATS_COVARIANCE);
    }
}

template <class T> T *msstats_copy_array(const T *a, int n) {
    if (a == nullptr || n <= 0)
        return nullptr;
    T *c = alloc_array<T>(static_cast<size_t>(n));
    std::memcpy(c, a, static_cast<size_t>(n) * sizeof(T));
    return c;
}

} // namespace

extern "C" {

int ea_msstats(Stats **stats) {
    *stats = alloc_record<Stats>();
    (*stats)->SubsampleRate = 1;
    return 0;
}

int ea_msstats_spec(Stats **stats, int32_t bands) {
    ea_msstats(stats);
    Stats *s = *stats;
    s->NumberOfBands = bands < 0 ? 0 : bands;
    const int n = s->NumberOfBands;
    if (n == 0)
        return 0;
    const auto count = static_cast<size_t>(n);
    s->NumberOfNonNullCells = alloc_array<int32_t>(count);
    s->NumberOfNullCells = alloc_array<int32_t>(count);
    for (int code = MSSTATS_MIN; code <= MSSTATS_MEDIAN; ++code)
        *value_array(s, code) = alloc_array<double>(count);
    s->CovarianceMatrix = alloc_array<double *>(count);
    for (int i = 0; i < n; ++i)
        s->CovarianceMatrix[i] = alloc_array<double>(count);
    return 0;
}

int ee_msstats(KssMember **table) {
    return copy_member_table(table, stats_table);
}

int ef_msstats(Stats *stats) {
    if (stats == nullptr)
        return 0;
    free_band_arrays(stats);
    safe_free(stats);
    return 0;
}

int eg_msstats(Stats **stats, const char *path) {
    ea_msstats(stats);
    return eg_general(*stats, path, "Stats", stats_table, read_msstats_member);
}

int ep_msstats(Stats *stats, const char *path) {
    return ep_general(stats, path, "Stats", write_msstats_members);
}

int cp_msstats(Stats **out, const Stats *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_msstats(out);
    Stats *s = *out;
    const int n = source->NumberOfBands;
    s->SubsampleRate = source->SubsampleRate;
    s->PriorProbability = source->PriorProbability;
    s->NumberOfBands = n;
    s->NumberOfNonNullCells = msstats_copy_array(source->NumberOfNonNullCells, n);
    s->NumberOfNullCells = msstats_copy_array(source->NumberOfNullCells, n);
    for (int code = MSSTATS_MIN; code <= MSSTATS_MEDIAN; ++code)
        *value_array(s, code) =
            msstats_copy_array(*value_array(const_cast<Stats *>(source), code), n);
    if (source->CovarianceMatrix != nullptr && n > 0) {
        s->CovarianceMatrix = alloc_array<double *>(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            s->CovarianceMatrix[i] = msstats_copy_array(source->CovarianceMatrix[i], n);
    }
    return 0;
}

} // extern "C"
