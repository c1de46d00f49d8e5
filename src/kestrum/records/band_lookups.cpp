// Bands of a dataset header found by their description or identity, as formulae bind them.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"

#include <cstdio>
#include <string>

using namespace kestrum::records;

namespace {

const char *text_or_empty(const char *s) {
    return s ? s : "";
}

bool same_ci(const char *a, const char *b) {
    return KSS_strcasecmp(text_or_empty(a), text_or_empty(b)) == 0;
}

bool has_bands(const DatasetHeader *h) {
    return h != nullptr && h->DataType == DataType_Raster && h->rasterinfo.bandids != nullptr &&
           h->rasterinfo.NrOfBands > 0;
}

} // namespace

extern "C" {

char *find_band_desc(const DatasetHeader *header, int32_t band_index) {
    if (!has_bands(header) || band_index < 0 || band_index >= header->rasterinfo.NrOfBands)
        return nullptr;
    const BandId &b = header->rasterinfo.bandids[band_index];
    std::string text = text_or_empty(b.Value);
    if (*text_or_empty(b.Units) != '\0')
        text = text.empty() ? b.Units : text + "_" + b.Units;
    if (text == "None")
        return nullptr;
    return strsave(text.c_str());
}

int find_band_index(const DatasetHeader *header, const char *description) {
    if (header == nullptr || header->DataType != DataType_Raster)
        return -1;
    if (description == nullptr)
        return header->rasterinfo.NrOfBands == 1 ? 0 : -1;
    if (!has_bands(header))
        return -1;
    // "<value>[_ ]<units>": the value runs to the first blank, tab or underscore; one underscore
    // and the blanks after it are passed over; trailing blanks leave the units.
    const char *p = description;
    std::string value, units;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '_')
        value += *p++;
    if (*p == '_')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    units = p;
    while (!units.empty() && (units.back() == ' ' || units.back() == '\t'))
        units.pop_back();
    value = value.substr(0, 79);
    units = units.substr(0, 79);
    for (int32_t i = 0; i < header->rasterinfo.NrOfBands; ++i) {
        const BandId &b = header->rasterinfo.bandids[i];
        if (same_ci(b.Value, value.c_str()) && same_ci(b.Units, units.c_str()))
            return i;
    }
    return -1;
}

int find_bandindex_from_bandid(const RasterInfo *raster, const BandId *bandid) {
    if (raster == nullptr || bandid == nullptr || raster->bandids == nullptr)
        return -1;
    for (int32_t i = 0; i < raster->NrOfBands; ++i) {
        const BandId &b = raster->bandids[i];
        if (same_ci(b.Value, bandid->Value) && same_ci(b.Units, bandid->Units))
            return i;
    }
    return -1;
}

} // extern "C"
