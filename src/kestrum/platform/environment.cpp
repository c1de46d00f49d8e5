/*
 * Derives the environment variables of an installation from its directory, and reads or writes the
 * registry values behind them. Two set-up paths build the same set: w32_set_environment reports a
 * refused variable in a message box and goes on, while KSM_setup_environment stops at the first
 * failure and returns its code. Both pass through put_env, and some later steps read back
 * variables set by earlier ones, so the order matters. The directory getters remember their first
 * answer under one lock, and the strings they return are separate allocations for the caller to
 * free.
 */
#include "kestrum/platform/environment.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/registry.h"
#include "kestrum/platform/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *machine_type = "linux";
constexpr size_t env_entry_max = 2047; // "%s=%s" of name and value
constexpr uint32_t reg_string_size = 260;
constexpr const char *user_common_key = "Software\\Nordvane Imaging\\Common";
constexpr const char *fallback_app = "KESTRUM";

bool is_dir(const std::string &path) {
    return isdirectory(path.c_str()) != 0;
}

std::string getenv_str(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

// A name with native separators ("\" from elsewhere becomes "/").
std::string native(std::string s) {
    KSM_convert_to_native_sep(s.data());
    return s;
}

using kestrum::text::vformat_text;

// Puts NAME=VALUE into the process environment; false when it is refused (an entry longer
// than the set-up's entry buffer is refused as well).
bool put_env(const char *name, const std::string &value) {
    // The limit counts the name, the equals sign and the value: KSMBIN has 6 characters, so its
    // value may have at most 2047 - 1 - 6 = 2040. A name containing "=" is refused because the
    // entry would be split at the wrong place.
    if (!name || !*name || strchr(name, '=') || strlen(name) + 1 + value.size() > env_entry_max)
        return false;
    return setenv(name, value.c_str(), 1) == 0;
}

void set_var(const char *name, const std::string &value) {
    // The value goes in as an argument, not as the format, so a percent sign in a directory name
    // stays as it is.
    set_env_var(0, name, "%s", value.c_str());
}

std::string module_path() {
    char buf[4096];
    // readlink writes no terminator, so one byte of the buffer is kept back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    return buf;
}

std::string app_name_of(const std::string &module) {
    size_t slash = module.rfind('/');
    std::string base = slash == std::string::npos ? module : module.substr(slash + 1);
    size_t dot = base.rfind('.');
    // Only the last extension goes, and a leading dot is part of the name: "/opt/a/viewer.1.bin"
    // gives "viewer.1", and ".tool" stays ".tool".
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base;
}

std::string library_key_for(const std::string &app) {
    // The version is joined in as a literal, so each library version has a key of its own for the
    // same application.
    return "SOFTWARE\\NORDVANE IMAGING\\" + app + "(libversion" KSM_LIB_VERSION ")";
}

// Reads a string value into a registry-sized buffer: longer values count as absent.
bool read_reg_string(ksm_regkey *key, const char *name, std::string &out) {
    char buf[reg_string_size];
    uint32_t size = sizeof buf;
    uint32_t type = 0;
    // The size goes in as the room in the buffer and is read afterwards as the length of the
    // value.
    if (ksm_reg_query_value(key, name, &type, buf, &size) != 0)
        return false;
    if (type != KSM_REG_SZ && type != KSM_REG_EXPAND_SZ)
        return false;
    // strnlen copes with both forms of stored text: it stops at a terminator if there is one, and
    // at the reported size if there is none.
    out.assign(buf, strnlen(buf, size));
    return true;
}

// Opens the library key of the running program's application.
bool open_own_library_key(ksm_regkey **key) {
    std::string app = app_name_of(module_path());
    // An unknown program name fails here, so no key with an empty application part is ever opened.
    return !app.empty() &&
           ksm_reg_open_key(KSM_HKEY_LOCAL_MACHINE, library_key_for(app).c_str(), key) == 0;
}

// The running program's library key, or else the one every application falls back on.
bool open_library_key(ksm_regkey **key) {
    return open_own_library_key(key) ||
           ksm_reg_open_key(KSM_HKEY_LOCAL_MACHINE, library_key_for(fallback_app).c_str(), key) ==
               0;
}

bool library_key_string(const char *name, std::string &out) {
    ksm_regkey *key = nullptr;
    // The fallback is chosen by key, not by value: if the program's own key exists but lacks this
    // value, the KESTRUM key is not searched for it.
    if (!open_library_key(&key))
        return false;
    bool ok = read_reg_string(key, name, out);
    ksm_reg_close_key(key);
    return ok;
}

bool user_key_string(const char *name, std::string &out) {
    ksm_regkey *key = nullptr;
    // A nonzero result means the key could not be opened, so there is nothing to close on this
    // path.
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, user_common_key, &key))
        return false;
    bool ok = read_reg_string(key, name, out);
    ksm_reg_close_key(key);
    return ok;
}

std::string system_temp_dir() {
    std::string t = getenv_str("TMPDIR");
    if (t.empty())
        t = "/tmp/";
    return t;
}

std::string without_trailing_sep(std::string s) {
    // The separators are cut in place in the string's own storage; the resize then brings the
    // string's length in line with the new terminator. Without it, comparisons and appended text
    // would still see the old length.
    KSM_strip_trailing_separators(s.data());
    s.resize(strlen(s.c_str()));
    return s;
}

std::string current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string user_home() {
    // The home directory comes from the user database because this is called when HOME is not set;
    // the root directory is the last resort.
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// Adds a directory to PATH unless an entry already names it.
bool path_has_entry(const std::string &path, const std::string &dir) {
    size_t start = 0;
    // The last entry has no colon after it, so its end is the length of the text. For "/a:/b", of
    // length 5, the entries start at 0 and 3; the next start is 6, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        if (without_trailing_sep(path.substr(start, end - start)) == without_trailing_sep(dir))
            return true;
        start = end + 1;
    }
    return false;
}

std::string path_with(const std::string &dir) {
    std::string path = getenv_str("PATH");
    if (path.empty()) {
        // No search path means the system's default to every exec: it stays in front of ours,
        // or a program started without PATH could run no system program once we set one.
        char standard[256] = "";
        // If the system has no default to give, the buffer keeps its empty string and the
        // directory alone becomes the path.
        confstr(_CS_PATH, standard, sizeof standard);
        path = standard;
        if (path.empty())
            return dir;
    }
    if (path_has_entry(path, dir))
        return path;
    // New directories go last, so programs already found through PATH keep their precedence over
    // the installation's.
    return path + ":" + dir;
}

// The installation directory from a text naming it or its program directory: "\" becomes "/",
// one trailing separator goes, and the text is cut where a "/bin/linux" component starts.
std::string installation_dir_of(const char *text) {
    std::string d = native(text ? text : "");
    // A lone "/" is kept, since removing it would turn the root directory into an empty name.
    if (d.size() > 1 && d.back() == '/')
        d.pop_back();
    static const std::string bin = "/bin/linux";
    // A match counts only if the component ends there, otherwise the search goes on:
    // "/opt/k/bin/linux/x" becomes "/opt/k", "/opt/k/bin/linux64" stays whole, and
    // "/a/bin/linux64/bin/linux" is cut to "/a/bin/linux64".
    for (size_t at = d.find(bin); at != std::string::npos; at = d.find(bin, at + 1)) {
        size_t after = at + bin.size();
        if (after == d.size() || d[after] == '/') {
            d.resize(at);
            break;
        }
    }
    return d;
}

// Writes a default only for a user who has no settings yet. It depends on KESTRUM being set
// already, so it has to run after the environment has been derived. Failures are silent, since the
// default is only a convenience.
void store_default_search_path() {
    if (char *s = KSM_get_data_search_path()) {
        safe_free(s);
        return;
    }
    // An existing key without a search path, or with an empty one, is left alone; only a missing
    // key is filled in.
    if (ksm_reg_key_exists(KSM_HKEY_CURRENT_USER, user_common_key))
        return;
    std::string kes = getenv_str("KESTRUM");
    if (kes.empty())
        return;
    ksm_regkey *key = nullptr;
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, user_common_key, &key) != 0)
        return;
    // The installation's examples directory (named in lower case in the tree).
    std::string value = kes + "/examples";
    // The stored size includes the terminator, hence the added 1.
    ksm_reg_set_value(key, "DatasetSearchPath", KSM_REG_SZ, value.c_str(),
                      static_cast<uint32_t>(value.size() + 1));
    ksm_reg_close_key(key);
}

// Values remembered from their first use; built on first use, so that nothing depends on the
// order in which the library's static objects and its load-time code run.
struct Remembered {
    // The lock guards all the fields below. An empty kestrum means "not found yet" and is looked
    // up again, whereas the other two need flags because an empty text is a valid remembered
    // answer for them.
    std::mutex lock;
    std::string kestrum, ksmbin, machine;
    bool have_ksmbin = false, have_machine = false;
};
Remembered &remembered() {
    static Remembered *r = new Remembered; // never freed: used until the process ends
    return *r;
}

} // namespace

extern "C" {

void set_env_var(int slot, const char *name, const char *format, ...) {
    (void)slot;
    va_list ap;
    va_start(ap, format);
    // The whole value is formatted before the environment is touched, so arguments that point into
    // the current environment are still intact when they are read.
    std::string value = vformat_text(format ? format : "", ap);
    va_end(ap);
    if (!put_env(name, value)) {
        std::string entry = std::string(name ? name : "") + "=" + value;
        ksm_message_box(entry.c_str(), "Failed to Set Environment", KSM_MB_ICONERROR);
    }
}

void free_env_vars(void) {}

int w32_set_environment(char *directory) {
    // This makes a copy, so the text passed in may be the current value of KESTRUM, which is
    // replaced below.
    std::string d = installation_dir_of(directory);
    set_var("KSM_MACHINE_TYPE", machine_type);
    set_var("KESTRUM", d);
    std::string bin = d + "/bin/linux";
    set_var("KSMBIN", bin);

    std::string lib_dsdir, user_dsdir;
    bool have_lib = library_key_string("DatasetSearchPath", lib_dsdir);
    bool have_user = user_key_string("DatasetSearchPath", user_dsdir);
    // The user's value wins whenever it exists, even if it is empty. With neither value the
    // variable is still set, to an empty text, so an inherited one does not survive.
    set_var("KSMDSDIR", have_user ? user_dsdir : have_lib ? lib_dsdir : std::string());

    std::string scripts = d + "/bin/pcscripts";
    set_var("KSMSCRIPTS", scripts);

    // A KSMTMP chosen by the user is kept, but the next test applies to it as well: whatever is
    // not a directory gives way to the working directory.
    if (getenv("KSMTMP") == nullptr)
        set_var("KSMTMP", without_trailing_sep(system_temp_dir()));
    if (!is_dir(getenv_str("KSMTMP")))
        set_var("KSMTMP", current_dir());

    set_var("KSM_RESOURCE_FROM_FILE", "1");
    if (getenv("HOME") == nullptr)
        set_var("HOME", user_home());
    set_var("HHOME", bin);
    set_var("HHPATH", bin);
    set_var("HHHOME", d + "/online_manuals");
    std::string gshome = getenv_str("KSMBIN") + "/ghostscript";
    set_var("GSHOME", gshome);
    // Ghostscript reads its library path with the system's list separator.
    set_env_var(0, "GS_LIB", "%s/gslib/linux:%s/gslib/linux/fonts", d.c_str(), d.c_str());
    if (getenv("KSMEDIT") == nullptr)
        set_var("KSMEDIT", "xdg-open");
    set_var("ZUDEREHOME", d + "/bin");

    // Each pass reads the PATH stored by the pass before, so the directories end up in this order.
    // With the installation in "/k" and PATH "/usr/bin", the first pass gives
    // "/usr/bin:/k/bin/linux". Running the set-up again adds no duplicates.
    for (const std::string &dir : {bin, gshome + "/bin", bin + "/ksm_pbmplus", scripts})
        set_var("PATH", path_with(dir));
    return 0;
}

int win32_reg_set_ksm_env(void) {
    std::string chosen;
    // The sources are tried in order: KESTRUMDEV, the BASE_PATH value of the registry, then a
    // KESTRUM already in the environment. KESTRUMDEV counts even when it is empty. Only when all
    // three are missing is 1 returned, with the environment unchanged.
    if (const char *dev = getenv("KESTRUMDEV")) {
        chosen = dev;
    } else if (!library_key_string("BASE_PATH", chosen)) {
        const char *kes = getenv("KESTRUM");
        if (!kes)
            return 1;
        chosen = kes;
    }
    w32_set_environment(chosen.data());
    return 0;
}

int KSM_setup_environment(const char *directory) {
    // Unlike w32_set_environment, this does not cut the text at "/bin/linux", so the caller has to
    // pass the installation directory itself.
    std::string d = without_trailing_sep(native(directory ? directory : ""));
    int rc;
    // Each assignment keeps the code of the failing call, and the chain stops there. Variables set
    // before the failure keep their new values; nothing is rolled back.
    if ((rc = KSM_set_environment_variable("KSM_MACHINE_TYPE", "%s", machine_type)) ||
        (rc = KSM_set_environment_variable("KESTRUM", "%s", d.c_str())) ||
        (rc = KSM_set_environment_variable("KSMBIN", "%s/bin/linux", d.c_str())))
        return rc;

    std::string dsdir;
    if (!user_key_string("DatasetSearchPath", dsdir) &&
        !library_key_string("DatasetSearchPath", dsdir))
        dsdir.clear();
    if ((rc = KSM_set_environment_variable("KSMDSDIR", "%s", dsdir.c_str())) ||
        (rc = KSM_set_environment_variable("KSMSCRIPTS", "%s/bin/pcscripts", d.c_str())))
        return rc;

    std::string tmp = getenv_str("KSMTMP");
    if (getenv("KSMTMP") == nullptr)
        tmp = without_trailing_sep(system_temp_dir());
    if (!is_dir(tmp)) {
        tmp = current_dir();
        // An empty result means getcwd failed, which is reported here instead of storing an empty
        // KSMTMP.
        if (tmp.empty())
            return kss_syserror::cannot_get_working_directory();
    }
    if ((rc = KSM_set_environment_variable("KSMTMP", "%s", tmp.c_str())) ||
        (rc = KSM_set_environment_variable("KSM_RESOURCE_FROM_FILE", "1")))
        return rc;
    if (getenv("HOME") == nullptr &&
        (rc = KSM_set_environment_variable("HOME", "%s", user_home().c_str())))
        return rc;
    const char *ds = d.c_str();
    if ((rc = KSM_set_environment_variable("HHOME", "%s/bin/linux", ds)) ||
        (rc = KSM_set_environment_variable("HHPATH", "%s/bin/linux", ds)) ||
        (rc = KSM_set_environment_variable("HHHOME", "%s/online_manuals", ds)) ||
        (rc = KSM_set_environment_variable("GSHOME", "%s/bin/linux/ghostscript", ds)) ||
        (rc =
             KSM_set_environment_variable("GS_LIB", "%s/gslib/linux:%s/gslib/linux/fonts", ds, ds)))
        return rc;
    if (getenv("KSMEDIT") == nullptr && (rc = KSM_set_environment_variable("KSMEDIT", "xdg-open")))
        return rc;
    if ((rc = KSM_set_environment_variable("ZUDEREHOME", "%s/bin", ds)))
        return rc;

    // These start as null because the chain below may stop before the later ones are assigned, yet
    // all three are passed to safe_free.
    char *bin = nullptr, *gshome = nullptr, *scripts = nullptr;
    if ((rc = KSM_get_environment_variable(&bin, "KSMBIN")) == 0 &&
        (rc = KSM_get_environment_variable(&gshome, "GSHOME")) == 0 &&
        (rc = KSM_get_environment_variable(&scripts, "KSMSCRIPTS")) == 0) {
        for (const std::string &dir : {std::string(bin), std::string(gshome) + "/bin",
                                       std::string(bin) + "/ksm_pbmplus", std::string(scripts)}) {
            // A failure leaves the loop rather than the function, so the three strings are still
            // freed before the code is returned.
            if ((rc = KSM_set_environment_variable("PATH", "%s", path_with(dir).c_str())))
                break;
        }
    }
    safe_free(bin);
    safe_free(gshome);
    safe_free(scripts);
    if (rc)
        return rc;
    store_default_search_path();
    return 0;
}

int win32_reg_get_app_sub_key(char *buffer, int size) {
    std::string module = module_path();
    if (module.empty() || !buffer || size <= 0)
        return 0;
    snprintf(buffer, static_cast<size_t>(size), "%s", library_key_for(app_name_of(module)).c_str());
    // The result is the length of the program's path, not of the key text, so it does not tell
    // whether the key was shortened to fit the buffer.
    return static_cast<int>(module.size());
}

// Takes over the key it is given: the handle is closed on every path, so the caller must not use
// it afterwards. With a null key the library key is opened for this one call, falling back on the
// KESTRUM key.
int win32_reg_get_value(ksm_regkey *key, const char *name, uint32_t *type, void *buffer,
                        uint32_t *size) {
    if (!buffer || !name || !size) {
        ksm_reg_close_key(key);
        return 1;
    }
    if (!key && !open_library_key(&key))
        return 1;
    int rc = ksm_reg_query_value(key, name, type, buffer, size);
    ksm_reg_close_key(key);
    return rc ? 1 : 0;
}

int win32_reg_set_value(ksm_regkey *key, const char *name, uint32_t type, const void *data,
                        uint32_t size) {
    if (!data || !name) {
        ksm_reg_close_key(key);
        return 1;
    }
    // Writing uses only the program's own key, without the fallback, so one application cannot
    // change the values that the others share.
    if (!key && !open_own_library_key(&key))
        return 1;
    int rc = ksm_reg_set_value(key, name, type, data, size);
    ksm_reg_close_key(key);
    return rc ? 1 : 0;
}

int win32_reg_delete_value(ksm_regkey *key, const char *name) {
    if (name) { // only the unnamed value can be deleted through this call
        ksm_reg_close_key(key);
        return 1;
    }
    // As with writing, the fallback key is not touched here.
    if (!key && !open_own_library_key(&key))
        return 1;
    int rc = ksm_reg_delete_value(key, nullptr);
    ksm_reg_close_key(key);
    return rc ? 1 : 0;
}

// Returns 1 when the registry entry is usable and 0 otherwise, the reverse of the registry calls
// above. The message explains the first check that failed and is empty on success. Only the
// program's own key is examined, so an installation that works through the fallback key is still
// reported as not set up.
int KSM_check_BASE_PATH_in_registry(char *message, int length) {
    // It always returns 0, so each failed check can report and leave in one statement.
    auto say = [&](const std::string &text) {
        if (message && length > 0)
            snprintf(message, static_cast<size_t>(length), "%s", text.c_str());
        return 0;
    };
    std::string module = module_path();
    if (module.empty())
        return say("GetModuleFileName() failed");
    std::string app = app_name_of(module);
    if (app.empty())
        return say("Could not extract application name from " + module);
    std::string keyname = library_key_for(app);
    ksm_regkey *key = nullptr;
    if (ksm_reg_open_key(KSM_HKEY_LOCAL_MACHINE, keyname.c_str(), &key))
        return say("Registry key HKEY_LOCAL_MACHINE\\" + keyname + " not set up");
    std::string base;
    bool have = read_reg_string(key, "BASE_PATH", base);
    ksm_reg_close_key(key);
    if (!have)
        return say("BASE_PATH value in registry key HKEY_LOCAL_MACHINE\\" + keyname +
                   " is not set up");
    if (!is_dir(base))
        return say("BASE_PATH value in registry key HKEY_LOCAL_MACHINE\\" + keyname +
                   " is not set to a valid directory");
    say("");
    return 1;
}

char *KSM_getenv(int selector, const char *name) {
    // Selector 1 ignores the name and gives the dataset directory with native separators; other
    // selectors return the named variable unchanged.
    if (selector == 1) {
        char *v = strsave(getenv("KSMDSDIR"));
        KSM_convert_to_native_sep(v);
        return v;
    }
    if (!name)
        return nullptr;
    return strsave(getenv(name));
}

int KSM_putenv(void) {
    return 0;
}

char *KSM_get_data_search_path(void) {
    std::string value;
    // A missing value and an empty one both give null, so callers need only one test for "no
    // search path".
    if (!user_key_string("DatasetSearchPath", value) || value.empty())
        return nullptr;
    return strsave(value.c_str());
}

// The installation directory, remembered from the first call that finds it. Without one the
// error is reported and an empty name returned: library code never ends the process.
char *KSM_get_kestrum_dir(void) {
    Remembered &r = remembered();
    std::lock_guard<std::mutex> g(r.lock);
    // Only a directory that was found is remembered, so a call made before KESTRUM is set does not
    // spoil later ones.
    if (r.kestrum.empty()) {
        std::string v = getenv_str("KESTRUM");
        if (v.empty()) {
            ksm_message_box("ERROR in KESTRUM registry entry.\nPlease specify the BASE_PATH value "
                            "in the key\nHKEY_LOCAL_MACHINE/Software/Nordvane Imaging/KESTRUM",
                            "Kestrum", KSM_MB_ICONERROR);
            kss_error::kestrum_not_set();
            return strsave("");
        }
        r.kestrum = native(v);
    }
    return strsave(r.kestrum.c_str());
}

void KSM_set_kestrum_dir(const char *directory) {
    if (!directory)
        return;
    set_var("KESTRUM", directory);
    std::string copy = directory;
    // The whole environment is derived again from the new directory, and KESTRUM ends up in the
    // reduced form made by installation_dir_of.
    w32_set_environment(copy.data());
}

char *KSM_get_ksmbin_dir(void) {
    Remembered &r = remembered();
    std::lock_guard<std::mutex> g(r.lock);
    // The first answer is kept even if it is empty, so KSMBIN has to be set before the first call;
    // later changes to it are not seen here.
    if (!r.have_ksmbin) {
        r.ksmbin = native(getenv_str("KSMBIN"));
        r.have_ksmbin = true;
    }
    return strsave(r.ksmbin.c_str());
}

char *KSM_get_machine_type(void) {
    Remembered &r = remembered();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.have_machine) {
        r.machine = getenv_str("KSM_MACHINE_TYPE");
        r.have_machine = true;
    }
    return strsave(r.machine.c_str());
}

// Splits a text of the form "name|number" at the first bar: "a.tif|2" returns "a.tif" and sets the
// layer to 2. Without a bar, or without the variable, the result is null and the layer -1. Names
// are cut to 259 characters, and a number that cannot be read counts as 0.
char *KSM_get_kestrum_rli(int *layer) {
    const char *v = getenv("KSM_RASTER_LAYER_INFO");
    const char *bar = v ? strchr(v, '|') : nullptr;
    if (!bar) {
        if (layer)
            *layer = -1;
        return nullptr;
    }
    size_t n = static_cast<size_t>(bar - v);
    if (n > 259)
        n = 259;
    if (layer)
        *layer = static_cast<int>(strtol(bar + 1, nullptr, 10));
    std::string text(v, n);
    return strsave(text.c_str());
}

int KSM_set_environment_variable(const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string value = vformat_text(format ? format : "", ap);
    va_end(ap);
    // A refused entry comes back as an error code, without the message box of set_env_var.
    if (!put_env(name, value))
        return kss_error::cannot_set_environment_variable(name ? name : "");
    return 0;
}

int KSM_get_environment_variable(char **variable, const char *name) {
    if (!variable)
        return kss_error::internal_error(
            "Null 1st argument passed to KSM_get_environment_variable");
    if (!name)
        return kss_error::internal_error(
            "Null 2nd argument passed to KSM_get_environment_variable");
    // The caller's pointer is assigned before an unset variable is reported, so it does not keep
    // its old value on that error.
    const char *v = getenv(name);
    *variable = strsave(v);
    if (!v)
        return kss_error::environment_variable_not_set(name);
    return 0;
}

int KSM_debug_log_printf(const char *format, ...) {
    const char *file = getenv("KSM_DEBUG_LOGFILE");
    if (!file || !*file || !format)
        return 0;
    // The log is opened and closed for each message, so earlier messages are already in the file
    // if the process ends abruptly.
    FILE *f = fopen(file, "ab");
    if (!f)
        return 0;
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(f, format, ap);
    va_end(ap);
    fputs("\r\n", f);
    fclose(f);
    // The count covers the message alone, not the line ending added after it.
    return n;
}

} // extern "C"

namespace kestrum {
// Called at library load, after the environment has been derived.
void store_default_dataset_search_path() {
    store_default_search_path();
}
} // namespace kestrum
