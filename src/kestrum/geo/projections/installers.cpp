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
    {"coniced", nullptr},
    {"lambert1", nullptr},
    {"lambert2", nullptr},
    {"mollweid", nullptr},
    {"mercator", gdt_mercator_install},
    {"tranmerc", gdt_tranmerc_install},
    {"stm", gdt_stm_install},
    {"utm", gdt_utm_install},
    {"albersea", nullptr},
    {"regpol", nullptr},
    {"modpol", nullptr},
    {"azimuted", nullptr},
    {"obmerc_b", nullptr},
    {"stereo", nullptr},
    {"grinten", nullptr},
    {"lambazea", nullptr},
    {"sinusoid", nullptr},
    {"eckertiv", nullptr},
    {"eckertvi", nullptr},
    {"placaree", gdt_placaree_install},
    {"cassini", nullptr},
    {"bioconco", nullptr},
    {"dutch", nullptr},
    {"borneo", nullptr},
    {"swiss", nullptr},
    {"winktrip", nullptr},
    {"nzmapgrd", nullptr},
    {"labordom", nullptr},
    {"bonne", nullptr},
    {"orthog", nullptr},
    {"gnomonic", nullptr},
    {"modstero", nullptr},
    {"robinson", nullptr},
    {"lamcon1", nullptr},
    {"lamcon2", nullptr},
    {"obmerc_c", nullptr},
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
