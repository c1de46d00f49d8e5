// Band lists as users type them (-b): the classic framework's list of band numbers and the
// selection of zero-based band indexes.
#include "kestrum/engine/band_list.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Gives one text to both band list parsers and aborts if an accepted list is out of range or not
// strictly rising. The first input byte sets the header's band count, which only the second parser
// receives; the remaining bytes are the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = [] {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, ksm_ReturnStdOutFd());
        dup2(null, ksm_ReturnStdErrFd());
        close(null);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    // Gives 0 to 19, so a header without bands is tried too.
    int bands = data[0] % 20;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();

    import_info info{};
    if (fill_band_list(text.c_str(), &info)) {
        // Numbers start at 1 and may not repeat: 1,3,3 aborts at the second 3.
        if (info.band_count < 1 || info.band_count > 4096 || info.band_list[0] < 1)
            abort();
        for (int32_t i = 1; i < info.band_count; ++i)
            if (info.band_list[i] <= info.band_list[i - 1])
                abort();
    }
    // Runs after a refusal too, as info starts zeroed.
    safe_free(info.band_list);

    DatasetHeader header{};
    header.rasterinfo.NrOfBands = bands;
    int32_t *indexes = nullptr;
    // A successful count is never negative, so -1 shows below that a refusal left the outputs
    // untouched.
    int32_t count = -1;
    if (bandlist_to_bindex_array(text.c_str(), &header, &indexes, &count)) {
        if (count < 0 || count > bands)
            abort();
        for (int32_t i = 0; i < count; ++i)
            if (indexes[i] < 0 || indexes[i] >= bands || (i > 0 && indexes[i] <= indexes[i - 1]))
                abort();
        safe_free(indexes);
    } else if (count != -1 || indexes) {
        abort();
    }
    return 0;
}
