#include "kestrum/util/install_dirs.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

std::string kestrum_dir() {
    char *d = KSM_get_kestrum_dir();
    std::string s = d ? d : "";
    safe_free(d);
    return s;
}

std::string ksmbin_dir() {
    char *d = KSM_get_ksmbin_dir();
    std::string s = d ? d : "";
    safe_free(d);
    return s;
}

// Copies a result into the caller's buffer. A name that does not fit is refused rather than
// cut, so that nobody opens a wrong file.
int deliver(char *buffer, const std::string &value) {
    if (!buffer)
        return kss_error::internal_error("Null buffer passed for an installation path");
    if (value.size() >= KSM_INSTALL_PATH_SIZE)
        return kss_error::internal_error(("Installation path too long: " + value).c_str());
    memcpy(buffer, value.c_str(), value.size() + 1);
    return 0;
}

// base joined with each further component by the native separator.
int join(char *buffer, const std::string &base, std::initializer_list<const char *> parts) {
    std::string path = base;
    for (const char *p : parts) {
        char *out = nullptr;
        int rc = KSM_concat_filepath(&out, path.c_str(), p);
        if (rc) {
            safe_free(out);
            return rc;
        }
        path = out;
        safe_free(out);
    }
    return deliver(buffer, path);
}

int in_kestrum(char *buffer, std::initializer_list<const char *> parts) {
    return join(buffer, kestrum_dir(), parts);
}

int config_file(char *buffer, const char *name) {
    return in_kestrum(buffer, {"config", name});
}

// "D/<sub>;S" with the user's dataset search path S.
int search_list(char *buffer, std::initializer_list<const char *> parts) {
    char *search = KSM_get_data_search_path();
    if (!search)
        return kss_error::ksmdsdir_not_set();
    char dir[KSM_INSTALL_PATH_SIZE];
    int rc = in_kestrum(dir, parts);
    if (rc == 0) {
        char *list = nullptr;
        rc = KSM_concat_path(&list, dir, search);
        if (rc == 0)
            rc = deliver(buffer, list);
        safe_free(list);
    }
    safe_free(search);
    return rc;
}

int with_replaced_ext(char *buffer, const char *sub, const char *name, const char *ext) {
    char *file = KSM_replace_ext(name ? name : "", ext);
    if (!file)
        return kss_error::internal_error("Invalid parameters, cannot build file path");
    int rc = in_kestrum(buffer, {sub, file});
    safe_free(file);
    return rc;
}

int manual_file(char *buffer, const char *manual_dir, const char *file) {
    return in_kestrum(buffer, {"online_manuals", "linux", manual_dir ? manual_dir : "", file});
}

bool ends_with_ci(const std::string &s, const std::string &tail) {
    if (tail.size() > s.size())
        return false;
    return strcasecmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

std::vector<std::string> list_entries(const char *list, const char *ext, bool dirs_only,
                                      bool strip_ext) {
    std::vector<std::string> names;
    char **dirs = nullptr;
    int ndirs = 0;
    if (KSM_split_path(&dirs, &ndirs, list) != 0)
        return names;
    std::string want = ext && *ext ? ext : "";
    for (int i = 0; i < ndirs; ++i) {
        std::string dir = dirs[i];
        DIR *d = opendir(dir.c_str());
        if (!d)
            continue;
        while (const dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            std::string full = dir + (dir.back() == '/' ? "" : "/") + name;
            if (dirs_only) {
                if (isdirectory(full.c_str()))
                    names.push_back(name);
                continue;
            }
            if (!want.empty()) {
                if (!ends_with_ci(name, want))
                    continue;
                if (strip_ext) {
                    char *stripped = KSM_strip_ext(name.c_str());
                    name = stripped;
                    safe_free(stripped);
                }
            }
            names.push_back(name);
        }
        closedir(d);
    }
    KSM_free_patharray(dirs, ndirs);
    return names;
}

char **to_array(const std::vector<std::string> &names, int *count) {
    // Room for 100 names that doubles when full, as callers may rely on the spare slots.
    size_t room = 100;
    while (room < names.size() + 1)
        room *= 2;
    auto **array = static_cast<char **>(malloc_array_or_die(room, sizeof(char *)));
    for (size_t i = 0; i < names.size(); ++i)
        array[i] = strsave(names[i].c_str());
    array[names.size()] = nullptr;
    if (count)
        *count = static_cast<int>(names.size());
    return array;
}

} // namespace

extern "C" {

int KSM_get_alg_dir(char *b) {
    return search_list(b, {"examples"});
}
int KSM_get_legend_ps_dir(char *b) {
    return search_list(b, {"legendps"});
}
int KSM_get_formula_dir(char *b) {
    return search_list(b, {"formula"});
}
int KSM_get_kernel_dir(char *b) {
    return in_kestrum(b, {"kernel"});
}
int KSM_get_legend_rules_dir(char *b) {
    return in_kestrum(b, {"legendrules"});
}
int KSM_get_toolbar_dir(char *b) {
    return in_kestrum(b, {"config"});
}
int KSM_get_lut_dir(char *b) {
    return in_kestrum(b, {"lut"});
}
int KSM_get_hardcopy_dir(char *b) {
    return in_kestrum(b, {"hardcopy"});
}
int KSM_get_digitizer_type_dir(char *b) {
    return in_kestrum(b, {"digitizer_type"});
}
int KSM_get_digitizer_config_dir(char *b) {
    return in_kestrum(b, {"digitizer_config"});
}
int KSM_get_sensortype_dir(char *b) {
    return in_kestrum(b, {"cameras_and_sensors"});
}
int KSM_get_manuals_path_name(char *b) {
    return in_kestrum(b, {"online_manuals", "linux"});
}
int KSM_get_point_extractor_dir(char *b) {
    return join(b, ksmbin_dir(), {"point_extractors"});
}

int KSM_get_raster_translator_dir(char *b) {
    char *machine = KSM_get_machine_type();
    int rc = machine && *machine ? in_kestrum(b, {"raster_translators", machine})
                                 : in_kestrum(b, {"raster_translators"});
    safe_free(machine);
    return rc;
}

int KSM_get_lut_name(const char *name, char *b) {
    return with_replaced_ext(b, "lut", name, ".lut");
}

int KSM_get_hardcopy_name(const char *name, char *b) {
    if (name && KSM_path_is_abs(name))
        return deliver(b, name);
    return with_replaced_ext(b, "hardcopy", name, ".hc");
}

int KSM_get_sensortype_name(const char *name, char *b) {
    return with_replaced_ext(b, "cameras_and_sensors", name, ".kss");
}

int KSM_get_config_file_name(char *b) {
    return config_file(b, "config.ksm");
}
int KSM_get_psmac_file_name(char *b) {
    return config_file(b, "ksvecmacro.ksm");
}
int KSM_get_errlog_name(char *b) {
    return config_file(b, "errlog.ksm");
}
int KSM_get_user_menu_file_name(char *b) {
    return config_file(b, "usermenu.ksm");
}
int KSM_get_toolbar_menu_file_name(char *b) {
    return config_file(b, "toolbarmenu.ksm");
}
int KSM_get_utilities_menu_file_name(char *b) {
    return config_file(b, "utilities.ksm");
}
int KSM_get_file_menu_file_name(char *b) {
    return config_file(b, "filemenu.ksm");
}
int KSM_get_images_menu_file_name(char *b) {
    return config_file(b, "imagesmenu.ksm");
}
int KSM_get_window_menu_file_name(char *b) {
    return config_file(b, "windowmenu.ksm");
}
int KSM_get_options_menu_file_name(char *b) {
    return config_file(b, "optionsmenu.ksm");
}
int KSM_get_process_menu_file_name(char *b) {
    return config_file(b, "processmenu.ksm");
}
int KSM_get_position_menu_file_name(char *b) {
    return config_file(b, "positionmenu.ksm");
}
int KSM_get_edit_menu_file_name(char *b) {
    return config_file(b, "editmenu.ksm");
}
int KSM_get_view_menu_file_name(char *b) {
    return config_file(b, "viewmenu.ksm");
}
int KSM_get_windows_menu_file_name(char *b) {
    return config_file(b, "windowsmenu.ksm");
}
int KSM_get_overlay_config_file_name(char *b) {
    return config_file(b, "dynamiclinks.ksm");
}
int KSM_get_formula_menu_file_name(char *b) {
    return config_file(b, "formulamenu.ksm");
}
int KSM_get_canvas_basic_menu_file_name(char *b) {
    return config_file(b, "image_window.ksm");
}
int KSM_get_canvas_basic_remote_menu_file_name(char *b) {
    return config_file(b, "image_window_remote.ksm");
}
int KSM_get_canvas_annot_menu_file_name(char *b) {
    return config_file(b, "image_annotation.ksm");
}
int KSM_get_canvas_scat_menu_file_name(char *b) {
    return config_file(b, "image_scatter.ksm");
}
// The 3-D view shares the scattergram's menu file.
int KSM_get_canvas_3d_menu_file_name(char *b) {
    return config_file(b, "image_scatter.ksm");
}

int KSM_get_onlinehelp_ps_exec_name(char *b) {
    return join(b, ksmbin_dir(), {"ghostscript", "bin", "gsnt"});
}

int KSM_get_onlinehelp_ps_lib_name(char *b) {
    char lib[KSM_INSTALL_PATH_SIZE], fonts[KSM_INSTALL_PATH_SIZE];
    int rc = in_kestrum(lib, {"gslib"});
    if (rc == 0)
        rc = in_kestrum(fonts, {"gslib", "fonts"});
    if (rc)
        return rc;
    char *list = nullptr;
    rc = KSM_concat_path(&list, lib, fonts);
    if (rc == 0)
        rc = deliver(b, list);
    safe_free(list);
    return rc;
}

int KSM_get_onlinehelp_ps_file_name(const char *m, char *b) {
    return manual_file(b, m, "manual.ps");
}
int KSM_get_onlinehelp_pages_file_name(const char *m, char *b) {
    return manual_file(b, m, "pages.dat");
}
int KSM_get_onlinehelp_toc_file_name(const char *m, char *b) {
    return manual_file(b, m, "toc.dat");
}
int KSM_get_onlinehelp_index_file_name(const char *m, char *b) {
    return manual_file(b, m, "index.dat");
}

char **KSM_get_directory_list(const char *list, const char *ext, int *count, int dirs_only,
                              int strip_ext) {
    if (count)
        *count = 0;
    if (!list || !*list)
        return nullptr;
    return to_array(list_entries(list, ext, dirs_only != 0, strip_ext != 0), count);
}

char **KSM_get_sorted_directory_list(const char *list, const char *ext, int *count, int dirs_only,
                                     int strip_ext) {
    if (count)
        *count = 0;
    if (!list || !*list)
        return nullptr;
    std::vector<std::string> names = list_entries(list, ext, dirs_only != 0, strip_ext != 0);
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return to_array(names, count);
}

} // extern "C"
