// Stand-ins for the node kinds that other work builds: each ends the set-up with an internal error
// naming its kind. Replaced and deleted as each lands.

#include "later_nodes.h"

#include "init_alg.h"

#include "kestrum/platform/error_codes.h"

#include <string>

namespace {

void not_built(pe_context *context, int line, const char *kind) {
    alg_internal_error(context, "later_nodes", line,
                       (std::string("Node kind ") + kind + " is not built yet").c_str());
}

} // namespace

extern "C" {

void setup_psmergenode(funcnode **, pe_context *c, int32_t, int32_t, int32_t, streamgroup *,
                       streamgroup *, streamgroup *, streamgroup *) {
    not_built(c, __LINE__, "FN_PSMERGE");
}

} // extern "C"
