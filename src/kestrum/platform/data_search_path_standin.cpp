// Stand-in for the dataset search path accessor of the environment layer: a weak definition
// that reads nothing, so the path functions link before that layer exists. The environment
// layer's own (strong) definition replaces it. Remove this file once that layer has landed.

#include "kestrum/memory.h"

extern "C" __attribute__((weak)) char *KSM_get_data_search_path(void) {
    return nullptr;
}
