// The start-up list of base projection installers, in the order that fixes each base
// projection's registry index: the base projections are numbered 0 to 38 in this order.

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/threads.h"

namespace {

using Installer = int (*)(void);

// Pairs a projection's name with the function that registers it; the installer takes no arguments
// and reports success as 0.
struct InstallerEntry {
    const char *name;
    Installer install;
};

// Counting from 0, "grinten" is entry 14 and "lambazea" 15; a row inserted above them would shift
// both, and all the rows below, by one.
const InstallerEntry kInstallers[] = {
    {"coniced", gdt_coniced_install},
    {"lambert1", gdt_lambert1_install},
    {"lambert2", gdt_lambert2_install},
    {"mollweid", gdt_mollweid_install},
    {"mercator", gdt_mercator_install},
    {"tranmerc", gdt_tranmerc_install},
    {"stm", gdt_stm_install},
    {"utm", gdt_utm_install},
    {"albersea", gdt_albersea_install},
    {"regpol", gdt_regpol_install},
    {"modpol", gdt_modpol_install},
    {"azimuted", gdt_azimuted_install},
    {"obmerc_b", gdt_obmerc_b_install},
    {"stereo", gdt_stereo_install},
    {"grinten", gdt_grinten_install},
    {"lambazea", gdt_lambazea_install},
    {"sinusoid", gdt_sinusoid_install},
    {"eckertiv", gdt_eckertiv_install},
    {"eckertvi", gdt_eckertvi_install},
    {"placaree", gdt_placaree_install},
    {"cassini", gdt_cassini_install},
    {"bioconco", gdt_bioconco_install},
    {"dutch", gdt_dutch_install},
    {"borneo", gdt_borneo_install},
    {"swiss", gdt_swiss_install},
    {"winktrip", gdt_winktrip_install},
    {"nzmapgrd", gdt_nzmapgrd_install},
    {"labordom", gdt_labordom_install},
    {"bonne", gdt_bonne_install},
    {"orthog", gdt_orthog_install},
    {"gnomonic", gdt_gnomonic_install},
    {"modstero", gdt_modstero_install},
    {"robinson", gdt_robinson_install},
    {"lamcon1", gdt_lamcon1_install},
    {"lamcon2", gdt_lamcon2_install},
    {"obmerc_c", gdt_obmerc_c_install},
    {"usgs", gdt_usgs_install},
    {"millercy", gdt_millercy_install},
    {"danish_uts", gdt_danish_uts_install},
};

// Catches a row added or dropped at compile time, but not two rows swapped, which leave the count
// at 39.
static_assert(sizeof kInstallers / sizeof kInstallers[0] == 39);

} // namespace

extern "C" int gdt_base_install(void) {
    // Held across the whole loop and released on either return. Installers such as
    // gdt_lambazea_install create a projection and then add parameters through calls that do not
    // name it, so another thread's registration must not come in between.
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    for (const InstallerEntry &entry : kInstallers) {
        // Any nonzero status becomes -1 and ends the loop, so no later entry is installed after a
        // failed one.
        if (entry.install() != 0)
            return -1;
    }
    return 0;
}
