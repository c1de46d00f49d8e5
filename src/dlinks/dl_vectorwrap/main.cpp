// dl_vectorwrap: writes a prologue that scales a map item's drawing (equally, by the smaller of
// the box's sides, when MaintainAspectRatio is true) and draws it in the item's VectorColor, runs
// ksmps_ksvec from KSMBIN with the link's fifteen arguments, and closes the graphics state.
// Exit 1 with a message when the file is missing or the drawing fails.
#include "dlinks/child_link.h"

int main(int argc, char **argv) {
    return dlinks::wrap_vector_link(
        argc, argv, "is invalid",
        "GS\n/bbox_width KSM_BBOX_TRX KSM_BBOX_BLX sub def\n"
        "/bbox_height KSM_BBOX_TRY KSM_BBOX_BLY sub def\n\n"
        "MaintainAspectRatio\n{\n    bbox_width bbox_height gt\n    {\n"
        "        bbox_height bbox_height scale\n    }\n    {\n"
        "        bbox_width bbox_width scale\n    } ifelse\n}\n{\n"
        "%   bbox_width bbox_height scale\n} ifelse\n"
        "VectorColor setrgbcolor\n\n/SG { VectorColor setrgbcolor pop } def\n");
}
