// ksm_envinfo: shows the environment that the core library derived at load from the
// installation directory, the dataset search path, and site variables of the installation's
// site file (those named on the command line, else the ones the example site file holds).
//   usage: ksm_envinfo [VARIABLE ...]
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/install_dirs.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "ksm_envinfo";
    const char *kestrum = getenv("KESTRUM");
    if (!kestrum || !*kestrum) {
        fprintf(ksm_ReturnStdErr(), "%s: no installation directory: set KESTRUM or KESTRUMDEV\n",
                progname);
        return 1;
    }
    ksm_printf("Environment derived from the installation directory:\n");
    static const char *const names[] = {"KSM_MACHINE_TYPE",
                                        "KESTRUM",
                                        "KSMBIN",
                                        "KSMDSDIR",
                                        "KSMSCRIPTS",
                                        "KSMTMP",
                                        "KSM_RESOURCE_FROM_FILE",
                                        "HOME",
                                        "HHOME",
                                        "HHHOME",
                                        "GSHOME",
                                        "GS_LIB",
                                        "KSMEDIT",
                                        "ZUDEREHOME",
                                        "PATH"};
    for (const char *n : names) {
        const char *v = getenv(n);
        ksm_printf("  %-22s %s\n", n, v ? v : "(unset)");
    }

    char *search = KSM_get_data_search_path();
    ksm_printf("Dataset search path: %s\n", search ? search : "(none)");
    safe_free(search);
    char config[KSM_INSTALL_PATH_SIZE];
    if (KSM_get_config_file_name(config) == 0)
        ksm_printf("Configuration file:  %s\n", config);

    ksm_printf("Site variables (config/site.ksm):\n");
    static const char *const defaults[] = {"SITE_NAME", "SITE_DATA_DIR"};
    int status = 0;
    int count = argc > 1 ? argc - 1 : 2;
    for (int i = 0; i < count; ++i) {
        const char *name = argc > 1 ? argv[i + 1] : defaults[i];
        char *value = nullptr, *error = nullptr;
        if (ksm_get_site(name, &value, &error)) {
            ksm_printf("  %-22s %s", name, value); // the value ends with a line feed
        } else {
            ksm_printf("  %-22s (not found)\n", name);
            fprintf(ksm_ReturnStdErr(), "%s: %s", progname, error ? error : "\n");
            status = 2;
        }
        safe_free(value);
        safe_free(error);
    }
    fflush(ksm_ReturnStdOut());
    return status;
}
