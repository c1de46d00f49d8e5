// Band identity records (block BandId).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/header_basics.h"

#include <cmath>

using namespace kestrum::records;

namespace {

enum { BANDID_VALUE = 1, BANDID_WIDTH = 2, BANDID_UNITS = 3, BANDID_COMMENT = 4 };

const KssMember bandid_table[] = {
    {BANDID_VALUE, "Value", VTYPE_STRING, nullptr},
    {BANDID_WIDTH, "Width", VTYPE_FLOAT, nullptr},
    {BANDID_UNITS, "Units", VTYPE_STRING, nullptr},
    {BANDID_COMMENT, "Comment", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_bandid_member(void *record, KssMemberValue *v) {
    auto *b = static_cast<BandId *>(record);
    switch (v->code) {
    case BANDID_VALUE:
        take_string(&b->Value, v->v.s);
        break;
    case BANDID_WIDTH:
        b->Width = v->v.d;
        break;
    case BANDID_UNITS:
        take_string(&b->Units, v->v.s);
        break;
    case BANDID_COMMENT:
        take_string(&b->Comment, v->v.s);
        break;
    default:
        break;
    }
}

void write_bandid_members(const void *record) {
    const auto *b = static_cast<const BandId *>(record);
    ep_line(&b->Value, BANDID_VALUE, bandid_table);
    if (b->Width != 0.0 && !std::isnan(b->Width))
        ep_bandwidth(b->Width, BANDID_WIDTH, bandid_table);
    ep_line(&b->Units, BANDID_UNITS, bandid_table);
    ep_line(&b->Comment, BANDID_COMMENT, bandid_table);
}

} // namespace

extern "C" {

int ea_bandid(BandId **band) {
    *band = alloc_record<BandId>();
    return 0;
}

int ee_bandid(KssMember **table) {
    return copy_member_table(table, bandid_table);
}

int ef_bandid_contents(BandId *band) {
    if (band != nullptr) {
        clear_string(&band->Value);
        clear_string(&band->Units);
        clear_string(&band->Comment);
    }
    return 0;
}

int ef_bandid(BandId *band) {
    ef_bandid_contents(band);
    safe_free(band);
    return 0;
}

int eg_bandid_noalloc(BandId *band, const char *path) {
    return eg_general(band, path, "BandId", bandid_table, read_bandid_member);
}

int eg_bandid(BandId **band, const char *path) {
    ea_bandid(band);
    return eg_bandid_noalloc(*band, path);
}

int ep_bandid(BandId *band, const char *path) {
    return ep_general(band, path, "BandId", write_bandid_members);
}

int cp_bandid_noalloc(BandId *destination, const BandId *source) {
    destination->Value = dup_or_empty(source->Value);
    destination->Width = source->Width;
    destination->Units = dup_or_empty(source->Units);
    destination->Comment = dup_or_empty(source->Comment);
    return 0;
}

int cp_bandid(BandId *band, const BandId *source) {
    if (band == nullptr)
        return kss_error::layer_input_without_bandid();
    BandId copy{};
    if (source != nullptr)
        cp_bandid_noalloc(&copy, source);
    else
        copy = BandId{strsave(""), 0.0, strsave(""), strsave("")};
    ef_bandid_contents(band);
    *band = copy;
    return 0;
}

} // extern "C"
