// Feeds arbitrary files to the DLG-3 extractor through its entry points (format test, set-up,
// open, read and close, as the gridding calls them), and the first bytes as attribute pairs to
// its elevation rule.
#include "dlg_heights.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source);
int InitDataSource(KSMProjectgridlayerinputinfo *source);
int OpenDataSource(KSMProjectgridlayerinputinfo *source);
int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window);
int CloseDataSource(KSMProjectgridlayerinputinfo *source);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<int32_t> pairs(std::min<size_t>(size / 4, 64) & ~size_t(1));
    if (!pairs.empty())
        std::memcpy(pairs.data(), data, pairs.size() * 4);
    double height;
    dlgpoints::elevation(pairs.data(), int(pairs.size() / 2), height);

    const int fd = memfd_create("dlg", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification, "file=", path.c_str());
    if (CheckIsValidDataSource(s) == 0 && InitDataSource(s) == 0 && OpenDataSource(s) == 0) {
        ReadDataSource(s, nullptr);
        CloseDataSource(s);
    }
    ef_KSMProjectgridlayerinputinfo(s);
    close(fd);
    return 0;
}
