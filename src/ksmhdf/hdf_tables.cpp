// Tables of product codes: nominal cell sizes, descriptions, the ASTER band table's resolutions.

#include "ksmhdf/ksmhdf.h"

#include <string>
#include <vector>

namespace ksmhdf {

namespace {

struct Range {
    int32_t first, last;
    double size;
};
const Range kCellSizes[] = {
    {1021, 1045, 4000}, {1095, 1095, 4000},  {1138, 1139, 4000},  {1141, 1141, 4000},
    {1143, 1143, 4000}, {1156, 1156, 4000},  {1160, 1160, 4000},  {1162, 1163, 4000},
    {1168, 1168, 4000}, {1070, 1093, 36000}, {1096, 1096, 36000}, {1097, 1097, 1000},
    {1101, 1101, 1000}, {1103, 1105, 1000},  {1112, 1112, 1000},  {1119, 1121, 1000},
    {1126, 1126, 1000}, {1128, 1128, 1000},  {1130, 1137, 1000},  {1140, 1140, 1000},
    {1142, 1142, 1000}, {1144, 1146, 1000},  {1148, 1150, 1000},  {1154, 1155, 1000},
    {1157, 1159, 1000}, {1161, 1161, 1000},  {1164, 1165, 1000},  {1098, 1098, 500},
    {1109, 1110, 500},  {1114, 1116, 500},   {1127, 1127, 500},   {1153, 1153, 500},
    {1166, 1166, 500},  {1100, 1100, 250},   {1111, 1111, 250},   {1113, 1113, 250},
    {1129, 1129, 250},  {1147, 1147, 250},   {1167, 1167, 250},   {1102, 1102, 10000},
    {1122, 1122, 5000}, {1501, 1502, 15},    {1506, 1506, 15},    {1516, 1516, 15},
    {1518, 1518, 15},   {1523, 1523, 15},    {1525, 1525, 15},    {1527, 1527, 15},
    {1530, 1530, 15},   {1505, 1505, 30},    {1507, 1507, 30},    {1517, 1517, 30},
    {1519, 1519, 30},   {1524, 1524, 30},    {1526, 1526, 30},    {1528, 1529, 30},
    {1515, 1515, 60},   {1520, 1521, 60},    {1508, 1509, 90},    {1511, 1511, 90},
    {1513, 1514, 90},   {1522, 1522, 90},    {2002, 2003, 15},
};

struct Description {
    int32_t code;
    const char *text;
};
const Description kDescriptions[] = {
#include "product_descriptions.inc"
};

const int kAsterResolution[18] = {15, 15, 15, 15, 30, 30, 30, 30, 30,
                                  30, 90, 90, 90, 90, 90, 15, 30, 90};

} // namespace

double nominal_cell_size(int32_t code) {
    for (const Range &r : kCellSizes)
        if (code >= r.first && code <= r.last)
            return r.size;
    return 0;
}

const char *product_description(int32_t code) {
    if (code >= 1021 && code <= 1093) {
        // One pattern over kinds, periods and resolutions; 1033 is an interim product.
        static const std::vector<std::string> kOcean = [] {
            static const char *const kKinds[] = {"Flag Byte 1",  "Flag Byte 2", "Flag Byte 3",
                                                 "Common Flags", "Mean",        "Number",
                                                 "Quality",      "Std. Dev."};
            static const char *const kPeriods[] = {"Daily", "Monthly", "8-Day"};
            std::vector<std::string> texts;
            for (int32_t c = 1021; c <= 1093; ++c) {
                if (c == 1033) {
                    texts.emplace_back("MODIS/Terra Interim Ocean Color and SST QC Mean Map "
                                       "Daily L3 Global 4km CylEqDis");
                    continue;
                }
                const int k = c <= 1045   ? c - 1021 - (c > 1033 ? 1 : 0)
                              : c <= 1069 ? c - 1046
                                          : c - 1070;
                const char *resolution = c <= 1045 ? "4km" : c <= 1069 ? "1Deg" : "36km";
                std::string kind = kKinds[k / 3];
                if (k / 3 == 3 && k % 3 == 1)
                    kind = "Common Flag";
                texts.push_back("MODIS/Terra Ocean Color and SST " + kind + " Maps " +
                                kPeriods[k % 3] + " L3 Global " + resolution + " CylEqDis");
            }
            return texts;
        }();
        return kOcean[static_cast<size_t>(code - 1021)].c_str();
    }
    for (const Description &d : kDescriptions)
        if (d.code == code)
            return d.text;
    return "";
}

int aster_resolution(int32_t row) {
    return row >= 0 && row < 18 ? kAsterResolution[row] : 0;
}

int aster_ratio(int32_t row) {
    return aster_resolution(row) / 15;
}

bool is_modis_or_generic(int32_t code) {
    return code == HDF_PRODUCT_GENERIC || (code >= 1020 && code <= 1169);
}

bool is_aster(int32_t code) {
    return code == 1501 || code == 1502 || (code >= 1505 && code <= 1509) || code == 1511 ||
           (code >= 1513 && code <= 1530);
}

} // namespace ksmhdf
