// Look-up transforms (block Transform): identifiers, defaults of each type, reading with
// validation, writing and copies.

#include "kestrum/records/transform.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error_codes.h"

#include <cmath>
#include <string>
#include <utility>

using namespace kestrum::records;

namespace {

enum {
    M_ID = 1,
    M_TYPE = 2,
    M_LINEAR = 3,
    M_EXP = 4,
    M_LOG = 5,
    M_MININ = 6,
    M_MAXIN = 7,
    M_MINOUT = 8,
    M_MAXOUT = 9,
    M_HISTOGRAM = 10,
    M_HISTOGRAM2 = 11,
    M_REALTIME = 12,
};

const KssEnum transform_types[] = {
    {Transform_Unknown, "Unknown"},
    {Transform_Linear, "Linear"},
    {Transform_Exponential, "Exponential"},
    {Transform_Logarithmic, "Logarithmic"},
    {Transform_HistogramOnly, "HistogramOnly"},
    {Transform_Null, "Null"},
    {0, nullptr},
};

// The second Histogram row is never reached: the first row with a keyword wins.
const KssMember transform_table[] = {
    {M_ID, "Id", VTYPE_INT, nullptr},
    {M_MININ, "MinimumInputValue", VTYPE_FLOAT, nullptr},
    {M_MAXIN, "MaximumInputValue", VTYPE_FLOAT, nullptr},
    {M_MINOUT, "MinimumOutputValue", VTYPE_FLOAT, nullptr},
    {M_MAXOUT, "MaximumOutputValue", VTYPE_FLOAT, nullptr},
    {M_TYPE, "Type", VTYPE_ENUM, transform_types},
    {M_LINEAR, "LinearDef", VTYPE_BLOCK, nullptr},
    {M_EXP, "ExpDef", VTYPE_BLOCK, nullptr},
    {M_LOG, "LogDef", VTYPE_BLOCK, nullptr},
    {M_HISTOGRAM, "Histogram", VTYPE_BLOCK, nullptr},
    {M_HISTOGRAM2, "Histogram", VTYPE_BLOCK, nullptr},
    {M_REALTIME, "DoInRealtime", VTYPE_YN, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Guarded by the header lock.
int32_t next_transform_id = 0;

// Frees the definition whatever its kind: Type says which one it is.
void free_definition(Transform *t) {
    switch (t->Type) {
    case Transform_Linear:
        ef_lineardef(static_cast<LinearDef *>(t->definition));
        break;
    case Transform_Exponential:
        ef_expdef(static_cast<ExpDef *>(t->definition));
        break;
    case Transform_Logarithmic:
        ef_logdef(static_cast<LogDef *>(t->definition));
        break;
    default:
        break; // the other types have none
    }
    t->definition = nullptr;
}

// A copy of the definition that the source's Type selects.
void *copy_definition(const Transform *source) {
    void *copy = nullptr;
    if (LinearDef *d = transform_lineardef(source)) {
        LinearDef *c = nullptr;
        cp_lineardef(&c, d);
        copy = c;
    } else if (ExpDef *e = transform_expdef(source)) {
        ExpDef *c = nullptr;
        cp_expdef(&c, e);
        copy = c;
    } else if (LogDef *l = transform_logdef(source)) {
        LogDef *c = nullptr;
        cp_logdef(&c, l);
        copy = c;
    }
    return copy;
}

// The transform being read. The three definition blocks are kept apart until the block ends,
// so that a definition of another kind than the final Type is never taken for that Type's.
struct TransformRead {
    Transform *t;
    LinearDef *linear = nullptr;
    ExpDef *exp = nullptr;
    LogDef *log = nullptr;
};

void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<TransformRead *>(record);
    Transform *t = r->t;
    switch (v->code) {
    case M_ID:
        if (read_transients)
            t->Id = v->v.i;
        break;
    case M_TYPE:
        t->Type = v->v.i;
        break;
    case M_MININ:
        t->MinimumInputValue = v->v.d;
        break;
    case M_MAXIN:
        t->MaximumInputValue = v->v.d;
        break;
    case M_MINOUT:
        t->MinimumOutputValue = v->v.d;
        break;
    case M_MAXOUT:
        t->MaximumOutputValue = v->v.d;
        break;
    case M_LINEAR:
        ef_lineardef(r->linear);
        eg_lineardef(&r->linear, nullptr);
        break;
    case M_EXP:
        ef_expdef(r->exp);
        eg_expdef(&r->exp, nullptr);
        break;
    case M_LOG:
        ef_logdef(r->log);
        eg_logdef(&r->log, nullptr);
        break;
    case M_HISTOGRAM:
    case M_HISTOGRAM2:
        ef_histogram(t->histogram);
        t->histogram = nullptr;
        eg_histogram(&t->histogram, nullptr);
        t->histogram->TransformID = t->Id;
        break;
    case M_REALTIME:
        t->DoInRealtime = v->v.i;
        break;
    default:
        free_member_value(v);
        break;
    }
}

// Gives the freshly read transform the definition its Type selects and frees the others.
void settle_definition(TransformRead &r) {
    Transform *t = r.t;
    switch (t->Type) {
    case Transform_Linear:
        t->definition = std::exchange(r.linear, nullptr);
        break;
    case Transform_Exponential:
        t->definition = std::exchange(r.exp, nullptr);
        break;
    case Transform_Logarithmic:
        t->definition = std::exchange(r.log, nullptr);
        break;
    default:
        break;
    }
    ef_lineardef(r.linear);
    ef_expdef(r.exp);
    ef_logdef(r.log);
}

int validate(const Transform *t) {
    if (t->Type == Transform_Null)
        return 0;
    // Comparisons with an unset (NaN) limit are false, so such limits pass.
    std::string why;
    if (t->MinimumInputValue >= t->MaximumInputValue)
        why += "Minimum x >= maximum x";
    if (t->Type != Transform_HistogramOnly && t->MinimumOutputValue >= t->MaximumOutputValue)
        why += "Minimum y >= maximum y";
    if (t->Type == Transform_Linear) {
        const LinearDef *d = transform_lineardef(t);
        if (d == nullptr || d->Points == nullptr || d->NumberOfPoints <= 0) {
            why += "Piecewise linear intervals not defined";
        } else {
            if (d->Points[0].x != 0.0)
                why += "First interval does not start with x = 0.0";
            if (d->Points[d->NumberOfPoints - 1].x != 1.0)
                why += "Last interval does not end with x = 1.0";
        }
    }
    return why.empty() ? 0 : kss_error::invalid_transform(why.c_str());
}

void write_limit(double value, double unset, int32_t code) {
    const double written = std::isnan(value) ? unset : value;
    ep_line(&written, code, transform_table);
}

void write_members(const void *record) {
    const auto *t = static_cast<const Transform *>(record);
    if (write_transients)
        ep_line(&t->Id, M_ID, transform_table);
    ep_line(&t->Type, M_TYPE, transform_table);
    if (t->Type == Transform_Null)
        return;
    write_limit(t->MinimumInputValue, 0.0, M_MININ);
    write_limit(t->MaximumInputValue, 255.0, M_MAXIN);
    write_limit(t->MinimumOutputValue, 0.0, M_MINOUT);
    write_limit(t->MaximumOutputValue, 255.0, M_MAXOUT);
    ep_lineardef(transform_lineardef(t), nullptr);
    ep_expdef(transform_expdef(t), nullptr);
    ep_logdef(transform_logdef(t), nullptr);
    if (t->histogram != nullptr && t->histogram->out_of_date == 0)
        ep_histogram(t->histogram, nullptr);
    const uint8_t realtime = t->DoInRealtime != 0;
    ep_line(&realtime, M_REALTIME, transform_table);
}

} // namespace

extern "C" {

int ea_transform(Transform **transform) {
    HeaderLock lock;
    *transform = alloc_record<Transform>();
    (*transform)->Id = next_transform_id++;
    return 0;
}

int ef_transform(Transform *transform) {
    while (transform != nullptr) {
        Transform *chained = transform->chained;
        free_definition(transform);
        ef_histogram(transform->histogram);
        ef_transform(transform->realtime_copy);
        safe_free(transform);
        transform = chained;
    }
    return 0;
}

int eg_transform(Transform **transform, const char *path) {
    HeaderLock lock;
    ea_transform(transform);
    TransformRead read{*transform};
    int result = eg_general(&read, path, "Transform", transform_table, read_member);
    settle_definition(read);
    if (result != 0)
        return result;
    calc_scaled_any(*transform);
    return validate(*transform);
}

int ep_transform(Transform *transform, const char *path) {
    return ep_general(transform, path, "Transform", write_members);
}

int df_transform_noalloc(Transform *t, int32_t type, int release_old_definition, int keep_limits,
                         int keep_links) {
    if (type < Transform_Linear || type > Transform_Null)
        return kss_error::invalid_transform_type();
    if (release_old_definition)
        free_definition(t);
    if (!keep_limits) {
        t->MinimumInputValue = t->MinimumOutputValue = 0.0;
        t->MaximumInputValue = t->MaximumOutputValue = 255.0;
    }
    if (!keep_links)
        t->prev = t->next = nullptr;
    t->Type = type;
    t->definition = nullptr;
    switch (type) {
    case Transform_Linear: {
        LinearDef *d = nullptr;
        ea_lineardef(&d);
        d->NumberOfPoints = 2;
        d->Points = alloc_array<TransformPoint>(2);
        d->Points[0] = {0.0, 0.0};
        d->Points[1] = {1.0, 1.0};
        t->definition = d;
        break;
    }
    case Transform_Exponential: {
        ExpDef *d = nullptr;
        ea_expdef(&d);
        d->A = 5.496878;
        d->B = 0.004116;
        d->C = -0.004116;
        t->definition = d;
        calc_scaled_exp(t);
        break;
    }
    case Transform_Logarithmic: {
        LogDef *d = nullptr;
        ea_logdef(&d);
        d->A = 0.004116;
        d->B = 0.181922;
        d->C = 0.999253;
        t->definition = d;
        calc_scaled_log(t);
        break;
    }
    default:
        break;
    }
    return 0;
}

int df_transform(Transform **transform, int32_t type) {
    ea_transform(transform);
    return df_transform_noalloc(*transform, type, 0, 0, 0);
}

int cp_transform_partial(Transform **out, const Transform *source) {
    ea_transform(out);
    Transform *t = *out;
    *t = *source;
    t->histogram = nullptr;
    t->prev = t->next = nullptr;
    t->chained = nullptr;
    t->realtime_copy = nullptr;
    t->definition = copy_definition(source);
    return 0;
}

int cp_transform(Transform **out, const Transform *source) {
    *out = nullptr;
    Transform **place = out;
    for (; source != nullptr; source = source->chained) {
        ea_transform(place);
        Transform *t = *place;
        t->MinimumOutputValue = source->MinimumOutputValue;
        t->MaximumOutputValue = source->MaximumOutputValue;
        t->MinimumInputValue = source->MinimumInputValue;
        t->MaximumInputValue = source->MaximumInputValue;
        t->Type = source->Type;
        t->definition = copy_definition(source);
        cp_histogram(&t->histogram, source->histogram);
        t->DoInRealtime = source->DoInRealtime;
        t->carried = source->carried;
        t->output_mark = source->output_mark;
        place = &t->chained;
    }
    return 0;
}

int cp_transform_noalloc(Transform *destination, const Transform *source) {
    for (; destination != nullptr && source != nullptr;
         destination = destination->chained, source = source->chained) {
        free_definition(destination);
        destination->MinimumOutputValue = source->MinimumOutputValue;
        destination->MaximumOutputValue = source->MaximumOutputValue;
        destination->MinimumInputValue = source->MinimumInputValue;
        destination->MaximumInputValue = source->MaximumInputValue;
        destination->Type = source->Type;
        destination->definition = copy_definition(source);
        ef_histogram(destination->histogram);
        destination->histogram = nullptr;
        cp_histogram(&destination->histogram, source->histogram);
        destination->DoInRealtime = source->DoInRealtime;
        destination->carried = source->carried;
        destination->output_mark = source->output_mark;
    }
    return 0;
}

} // extern "C"
