// dl_epsfile: includes the Encapsulated PostScript file the parameter string names, its bounding
// box scaled to the item's box (equally, by the smaller factor, when MaintainAspectRatio is true),
// clipped to the item when its Clip is true, with a border of the item's BorderWidth in its
// BorderColor. A file without a bounding box is placed as a box of 0 0 1000 1000. Drawn as an
// algorithm's layer, where no map item is round it, the box is the whole canvas.
#include "dlinks/dlink_common.h"
#include "eps_box.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>

namespace {

// What a map item's prologue gives the link, for a layer of an algorithm, which the link manager
// and the link runner draw with only the canvas's WidthI and HeightI defined: the item's box as
// the canvas, unclipped and filled, without a border, and the vector macro procedures.
bool write_layer_frame(const char *program) {
    char macros[KSM_INSTALL_PATH_SIZE + 1] = "";
    KSM_get_psmac_file_name(macros);
    std::fputs("/KSM_BBOX_BLX where { pop } {\n"
               "  /KSM_BBOX_BLX 0 def /KSM_BBOX_BLY 0 def\n"
               "  /KSM_BBOX_TRX WidthI def /KSM_BBOX_TRY HeightI def\n"
               "  /Clip false def\n"
               "} ifelse\n"
               "/MaintainAspectRatio where { pop } { /MaintainAspectRatio false def } ifelse\n"
               "/BorderWidth where { pop } { /BorderWidth 0 def } ifelse\n"
               "/GS where { pop } {\n",
               stdout);
    std::fflush(stdout);
    if (!ksm_catfile(stdout, macros)) {
        std::fprintf(stderr, "%s: Can not find %s\n", program, macros);
        return false;
    }
    std::fputs("\n} ifelse\n", stdout);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!dlinks::file_link_arguments(argc, argv, &a))
        return 1;
    FILE *f = std::fopen(a.p_fspec, "re");
    if (f == nullptr) {
        std::fprintf(stderr, "Could not open EPS file: %s\n", a.p_fspec);
        return 1;
    }
    if (!write_layer_frame(argv[0])) {
        std::fclose(f);
        return 1;
    }
    std::fputs("/BeginEPSF {\n  /b4_Inc_state save def\n  /dict_count countdictstack def\n"
               "  /op_count count 1 sub def\n  userdict begin\n  /showpage { } def\n"
               "  0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit\n"
               "  [ ] 0 setdash newpath\n  /languagelevel where\n"
               "  { pop languagelevel 1 ne { false setstrokeadjust false setoverprint } if } if\n"
               "} bind def\n"
               "/EndEPSF {\n  count op_count sub { pop } repeat\n"
               "  countdictstack dict_count sub { end } repeat\n  b4_Inc_state restore\n"
               "} bind def\n",
               stdout);
    std::fflush(stdout);
    int box[4];
    kestrum::dlinks::eps_bounding_box(f, box);
    std::fclose(f);
    std::printf("/EPS_BBOX_BLX %d def\n/EPS_BBOX_BLY %d def\n/EPS_BBOX_TRX %d def\n"
                "/EPS_BBOX_TRY %d def\n",
                box[0], box[1], box[2], box[3]);
    std::fputs("BeginEPSF\nGS\n% KSM_BBOX_BLX KSM_BBOX_BLY translate\nClip {\n"
               "   KSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\n   KSM_LINEPATH clip\n"
               "   KSM_BBOX_BLX KSM_BBOX_BLY translate\n} if\n"
               "/EPS_X_SCALE KSM_BBOX_TRX KSM_BBOX_BLX sub EPS_BBOX_TRX EPS_BBOX_BLX sub div def\n"
               "/EPS_Y_SCALE KSM_BBOX_TRY KSM_BBOX_BLY sub EPS_BBOX_TRY EPS_BBOX_BLY sub div def\n"
               "MaintainAspectRatio {\n  EPS_X_SCALE EPS_Y_SCALE lt \n"
               "    { EPS_X_SCALE dup scale } { EPS_Y_SCALE dup scale } ifelse\n}\n"
               "{ EPS_X_SCALE EPS_Y_SCALE scale } ifelse\n\n"
               "EPS_BBOX_BLX neg EPS_BBOX_BLY neg translate\n",
               stdout);
    std::fflush(stdout);
    if (!ksm_catfile(stdout, a.p_fspec))
        return 1;
    std::fputs("\nGR\nBorderWidth cvr 0.0 gt {\n  BorderColor setrgbcolor\n  BorderWidth F72 SL\n"
               "  KSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\n  KSM_BBOX_BLX KSM_BBOX_BLY MT\n"
               "  KSM_BBOX_BLX KSM_BBOX_TRY LT\n  KSM_BBOX_TRX KSM_BBOX_TRY LT\n"
               "  KSM_BBOX_TRX KSM_BBOX_BLY LT\n  CP ST\n} if\nEndEPSF\n",
               stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
