// HDF product metadata: ODL and record texts through the readers of short names, objects,
// points, projection parameters and fields, the product tables, and the split of a data set
// whose rank, sizes and name come from the input.
#include "ksmhdf/metadata_text.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace ksmhdf;
    // The first 36 bytes: rank, code and eight sizes; the rest is text.
    uint8_t head[36] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    const std::string text(reinterpret_cast<const char *>(data) + (size < 36 ? size : 36),
                           size < 36 ? 0 : size - 36);
    std::string value;
    if (short_name_of(text, &value)) {
        (void)modis_code_of(value);
        (void)aster_code_of(
            value, [](const char *) { return true; }, [](const char *) { return false; });
    }
    (void)meta_object_value(text, "SCENEORIENTATIONANGLE", 3, &value);
    (void)meta_object_value(text, "GRINGPOINTLONGITUDE", 5, &value);
    (void)record_field_value(text, "PRODUCT_TYPE", &value);
    double latitude = 0, longitude = 0, pp[13] = {};
    (void)point_value(text, "UPPERLEFT", &latitude, &longitude);
    (void)projection_values(text, "PROJECTIONPARAMETERS1", pp);
    (void)projection_family(text);

    const int32_t rank = head[0] % 10;
    const int32_t code = 1000 + head[1] % 200;
    int32_t sizes[8];
    for (int k = 0; k < 8; ++k)
        sizes[k] = static_cast<int32_t>(head[4 + 4 * k] | head[5 + 4 * k] << 8) - 100;
    const char *const kNames[] = {"SUR_REFL_QC_500M", "ALBEDO_QUALITY", "QC_500M_1", "band"};
    const auto bands = split_data_set(kNames[head[2] % 4], rank, sizes,
                                      split_tokens(text, kRecordDelimiters), code);
    for (const BandSplit &b : bands)
        if (b.display_name.empty())
            __builtin_trap();
    return 0;
}
