// Feeds arbitrary set-up replies of dynamic links to the reply parser.
#include "kestrum/records/dlink_command.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string reply(reinterpret_cast<const char *>(data), size);
    DlinkReply r;
    int rc = ksm_parse_dlink_reply(reply.c_str(), &r);
    if (rc == 0) {
        if (r.nfields < 10 || r.nfields > 16 || !r.datum || !r.projection || !r.units)
            __builtin_trap();
        Dscoord tl, br;
        dlink_reply_corners(&r, &tl, &br);
    } else if (rc != 61) {
        __builtin_trap();
    }
    ef_dlink_reply_contents(&r);
    return 0;
}
