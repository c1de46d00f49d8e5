// Algorithm texts through the object layer's algorithm: read from memory, then the surface list
// rebuilt both ways, the largest extents, the datasets' names, a dataset moved and removed,
// contrast and brightness over every layer and the current surface, copies, in-memory and region
// algorithms over it, its text written back and everything destroyed. Input: an algorithm text;
// its length picks the contrast and brightness.

#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum/platform/memory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    CKSMAlgorithm algorithm;
    if (!algorithm.EgFromBuffer(const_cast<char *>(text.c_str())).Success())
        return 0;
    (void)algorithm.GetSurfaces().Create(&algorithm, false);
    (void)algorithm.GetSurfaces().Create(&algorithm, true);
    double a = 0, b = 0, c = 0, d = 0;
    (void)algorithm.GetMaxExtents(a, b, c, d, true);

    std::vector<CKSMString> names;
    algorithm.GetDatasetFileNames(names, false);
    const CKSMString first = names.empty() ? CKSMString("none") : names.front();
    const CKSMString last = names.empty() ? CKSMString("none") : names.back();
    (void)algorithm.MoveDataset(last, first);
    (void)algorithm.MoveDataset(first, CKSMString("nothing"));
    (void)algorithm.MoveDataset(first, first);

    const double contrast = static_cast<double>(size % 7) / 2.0;       // 0 to 3
    const double brightness = static_cast<double>(size % 5) / 2.0 - 1; // -1 to 1
    (void)algorithm.UpdateContrastBrightness(contrast, brightness, 0, 255, false);
    (void)algorithm.UpdateContrastBrightness(brightness, contrast, 10, 200, true);

    CKSMAlgorithm copy(algorithm);
    CKSMAlgorithm assigned;
    assigned = copy;

    std::vector<double> x{1, 20, 20, 1}, y{1, 1, 15, 15};
    CKSMAlgorithm region;
    (void)region.CreateInMemInregionAlg(algorithm, "region", x, y);
    (void)region.CreateInregionForInMemAlg("region", x, y);
    (void)region.ModifyPolygonOfInregion_InDuplicatedDatasetHeader({2, 3, 4}, {2, 3, 4});
    std::vector<CKSMString> inMemNames;
    region.GetDatasetFileNames(inMemNames, false);
    if (!inMemNames.empty())
        (void)region.RemoveDataset(inMemNames.front());
    CKSMAlgorithm stacked;
    (void)stacked.CreateInMemAlg(assigned);

    (void)algorithm.RemoveDataset(last);
    (void)copy.RemoveDataset(first);
    char *written = nullptr;
    if (algorithm.EpToBuffer(&written).Success() && written != nullptr) {
        CKSMAlgorithm again;
        (void)again.EgFromBuffer(written);
    }
    safe_free(written);
    return 0;
}
