// The balancing engine on dataset headers with hostile "Balance Wizard" and "Image" regions: the
// statistics check, the clip regions over two copies of the header (which it writes back) and the
// water factor of a layer showing it. Input: a dataset header text.

#include "kestrum_ng/ksm_balance.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Quiet : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char, CKSMString &) override { return true; }
    bool OnMessage(CKSMString &) override { return true; }
    bool OnError(CKSMString &) override { return true; }
};

std::string temp(const char *name) {
    return (std::filesystem::temp_directory_path() /
            ("ng_balance_regions_" + std::to_string(getpid()) + "_" + name))
        .string();
}

bool write(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 200000)
        return 0;
    static const std::string first = temp("a.kss"), second = temp("b.kss");
    if (!write(first, data, size) || !write(second, data, size))
        return 0;
    Quiet client;
    {
        CKSMBalanceUt engine(&client);
        (void)engine.CheckStats(
            std::vector<CKSMString>{CKSMString(first.c_str()), CKSMString(second.c_str())});
    }
    {
        CKSMBalanceUt engine(&client);
        (void)engine.CalculateClips(
            std::vector<CKSMString>{CKSMString(first.c_str()), CKSMString(second.c_str())});
    }
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, first.c_str()) == 0 && header != nullptr) {
        Stream *layer = nullptr;
        df_stream(&layer, Stream_Red);
        layer->dshdr = header; // the layer's now
        CKSMBalanceUt engine(&client);
        Dscoord topLeft{}, bottomRight{};
        for (const double f : {0.0, 0.3, 1.0}) {
            const double w = engine.water_factor(f, layer, &topLeft, &bottomRight);
            if (std::isnan(w) || w < 0 || w > 1.0000001)
                __builtin_trap();
        }
        ef_stream(layer);
    } else if (header != nullptr) {
        ef_dshdr(header);
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
    return 0;
}
