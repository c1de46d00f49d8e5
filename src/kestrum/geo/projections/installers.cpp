// The start-up list of base projection installers, in the order that fixes each base
// projection's registry index. A projection whose module is not in the library yet has an
// empty entry; the module's work fills it in.

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/threads.h"

namespace {

using Installer = int (*)(void);

struct InstallerEntry {
    const char *name;
    Installer install;
};

const InstallerEntry kInstallers[] = {
    {"coniced", gdt_coniced_install},
    {"lambert1", gdt_lambert1_install},
    {"lambert2", gdt_lambert2_install},
    {"mollweid", nullptr},
    {"mercator", gdt_mercator_install},
    {"tranmerc", gdt_tranmerc_install},
    {"stm", gdt_stm_install},
    {"utm", gdt_utm_install},
    {"albersea", gdt_albersea_install},
    {"regpol", nullptr},
    {"modpol", nullptr},
    {"azimuted", gdt_azimuted_install},
    {"obmerc_b", gdt_obmerc_b_install},
    {"stereo", nullptr},
    {"grinten", nullptr},
    {"lambazea", gdt_lambazea_install},
    {"sinusoid", nullptr},
    {"eckertiv", gdt_eckertiv_install},
    {"eckertvi", gdt_eckertvi_install},
    {"placaree", gdt_placaree_install},
    {"cassini", gdt_cassini_install},
    {"bioconco", gdt_bioconco_install},
    {"dutch", nullptr},
    {"borneo", gdt_borneo_install},
    {"swiss", nullptr},
    {"winktrip", nullptr},
    {"nzmapgrd", nullptr},
    {"labordom", gdt_labordom_install},
    {"bonne", gdt_bonne_install},
    {"orthog", nullptr},
    {"gnomonic", gdt_gnomonic_install},
    {"modstero", nullptr},
    {"robinson", nullptr},
    {"lamcon1", gdt_lamcon1_install},
    {"lamcon2", gdt_lamcon2_install},
    {"obmerc_c", gdt_obmerc_c_install},
    {"usgs", nullptr},
    {"millercy", gdt_millercy_install},
    {"danish_uts", nullptr},
};

} // namespace

extern "C" int gdt_base_install(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    for (const InstallerEntry &entry : kInstallers) {
        if (entry.install && entry.install() != 0)
            return -1;
    }
    return 0;
}
