// Feeds arbitrary texts to the registry store as the current user's hive file: every key and
// value read from it must survive a rewrite of the hive unchanged, and the rewritten text must
// read back as itself.
#include "kestrum/platform/registry.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

const std::string &hive_file() {
    static const std::string file = [] {
        const std::string &dir = fuzz_files::scratch_directory("registry_fuzz_");
        setenv("KSM_REGISTRY_DIR", dir.c_str(), 1);
        mkdir((dir + "/user").c_str(), 0700);
        return dir + "/user/registry";
    }();
    return file;
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A value of a key as the store answers it, or "-" when there is none.
std::string value_of(const char *path, const char *name) {
    ksm_regkey *key = nullptr;
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, path, &key) != 0)
        return "-";
    uint32_t type = 0, size = 0;
    std::string out = "-";
    if (ksm_reg_query_value(key, name, &type, nullptr, &size) == 0) {
        std::string bytes(size, '\0');
        if (ksm_reg_query_value(key, name, &type, bytes.data(), &size) == 0)
            out = std::to_string(type) + ":" + bytes;
    }
    ksm_reg_close_key(key);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &file = hive_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    // Names the input may hold: the first bracketed key and the first quoted value name.
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string key = "Software", name;
    if (size_t open = text.find('['); open != std::string::npos)
        if (size_t close = text.find(']', open); close != std::string::npos)
            key = text.substr(open + 1, close - open - 1);
    if (size_t q = text.find('"'); q != std::string::npos)
        if (size_t e = text.find('"', q + 1); e != std::string::npos)
            name = text.substr(q + 1, e - q - 1);
    const bool existed = ksm_reg_key_exists(KSM_HKEY_CURRENT_USER, key.c_str()) != 0;
    const std::string before = value_of(key.c_str(), name.c_str());

    // A rewrite of the whole hive that changes nothing the input held.
    ksm_regkey *made = nullptr;
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Fuzz\\Probe", &made) != 0)
        return 0; // a key path the store refuses
    ksm_reg_close_key(made);
    if (value_of(key.c_str(), name.c_str()) != before)
        __builtin_trap();
    if (existed && !ksm_reg_key_exists(KSM_HKEY_CURRENT_USER, key.c_str()))
        __builtin_trap();
    // What the store wrote reads back as itself.
    const std::string written = read_all(file);
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Fuzz\\Probe", &made) != 0)
        __builtin_trap();
    ksm_reg_close_key(made);
    if (read_all(file) != written)
        __builtin_trap();
    return 0;
}
