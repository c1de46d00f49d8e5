#pragma once
// The fixed layout of the installation tree, directory listings and the site file.
// Each getter writes into a caller's buffer of at least KSM_INSTALL_PATH_SIZE bytes and returns
// 0 or a recorded error code.

extern "C" {

#define KSM_INSTALL_PATH_SIZE 255

int KSM_get_alg_dir(char *buffer);
int KSM_get_legend_ps_dir(char *buffer);
int KSM_get_formula_dir(char *buffer);
int KSM_get_kernel_dir(char *buffer);
int KSM_get_legend_rules_dir(char *buffer);
int KSM_get_toolbar_dir(char *buffer);
int KSM_get_lut_dir(char *buffer);
int KSM_get_hardcopy_dir(char *buffer);
int KSM_get_digitizer_type_dir(char *buffer);
int KSM_get_digitizer_config_dir(char *buffer);
int KSM_get_sensortype_dir(char *buffer);
int KSM_get_manuals_path_name(char *buffer);
int KSM_get_point_extractor_dir(char *buffer);
int KSM_get_raster_translator_dir(char *buffer);
int KSM_get_lut_name(const char *name, char *buffer);
int KSM_get_hardcopy_name(const char *name, char *buffer);
int KSM_get_sensortype_name(const char *name, char *buffer);
int KSM_get_config_file_name(char *buffer);
int KSM_get_psmac_file_name(char *buffer);
int KSM_get_errlog_name(char *buffer);
int KSM_get_user_menu_file_name(char *buffer);
int KSM_get_toolbar_menu_file_name(char *buffer);
int KSM_get_utilities_menu_file_name(char *buffer);
int KSM_get_file_menu_file_name(char *buffer);
int KSM_get_images_menu_file_name(char *buffer);
int KSM_get_window_menu_file_name(char *buffer);
int KSM_get_options_menu_file_name(char *buffer);
int KSM_get_process_menu_file_name(char *buffer);
int KSM_get_position_menu_file_name(char *buffer);
int KSM_get_edit_menu_file_name(char *buffer);
int KSM_get_view_menu_file_name(char *buffer);
int KSM_get_windows_menu_file_name(char *buffer);
int KSM_get_overlay_config_file_name(char *buffer);
int KSM_get_formula_menu_file_name(char *buffer);
int KSM_get_canvas_basic_menu_file_name(char *buffer);
int KSM_get_canvas_basic_remote_menu_file_name(char *buffer);
int KSM_get_canvas_annot_menu_file_name(char *buffer);
int KSM_get_canvas_scat_menu_file_name(char *buffer);
int KSM_get_canvas_3d_menu_file_name(char *buffer);
int KSM_get_onlinehelp_ps_exec_name(char *buffer);
int KSM_get_onlinehelp_ps_lib_name(char *buffer);
int KSM_get_onlinehelp_ps_file_name(const char *manual_dir, char *buffer);
int KSM_get_onlinehelp_pages_file_name(const char *manual_dir, char *buffer);
int KSM_get_onlinehelp_toc_file_name(const char *manual_dir, char *buffer);
int KSM_get_onlinehelp_index_file_name(const char *manual_dir, char *buffer);

// Entries of every directory of a ";"-separated list; a null-terminated array of new strings,
// freed with ksm_free_directory_list. Null for a null or empty list.
char **KSM_get_directory_list(const char *list, const char *ext, int *count, int dirs_only,
                              int strip_ext);
char **KSM_get_sorted_directory_list(const char *list, const char *ext, int *count, int dirs_only,
                                     int strip_ext);

// Looks a variable up in config/site.ksm: 1 with a new value (followed by a line feed), or 0
// with a new error text. Never records a library error.
int ksm_get_site(const char *name, char **value, char **error);

} // extern "C"
