// Stand-ins for the node kinds and the line reader that other work builds: each node ends the
// set-up with an internal error naming its kind, and the line reader fails with a message.
// Replaced and deleted as each lands.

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
void setup_inputnode(funcnode **, pe_context *c, dsinput *, streaminput_info *, int32_t) {
    not_built(c, __LINE__, "FN_INPUT");
}
void setup_formulanode(funcnode **, pe_context *c, streaminfo *) {
    not_built(c, __LINE__, "FN_FORMULA");
}
void setup_subsamplenode(funcnode **, pe_context *c, dsinput *) {
    not_built(c, __LINE__, "FN_SUBSAMPLE");
}
void setup_subsamplenode2(funcnode **, pe_context *c, int32_t) {
    not_built(c, __LINE__, "FN_SUBSAMPLE2");
}
void setup_lsubsnode(funcnode **, pe_context *c, int32_t, int32_t, int32_t) {
    not_built(c, __LINE__, "FN_LSUBSAMPLE");
}
void setup_supersamplenode(funcnode **, pe_context *c, int32_t, int32_t, double, double, double) {
    not_built(c, __LINE__, "FN_SUPERSAMPLE");
}
void setup_lsupersnode(funcnode **, pe_context *c, int32_t, int32_t, double, double, double) {
    not_built(c, __LINE__, "FN_LSUPERSAMPLE");
}
void setup_bilinear_supersample_node(funcnode **, pe_context *c, streaminfo *) {
    not_built(c, __LINE__, "FN_BILINEAR_SUPERSAMPLE");
}
void setup_bilinear_rts_supersample_node(funcnode **, pe_context *c, streaminfo *) {
    not_built(c, __LINE__, "FN_BILINEAR_SUPERSAMPLE");
}
void setup_bilinear_line_supersample_node(funcnode **, pe_context *c, streaminfo *) {
    not_built(c, __LINE__, "FN_BILINEAR_LINE_SUPERSAMPLE");
}
void setup_bilinear_rts_line_supersample_node(funcnode **, pe_context *c, streaminfo *) {
    not_built(c, __LINE__, "FN_BILINEAR_LINE_SUPERSAMPLE");
}

int vds_mmopen(MmVDataset **handle, DatasetHeader *, int32_t, int32_t, int32_t, int32_t,
               const int32_t *, int32_t, int32_t) {
    *handle = nullptr;
    return kss_error::dataset_message("The virtual dataset line reader is not built yet");
}
int vds_mmread(MmVDataset *, void **, RasterLineSeg **, int32_t, int32_t) {
    return kss_error::dataset_message("The virtual dataset line reader is not built yet");
}
void vds_mmclose(MmVDataset **handle) {
    *handle = nullptr;
}

} // extern "C"
