#pragma once
// The process environment that the core library derives at load from the installation
// directory, the library's registry helpers and the environment accessors.

#include <cstdint>

struct ksm_regkey;

extern "C" {

// Library version in registry key names.
#define KSM_LIB_VERSION "7.1"

int win32_reg_set_ksm_env(void);
int w32_set_environment(char *directory);
void set_env_var(int slot, const char *name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void free_env_vars(void);
int KSM_setup_environment(const char *directory);

int win32_reg_get_app_sub_key(char *buffer, int size);
int win32_reg_get_value(ksm_regkey *key, const char *name, uint32_t *type, void *buffer,
                        uint32_t *size);
int win32_reg_set_value(ksm_regkey *key, const char *name, uint32_t type, const void *data,
                        uint32_t size);
int win32_reg_delete_value(ksm_regkey *key, const char *name);
int KSM_check_BASE_PATH_in_registry(char *message, int length);

char *KSM_getenv(int selector, const char *name);
int KSM_putenv(void);
char *KSM_get_data_search_path(void);
char *KSM_get_kestrum_dir(void);
void KSM_set_kestrum_dir(const char *directory);
char *KSM_get_ksmbin_dir(void);
char *KSM_get_machine_type(void);
char *KSM_get_kestrum_rli(int *layer);
int KSM_set_environment_variable(const char *name, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int KSM_get_environment_variable(char **variable, const char *name);
int KSM_debug_log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // extern "C"
