// Stand-ins for services that the records need before their own record families exist (see
// record_standins.h).

#include "record_standins.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/header_records.h"

#include <string>

namespace {
// Guarded by the header lock, like the reader that sets it.
std::string g_read_version;
bool g_have_version = false;
} // namespace

extern "C" {

const char *KSS_get_dshdr_read_version(void) {
    return g_have_version ? g_read_version.c_str() : nullptr;
}

void KSS_set_dshdr_read_version(const char *version) {
    g_have_version = version != nullptr;
    g_read_version = version ? version : "";
}

// Raster information may own a dataset header; until the dataset header record exists nothing
// sets one, and this frees only the block.
int ef_dshdr(DatasetHeader *header) {
    safe_free(header);
    return 0;
}

} // extern "C"
