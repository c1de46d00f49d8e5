// The state's four view matrices for its window.
#include "annot_state.h"

void annot_size_setup_matrices(AnnotDataStruct *) {}
