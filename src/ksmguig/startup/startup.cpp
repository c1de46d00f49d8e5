// Program start-up on the toolkit: the split of the command line, the start of the toolkit with
// the suite's settings and fonts, the hand-over of the main program's words to the programs it
// starts, clean-up, and the state dictionary.
#include "ksmguig/startup.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/dib.h"
#include "kestrum/util/lists.h"
#include "ksmguig/error_stream.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "startup_internal.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct OptionRow {
    const char *option;
    bool takes_value;
    int kind; // 0 toolkit option, 1 -laf, 2 -name, 3 -title, 4 -geometry
};

const OptionRow kWindowOptions[] = {
    {"-name", true, 2}, {"-title", true, 3}, {"-geometry", true, 4}, {"-geom", true, 4}};

// The toolkit's options, for the plain split.
const OptionRow kKitOptions[] = {
    {"-laf", true, 1},
    {"-display", true, 0},
    {"-visualid", true, 0},
    {"-face", true, 0},
    {"-font", true, 0},
    {"-commandkey", true, 0},
    {"-mnemonickey", true, 0},
    {"-sharedcolormax", true, 0},
    {"-standardcolormax", true, 0},
    {"-background", true, 0},
    {"-bg", true, 0},
    {"-bordercolor", true, 0},
    {"-bd", true, 0},
    {"-caretblinkinginterval", true, 0},
    {"-colorscheme", true, 0},
    {"-doubleclickinterval", true, 0},
    {"-foreground", true, 0},
    {"-fg", true, 0},
    {"-globalmenubar", true, 0},
    {"-liteface", true, 0},
    {"-menuflash", true, 0},
    {"-mincube", true, 0},
    {"-mingreys", true, 0},
    {"-noprivatecmap", true, 0},
    {"-printclass", true, 0},
    {"-printcmd", true, 0},
    {"-printfile", true, 0},
    {"-printpaper", true, 0},
    {"-privatecmap", true, 0},
    {"-reservedmswcolors", true, 0},
    {"-name", true, 2},
    {"-title", true, 3},
    {"-geometry", true, 4},
    {"-geom", true, 4},
    {"-help", false, 0},
    {"-monochrome", false, 0},
    {"-badcreatedbitmap", false, 0},
    {"-rovuzudrawmenubar", false, 0},
    {"-noglobalmenubar", false, 0},
    {"-leftscrollbar", false, 0},
    {"-mdi", false, 0},
    {"-modalgrab", false, 0},
    {"-nativedrawmenubar", false, 0},
    {"-nograb", false, 0},
    {"-nomdi", false, 0},
    {"-nonativemenubar", false, 0},
    {"-nonativechoosers", false, 0},
    {"-nonativefilechooser", false, 0},
    {"-nonativecolorchooser", false, 0},
    {"-noxshm", false, 0},
    {"-printeps", false, 0},
    {"-spool", false, 0},
    {"-synchronous", false, 0},
    {"-sync", false, 0},
    {"-vdebug", false, 0},
    {"-?", false, 0},
};
static_assert(sizeof kKitOptions / sizeof kKitOptions[0] == 56);

// The product's TrueType fonts, added from the installation's win32_fonts when present.
const char *const kProductFonts[] = {
    "book.ttf",  "bookb.ttf",  "bookbi.ttf", "booki.ttf",  "cllgi.ttf", "figra.ttf",
    "grek.ttf",  "hip_.ttf",   "hip_b.ttf",  "hip_bi.ttf", "hip_i.ttf", "news.ttf",
    "newsb.ttf", "newsbi.ttf", "newsi.ttf",  "pony.ttf",   "ponyb.ttf", "ponybi.ttf",
    "ponyi.ttf", "swis.ttf",   "swisb.ttf",  "swisbi.ttf", "swisi.ttf", "swnw.ttf",
    "swnwb.ttf", "swnwbi.ttf", "swnwi.ttf",  "txbk.ttf",   "txbkb.ttf", "txbkbi.ttf",
    "txbki.ttf", "type.ttf",   "typeb.ttf",  "typebi.ttf", "typei.ttf", nullptr};

const char kHelpText[] = "\nKestrum 7.1 command line options\n\n-help, -?          - help\n"
                         "-font font         - set font\n\n";

short g_fonts_added = 0;
std::vector<std::string> g_started_words;
ksm_message_box_hook g_previous_hook = nullptr;
bool g_hook_installed = false;
vdict *g_state_dict = nullptr;

const OptionRow *find_row(const OptionRow *rows, std::size_t n, const char *word) {
    for (std::size_t k = 0; k < n; ++k)
        if (std::strcmp(rows[k].option, word) == 0)
            return &rows[k];
    return nullptr;
}

const char *look_and_feel() {
    return IsWin95() ? "Win95" : "windows";
}

// A word list as the caller receives it: a new null-terminated array. The lists live for the
// process (the toolkit and the program keep pointers into them); they stay listed here.
char **to_array(const std::vector<char *> &words) {
    static auto *lists = new std::vector<char **>;
    auto **a = static_cast<char **>(malloc_or_die((words.size() + 1) * sizeof(char *)));
    for (std::size_t k = 0; k < words.size(); ++k)
        a[k] = words[k];
    a[words.size()] = nullptr;
    lists->push_back(a);
    return a;
}

// Keeps a -name/-title or -geometry value for the first dialog; true when the option was one.
bool take_window_option(int argc, char **argv, int &k) {
    const OptionRow *row = find_row(kWindowOptions, 4, argv[k]);
    if (!row)
        return false;
    if (k + 1 < argc) {
        ++k;
        if (row->kind == 4)
            ksmguig::window_options().geometry = argv[k];
        else
            ksmguig::window_options().title = argv[k];
    }
    return true;
}

// Removes the first occurrence of a word (and, with `with_value`, the word after it) from a list
// of copies.
void remove_first(std::vector<char *> &words, const char *word, bool with_value) {
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (KSS_strcasecmp(words[k], word) != 0)
            continue;
        std::size_t n = with_value && k + 1 < words.size() ? 2 : 1;
        for (std::size_t j = k; j < k + n; ++j)
            safe_free(words[j]);
        words.erase(words.begin() + long(k), words.begin() + long(k + n));
        return;
    }
}

std::string font_path(const char *home, const char *file) {
    return kestrum::text::format_text("%s/win32_fonts/%s", home, file);
}

void message_box_hook(const char *text, const char *, int) {
    if (!vstartupDone()) {
        ksmguig::print_error_stream(kestrum::text::format_text("%s: %s\n", progname, text).c_str());
        return;
    }
    if (veventIsGuiThread())
        g_pop_warning(nullptr, "%s", text);
    else
        ksmguig::thread_warning_nowait(text);
}

} // namespace

namespace ksmguig {

const std::vector<std::string> &started_kit_words() {
    return g_started_words;
}

} // namespace ksmguig

void g_separate_zudere_args_ksm(int argc, char **argv, int *program_argc, char ***program_argv,
                                int *kit_argc, char ***kit_argv) {
    std::vector<char *> program, kit;
    if (argc > 0) {
        program.push_back(argv[0]);
        kit.push_back(argv[0]);
    }
    kit.push_back(strsave("-laf"));
    char *laf = strsave(look_and_feel());
    kit.push_back(laf);
    for (int k = 1; k < argc; ++k) {
        const OptionRow *row = find_row(kKitOptions, 56, argv[k]);
        if (!row) {
            program.push_back(argv[k]);
        } else if (row->kind == 0) {
            kit.push_back(argv[k]);
            if (row->takes_value && k + 1 < argc)
                kit.push_back(argv[++k]);
        } else if (row->kind == 1) {
            if (k + 1 < argc) {
                ++k;
                if (KSS_strcasecmp(argv[k], "openlook") != 0) {
                    if (kit[2] == laf) {
                        safe_free(laf);
                        laf = nullptr;
                    }
                    kit[2] = argv[k];
                }
            }
        } else {
            take_window_option(argc, argv, k);
        }
    }
    *program_argc = int(program.size());
    *program_argv = to_array(program);
    *kit_argc = int(kit.size());
    *kit_argv = to_array(kit);
}

void g_separate_zudere_args(int argc, char **argv, int *program_argc, char ***program_argv,
                            int *kit_argc, char ***kit_argv) {
    stop_core();
    std::vector<char *> kit;
    if (argc > 0)
        kit.push_back(strsave(argv[0]));
    bool laf_given = false, font_given = false;
    for (int k = 1; k < argc; ++k) {
        if (take_window_option(argc, argv, k))
            continue;
        if (KSS_strcasecmp(argv[k], "-laf") == 0 && k + 1 < argc &&
            KSS_strcasecmp(argv[k + 1], "openlook") == 0) {
            // The word "openlook" itself follows as a word of its own.
            kit.push_back(strsave("-laf"));
            kit.push_back(strsave(look_and_feel()));
            laf_given = true;
            continue;
        }
        if (KSS_strcasecmp(argv[k], "-font") == 0)
            font_given = true;
        kit.push_back(strsave(argv[k]));
    }
    if (!laf_given) {
        for (const char *w : {"-laf", look_and_feel(), "-standardcolormax", "1.0"})
            kit.push_back(strsave(w));
        kit.push_back(
            strsave(std::getenv("NATIVE_MENU") ? "-nativedrawmenubar" : "-nonativemenubar"));
        if (win32_get_display_depth() == 8) {
            kit.push_back(strsave("-reservedmswcolors"));
            kit.push_back(strsave("16"));
        }
    }
    const char *wm = std::getenv("KSM_WM");
    if (!font_given && wm &&
        (std::strcmp(wm, "SUN4_OLWM") == 0 || std::strcmp(wm, "SUN5_OLWM") == 0)) {
        kit.push_back(strsave("-font"));
        kit.push_back(strsave("family:lucida sans-face:sans bold-size:12"));
    }
    vprefSetArgs(int(kit.size()), kit.data());

    std::vector<char *> program;
    bool merged = vexFrame([&] {
        const vresourceDescriptor *d = vprefGetDefaultsDescriptor();
        if (!d)
            vexRaise(vexKind::NotFound, "no preference defaults");
        vresource *defaults = vresourceOpenDescriptor(d);
        struct Closer {
            vresource *r;
            ~Closer() { vresourceClose(r); }
        } closer{defaults};
        vprefMergeDict(vresourceGet(defaults, "Preferences"));
        vprefReadArgs();
        int left_argc = 0;
        char **left_argv = nullptr;
        vprefGetArgs(&left_argc, &left_argv);
        for (int k = 0; k < left_argc; ++k)
            program.push_back(strsave(left_argv[k]));
    });
    if (!merged) {
        g_separate_zudere_args_ksm(argc, argv, program_argc, program_argv, kit_argc, kit_argv);
        return;
    }
    for (const char *w : {"-help", "-?", "-privatecmap", "-noprivatecmap"})
        remove_first(program, w, false);
    for (const char *w : {"-mincube", "-mingreys", "-reservedmswcolors"})
        remove_first(program, w, true);
    *program_argc = int(program.size());
    *program_argv = to_array(program);
    *kit_argc = int(kit.size());
    *kit_argv = to_array(kit);
    std::setlocale(LC_ALL, "C");
}

void g_vstartup_intern(int argc, char **argv) {
    g_intern_resource_names();

    // Hand-over: the main program publishes its words; the programs it starts append them.
    std::vector<std::string> words;
    for (int k = 0; k < argc && argv && argv[k]; ++k)
        words.emplace_back(argv[k]);
    if (!std::getenv("G_VSTARTUP_NODUPE")) {
        std::vector<char *> ptrs;
        for (auto &w : words)
            ptrs.push_back(w.data());
        vprefSetArgs(int(ptrs.size()), ptrs.data());
        if (progname && std::strstr(progname, "g_kestrum")) {
            setenv("KESTRUM_ARGC", std::to_string(words.empty() ? 0 : words.size() - 1).c_str(), 1);
            for (std::size_t k = 1; k < words.size(); ++k)
                setenv(("KESTRUM_ARGV_" + std::to_string(k)).c_str(), words[k].c_str(), 1);
        } else {
            const char *count = std::getenv("KESTRUM_ARGC");
            long n = count && *count ? std::strtol(count, nullptr, 10) : 0;
            // The main program publishes its count beside that many words, so a count beyond
            // the size of the environment was never published: it is left alone, as a list too
            // large to be had leaves the words as they are (taking it over ran out of memory).
            std::size_t entries = 0;
            while (environ && environ[entries])
                ++entries;
            if (n > 0 && static_cast<unsigned long>(n) >= entries)
                n = 0;
            for (long k = 1; k <= n; ++k) {
                const char *v = std::getenv(("KESTRUM_ARGV_" + std::to_string(k)).c_str());
                words.emplace_back(v ? v : "");
            }
        }
    }

    // Words the toolkit must not see; every occurrence goes.
    bool help = false;
    for (std::size_t k = 0; k < words.size();) {
        const char *w = words[k].c_str();
        std::size_t n = 0;
        if (KSS_strcasecmp(w, "-privatecmap") == 0 || KSS_strcasecmp(w, "-noprivatecmap") == 0) {
            n = 1;
        } else if (KSS_strcasecmp(w, "-help") == 0 || KSS_strcasecmp(w, "-?") == 0) {
            help = true;
            n = 1;
        } else if (KSS_strcasecmp(w, "-mingreys") == 0 || KSS_strcasecmp(w, "-mincube") == 0) {
            n = k + 1 < words.size() ? 2 : 1;
        }
        if (n)
            words.erase(words.begin() + long(k), words.begin() + long(k + n));
        else
            ++k;
    }
    if (help) {
        vconsolePrint(ksm_ReturnStdOut(), kHelpText);
        vexit(0);
    }

    std::vector<char *> ptrs;
    for (auto &w : words)
        ptrs.push_back(w.data());
    ptrs.push_back(nullptr);
    _vstartupAll(int(words.size()), ptrs.data());
    g_started_words = words;
    g_set_application_icon();

    // The fonts are added once the toolkit runs (its font database needs it); a file that is
    // not there is passed over.
    if (const char *home = std::getenv("KESTRUM")) {
        for (const char *const *f = kProductFonts; *f; ++f) {
            std::string path = font_path(home, *f);
            if (fileexists(path.c_str()))
                vfontsysLoadMSW(path.c_str());
        }
        g_fonts_added = 1;
    }
    // Pop-down combo boxes of this toolkit already behave like plain ones: nothing to forward.
    std::setlocale(LC_ALL, "C");
    if (!g_hook_installed) {
        g_previous_hook = ksm_set_message_box_hook(&message_box_hook);
        g_hook_installed = true;
    }
}

bool g_start_toolkit(const char *program, int kit_argc, char **kit_argv) {
    std::vector<char *> kit_words{const_cast<char *>(program)};
    for (int i = 1; i < kit_argc; ++i)
        kit_words.push_back(kit_argv[i]);
    kit_words.push_back(nullptr);
    if (vexFrame(
            [&] { g_vstartup_intern(static_cast<int>(kit_words.size()) - 1, kit_words.data()); }))
        return true;
    std::fprintf(ksm_ReturnStdErr(), "%s: the window system could not be started\n", program);
    return false;
}

void g_vcleanup() {
    const char *home = std::getenv("KESTRUM");
    if (g_fonts_added && home)
        for (const char *const *f = kProductFonts; *f; ++f)
            vfontsysUnloadMSW(font_path(home, *f).c_str());
    g_fonts_added = 0;
    if (g_hook_installed) {
        ksm_set_message_box_hook(g_previous_hook);
        g_hook_installed = false;
    }
}

int g_init_state_dict(const g_state_entry *table) {
    if (!g_state_dict) {
        g_state_dict = vdictCreate();
        vcommandSpaceAddDict(g_get_application_space(), vname_State, g_state_dict);
    }
    for (const g_state_entry *e = table; e && e->name; ++e)
        vdictStore(g_state_dict, vnameInternGlobal(e->name),
                   const_cast<char *>(e->flag ? vname_Enabled : vname_Disabled));
    return 1;
}

int g_change_state(vname name, vname value, vobject *object) {
    if (!g_state_dict)
        g_init_state_dict(nullptr);
    vdictStore(g_state_dict, vnameInternGlobal(name), const_cast<char *>(value));
    vobjectPropagateChange(object, vname_State, name, value);
    return 1;
}
