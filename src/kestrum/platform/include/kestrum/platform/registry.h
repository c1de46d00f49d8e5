#pragma once
// A small file-backed registry: two hives of keys holding typed values, with the key paths
// and value types of the Windows registry. The current user's hive lives under
// $XDG_CONFIG_HOME/kestrum/ (default ~/.config/kestrum/), the machine's under /etc/kestrum/;
// KSM_REGISTRY_DIR moves both (to <dir>/user and <dir>/machine). Key paths use "\" between
// names and compare without regard to case, as registry keys do. Every write replaces the
// hive's file atomically and every read sees the file, so processes share values at once.

#include <cstdint>
#include <string>

extern "C" {

enum ksm_reg_hive { KSM_HKEY_CURRENT_USER = 1, KSM_HKEY_LOCAL_MACHINE = 2 };
enum ksm_reg_type {
    KSM_REG_NONE = 0,
    KSM_REG_SZ = 1,
    KSM_REG_EXPAND_SZ = 2,
    KSM_REG_BINARY = 3,
    KSM_REG_DWORD = 4,
    KSM_REG_MULTI_SZ = 7
};

// An open key. Opening never creates; ksm_reg_create_key does.
struct ksm_regkey;

// 0 on success, 1 when the key does not exist (or cannot be made).
int ksm_reg_open_key(int hive, const char *path, ksm_regkey **key);
int ksm_reg_create_key(int hive, const char *path, ksm_regkey **key);
void ksm_reg_close_key(ksm_regkey *key);
int ksm_reg_key_exists(int hive, const char *path);

// A null or empty name is the key's unnamed (default) value. get: size is the buffer's size in
// and the value's size out; 1 when the value is missing or does not fit (size then holds the
// size needed). Strings are stored with their terminating zero.
int ksm_reg_query_value(ksm_regkey *key, const char *name, uint32_t *type, void *data,
                        uint32_t *size);
int ksm_reg_set_value(ksm_regkey *key, const char *name, uint32_t type, const void *data,
                      uint32_t size);
int ksm_reg_delete_value(ksm_regkey *key, const char *name);

// One value for ksm_reg_set_values.
struct ksm_reg_value {
    const char *name;
    uint32_t type;
    const void *data;
    uint32_t size;
};
// Sets `count` values of the key, in order (a later value of the same name wins), in one
// rewrite of the hive's file: all of them or, on failure, none. 0 on success; 1 on failure, with
// *failed the index of the first value that changed the hive (the one a write of the values one
// by one would have failed at), 0 when none did.
int ksm_reg_set_values(ksm_regkey *key, const ksm_reg_value *values, int count, int *failed);

// The directory that holds a hive's file (a new string).
char *ksm_reg_hive_dir(int hive);

} // extern "C"

// The value `name` of the first of `count` keys (in order) that holds it, from one reading of
// the hive's file: the index of that key with the value's type and bytes, or -1 when none does.
int ksm_reg_query_first_value(int hive, const char *const *paths, int count, const char *name,
                              uint32_t *type, std::string *bytes);
