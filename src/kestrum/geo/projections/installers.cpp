// The start-up list of base projection installers. A projection module that is not linked
// into the library leaves its entry empty: its installer is referenced weakly and skipped.

#include "kestrum/geo_coordsys.h"
#include "kestrum/geo_struct.h"
#include "kestrum/threads.h"

#define KESTRUM_WEAK_INSTALLER(name) extern "C" int name(void) __attribute__((weak))
KESTRUM_WEAK_INSTALLER(gdt_coniced_install);
KESTRUM_WEAK_INSTALLER(gdt_lambert1_install);
KESTRUM_WEAK_INSTALLER(gdt_lambert2_install);
KESTRUM_WEAK_INSTALLER(gdt_mollweid_install);
KESTRUM_WEAK_INSTALLER(gdt_mercator_install);
KESTRUM_WEAK_INSTALLER(gdt_tranmerc_install);
KESTRUM_WEAK_INSTALLER(gdt_stm_install);
KESTRUM_WEAK_INSTALLER(gdt_utm_install);
KESTRUM_WEAK_INSTALLER(gdt_albersea_install);
KESTRUM_WEAK_INSTALLER(gdt_regpol_install);
KESTRUM_WEAK_INSTALLER(gdt_modpol_install);
KESTRUM_WEAK_INSTALLER(gdt_azimuted_install);
KESTRUM_WEAK_INSTALLER(gdt_obmerc_b_install);
KESTRUM_WEAK_INSTALLER(gdt_stereo_install);
KESTRUM_WEAK_INSTALLER(gdt_grinten_install);
KESTRUM_WEAK_INSTALLER(gdt_lambazea_install);
KESTRUM_WEAK_INSTALLER(gdt_sinusoid_install);
KESTRUM_WEAK_INSTALLER(gdt_eckertiv_install);
KESTRUM_WEAK_INSTALLER(gdt_eckertvi_install);
KESTRUM_WEAK_INSTALLER(gdt_placaree_install);
KESTRUM_WEAK_INSTALLER(gdt_cassini_install);
KESTRUM_WEAK_INSTALLER(gdt_bioconco_install);
KESTRUM_WEAK_INSTALLER(gdt_dutch_install);
KESTRUM_WEAK_INSTALLER(gdt_borneo_install);
KESTRUM_WEAK_INSTALLER(gdt_swiss_install);
KESTRUM_WEAK_INSTALLER(gdt_winktrip_install);
KESTRUM_WEAK_INSTALLER(gdt_nzmapgrd_install);
KESTRUM_WEAK_INSTALLER(gdt_labordom_install);
KESTRUM_WEAK_INSTALLER(gdt_bonne_install);
KESTRUM_WEAK_INSTALLER(gdt_orthog_install);
KESTRUM_WEAK_INSTALLER(gdt_gnomonic_install);
KESTRUM_WEAK_INSTALLER(gdt_modstero_install);
KESTRUM_WEAK_INSTALLER(gdt_robinson_install);
KESTRUM_WEAK_INSTALLER(gdt_lamcon1_install);
KESTRUM_WEAK_INSTALLER(gdt_lamcon2_install);
KESTRUM_WEAK_INSTALLER(gdt_obmerc_c_install);
KESTRUM_WEAK_INSTALLER(gdt_usgs_install);
KESTRUM_WEAK_INSTALLER(gdt_millercy_install);
KESTRUM_WEAK_INSTALLER(gdt_danish_uts_install);
#undef KESTRUM_WEAK_INSTALLER

namespace {

using Installer = int (*)(void);

// Start-up order; it fixes the registry index of each base projection.
const Installer kInstallers[] = {
    gdt_coniced_install,  gdt_lambert1_install, gdt_lambert2_install,   gdt_mollweid_install,
    gdt_mercator_install, gdt_tranmerc_install, gdt_stm_install,        gdt_utm_install,
    gdt_albersea_install, gdt_regpol_install,   gdt_modpol_install,     gdt_azimuted_install,
    gdt_obmerc_b_install, gdt_stereo_install,   gdt_grinten_install,    gdt_lambazea_install,
    gdt_sinusoid_install, gdt_eckertiv_install, gdt_eckertvi_install,   gdt_placaree_install,
    gdt_cassini_install,  gdt_bioconco_install, gdt_dutch_install,      gdt_borneo_install,
    gdt_swiss_install,    gdt_winktrip_install, gdt_nzmapgrd_install,   gdt_labordom_install,
    gdt_bonne_install,    gdt_orthog_install,   gdt_gnomonic_install,   gdt_modstero_install,
    gdt_robinson_install, gdt_lamcon1_install,  gdt_lamcon2_install,    gdt_obmerc_c_install,
    gdt_usgs_install,     gdt_millercy_install, gdt_danish_uts_install,
};

} // namespace

extern "C" int gdt_base_install(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    for (Installer install : kInstallers) {
        if (install && install() != 0)
            return -1;
    }
    return 0;
}
