#pragma once
// Look-up transforms of layers and layer inputs (block Transform) with their curve definitions
// (LinearDef, ExpDef, LogDef), the histograms the engine computes for them (Histogram) and
// histogram lists (HistogramList).
//
// Every transform allocated, read or deep-copied takes the next value of one process-wide
// counter (from 0, under the header lock) as its Id; histograms are matched back to their
// transforms by it.

#include <cstdint>

struct Algorithm;

extern "C" {

enum TransformType : int32_t {
    Transform_Unknown = 1,
    Transform_Linear = 2,
    Transform_Exponential = 3,
    Transform_Logarithmic = 4,
    Transform_HistogramOnly = 5,
    Transform_Null = 6
};

// A point of a piecewise-linear curve: x a fraction of the input range, y of the output range.
struct TransformPoint {
    double x;
    double y;
};

// Valid when it starts at x = 0.0 and ends at x = 1.0.
struct LinearDef {
    int32_t NumberOfPoints;
    TransformPoint *Points; // owned, NumberOfPoints points, or null
};

// u = B exp(A t) + C for the exponential curve, u = B ln(t + A) + C for the logarithmic one,
// in fractions t and u of the ranges; the scaled coefficients give the same curve over the
// transform's actual limits (calc_scaled_exp, calc_scaled_log).
struct ExpDef {
    double A, B, C;
    double AScaled, BScaled, CScaled;
};
struct LogDef {
    double A, B, C;
    double AScaled, BScaled, CScaled;
};

constexpr int KSM_HISTOGRAM_BINS = 256;

struct Histogram {
    Histogram *next; // next of a histogram list
    int32_t TransformID;
    double MinimumValue;
    double MaximumValue;
    int32_t Bins[KSM_HISTOGRAM_BINS];
    int32_t CellsBelowMin;
    int32_t CellsAboveMax;
    int32_t NrOfCells;
    int32_t out_of_date; // set by the engine when the data changed; not in the text form
};

struct Transform {
    Transform *prev; // neighbours in the owner's list; not owned
    Transform *next;
    int32_t Id;
    double MinimumOutputValue;
    double MaximumOutputValue;
    double MinimumInputValue;
    double MaximumInputValue;
    int32_t Type; // TransformType
    // Owned: the LinearDef, ExpDef or LogDef that Type selects (see the accessors below), null
    // for the other types. Change Type only through df_transform_noalloc.
    void *definition;
    Histogram *histogram; // owned, or null
    int32_t DoInRealtime;
    Transform *chained; // owned; freed and deep-copied with this one, not in the text form
    int32_t carried;    // copied unchanged by the copies, not in the text form
    // The transform as a real-time window's tiles were computed with it, or, on the output
    // transform of an algorithm prepared for a run to a file, the copy that run applies: a
    // partial copy (owned, freed with this one, never copied, not in the text form); null when
    // none was saved.
    Transform *realtime_copy;
    // 1 on the transform that a run to a file applies as its layer's output transform (the last
    // of the layer's list), 0 on the others; set when the algorithm is prepared for the run,
    // copied by the copies, not in the text form.
    int32_t output_mark;
};

// The transform's definition when its Type is the accessor's, else null.
inline LinearDef *transform_lineardef(const Transform *t) {
    return t && t->Type == Transform_Linear ? static_cast<LinearDef *>(t->definition) : nullptr;
}
inline ExpDef *transform_expdef(const Transform *t) {
    return t && t->Type == Transform_Exponential ? static_cast<ExpDef *>(t->definition) : nullptr;
}
inline LogDef *transform_logdef(const Transform *t) {
    return t && t->Type == Transform_Logarithmic ? static_cast<LogDef *>(t->definition) : nullptr;
}

int ea_transform(Transform **transform);
int ef_transform(Transform *transform);
// Reads, derives the scaled coefficients and validates (error 141 "Invalid transform: %s").
// On failure the record stays in *transform for the caller to free.
int eg_transform(Transform **transform, const char *path);
int ep_transform(Transform *transform, const char *path);
// 20 for a type outside Linear..Null (nothing changed), else 0.
int df_transform_noalloc(Transform *transform, int32_t type, int release_old_definition,
                         int keep_limits, int keep_links);
int df_transform(Transform **transform, int32_t type);
void calc_scaled_exp(Transform *transform);
void calc_scaled_log(Transform *transform);
void calc_scaled_any(Transform *transform);
// A copy without links, histogram or chained transform that keeps the source's Id.
int cp_transform_partial(Transform **out, const Transform *source);
// A deep copy with a new Id (the chained transforms too); a null source gives null.
int cp_transform(Transform **out, const Transform *source);
// Copies values into an existing transform chain; Id and list links stay.
int cp_transform_noalloc(Transform *destination, const Transform *source);

int ea_lineardef(LinearDef **def);
int ef_lineardef(LinearDef *def);
int eg_lineardef(LinearDef **def, const char *path);
int ep_lineardef(LinearDef *def, const char *path);
int cp_lineardef(LinearDef **out, const LinearDef *source);

int ea_expdef(ExpDef **def);
int ef_expdef(ExpDef *def);
int eg_expdef(ExpDef **def, const char *path);
int ep_expdef(ExpDef *def, const char *path);
int cp_expdef(ExpDef **out, const ExpDef *source);

int ea_logdef(LogDef **def);
int ef_logdef(LogDef *def);
int eg_logdef(LogDef **def, const char *path);
int ep_logdef(LogDef *def, const char *path);
int cp_logdef(LogDef **out, const LogDef *source);

int ea_histogram(Histogram **histogram);
int ef_histogram(Histogram *histogram); // one histogram, not the rest of its list
int eg_histogram(Histogram **histogram, const char *path);
int ep_histogram(Histogram *histogram, const char *path);
int cp_histogram_noalloc(Histogram *destination, const Histogram *source);
int cp_histogram(Histogram **out, const Histogram *source);

// The transforms of two algorithms are paired surface by surface, layer by layer, in each layer
// its inputs' transforms first and then its own, as far as both have one at the same place.
// Gives the destination's transforms the Ids of the source's.
int clone_transform_ids(Algorithm *destination, const Algorithm *source);
// Gives each transform of the algorithm a copy of the first histogram of the list that carries
// its Id; the list stays the caller's.
int KSM_copy_histograms_to_alg(Algorithm *algorithm, const Histogram *list);

// Histogram lists always carry the transform ids (the transient flags are set around them).
Histogram *ef_histlist(Histogram *first); // frees the whole list; null
int eg_histlist(Histogram **first, const char *path);
int ep_histlist(Histogram *first, const char *path);

} // extern "C"
