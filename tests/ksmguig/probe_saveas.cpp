// The probe's subcommand of the save-as-dataset dialog:
//   saveas ALG [translator DESCRIPTION] STEP...
// sets the dialog up for the algorithm (output mode 3, Unsigned8BitInteger, every cell type and
// both modes offered), opens it and runs the steps in order:
//   type ITEM TEXT    types the text into a text item and moves the focus on
//   choose MENU N     chooses entry N of an option menu
//   toggle ITEM 0|1   sets a toggle
//   show ITEM         prints "ITEM=<its text, or its label>"
//   estimate BYTES    sets the size estimate (as a translator's own estimate would)
//   press BUTTON      presses a button; the completion prints "done <1 or 0>"
//   prefs             prints "pref NAME VALUE" of the preferences OK saves (42: none)
//   serve             serves a driver's commands (probe.h) until it quits
// A translator description sets the output up for a foreign format of that name.
#include "probe_saveas.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/ksmguig.h"
#include "probe.h"
#include "saveas_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void done(int ok) {
    std::printf("done %d\n", ok);
    std::fflush(stdout);
}

vdialogItem *item(const char *name) {
    vdialog *d = ksmguig::saveas_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

void pump(int ms) {
    veventProcessFor(ms);
}

int run(int argc, char **argv) {
    if (PE_initialise("ksmguig_probe") != 0) {
        std::fprintf(stderr, "engine: %s\n", KSS_error_text());
        return 1;
    }
    Algorithm *alg = nullptr;
    if (eg_algorithm(&alg, argv[0]) != 0) {
        std::fprintf(stderr, "algorithm: %s\n", KSS_error_text());
        return 1;
    }
    alg->current_layer = alg->surfaces ? alg->surfaces->streams : nullptr;
    alg->CanvasWidth = alg->CanvasHeight = alg->OutputWidth = alg->OutputHeight = 300;
    int k = 1;
    RasterTranslator *translator = nullptr;
    g_saveas_info info{};
    if (k + 1 < argc && std::strcmp(argv[k], "translator") == 0) {
        df_translator(&translator);
        translator->description = strsave(argv[k + 1]);
        info.translator = translator;
        k += 2;
    }
    static const g_saveas_mode modes[] = {{3, "Multi Layer"}, {1, "RGB"}, {0, nullptr}};
    g_saveas_state state{0xFF, modes, 0x1FE, 0.0f, 1000, 500, 72, 72};
    info.output_mode = 3;
    info.cell_type = CellType_Unsigned8BitInteger;
    if (!g_saveas_gui_init(alg, &info, &state, &done) || !ksmguig::saveas_dialog()) {
        std::fprintf(stderr, "save-as dialog: %s\n", KSS_error_text());
        return 1;
    }
    g_saveas_gui_open(&state);
    pump(50);
    int status = 0;
    for (; k < argc && status == 0; ++k) {
        const std::string step = argv[k];
        auto arg = [&](int n) -> const char * {
            if (k + n >= argc) {
                std::fprintf(stderr, "%s needs %d arguments\n", step.c_str(), n);
                std::exit(64);
            }
            return argv[k + n];
        };
        if (step == "type") {
            auto *t = dynamic_cast<vtextitem *>(item(arg(1)));
            if (!t) {
                std::fprintf(stderr, "no text item %s\n", argv[k + 1]);
                status = 1;
                break;
            }
            vdialogItemSetFocus(t);
            vtextitemSetText(t, arg(2));
            vdialogItemSetFocus(item("output_help"));
            pump(30);
            k += 2;
        } else if (step == "choose") {
            auto *o = dynamic_cast<voptionmenu *>(item(arg(1)));
            voptionmenuSetSelection(o, std::atoi(arg(2)));
            vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
            k += 2;
        } else if (step == "toggle") {
            vtoggleSetValue(dynamic_cast<vtoggle *>(item(arg(1))), std::atoi(arg(2)));
            k += 2;
        } else if (step == "show") {
            vdialogItem *i = item(arg(1));
            auto *t = dynamic_cast<vtextitem *>(i);
            std::printf("%s=%s\n", argv[k + 1],
                        t ? vtextitemGetText(t) : (i ? vdialogItemGetTitle(i) : "(none)"));
            k += 1;
        } else if (step == "estimate") {
            info.size_estimate = std::atoll(arg(1));
            k += 1;
        } else if (step == "press") {
            vbuttonPress(dynamic_cast<vbutton *>(item(arg(1))));
            pump(30);
            k += 1;
        } else if (step == "serve") {
            probe::serve(ksmguig::saveas_dialog());
        } else if (step == "prefs") {
            for (const char *p :
                 {"save_as_maintain_aspect", "preserve_exact_extents", "save_as_output_trans"})
                std::printf("pref %s %d\n", p, g_load_int_pref(p, 42));
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            status = 64;
        }
        std::fflush(stdout);
    }
    g_saveas_gui_close();
    pump(30);
    info.translator = nullptr;
    if (translator)
        ksm_raster_free_translator(translator);
    ef_algorithm(alg);
    return status;
}

} // namespace

namespace probe_saveas {

bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status) {
    if (cmd != "saveas")
        return false;
    if (argc < 1) {
        std::fprintf(stderr, "saveas needs an algorithm\n");
        *status = 64;
        return true;
    }
    probe::start_plain(self);
    *status = run(argc, argv);
    return true;
}

} // namespace probe_saveas
